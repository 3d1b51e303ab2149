// The self-update's pieces that run inside the program: its settings, the
// choice of copies that update themselves, the help page, the writing of
// the update's files before anything starts, and the detached start. The
// update itself, with the launcher running, is self_update_e2e.py.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/IniFile.h"
#include "platform/temp_folder.h"
#include "update/HelpPage.h"
#include "update/LaunchDetached.h"
#include "update/SelfUpdate.h"
#include "update/UpdateSettings.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

// Tests in this group work on a temporary folder, call one piece of the update and then compare
// what it returned with what is on disk or in /proc. Snapshot maps each path below the folder to
// its contents, or to "/" for anything that is not a regular file, so two equal snapshots mean
// that nothing was added, removed or changed. The refusal tests take one before and one after the
// start. StatusLine does the same service for the launch tests, by reading a field of the started
// process.
std::map<std::string, std::string> Snapshot(const TempFolder& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder.Path()))
        files[entry.path().string()] = entry.is_regular_file() ? folder.Read(fs::relative(entry.path(), folder.Path())) : "/";
    return files;
}

TEST(UpdateSettings, defaults_name_no_server_and_the_projects_key) {
    UpdateSettings none = ReadUpdateSettings(IniDocument{});
    EXPECT_EQ(none.Server, "");
    EXPECT_EQ(none.PublicKey, kProjectUpdateKey);
    EXPECT_TRUE(IsUsableUpdateKey(kProjectUpdateKey));

    // Section and key are spelled in other cases here than in the refusal cases below, so the
    // lookup has to ignore case. The value keeps the first 59 characters of the built-in key and
    // ends in "A"; it must come back exactly as written.
    IniDocument ini = IniDocument::Parse("[update]\r\nserver=ftp.lan:2121\r\nPUBLICKEY=" +
                                         std::string(kProjectUpdateKey.substr(0, 59)) + "A\r\n");
    UpdateSettings set = ReadUpdateSettings(ini);
    EXPECT_EQ(set.Server, "ftp.lan:2121");
    EXPECT_EQ(set.PublicKey, std::string(kProjectUpdateKey.substr(0, 59)) + "A");
}

TEST(UpdateSettings, only_plain_hosts_and_ed25519_keys_are_usable) {
    struct Server {
        const char* text;
        bool usable;
    };
    // Ports 0 and 65536 lie just outside the valid 1 to 65535, and a colon with no port after it
    // is refused as well. An IPv6 address needs its brackets, both of them, so that its own colons
    // are not mistaken for the one before the port.
    for (const Server& s : {Server{"ftp.example.org", true}, Server{"192.0.2.7", true}, Server{"host:2121", true},
                            Server{"[2001:db8::1]", true}, Server{"[2001:db8::1]:21", true}, Server{"", false},
                            Server{"-oops", false}, Server{"host:0", false}, Server{"host:65536", false},
                            Server{"host/path", false}, Server{"user@host", false}, Server{"host name", false},
                            Server{"host\nline", false}, Server{"[::1", false}, Server{"host:", false}})
        EXPECT_EQ(IsUsableUpdateServer(s.text), s.usable) << s.text;

    // One character too few, one too many, then two keys of the right length: one with its first
    // 16 characters exchanged, one with a line break in place of character 30. A check of the
    // length alone would let the last two through.
    std::string key(kProjectUpdateKey);
    EXPECT_FALSE(IsUsableUpdateKey(key.substr(1)));
    EXPECT_FALSE(IsUsableUpdateKey(key + "A"));
    EXPECT_FALSE(IsUsableUpdateKey("MCowBQYDK2VwAyEB" + key.substr(16)));  // not an Ed25519 key
    EXPECT_FALSE(IsUsableUpdateKey(key.substr(0, 30) + "\n" + key.substr(31)));
}

TEST(SelfUpdate, only_a_writable_portable_copy_updates_itself) {
    TempFolder folder;
    fs::create_directories(folder.File("portable"));
    fs::create_directories(folder.File("usr/bin"));
    fs::create_directories(folder.File("usr/share/kelvo"));
    // The settings folder comes first and the program's folder second. Equal folders are not
    // enough: usr/bin has usr/share/kelvo beside it, which marks an installed copy, and "missing"
    // was never created.
    EXPECT_TRUE(UpdatesItself(folder.File("portable"), folder.File("portable")));
    EXPECT_FALSE(UpdatesItself(folder.File("user"), folder.File("portable"))) << "settings kept elsewhere";
    EXPECT_FALSE(UpdatesItself(folder.File("usr/bin"), folder.File("usr/bin"))) << "an install, even writable";
    EXPECT_FALSE(UpdatesItself(folder.File("missing"), folder.File("missing")));
}

TEST(HelpPage, russian_has_its_page_every_other_language_the_english_one) {
    EXPECT_EQ(HelpPageFile("russian.lng"), "help/help.html");
    EXPECT_EQ(HelpPageFile("Russian.LNG"), "help/help.html");
    EXPECT_EQ(HelpPageFile("english.lng"), "help/help_en.html");
    EXPECT_EQ(HelpPageFile("ukrainian.lng"), "help/help_en.html");

    TempFolder folder;
    folder.Write("chat.ini", "");
    fs::create_directories(folder.File("usr/bin"));
    fs::create_directories(folder.File("usr/share/kelvo/help"));
    folder.Write("usr/share/kelvo/help/help.html", "ru");
    // The user folder has no page yet, so the search goes on to share/kelvo next to the program's
    // bin folder. For English the answer is empty although the Russian page is there: one
    // language's page does not stand in for another's. Once the user folder has its own page, that
    // one wins.
    EXPECT_EQ(FindHelpPage(folder.File("user"), folder.File("usr/bin"), "russian.lng"),
              folder.File("usr/share/kelvo/help/help.html"));
    EXPECT_EQ(FindHelpPage(folder.File("user"), folder.File("usr/bin"), "english.lng"), "");
    fs::create_directories(folder.File("user/help"));
    folder.Write("user/help/help.html", "own");
    EXPECT_EQ(FindHelpPage(folder.File("user"), folder.File("usr/bin"), "russian.lng"), folder.File("user/help/help.html"));
}

// The names go by position, so they must stay in the order of the values given to the suite below.
// A fourth case needs a fourth name here, or the index runs past the array. GoogleTest accepts
// letters, digits and underscores in them.
std::string RefusalName(const ::testing::TestParamInfo<std::pair<const char*, SelfUpdateStatus>>& info) {
    static const char* const kNames[] = {"no_server", "server_with_a_blank", "not_a_key"};
    return kNames[info.index];
}

class SelfUpdateRefusal : public ::testing::TestWithParam<std::pair<const char*, SelfUpdateStatus>> {};

TEST_P(SelfUpdateRefusal, settings_it_cannot_use_write_nothing) {
    // What the window reads before its question (and what a No leaves):
    // the settings and the kind of copy; neither writes a file.
    TempFolder folder;
    folder.Write("chat.ini", GetParam().first);
    folder.Write("kelvo", "program");
    const auto before = Snapshot(folder);
    IniFile chat(folder.File("chat.ini"));
    SelfUpdateRequest request{folder.Path(), ::getpid(), ReadUpdateSettings(chat.Document()), "russian.lng"};
    EXPECT_TRUE(UpdatesItself(folder.Path(), folder.Path()));
    EXPECT_EQ(Snapshot(folder), before);

    SelfUpdateResult result = StartSelfUpdate(request);
    EXPECT_EQ(result.Status, GetParam().second);
    // A launcher id of -1 means that no process was started.
    EXPECT_EQ(result.LauncherPid, -1);
    EXPECT_EQ(Snapshot(folder), before);
}

// Without an [Update] section the server is empty, which is reported as NoServer and not as an
// unusable setting. The last case has a good server, so its refusal comes from the key.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelfUpdateRefusal,
    ::testing::Values(std::pair{"[Main]\r\nFormH=5\r\n", SelfUpdateStatus::NoServer},
                      std::pair{"[Update]\r\nServer=\"a b\"\r\n", SelfUpdateStatus::UnusableSettings},
                      std::pair{"[Update]\r\nServer=ftp.lan\r\nPublicKey=not a key\r\n",
                                SelfUpdateStatus::UnusableSettings}),
    RefusalName);

TEST(SelfUpdate, a_file_that_cannot_be_written_takes_the_others_with_it) {
    TempFolder folder;
    // This file exists before the start, so its absence afterwards proves a removal and not merely
    // that it was never written. The folder in the way of kelvoupload.txt makes that write fail,
    // and it must survive the clean-up.
    folder.Write("kelvo.sh", "a launcher from an earlier attempt");
    fs::create_directory(folder.File("kelvoupload.txt"));  // in the way of the transfer settings
    SelfUpdateRequest request{folder.Path(), ::getpid(), UpdateSettings{"ftp.lan", std::string(kProjectUpdateKey)},
                              "russian.lng"};
    SelfUpdateResult result = StartSelfUpdate(request);
    EXPECT_EQ(result.Status, SelfUpdateStatus::CannotCreateFile);
    EXPECT_EQ(result.Path, folder.File("kelvoupload.txt"));
    EXPECT_FALSE(fs::exists(folder.File("kelvo.sh")));
    EXPECT_FALSE(fs::exists(folder.File("kelvoupload.sh")));
    EXPECT_TRUE(fs::is_directory(folder.File("kelvoupload.txt")));
}

// Returns the value of one field, or an empty string if the field is not found. The search
// includes the line break before the name, so a name inside another line does not match. For
// "SigBlk" the match is 8 characters long, the name's 6 plus the line break and the colon, hence
// the + 2.
std::string StatusLine(long pid, const std::string& name) {
    std::string status;
    ReadWholeFile("/proc/" + std::to_string(pid) + "/status", status);
    std::size_t at = status.find("\n" + name + ":");
    if (at == std::string::npos) return {};
    std::size_t start = status.find_first_not_of(" \t", at + name.size() + 2);
    return status.substr(start, status.find('\n', start) - start);
}

TEST(LaunchDetached, starts_in_its_own_session_with_nothing_of_the_starter) {
    TempFolder folder;
    // Opened without O_CLOEXEC, so it would pass through exec into the started program unless the
    // launch closes it.
    int inherited = ::open("/dev/null", O_RDONLY);  // as the program's sockets would be
    ASSERT_GE(inherited, 3);
    // A blocked signal and an ignored one both survive fork and exec, so the launch has to reset
    // them for the new program. The test restores its own state before the first assertion on the
    // result, as a failed ASSERT returns at once and would leave SIGTERM blocked for later tests.
    sigset_t block, previous;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &block, &previous);
    ::signal(SIGPIPE, SIG_IGN);

    LaunchResult launched = LaunchDetached({"/bin/sleep", "30"}, folder.Path());

    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::close(inherited);
    ASSERT_GT(launched.pid, 0) << launched.error;
    const std::string proc = "/proc/" + std::to_string(launched.pid);
    // The leader of a session has a session id equal to its own process id.
    EXPECT_EQ(::getsid(static_cast<pid_t>(launched.pid)), launched.pid);
    EXPECT_EQ(fs::read_symlink(proc + "/cwd"), fs::path(folder.Path()));
    // The started program opens files of its own while it starts (sleep
    // reads the locale); an inherited descriptor would stay, so look until
    // only the three standard ones are left, for at most two seconds.
    const std::vector<std::string> standard{"0 /dev/null", "1 /dev/null", "2 /dev/null"};
    std::vector<std::string> files;
    for (int attempt = 0; attempt < 200; ++attempt) {
        files.clear();
        // A descriptor may close between the listing and the reading of its link; with an error
        // code that gives an empty target instead of an exception.
        std::error_code gone;
        for (const auto& fd : fs::directory_iterator(proc + "/fd"))
            files.push_back(fd.path().filename().string() + " " + fs::read_symlink(fd.path(), gone).string());
        // The directory lists descriptors in no promised order, and the comparison needs one.
        std::sort(files.begin(), files.end());
        if (files == standard) break;
        ::usleep(10 * 1000);
    }
    EXPECT_EQ(files, standard);
    // These masks are hexadecimal with one bit per signal. A SIGTERM (15) still blocked would show
    // as 0000000000004000, a SIGPIPE (13) still ignored as 0000000000001000.
    EXPECT_EQ(StatusLine(launched.pid, "SigBlk"), "0000000000000000");
    EXPECT_EQ(StatusLine(launched.pid, "SigIgn"), "0000000000000000");
    ::kill(static_cast<pid_t>(launched.pid), SIGKILL);
}

TEST(LaunchDetached, a_program_that_cannot_start_is_reported) {
    TempFolder folder;
    // The working folder exists here, so the failure comes from exec. The second launch turns this
    // round, with a folder that does not exist, and the error text names the step that failed.
    LaunchResult missing = LaunchDetached({folder.File("no-such-program")}, folder.Path());
    EXPECT_EQ(missing.pid, -1);
    EXPECT_EQ(missing.error, "exec: No such file or directory");
    LaunchResult noFolder = LaunchDetached({"/bin/true"}, folder.File("no-such-folder"));
    EXPECT_EQ(noFolder.pid, -1);
    EXPECT_EQ(noFolder.error, "working folder: No such file or directory");
}

} // namespace
} // namespace kelvo
