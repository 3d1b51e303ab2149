// The simulated LAN itself: who hears what, when, and how much of it.
#include <gtest/gtest.h>

#include "sim_lan.h"

namespace kelvo::sim {
namespace {

// Drives real protocol engines over the simulated LAN and checks what arrives, at which host and
// at what virtual time. A test sends through an engine, or hands raw bytes to its host, then calls
// RunFor or RunUntil to let virtual time pass. Chat events that result are gathered in one shared
// list in order of arrival, each prefixed with the receiver's address, so a single comparison
// covers both who heard a line and the order.
struct Heard {
    std::vector<std::string> lines; // "host: text"
};

// Three hosts that note every chat line they hear.
struct ThreeHosts {
    SimLan lan;
    Heard heard;
    explicit ThreeHosts(uint64_t seed = 1) : lan(seed) {
        for (const char* a : {"192.0.2.1", "192.0.2.2", "192.0.2.3"}) {
            SimHost& h = lan.AddHost(a);
            h.Engine().SetOwnAddress(a);
            h.Engine().SetBroadcastAddress("255.255.255.255");
            // Index 8 is the last digit of these nine-character addresses, giving n1, n2 and n3;
            // an address of another length would break this.
            h.Engine().SetNick(std::string("n") + a[8]);
            // The handler keeps a pointer to this fixture, so a ThreeHosts must not be copied or
            // moved once built.
            h.OnEvent = [this, a](const EngineEvent& e) {
                if (const auto* line = std::get_if<ChatLineReceived>(&e))
                    heard.lines.push_back(std::string(a) + ": " + line->Text);
            };
        }
    }
    // Indexes follow the order of adding, from zero: E(0) is 192.0.2.1.
    ProtocolEngine& E(int i) { return lan.Host(i).Engine(); }
};

TEST(SimLan, broadcast_reaches_every_listening_host_and_the_sender_unicast_one) {
    ThreeHosts net;
    net.E(2).SetNetwork(false, net.lan.Host(2).Now());
    net.E(0).SendChatLine("Main", "all", "255.255.255.255");
    net.E(0).SendChatLine("Main", "two", "192.0.2.2");
    net.E(0).SendChatLine("Main", "nobody", "192.0.2.99");
    net.lan.RunFor(50);
    EXPECT_EQ(net.heard.lines,
              (std::vector<std::string>{"192.0.2.1: all", "192.0.2.2: all", "192.0.2.2: two"}));
}

TEST(SimLan, receivers_read_at_most_2048_bytes) {
    ThreeHosts net;
    std::string bytes = BuildHeader(cmdChatLine, 1) + "x" + '\0' + "Main" + '\0';
    // The header takes 5 bytes, "x" and "Main" with their terminators 7, so 2035 letters and a
    // final terminator make 2048.
    bytes += std::string(2048 - bytes.size() - 1, 'a') + '\0'; // exactly 2048: whole
    net.lan.Host(0).SendDatagram("192.0.2.2", 8177, bytes);
    bytes.back() = 'a';
    bytes += "tail"; // 2052 bytes: the text loses its terminator at the cut
    bytes += '\0';
    // Changes the number field, which spans bytes 3 and 4, so the second datagram isn't dropped as
    // a repeat of the first.
    bytes[4] = 2;
    net.lan.Host(0).SendDatagram("192.0.2.2", 8177, bytes);
    net.lan.RunFor(50);
    ASSERT_EQ(net.heard.lines.size(), 2u);
    // 13 is everything but the text: 5 header bytes, 2 for the nick, 5 for the channel and 1
    // closing terminator.
    EXPECT_EQ(net.heard.lines[0].size(), std::string("192.0.2.2: ").size() + 2048 - 13);
    // A text field without its terminator still yields a chat line, but an empty one.
    EXPECT_EQ(net.heard.lines[1], "192.0.2.2: ");
}

TEST(SimLan, clocks_are_skewed_per_host_and_timers_fire_on_their_own_clock) {
    SimLan lan(1, 1'000'000'000'000);
    SimHost& a = lan.AddHost("192.0.2.1", 0, {4});
    SimHost& b = lan.AddHost("192.0.2.2", -3'600'000, {9});
    EXPECT_EQ(b.LocalMillis() - a.LocalMillis(), -3'600'000);
    a.Engine().SetBroadcastAddress("255.255.255.255");
    b.Engine().SetBroadcastAddress("255.255.255.255");
    // An announce tick sets the next deadline.
    const auto firstA = a.Engine().AnnounceDeadline(), firstB = b.Engine().AnnounceDeadline();
    // Stops one millisecond short of the first host's deadline at 30004.
    lan.RunFor(30'003);
    EXPECT_EQ(a.Engine().AnnounceDeadline(), firstA);
    lan.RunFor(1);
    EXPECT_NE(a.Engine().AnnounceDeadline(), firstA); // 30000 + Jitter 4
    EXPECT_EQ(b.Engine().AnnounceDeadline(), firstB);
    lan.RunFor(5);
    EXPECT_NE(b.Engine().AnnounceDeadline(), firstB); // 30000 + Jitter 9, whatever the hour on its clock
    EXPECT_EQ(lan.Now(), 1'000'000'030'009);
}

TEST(SimLan, loss_duplication_and_filter_are_under_the_tests_control) {
    ThreeHosts net;
    net.lan.Host(1).LossTo = 1.0;
    net.E(0).SendChatLine("Main", "lost to 2", "255.255.255.255");
    net.lan.RunFor(50);
    // Each kind of loss is undone before the next is set, so every line tests one setting alone.
    net.lan.Host(1).LossTo = 0;
    net.lan.Host(0).LossFrom = 1.0; // lost to everybody but itself
    net.E(0).SendChatLine("Main", "lost from 1", "255.255.255.255");
    net.lan.RunFor(50);
    net.lan.Host(0).LossFrom = 0;
    net.lan.Duplication = 1.0;
    // The filter sees host indexes, not addresses, and false drops the datagram: 2 is 192.0.2.3.
    net.lan.Filter = [&](const SimDatagram& d) { return d.to != 2; };
    net.E(0).SendChatLine("Main", "twice", "192.0.2.2");
    net.E(0).SendChatLine("Main", "filtered", "192.0.2.3");
    net.lan.RunFor(50);
    EXPECT_EQ(net.heard.lines,
              (std::vector<std::string>{"192.0.2.1: lost to 2", "192.0.2.3: lost to 2",
                                        "192.0.2.1: lost from 1", "192.0.2.2: twice"}));
    // The copy carries the same number: the receiver takes it as a repeat.
}

TEST(SimLan, delay_spread_reorders_and_the_same_seed_gives_the_same_run) {
    auto run = [](uint64_t seed) {
        ThreeHosts net(seed);
        net.lan.ExtraDelayMs = 50;
        for (int i = 0; i < 20; ++i) net.E(0).SendChatLine("Main", std::to_string(i), "192.0.2.2");
        // Outlasts the 50 ms of extra delay, so all 20 lines are in before the list is read.
        net.lan.RunFor(100);
        return net.heard.lines;
    };
    const auto first = run(5);
    EXPECT_EQ(first.size(), 20u);
    EXPECT_FALSE(std::is_sorted(first.begin(), first.end(), [](const auto& x, const auto& y) {
        return std::stoi(x.substr(11)) < std::stoi(y.substr(11));
    }));
    EXPECT_EQ(run(5), first);
}

TEST(SimLan, run_until_stops_at_the_condition_or_the_limit) {
    ThreeHosts net;
    net.E(0).SendChatLine("Main", "x", "192.0.2.2");
    EXPECT_TRUE(net.lan.RunUntil([&] { return !net.heard.lines.empty(); }, 1000));
    // Without extra delay a datagram takes 1 ms from the default start time, and the run ends
    // there rather than at the limit.
    EXPECT_EQ(net.lan.Now(), 1'750'000'000'001);
    const int64_t before = net.lan.Now();
    EXPECT_FALSE(net.lan.RunUntil([] { return false; }, 100'000));
    EXPECT_EQ(net.lan.Now(), before + 100'000);
}

TEST(SimLan, a_vanished_host_neither_hears_nor_sends_nor_ticks) {
    ThreeHosts net;
    net.lan.Host(1).Vanish();
    EXPECT_FALSE(net.lan.Host(1).SendDatagram("192.0.2.1", 8177, "x"));
    net.E(0).SendChatLine("Main", "gone?", "255.255.255.255");
    net.lan.RunFor(100'000);
    EXPECT_EQ(net.heard.lines, (std::vector<std::string>{"192.0.2.1: gone?", "192.0.2.3: gone?"}));
    EXPECT_TRUE(net.E(1).AnnounceDeadline().has_value()); // stopped in time, never fired
}

} // namespace
} // namespace kelvo::sim
