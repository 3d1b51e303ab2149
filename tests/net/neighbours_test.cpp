// Where the engine sends once it knows its own segment and its neighbours.
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "net/Subnet.h"

namespace kelvo::testing {
namespace {

std::vector<Subnet> Nets(std::initializer_list<const char*> texts) {
    std::vector<Subnet> nets;
    for (const char* t : texts) nets.push_back(ParseSubnet(t).value());
    return nets;
}

TEST(SubnetText, parses_addresses_and_subnets_strictly) {
    struct Case {
        const char* text;
        const char* parsed; // nullptr: refused
    };
    for (const Case c : {
             Case{"198.51.100.7", "198.51.100.7"},
             Case{"198.51.100.7/32", "198.51.100.7"},
             Case{"198.51.100.7/24", "198.51.100.0/24"},
             Case{"10.0.0.0/0", "0.0.0.0/0"},
             Case{"198.51.100.256", nullptr},
             Case{"198.51.100", nullptr},
             Case{"198.51.100.7.1", nullptr},
             Case{"198.051.100.7", nullptr},
             Case{" 198.51.100.7", nullptr},
             Case{"198.51.100.0/33", nullptr},
             Case{"198.51.100.0/", nullptr},
             Case{"198.51.100.0/024", nullptr},
             Case{"host.example", nullptr},
         }) {
        const auto net = ParseSubnet(c.text);
        EXPECT_EQ(net ? net->Text() : "refused", c.parsed ? c.parsed : "refused") << c.text;
    }
    EXPECT_EQ(SubnetOfMask(*ParseIpv4("192.0.2.10"), *ParseIpv4("255.255.255.0"))->Text(), "192.0.2.0/24");
    EXPECT_FALSE(SubnetOfMask(*ParseIpv4("192.0.2.10"), *ParseIpv4("255.0.255.0")));
}

class NeighbourTest : public EngineTest {};

// A listed subnet gets its directed broadcast, a listed address its
// unicast; entries on the own segment, the own address's and repeats get
// nothing: one datagram per listed place beyond the router.
TEST_F(NeighbourTest, broadcasts_go_to_each_listed_place_beyond_the_own_segment_once) {
    engine->SetLocalNetworks(Nets({"10.0.0.0/24"}));
    engine->SetNeighbours(Nets({"198.51.100.0/24", "203.0.113.7", "10.0.0.0/25", "10.0.0.99", "198.51.100.0/24",
                                "10.0.0.0/16"}));
    EXPECT_EQ(engine->NeighbourTargets(), (std::vector<std::string>{"198.51.100.255", "203.0.113.7"}));
    ASSERT_TRUE(engine->SendChatLine("Main", "hi", kBroadcast));
    ASSERT_EQ(port.sent.size(), 3u);
    EXPECT_EQ(port.sent[0].first, "255.255.255.255");
    EXPECT_EQ(port.sent[1].first, "198.51.100.255");
    EXPECT_EQ(port.sent[2].first, "203.0.113.7");
    EXPECT_TRUE(port.sent[0].second == port.sent[1].second && port.sent[1].second == port.sent[2].second);
}

TEST_F(NeighbourTest, unicasts_go_only_to_the_own_segment_and_listed_places) {
    struct Case {
        const char* to;
        bool sent;
    };
    engine->SetNeighbours(Nets({"198.51.100.0/24", "203.0.113.7"}));
    // Before the own segment is known, nothing is held back.
    EXPECT_TRUE(engine->MaySendTo("192.0.2.1"));
    engine->SetLocalNetworks(Nets({"10.0.0.0/24"}));
    for (const Case c : {Case{"10.0.0.5", true}, Case{"198.51.100.20", true}, Case{"203.0.113.7", true},
                         Case{"203.0.113.8", false}, Case{"10.0.1.5", false}, Case{"127.0.0.1", true},
                         Case{"198.51.100.255", false}, Case{"198.51.100.0", false}, Case{"10.0.0.255", false}, Case{"not an address", false}}) {
        EXPECT_EQ(engine->MaySendTo(c.to), c.sent) << c.to;
        // An info request from there is answered only when it may be, and
        // then only there.
        const std::size_t before = port.sent.size();
        Receive(Datagram(cmdInfoRequest, 1, "", {"eve"}), c.to);
        ASSERT_EQ(port.sent.size() - before, c.sent ? 1u : 0u) << c.to;
        if (c.sent) EXPECT_EQ(port.sent.back().first, c.to);
        clock.AdvanceSeconds(2);
    }
    // A refused unicast is no failed send: the network watch stays off.
    while (auto event = engine->PollEvent()) EXPECT_FALSE(std::holds_alternative<SendFailed>(*event));
}

} // namespace
} // namespace kelvo::testing
