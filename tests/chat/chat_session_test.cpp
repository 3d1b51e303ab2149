/*
 * Runs a chat session against a bare engine on a simulated network and checks what its calls
 * return and what it raises through its handlers. The fixture builds both hosts but leaves the
 * session unstarted, so that a test can set its handlers before calling Start. Network time passes
 * only as the simulation is run, so a test decides whether it looks before or after an answer can
 * arrive.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "chat/ChatSession.h"
#include "chat/MessageCatalogue.h"
#include "chat/Settings.h"
#include "net/ProtocolEngine.h"
#include "net/Datagram.h"
#include "sim_peers.h"
#include "session_on_lan.h"
#include "sim_session.h"

namespace kelvo {
namespace {

// ann runs a chat session on the simulated LAN; bob is a bare engine.
class SessionOnLan : public ::testing::Test {
protected:
    SessionOnLan() {
        // The pointer is kept while a second host is added below, so the LAN must not move its
        // hosts when it grows.
        bob = &lan.AddHost("192.0.2.2");
        sim::StartPeer(*bob, "bob");
        annHost = std::make_unique<sim::SimSessionHost>(lan.AddHost("192.0.2.1"));
        session = std::make_unique<ChatSession>(*annHost);
        // The only message the catalogue holds; its text "off" ends the console line expected in
        // the failed send test.
        catalogue = MessageCatalogue(IniDocument::Parse("[Project_Messages]\r\nChatOff=off\r\n"));
    }

    void Start() {
        StartOnLan(*session, lan, catalogue, "ann", 200);
    }

    sim::SimLan lan;
    sim::SimHost* bob;
    // Members are destroyed in reverse order: the session goes before the host it was built on,
    // and that host before the LAN.
    std::unique_ptr<sim::SimSessionHost> annHost;
    std::unique_ptr<ChatSession> session;
    MessageCatalogue catalogue;
};

TEST_F(SessionOnLan, peers_and_topics_are_copies_that_outlive_the_tables) {
    std::vector<PeerInfo> lost;
    session->OnEvent = [&](const EngineEvent& e) {
        // The peer is copied out of the event, since the list is read long after the handler has
        // returned.
        if (const auto* gone = std::get_if<PeerLost>(&e)) lost.push_back(gone->Peer);
    };
    Start();
    const auto peers = session->Peers();
    ASSERT_EQ(session->PeerCount(), 2);
    const auto bobSeen = session->FindPeer("bob", "192.0.2.2");
    ASSERT_TRUE(bobSeen);
    EXPECT_EQ(bobSeen->Status, PeerStatus::Active);
    ASSERT_TRUE(session->Topic("Main"));
    EXPECT_EQ(session->Topic("Main")->Channel, "Main");
    EXPECT_FALSE(session->Topic("Nowhere"));

    // Bob drops out without a goodbye, so he is reported as PeerLost, and only after enough
    // simulated silence; five minutes cover it.
    bob->Vanish();
    lan.RunFor(5 * 60 * 1000);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].Nick, "bob");
    EXPECT_EQ(lost[0].Address, "192.0.2.2");
    EXPECT_FALSE(session->FindPeer("bob", "192.0.2.2"));
    // Calls that name a lost peer answer NoSuchPeer, unlike SendPrivate, which still sends to a
    // peer it does not know.
    EXPECT_EQ(session->RequestInfo("bob", "192.0.2.2"), SendOutcome::NoSuchPeer);
    EXPECT_EQ(session->SendBell("bob", "192.0.2.2", 1).Outcome, SendOutcome::NoSuchPeer);
    // The copies taken before are untouched.
    EXPECT_EQ(peers.size(), 2u);
}

TEST_F(SessionOnLan, confirmations_and_bells_name_the_peer_by_value_and_the_message_by_its_id) {
    std::vector<std::tuple<std::string, uint16_t, MessageId>> confirmed;
    session->OnEvent = [&](const EngineEvent& e) {
        if (const auto* c = std::get_if<DeliveryConfirmed>(&e)) confirmed.push_back({c->Peer.Nick, c->Code, c->Id});
    };
    Start();
    const SendResult message = session->SendPrivate("bob", "192.0.2.2", "hi");
    const SendResult bell = session->SendBell("bob", "192.0.2.2", 7);
    ASSERT_EQ(message.Outcome, SendOutcome::Sent);
    ASSERT_EQ(bell.Outcome, SendOutcome::Sent);
    EXPECT_NE(message.Id, bell.Id);
    // No simulated time has passed since the sends, so bob is still awaited. The assertion on the
    // size guards the index on the next line.
    ASSERT_EQ(session->AwaitingConfirmation(message.Id).size(), 1u);
    EXPECT_EQ(session->AwaitingConfirmation(message.Id)[0].Address, "192.0.2.2");
    lan.RunFor(500);
    // The whole list is compared, so order counts, and a repeated confirmation or one with the
    // wrong id fails the test.
    EXPECT_EQ(confirmed, (std::vector<std::tuple<std::string, uint16_t, MessageId>>{{"bob", cmdPrivate, message.Id},
                                                                                   {"bob", cmdBell, bell.Id}}));
    EXPECT_TRUE(session->AwaitingConfirmation(message.Id).empty());
}

TEST_F(SessionOnLan, failed_send_switches_the_watch_on_before_the_event) {
    bool watchOnWhenRaised = false;
    session->OnEvent = [&](const EngineEvent& e) {
        // The flag is sampled inside the handler; read after SendNickList returned, it could not
        // show which came first, the watch or the event.
        if (std::holds_alternative<SendFailed>(e)) watchOnWhenRaised = annHost->WatchOn;
    };
    std::vector<std::string> console;
    session->OnConsoleLine = [&](const std::string& line) { console.push_back(line); };
    Start();
    // Set only after Start, so that the session comes up normally and the nick list is the send
    // that fails.
    annHost->Host().SendFails = true;
    session->SendNickList();
    EXPECT_TRUE(watchOnWhenRaised);
    EXPECT_EQ(annHost->WatchIntervalMs, 5000);
    // With only loopback left in the interface list, one tick, called by hand, must print exactly
    // one line.
    annHost->Interfaces = Interface(0, "127.0.0.1", "0.0.0.0", "LOOPBACK");
    session->WatchTick();
    EXPECT_EQ(console, std::vector<std::string>{"#^FF0000off"});
}

// Actions say what came of them, and what they change comes up as events
// like a change from the network: the composer never fakes one.
TEST_F(SessionOnLan, actions_report_their_outcome_and_an_own_topic_comes_up_as_an_event) {
    std::vector<std::string> topics;
    session->OnEvent = [&](const EngineEvent& e) {
        if (const auto* t = std::get_if<TopicChanged>(&e)) topics.push_back(t->Topic.Channel + ": " + t->Topic.Text);
    };
    EXPECT_EQ(session->SendChatLine("Main", "too early"), SendOutcome::NotRunning);
    Start();
    EXPECT_EQ(session->SetTopic("Main", "news"), SendOutcome::Sent);
    // No simulated time is run in between, so the event for an own topic must come up within
    // SetTopic itself.
    EXPECT_EQ(topics, std::vector<std::string>{"Main: news"});
    EXPECT_EQ(session->Topic("Main")->SetterNick, "ann");
    EXPECT_EQ(session->SendChatLine("Main", std::string(3000, 'x')), SendOutcome::TooLong);
    EXPECT_EQ(session->SendToAll(std::string(3000, 'x')).Outcome, SendOutcome::TooLong);
    EXPECT_EQ(session->SendPrivate("nobody", "192.0.2.9", "hi").Outcome, SendOutcome::Sent); // unknown: sent, nothing awaited
}

TEST_F(SessionOnLan, shutdown_says_goodbye_once_and_frees_the_engine) {
    std::vector<std::string> exits;
    bob->OnEvent = [&](const EngineEvent& e) {
        if (const auto* left = std::get_if<PeerLeft>(&e)) exits.push_back(left->Nick);
    };
    Start();
    // The second call must do nothing: bob's list below would otherwise hold "ann" twice.
    session->Shutdown();
    session->Shutdown();
    lan.RunFor(200);
    EXPECT_EQ(exits, std::vector<std::string>{"ann"});
    EXPECT_FALSE(session->Running());
    // The session object outlives its engine, so queries after the shutdown must still answer,
    // here with an empty list.
    EXPECT_TRUE(session->Peers().empty());
    EXPECT_TRUE(annHost->Host().Vanished());
}

} // namespace
} // namespace kelvo
