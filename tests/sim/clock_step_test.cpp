// One host's wall clock jumps an hour forward or back (summer time, a clock
// correction) while time itself runs on: its timers, its questions about
// silent peers and its resends must keep their rhythm.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <variant>

#include "sim_peers.h"

namespace kelvo::sim {
namespace {

std::string NickOf(int i) { return "peer" + std::to_string(i); }
std::string AddressOf(int i) { return "192.0.2." + std::to_string(10 + i); }

TEST(ClockStep, presence_and_resends_keep_their_rhythm_when_the_wall_clock_jumps) {
    // 0 is the host whose clock jumps; 1 talks every 10 s; 2 vanishes at the
    // jump, so 0 must ask about it and then report it lost.
    constexpr int kStepped = 0, kTalker = 1, kGone = 2;
    constexpr int64_t kRunMs = 300'000;
    for (int64_t stepMs : {3'600'000LL, -3'600'000LL}) {
        SCOPED_TRACE(stepMs);
        SimLan lan(17);
        for (int i = 0; i < 3; ++i) StartPeer(lan.AddHost(AddressOf(i)), NickOf(i));
        lan.RunFor(60'000);
        SimHost& host = lan.Host(kStepped);
        ProtocolEngine& e = host.Engine();

        // Each announce tick sets the next deadline.
        int ticks = 0;
        std::optional<int64_t> announceDeadline = e.AnnounceDeadline();
        std::vector<std::string> lost;
        int64_t lostAt = -1;
        host.OnEvent = [&](const EngineEvent& event) {
            const auto* gone = std::get_if<PeerLost>(&event);
            if (!gone) return;
            lost.push_back(gone->Peer.Nick);
            if (gone->Peer.Nick == NickOf(kGone) && lostAt < 0) lostAt = lan.Now();
        };
        int64_t lastHeard = 0; // from the peer that vanishes, at host 0
        lan.Filter = [&](const SimDatagram& d) {
            if (d.from == kGone && d.to == kStepped) lastHeard = lan.Now();
            return true;
        };
        // A private message to the peer about to vanish is never confirmed:
        // it goes out once and five times again, a second apart.
        ProtocolEngine& talker = lan.Host(kTalker).Engine();
        lan.Host(kGone).Vanish();
        const int64_t vanishedAt = lan.Now();
        ASSERT_TRUE(e.SendPrivate(NickOf(kGone), "are you there", AddressOf(kGone)));
        talker.SendChatLine("Main", "tick", talker.BroadcastAddress());
        lan.RunFor(10); // the resend timer runs from this datagram on
        host.StepWallClock(stepMs);
        // What goes on the wire keeps to the wall clock, jump and all.
        e.QueryTopic("Main", host.Now());
        EXPECT_EQ(ReadU32(host.Sent.back().second, 9), UnixSeconds(lan.Now() + stepMs));

        // What host 0 sends, noted in steps of 100 ms.
        std::vector<int64_t> privateSends{vanishedAt};
        int64_t firstQuestionAt = -1;
        std::size_t seen = host.Sent.size();
        for (int64_t at = 0; at < kRunMs; at += 100) {
            if (at % 10'000 == 0) talker.SendChatLine("Main", "line", talker.BroadcastAddress());
            lan.RunFor(100);
            if (e.AnnounceDeadline() != announceDeadline) {
                ++ticks;
                announceDeadline = e.AnnounceDeadline();
            }
            for (; seen < host.Sent.size(); ++seen) {
                const std::string& bytes = host.Sent[seen].second;
                if (ReadU16(bytes, 1) == cmdPrivate) privateSends.push_back(lan.Now());
                if (ReadU16(bytes, 1) == cmdWhoIs && SplitFields(bytes, 5).at(1) == NickOf(kGone) &&
                    firstQuestionAt < 0)
                    firstQuestionAt = lan.Now();
            }
        }
        int64_t longestResendGap = 0;
        for (std::size_t i = 1; i < privateSends.size(); ++i)
            longestResendGap = std::max(longestResendGap, privateSends[i] - privateSends[i - 1]);
        const int64_t t = e.Jitter() + 30;
        std::printf("clock step %+lld ms: announce_ticks=%d lost=%zu question_before_loss=%s "
                    "lost_after_s=%lld sends=%zu longest_resend_gap_ms=%lld\n",
                    static_cast<long long>(stepMs), ticks, lost.size(),
                    firstQuestionAt >= 0 && firstQuestionAt < lostAt ? "yes" : "no",
                    static_cast<long long>(lostAt < 0 ? -1 : (lostAt - vanishedAt) / 1000), privateSends.size(),
                    static_cast<long long>(longestResendGap));
        EXPECT_GE(ticks, 9);
        EXPECT_EQ(lost, std::vector<std::string>{NickOf(kGone)});
        // Asked about first, lost once silent more than 4T, at the tick after.
        EXPECT_GE(firstQuestionAt, 0);
        EXPECT_LT(firstQuestionAt, lostAt);
        EXPECT_GT(lostAt - lastHeard, 4 * t * 1000);
        EXPECT_LE(lostAt - vanishedAt, (4 * t + 1) * 1000 + e.AnnounceIntervalMs());
        EXPECT_EQ(privateSends.size(), 6u);
        EXPECT_LE(longestResendGap, 2000);
    }
}

} // namespace
} // namespace kelvo::sim
