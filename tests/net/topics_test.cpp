// Channel topics: translation between clocks and the rules that make peers
// converge.
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "event_log.h"

namespace kelvo::testing {
namespace {

using Lines = std::vector<std::string>;

// Drives a ProtocolEngine with hand-built topic and query datagrams on a clock the tests set, then
// checks the stored topic records, the logged events and what went out through the port. A topic
// carries its own time and the sender's clock, and the engine shifts that time by the difference
// between the two clocks before comparing it with its record. The constructor wires the event log
// to the engine, so a test that replaces the engine has to wire the log again. Taking events
// empties the log, which lets later checks in the same test see only what is new.
class Topics : public EngineTest {
protected:
    Topics() { events.Wire(*engine); }
    uint32_t Now() const { return UnixSeconds(clock.ms); }
    // A topic datagram from ann whose clock shows senderClock.
    void TopicFrom(const std::string& nick, const std::string& channel, const std::string& text,
                   uint32_t time, uint32_t senderClock) {
        // The two times travel as consecutive 32-bit values, the topic's first. The number is
        // raised before use, so the first datagram is 1 and repeated calls never look like copies
        // of one another.
        Receive(Datagram(cmdTopic, ++number, U32(time) + U32(senderClock), {nick, channel, text}),
                         "10.0.0.5");
    }
    uint16_t number = 0;
    EventLog events;
};

// The limit is strict. Clock 2105 minus sender clock 2100 turns 2000 into 2005, which is 31
// seconds newer than 1974 and wins, but exactly 30 newer than 1975 and loses.
TEST_F(Topics, time_is_translated_onto_our_clock_and_must_be_30_seconds_newer) {
    clock.ms = 2105'000;
    struct Case {
        uint32_t recordTime;
        bool replaced;
    } cases[] = {{1000, true}, {1974, true}, {1975, false}, {1980, false}};
    for (const Case& c : cases) {
        engine->AddTopic("Main", "old", c.recordTime, "10.0.0.9", "bob", clock.Now());
        TopicFrom("ann", "Main", "new", 2000, 2100); // 2000 on a clock 5 s behind ours
        const ChannelTopic r = *engine->Topic("Main");
        if (c.replaced) {
            EXPECT_EQ(r.Text, "new");
            EXPECT_EQ(r.Time, 2005u);
            EXPECT_EQ(r.SetterNick, "ann");
            EXPECT_EQ(r.SetterAddress, "10.0.0.9"); // the address stays
            EXPECT_EQ(events.Take(), (Lines{"TopicChange Main"}));
        } else {
            EXPECT_EQ(r.Text, "old") << c.recordTime;
            EXPECT_TRUE(events.Take().empty());
        }
        number = 0;
        // A fresh engine forgets the previous case's record. The nick and the event wiring
        // belonged to the old engine, so both are set up again.
        engine = std::make_unique<ProtocolEngine>(8177, port, random, clock.Now());
        engine->SetNick("me");
        events.Wire(*engine);
    }
}

TEST_F(Topics, our_own_nick_replaces_any_different_text_but_an_echo_changes_nothing) {
    clock.ms = 5000'000;
    engine->AddTopic("Main", "mine", 4990, "", "me", clock.Now());
    TopicFrom("me", "Main", "mine", 4990, 5000); // our own datagram coming back
    EXPECT_TRUE(events.Take().empty());
    // For our own nick neither the 30 second margin nor the order of times counts, only whether
    // the text differs. The record's time even moves back, from 4990 to 4000.
    TopicFrom("me", "Main", "changed elsewhere", 4000, 5000); // older, but ours
    EXPECT_EQ(engine->Topic("Main")->Text, "changed elsewhere");
    EXPECT_EQ(engine->Topic("Main")->Time, 4000u);
    EXPECT_EQ(events.Take(), (Lines{"TopicChange Main"}));
}

TEST_F(Topics, future_zero_console_and_incomplete_topics_are_ignored) {
    clock.ms = 5000'000;
    engine->AddTopic("Main", "old", 100, "", "", clock.Now());
    engine->AddTopic("#", "console", 100, "", "", clock.Now());
    TopicFrom("ann", "Main", "future", 5001, 5000);
    TopicFrom("ann", "Main", "skewed future", 4000, 3000); // 4000 + 2000 > now
    // Zero has to be caught before translation: 0 + (5000 - 0) gives 5000, which is neither in the
    // future nor older than the record's 100.
    TopicFrom("ann", "Main", "zero", 0, 0);
    TopicFrom("ann", "#", "console", 4000, 5000);
    TopicFrom("ann", "Main", "", 4000, 5000);
    TopicFrom("ann", "", "no channel", 4000, 5000);
    // Here the text field is absent altogether, not empty as above. Number 99 keeps clear of the
    // six that TopicFrom has used.
    Receive(Datagram(cmdTopic, 99, U32(4000) + U32(5000), {"ann", "Main"}), "10.0.0.5");
    EXPECT_TRUE(events.Take().empty());
    EXPECT_EQ(engine->Topic("Main")->Text, "old");
    // Still just Main and the console, so the datagram with the empty channel name created no
    // record either.
    EXPECT_EQ(engine->Topics().size(), 2u);
}

TEST_F(Topics, unknown_channel_gets_a_record_without_event_up_to_a_bound) {
    clock.ms = 5000'000;
    TopicFrom("ann", "Games", "chess", 4000, 4990);
    ASSERT_TRUE(engine->Topic("Games"));
    EXPECT_EQ(engine->Topic("Games")->Time, 4010u);
    EXPECT_EQ(engine->Topic("Games")->SetterNick, "ann");
    EXPECT_TRUE(engine->Topic("Games")->SetterAddress.empty());
    EXPECT_TRUE(events.Take().empty());
    // The network may create only so many records; the window's own are not counted.
    for (int i = 0; i < 1200; ++i) TopicFrom("ann", "c" + std::to_string(i), "t", 4000, 5000);
    engine->AddTopic("Configured", "t", 1, "", "", clock.Now());
    // Games and c0 to c998 make 1000 records from the network, and Configured is added on top
    // although that limit is already reached.
    EXPECT_EQ(engine->Topics().size(), 1001u);
    EXPECT_FALSE(engine->Topic("c999"));
    EXPECT_TRUE(engine->Topic("c998"));
    // Known channels still take newer topics.
    TopicFrom("ann", "Games", "go", 4999, 5000);
    EXPECT_EQ(engine->Topic("Games")->Text, "go");
}

// A time equal to the clock counts as not yet come: 5000 gets the warning as its text while
// keeping its time, and 4999 passes.
TEST_F(Topics, add_with_a_time_not_yet_come_shows_the_clock_warning_until_replaced) {
    clock.ms = 5000'000;
    // "Время темы ещё не наступило, проверьте ваши часы. " in Windows-1251.
    const std::string warning =
        "\xC2\xF0\xE5\xEC\xFF \xF2\xE5\xEC\xFB \xE5\xF9\xB8 \xED\xE5 \xED\xE0\xF1\xF2\xF3\xEF\xE8"
        "\xEB\xEE, \xEF\xF0\xEE\xE2\xE5\xF0\xFC\xF2\xE5 \xE2\xE0\xF8\xE8 \xF7\xE0\xF1\xFB. ";
    engine->AddTopic("Main", "hello", 5000, "", "", clock.Now());
    engine->AddTopic("Cs", "hi", 4999, "", "", clock.Now());
    ASSERT_EQ(engine->Topics().size(), 2u);
    EXPECT_EQ(engine->Topics()[0].Text, warning);
    EXPECT_EQ(engine->Topics()[0].Time, 5000u);
    EXPECT_EQ(engine->Topics()[1].Text, "hi");
    clock.AdvanceSeconds(60);
    // Both clocks read 5060, so 5040 stays as it is and beats the record's 5000 by 40 seconds.
    // Without the advance of the clock it would be refused as a future time.
    TopicFrom("ann", "Main", "real", 5040, 5060);
    EXPECT_EQ(engine->Topic("Main")->Text, "real");
}

TEST_F(Topics, set_and_query_send_only_once_our_broadcasts_have_come_back) {
    clock.ms = 5000'000;
    engine->AddTopic("Main", "old", 100, "", "", clock.Now());
    // True does not mean the topic was stored; a future time also returns true and leaves the
    // record alone.
    EXPECT_TRUE(engine->SetTopic("Main", "later", 5001, clock.Now())); // not yet: nothing at all
    EXPECT_EQ(engine->Topic("Main")->Text, "old");
    EXPECT_TRUE(engine->SetTopic("Main", "new", 4999, clock.Now()));
    engine->QueryTopic("Main", clock.Now());
    EXPECT_TRUE(port.sent.empty());
    const ChannelTopic r = *engine->Topic("Main");
    EXPECT_EQ(r.Text, "new");
    EXPECT_EQ(r.SetterNick, "me");
    EXPECT_EQ(r.SetterAddress, kOwn);

    // From here on the engine may broadcast. The earlier set changed only the local record, and
    // nothing from that time is sent late.
    HearOwnEntry();
    // Unlike AddTopic, SetTopic accepts a time equal to the clock.
    engine->SetTopic("Main", "newer", 5000, clock.Now());
    engine->SetTopic("Unlisted", "sent anyway", 5000, clock.Now());
    engine->QueryTopic("Main", clock.Now());
    engine->QueryTopic("Unlisted", clock.Now()); // no record: no query
    ASSERT_EQ(port.sent.size(), 3u);
    EXPECT_EQ(port.sent[0].second, Datagram(cmdTopic, 1, U32(5000) + U32(5000), {"me", "Main", "newer"}));
    EXPECT_EQ(CodeOf(port.sent[1].second), cmdTopic);
    // The query is number 1 although two topics went out before it, so queries are numbered apart
    // from topics.
    EXPECT_EQ(port.sent[2].second, Datagram(cmdTopicQuery, 1, U32(5000) + U32(5000), {"me", "Main"}));
    EXPECT_EQ(port.sent[2].first, "255.255.255.255");
}

// The draw is below the number of users in the table, here me, ann and bob, and only a 1 answers.
// With everyone drawing alike, about one peer replies instead of all at once.
TEST_F(Topics, query_is_answered_only_by_a_draw_of_one_when_ours_is_over_5_seconds_newer) {
    clock.ms = 5000'000;
    HearOwnEntry();
    Meet("ann", "10.0.0.5");
    Meet("bob", "10.0.0.6");
    engine->AddTopic("Main", "ours", 4900, "", "carl", clock.Now());
    struct Case {
        const char* name;
        std::string nick;
        uint32_t time, senderClock;
        uint32_t draw;
        bool answered;
    } cases[] = {
        {"newer by 6 s, draw 1", "ann", 4894, 5000, 1, true},
        {"newer by 6 s across clocks", "ann", 3894, 4000, 1, true},
        {"newer by 5 s", "ann", 4895, 5000, 1, false},
        {"draw 0", "ann", 4000, 5000, 0, false},
        {"draw 2", "ann", 4000, 5000, 2, false},
        {"asker's time in the future", "ann", 5001, 6000, 1, false},
        {"time zero", "ann", 0, 5000, 1, false},
        {"our own query", "me", 4000, 5000, 1, false},
    };
    // Ours is 4900. A query time of 3894 on clock 4000 becomes 4894, 6 seconds older, and is
    // answered; 4895 is only 5 older and is not. The 5001 on clock 6000 would translate to 4001,
    // yet it must go unanswered, because the untranslated time already lies past our 5000.
    for (const Case& c : cases) {
        port.sent.clear();
        random.script = {c.draw};
        random.bounds.clear();
        Receive(Datagram(cmdTopicQuery, 1, U32(c.time) + U32(c.senderClock), {c.nick, "Main"}),
                         "10.0.0.5");
        EXPECT_EQ(SentOf(cmdTopic).size(), c.answered ? 1u : 0u) << c.name;
        if (c.answered) {
            EXPECT_EQ(random.bounds, (std::vector<uint32_t>{3})) << "drawn among the table's entries";
            // The strings start at byte 13, after the topic's time at byte 5 and the sender's
            // clock at byte 9.
            EXPECT_EQ(SplitFields(SentOf(cmdTopic)[0].second, 13), (Fields{"me", "Main", "ours"}));
            EXPECT_EQ(ReadU32(SentOf(cmdTopic)[0].second, 5), 4900u);
            // Answering makes us the record's setter.
            EXPECT_EQ(engine->Topic("Main")->SetterNick, "me");
            // Puts the setter back so that the next case starts from the same record.
            engine->Topic("Main")->SetterNick = "carl";
        }
    }
}

} // namespace
} // namespace kelvo::testing
