#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "peer/peer_process.h"
#include "peer/test_lan.h"
#include "platform/IniFile.h"
#include "platform/temp_folder.h"
#include "window_copy.h"

namespace kelvo {
namespace {

using testing::PeerProcess;
using testing::TestLan;

// The window kelvo (offscreen) on one host and a kelvo-peer on another: they
// see each other, and a signal closes the window as its close button does,
// with the goodbye on the network and the window's geometry and sounds in
// chat.ini.
// kelvo runs from a folder of its own (the program and its data files), so
// the chat.ini it writes is the test's.
class WindowProcess : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        std::string why;
        if (!lan.Build(2, why)) GTEST_SKIP() << why;
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        testing::CopyWindowProgram(folder);
        // The nick the peer will see; the rest are the shipped defaults.
        ASSERT_TRUE(IniFile(folder.File("chat.ini"))
                        .WriteString("Main", "MyName", "anna"));
    }
    void TearDown() override {
        window.reset();
        peer.reset();
        lan.Remove();
    }

    std::string Transcripts() const {
        return "peer:\n" + (peer ? peer->Transcript() : "") + "window:\n" + (window ? window->Transcript() : "");
    }

    TestLan lan;
    TempFolder folder;
    std::unique_ptr<PeerProcess> peer;
    std::unique_ptr<PeerProcess> window;
};

TEST_P(WindowProcess, sees_the_peer_and_on_the_signal_says_goodbye_and_keeps_its_geometry) {
    const std::string windowIp = TestLan::HostAddress(0), peerIp = TestLan::HostAddress(1);
    peer = std::make_unique<PeerProcess>(lan, 1, KELVO_PEER_PATH,
                                         std::vector<std::string>{"--nick", "bob", "--channels", "Main,Dev"});
    ASSERT_TRUE(peer->WaitFor("started", {{"address", peerIp}})) << Transcripts();
    window = std::make_unique<PeerProcess>(lan, 0, folder.File("kelvo"), std::vector<std::string>{});
    ASSERT_TRUE(window->Running());

    ASSERT_TRUE(peer->WaitFor("OnNewUser", {{"address", windowIp}, {"nick", "anna"}}, 20000)) << Transcripts();
    // The window knows the peer back: it answers the peer's questions and
    // confirms its private message.
    peer->Send("info anna");
    EXPECT_TRUE(peer->WaitFor("OnUserInfo", {{"address", windowIp}, {"nick", "anna"}})) << Transcripts();
    peer->Send("msg anna hello");
    EXPECT_TRUE(peer->WaitFor("OnConfirm", {{"address", windowIp}, {"nick", "anna"}, {"code", "15"}}))
        << Transcripts();

    window->Signal(GetParam());
    EXPECT_EQ(window->WaitForExit(10000), 0) << Transcripts();
    EXPECT_TRUE(peer->WaitFor("OnUserExit", {{"address", windowIp}, {"nick", "anna"}})) << Transcripts();

    // Nothing resized or moved the window (offscreen: no frame either), so
    // the saved geometry is the one it started with, the defaults.
    const IniFile saved(folder.File("chat.ini"));
    const IniDocument& ini = saved.Document();
    for (const auto& [key, value] : {std::pair{"FormH", "576"}, {"FormW", "655"}, {"FormL", "233"}, {"FormT", "107"}})
        EXPECT_EQ(ini.ReadString("Main", key, "(missing)"), value) << key << " in\n" << folder.Read("chat.ini");
    // What the window learned is kept as well: the shipped chat.ini has no
    // sounds, and bob's arrival has added the first lines of the list.
    EXPECT_EQ(ini.ReadString("Main", "MyName", "(missing)"), "anna");
    EXPECT_EQ(ini.ReadString("SOUNDS", "mute", "(missing)"), "0") << folder.Read("chat.ini");
    EXPECT_EQ(ini.ReadString("SOUNDS", "on_join_network", "(missing)"), "1") << folder.Read("chat.ini");
}

INSTANTIATE_TEST_SUITE_P(Signals, WindowProcess, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

} // namespace
} // namespace kelvo
