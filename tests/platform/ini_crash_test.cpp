// A process killed while it saves must leave chat.ini whole: the old
// settings or the new ones, readable, with every key it had.

#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/temp_folder.h"

namespace kelvo {
namespace {

constexpr int kKeys = 300;
constexpr int kKills = 50;

std::string Key(int i) { return "Key" + std::to_string(i); }

// Every key carries the generation of the save that wrote it, so a file
// that mixes two saves shows up too.
[[noreturn]] void SaveForever(const std::string& path) {
    for (int generation = 1;; ++generation) {
        IniFile ini(path);
        std::string value = std::to_string(generation) + std::string(150, 'v');
        ini.Change([&](IniDocument& doc) {
            for (int i = 0; i < kKeys; ++i) doc.WriteString("Main", Key(i), value);
        });
    }
}

TEST(IniCrashSafety, kill_during_saves_leaves_a_whole_file) {
    TempFolder folder;
    const std::string path = folder.File("chat.ini");
    {
        IniFile ini(path);
        ASSERT_TRUE(ini.Change([](IniDocument& doc) {
            for (int i = 0; i < kKeys; ++i) doc.WriteString("Main", Key(i), "0");
        }));
    }
    std::mt19937 random(12345);
    for (int kill = 0; kill < kKills; ++kill) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) SaveForever(path);
        ::usleep(std::uniform_int_distribution<unsigned>(0, 20000)(random));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);

        IniFile after(path);
        ASSERT_EQ(after.State(), FileRead::Loaded) << "kill " << kill;
        std::string first = after.Document().ReadString("Main", Key(0), "<missing>");
        for (int i = 0; i < kKeys; ++i)
            ASSERT_EQ(after.Document().ReadString("Main", Key(i), "<missing>"), first) << "kill " << kill << " key " << i;
    }
}

} // namespace
} // namespace kelvo
