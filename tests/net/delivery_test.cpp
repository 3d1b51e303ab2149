// Delivery: resends of awaited datagrams, the history, gap repair.
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "event_log.h"
#include "sim_lan.h"

namespace kelvo::testing {
namespace {

using Lines = std::vector<std::string>;

class Delivery : public EngineTest {
protected:
    Delivery() { events.Wire(*engine); }

    // What the host does: fire the resend tick at its deadline, for as long
    // as the timer keeps running (bounded).
    void RunResendTimer(int maxTicks = 20) {
        for (int i = 0; i < maxTicks && engine->ResendDeadline().has_value(); ++i) {
            clock.ms = engine->ResendDeadline().value();
            engine->ResendTick(clock.Now());
        }
    }
    // Times (ms) at which datagrams of a code went to an address.
    std::vector<int64_t> sendTimes;
    EventLog events;
};

TEST_F(Delivery, private_message_is_sent_six_times_a_second_apart_then_never_again) {
    const int ann = Meet("ann", "10.0.0.5");
    engine->ResendTick(clock.Now()); // nothing to resend: the timer stops
    port.sent.clear();
    ASSERT_TRUE(engine->SendPrivate("ann", "hello", "10.0.0.5"));
    EXPECT_FALSE(engine->ResendDeadline().has_value()); // sending does not start it
    std::vector<int64_t> times{clock.ms};
    Receive(Datagram(cmdChatLine, 1, "", {"bob", "Main", "x"}), "10.0.0.6");
    events.Take();
    for (int i = 0; i < 20 && engine->ResendDeadline().has_value(); ++i) {
        clock.ms = engine->ResendDeadline().value();
        const std::size_t before = port.sent.size();
        engine->ResendTick(clock.Now());
        if (port.sent.size() > before) times.push_back(clock.ms);
    }
    const auto sends = SentOf(cmdPrivate);
    ASSERT_EQ(sends.size(), 6u);
    for (const auto& s : sends) {
        EXPECT_EQ(s.first, "10.0.0.5");
        EXPECT_EQ(s.second, sends[0].second); // the same datagram, same number
    }
    for (std::size_t i = 2; i < times.size(); ++i) EXPECT_EQ(times[i] - times[i - 1], 1000);
    EXPECT_FALSE(engine->ResendDeadline().has_value());
    ASSERT_EQ(engine->Peers().UserAt(ann)->Pending.size(), 1u);
    EXPECT_EQ(engine->Peers().UserAt(ann)->Pending[0].Retries, 0);
    // The tick after the last resend gives the message up, once.
    EXPECT_EQ(events.Take(), (Lines{"Undelivered ann 15"}));

    // A confirmation after the last resend still counts.
    Receive(Datagram(cmdConfirm, 1, U16(cmdPrivate) + U16(1), {"ann", "1"}), "10.0.0.5");
    EXPECT_EQ(events.Take(), (Lines{"Confirm ann 15"}));
    EXPECT_TRUE(engine->Peers().UserAt(ann)->Pending.empty());
}

// Every message that awaits confirmations has the engine's own number; a
// confirmation names the message it confirms and a failure the one given
// up, once each, whatever arrives in between: a repeated confirmation, one
// from another peer naming our number, the recipient leaving.
TEST_F(Delivery, confirmations_and_failures_name_the_message) {
    Meet("ann", "10.0.0.5");
    Meet("bob", "10.0.0.6");
    auto number = [&] { return ReadU16(port.sent.back().second, 3); };
    const MessageId first = engine->SendPrivate("ann", "first", "10.0.0.5");
    const uint16_t firstNumber = number();
    const MessageId second = engine->SendPrivate("ann", "second", "10.0.0.5");
    const uint16_t secondNumber = number();
    const MessageId bell = engine->SendBell("bob", "10.0.0.6", 2);
    const MessageId toAll = engine->SendMulti("everyone");
    const MessageId nobody = engine->SendPrivate("carl", "are you there", "10.0.0.7");
    const std::vector<MessageId> ids{first, second, bell, toAll, nobody};
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], i + 1);
    EXPECT_EQ(engine->AwaitingConfirmation(toAll).size(), 2u);

    Lines told;
    auto take = [&] {
        while (auto event = engine->PollEvent()) {
            if (const auto* c = std::get_if<DeliveryConfirmed>(&*event))
                told.push_back("confirmed " + std::to_string(c->Id) + " by " + c->Peer.Nick);
            if (const auto* f = std::get_if<DeliveryFailed>(&*event))
                told.push_back("failed " + std::to_string(f->Id) + " to " + f->Peer.Nick);
        }
    };
    take();
    EXPECT_EQ(told, (Lines{"failed 5 to carl"})); // nothing awaits a peer the table lacks
    told.clear();

    const std::string confirmsSecond = Datagram(cmdConfirm, 1, U16(cmdPrivate) + U16(secondNumber), {"ann", "1"});
    Receive(confirmsSecond, "10.0.0.5");
    Receive(confirmsSecond, "10.0.0.5"); // again: nothing more
    Receive(Datagram(cmdConfirm, 1, U16(cmdPrivate) + U16(firstNumber), {"bob", "1"}), "10.0.0.6"); // not bob's
    Receive(Datagram(cmdExit, 1, "", {"bob"}), "10.0.0.6");
    take();
    EXPECT_EQ(told, (Lines{"confirmed 2 by ann", "failed 3 to bob", "failed 4 to bob"}));
    told.clear();

    RunResendTimer();
    take();
    EXPECT_EQ(told, (Lines{"failed 1 to ann", "failed 4 to ann"}));
    told.clear();
    RunResendTimer();
    take();
    EXPECT_TRUE(told.empty()) << ::testing::PrintToString(told);
    EXPECT_TRUE(engine->AwaitingConfirmation(first).size() == 1u); // kept: a late confirmation still counts
}

TEST_F(Delivery, recipient_unknown_to_the_table_gets_one_send_and_nothing_is_awaited) {
    Meet("ann", "10.0.0.5");
    engine->SendPrivate("bob", "hi", "10.0.0.6");
    // A bell names a peer of the table: to anybody else nothing goes.
    EXPECT_FALSE(engine->SendBell("carl", "10.0.0.7", 1));
    Receive("x", "10.0.0.5");
    RunResendTimer();
    EXPECT_EQ(SentOf(cmdPrivate).size(), 1u);
    EXPECT_EQ(SentOf(cmdBell).size(), 0u);
    for (const auto& e : engine->Peers().Entries()) EXPECT_TRUE(e->Pending.empty());
}

TEST_F(Delivery, unconfirmed_item_leaves_with_its_history_entry_and_is_reported_undelivered) {
    const int ann = Meet("ann", "10.0.0.5");
    engine->SendBell("ann", "10.0.0.5", 0);
    // 254 more kept datagrams fill the history; the bell is still there.
    for (int i = 0; i < 254; ++i) engine->SendChatLine("Main", "x", kBroadcast);
    ASSERT_EQ(engine->SentHistory().size(), 255u);
    engine->ResendTick(clock.Now());
    ASSERT_EQ(engine->Peers().UserAt(ann)->Pending.size(), 1u);
    // The 255th further one overwrites it: the oldest entry goes first.
    engine->SendChatLine("Main", "x", kBroadcast);
    EXPECT_EQ(engine->SentHistory()[0].Code, cmdChatLine);
    EXPECT_EQ(engine->SentHistory()[1].Code, cmdChatLine);
    port.sent.clear();
    engine->ResendTick(clock.Now());
    EXPECT_TRUE(engine->Peers().UserAt(ann)->Pending.empty());
    EXPECT_TRUE(port.sent.empty());
    EXPECT_EQ(events.Take(), (Lines{"Undelivered ann 30"}));
}

TEST_F(Delivery, history_turns_over_in_order_zero_to_254) {
    for (int i = 1; i <= 255 + 256; ++i) engine->SendChatLine("Main", "x", kBroadcast);
    // Numbers 1..255 filled it; 256..510 overwrote slots 0..254; 511 went to 0.
    EXPECT_EQ(engine->SentHistory().size(), 255u);
    EXPECT_EQ(engine->SentHistory()[0].Number, 511);
    EXPECT_EQ(engine->SentHistory()[1].Number, 257);
    EXPECT_EQ(engine->SentHistory()[254].Number, 510);
}

TEST_F(Delivery, multi_message_awaits_every_other_nick_and_resends_by_unicast_to_the_silent) {
    HearOwnEntry();
    Meet("ann", "10.0.0.5");
    Meet("bob", "10.0.0.6");
    Meet("carl", "10.0.0.7");
    port.sent.clear();
    ASSERT_TRUE(engine->SendMulti("all"));
    int awaited = 0;
    for (const auto& e : engine->Peers().Entries()) awaited += static_cast<int>(e->Pending.size());
    EXPECT_EQ(awaited, 3);
    Receive(Datagram(cmdConfirm, 1, U16(cmdMulti) + U16(1), {"bob", "1"}), "10.0.0.6");
    EXPECT_EQ(events.Take(), (Lines{"Confirm bob 16"}));
    clock.ms = engine->ResendDeadline().value();
    engine->ResendTick(clock.Now());
    Lines targets;
    for (const auto& s : SentOf(cmdMulti)) targets.push_back(s.first);
    EXPECT_EQ(targets, (Lines{"255.255.255.255", "10.0.0.5", "10.0.0.7"}));
}

TEST_F(Delivery, item_whose_datagram_went_elsewhere_is_kept_but_never_resent) {
    const int ann = Meet("ann", "10.0.0.5");
    // Addressed to ann by the any-address marker: ann's entry awaits it, but
    // it went to neither her address nor our broadcast.
    engine->SendPrivate("ann", "to anyone called ann", "255.255.255.255");
    port.sent.clear();
    engine->ResendTick(clock.Now());
    EXPECT_TRUE(port.sent.empty());
    EXPECT_EQ(engine->Peers().UserAt(ann)->Pending.size(), 1u);
}

TEST_F(Delivery, resend_request_sends_only_datagrams_that_went_to_the_asker_or_everybody) {
    engine->SendPrivate("carl", "1", "10.0.0.7");
    engine->SendPrivate("ann", "2", "10.0.0.5");
    engine->SendPrivate("carl", "3", "10.0.0.7");
    engine->SendChatLine("Main", "c1", kBroadcast);
    port.sent.clear();
    Receive(Datagram(cmdResend, 1, U16(cmdPrivate) + U16(1) + U16(3), {"ann"}), "10.0.0.5");
    Receive(Datagram(cmdResend, 2, U16(cmdPrivate) + U16(3) + U16(3), {"ann"}), "10.0.0.5");
    Receive(Datagram(cmdResend, 3, U16(cmdChatLine) + U16(1) + U16(9), {"ann"}), "10.0.0.5");
    ASSERT_EQ(port.sent.size(), 2u);
    EXPECT_EQ(SplitFields(port.sent[0].second, 5), (Fields{"me", "ann", "2"}));
    EXPECT_EQ(SplitFields(port.sent[1].second, 5), (Fields{"me", "Main", "c1"}));
    for (const auto& s : port.sent) EXPECT_EQ(s.first, "10.0.0.5");
}

// A confirmation of somebody else's datagram shows which numbers they use;
// one near our own counter moves it forward, out of their way.
TEST_F(Delivery, confirmation_of_another_senders_number_near_ours_moves_our_counter) {
    const struct {
        const char* name;
        std::string from;
        uint16_t code;
        uint16_t number;
        uint16_t nextNumber; // of our next datagram of that code
    } cases[] = {
        {"just ahead: past it", "10.0.0.5", cmdPrivate, 20, 20 + 257 + 1},
        {"just behind: further ahead", "10.0.0.5", cmdPrivate, 5, 10 + 257 + 1},
        {"far ahead: nothing", "10.0.0.5", cmdPrivate, 300, 11},
        {"our own, confirmed again", "10.0.0.5", cmdPrivate, 3, 11},
        {"the confirmer's own copy", kOwn, cmdPrivate, 20, 11},
        {"bells too", "10.0.0.5", cmdBell, 20, 20 + 257 + 1},
        {"chat lines are never confirmed", "10.0.0.5", cmdChatLine, 20, 11},
    };
    for (const auto& c : cases) {
        random.script.clear();
        engine = std::make_unique<ProtocolEngine>(8177, port, random, clock.Now()); // counters at 0
        engine->SetOwnAddress(kOwn);
        engine->SetBroadcastAddress(kBroadcast);
        engine->SetNick("me");
        Meet("ann", "10.0.0.5");
        for (int i = 1; i <= 10; ++i) engine->SendPrivate("ann", "m", i == 3 ? "10.0.0.5" : "10.0.0.6");
        for (int i = 1; i <= 10; ++i) engine->SendChatLine("Main", "c", kBroadcast);
        for (int i = 1; i <= 10; ++i) engine->SendBell("ann", "10.0.0.5", 0);
        // Bob confirms all ten bells: nothing stays awaited.
        for (int i = 1; i <= 10; ++i)
            Receive(Datagram(cmdConfirm, 1, U16(cmdBell) + U16(static_cast<uint16_t>(i)), {"ann", "1"}), "10.0.0.5");
        Receive(Datagram(cmdConfirm, 1, U16(c.code) + U16(c.number), {"ann", "1"}), c.from);
        if (c.code == cmdChatLine) engine->SendChatLine("Main", "c", kBroadcast);
        else if (c.code == cmdBell) engine->SendBell("ann", "10.0.0.5", 0);
        else engine->SendPrivate("ann", "m", "10.0.0.5");
        EXPECT_EQ(ReadU16(port.sent.back().second, 3), c.nextNumber) << c.name;
    }
}

// Texts that would make the datagram longer than a receiver reads are
// refused before anything changes: no number used, nothing kept or awaited.
TEST_F(Delivery, texts_too_long_for_one_datagram_are_refused_without_a_trace) {
    const int ann = Meet("ann", "10.0.0.5");
    port.sent.clear();
    const std::string fits(2048 - 5 - 3 - 5 - 1, 'x'); // header, me, Main, text: 2048 bytes
    const std::string tooLong = fits + "x";
    EXPECT_FALSE(engine->SendChatLine("Main", tooLong, kBroadcast));
    EXPECT_FALSE(engine->SendPrivate("ann", tooLong + "xxxxxxx", "10.0.0.5"));
    EXPECT_FALSE(engine->SendMulti(std::string(2048, 'x')));
    EXPECT_FALSE(engine->SetTopic("Main", tooLong, 1, clock.Now()));
    EXPECT_TRUE(port.sent.empty());
    EXPECT_TRUE(engine->SentHistory().empty());
    EXPECT_TRUE(engine->Peers().UserAt(ann)->Pending.empty());

    ASSERT_TRUE(engine->SendChatLine("Main", fits, kBroadcast));
    EXPECT_EQ(port.sent.back().second.size(), 2048u);
    EXPECT_EQ(ReadU16(port.sent.back().second, 3), 1); // the refusals used no number
}

// Datagrams that carry no text of the user's choosing are cut to fit.
TEST_F(Delivery, confirmation_and_info_answer_are_cut_to_fit) {
    engine->SetStatusText(std::string(3000, 'd'));
    engine->SetAboutText(std::string(3000, 'a'));
    Receive(Datagram(cmdBell, 1, U16(0), {"ann"}), "10.0.0.5");
    Receive(Datagram(cmdInfoRequest, 1, "", {"ann"}), "10.0.0.5");
    const auto confirm = SentOf(cmdConfirm).at(0).second;
    const auto info = SentOf(cmdInfo).at(0).second;
    EXPECT_EQ(confirm.size(), 2048u);
    EXPECT_EQ(SplitFields(confirm, 9).size(), 3u);
    EXPECT_EQ(info.size(), 2048u);
    EXPECT_EQ(SplitFields(info, 5).at(1).substr(0, 2), "\r\n");
}

// Two simulated peers and a third: ann's chat lines 3 and 4 do not reach
// bob; her fifth shows him the gap, he asks her, she sends both to him alone.
TEST(GapRepair, lost_chat_lines_are_fetched_from_their_sender_by_the_one_who_missed_them) {
    sim::SimLan lan(7);
    auto& ann = lan.AddHost("192.0.2.1");
    auto& bob = lan.AddHost("192.0.2.2");
    auto& carl = lan.AddHost("192.0.2.3");
    Lines bobLines, carlLines;
    for (auto* h : {&ann, &bob, &carl}) {
        ProtocolEngine& e = h->Engine();
        e.SetOwnAddress(h->Address());
        e.SetBroadcastAddress("255.255.255.255");
    }
    ann.Engine().SetNick("ann");
    bob.Engine().SetNick("bob");
    carl.Engine().SetNick("carl");
    bob.OnEvent = [&](const EngineEvent& e) {
        if (auto* line = std::get_if<ChatLineReceived>(&e)) bobLines.push_back(line->Text);
    };
    carl.OnEvent = [&](const EngineEvent& e) {
        if (auto* line = std::get_if<ChatLineReceived>(&e)) carlLines.push_back(line->Text);
    };
    int first = -1; // the number of ann's first line
    lan.Filter = [&](const sim::SimDatagram& d) {
        const int nth = static_cast<uint16_t>(ReadU16(d.bytes, 3) - first) + 1;
        const bool lost = d.to == bob.Index() && d.from == ann.Index() && d.destination == "255.255.255.255" &&
                          ReadU16(d.bytes, 1) == cmdChatLine && (nth == 3 || nth == 4);
        return !lost;
    };
    for (const char* line : {"l1", "l2", "l3", "l4", "l5"}) {
        ann.Engine().SendChatLine("Main", line, "255.255.255.255");
        if (first < 0) first = ReadU16(ann.Sent.back().second, 3);
        lan.RunFor(100);
    }
    lan.RunFor(3000);
    EXPECT_EQ(bobLines, (Lines{"l1", "l2", "l5", "l3", "l4"}));
    EXPECT_EQ(carlLines, (Lines{"l1", "l2", "l3", "l4", "l5"}));
    int resendsToBob = 0;
    for (const auto& [to, bytes] : ann.Sent)
        if (ReadU16(bytes, 1) == cmdChatLine && to != "255.255.255.255") {
            EXPECT_EQ(to, bob.Address());
            ++resendsToBob;
        }
    EXPECT_EQ(resendsToBob, 2);
}

} // namespace
} // namespace kelvo::testing
