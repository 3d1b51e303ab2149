// Whole networks of engines on the simulated LAN: delivery under loss,
// topic convergence across skewed clocks, and presence when a peer vanishes.
#include <gtest/gtest.h>

#include <optional>
#include <variant>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>

#include "sim_peers.h"

namespace kelvo::sim {
namespace {

std::string NickOf(int i) { return "peer" + std::to_string(i); }
std::string AddressOf(int i) { return "192.0.2." + std::to_string(10 + i); }

// 20 peers; every datagram is lost with 20 % on its way to each receiver,
// so a message and its confirmation both arrive with 0.8^2 = 0.64, and six
// independent sends reach 1 - 0.36^6 = 99.78 %. Gap repair (a recipient
// asks for the numbers it missed once a later message from the same sender
// arrives) adds tries beyond the six.
TEST(Simulation, private_messages_under_20_percent_loss_each_way) {
    constexpr int kPeers = 20;
    constexpr int kMessages = 1000;
    constexpr int64_t kSpacingMs = 5000;
    SimLan lan(2026);
    for (int i = 0; i < kPeers; ++i) StartPeer(lan.AddHost(AddressOf(i)), NickOf(i));
    for (int i = 0; i < kPeers; ++i) lan.Host(i).LossTo = 0.2;
    lan.RunFor(60'000);

    struct Message {
        int to = -1;
        bool awaited = false;   // the recipient was in the sender's table
        bool received = false;  // the recipient's engine took it
        bool confirmed = false; // its awaited item left by a confirmation
        bool confirmedTruly = false; // ... one that followed a real receipt
    };
    std::map<std::pair<int, uint16_t>, Message> messages; // (sender, number)

    // Looks at every datagram just before its receiver handles it.
    lan.Filter = [&](const SimDatagram& d) {
        const uint16_t code = ReadU16(d.bytes, 1);
        if (code == cmdPrivate) {
            auto it = messages.find({d.from, ReadU16(d.bytes, 3)});
            if (it != messages.end() && it->second.to == d.to) it->second.received = true;
        } else if (code == cmdConfirm && ReadU16(d.bytes, 5) == cmdPrivate) {
            const uint16_t number = ReadU16(d.bytes, 7);
            auto it = messages.find({d.to, number});
            const PeerTable& users = lan.Host(d.to).Engine().Peers();
            const PeerEntry* confirmer = users.UserAt(users.FindUser("", AddressOf(d.from)));
            if (it == messages.end() || it->second.to != d.from || !confirmer) return true;
            for (const PendingItem& p : confirmer->Pending)
                if (p.Code == cmdPrivate && p.Number == number && !it->second.confirmed) {
                    it->second.confirmed = true;
                    it->second.confirmedTruly = it->second.received;
                }
        }
        return true;
    };

    std::mt19937 pick(99);
    for (int m = 0; m < kMessages; ++m) {
        const int from = static_cast<int>(pick() % kPeers);
        const int to = static_cast<int>((from + 1 + pick() % (kPeers - 1)) % kPeers);
        SimHost& sender = lan.Host(from);
        ProtocolEngine& e = sender.Engine();
        ASSERT_TRUE(e.SendPrivate(NickOf(to), "message " + std::to_string(m), AddressOf(to)));
        const uint16_t number = ReadU16(sender.Sent.back().second, 3);
        Message& msg = messages[{from, number}];
        msg.to = to;
        msg.awaited = e.Peers().FindUser(NickOf(to), AddressOf(to)) >= 0;
        lan.RunFor(kSpacingMs);
    }
    lan.RunFor(60'000);

    int awaited = 0, confirmed = 0, truly = 0, received = 0;
    for (const auto& [key, msg] : messages) {
        awaited += msg.awaited;
        confirmed += msg.confirmed;
        truly += msg.confirmedTruly;
        received += msg.received;
    }
    ASSERT_EQ(static_cast<int>(messages.size()), kMessages);
    const double share = static_cast<double>(truly) / kMessages;
    const double bound = 1 - std::pow(1 - std::pow(0.8, 2), 6);
    std::printf("delivery: messages=%d awaited=%d received=%d confirmed=%d confirmed_after_receipt=%d "
                "share=%.4f six_send_bound=%.4f\n",
                kMessages, awaited, received, confirmed, truly, share, bound);
    RecordProperty("confirmed_share", std::to_string(share));
    // Three standard deviations below the bound of six independent tries.
    EXPECT_GE(share, bound - 3 * std::sqrt(bound * (1 - bound) / kMessages));
    EXPECT_GE(received, truly);
}

// Four senders message one recipient in turns, half a second apart, with
// every datagram lost with 20 % on its way to each receiver. Were their
// running numbers for private messages alike, a confirmation of one
// sender's message would name another's too. A sender must never be told
// of a delivery that did not happen, and no message may be shown twice,
// also when it was sent again because its confirmation was lost.
struct SeveralSenders {
    int messages = 0, shown = 0, shownTwice = 0, confirmed = 0;
    std::vector<std::string> falseConfirmations;
};

SeveralSenders RunSeveralSenders(uint64_t seed) {
    constexpr int kSenders = 4;
    constexpr int kRecipient = kSenders;
    constexpr int kRounds = 30;
    SeveralSenders result;
    SimLan lan(seed);
    for (int i = 0; i <= kSenders; ++i) StartPeer(lan.AddHost(AddressOf(i)), NickOf(i));
    for (int i = 0; i <= kSenders; ++i) lan.Host(i).LossTo = 0.2;
    lan.RunFor(60'000);

    std::map<std::string, int> shown; // text -> times the recipient showed it
    lan.Host(kRecipient).OnEvent = [&](const EngineEvent& e) {
        if (const auto* message = std::get_if<PrivateMessageReceived>(&e)) ++shown[message->Text];
    };
    std::map<std::pair<int, uint16_t>, std::string> texts; // (sender, number) -> text
    lan.Filter = [&](const SimDatagram& d) {
        if (d.from != kRecipient || d.to == kRecipient || ReadU16(d.bytes, 1) != cmdConfirm ||
            ReadU16(d.bytes, 5) != cmdPrivate)
            return true;
        // The sender takes this confirmation for its message when it awaits
        // that number from the recipient.
        const uint16_t number = ReadU16(d.bytes, 7);
        const PeerTable& users = lan.Host(d.to).Engine().Peers();
        const PeerEntry* recipient = users.UserAt(users.FindUser(NickOf(kRecipient), AddressOf(kRecipient)));
        if (!recipient) return true;
        for (const PendingItem& p : recipient->Pending) {
            if (p.Code != cmdPrivate || p.Number != number) continue;
            ++result.confirmed;
            const std::string& text = texts[{d.to, number}];
            if (!shown.count(text)) result.falseConfirmations.push_back(text);
            break;
        }
        return true;
    };

    for (int round = 0; round < kRounds; ++round) {
        for (int s = 0; s < kSenders; ++s) {
            SimHost& sender = lan.Host(s);
            const std::string text = NickOf(s) + " message " + std::to_string(round);
            EXPECT_TRUE(sender.Engine().SendPrivate(NickOf(kRecipient), text, AddressOf(kRecipient)));
            texts[{s, ReadU16(sender.Sent.back().second, 3)}] = text;
            ++result.messages;
            lan.RunFor(500);
        }
    }
    lan.RunFor(60'000);
    result.shown = static_cast<int>(shown.size());
    for (const auto& [text, times] : shown) result.shownTwice += times > 1;
    return result;
}

TEST(Simulation, several_senders_to_one_recipient_never_hear_of_a_delivery_that_did_not_happen) {
    SeveralSenders all;
    for (uint64_t seed = 31; seed < 41; ++seed) {
        const SeveralSenders run = RunSeveralSenders(seed);
        EXPECT_TRUE(run.falseConfirmations.empty()) << "seed " << seed << ": " << run.falseConfirmations.front();
        EXPECT_EQ(run.shownTwice, 0) << "seed " << seed;
        EXPECT_GE(run.shown, run.messages * 95 / 100) << "seed " << seed;
        all.messages += run.messages;
        all.shown += run.shown;
        all.shownTwice += run.shownTwice;
        all.confirmed += run.confirmed;
        all.falseConfirmations.insert(all.falseConfirmations.end(), run.falseConfirmations.begin(),
                                      run.falseConfirmations.end());
    }
    std::printf("several senders, 10 runs: messages=%d shown=%d shown_twice=%d confirmed=%d "
                "confirmed_not_shown=%zu\n",
                all.messages, all.shown, all.shownTwice, all.confirmed, all.falseConfirmations.size());
}

// One forged nick list of 100 unknown names reaches a LAN of 60 peers. Every
// peer hears it, so what each asks in answer is bounded: the LAN must not
// drown in questions.
TEST(Simulation, one_forged_nick_list_does_not_flood_a_lan_of_60) {
    constexpr int kPeers = 60;
    SimLan lan(8);
    for (int i = 0; i < kPeers; ++i) StartPeer(lan.AddHost(AddressOf(i)), NickOf(i));
    SimHost& forger = lan.AddHost("192.0.2.250");
    lan.RunFor(60'000);

    std::vector<std::string> fields{"nobody"};
    for (int i = 0; i < 100; ++i) fields.push_back("ghost" + std::to_string(i));
    std::string list = BuildHeader(cmdNickList, 1);
    for (const std::string& f : fields) list += f + '\0';
    std::size_t before = 0;
    for (int i = 0; i < kPeers; ++i) before += lan.Host(i).Sent.size();
    forger.SendDatagram("255.255.255.255", 8177, list);
    lan.RunFor(1'000);
    std::size_t sent = 0;
    for (int i = 0; i < kPeers; ++i) sent += lan.Host(i).Sent.size();
    sent -= before;
    std::printf("forged nick list of 100 names, 60 peers: datagrams sent within 1 s=%zu\n", sent);
    EXPECT_LE(sent, static_cast<std::size_t>(3 * kPeers));
}

// Peers that start together, each within two seconds and each hearing
// nothing before its start, with every datagram lost with the row's chance
// on its way to each receiver. Announces coming together share their
// confirmations, so the start-up sends far fewer than one confirmation per
// announce and peer; what loss takes away (a newcomer that missed the last
// confirmation of a running peer, a question lost) is repaired by the nick
// list that follows each announce and the questions it raises, long before
// the keep-alive's nick lists (a minute and a half and more) would.
TEST(Simulation, peers_starting_together_know_each_other_within_seconds_under_loss) {
    const struct {
        int peers;
        double loss;
    } rows[] = {{20, 0}, {20, 0.1}, {60, 0.03}, {120, 0.01}};
    for (const auto& row : rows) {
        SimLan lan(static_cast<uint64_t>(row.peers) * 1000 + static_cast<uint64_t>(row.loss * 100));
        std::mt19937 pick(7);
        std::vector<int64_t> starts;
        for (int i = 0; i < row.peers; ++i) starts.push_back(pick() % 2001);
        std::sort(starts.begin(), starts.end());
        for (int i = 0; i < row.peers; ++i) {
            lan.RunFor(starts[static_cast<std::size_t>(i)] - (lan.Now() - 1'750'000'000'000));
            SimHost& h = lan.AddHost(AddressOf(i));
            h.LossTo = row.loss;
            StartPeer(h, NickOf(i));
        }
        auto full = [&] {
            for (int i = 0; i < row.peers; ++i)
                if (lan.Host(i).Engine().Peers().UserCount() < row.peers) return false;
            return true;
        };
        const bool converged = lan.RunUntil(full, 20'000);
        std::size_t confirmations = 0;
        for (int i = 0; i < row.peers; ++i)
            for (const auto& sent : lan.Host(i).Sent) confirmations += ReadU16(sent.second, 1) == cmdConfirm;
        std::printf("start-up of %d peers, loss %.2f: every table full=%d after %.1f s, confirmations per peer %.1f\n",
                    row.peers, row.loss, converged, static_cast<double>(lan.Now() - 1'750'000'000'000) / 1000,
                    static_cast<double>(confirmations) / row.peers);
        EXPECT_TRUE(converged) << row.peers << " peers, loss " << row.loss;
        EXPECT_LT(confirmations, static_cast<std::size_t>(row.peers * row.peers / 2))
            << row.peers << " peers, loss " << row.loss;
    }
}

// Five peers whose clocks lie up to an hour apart set and ask for the topic
// of Main; whoever joins later asks until somebody answers. All end with the
// newest topic at the same moment, each on its own clock.
TEST(Simulation, skewed_clocks_converge_on_the_newest_topic) {
    const int64_t offsets[] = {0, 3'600'000, 1'200'000, 2'400'000, 600'000};
    SimLan lan(11);
    lan.ExtraDelayMs = 20;
    for (int i = 0; i < 5; ++i) lan.AddHost(AddressOf(i), offsets[i]);
    for (int i = 0; i < 4; ++i) StartPeer(lan.Host(i), NickOf(i));
    for (int i = 0; i < 5; ++i) lan.Host(i).LossTo = lan.Host(i).LossFrom = 0.1;
    lan.RunFor(20'000);

    auto setTopic = [&](int i, const std::string& text) {
        ProtocolEngine& e = lan.Host(i).Engine();
        e.SetTopic("Main", text, UnixSeconds(lan.Host(i).LocalMillis()), lan.Host(i).Now());
        return lan.Now();
    };
    setTopic(1, "older");
    lan.RunFor(100'000);
    const int64_t newestAt = setTopic(2, "newest");
    lan.RunFor(30'000);
    StartPeer(lan.Host(4), NickOf(4)); // a latecomer with the default topic

    auto converged = [&] {
        for (int i = 0; i < 5; ++i) {
            const std::optional<ChannelTopic> r = lan.Host(i).Engine().Topic("Main");
            if (!r || r->Text != "newest") return false;
        }
        return true;
    };
    // Everybody switches to Main now and then, which asks the network.
    bool done = false;
    for (int round = 0; round < 60 && !done; ++round) {
        for (int i = 0; i < 5; ++i) lan.Host(i).Engine().QueryTopic("Main", lan.Host(i).Now());
        done = lan.RunUntil(converged, 10'000);
    }
    ASSERT_TRUE(done);
    for (int i = 0; i < 5; ++i) {
        const ChannelTopic r = *lan.Host(i).Engine().Topic("Main");
        const int64_t onOwnClock = UnixSeconds(newestAt + offsets[i]);
        EXPECT_LE(std::llabs(static_cast<int64_t>(r.Time) - onOwnClock), 2) << "peer " << i;
    }
}

// One of six peers vanishes without a goodbye. Each other peer reports it
// lost once it has been silent more than 4T seconds of that peer's own T,
// at the first tick after that: within 4T + 1 s + one tick interval.
TEST(Simulation, vanished_peer_is_reported_lost_by_all_others_within_4T_and_a_tick) {
    constexpr int kPeers = 6;
    constexpr int kGone = 3;
    SimLan lan(5);
    lan.ExtraDelayMs = 30;
    for (int i = 0; i < kPeers; ++i) StartPeer(lan.AddHost(AddressOf(i)), NickOf(i));
    lan.RunFor(300'000);

    std::map<int, int64_t> lastHeard, lostAt;
    std::vector<std::string> wrongLosses;
    lan.Filter = [&](const SimDatagram& d) {
        if (d.from == kGone) lastHeard[d.to] = lan.Now();
        return true;
    };
    for (int i = 0; i < kPeers; ++i) {
        if (i == kGone) continue;
        lan.Host(i).OnEvent = [&, i](const EngineEvent& e) {
            const auto* lost = std::get_if<PeerLost>(&e);
            if (!lost) return;
            const std::string& nick = lost->Peer.Nick;
            if (nick == NickOf(kGone) && !lostAt.count(i))
                lostAt[i] = lan.Now();
            else
                wrongLosses.push_back(NickOf(i) + " lost " + nick);
        };
    }
    lan.RunFor(1'000);
    const int64_t vanishedAt = lan.Now();
    lan.Host(kGone).Vanish();
    lan.RunUntil([&] { return lostAt.size() == kPeers - 1; }, 600'000);
    lan.RunFor(600'000); // and nobody else goes missing afterwards

    ASSERT_EQ(lostAt.size(), static_cast<std::size_t>(kPeers - 1));
    for (const auto& [i, at] : lostAt) {
        const ProtocolEngine& e = lan.Host(i).Engine();
        const int64_t t = e.Jitter() + 30;
        EXPECT_GE(at - lastHeard[i], (4 * t + 1) * 1000) << NickOf(i);
        EXPECT_LE(at - vanishedAt, (4 * t + 1) * 1000 + e.AnnounceIntervalMs()) << NickOf(i);
        EXPECT_EQ(lan.Host(i).Engine().Peers().FindUser(NickOf(kGone), AddressOf(kGone)), -1);
    }
    EXPECT_TRUE(wrongLosses.empty()) << wrongLosses.front();
    for (int i = 0; i < kPeers; ++i) {
        if (i == kGone) continue;
        EXPECT_EQ(lan.Host(i).Engine().Peers().UserCount(), kPeers - 1);
    }
}

} // namespace
} // namespace kelvo::sim
