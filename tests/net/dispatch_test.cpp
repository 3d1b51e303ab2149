// The receive path per command, with the rules for our own datagrams.
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "event_log.h"

namespace kelvo::testing {
namespace {

using Lines = std::vector<std::string>;

// Each test feeds datagrams in through Receive and compares the events they raised, written as
// text lines, with a full expected list, so a surplus event fails a test as surely as a lacking
// one. The constructor body runs after the base and the log are both built, so Wire is handed a
// live engine.
class Receiving : public EngineTest {
protected:
    Receiving() { events.Wire(*engine); }
    EventLog events;
};

TEST_F(Receiving, datagrams_that_are_not_ours_raise_nothing) {
    // The raw cases give std::string an explicit length because their bytes contain zeros, at
    // which a plain literal would end. "\x01" and "ann" are two literals since a hex escape takes
    // in each hex digit after it, and the a would join the 01. The cut confirm stops one byte into
    // its block, which is four bytes long: a code and a number.
    struct Case {
        const char* name;
        std::string bytes;
        bool timerRestarted;
    } cases[] = {
        {"wrong identifier", "\x4C" + Datagram(cmdChatLine, 1, "", {"ann", "Main", "x"}).substr(1), true},
        {"empty", "", true},
        {"four header bytes", std::string("\x4B\x00\x0E\x00", 4), true},
        {"over 8192 bytes", Datagram(cmdChatLine, 1, "", {"ann", "Main", std::string(8200, 'x')}), false},
        {"nick not terminated", std::string("\x4B\x00\x0E\x00\x01" "ann", 8), true},
        {"empty nick", Datagram(cmdChatLine, 1, "", {"", "Main", "x"}), true},
        {"who-is with one field", Datagram(cmdWhoIs, 1, "", {"ann"}), true},
        {"who-is reply with empty nick", Datagram(cmdWhoIsReply, 1, "", {"ann", "", "1"}), true},
        {"info with one field", Datagram(cmdInfo, 1, "", {"ann"}), true},
        {"confirm cut inside its block", std::string("\x4B\x00\x11\x00\x01\x00", 6), true},
    };
    // One engine goes through every case, so the order carries meaning. The short datagrams before
    // the oversized one leave a resend deadline standing, and the oversized one must leave none;
    // the case after it must bring the deadline back.
    for (const Case& c : cases) {
        Receive(c.bytes, "10.0.0.5");
        EXPECT_TRUE(events.Take().empty()) << c.name;
        EXPECT_EQ(engine->ResendDeadline().has_value(), c.timerRestarted) << c.name;
        // Several cases hold a readable nick, such as the who-is with one field from ann. The
        // count staying at 0 shows that a rejected datagram doesn't enter its sender in the table
        // either.
        EXPECT_EQ(engine->Peers().UserCount(), 0) << c.name;
        EXPECT_TRUE(port.sent.empty()) << c.name;
    }
}

TEST_F(Receiving, unknown_codes_are_reported_with_code_and_source) {
    // 0 and 65535 are the ends of the 16-bit range. These datagrams carry no fields, so the report
    // doesn't depend on a nick, whereas a chat line with an empty nick raises nothing.
    for (uint16_t code : {0, 12, 18, 31, 65535}) {
        Receive(Datagram(code, 1, "", {}), "10.0.0.5");
        EXPECT_EQ(events.Take(), (Lines{"UnknownCommand " + std::to_string(code) + " 10.0.0.5"}));
    }
    EXPECT_EQ(engine->Peers().UserCount(), 0);
}

TEST_F(Receiving, missing_fields_read_as_empty_texts_for_engine_and_handlers) {
    Receive(Datagram(cmdChatLine, 1, "", {"ann"}), "10.0.0.5");
    Receive(Datagram(cmdAnnounce, 1, U32(5) + U32(5), {"bob", "3"}), "10.0.0.6");
    // The two spaces after ann are the separators around an empty channel and an empty text. Bob
    // stands at index 1 below because ann's chat line, short as it is, had already entered her at
    // 0.
    EXPECT_EQ(events.Take(), (Lines{"ChatLine ann  ", "NewUser bob|3|| 10.0.0.6"}));
    EXPECT_EQ(engine->Peers().UserAt(1)->Status, PeerStatus::ScreenSaver);
    EXPECT_TRUE(engine->Topics().empty());
}

TEST_F(Receiving, announce_is_shown_confirmed_and_gives_status_except_under_own_nick) {
    Receive(Datagram(cmdAnnounce, 9, U32(0) + U32(0), {"ann", "4", "", "Main"}), "10.0.0.5");
    EXPECT_EQ(events.Take(), (Lines{"NewUser ann|4||Main 10.0.0.5"}));
    EXPECT_EQ(engine->Peers().UserAt(0)->Status, PeerStatus::DoNotDisturb);
    // A second announce from ann is confirmed again: nothing is a repeat.
    clock.AdvanceSeconds(2);
    // Status 2 comes under the same number 9 as before. The two-second steps matter: an announce
    // within a second of the last confirmed one would be put off, and the count of three
    // confirmations below would not be reached.
    Receive(Datagram(cmdAnnounce, 9, U32(0) + U32(0), {"ann", "2", "", "Main"}), "10.0.0.5");
    // Another machine announcing under our own nick keeps its entry's status.
    clock.AdvanceSeconds(2);
    Receive(Datagram(cmdAnnounce, 1, U32(0) + U32(0), {"me", "4", "", "Main"}), "10.0.0.7");
    EXPECT_EQ(engine->Peers().UserAt(1)->Status, PeerStatus::Active);
    const auto confirms = SentOf(cmdConfirm);
    ASSERT_EQ(confirms.size(), 3u);
    EXPECT_EQ(confirms[0].first, "255.255.255.255");
    // The block after the five header bytes repeats the code and the number of the datagram being
    // confirmed, here the announce numbered 9.
    EXPECT_EQ(confirms[0].second.substr(5, 4), U16(cmdAnnounce) + U16(9));
    EXPECT_EQ(engine->SentHistory().size(), 3u); // confirmations are kept
}

// An announce that comes alone is confirmed at once. One that comes within
// a second of the last confirmed waits a random while (here the draw gives
// 300 ms), and the announces heard meanwhile share that confirmation; our
// own announce, back through the broadcast, never makes the next one wait.
TEST_F(Receiving, announces_coming_together_share_one_confirmation_a_random_while_later) {
    random.fallback = 300;
    auto announce = [&](const std::string& nick, uint16_t number, const std::string& from) {
        Receive(Datagram(cmdAnnounce, number, U32(0) + U32(0), {nick, "1", "", "Main"}), from);
    };
    // Offset 7 is the five-byte header plus the two bytes of the confirmed code, so this reads the
    // number of the announce confirmed. Clearing the port makes each call tell what was sent since
    // the call before.
    auto confirmed = [&] {
        Lines numbers;
        for (const auto& c : SentOf(cmdConfirm)) numbers.push_back(std::to_string(ReadU16(c.second, 7)));
        port.sent.clear();
        return numbers;
    };
    // Our own announce and ann's come in the same millisecond and both are confirmed at once; had
    // ours counted as the last confirmed, number 2 would be missing here.
    announce("me", 1, kOwn);
    announce("ann", 2, "10.0.0.5");
    EXPECT_EQ(confirmed(), (Lines{"1", "2"}));
    clock.ms += 200;
    announce("bob", 3, "10.0.0.6");
    EXPECT_EQ(engine->AnnounceConfirmDeadline(), clock.ms + 300);
    // The host can sleep until NextDeadline alone: the waiting confirmation is counted in, and
    // here it is the earliest thing due.
    EXPECT_EQ(engine->NextDeadline(), clock.ms + 300);
    clock.ms += 100;
    announce("carl", 4, "10.0.0.7");
    announce("me", 5, kOwn);
    EXPECT_EQ(confirmed(), Lines{});
    // Bob's announce set the deadline at 300 ms. 100 + 199 = 299 ms later nothing goes out; one
    // more millisecond reaches the deadline exactly, and that is enough. The one confirmation
    // names bob's number 3, the announce that began the wait, and not carl's 4 or our own 5.
    clock.ms += 199;
    engine->HandleTimeout(clock.Now());
    EXPECT_EQ(confirmed(), Lines{});
    clock.ms += 1;
    engine->HandleTimeout(clock.Now());
    EXPECT_EQ(confirmed(), (Lines{"3"}));
    EXPECT_FALSE(engine->AnnounceConfirmDeadline().has_value());
    // Within a second of that confirmation another waits; switching the
    // network off drops it.
    clock.ms += 999;
    announce("dan", 6, "10.0.0.8");
    EXPECT_TRUE(engine->AnnounceConfirmDeadline().has_value());
    engine->SetNetwork(false, clock.Now());
    EXPECT_FALSE(engine->AnnounceConfirmDeadline().has_value());
    engine->SetNetwork(true, clock.Now());
    clock.ms += 1000;
    // Dan's number 6 is absent from the list, so the dropped confirmation does not come back with
    // the network. Dan himself stays in the table, as the count of six shows.
    announce("eve", 7, "10.0.0.9");
    EXPECT_EQ(confirmed(), (Lines{"7"}));
    EXPECT_EQ(engine->Peers().UserCount(), 6); // every announcer, ourselves too
}

// Ann's line comes twice with the same number 4, and the second copy is taken for a repeat. Our
// own line is shown when it returns from our address, unlike our own multi message.
TEST_F(Receiving, chat_lines_repeat_once_and_our_own_comes_back) {
    for (int i = 0; i < 2; ++i)
        Receive(Datagram(cmdChatLine, 4, "", {"ann", "Main", "hi"}), "10.0.0.5");
    Receive(Datagram(cmdChatLine, 1, "", {"me", "Main", "mine"}), kOwn);
    EXPECT_EQ(events.Take(), (Lines{"ChatLine ann Main hi", "ChatLine me Main mine"}));
    EXPECT_TRUE(port.sent.empty()); // chat lines are not confirmed
}

// A message for bob still enters its sender in the table and marks number 7 as seen. Three
// confirmations go out: one for 7 and one for each copy of 8. The repeat must be confirmed too,
// because a sender whose first confirmation got lost goes on resending.
TEST_F(Receiving, private_message_shown_only_to_its_recipient_but_always_confirmed) {
    Receive(Datagram(cmdPrivate, 7, "", {"ann", "bob", "not yours"}), "10.0.0.5");
    EXPECT_TRUE(events.Take().empty());
    EXPECT_EQ(engine->Peers().FindUser("ann", "10.0.0.5"), 0);
    EXPECT_TRUE(engine->Peers().IsRepeat(0, cmdPrivate, 7));
    Receive(Datagram(cmdPrivate, 8, "", {"ann", "me", "yours"}), "10.0.0.5");
    Receive(Datagram(cmdPrivate, 8, "", {"ann", "me", "yours"}), "10.0.0.5"); // repeat
    EXPECT_EQ(events.Take(), (Lines{"Private ann yours 10.0.0.5"}));
    EXPECT_EQ(SentOf(cmdConfirm).size(), 3u);
}

TEST_F(Receiving, offline_status_hides_private_and_multi_messages_but_confirms_them) {
    engine->SetStatus(PeerStatus::Offline);
    port.sent.clear();
    Receive(Datagram(cmdPrivate, 1, "", {"ann", "me", "p"}), "10.0.0.5");
    Receive(Datagram(cmdMulti, 1, "", {"ann", "m"}), "10.0.0.5");
    EXPECT_TRUE(events.Take().empty());
    EXPECT_EQ(SentOf(cmdConfirm).size(), 2u);
}

TEST_F(Receiving, own_multi_message_comes_back_silently_others_are_shown) {
    Receive(Datagram(cmdMulti, 1, "", {"me", "mine"}), kOwn);
    Receive(Datagram(cmdMulti, 1, "", {"me", "same nick, other machine"}), "10.0.0.5");
    Receive(Datagram(cmdMulti, 3, "", {"ann", "all"}), "10.0.0.6");
    EXPECT_EQ(events.Take(),
              (Lines{"Multi me same nick, other machine 10.0.0.5", "Multi ann all 10.0.0.6"}));
    EXPECT_EQ(SentOf(cmdConfirm).size(), 3u);
}

TEST_F(Receiving, confirmation_clears_awaited_item_and_takes_status_without_event) {
    const int ann = Meet("ann", "10.0.0.5");
    ASSERT_TRUE(engine->SendPrivate("ann", "x", "10.0.0.5"));
    const uint16_t number = ReadU16(port.sent.back().second, 3);
    events.Take();
    Receive(Datagram(cmdConfirm, 1, U16(15) + U16(number), {"ann", "3", "lunch"}), "10.0.0.5");
    // The first confirmation has already cleared the awaited item, so this one raises no event.
    // Its status is taken all the same: 3 with "lunch" becomes 2, and the lacking text field
    // empties the status text.
    Receive(Datagram(cmdConfirm, 2, U16(15) + U16(number), {"ann", "2"}), "10.0.0.5");
    EXPECT_EQ(events.Take(), (Lines{"Confirm ann 15"}));
    EXPECT_EQ(engine->Peers().UserAt(ann)->Status, PeerStatus::Away);
    EXPECT_EQ(engine->Peers().UserAt(ann)->StatusText, "");
    EXPECT_TRUE(engine->Peers().UserAt(ann)->Pending.empty());
}

TEST_F(Receiving, goodbye_removes_the_entry_wherever_it_stands) {
    Meet("ann", "10.0.0.5");
    Meet("bob", "10.0.0.6");
    events.Take();
    Receive(Datagram(cmdExit, 1, "", {"ann"}), "10.0.0.5");
    Receive(Datagram(cmdExit, 1, "", {"carl"}), "10.0.0.9"); // unknown: still reported
    EXPECT_EQ(events.Take(), (Lines{"UserExit ann 10.0.0.5", "UserExit carl 10.0.0.9"}));
    // Bob moves from index 1 to 0 when ann's entry goes, so an index obtained before a goodbye may
    // name another peer after it.
    ASSERT_EQ(engine->Peers().UserCount(), 1);
    EXPECT_EQ(engine->Peers().UserAt(0)->Nick, "bob");
}

TEST_F(Receiving, resend_request_and_nick_list_from_our_own_address_are_ignored) {
    engine->SendChatLine("Main", "x", kBroadcast);
    port.sent.clear();
    // The block asks for chat lines numbered 1 to 1, which is the one line sent above. Had the
    // request been served, the line would be in port.sent at the next check.
    Receive(Datagram(cmdResend, 1, U16(14) + U16(1) + U16(1), {"me"}), kOwn);
    Receive(Datagram(cmdNickList, 1, "", {"me", "ghost"}), kOwn);
    EXPECT_TRUE(port.sent.empty());
    EXPECT_EQ(engine->Peers().UserCount(), 0);
    // The same from a peer is served.
    Receive(Datagram(cmdResend, 1, U16(14) + U16(1) + U16(1), {"ann"}), "10.0.0.5");
    Receive(Datagram(cmdNickList, 1, "", {"ann", "ghost"}), "10.0.0.5");
    // The list is longer than our table; with a subnet broadcast text no
    // nick matches "at any address", so every listed name is asked about
    // (ann also because her first datagram was no introduction), a random
    // while later (the draws give 0 here).
    engine->AskDelayedQuestions(clock.Now());
    // One resent chat line and two questions: ann is asked about once although there are two
    // reasons to ask.
    ASSERT_EQ(port.sent.size(), 3u);
    EXPECT_EQ(port.sent[0].first, "10.0.0.5");
    EXPECT_EQ(CodeOf(port.sent[0].second), cmdChatLine);
    EXPECT_EQ(SplitFields(port.sent[1].second, 5), (Fields{"me", "ann"}));
    EXPECT_EQ(SplitFields(port.sent[2].second, 5), (Fields{"me", "ghost"}));
}

TEST_F(Receiving, who_is_answered_only_about_our_own_nick_and_asker_is_added) {
    engine->SetStatusText("busy");
    Receive(Datagram(cmdWhoIs, 1, "", {"ann", "bob"}), "10.0.0.5");
    EXPECT_TRUE(port.sent.empty());
    EXPECT_EQ(engine->Peers().FindUser("ann", "10.0.0.5"), 0);
    Receive(Datagram(cmdWhoIs, 2, "", {"ann", "me"}), "10.0.0.5");
    ASSERT_EQ(port.sent.size(), 1u);
    EXPECT_EQ(port.sent[0].first, "255.255.255.255");
    EXPECT_EQ(CodeOf(port.sent[0].second), cmdWhoIsReply);
    // The reply names the asker first, then our nick, our status and its text. It goes out by
    // broadcast although a single peer asked.
    EXPECT_EQ(SplitFields(port.sent[0].second, 5), (Fields{"ann", "me", "1", "busy"}));
}

TEST_F(Receiving, status_from_reply_or_status_datagram_is_taken_only_when_valid) {
    Receive(Datagram(cmdWhoIsReply, 1, "", {"x", "ann", "3", "away"}), "10.0.0.5");
    Receive(Datagram(cmdStatus, 1, "", {"ann", "7", "bad"}), "10.0.0.5");
    Receive(Datagram(cmdStatus, 2, "", {"ann", "44"}), "10.0.0.5");
    Receive(Datagram(cmdStatus, 3, "", {"ann", "4"}), "10.0.0.5");
    Receive(Datagram(cmdStatus, 4, "", {"ann", "4", "dnd"}), "10.0.0.5");
    // Nothing comes from "7" or "44"; the latter shows that a valid first digit is not enough. A
    // new entry starts at status 1, so the first change reads "was 1". The last line is raised
    // although the status stays 4, and it brings the new text.
    EXPECT_EQ(events.Take(), (Lines{"UserStatus ann 3 away was 1", "UserStatus ann 4  was 3",
                                    "UserStatus ann 4 dnd was 4"}));
}

TEST_F(Receiving, first_nick_change_replaces_an_older_entry_of_that_address) {
    Meet("old", "10.0.0.5");
    events.Take();
    // An empty old nick marks a first nick: "old" at that address gives way to ann in place, at
    // index 0. The change from bob to carl finds no entry to rename, so carl is added without an
    // event.
    Receive(Datagram(cmdNick, 1, "", {"", "ann"}), "10.0.0.5");
    Receive(Datagram(cmdNick, 1, "", {"bob", "carl"}), "10.0.0.6"); // unknown under bob
    EXPECT_EQ(events.Take(), (Lines{"NickChange >ann 10.0.0.5"}));
    ASSERT_EQ(engine->Peers().UserCount(), 2);
    EXPECT_EQ(engine->Peers().UserAt(0)->Nick, "ann");
    EXPECT_EQ(engine->Peers().UserAt(1)->Nick, "carl");
}

TEST_F(Receiving, info_request_is_answered_to_the_asker_only_and_answer_needs_asking) {
    engine->SetVersionText(" Kelvo 1.0.0");
    engine->SetAboutText("about me");
    Receive(Datagram(cmdInfoRequest, 1, "", {"ann"}), "10.0.0.5");
    ASSERT_EQ(port.sent.size(), 1u);
    EXPECT_EQ(port.sent[0].first, "10.0.0.5");
    EXPECT_EQ(SplitFields(port.sent[0].second, 5), (Fields{"me", " Kelvo 1.0.0\r\nabout me"}));

    Receive(Datagram(cmdInfo, 1, "", {"ann", "unasked"}), "10.0.0.5");
    EXPECT_TRUE(engine->RequestInfo("ann", "10.0.0.5"));
    EXPECT_EQ(port.sent.back().first, "10.0.0.5");
    // A request is used up by the first answer: "asked" is reported, and "again" is dropped like
    // the "unasked" one before it.
    Receive(Datagram(cmdInfo, 2, "", {"ann", "asked"}), "10.0.0.5");
    Receive(Datagram(cmdInfo, 3, "", {"ann", "again"}), "10.0.0.5");
    EXPECT_EQ(events.Take(), (Lines{"UserInfo ann asked 10.0.0.5"}));
}

TEST_F(Receiving, a_bell_sent_again_rings_again_and_is_confirmed_each_time) {
    // Both copies carry number 3. Unlike chat lines and private messages, bells are not checked
    // for repeats.
    for (int i = 0; i < 2; ++i) Receive(Datagram(cmdBell, 3, U16(2), {"ann"}), "10.0.0.5");
    EXPECT_EQ(events.Take(), (Lines{"Bell ann 2", "Bell ann 2"}));
    EXPECT_EQ(SentOf(cmdConfirm).size(), 2u);
}

TEST_F(Receiving, any_broadcast_text_marks_broadcast_sends) {
    engine->SetBroadcastAddress("192.168.1.255");
    engine->AnnounceTick(clock.Now());
    EXPECT_EQ(engine->IdleTicks(), 1);
    engine->SendChatLine("Main", "hi", "192.168.1.255");
    EXPECT_EQ(port.sent.back().first, "255.255.255.255");
    EXPECT_EQ(engine->IdleTicks(), 0);
    // The history keeps the address text as the caller gave it, while the port gets the general
    // broadcast address. The idle count goes 1, then 0 by the broadcast, 1 by the next tick, and
    // stays 1 because a send to a single peer does not reset it.
    EXPECT_EQ(engine->SentHistory().back().Address, "192.168.1.255");
    engine->AnnounceTick(clock.Now());
    engine->SendChatLine("Main", "hi", "10.0.0.5");
    EXPECT_EQ(port.sent.back().first, "10.0.0.5");
    EXPECT_EQ(engine->IdleTicks(), 1);
}

TEST_F(Receiving, failed_send_is_reported) {
    port.failSends = true;
    Receive(Datagram(cmdBell, 1, U16(0), {"ann"}), "10.0.0.5");
    // The send that fails is the confirmation of the bell. The bell is reported nevertheless, and
    // first.
    EXPECT_EQ(events.Take(), (Lines{"Bell ann 0", "SendFailed"}));
}

// Events are taken after the engine has settled, as copies: what they
// name outlives the table entries, and a host that acts on each event as
// it takes it (sending, asking) changes nothing already queued.
TEST_F(Receiving, events_are_copies_taken_after_the_input_and_outlive_the_entries_they_name) {
    events.withPeersChanged = true;
    Receive(Datagram(cmdBell, 1, U16(2), {"ann"}), "10.0.0.5");
    Receive(Datagram(cmdStatus, 1, "", {"ann", "4", "busy"}), "10.0.0.5");
    Receive(Datagram(cmdExit, 1, "", {"ann"}), "10.0.0.5");
    EXPECT_EQ(engine->Peers().UserCount(), 0);
    std::vector<std::string> taken;
    // All three datagrams are handled before the first event is taken, so ann has already left the
    // table when her bell is described. The loop ends because the sends inside it queue no events;
    // one that did on each pass would keep it running.
    while (auto event = engine->PollEvent()) {
        taken.push_back(Describe(*event));
        engine->SendMulti("x"); // the host answers while it takes them
        EXPECT_FALSE(engine->RequestInfo("ann", "10.0.0.5"));
    }
    EXPECT_EQ(taken, (Lines{"Bell ann 2", "PeersChanged", "UserStatus ann 4 busy was 1", "UserExit ann 10.0.0.5",
                            "PeersChanged"}));
    EXPECT_FALSE(engine->PollEvent());
}

TEST(EngineLifecycle, listen_failure_at_creation_reaches_the_creator) {
    RecordingPort port;
    port.failListen = true;
    HandClock clock;
    ScriptedRandom random;
    EXPECT_THROW(ProtocolEngine(8177, port, random, clock.Now()), std::runtime_error);
}

TEST(EngineLifecycle, creation_draws_jitter_and_starts_only_the_announce_timer) {
    RecordingPort port;
    HandClock clock;
    ScriptedRandom random;
    random.script = {19};
    ProtocolEngine engine(8177, port, random, clock.Now());
    // The jitter is the first draw and is bounded by 20, so it lies between 0 and 19. The scripted
    // 19 is the largest, and the first announce is due after 30000 + 19 = 30019 ms.
    EXPECT_EQ(random.bounds.front(), 20u);
    EXPECT_EQ(engine.Jitter(), 19);
    EXPECT_TRUE(port.listening);
    EXPECT_TRUE(engine.AnnounceDeadline().has_value());
    EXPECT_EQ(engine.AnnounceDeadline().value(), clock.ms + 30019);
    EXPECT_FALSE(engine.ResendDeadline().has_value());
    EXPECT_EQ(engine.OwnStatus(), PeerStatus::Active);
    EXPECT_TRUE(engine.OwnNick().empty());
    EXPECT_EQ(engine.Port(), 8177);
}

TEST(EngineLifecycle, network_off_is_deaf_with_both_timers_stopped_and_on_listens_again) {
    RecordingPort port;
    HandClock clock;
    ScriptedRandom random;
    ProtocolEngine engine(8177, port, random, clock.Now());
    engine.HandleDatagram("x", "10.0.0.5", clock.Now()); // starts the resend timer
    engine.SetNetwork(false, clock.Now());
    EXPECT_FALSE(port.listening);
    EXPECT_FALSE(engine.AnnounceDeadline().has_value());
    EXPECT_FALSE(engine.ResendDeadline().has_value());
    EXPECT_TRUE(engine.SendMulti("still able to send"));
    EXPECT_EQ(port.sent.size(), 1u);
    clock.AdvanceSeconds(3);
    port.failListen = true;
    engine.SetNetwork(true, clock.Now()); // the failure is swallowed
    EXPECT_FALSE(port.listening);
    port.failListen = false;
    // The failed attempt does not leave the engine believing it is on: the same call again listens
    // and starts the announce timer. That timer counts a full interval from this moment and does
    // not resume the deadline it had before the network went off.
    engine.SetNetwork(true, clock.Now());
    EXPECT_TRUE(port.listening);
    EXPECT_TRUE(engine.AnnounceDeadline().has_value());
    EXPECT_EQ(engine.AnnounceDeadline().value(), clock.ms + engine.AnnounceIntervalMs());
}

} // namespace
} // namespace kelvo::testing
