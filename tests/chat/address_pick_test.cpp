/*
 * Checks how an own address and a broadcast address are picked from a text of "name=value"
 * interface lines, and how one value is read out of such a text. The two picking tests are tables:
 * every row runs even after a failure, and the row's name is printed with the mismatch.
 */
#include <gtest/gtest.h>

#include "chat/AddressPick.h"
#include "interface_text.h"

namespace kelvo {
namespace {


const std::string kLoopbackOnly = Interface(0, "127.0.0.1", "127.255.255.255", "LOOPBACK");
// The loopback entry comes first, so a pick that simply took the first entry would fail the rows
// that use this list.
const std::string kTwoCards = Interface(0, "127.0.0.1", "127.255.255.255", "LOOPBACK") +
                              Interface(1, "192.0.2.10", "192.0.2.255") +
                              Interface(2, "198.51.100.7", "198.51.100.255");

TEST(AddressPick, own_address_rules) {
    const struct {
        const char* name;
        std::string list;
        std::string wanted;
        std::string expected;
    } cases[] = {
        {"empty list", "", "", "127.0.0.1"},
        {"loopback only", kLoopbackOnly, "", "127.0.0.1"},
        {"first non-loopback", kTwoCards, "", "192.0.2.10"},
        {"wanted second card", kTwoCards, "198.51.100.7", "198.51.100.7"},
        {"wanted address no card has", kTwoCards, "203.0.113.1", "127.0.0.1"},
        {"wanted loopback is never picked", kTwoCards, "127.0.0.1", "127.0.0.1"},
        {"wanted must match the whole value", kTwoCards, "192.0.2.1", "127.0.0.1"},
        {"loopback listed after a card", Interface(0, "192.0.2.10", "192.0.2.255") + kLoopbackOnly.substr(0, 0) +
                                             Interface(1, "127.0.0.1", "127.255.255.255", "LOOPBACK"),
         "", "192.0.2.10"},
        {"plain line ends read too", "IP0=127.0.0.1\nIP1=192.0.2.44\n", "", "192.0.2.44"},
        {"a name that only starts like IP1 is not IP1", "IP10=192.0.2.9\n\rIP1=192.0.2.8\n\r", "", "192.0.2.8"},
    };
    for (const auto& c : cases) EXPECT_EQ(PickOwnAddress(c.list, c.wanted), c.expected) << c.name;
}

TEST(AddressPick, broadcast_address_of_the_matching_interface) {
    const struct {
        const char* name;
        std::string list;
        std::string address;
        std::string expected;
    } cases[] = {
        {"empty list", "", "", "255.255.255.255"},
        {"loopback only", kLoopbackOnly, "", "255.255.255.255"},
        {"first card by default", kTwoCards, "", "192.0.2.255"},
        {"the card with the address", kTwoCards, "198.51.100.7", "198.51.100.255"},
        {"no card with the address", kTwoCards, "203.0.113.1", "255.255.255.255"},
        {"reported as it comes", Interface(0, "192.0.2.10", "0.0.0.0"), "", "0.0.0.0"},
        {"entry without a Broadcast line", "IP0=192.0.2.10\n\r", "", "255.255.255.255"},
    };
    for (const auto& c : cases) EXPECT_EQ(PickBroadcastAddress(c.list, c.address), c.expected) << c.name;
}

// A name that is not found leaves the output as it was; "IP" does not find "IP0".
TEST(AddressPick, list_value_takes_the_first_line_of_a_name) {
    std::string value = "untouched";
    EXPECT_FALSE(InterfaceListValue("IP0=1\n\r", "IP", value));
    EXPECT_EQ(value, "untouched");
    // The first line wins even when its value is empty, so the result is true with "" and not "2".
    EXPECT_TRUE(InterfaceListValue("X=\n\rX=2\n\r", "X", value));
    EXPECT_EQ(value, "");
    // The split is at the first "=", and a last line without a line end still counts.
    EXPECT_TRUE(InterfaceListValue("A=1=2", "A", value));
    EXPECT_EQ(value, "1=2");
}

} // namespace
} // namespace kelvo
