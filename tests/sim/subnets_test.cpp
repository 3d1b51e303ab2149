// Two segments joined by a router: peers on each side list the other
// side's subnet, so what goes to the broadcast also goes to the other
// side's directed broadcast, and unicasts cross the router.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "sim_peers.h"

namespace kelvo::sim {
namespace {

const char* const kSideA = "192.0.2.0/24";
const char* const kSideB = "198.51.100.0/24";

struct TwoSites {
    SimLan lan;
    std::vector<SimHost*> hosts; // side A first, then side B
    std::vector<std::string> nicks;
    int perSide;

    TwoSites(int perSide, uint64_t seed, double routerLoss) : lan(seed), perSide(perSide) {
        lan.AddSegment(kSideA);
        lan.AddSegment(kSideB);
        lan.RouterLoss = routerLoss;
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < perSide; ++i) {
                const std::string address = (side == 0 ? "192.0.2." : "198.51.100.") + std::to_string(10 + i);
                hosts.push_back(&lan.AddHost(address));
                nicks.push_back((side == 0 ? "a" : "b") + std::to_string(i));
            }
    }
    bool OnSideA(int i) const { return i < perSide; }

    // Starts every peer within the first second, each listing the other
    // side (a plain peer lists nothing and knows nothing of its segment).
    void Start(const std::set<int>& plain = {}) {
        for (int i = 0; i < static_cast<int>(hosts.size()); ++i) {
            lan.RunFor(1000 / static_cast<int64_t>(hosts.size()));
            ProtocolEngine& e = hosts[i]->Engine();
            if (!plain.count(i)) {
                e.SetLocalNetworks({*ParseSubnet(OnSideA(i) ? kSideA : kSideB)});
                e.SetNeighbours({*ParseSubnet(OnSideA(i) ? kSideB : kSideA)});
            }
            StartPeer(*hosts[i], nicks[i]);
        }
    }
    bool Knows(int i, int j) const { return hosts[i]->Engine().Peers().NickCount(nicks[j]) > 0; }
    bool Converged(const std::set<int>& plain = {}) const {
        for (int i = 0; i < static_cast<int>(hosts.size()); ++i)
            for (int j = 0; j < static_cast<int>(hosts.size()); ++j) {
                const bool plainPair = plain.count(i) || plain.count(j);
                // A plain peer and those on its own side know each other.
                if (plainPair && OnSideA(i) != OnSideA(j)) continue;
                if (!Knows(i, j)) return false;
            }
        return true;
    }
};

// Every destination a host ever sent to, across the run.
std::set<std::string> Destinations(const TwoSites& sites) {
    std::set<std::string> to;
    for (const SimHost* h : sites.hosts)
        for (const auto& [destination, bytes] : h->Sent) to.insert(destination);
    return to;
}

// Where anything may go: the broadcast, the two directed broadcasts and
// the peers themselves.
bool OnlyAllowed(const TwoSites& sites, const std::set<std::string>& destinations) {
    std::set<std::string> allowed{"255.255.255.255", "192.0.2.255", "198.51.100.255"};
    for (const SimHost* h : sites.hosts) allowed.insert(h->Address());
    return std::includes(allowed.begin(), allowed.end(), destinations.begin(), destinations.end());
}

TEST(TwoSegments, peers_converge_and_a_channel_line_reaches_both_sides) {
    struct Case {
        double routerLoss;
        uint64_t seed;
    };
    for (const Case c : {Case{0.0, 1}, Case{0.2, 2}, Case{0.2, 3}}) {
        SCOPED_TRACE(testing::Message() << "router loss " << c.routerLoss << " seed " << c.seed);
        TwoSites sites(5, c.seed, c.routerLoss);
        sites.Start();
        EXPECT_TRUE(sites.lan.RunUntil([&] { return sites.Converged(); }, 10'000));

        std::vector<int> heard(sites.hosts.size());
        for (std::size_t i = 0; i < sites.hosts.size(); ++i)
            sites.hosts[i]->OnEvent = [&heard, i](const EngineEvent& e) {
                if (const auto* line = std::get_if<ChatLineReceived>(&e); line && line->Text == "hello both sides")
                    ++heard[i];
            };
        SimHost& sender = *sites.hosts[0];
        const std::size_t before = sender.Sent.size();
        sites.lan.RouterLoss = 0; // one line, whose loss nothing after it would repair
        ASSERT_TRUE(sender.Engine().SendChatLine("Main", "hello both sides", sender.Engine().BroadcastAddress()));
        // The broadcast, and one datagram for the one listed subnet.
        EXPECT_EQ(sender.Sent.size() - before, 2u);
        EXPECT_EQ(sender.Sent[before + 1].first, "198.51.100.255");
        sites.lan.RunFor(2'000);
        EXPECT_EQ(heard, std::vector<int>(sites.hosts.size(), 1));
        EXPECT_TRUE(OnlyAllowed(sites, Destinations(sites)));
    }
}

// Loss on the router link: the first copies of a private message, of its
// confirmation and of two channel lines are lost on their way across. The
// message is sent again and confirmed (the confirmation comes back through
// the directed broadcast); the far side asks for the lost lines, across the
// router, when the next line shows the gap.
TEST(TwoSegments, private_message_is_confirmed_and_lost_lines_are_repaired_across_the_router) {
    TwoSites sites(3, 7, 0);
    sites.Start();
    ASSERT_TRUE(sites.lan.RunUntil([&] { return sites.Converged(); }, 10'000));
    SimHost& ann = *sites.hosts[0];
    SimHost& far = *sites.hosts[3];
    std::set<std::pair<int, std::string>> lost; // (receiver, what) lost once already
    sites.lan.Filter = [&](const SimDatagram& d) {
        if (sites.OnSideA(d.from) == sites.OnSideA(d.to)) return true;
        const uint16_t code = ReadU16(d.bytes, 1);
        const Fields fields = SplitFields(d.bytes, FieldOffset(code));
        std::string what;
        if (code == cmdPrivate && d.from == 0) what = "private";
        if (code == cmdConfirm && d.from == 3 && d.to == 0) what = "confirmation";
        if (code == cmdChatLine && d.from == 0 && (fields.at(2) == "line 3" || fields.at(2) == "line 7")) what = fields[2];
        return what.empty() || !lost.insert({d.to, what}).second;
    };
    int shown = 0, confirmed = 0;
    std::vector<std::set<std::string>> lines(sites.hosts.size());
    for (std::size_t i = 0; i < sites.hosts.size(); ++i)
        sites.hosts[i]->OnEvent = [&, i](const EngineEvent& e) {
            if (const auto* m = std::get_if<PrivateMessageReceived>(&e); m && m->Text == "across") ++shown;
            if (const auto* c = std::get_if<DeliveryConfirmed>(&e); c && c->Code == cmdPrivate) ++confirmed;
            if (const auto* l = std::get_if<ChatLineReceived>(&e); l && l->From == "a0") lines[i].insert(l->Text);
        };
    ASSERT_TRUE(ann.Engine().SendPrivate("b0", "across", far.Address()));
    for (int n = 1; n <= 10; ++n) {
        ann.Engine().SendChatLine("Main", "line " + std::to_string(n), ann.Engine().BroadcastAddress());
        sites.lan.RunFor(300);
    }
    sites.lan.RunFor(10'000);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(lost.size(), 2u + 2u * 3u);
    for (std::size_t i = 0; i < sites.hosts.size(); ++i) EXPECT_EQ(lines[i].size(), 10u) << sites.nicks[i];
    EXPECT_TRUE(OnlyAllowed(sites, Destinations(sites)));
}

std::string Datagram(uint16_t code, uint16_t number, const std::string& numeric, const std::vector<std::string>& fields) {
    std::string d = BuildHeader(code, number) + numeric;
    for (const auto& f : fields) d += f + '\0';
    return d;
}

std::string U16s(std::initializer_list<uint16_t> values) {
    std::string s;
    for (uint16_t v : values) AppendU16(s, v);
    return s;
}

// A forger on the far side sends, from an address neither side lists,
// every request that is answered to its sender or makes a peer ask about
// it: nothing ever goes to that address, nor anywhere new.
TEST(TwoSegments, forged_datagrams_from_an_unlisted_address_send_nothing_new) {
    TwoSites sites(3, 11, 0);
    sites.Start();
    ASSERT_TRUE(sites.lan.RunUntil([&] { return sites.Converged(); }, 10'000));
    SimHost& ann = *sites.hosts[0];
    ann.Engine().SendChatLine("Main", "kept for resends", ann.Engine().BroadcastAddress());
    const std::string forger = "203.0.113.66";
    const std::vector<std::string> forged{
        Datagram(cmdInfoRequest, 1, "", {"eve"}),
        Datagram(cmdResend, 1, U16s({cmdChatLine, 0, 65535}), {"eve"}),
        Datagram(cmdPrivate, 1, "", {"eve", "a0", "hi"}),
        Datagram(cmdPrivate, 5, "", {"eve", "a0", "gap"}),
        Datagram(cmdBell, 1, U16s({2}), {"eve"}),
        Datagram(cmdWhoIs, 1, "", {"eve", "a0"}),
        Datagram(cmdChatLine, 1, "", {"eve", "Main", "from nowhere"}),
        Datagram(cmdNickList, 1, "", {"eve", "a0", "ghost"}),
        Datagram(cmdTopicQuery, 1, U16s({0, 0, 0, 0}), {"eve", "Main"}),
    };
    for (int round = 0; round < 3; ++round)
        for (const std::string& d : forged) {
            sites.lan.Forge(forger, ann.Address(), d);
            sites.lan.Forge(forger, "192.0.2.255", d);
            sites.lan.RunFor(200);
        }
    sites.lan.RunFor(60'000);
    const std::set<std::string> to = Destinations(sites);
    EXPECT_EQ(to.count(forger), 0u);
    EXPECT_TRUE(OnlyAllowed(sites, to));
}

// A peer that lists nothing (and knows nothing of subnets) shares its own
// segment with the others as before: they know each other, and all it
// sends goes to the broadcast or to peers on its segment.
TEST(TwoSegments, a_peer_that_lists_nothing_sees_its_own_segment_as_before) {
    TwoSites sites(3, 5, 0);
    const std::set<int> plain{1};
    sites.Start(plain);
    EXPECT_TRUE(sites.lan.RunUntil([&] { return sites.Converged(plain); }, 10'000));
    int heard = 0;
    sites.hosts[1]->OnEvent = [&](const EngineEvent& e) {
        if (const auto* l = std::get_if<ChatLineReceived>(&e); l && l->Text == "same segment") ++heard;
    };
    sites.hosts[2]->Engine().SendChatLine("Main", "same segment", sites.hosts[2]->Engine().BroadcastAddress());
    sites.lan.RunFor(1'000);
    EXPECT_EQ(heard, 1);
    for (const auto& [destination, bytes] : sites.hosts[1]->Sent)
        EXPECT_TRUE(destination == "255.255.255.255" || destination.rfind("192.0.2.", 0) == 0) << destination;
}

} // namespace
} // namespace kelvo::sim
