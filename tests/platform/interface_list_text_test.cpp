/*
 * Checks the text form of interface records without touching the system. Ip builds addresses as
 * numbers and Block spells out the six expected lines for one interface, so each case compares
 * FormatInterfaceList with a sum of blocks. Further tests cover the limit on the number of
 * interfaces and the dotted form of an address.
 */
#include <gtest/gtest.h>

#include "platform/InterfaceListText.h"

namespace kelvo {
namespace {

// Packs the first part into the highest byte: Ip(192, 0, 2, 7) is 0xC0000207. The parts are
// unsigned, so shifting 255 by 24 does not overflow a signed int.
constexpr uint32_t Ip(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}

// Every line ends in \n\r, in that order, and carries the number k after its key. The flags and
// the type are passed as text, so the expected value does not depend on the code under test.
std::string Block(int k, const char* ip, const char* mask, const char* broadcast, const char* up,
                  const char* broadcasts, const char* type) {
    const std::string n = std::to_string(k);
    return "IP" + n + "=" + ip + "\n\r" + "Mask" + n + "=" + mask + "\n\r" + "Broadcast" + n + "=" +
           broadcast + "\n\r" + "IfUP" + n + "=" + up + "\n\r" + "Broadcasts" + n + "=" +
           broadcasts + "\n\r" + "Type" + n + "=" + type + "\n\r";
}

struct FormatCase {
    const char* name;
    std::vector<InterfaceRecord> interfaces;
    std::string expected;
};

// The last case sets all but the low four bits, plus the broadcast flag. Expecting IfUP 0 and type
// NORMAL also requires the up, loopback and point-to-point flags to lie within those four.
TEST(InterfaceListText, formats_each_interface_as_six_lines_in_system_order) {
    const InterfaceRecord loopback{Ip(127, 0, 0, 1), Ip(255, 0, 0, 0), Ip(127, 255, 255, 255),
                                   kInterfaceUp | kInterfaceBroadcast | kInterfaceLoopback};
    const InterfaceRecord ethernet{Ip(192, 168, 1, 10), Ip(255, 255, 255, 0), Ip(192, 168, 1, 255),
                                   kInterfaceUp | kInterfaceBroadcast};
    const std::vector<FormatCase> cases = {
        {"nothing read", {}, ""},
        {"loopback then ethernet",
         {loopback, ethernet},
         Block(0, "127.0.0.1", "255.0.0.0", "127.255.255.255", "1", "1", "LOOPBACK") +
             Block(1, "192.168.1.10", "255.255.255.0", "192.168.1.255", "1", "1", "NORMAL")},
        {"ethernet first keeps its place",
         {ethernet, loopback},
         Block(0, "192.168.1.10", "255.255.255.0", "192.168.1.255", "1", "1", "NORMAL") +
             Block(1, "127.0.0.1", "255.0.0.0", "127.255.255.255", "1", "1", "LOOPBACK")},
        {"loopback wins over point-to-point",
         {{Ip(10, 8, 0, 1), Ip(255, 255, 255, 255), 0, kInterfaceUp | kInterfaceLoopback | kInterfacePointToPoint}},
         Block(0, "10.8.0.1", "255.255.255.255", "0.0.0.0", "1", "0", "LOOPBACK")},
        {"point-to-point alone",
         {{Ip(10, 8, 0, 2), Ip(255, 255, 255, 255), 0, kInterfaceUp | kInterfacePointToPoint}},
         Block(0, "10.8.0.2", "255.255.255.255", "0.0.0.0", "1", "0", "POINTTOPOINT")},
        {"down and without broadcast",
         {{Ip(192, 0, 2, 7), Ip(255, 255, 255, 0), Ip(192, 0, 2, 255), 0}},
         Block(0, "192.0.2.7", "255.255.255.0", "192.0.2.255", "0", "0", "NORMAL")},
        {"unknown flag bits are ignored",
         {{Ip(192, 0, 2, 8), Ip(255, 255, 255, 0), Ip(192, 0, 2, 255), 0xFFFFFFF0u | kInterfaceBroadcast}},
         Block(0, "192.0.2.8", "255.255.255.0", "192.0.2.255", "0", "1", "NORMAL")},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(FormatInterfaceList(c.interfaces), c.expected) << c.name;
    }
}

TEST(InterfaceListText, lists_at_most_thirteen_interfaces) {
    std::vector<InterfaceRecord> many;
    for (uint32_t i = 0; i < 20; ++i) many.push_back({Ip(192, 0, 2, i), Ip(255, 255, 255, 0), 0, kInterfaceUp});
    const std::string text = FormatInterfaceList(many);
    // Numbering starts at 0, so the thirteenth interface is number 12 and number 13 must not
    // appear.
    EXPECT_NE(text.find("Type12=NORMAL\n\r"), std::string::npos);
    EXPECT_EQ(text.find("IP13="), std::string::npos);
    // Equal length with the text of the first thirteen alone shows that nothing else is appended
    // for the seven dropped.
    EXPECT_EQ(text.size(), FormatInterfaceList({many.begin(), many.begin() + 13}).size());
}

TEST(InterfaceListText, dotted_address_writes_most_significant_byte_first) {
    const struct {
        uint32_t address;
        const char* text;
    } cases[] = {{0, "0.0.0.0"}, {Ip(255, 255, 255, 255), "255.255.255.255"},
                 {Ip(10, 0, 0, 5), "10.0.0.5"}, {Ip(1, 2, 3, 4), "1.2.3.4"}};
    for (const auto& c : cases) EXPECT_EQ(DottedAddress(c.address), c.text);
}

} // namespace
} // namespace kelvo
