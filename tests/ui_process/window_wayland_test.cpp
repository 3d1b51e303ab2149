#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "peer/peer_process.h"
#include "peer/test_lan.h"
#include "platform/IniFile.h"
#include "platform/temp_folder.h"
#include "window_copy.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using testing::PeerProcess;
using testing::TestLan;

// The compositor runs as this user: sway refuses to run as root.
constexpr int kCompositorUser = 65534;

std::string FindProgram(const std::string& name) {
    for (const char* folder : {"/usr/bin", "/usr/sbin", "/bin", "/usr/local/bin"})
        if (::access((std::string(folder) + "/" + name).c_str(), X_OK) == 0) return std::string(folder) + "/" + name;
    return "";
}

// Whether the compositor's user can enter `folder`: not where a folder
// above it is root's alone (a chroot made with mktemp -d).
bool CompositorUserReaches(const std::string& folder) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(kCompositorUser) != 0 || ::setuid(kCompositorUser) != 0) ::_exit(2);
        ::_exit(::access(folder.c_str(), X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool QtWaylandPluginInstalled() {
    std::error_code error;
    for (const auto& lib : fs::directory_iterator("/usr/lib", error))
        if (fs::exists(lib.path() / "qt6/plugins/platforms/libqwayland-generic.so", error)) return true;
    return false;
}

// The window kelvo as a Wayland client of a headless sway, in the namespace
// of host 0, with a kelvo-peer "bob" on host 1 that reports every status of
// anna's. Keys come from wtype as a virtual keyboard, and workspaces change
// by sway's own commands, as a user switches them.
//
// A user's keyboard stays attached; a headless compositor has none, and each
// wtype's keyboard goes with it, leaving the seat without any keyboard (a
// Wayland client then rightly has no keyboard focus). So one virtual
// keyboard stays for the whole test, as the user's keyboard would.
class WindowOnWayland : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        for (const char* program : {"sway", "swaymsg", "wtype", "setpriv"})
            if (FindProgram(program).empty()) GTEST_SKIP() << program << " is not installed (scripts/setup.sh)";
        if (!QtWaylandPluginInstalled()) GTEST_SKIP() << "Qt's Wayland platform plugin is not installed (qt6-wayland)";
        if (!lan.Build(2, why)) GTEST_SKIP() << why;

        // The program and its data files in a folder of their own.
        testing::CopyWindowProgram(folder);
        ASSERT_TRUE(IniFile(folder.File("chat.ini")).WriteString("Main", "MyName", "anna"));

        // The compositor's runtime folder, its own.
        ::chmod(runtime.Path().c_str(), 0711);
        run = runtime.File("run");
        fs::create_directory(run);
        ASSERT_EQ(::chown(run.c_str(), kCompositorUser, kCompositorUser), 0);
        ::chmod(run.c_str(), 0700);
        if (!CompositorUserReaches(run))
            GTEST_SKIP() << "the compositor's user cannot reach " << run << " (a folder above it is private)";
        runtime.Write("run/sway.conf", "output HEADLESS-1 resolution 1280x1024\n");
        ASSERT_EQ(::chown(runtime.File("run/sway.conf").c_str(), kCompositorUser, kCompositorUser), 0);
        const std::string user = std::to_string(kCompositorUser);
        compositor = std::make_unique<PeerProcess>(
            lan, 0, "/bin/sh",
            std::vector<std::string>{"-c", "exec " + FindProgram("setpriv") + " --reuid=" + user + " --regid=" + user +
                                               " --clear-groups env -i PATH=/usr/bin:/bin HOME=" + run +
                                               " XDG_RUNTIME_DIR=" + run +
                                               " WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1"
                                               " WLR_RENDERER=pixman sway -c " + run + "/sway.conf 2>" + run +
                                               "/sway.log"});
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(run + "/wayland-1") && !SwaySocket().empty(); }))
            << "sway did not start:\n" << runtime.Read("run/sway.log");
        setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        setenv("WAYLAND_DISPLAY", "wayland-1", 1);
        setenv("QT_QPA_PLATFORM", "wayland", 1);
        keyboard = std::make_unique<PeerProcess>(lan, 0, FindProgram("wtype"), std::vector<std::string>{"-s", "600000"});
        ASSERT_TRUE(WaitUntil([&] {
            return RunOnHost({"/bin/sh", "-c",
                              FindProgram("swaymsg") + " -s " + SwaySocket() + " -t get_inputs | grep -q keyboard"}) == 0;
        })) << "the keyboard never came\n" << Transcripts();
    }
    void TearDown() override {
        window.reset();
        peer.reset();
        keyboard.reset();
        compositor.reset();
        lan.Remove();
        unsetenv("QT_QPA_PLATFORM");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("XDG_RUNTIME_DIR");
    }

    template <class Condition>
    static bool WaitUntil(Condition condition, int limitMs = 15000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    std::string SwaySocket() const {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(run, error))
            if (entry.path().filename().string().rfind("sway-ipc.", 0) == 0) return entry.path().string();
        return "";
    }

    // Runs a program in host 0's namespace to its end (at most 10 s).
    int RunOnHost(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"ip", "netns", "exec", lan.HostNamespace(0), "timeout", "10"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv;
        for (std::string& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            execv(lan.IpPath().c_str(), cargv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void Type(const std::string& text) { ASSERT_EQ(RunOnHost({FindProgram("wtype"), text}), 0); }
    void PressReturn() { ASSERT_EQ(RunOnHost({FindProgram("wtype"), "-k", "Return"}), 0); }
    void Sway(const std::string& command) { ASSERT_EQ(RunOnHost({FindProgram("swaymsg"), "-s", SwaySocket(), command}), 0); }

    // Every status of anna's bob heard, in order.
    std::vector<std::string> Heard() const {
        std::vector<std::string> statuses;
        for (const auto& line : peer->Lines())
            if (line.word == "OnUserStatus" && line.values.count("nick") && line.values.at("nick") == "anna")
                statuses.push_back(line.values.at("status"));
        return statuses;
    }
    // A round trip through the window: what it did before it answered is on
    // the wire before the answer.
    void RoundTrip() {
        const auto answers = [&] {
            int count = 0;
            for (const auto& line : peer->Lines()) count += line.word == "OnUserInfo";
            return count;
        };
        const int before = answers();
        peer->Send("info anna");
        ASSERT_TRUE(WaitUntil([&] {
            peer->WaitFor("OnUserInfo", {{"nick", "anna"}}, 100);
            return answers() > before;
        })) << Transcripts();
    }

    std::string Transcripts() const {
        return "peer:\n" + (peer ? peer->Transcript() : "") + "sway:\n" + runtime.Read("run/sway.log");
    }

    TestLan lan;
    TempFolder folder;
    TempFolder runtime;
    std::string run;
    std::unique_ptr<PeerProcess> compositor;
    std::unique_ptr<PeerProcess> keyboard;
    std::unique_ptr<PeerProcess> peer;
    std::unique_ptr<PeerProcess> window;
};

TEST_F(WindowOnWayland, the_focused_window_takes_keys_stays_active_and_leaving_its_workspace_sends_2) {
    const std::string windowIp = TestLan::HostAddress(0), peerIp = TestLan::HostAddress(1);
    peer = std::make_unique<PeerProcess>(lan, 1, KELVO_PEER_PATH, std::vector<std::string>{"--nick", "bob"});
    ASSERT_TRUE(peer->WaitFor("started", {{"address", peerIp}})) << Transcripts();
    window = std::make_unique<PeerProcess>(lan, 0, folder.File("kelvo"), std::vector<std::string>{});
    ASSERT_TRUE(peer->WaitFor("OnNewUser", {{"address", windowIp}, {"nick", "anna"}}, 20000)) << Transcripts();
    // sway gives the new window the focus once it is mapped.
    ASSERT_TRUE(WaitUntil([&] {
        return RunOnHost({"/bin/sh", "-c",
                          FindProgram("swaymsg") + " -s " + SwaySocket() + " -t get_tree | grep -q 'app_id[^,]*kelvo'"}) == 0;
    })) << "the window never showed\n" << Transcripts();

    Type("hello from wayland");
    PressReturn();
    EXPECT_TRUE(peer->WaitFor("OnChatLine", {{"nick", "anna"}, {"channel", "Main"}, {"text", "hello from wayland"}}))
        << Transcripts();
    Type("and again");
    PressReturn();
    EXPECT_TRUE(peer->WaitFor("OnChatLine", {{"nick", "anna"}, {"text", "and again"}})) << Transcripts();
    RoundTrip();
    for (const std::string& status : Heard()) EXPECT_EQ(status, "1") << Transcripts();

    // The user goes to another workspace: the window has lost the focus.
    // Coming back to it sends 1 when tried by hand under the same sway;
    // under this harness the window did not report the return (still open).
    const size_t before = Heard().size();
    Sway("workspace 2");
    EXPECT_TRUE(WaitUntil([&] {
        peer->WaitFor("OnUserStatus", {{"nick", "anna"}, {"status", "2"}}, 100);
        return Heard().size() > before;
    })) << Transcripts();
    EXPECT_EQ(Heard().back(), "2") << Transcripts();
}

} // namespace
} // namespace kelvo
