/*
 * Feeds a made-up interface list and a list of neighbour entries to the checks that decide which
 * remote subnets the engine may use. InterfaceSubnets turns the list into the host's own subnets,
 * and CheckNeighbours gives one verdict per entry against those and against the entries accepted
 * before it. UsableNeighbours must return just the entries with the verdict Usable, in the same
 * order.
 */
#include <gtest/gtest.h>

#include "chat/NeighbourList.h"
#include "interface_text.h"

namespace kelvo {
namespace {

// The host sits on 192.0.2.0/24 (and its loopback, which does not count).
const std::string kHost = Interface(0, "127.0.0.1", "127.255.255.255", "LOOPBACK") +
                          Interface(1, "192.0.2.10", "192.0.2.255");

TEST(NeighbourList, each_entry_is_checked_in_order) {
    using V = NeighbourVerdict;
    struct Case {
        const char* entry;
        V verdict;
        const char* kept; // the usable entry as the engine gets it
    };
    // The order of the rows matters, because AlreadyListed depends on the rows above. The limits
    // sit side by side: /8 is accepted and /7 is too wide; /31 has no broadcast address, while /32
    // is a single host and is kept without its suffix.
    const Case cases[] = {
        {"198.51.100.0/24", V::Usable, "198.51.100.0/24"},
        {"198.51.100.77", V::AlreadyListed, ""},    // inside the subnet above
        {"198.51.100.0/24", V::AlreadyListed, ""},  // the same again
        {"203.0.113.9/24", V::Usable, "203.0.113.0/24"}, // host bits cleared
        {"203.0.112.5/32", V::Usable, "203.0.112.5"},
        {"10.0.0.0/8", V::Usable, "10.0.0.0/8"},
        {"172.16.0.0/7", V::TooWide, ""},
        {"0.0.0.0/0", V::TooWide, ""},
        {"172.20.0.0/31", V::NoBroadcast, ""},
        {"office.example", V::NotAnAddress, ""},
        {"fileserver", V::NotAnAddress, ""},
        {"2001:db8::1", V::NotAnAddress, ""},
        {"192.0.2", V::NotAnAddress, ""},
        {"255.255.255.255", V::NotUnicast, ""},
        {"224.0.0.1", V::NotUnicast, ""},
        {"239.1.0.0/16", V::NotUnicast, ""},
        {"240.0.0.1", V::NotUnicast, ""},
        {"127.0.0.1", V::NotUnicast, ""},
        {"0.1.2.3", V::NotUnicast, ""},
        {"192.0.2.77", V::OwnSegment, ""},       // on the own subnet
        {"192.0.2.0/24", V::OwnSegment, ""},     // the own subnet itself
        {"192.0.0.0/16", V::OwnSegment, ""},     // holds it
        {"192.0.2.128/25", V::OwnSegment, ""},   // part of it
    };
    std::vector<std::string> entries;
    for (const Case& c : cases) entries.push_back(c.entry);
    const std::vector<NeighbourCheck> checks = CheckNeighbours(entries, InterfaceSubnets(kHost));
    // One verdict per entry, duplicates and refused ones included; the loop below indexes both
    // lists by the same position.
    ASSERT_EQ(checks.size(), std::size(cases));
    std::vector<std::string> usable;
    for (std::size_t i = 0; i < checks.size(); ++i) {
        EXPECT_EQ(checks[i].Entry, cases[i].entry);
        EXPECT_EQ(checks[i].Verdict, cases[i].verdict) << cases[i].entry << " " << VerdictKey(checks[i].Verdict);
        if (checks[i].Verdict == V::Usable) EXPECT_EQ(checks[i].Net.Text(), cases[i].kept);
    }
    for (const Subnet& n : UsableNeighbours(entries, InterfaceSubnets(kHost))) usable.push_back(n.Text());
    EXPECT_EQ(usable, (std::vector<std::string>{"198.51.100.0/24", "203.0.113.0/24", "203.0.112.5", "10.0.0.0/8"}));
}

TEST(NeighbourList, the_own_segment_is_every_interface_that_is_up_but_the_loopback) {
    std::string down = Interface(2, "198.51.100.7", "198.51.100.255");
    down.replace(down.find("IfUP2=1"), 7, "IfUP2=0");
    std::string wide = Interface(3, "10.1.2.3", "10.255.255.255");
    wide.replace(wide.find("Mask3=255.255.255.0"), 19, "Mask3=255.0.0.0");
    std::vector<std::string> found;
    for (const Subnet& n : InterfaceSubnets(kHost + down + wide)) found.push_back(n.Text());
    EXPECT_EQ(found, (std::vector<std::string>{"192.0.2.0/24", "10.0.0.0/8"}));
    EXPECT_TRUE(InterfaceSubnets("").empty());
}

} // namespace
} // namespace kelvo
