// What one hostile datagram (or a burst of them) can make an engine send.
// Resend requests, info requests and nick lists come from addresses anyone
// on the LAN can forge, so what they cause is bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "engine_fixture.h"

namespace kelvo::testing {
namespace {

using Amplification = EngineTest;

TEST_F(Amplification, datagrams_out_per_datagram_in_stay_within_bounds) {
    // A full history of chat lines, all to everybody, and 40 known peers,
    // whose nicks count as known at any address.
    engine->SetBroadcastAddress("255.255.255.255");
    for (int i = 0; i < 255; ++i) engine->SendChatLine("Main", "line " + std::to_string(i), engine->BroadcastAddress());
    for (int i = 0; i < 40; ++i) Meet("p" + std::to_string(i), "10.0.1." + std::to_string(i));

    using In = std::vector<std::pair<std::string, std::string>>; // bytes, source
    auto repeated = [](int times, const std::string& bytes, const std::string& source) {
        return In(static_cast<std::size_t>(times), {bytes, source});
    };
    std::vector<std::string> thousandNames{"x"};
    for (int i = 0; i < 1000; ++i) thousandNames.push_back("n" + std::to_string(1000 + i));
    std::vector<std::string> oneNameRepeated(1001, "ghost");
    In tenLists;
    for (int i = 0; i < 10; ++i)
        tenLists.push_back({Datagram(cmdNickList, 1, "", thousandNames), "10.0.2." + std::to_string(i)});
    In askedAlready;
    for (const char* nick : {"g1", "g2", "g3", "g4"})
        askedAlready.push_back({Datagram(cmdWhoIs, 1, "", {"p0", nick}), "10.0.1.0"});
    askedAlready.push_back({Datagram(cmdNickList, 1, "", {"x", "g1", "g2", "g3", "g4", "p1", "p2", "p3",
                                                          "p4", "p5", "p6", "p7", "p8", "p9", "p10", "p11",
                                                          "p12", "p13", "p14", "p15", "p16", "p17", "p18",
                                                          "p19", "p20", "p21", "p22", "p23", "p24", "p25",
                                                          "p26", "p27", "p28", "p29", "p30", "p31", "p32",
                                                          "p33", "p34", "p35", "p36", "p37", "p38", "p39"}),
                            "10.0.2.99"});

    In infoFromTwenty;
    for (int i = 0; i < 20; ++i)
        infoFromTwenty.push_back({Datagram(cmdInfoRequest, 1, "", {"x"}), "10.0.3." + std::to_string(i)});
    In resendsAfterGoodbyes;
    for (int i = 0; i < 10; ++i) {
        const std::string nick = "y" + std::to_string(i);
        resendsAfterGoodbyes.push_back({Datagram(cmdExit, 1, "", {i ? "y" + std::to_string(i - 1) : "x"}), "10.0.0.55"});
        resendsAfterGoodbyes.push_back({Datagram(cmdNick, 1, "", {"", nick}), "10.0.0.55"});
        resendsAfterGoodbyes.push_back(
            {Datagram(cmdResend, 1, U16(cmdChatLine) + U16(0) + U16(65535), {nick}), "10.0.0.55"});
    }

    const struct {
        const char* name;
        In in;
        std::size_t bound; // datagrams out, all of `in` together
    } cases[] = {
        {"resend request for numbers 0-65535",
         {{Datagram(cmdResend, 1, U16(cmdChatLine) + U16(0) + U16(65535), {"x"}), "10.0.0.50"}}, 4},
        {"ten such requests from one address within a second",
         repeated(10, Datagram(cmdResend, 1, U16(cmdChatLine) + U16(0) + U16(65535), {"x"}), "10.0.0.51"), 8},
        {"nick list of 1,000 unknown names", {{Datagram(cmdNickList, 1, "", thousandNames), "10.0.0.52"}}, 3},
        {"nick list of one name 1,000 times", {{Datagram(cmdNickList, 1, "", oneNameRepeated), "10.0.0.53"}}, 1},
        {"ten nick lists from ten addresses within a second", tenLists, 3},
        {"nick list of one name against a table of 40", {{Datagram(cmdNickList, 1, "", {"p0"}), "10.0.1.0"}}, 3},
        {"nick list of names another peer has just asked about", askedAlready, 0},
        {"ten resend requests, each after a goodbye and a new nick", resendsAfterGoodbyes, 8},
        {"twenty info requests from one address within a second",
         repeated(20, Datagram(cmdInfoRequest, 1, "", {"x"}), "10.0.0.54"), 1},
        {"info requests from twenty addresses within a second", infoFromTwenty, 4},
    };
    // A datagram from an unknown sender that does not introduce it brings a
    // who-is about that sender, paid from the questions an announce tick
    // allows (none runs here): counted apart, over all the cases.
    std::size_t questionsAboutSenders = 0;
    for (const auto& c : cases) {
        clock.AdvanceSeconds(10);
        port.sent.clear();
        for (const auto& [bytes, source] : c.in) Receive(bytes, source);
        // Questions a nick list raised go out a little later.
        while (const auto due = engine->QuestionDeadline()) {
            clock.ms = std::max(clock.ms, *due);
            engine->AskDelayedQuestions(clock.Now());
        }
        std::set<std::string> senders;
        for (const auto& in : c.in) senders.insert(SplitFields(in.first, FieldOffset(CodeOf(in.first))).at(0));
        const std::size_t aboutSenders = std::count_if(port.sent.begin(), port.sent.end(), [&](const auto& s) {
            return CodeOf(s.second) == cmdWhoIs && senders.count(SplitFields(s.second, 5).at(1)) > 0;
        });
        questionsAboutSenders += aboutSenders;
        const std::size_t out = port.sent.size() - aboutSenders;
        std::printf("amplification: %s: in=%zu out=%zu (and %zu questions about the sender)\n", c.name, c.in.size(),
                    out, aboutSenders);
        EXPECT_LE(out, c.bound) << c.name;
    }
    EXPECT_LE(questionsAboutSenders, 8u);
}

// Datagrams from 10,000 new addresses: the table stops at its bound of 4,096
// entries, our own among them.
TEST_F(Amplification, a_stream_of_new_addresses_leaves_the_table_at_its_bound) {
    HearOwnEntry();
    for (int i = 0; i < 10'000; ++i) {
        clock.ms += 1;
        Receive(Datagram(cmdChatLine, 1, "", {"x", "Main", "flood"}),
                         "10." + std::to_string(100 + i / 65536) + "." + std::to_string(i / 256 % 256) + "." +
                             std::to_string(i % 256));
    }
    std::printf("peer table after 10,000 new addresses: %d entries\n", engine->Peers().UserCount());
    EXPECT_EQ(engine->Peers().UserCount(), static_cast<int>(PeerTable::kDefaultMaxEntries));
    EXPECT_GE(engine->Peers().FindUser("me", kOwn), 0);
}

// A real peer we talk with: ann confirmed one private message and still
// owes the confirmation of a second. Then 4,500 announces from new
// addresses fill the table past its bound. Ann stays, with what she owes;
// so does bob, who has only just been sent a message.
TEST_F(Amplification, a_full_table_of_forged_announces_keeps_the_peer_we_exchange_messages_with) {
    HearOwnEntry();
    Meet("ann", "10.0.0.5");
    Meet("bob", "10.0.0.6");
    ASSERT_TRUE(engine->SendPrivate("ann", "one", "10.0.0.5"));
    const uint16_t first = ReadU16(port.sent.back().second, 3);
    Receive(Datagram(cmdConfirm, 1, U16(cmdPrivate) + U16(first), {"ann", "1"}), "10.0.0.5");
    ASSERT_TRUE(engine->SendPrivate("ann", "two", "10.0.0.5"));
    const uint16_t second = ReadU16(port.sent.back().second, 3);
    clock.AdvanceSeconds(20);
    ASSERT_TRUE(engine->SendPrivate("bob", "hi", "10.0.0.6"));
    for (int i = 0; i < 4'500; ++i) {
        clock.ms += 2;
        Receive(Datagram(cmdAnnounce, 1, U32(0) + U32(1'750'000'000), {"f" + std::to_string(i), "1", "", "Main"}),
                "10.66." + std::to_string(i / 250) + "." + std::to_string(1 + i % 250));
    }
    EXPECT_EQ(engine->Peers().UserCount(), static_cast<int>(PeerTable::kDefaultMaxEntries));
    EXPECT_GE(engine->Peers().FindUser("me", kOwn), 0);
    const PeerEntry* ann = engine->Peers().UserAt(engine->Peers().FindUser("ann", "10.0.0.5"));
    ASSERT_NE(ann, nullptr) << "the peer that confirmed our message gave way";
    ASSERT_EQ(ann->Pending.size(), 1u);
    EXPECT_EQ(ann->Pending[0].Number, second);
    EXPECT_GE(engine->Peers().FindUser("bob", "10.0.0.6"), 0) << "the peer that owes a confirmation gave way";
    // Her late confirmation still counts.
    port.sent.clear();
    Receive(Datagram(cmdConfirm, 2, U16(cmdPrivate) + U16(second), {"ann", "1"}), "10.0.0.5");
    EXPECT_TRUE(engine->Peers().UserAt(engine->Peers().FindUser("ann", "10.0.0.5"))->Pending.empty());
}

// 4,000 announces from 4,000 new addresses, half of them a tick after the
// other half, then silence: every forged entry goes through the question
// zone and is dropped. The questions come a few per tick, and those about
// the real peers that fall silent meanwhile come first.
TEST_F(Amplification, thousands_of_forged_announces_bring_a_few_questions_per_tick) {
    HearOwnEntry();
    for (int i = 0; i < 4; ++i) {
        const std::string address = "10.0.0." + std::to_string(20 + i);
        Meet("real" + std::to_string(i), address);
        Receive(Datagram(cmdStatus, 1, "", {"real" + std::to_string(i), "1"}), address);
    }
    random.fallback = 0; // the draws between T and 3T never ask
    port.sent.clear();
    std::size_t whoIs = 0, mostInOneTick = 0, out = 0;
    std::vector<std::string> firstAsked;
    for (int tick = 0; tick < 10; ++tick) {
        if (tick < 2)
            for (int i = tick * 2000; i < (tick + 1) * 2000; ++i)
                Receive(Datagram(cmdAnnounce, 1, U32(0) + U32(1'750'000'000), {"f" + std::to_string(i), "1", "", "Main"}),
                        "10.66." + std::to_string(i / 250) + "." + std::to_string(1 + i % 250));
        clock.ms += engine->AnnounceIntervalMs();
        engine->HandleTimeout(clock.Now());
        const auto asked = SentOf(cmdWhoIs);
        mostInOneTick = std::max(mostInOneTick, asked.size());
        whoIs += asked.size();
        if (firstAsked.empty())
            for (const auto& a : asked) firstAsked.push_back(SplitFields(a.second, 5).at(1));
        out += port.sent.size();
        port.sent.clear();
    }
    std::printf("4,000 forged announces over two ticks, ten ticks: who-is=%zu most_in_one_tick=%zu out=%zu\n", whoIs,
                mostInOneTick, out);
    EXPECT_LE(mostInOneTick, 8u);
    EXPECT_EQ(engine->Peers().UserCount(), 1); // everybody silent was dropped in the end
    ASSERT_FALSE(firstAsked.empty());
    EXPECT_EQ(firstAsked.front().substr(0, 4), "real");
}

} // namespace
} // namespace kelvo::testing
