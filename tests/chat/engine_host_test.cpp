/*
 * The protocol engine runs on the program's real host, with a UDP port and a timer inside a
 * private network namespace, and receives its own broadcasts back. Input from the socket or timer
 * reaches the host's callback, which drains the engine's events into a vector; commands called
 * directly on the engine are followed by a manual drain where their events matter. Tests run the
 * event loop until a condition holds or a time limit passes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>

#include "chat/EngineHost.h"
#include "net/ProtocolEngine.h"
#include "platform/private_network.h"
#include "platform/qt_app.h"

namespace kelvo {
namespace {

// The engine on the real sockets and timer of the program's host, in a
// network namespace of its own. After each input the events are taken.
class EngineOnRealSockets : public ::testing::Test {
protected:
    // The namespace is entered before the host opens a socket, since a socket stays in the
    // namespace it was created in. Where the system refuses one, the test is skipped and host
    // stays empty, which TearDown() tolerates.
    void SetUp() override {
        std::string why;
        if (!testing::EnterPrivateNetwork(why)) GTEST_SKIP() << why;
        testing::TestApp();
        host = std::make_unique<EngineHost>();
        // The callback uses the member engine, which is set only when CreateEngine() returns, so
        // it relies on being called later, from the event loop. It notes the running total of chat
        // lines after each drain, which is how the burst test sees the batches.
        engine = &host->CreateEngine(8177, [this] {
            while (auto event = engine->PollEvent()) events.push_back(*event);
            chatLinesAtEachInput.push_back(Count<ChatLineReceived>());
        });
        engine->SetOwnAddress("192.0.2.1");
        engine->SetBroadcastAddress("192.0.2.255");
    }
    // Without this the host would outlive the vectors its callback writes to, because members
    // declared later are destroyed first. The engine pointer must not be used afterwards.
    void TearDown() override { host.reset(); }

    template <class Event>
    int Count() const {
        int n = 0;
        for (const EngineEvent& e : events) n += std::holds_alternative<Event>(e);
        return n;
    }
    // A command's events are taken by the caller, as the session does.
    void TakeCommandEvents() {
        // Calls made straight on the engine do not come through the host's callback, so the host
        // is told that the deadline may have moved.
        host->EngineDeadlineMoved();
        while (auto event = engine->PollEvent()) events.push_back(*event);
    }

    std::unique_ptr<EngineHost> host;
    ProtocolEngine* engine = nullptr;
    std::vector<EngineEvent> events;
    std::vector<int> chatLinesAtEachInput;
};

TEST_F(EngineOnRealSockets, own_broadcast_comes_back_through_the_socket_and_the_timer_fires) {
    engine->SetNick("ann");
    engine->SetStatus(PeerStatus::Active);
    engine->AddTopic("Main", "hi", 1000, "", "", host->Now());
    engine->Announce(host->Now());
    ASSERT_TRUE(testing::RunEventsUntil([&] { return Count<PeerAnnounced>() > 0; }));
    for (const EngineEvent& e : events) {
        if (const auto* a = std::get_if<PeerAnnounced>(&e)) {
            EXPECT_EQ(a->Nick + "@" + a->Address, "ann@192.0.2.1");
        }
    }
    EXPECT_EQ(engine->Peers().FindUser("ann", "192.0.2.1"), 0);
    // The datagram restarted the resend deadline; the host's one timer must
    // fire at it, which ends it (nothing to resend).
    ASSERT_TRUE(engine->ResendDeadline());
    EXPECT_TRUE(host->TimerArmed());
    // Runs up to 5000 ms, as the resend deadline has to pass in real time.
    ASSERT_TRUE(testing::RunEventsUntil([&] { return !engine->ResendDeadline(); }, 5000));
    // The next announcement is still due, so the same timer must be armed again after serving the
    // resend deadline.
    EXPECT_TRUE(engine->AnnounceDeadline());
    EXPECT_TRUE(host->TimerArmed());
}

TEST_F(EngineOnRealSockets, send_to_a_text_that_is_no_address_reports_send_failed) {
    engine->SetNick("ann");
    // Takes the events of setting the nick first, so that the failure counted below can only come
    // from the send.
    TakeCommandEvents();
    EXPECT_EQ(Count<SendFailed>(), 0);
    engine->SendPrivate("bob", "hello", "bob's laptop");
    TakeCommandEvents();
    EXPECT_EQ(Count<SendFailed>(), 1);
}

TEST_F(EngineOnRealSockets, network_off_makes_it_deaf_and_on_hears_again) {
    engine->SetNick("ann");
    engine->SetNetwork(false, host->Now());
    EXPECT_FALSE(host->IsListening());
    engine->SendChatLine("Main", "unheard", engine->BroadcastAddress());
    // The condition is never true, so this is a plain pause of 200 ms in which a stray datagram
    // would have time to arrive.
    testing::RunEventsUntil([] { return false; }, 200);
    EXPECT_EQ(Count<ChatLineReceived>(), 0);
    engine->SetNetwork(true, host->Now());
    EXPECT_TRUE(host->IsListening());
    engine->SendChatLine("Main", "heard", engine->BroadcastAddress());
    ASSERT_TRUE(testing::RunEventsUntil([&] { return Count<ChatLineReceived>() > 0; }));
    // Exactly one line also proves that "unheard" was not kept back and delivered once the network
    // returned.
    EXPECT_EQ(Count<ChatLineReceived>(), 1);
}

TEST_F(EngineOnRealSockets, a_destroyed_engine_gets_nothing_and_the_timer_stops) {
    engine->SetNick("ann");
    // From here the engine pointer is stale; only the host may be asked.
    host->DestroyEngine();
    EXPECT_FALSE(host->TimerArmed());
    EXPECT_FALSE(host->IsListening());
    testing::RunEventsUntil([] { return false; }, 200);
    EXPECT_TRUE(events.empty());
}

// A burst waiting in the socket reaches the engine as one batch: the events
// of all its datagrams go up together, once.
TEST_F(EngineOnRealSockets, a_burst_of_datagrams_goes_up_as_one_batch) {
    engine->SetNick("ann");
    TakeCommandEvents();
    constexpr int kBurst = 100;
    // The event loop does not run during this loop, so the datagrams pile up in the socket.
    for (int i = 0; i < kBurst; ++i) engine->SendChatLine("Main", "line " + std::to_string(i), engine->BroadcastAddress());
    TakeCommandEvents();
    ASSERT_TRUE(testing::RunEventsUntil([&] { return Count<ChatLineReceived>() >= kBurst; }));
    EXPECT_EQ(Count<ChatLineReceived>(), kBurst);
    EXPECT_GT(host->ReceiveBufferBytes(), 0);
    // Totals are cumulative, so the first one to reach 100 must follow a 0 or be the first entry.
    // A record of 0, 100 passes, while 0, 40, 100 means the burst was split.
    const auto all = std::find(chatLinesAtEachInput.begin(), chatLinesAtEachInput.end(), kBurst);
    ASSERT_NE(all, chatLinesAtEachInput.end());
    EXPECT_TRUE(all == chatLinesAtEachInput.begin() || *(all - 1) == 0) << "the lines came in several batches";
    int n = 0;
    // n advances only on chat lines, which checks that they kept the order in which they were
    // sent.
    for (const EngineEvent& e : events)
        if (const auto* line = std::get_if<ChatLineReceived>(&e)) EXPECT_EQ(line->Text, "line " + std::to_string(n++));
}

} // namespace
} // namespace kelvo
