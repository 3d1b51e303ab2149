/*
 * Sends real datagrams between simulated hosts and checks what the presentation makes of them at
 * ann's end: page lines, icons and sounds. Engine events pass from the session's OnEvent to the
 * presenter, which writes to the recording screen and player. Time moves when the simulated LAN is
 * run, so an action shows its effect on other hosts after a RunFor. The tests cover ordinary peer
 * actions, a peer's restart, a failed send and a peer that falls silent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "chat/ChatSession.h"
#include "chat/Settings.h"
#include "chat/presentation_fixture.h"
#include "net/Datagram.h"
#include "net/ProtocolEngine.h"
#include "sim_peers.h"
#include "sim_session.h"

namespace kelvo {
namespace {

using Lines = std::vector<std::pair<std::string, std::string>>;

// ann runs the program's session with the presentation wired to it; bob
// and carl are bare engines on the same simulated LAN.
class PresentationOnLan : public ::testing::Test {
protected:
    PresentationOnLan() {
        annHost = std::make_unique<sim::SimSessionHost>(lan.AddHost("192.0.2.1"));
        session = std::make_unique<ChatSession>(*annHost);
        // The lowest byte is the first colour pair in the text: 0x00563412 appears as #^123456 in
        // the private message expected below.
        ui.presenter.Settings.MyColor = 0x00563412;
        // Wired before the engine is created and started, so that no event of the start is missed.
        session->OnEvent = [this](const EngineEvent& event) { ui.presenter.Present(event); };
        SettingsInputs inputs;
        inputs.LocalUserName = "ann";
        inputs.Catalogue = &ui.catalogue;
        inputs.Now = UnixSeconds(lan.Now());
        session->CreateEngine();
        session->Start(ReadSettings(IniDocument(), inputs), ui.catalogue);
        lan.RunFor(200);
        // Bob's host is added but not started, which leaves his arrival to the first step of the
        // test that needs it.
        bob = &lan.AddHost("192.0.2.2");
        carl = &lan.AddHost("192.0.2.3");
        sim::StartPeer(*carl, "carl");
        lan.RunFor(500);
        // Drops what the start and carl's arrival produced, so each test begins with an empty
        // record.
        ui.screen.Log.clear();
        ui.player.Played.clear();
    }

    // Destroyed in reverse order: the session goes first, then its host, then the presentation its
    // OnEvent writes to, and the LAN last. Moving lan or ui below session would leave the session
    // with dangling references while it is torn down.
    sim::SimLan lan;
    test::Presentation ui;
    std::unique_ptr<sim::SimSessionHost> annHost;
    std::unique_ptr<ChatSession> session;
    // Not owned here; both point to hosts that the LAN hands out by reference.
    sim::SimHost* bob;
    sim::SimHost* carl;
};

TEST_F(PresentationOnLan, what_peers_do_lands_in_the_right_page_with_icon_and_sound) {
    struct Step {
        const char* name;
        std::function<void()> act;
        Lines lines;
        std::string page;  // whose icon is checked; empty: none
        IconRole icon;
        std::vector<std::string> sounds;
    };
    // Taken before bob is started and used after it, so StartPeer has to go on using the same
    // engine.
    ProtocolEngine& b = bob->Engine();
    // Read once, so that the time sent with the topic and the "@D" text expected for it agree even
    // though the clock runs on between steps.
    const std::uint32_t topicTime = UnixSeconds(lan.Now());
    const std::string topicWhen = "@D" + std::to_string(topicTime);
    // The steps share one LAN and build on each other: the text "meeting" returns in the
    // confirmation, and after the nick change the goodbye names rob. Main is the selected channel,
    // so its line leaves a read icon while the one to Cs leaves an unread icon. A chat line
    // addressed to "#" shows nothing and plays nothing, so a peer cannot write into the console
    // that way.
    const std::vector<Step> steps = {
        {"bob joins", [&] { sim::StartPeer(*bob, "bob"); },
         {{"#", "#^888866[12:00:01] joined : bob [192.0.2.2]"}}, "#", IconRole::ConsoleNews, {"join_network.wav"}},
        {"chat line to Cs", [&] { b.SendChatLine("Cs", "hi", "192.0.2.255"); },
         {{"Cs", "#^666666[12:00:01] #^000000bob: hi"}}, "Cs", IconRole::UnreadChannel, {"chat_line.wav"}},
        {"chat line to Main", [&] { b.SendChatLine("Main", "yo", "192.0.2.255"); },
         {{"Main", "#^666666[12:00:01] #^000000bob: yo"}}, "Main", IconRole::ReadChannel, {"chat_line.wav"}},
        {"chat line to the console's name", [&] { b.SendChatLine("#", "psst", "192.0.2.255"); }, {}, "", {}, {}},
        {"private message", [&] { b.SendPrivate("ann", "secret", "192.0.2.1"); },
         {{"[12:00:01] <-bob", "\r\n#^666666>bob [12:00:01]#^123456\r\nsecret"}}, "[12:00:01] <-bob",
         IconRole::Private, {"message.wav"}},
        {"message to all", [&] { b.SendMulti("everyone"); },
         {{"[12:00:01] <-@bob", "\r\n#^666666>bob to all [12:00:01] #^123456\r\neveryone"}}, "[12:00:01] <-@bob",
         IconRole::MultiAddress, {"mass_message.wav"}},
        {"bell", [&] { b.SendBell("ann", "192.0.2.1", 2); },
         {{"#", "#^88886612:00:01 bob rings 2"}}, "#", IconRole::ConsoleNews, {"bell2.wav"}},
        {"status do not disturb",
         [&] {
             // The text is set before the status, so the one line expected for this step can
             // already carry "(meeting)".
             b.SetStatusText("meeting");
             b.SetStatus(PeerStatus::DoNotDisturb);
         },
         {{"#", "#^666666[12:00:01] bob is busy (meeting)"}}, "#", IconRole::ConsoleNews, {}},
        {"topic of Cs",
         [&] { b.SetTopic("Cs", "news", topicTime, bob->Now()); },
         {{"Cs", "#^0022FFbob: news#^0022FF " + topicWhen}, {"#", "#^0022FFbob on Cs: news#^0022FF " + topicWhen}},
         "Cs", IconRole::UnreadChannel, {"topic_change.wav"}},
        {"ann's message confirmed", [&] { session->SendPrivate("bob", "192.0.2.2", "x"); },
         {{"#", "#^88886612:00:01 bob got it (meeting)"}}, "#", IconRole::ConsoleNews, {"confirm.wav"}},
        {"info answer",
         [&] {
             b.SetAboutText("bob's box");
             session->RequestInfo("bob", "192.0.2.2");
         },
         {{"#", "\r\n\r\n\r\n#^66666612:00:01 about bob [192.0.2.2]:  Kelvo test\r\nbob's box"}}, "#", IconRole::ConsoleNews, {}},
        {"nick change", [&] { b.SetNick("rob"); },
         {{"#", "#^66666612:00:01 bob is rob [192.0.2.2]"}}, "#", IconRole::ConsoleNews, {}},
        {"unknown command",
         [&] { bob->SendDatagram("192.0.2.1", 8177, BuildHeader(99, 1) + EncodeFields({"rob"})); },
         {{"#", "01.02.2025 12:00:01 \xCD\xE5\xE8\xE7\xE2\xE5\xF1\xED\xE0\xFF \xEA\xEE\xEC\xE0\xED\xE4\xE0 99 "
                "192.0.2.2"}},
         "#", IconRole::ConsoleNews, {}},
        {"goodbye", [&] { b.SendExit(); },
         {{"#", "#^666666[12:00:01] left : rob [192.0.2.2]"}}, "#", IconRole::ConsoleNews, {"leave_network.wav"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Cleared for each step, so the comparisons below also catch a surplus line or sound, not
        // just a missing one.
        ui.screen.Log.clear();
        ui.player.Played.clear();
        step.act();
        // Half a simulated second, enough for a request and its answer to travel both ways, as the
        // confirmation and info steps need.
        lan.RunFor(500);
        EXPECT_EQ(ui.screen.Log, step.lines);
        if (!step.page.empty()) {
            EXPECT_EQ(ui.screen.PageNamed(step.page).Icon, step.icon);
        }
        EXPECT_EQ(ui.player.Played, step.sounds);
    }
}

// bob sets the topic of Main, then his program starts again with the topic
// chat.ini kept, on a clock five minutes behind the one he had: his
// announce carries the same text with a time that seems newer. The topic was shown
// once and is not shown again; a topic he changed while away is.
TEST(PresentationOfARestart, a_peer_starting_again_with_the_same_topic_shows_it_once) {
    const struct {
        const char* name;
        std::string topicAtRestart;
        int linesAtRestart; // on Main and on the console
    } cases[] = {
        {"the same topic", "Welcome!", 0},
        {"another topic", "Welcome back!", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new LAN, view and session for each case, so the topic ann remembers from one case
        // cannot influence the next.
        sim::SimLan lan2;
        test::Presentation view;
        sim::SimSessionHost host(lan2.AddHost("192.0.2.1"));
        ChatSession ann(host);
        ann.OnEvent = [&](const EngineEvent& event) { view.presenter.Present(event); };
        SettingsInputs inputs;
        inputs.LocalUserName = "ann";
        inputs.Catalogue = &view.catalogue;
        inputs.Now = UnixSeconds(lan2.Now());
        ann.CreateEngine();
        ann.Start(ReadSettings(IniDocument(), inputs), view.catalogue);
        sim::SimHost& bob = lan2.AddHost("192.0.2.2");
        sim::StartPeer(bob, "bob");
        lan2.RunFor(5000);
        // Dated one hour back by bob's clock, and reused unchanged at the restart, so the two
        // announcements differ in the sender's clock and, in the second case, in the text.
        const std::uint32_t setAt = UnixSeconds(bob.LocalMillis()) - 3600;
        bob.Engine().SetTopic("Main", "Welcome!", setAt, bob.Now());
        lan2.RunFor(5000);
        auto topicLines = [&] {
            int n = 0;
            for (const auto& [page, line] : view.screen.Log)
                if (line.find("Welcome") != std::string::npos) ++n;
            return n;
        };
        // Fatal, since the restart proves nothing unless the topic was shown the first time.
        ASSERT_EQ(topicLines(), 2); // Main and the console
        view.screen.Log.clear();
        view.player.Played.clear();

        bob.Vanish();
        lan2.RunFor(10000);
        // Takes over the vanished host's address, with a clock offset of -300000 ms, so ann sees
        // the same peer with an earlier time.
        sim::SimHost& again = lan2.AddHost("192.0.2.2", -5 * 60 * 1000);
        ProtocolEngine& e = again.Engine();
        e.SetOwnAddress(again.Address());
        e.SetBroadcastAddress("192.0.2.255");
        e.SetNick("bob");
        // Done by hand instead of through StartPeer, because the kept topic has to be in the
        // engine before Announce for the announcement to carry it.
        e.AddTopic("Main", c.topicAtRestart, setAt, "192.0.2.2", "bob", again.Now());
        e.SetStatus(PeerStatus::Active);
        e.Announce(again.Now());
        lan2.RunFor(5000);
        EXPECT_EQ(topicLines(), c.linesAtRestart);
        const bool sounded = std::find(view.player.Played.begin(), view.player.Played.end(), "topic_change.wav") !=
                             view.player.Played.end();
        EXPECT_EQ(sounded, c.linesAtRestart > 0);
        // Checked in both cases: ann holds the right text whether or not a line was shown for it.
        EXPECT_EQ(ann.Topic("Main")->Text, c.topicAtRestart);
    }
}

TEST_F(PresentationOnLan, a_failed_send_starts_the_watch_and_shows_nothing) {
    // Fails sends from ann's host alone; the other peers are untouched. The checks follow without
    // running the LAN, so the watch has to start within the call itself.
    annHost->Host().SendFails = true;
    session->SendChatLine("Main", "x");
    EXPECT_TRUE(annHost->WatchOn);
    EXPECT_TRUE(ui.screen.Log.empty());
}

TEST_F(PresentationOnLan, a_silent_peer_is_reported_lost) {
    carl->Vanish();
    // Five simulated minutes of silence are enough for the report, which comes once. Unlike a
    // goodbye it plays no sound, although the leave_network sound is switched on.
    lan.RunFor(5 * 60 * 1000);
    EXPECT_EQ(ui.screen.Log, (Lines{{"#", "#^666666[12:00:01] lost : carl [192.0.2.3]"}}));
    EXPECT_TRUE(ui.player.Played.empty());
}

} // namespace
} // namespace kelvo
