// The receive path per command, with the rules for our own datagrams.
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "event_log.h"

namespace kelvo::testing {
namespace {

using Lines = std::vector<std::string>;

class Dispatch : public EngineTest {
protected:
    Dispatch() { events.Wire(*engine); }
    EventLog events;
};

TEST_F(Dispatch, datagrams_that_are_not_ours_raise_nothing) {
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
    for (const Case& c : cases) {
        engine->Dispatch(c.bytes, "10.0.0.5");
        EXPECT_TRUE(events.Take().empty()) << c.name;
        EXPECT_EQ(engine->ResendTimer().running, c.timerRestarted) << c.name;
        EXPECT_EQ(engine->Users.UserCount(), 0) << c.name;
        EXPECT_TRUE(port.sent.empty()) << c.name;
    }
}

TEST_F(Dispatch, unknown_codes_are_reported_with_code_and_source) {
    // "Неизвесная команда " in Windows-1251.
    const std::string prefix = "\xCD\xE5\xE8\xE7\xE2\xE5\xF1\xED\xE0\xFF \xEA\xEE\xEC\xE0\xED\xE4\xE0 ";
    for (uint16_t code : {0, 12, 18, 31, 65535}) {
        engine->Dispatch(Datagram(code, 1, "", {}), "10.0.0.5");
        EXPECT_EQ(events.Take(), (Lines{"LogLine " + prefix + std::to_string(code) + " 10.0.0.5"}));
    }
    EXPECT_EQ(engine->Users.UserCount(), 0);
}

TEST_F(Dispatch, missing_fields_read_as_empty_texts_for_engine_and_handlers) {
    engine->Dispatch(Datagram(cmdChatLine, 1, "", {"ann"}), "10.0.0.5");
    engine->Dispatch(Datagram(cmdAnnounce, 1, U32(5) + U32(5), {"bob", "3"}), "10.0.0.6");
    EXPECT_EQ(events.Take(), (Lines{"ChatLine ann  ", "NewUser bob|3|| 10.0.0.6"}));
    EXPECT_EQ(engine->Users.UserAt(1)->Status, '3');
    EXPECT_TRUE(engine->TopicList().empty());
}

TEST_F(Dispatch, announce_is_shown_confirmed_and_gives_status_except_under_own_nick) {
    engine->Dispatch(Datagram(cmdAnnounce, 9, U32(0) + U32(0), {"ann", "4", "", "Main"}), "10.0.0.5");
    EXPECT_EQ(events.Take(), (Lines{"NewUser ann|4||Main 10.0.0.5"}));
    EXPECT_EQ(engine->Users.UserAt(0)->Status, '4');
    // A second announce from ann is confirmed again: nothing is a repeat.
    engine->Dispatch(Datagram(cmdAnnounce, 9, U32(0) + U32(0), {"ann", "2", "", "Main"}), "10.0.0.5");
    // Another machine announcing under our own nick keeps its entry's status.
    engine->Dispatch(Datagram(cmdAnnounce, 1, U32(0) + U32(0), {"me", "4", "", "Main"}), "10.0.0.7");
    EXPECT_EQ(engine->Users.UserAt(1)->Status, '1');
    const auto confirms = SentOf(cmdConfirm);
    ASSERT_EQ(confirms.size(), 3u);
    EXPECT_EQ(confirms[0].first, "255.255.255.255");
    EXPECT_EQ(confirms[0].second.substr(5, 4), U16(cmdAnnounce) + U16(9));
    EXPECT_EQ(engine->SentHistory().size(), 3u); // confirmations are kept
}

TEST_F(Dispatch, chat_lines_repeat_once_and_our_own_comes_back) {
    for (int i = 0; i < 2; ++i)
        engine->Dispatch(Datagram(cmdChatLine, 4, "", {"ann", "Main", "hi"}), "10.0.0.5");
    engine->Dispatch(Datagram(cmdChatLine, 1, "", {"me", "Main", "mine"}), kOwn);
    EXPECT_EQ(events.Take(), (Lines{"ChatLine ann Main hi", "ChatLine me Main mine"}));
    EXPECT_TRUE(port.sent.empty()); // chat lines are not confirmed
}

TEST_F(Dispatch, private_message_shown_only_to_its_recipient_but_always_confirmed) {
    engine->Dispatch(Datagram(cmdPrivate, 7, "", {"ann", "bob", "not yours"}), "10.0.0.5");
    EXPECT_TRUE(events.Take().empty());
    EXPECT_EQ(engine->Users.FindUser("ann", "10.0.0.5"), 0);
    EXPECT_TRUE(engine->Users.IsRepeat(0, cmdPrivate, 7));
    engine->Dispatch(Datagram(cmdPrivate, 8, "", {"ann", "me", "yours"}), "10.0.0.5");
    engine->Dispatch(Datagram(cmdPrivate, 8, "", {"ann", "me", "yours"}), "10.0.0.5"); // repeat
    EXPECT_EQ(events.Take(), (Lines{"Private ann yours 10.0.0.5"}));
    EXPECT_EQ(SentOf(cmdConfirm).size(), 3u);
}

TEST_F(Dispatch, offline_status_hides_private_and_multi_messages_but_confirms_them) {
    engine->SetStatus('5');
    port.sent.clear();
    engine->Dispatch(Datagram(cmdPrivate, 1, "", {"ann", "me", "p"}), "10.0.0.5");
    engine->Dispatch(Datagram(cmdMulti, 1, "", {"ann", "m"}), "10.0.0.5");
    EXPECT_TRUE(events.Take().empty());
    EXPECT_EQ(SentOf(cmdConfirm).size(), 2u);
}

TEST_F(Dispatch, own_multi_message_comes_back_silently_others_are_shown) {
    engine->Dispatch(Datagram(cmdMulti, 1, "", {"me", "mine"}), kOwn);
    engine->Dispatch(Datagram(cmdMulti, 1, "", {"me", "same nick, other machine"}), "10.0.0.5");
    engine->Dispatch(Datagram(cmdMulti, 3, "", {"ann", "all"}), "10.0.0.6");
    EXPECT_EQ(events.Take(),
              (Lines{"Multi me same nick, other machine 10.0.0.5", "Multi ann all 10.0.0.6"}));
    EXPECT_EQ(SentOf(cmdConfirm).size(), 3u);
}

TEST_F(Dispatch, confirmation_clears_awaited_item_and_takes_status_without_event) {
    const int ann = Meet("ann", "10.0.0.5");
    engine->Users.AddPending(ann, cmdPrivate, 7);
    events.Take();
    engine->Dispatch(Datagram(cmdConfirm, 1, U16(15) + U16(7), {"ann", "3", "lunch"}), "10.0.0.5");
    engine->Dispatch(Datagram(cmdConfirm, 2, U16(15) + U16(7), {"ann", "2"}), "10.0.0.5");
    EXPECT_EQ(events.Take(), (Lines{"Confirm ann 15"}));
    EXPECT_EQ(engine->Users.UserAt(ann)->Status, '2');
    EXPECT_EQ(engine->Users.UserAt(ann)->StatusDescr, "");
    EXPECT_TRUE(engine->Users.UserAt(ann)->Pending.empty());
}

TEST_F(Dispatch, goodbye_removes_the_entry_wherever_it_stands) {
    Meet("ann", "10.0.0.5");
    Meet("bob", "10.0.0.6");
    events.Take();
    engine->Dispatch(Datagram(cmdExit, 1, "", {"ann"}), "10.0.0.5");
    engine->Dispatch(Datagram(cmdExit, 1, "", {"carl"}), "10.0.0.9"); // unknown: still reported
    EXPECT_EQ(events.Take(), (Lines{"UserExit ann 10.0.0.5", "UserExit carl 10.0.0.9"}));
    ASSERT_EQ(engine->Users.UserCount(), 1);
    EXPECT_EQ(engine->Users.UserAt(0)->Nick, "bob");
}

TEST_F(Dispatch, resend_request_and_nick_list_from_our_own_address_are_ignored) {
    engine->SendChatLine("Main", "x", kBroadcast);
    port.sent.clear();
    engine->Dispatch(Datagram(cmdResend, 1, U16(14) + U16(1) + U16(1), {"me"}), kOwn);
    engine->Dispatch(Datagram(cmdNickList, 1, "", {"me", "ghost"}), kOwn);
    EXPECT_TRUE(port.sent.empty());
    EXPECT_EQ(engine->Users.UserCount(), 0);
    // The same from a peer is served.
    engine->Dispatch(Datagram(cmdResend, 1, U16(14) + U16(1) + U16(1), {"ann"}), "10.0.0.5");
    engine->Dispatch(Datagram(cmdNickList, 1, "", {"ann", "ghost"}), "10.0.0.5");
    // The list is longer than our table; with a subnet broadcast text no
    // nick matches "at any address", so every listed name is asked about.
    ASSERT_EQ(port.sent.size(), 3u);
    EXPECT_EQ(port.sent[0].first, "10.0.0.5");
    EXPECT_EQ(CodeOf(port.sent[0].second), cmdChatLine);
    EXPECT_EQ(SplitFields(port.sent[1].second, 5), (TMStigs{"me", "ann"}));
    EXPECT_EQ(SplitFields(port.sent[2].second, 5), (TMStigs{"me", "ghost"}));
}

TEST_F(Dispatch, who_is_answered_only_about_our_own_nick_and_asker_is_added) {
    engine->StatusDescr = "busy";
    engine->Dispatch(Datagram(cmdWhoIs, 1, "", {"ann", "bob"}), "10.0.0.5");
    EXPECT_TRUE(port.sent.empty());
    EXPECT_EQ(engine->Users.FindUser("ann", "10.0.0.5"), 0);
    engine->Dispatch(Datagram(cmdWhoIs, 2, "", {"ann", "me"}), "10.0.0.5");
    ASSERT_EQ(port.sent.size(), 1u);
    EXPECT_EQ(port.sent[0].first, "255.255.255.255");
    EXPECT_EQ(CodeOf(port.sent[0].second), cmdWhoIsReply);
    EXPECT_EQ(SplitFields(port.sent[0].second, 5), (TMStigs{"ann", "me", "1", "busy"}));
}

TEST_F(Dispatch, status_from_reply_or_status_datagram_is_taken_only_when_valid) {
    engine->Dispatch(Datagram(cmdWhoIsReply, 1, "", {"x", "ann", "3", "away"}), "10.0.0.5");
    engine->Dispatch(Datagram(cmdStatus, 1, "", {"ann", "7", "bad"}), "10.0.0.5");
    engine->Dispatch(Datagram(cmdStatus, 2, "", {"ann", "44"}), "10.0.0.5");
    engine->Dispatch(Datagram(cmdStatus, 3, "", {"ann", "4"}), "10.0.0.5");
    engine->Dispatch(Datagram(cmdStatus, 4, "", {"ann", "4", "dnd"}), "10.0.0.5");
    EXPECT_EQ(events.Take(), (Lines{"UserStatus ann 3 away was 1", "UserStatus ann 4  was 3",
                                    "UserStatus ann 4 dnd was 4"}));
}

TEST_F(Dispatch, first_nick_change_replaces_an_older_entry_of_that_address) {
    Meet("old", "10.0.0.5");
    events.Take();
    engine->Dispatch(Datagram(cmdNick, 1, "", {"", "ann"}), "10.0.0.5");
    engine->Dispatch(Datagram(cmdNick, 1, "", {"bob", "carl"}), "10.0.0.6"); // unknown under bob
    EXPECT_EQ(events.Take(), (Lines{"NickChange >ann 10.0.0.5"}));
    ASSERT_EQ(engine->Users.UserCount(), 2);
    EXPECT_EQ(engine->Users.UserAt(0)->Nick, "ann");
    EXPECT_EQ(engine->Users.UserAt(1)->Nick, "carl");
}

TEST_F(Dispatch, info_request_is_answered_to_the_asker_only_and_answer_needs_asking) {
    engine->VersionText = " Kelvo 1.0.0";
    engine->AboutText = "about me";
    engine->Dispatch(Datagram(cmdInfoRequest, 1, "", {"ann"}), "10.0.0.5");
    ASSERT_EQ(port.sent.size(), 1u);
    EXPECT_EQ(port.sent[0].first, "10.0.0.5");
    EXPECT_EQ(SplitFields(port.sent[0].second, 5), (TMStigs{"me", " Kelvo 1.0.0\r\nabout me"}));

    engine->Dispatch(Datagram(cmdInfo, 1, "", {"ann", "unasked"}), "10.0.0.5");
    engine->RequestInfo(0);
    EXPECT_EQ(port.sent.back().first, "10.0.0.5");
    engine->Dispatch(Datagram(cmdInfo, 2, "", {"ann", "asked"}), "10.0.0.5");
    engine->Dispatch(Datagram(cmdInfo, 3, "", {"ann", "again"}), "10.0.0.5");
    EXPECT_EQ(events.Take(), (Lines{"UserInfo ann asked 10.0.0.5"}));
}

TEST_F(Dispatch, a_bell_sent_again_rings_again_and_is_confirmed_each_time) {
    for (int i = 0; i < 2; ++i) engine->Dispatch(Datagram(cmdBell, 3, U16(2), {"ann"}), "10.0.0.5");
    EXPECT_EQ(events.Take(), (Lines{"Bell ann 2", "Bell ann 2"}));
    EXPECT_EQ(SentOf(cmdConfirm).size(), 2u);
}

TEST_F(Dispatch, any_broadcast_text_marks_broadcast_sends) {
    engine->BroadcastAddress = "192.168.1.255";
    engine->AnnounceTick();
    EXPECT_EQ(engine->IdleTicks(), 1);
    engine->SendChatLine("Main", "hi", "192.168.1.255");
    EXPECT_EQ(port.sent.back().first, "255.255.255.255");
    EXPECT_EQ(engine->IdleTicks(), 0);
    EXPECT_EQ(engine->SentHistory().back().Address, "192.168.1.255");
    engine->AnnounceTick();
    engine->SendChatLine("Main", "hi", "10.0.0.5");
    EXPECT_EQ(port.sent.back().first, "10.0.0.5");
    EXPECT_EQ(engine->IdleTicks(), 1);
}

TEST_F(Dispatch, failed_send_is_reported) {
    port.failSends = true;
    engine->Dispatch(Datagram(cmdBell, 1, U16(0), {"ann"}), "10.0.0.5");
    EXPECT_EQ(events.Take(), (Lines{"Bell ann 0", "SendFailed"}));
}

// Handlers run inside the receive path and the ticks; they may send and may
// empty the peer table. The engine must carry on with what is left.
TEST_F(Dispatch, handlers_that_send_and_empty_the_table_leave_the_engine_sound) {
    auto wipe = [this] {
        while (engine->Users.UserCount() > 0) engine->Users.DeleteUser(0);
        engine->SendMulti("x");
        engine->SendNickList();
    };
    engine->OnNewUser = [&](const TMStigs&, const std::string&) { wipe(); };
    engine->OnChatLine = [&](const TMStigs&, const std::string&, const std::string&) { wipe(); };
    engine->OnPrivateMessage = [&](const TMStigs&, const std::string&, const std::string&) { wipe(); };
    engine->OnMultiMessage = [&](const TMStigs&, const std::string&, const std::string&) { wipe(); };
    engine->OnConfirm = [&](const AChuvakInfo&, uint16_t) { wipe(); };
    engine->OnBell = [&](const AChuvakInfo&, int) { wipe(); };
    engine->OnUserInfo = [&](const TMStigs&, const std::string&, const std::string&) { wipe(); };
    engine->OnUserStatus = [&](const AChuvakInfo&, char) { wipe(); };
    engine->OnUserLost = [&](const std::string&, const AChuvakInfo&) { wipe(); };
    engine->OnNickChange = [&](const TMStigs&, const std::string&, const std::string&) { wipe(); };
    engine->Users.OnGap = [&](int, uint16_t, uint16_t, uint16_t) { wipe(); };
    engine->Users.OnUsersChanged = [&](const TUsers::UserList& list) {
        if (list.size() > 3) wipe();
    };

    const std::string src[] = {"10.0.0.5", "10.0.0.6", "10.0.0.7"};
    for (int round = 0; round < 3; ++round) {
        for (const auto& a : src) Meet("p" + a, a);
        engine->Dispatch(Datagram(cmdAnnounce, 1, U32(1) + U32(1), {"ann", "2", "t", "Main"}), src[0]);
        for (const auto& a : src) Meet("p" + a, a);
        engine->Dispatch(Datagram(cmdChatLine, 1, "", {"ann", "Main", "x"}), src[0]);
        engine->Dispatch(Datagram(cmdChatLine, 9, "", {"ann", "Main", "x"}), src[0]); // gap
        engine->Dispatch(Datagram(cmdPrivate, 2, "", {"bob", "me", "x"}), src[1]);
        engine->Dispatch(Datagram(cmdMulti, 2, "", {"carl", "x"}), src[2]);
        engine->Users.AddPending(engine->Users.FindUser("carl", src[2]), cmdMulti, 1);
        engine->Dispatch(Datagram(cmdConfirm, 1, U16(16) + U16(1), {"carl", "1"}), src[2]);
        engine->Dispatch(Datagram(cmdBell, 1, U16(1), {"ann"}), src[0]);
        engine->RequestInfo(engine->Users.FindUser("ann", src[0]));
        engine->Dispatch(Datagram(cmdInfo, 1, "", {"ann", "i"}), src[0]);
        engine->Dispatch(Datagram(cmdNick, 1, "", {"ann", "anna"}), src[0]);
        engine->Dispatch(Datagram(cmdStatus, 1, "", {"anna", "3"}), src[0]);
        clock.AdvanceSeconds(500);
        engine->AnnounceTick();
        engine->ResendTick();
    }
    EXPECT_LE(engine->Users.UserCount(), 3);
}

TEST(EngineLifecycle, listen_failure_at_creation_reaches_the_creator) {
    RecordingPort port;
    port.failListen = true;
    HandClock clock;
    ScriptedRandom random;
    EXPECT_THROW(TKelvo(8177, port, clock, random), std::runtime_error);
}

TEST(EngineLifecycle, creation_draws_jitter_and_starts_only_the_announce_timer) {
    RecordingPort port;
    HandClock clock;
    ScriptedRandom random;
    random.script = {19};
    TKelvo engine(8177, port, clock, random);
    EXPECT_EQ(random.bounds.front(), 20u);
    EXPECT_EQ(engine.Jitter(), 19);
    EXPECT_TRUE(port.listening);
    EXPECT_TRUE(engine.AnnounceTimer().running);
    EXPECT_EQ(engine.AnnounceTimer().deadlineMs, clock.ms + 30019);
    EXPECT_FALSE(engine.ResendTimer().running);
    EXPECT_EQ(engine.OwnStatus(), '\0');
    EXPECT_TRUE(engine.OwnNick().empty());
    EXPECT_EQ(engine.Port(), 8177);
}

TEST(EngineLifecycle, network_off_is_deaf_with_both_timers_stopped_and_on_listens_again) {
    RecordingPort port;
    HandClock clock;
    ScriptedRandom random;
    TKelvo engine(8177, port, clock, random);
    int changes = 0;
    engine.OnTimersChanged = [&] { ++changes; };
    engine.Dispatch("x", "10.0.0.5"); // starts the resend timer
    engine.SetNetwork(false);
    EXPECT_FALSE(port.listening);
    EXPECT_FALSE(engine.AnnounceTimer().running);
    EXPECT_FALSE(engine.ResendTimer().running);
    EXPECT_TRUE(engine.SendMulti("still able to send"));
    EXPECT_EQ(port.sent.size(), 1u);
    clock.AdvanceSeconds(3);
    port.failListen = true;
    engine.SetNetwork(true); // the failure is swallowed
    EXPECT_FALSE(port.listening);
    port.failListen = false;
    engine.SetNetwork(true);
    EXPECT_TRUE(port.listening);
    EXPECT_TRUE(engine.AnnounceTimer().running);
    EXPECT_EQ(engine.AnnounceTimer().deadlineMs, clock.ms + engine.AnnounceTimer().intervalMs);
    EXPECT_GE(changes, 4);
}

} // namespace
} // namespace kelvo::testing
