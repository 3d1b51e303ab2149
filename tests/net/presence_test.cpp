// Presence with Jitter 7 (T = 37 s): questions, drops, nick lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "engine_fixture.h"
#include "event_log.h"

namespace kelvo::testing {
namespace {

using Lines = std::vector<std::string>;

class Presence : public EngineTest {
protected:
    Presence() : EngineTest(7) { events.Wire(*engine); }

    // The questions a nick list raised, each at its time, with the draws all
    // alike; none asked again (that comes a second later at the soonest).
    void RunFirstQuestions() {
        if (!engine->QuestionDeadline()) return;
        const int64_t end = *engine->QuestionDeadline() + 999;
        while (engine->QuestionDeadline() && *engine->QuestionDeadline() <= end) {
            clock.ms = std::max(clock.ms, *engine->QuestionDeadline());
            engine->AskDelayedQuestions(clock.Now());
        }
    }
    // What the host does when the first delayed question comes due.
    void RunDelayedQuestions() {
        for (int i = 0; i < 20 && engine->QuestionDeadline(); ++i) {
            clock.ms = std::max(clock.ms, *engine->QuestionDeadline());
            engine->AskDelayedQuestions(clock.Now());
        }
    }
    static Lines Sorted(Lines lines) {
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    Lines WhoIsAbout() const {
        Lines nicks;
        for (const auto& s : SentOf(cmdWhoIs)) nicks.push_back(SplitFields(s.second, 5).at(1));
        return nicks;
    }
    EventLog events;
};

TEST_F(Presence, silence_zones_on_both_sides_of_T_3T_and_4T) {
    struct Case {
        int64_t silenceMs;
        uint32_t draw;
        bool asked;
        bool lost;
    } cases[] = {
        {36'999, 1, false, false},  // below T even when the draw says yes
        {37'000, 1, true, false},   // T: asked when the draw gives 1
        {37'000, 0, false, false},
        {111'999, 0, false, false}, // 3T is not above 3T: still up to the draw
        {112'000, 0, true, false},  // above 3T: always asked
        {148'999, 1, false, false}, // 4T: neither asked nor dropped
        {149'000, 1, false, true},  // above 4T: reported and removed
    };
    for (const Case& c : cases) {
        port.sent.clear();
        ForgetEveryone();
        events.Take();
        HearOwnEntry();
        Meet("ann", "10.0.0.5");
        clock.ms += c.silenceMs;
        random.script = {c.draw};
        random.bounds.clear();
        engine->AnnounceTick(clock.Now());
        EXPECT_EQ(WhoIsAbout(), c.asked ? Lines{"ann"} : Lines{}) << c.silenceMs;
        EXPECT_EQ(events.Take(), c.lost ? Lines{"UserLost ann 10.0.0.5"} : Lines{}) << c.silenceMs;
        EXPECT_EQ(engine->Peers().FindUser("ann", "10.0.0.5") < 0, c.lost) << c.silenceMs;
        if (c.silenceMs >= 37'000 && c.silenceMs < 148'000) {
            EXPECT_EQ(random.bounds, (std::vector<uint32_t>{2})) << "one draw among the table's entries";
        }
        EXPECT_TRUE(engine->AnnounceDeadline().has_value());
    }
}

TEST_F(Presence, own_entry_is_never_questioned_or_dropped) {
    HearOwnEntry();
    random.fallback = 1;
    for (int tick = 0; tick < 8; ++tick) {
        clock.AdvanceSeconds(60);
        engine->AnnounceTick(clock.Now());
    }
    EXPECT_TRUE(WhoIsAbout().empty());
    EXPECT_TRUE(events.Take().empty());
    EXPECT_EQ(engine->Peers().FindUser("me", kOwn), 0);
}

TEST_F(Presence, peers_silent_together_are_dropped_in_one_tick_and_nobody_else) {
    Meet("ann", "10.0.0.5");
    HearOwnEntry();
    Meet("bob", "10.0.0.6");
    clock.AdvanceSeconds(150);
    Meet("carl", "10.0.0.7");
    engine->AnnounceTick(clock.Now());
    EXPECT_EQ(events.Take(), (Lines{"UserLost ann 10.0.0.5", "UserLost bob 10.0.0.6"}));
    ASSERT_EQ(engine->Peers().UserCount(), 2);
    EXPECT_EQ(engine->Peers().UserAt(0)->Nick, "me");
    EXPECT_EQ(engine->Peers().UserAt(1)->Nick, "carl");
}

TEST_F(Presence, nick_list_goes_out_at_the_fourth_tick_without_broadcasts) {
    HearOwnEntry();
    Meet("ann", "10.0.0.5");
    Meet("me", "10.0.0.9"); // somebody else under our nick is not listed
    port.sent.clear();
    for (int tick = 1; tick <= 3; ++tick) engine->AnnounceTick(clock.Now());
    EXPECT_TRUE(SentOf(cmdNickList).empty());
    EXPECT_EQ(engine->IdleTicks(), 3);
    engine->AnnounceTick(clock.Now());
    ASSERT_EQ(SentOf(cmdNickList).size(), 1u);
    EXPECT_EQ(SplitFields(SentOf(cmdNickList)[0].second, 5), (Fields{"me", "ann"}));
    EXPECT_EQ(engine->IdleTicks(), 0);
    // A broadcast in between starts the count again.
    port.sent.clear();
    for (int tick = 1; tick <= 3; ++tick) engine->AnnounceTick(clock.Now());
    engine->SetStatus(PeerStatus::Away);
    for (int tick = 1; tick <= 3; ++tick) engine->AnnounceTick(clock.Now());
    EXPECT_TRUE(SentOf(cmdNickList).empty());
    // A unicast does not.
    Receive(Datagram(cmdInfoRequest, 1, "", {"ann"}), "10.0.0.5");
    engine->AnnounceTick(clock.Now());
    EXPECT_EQ(SentOf(cmdNickList).size(), 1u);
}

TEST_F(Presence, nick_list_carries_as_many_nicks_as_fit) {
    for (int i = 0; i < 200; ++i) Meet("peer-with-a-long-nick-" + std::to_string(i), "10.1.0." + std::to_string(i));
    engine->SendNickList();
    const std::string d = SentOf(cmdNickList).at(0).second;
    EXPECT_LE(d.size(), 2048u);
    EXPECT_GT(d.size(), 2048u - 27);
    const Fields fields = SplitFields(d, 5);
    EXPECT_EQ(fields.front(), "me");
    EXPECT_EQ(fields.back(), "peer-with-a-long-nick-" + std::to_string(fields.size() - 2));
}

// Names the list carries that we do not know are asked about; a list not
// longer than our table also brings questions about our entries it lacks,
// ourselves too.
TEST_F(Presence, received_nick_list_asks_about_the_differences) {
    engine->SetBroadcastAddress("255.255.255.255");
    HearOwnEntry();
    Meet("ann", "10.0.0.5");
    Meet("bob", "10.0.0.6");
    port.sent.clear();
    Receive(Datagram(cmdNickList, 1, "", {"ann", "", "carl"}), "10.0.0.5");
    RunFirstQuestions();
    EXPECT_EQ(Sorted(WhoIsAbout()), (Lines{"bob", "carl", "me"}));
    RunDelayedQuestions(); // nobody answers about carl: asked again
    port.sent.clear();
    clock.AdvanceSeconds(10); // a fresh second for questions from nick lists, nothing asked lately
    // Longer: ask about the names we do not know at any address.
    Receive(Datagram(cmdNickList, 2, "", {"ann", "me", "bob", "dan", "", "eve"}), "10.0.0.5");
    RunFirstQuestions();
    EXPECT_EQ(Sorted(WhoIsAbout()), (Lines{"dan", "eve"}));
}

// A subnet broadcast address matches no entry's address: a nick counts as
// known wherever it is, so a list of the nicks we know asks nothing.
TEST_F(Presence, nick_list_of_known_nicks_asks_nothing_with_a_subnet_broadcast_address) {
    HearOwnEntry();
    Meet("ann", "10.0.0.5");
    Meet("bob", "10.0.0.6");
    port.sent.clear();
    Receive(Datagram(cmdNickList, 1, "", {"ann", "me", "bob"}), "10.0.0.5");
    Receive(Datagram(cmdNickList, 2, "", {"ann", "me", "bob", "bob"}), "10.0.0.5");
    RunFirstQuestions();
    EXPECT_EQ(WhoIsAbout(), Lines{});
}

// A list as long as a datagram may be was cut by its sender: an entry of
// ours it lacks is asked about only when its nick would have fitted.
TEST_F(Presence, a_full_nick_list_asks_only_about_our_entries_that_would_have_fitted) {
    HearOwnEntry();
    Meet("ann", "10.0.0.5");
    std::vector<std::string> names{"ann", "me"};
    while (Datagram(cmdNickList, 1, "", names).size() < 2048 - 12) {
        const std::string nick = "peer-" + std::to_string(names.size());
        Meet(nick, "10.1." + std::to_string(names.size() / 200) + "." + std::to_string(names.size() % 200));
        names.push_back(nick);
    }
    Meet("zed", "10.0.0.7");
    Meet("a-nick-that-would-not-have-fitted", "10.0.0.8");
    std::string list = Datagram(cmdNickList, 1, "", names);
    const std::size_t room = 2048 - list.size();
    ASSERT_GT(room, 4u);
    ASSERT_LT(room, std::string("a-nick-that-would-not-have-fitted").size() + 1);
    port.sent.clear();
    Receive(list, "10.0.0.5");
    RunFirstQuestions();
    EXPECT_EQ(WhoIsAbout(), (Lines{"zed"}));
}

// The questions a nick list raises wait a random while; one that somebody
// else asks meanwhile (everybody hears it) is not asked again. A list from
// an address where we know nobody of that nick is not compared with ours;
// from an unknown address it brings one question, about its sender.
TEST_F(Presence, nick_list_questions_wait_and_give_way_to_the_same_question_heard) {
    engine->SetBroadcastAddress("255.255.255.255");
    HearOwnEntry();
    Meet("ann", "10.0.0.5");
    random.fallback = 1500;
    port.sent.clear();
    Receive(Datagram(cmdNickList, 1, "", {"ann", "me", "dan", "eve"}), "10.0.0.5");
    EXPECT_TRUE(WhoIsAbout().empty());
    ASSERT_EQ(engine->QuestionDeadline(), clock.ms + 1500);
    EXPECT_EQ(engine->NextDeadline(), clock.ms + 1000); // the resend timer's, first
    clock.ms += 700;
    Receive(Datagram(cmdWhoIs, 1, "", {"bob", "dan"}), "10.0.0.6");
    RunFirstQuestions();
    EXPECT_EQ(WhoIsAbout(), (Lines{"eve"}));

    RunDelayedQuestions(); // nobody answers: both are asked again
    port.sent.clear();
    clock.AdvanceSeconds(10);
    for (const char* source : {"10.0.0.6", "10.0.0.9"}) // bob, but not as ann; nobody there
        Receive(Datagram(cmdNickList, 2, "", {"ann", "me", "fay", "gus"}), source);
    RunDelayedQuestions();
    EXPECT_EQ(WhoIsAbout(), (Lines{"ann"}));
}

// A question about a name we do not know is asked twice more, a second or
// two apart, while no answer comes; the question or its answer may have
// been lost. Our own unanswered question does not stop it, somebody else's
// within the last two seconds does, and the answer ends it.
TEST_F(Presence, question_about_an_unknown_name_is_asked_again_until_an_answer_comes) {
    HearOwnEntry();
    Meet("ann", "10.0.0.5");
    random.fallback = 500;
    struct Case {
        const char* name;
        std::function<void()> meanwhile; // after the first question
        Lines asked;
    } cases[] = {
        {"nobody answers", [] {}, {"dan", "dan", "dan"}},
        {"dan answers", [&] { Receive(Datagram(cmdWhoIsReply, 1, "", {"me", "dan", "1"}), "10.0.0.8"); }, {"dan"}},
        {"somebody else asks", [&] { Receive(Datagram(cmdWhoIs, 1, "", {"ann", "dan"}), "10.0.0.5"); }, {"dan", "dan"}},
    };
    for (const Case& c : cases) {
        Receive(Datagram(cmdExit, 1, "", {"dan"}), "10.0.0.8");
        clock.AdvanceSeconds(10);
        port.sent.clear();
        Receive(Datagram(cmdNickList, 1, "", {"ann", "me", "dan"}), "10.0.0.5");
        std::vector<int64_t> at;
        for (int i = 0; i < 10 && engine->QuestionDeadline(); ++i) {
            clock.ms = *engine->QuestionDeadline();
            const std::size_t before = WhoIsAbout().size();
            engine->AskDelayedQuestions(clock.Now());
            if (WhoIsAbout().size() > before) at.push_back(clock.ms);
            if (i == 0) {
                clock.ms += 100;
                c.meanwhile();
            }
        }
        EXPECT_EQ(WhoIsAbout(), c.asked) << c.name;
        if (c.asked.size() == 3)
            for (std::size_t i = 1; i < at.size(); ++i) EXPECT_EQ(at[i] - at[i - 1], 1500) << c.name;
    }
}

TEST_F(Presence, announce_leaves_out_what_does_not_fit) {
    engine->AddTopic("Main", std::string(3000, 't'), 1000, "", "", clock.Now());
    for (int i = 0; i < 300; ++i) engine->AddTopic("channel-" + std::to_string(i), "", 1000, "", "", clock.Now());
    engine->Announce(clock.Now());
    const std::string d = SentOf(cmdAnnounce).at(0).second;
    EXPECT_LE(d.size(), 2048u);
    const Fields fields = SplitFields(d, 13);
    ASSERT_EQ(fields.size(), 4u); // the cut topic text left room for no other name
    EXPECT_EQ(fields[3], "Main");
    EXPECT_EQ(d.size(), 2048u);

    engine->SetTopic("Main", "short", 1000, clock.Now());
    engine->Announce(clock.Now());
    const std::string d2 = SentOf(cmdAnnounce).at(1).second;
    EXPECT_LE(d2.size(), 2048u);
    const Fields f2 = SplitFields(d2, 13);
    EXPECT_GT(f2.size(), 100u);
    EXPECT_EQ(f2[2], "short");
    EXPECT_EQ(f2.back(), "channel-" + std::to_string(f2.size() - 5));
    EXPECT_TRUE(engine->SentHistory().empty()); // announces are not kept
}

// What the wire tells of the channels a peer has open, datagram by
// datagram from ann at .5: each step, her entry's channels after it, and
// whether the table reported a change.
TEST_F(Presence, a_peers_channels_follow_its_announce_lines_and_topic_questions) {
    const uint32_t now = static_cast<uint32_t>(clock.ms / 1000);
    auto topicAt = [](uint32_t time, uint32_t clockNow) { return U32(time) + U32(clockNow); };
    const struct {
        const char* name;
        std::string datagram;
        Lines channels;
        bool changed;
    } steps[] = {
        {"announce", Datagram(cmdAnnounce, 1, topicAt(1, now), {"ann", "1", "hi", "Main", "Cs", "#", "", "Cs"}),
         {"Main", "Cs"}, true},
        {"a line to a channel she listed", Datagram(cmdChatLine, 1, "", {"ann", "Cs", "x"}), {"Main", "Cs"}, false},
        {"a line to another channel", Datagram(cmdChatLine, 2, "", {"ann", "Games", "x"}), {"Main", "Cs", "Games"},
         true},
        {"a line to the console's name", Datagram(cmdChatLine, 3, "", {"ann", "#", "x"}), {"Main", "Cs", "Games"},
         false},
        {"a topic query", Datagram(cmdTopicQuery, 1, topicAt(5, now), {"ann", "Quake"}),
         {"Main", "Cs", "Games", "Quake"}, true},
        {"a topic answer (a time of its own)", Datagram(cmdTopic, 1, topicAt(now - 100, now), {"ann", "Old", "t"}),
         {"Main", "Cs", "Games", "Quake"}, false},
        {"a topic question (as old as an unset topic)",
         Datagram(cmdTopic, 2, topicAt(now - kUnsetTopicAge, now), {"ann", "New", "?"}),
         {"Main", "Cs", "Games", "Quake", "New"}, true},
        {"a new nick", Datagram(cmdNick, 1, "", {"ann", "anna"}), {"Main", "Cs", "Games", "Quake", "New"}, true},
        {"an announce again (she started again)",
         Datagram(cmdAnnounce, 2, topicAt(1, now), {"anna", "1", "hi", "Main"}), {"Main"}, true},
    };
    // A peer heard first through a line: what else it has open is not known.
    Receive(Datagram(cmdChatLine, 1, "", {"bob", "Main", "x"}), "10.0.0.6");
    const PeerEntry* bob = engine->Peers().UserAt(engine->Peers().FindUser("bob", "10.0.0.6"));
    ASSERT_TRUE(bob);
    EXPECT_EQ(bob->Channels, Lines{"Main"});
    EXPECT_FALSE(bob->ChannelsAnnounced);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        events.Take();
        events.withPeersChanged = true;
        Receive(step.datagram, "10.0.0.5");
        const PeerEntry* ann = engine->Peers().UserAt(engine->Peers().FindUser("", "10.0.0.5"));
        ASSERT_TRUE(ann);
        EXPECT_EQ(ann->Channels, step.channels);
        EXPECT_TRUE(ann->ChannelsAnnounced); // she announced first, and her new nick keeps it
        const Lines raised = events.Take();
        EXPECT_EQ(std::count(raised.begin(), raised.end(), "PeersChanged") > 0, step.changed);
    }
    // A leaving peer takes its channels along.
    Receive(Datagram(cmdExit, 1, "", {"anna"}), "10.0.0.5");
    EXPECT_LT(engine->Peers().FindUser("", "10.0.0.5"), 0);
}

// Anyone can claim any channels: an entry keeps a bounded number.
TEST_F(Presence, a_peer_keeps_a_bounded_list_of_channels) {
    std::vector<std::string> fields{"ann", "1", "hi"};
    for (int i = 0; i < 300; ++i) fields.push_back("c" + std::to_string(i));
    Receive(Datagram(cmdAnnounce, 1, U32(1) + U32(1), fields), "10.0.0.5");
    for (uint16_t n = 1; n <= 300; ++n)
        Receive(Datagram(cmdChatLine, n, "", {"ann", "line" + std::to_string(n), "x"}), "10.0.0.5");
    const PeerEntry* ann = engine->Peers().UserAt(engine->Peers().FindUser("ann", "10.0.0.5"));
    ASSERT_TRUE(ann);
    EXPECT_EQ(ann->Channels.size(), PeerTable::kMaxChannels);
    EXPECT_EQ(ann->Channels.back(), "line300"); // the newest stay
    Receive(Datagram(cmdChatLine, 301, "", {"ann", std::string(2000, 'x'), "x"}), "10.0.0.5");
    EXPECT_EQ(ann->Channels.back(), std::string(2000, 'x'));
    std::size_t bytes = 0;
    for (const std::string& c : ann->Channels) bytes += c.size();
    EXPECT_LE(bytes, PeerTable::kMaxChannelBytes);
}

TEST_F(Presence, goodbye_stops_resending_and_survives_a_failing_network) {
    Receive("x", "10.0.0.5");
    ASSERT_TRUE(engine->ResendDeadline().has_value());
    engine->SendExit();
    EXPECT_FALSE(engine->ResendDeadline().has_value());
    EXPECT_EQ(SplitFields(SentOf(cmdExit).at(0).second, 5), (Fields{"me"}));
    port.failSends = true;
    EXPECT_NO_THROW(engine->SendExit());
    EXPECT_EQ(events.Take(), (Lines{"SendFailed"}));
}

} // namespace
} // namespace kelvo::testing
