#include <gtest/gtest.h>

#include "net/ProtocolEngine.h"
#include "chat/EngineHost.h"
#include "platform/private_network.h"
#include "platform/qt_app.h"

namespace kelvo {
namespace {

class EngineOnRealSockets : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!testing::EnterPrivateNetwork(why)) GTEST_SKIP() << why;
        testing::TestApp();
        host = std::make_unique<EngineHost>();
        engine = std::make_unique<TKelvo>(8177, *host, host->WallClock(), host->Random());
        host->Attach(*engine);
        engine->OwnAddress = "192.0.2.1";
        engine->BroadcastAddress = "192.0.2.255";
    }
    void TearDown() override {
        if (host) host->Detach();
        engine.reset();
        host.reset();
    }

    std::unique_ptr<EngineHost> host;
    std::unique_ptr<TKelvo> engine;
};

TEST_F(EngineOnRealSockets, own_broadcast_comes_back_through_the_socket_and_the_timer_ticks) {
    std::vector<std::string> joined;
    engine->OnNewUser = [&](const TMStigs& fields, const std::string& address) {
        joined.push_back(fields.at(0) + "@" + address);
    };
    engine->SetNick("ann");
    engine->SetStatus('1');
    engine->AddTopic("Main", "hi", 1000, "", "");
    engine->Announce();
    ASSERT_TRUE(testing::RunEventsUntil([&] { return !joined.empty(); }));
    EXPECT_EQ(joined[0], "ann@192.0.2.1");
    EXPECT_EQ(engine->Users.FindUser("ann", "192.0.2.1"), 0);
    // Dispatch restarted the resend timer; the host's QTimer must fire its
    // tick, which stops it again (nothing to resend).
    ASSERT_TRUE(testing::RunEventsUntil([&] { return !engine->ResendTimer().running; }, 5000));
    EXPECT_TRUE(engine->AnnounceTimer().running);
}

TEST_F(EngineOnRealSockets, send_to_a_text_that_is_no_address_raises_send_failed) {
    int failures = 0;
    engine->OnSendFailed = [&] { ++failures; };
    engine->SetNick("ann");
    EXPECT_EQ(failures, 0);
    engine->SendPrivate("bob", "hello", "bob's laptop");
    EXPECT_EQ(failures, 1);
}

TEST_F(EngineOnRealSockets, network_off_makes_it_deaf_and_on_hears_again) {
    int heard = 0;
    engine->OnChatLine = [&](const TMStigs&, const std::string&, const std::string&) { ++heard; };
    engine->SetNick("ann");
    engine->SetNetwork(false);
    EXPECT_FALSE(host->IsListening());
    engine->SendChatLine("Main", "unheard", engine->BroadcastAddress);
    testing::RunEventsUntil([] { return false; }, 200);
    EXPECT_EQ(heard, 0);
    engine->SetNetwork(true);
    EXPECT_TRUE(host->IsListening());
    engine->SendChatLine("Main", "heard", engine->BroadcastAddress);
    ASSERT_TRUE(testing::RunEventsUntil([&] { return heard > 0; }));
    EXPECT_EQ(heard, 1);
}

TEST_F(EngineOnRealSockets, detached_host_hands_nothing_to_the_engine) {
    int heard = 0;
    engine->OnChatLine = [&](const TMStigs&, const std::string&, const std::string&) { ++heard; };
    engine->SetNick("ann");
    host->Detach();
    engine->SendChatLine("Main", "late", engine->BroadcastAddress);
    testing::RunEventsUntil([] { return false; }, 200);
    EXPECT_EQ(heard, 0);
}

} // namespace
} // namespace kelvo
