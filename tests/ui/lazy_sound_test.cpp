#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/temp_folder.h"
#include "ui/LazySoundPlayer.h"

namespace kelvo {
namespace {

// The audio libraries are opened only at the first sound, and only from the
// program's own folder or, installed, from ../lib/kelvo/modules beside it; without
// the module every sound is silence.
TEST(LazySoundPlayer, opens_the_module_at_the_first_sound_and_is_silent_without_it) {
    struct Case {
        const char* moduleFolder;  // under the temporary folder; nullptr: none
        const char* programFolder;
        bool loads;
    };
    const Case cases[] = {
        {nullptr, "bin", false},
        {"bin", "bin", true},          // as built
        {"lib/kelvo/modules", "bin", true},  // as installed
        {"lib/kelvo", "bin", false},
        {"lib", "bin", false},
    };
    namespace fs = std::filesystem;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moduleFolder ? c.moduleFolder : "no module");
        TempFolder folder;
        fs::create_directories(folder.File(c.programFolder));
        if (c.moduleFolder) {
            fs::create_directories(folder.File(c.moduleFolder));
            fs::copy_file(std::string(KELVO_PROGRAM_FOLDER) + "/" + LazySoundPlayer::kModuleName,
                          folder.File(c.moduleFolder) + "/" + LazySoundPlayer::kModuleName);
        }
        LazySoundPlayer player(folder.File(c.programFolder));
        player.ServerAnswers = [] { return true; };
        EXPECT_FALSE(player.Loaded());
        player.Play("/nonexistent.wav");  // a file that is not there plays nothing
        EXPECT_EQ(player.Loaded(), c.loads);
    }
}

// The audio libraries find the sound server only as they load: without one
// the module waits for a sound that comes when a server answers.
TEST(LazySoundPlayer, opens_the_module_at_the_first_sound_a_sound_server_answers) {
    bool answers = false;
    LazySoundPlayer player(KELVO_PROGRAM_FOLDER);
    player.ServerAnswers = [&] { return answers; };
    player.Play("/nonexistent.wav");
    player.Play("/nonexistent.wav");
    EXPECT_FALSE(player.Loaded());
    answers = true;
    player.Play("/nonexistent.wav");
    EXPECT_TRUE(player.Loaded());
}

// Where the server is looked for: PULSE_SERVER's local sockets (any one of
// them that takes a connection), a server elsewhere trusted, and without
// PULSE_SERVER the user's runtime folder.
TEST(LazySoundPlayer, finds_the_sound_server_where_the_environment_says) {
    TempFolder folder;
    const std::string listening = folder.File("native"), silent = folder.File("gone");
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, listening.c_str());
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(server, 4), 0);
    std::filesystem::create_directories(folder.File("runtime/pulse"));
    std::filesystem::create_symlink(listening, folder.File("runtime/pulse/native"));

    struct Case {
        const char* pulseServer;  // nullptr: unset
        const char* runtime;      // XDG_RUNTIME_DIR; nullptr: unset
        bool answers;
    };
    const std::string inUnix = "unix:" + listening, both = "unix:" + silent + " " + listening,
                      machine = "{0123}unix:" + listening, gone = "unix:" + silent, runtime = folder.File("runtime");
    const Case cases[] = {
        {inUnix.c_str(), nullptr, true},
        {listening.c_str(), nullptr, true},
        {both.c_str(), nullptr, true},
        {machine.c_str(), nullptr, true},
        {gone.c_str(), nullptr, false},
        {"tcp:192.0.2.9:4713", nullptr, true},
        {nullptr, runtime.c_str(), true},
        {nullptr, silent.c_str(), false},
    };
    const std::string savedServer = std::getenv("PULSE_SERVER") ? std::getenv("PULSE_SERVER") : "";
    const std::string savedRuntime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pulseServer ? c.pulseServer : "-") + " / " + (c.runtime ? c.runtime : "-"));
        c.pulseServer ? ::setenv("PULSE_SERVER", c.pulseServer, 1) : ::unsetenv("PULSE_SERVER");
        c.runtime ? ::setenv("XDG_RUNTIME_DIR", c.runtime, 1) : ::unsetenv("XDG_RUNTIME_DIR");
        ::unsetenv("PULSE_RUNTIME_PATH");
        // The machine's own server, if any, would answer for the unset cases.
        if (!c.pulseServer && !c.answers && LazySoundPlayer::PulseServerAnswers()) continue;
        EXPECT_EQ(LazySoundPlayer::PulseServerAnswers(), c.answers);
    }
    savedServer.empty() ? ::unsetenv("PULSE_SERVER") : ::setenv("PULSE_SERVER", savedServer.c_str(), 1);
    savedRuntime.empty() ? ::unsetenv("XDG_RUNTIME_DIR") : ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    ::close(server);
}

} // namespace
} // namespace kelvo
