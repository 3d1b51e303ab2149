// The real `update` executable, copied into a folder with fixture files and
// started from another working folder, as the update script starts it.

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/IniFile.h"
#include "platform/temp_folder.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

// Runs the real program on small ini files and checks its exit code, its error output and the
// files it leaves. A test writes chat.ini, delchat.ini and newchat.ini as it needs them, and
// RunUpdate copies the program beside them, starts it and collects the result in an UpdateRun. The
// program works in two phases, first the removals listed in delchat.ini, then the additions from
// newchat.ini, and the expected texts depend on that order. An exit code of -1 means that the pipe
// could not be made or that the program did not exit by itself.
struct UpdateRun {
    int exitCode = -1;
    std::string errors;
};

// Runs the copy of `update` in `folder`; `fileSizeLimit` bounds the size of
// any file it writes (a disk that fills up part-way).
UpdateRun RunUpdate(const TempFolder& folder, rlim_t fileSizeLimit = RLIM_INFINITY) {
    // Copied by the test process, before the child sets its file-size limit, so the limit cannot
    // cut the program short.
    fs::copy_file(UPDATE_BINARY, folder.File("update"), fs::copy_options::overwrite_existing);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return UpdateRun{};
    pid_t child = ::fork();
    // The child leaves through exec or _exit, so the test framework's exit handlers and buffered
    // output do not run a second time in it. Codes 120 and 121 tell a failed chdir and a failed
    // exec from the codes of the program itself.
    if (child == 0) {
        ::dup2(pipeFds[1], STDERR_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        // From "/" a relative path would miss the fixture files, so the program has to find them
        // by its own location.
        if (::chdir("/") != 0) ::_exit(120);
        if (fileSizeLimit != RLIM_INFINITY) {
            ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of killing
            // Set in the child alone; both the limit and the ignored signal carry over through
            // exec.
            rlimit limit{fileSizeLimit, fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::string exe = folder.File("update");
        ::execl(exe.c_str(), "update", static_cast<char*>(nullptr));
        ::_exit(121);
    }
    ::close(pipeFds[1]);
    // The parent has closed its copy of the write end by now, without which the read below would
    // never see the end of the output. Reading comes before waitpid, because a child that fills
    // the pipe would block while the parent waits for it.
    UpdateRun run;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) run.errors.append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

struct MergeCase {
    const char* name;
    // An empty optional means that the file is not written at all, which is not the same as an
    // empty file.
    std::optional<std::string> chat, delchat, newchat;
    std::optional<std::string> expected;  // chat.ini afterwards; none: no file
};

class UpdateMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(UpdateMerge, brings_chat_ini_to_the_expected_text) {
    const MergeCase& c = GetParam();
    TempFolder folder;
    if (c.chat) folder.Write("chat.ini", *c.chat);
    if (c.delchat) folder.Write("delchat.ini", *c.delchat);
    if (c.newchat) folder.Write("newchat.ini", *c.newchat);
    UpdateRun run = RunUpdate(folder);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    // A successful run must also be silent on the error stream.
    EXPECT_EQ(run.errors, "");
    if (c.expected)
        EXPECT_EQ(folder.Read("chat.ini"), *c.expected);
    else
        EXPECT_FALSE(fs::exists(folder.File("chat.ini")));
}

// In key_in_both_files the removal takes out SingleLineH=25, so the addition finds the key missing
// and appends 30 at the end of [Main], after FormH. A key that stays keeps its old value: in
// names_match the present on_x=1 wins over ON_X=0, and the header keeps its spelling [SOUNDS].
// Quotes around an added value are dropped, and a file that needs no change keeps its bare line
// feeds.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateMerge,
    ::testing::Values(
        MergeCase{"empty_section_removes_whole_section",
                  "[Main]\r\na=1\r\n[Topics]\r\nMain=x\r\nMain_time=1\r\n[B]\r\nb=2\r\n", "[Topics]\r\n", std::nullopt,
                  "[Main]\r\na=1\r\n[B]\r\nb=2\r\n"},
        MergeCase{"listed_key_removes_only_that_key", "[Main]\r\nChanelHotNik=1\r\nFormH=5\r\n",
                  "[Main]\r\nChanelHotNik=\r\n", std::nullopt, "[Main]\r\nFormH=5\r\n"},
        MergeCase{"absent_key_changes_nothing", "[Main]\nFormH=5\n", "[Main]\r\nNope=\r\n[Gone]\r\n", std::nullopt,
                  "[Main]\nFormH=5\n"},
        MergeCase{"adds_missing_key_and_keeps_present_one", "[Main]\r\nFormH=5\r\n",
                  std::nullopt, "[Main]\r\nMultiLineH=60\r\nFormH=1\r\n", "[Main]\r\nFormH=5\r\nMultiLineH=60\r\n"},
        MergeCase{"key_in_both_files_gets_the_new_value", "[Main]\r\nSingleLineH=25\r\nFormH=5\r\n",
                  "[Main]\r\nSingleLineH=\r\n", "[Main]\r\nSingleLineH=30\r\n",
                  "[Main]\r\nFormH=5\r\nSingleLineH=30\r\n"},
        MergeCase{"new_section_is_created_with_all_its_keys", "[Main]\r\nx=1\r\n", std::nullopt,
                  "[BELLS]\r\n1=ring.wav\r\n2=\"two words.wav\"\r\n",
                  "[Main]\r\nx=1\r\n[BELLS]\r\n1=ring.wav\r\n2=two words.wav\r\n"},
        MergeCase{"names_match_without_regard_to_case", "[SOUNDS]\r\nMute=1\r\non_x=1\r\n",
                  "[sounds]\r\nmute=\r\n", "[Sounds]\r\nON_X=0\r\n", "[SOUNDS]\r\non_x=1\r\n"},
        MergeCase{"missing_chat_ini_is_created_by_additions", std::nullopt, "[Topics]\r\n[Main]\r\nx=\r\n",
                  "[Main]\r\nFormH=5\r\n", "[Main]\r\nFormH=5\r\n"},
        MergeCase{"missing_instruction_files_change_nothing", "[Main]\nx=1\n", std::nullopt, std::nullopt,
                  "[Main]\nx=1\n"},
        MergeCase{"nothing_at_all_creates_nothing", std::nullopt, "[Topics]\r\n", std::nullopt, std::nullopt},
        // A byte-order mark left by a text editor hides no section.
        MergeCase{"byte_order_mark_hides_no_section", "\xEF\xBB\xBF[Main]\r\nFormH=5\r\nx=1\r\n",
                  "[Main]\r\nx=\r\n", "[Main]\r\nFormH=1\r\ny=2\r\n",
                  "\xEF\xBB\xBF[Main]\r\nFormH=5\r\ny=2\r\n"}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

TEST(UpdateFailure, chat_ini_that_cannot_be_written_stops_with_exit_code_one) {
    // As root no permission stops a write, so chat.ini is a folder here.
    TempFolder folder;
    fs::create_directory(folder.File("chat.ini"));
    folder.Write("newchat.ini", "[Main]\r\nFormH=5\r\n");
    UpdateRun run = RunUpdate(folder);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, "Unable to write to " + folder.File("chat.ini") + "\n");
    EXPECT_TRUE(fs::is_directory(folder.File("chat.ini")));
}

TEST(UpdateFailure, failed_write_keeps_the_phases_made_before_it) {
    // A file-size limit fails the write that would make chat.ini too big:
    // the additions, after the removals went through.
    TempFolder folder;
    // The removals leave 17 bytes, well under the limit of 2048, so the first phase succeeds. The
    // 3000 characters of B then break the limit, and neither A nor C arrives: a phase is written
    // whole or not at all.
    folder.Write("chat.ini", "[Main]\r\nFormH=5\r\n[Old]\r\nbig=" + std::string(3000, 'o') + "\r\n");
    folder.Write("delchat.ini", "[Old]\r\n");
    folder.Write("newchat.ini", "[Main]\r\nA=1\r\nB=" + std::string(3000, 'b') + "\r\nC=3\r\n");
    UpdateRun run = RunUpdate(folder, 2048);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, "Unable to write to " + folder.File("chat.ini") + "\n");
    EXPECT_EQ(folder.Read("chat.ini"), "[Main]\r\nFormH=5\r\n");
    int files = 0;
    // The four are chat.ini, delchat.ini, newchat.ini and the copied program.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder.Path())) ++files;
    EXPECT_EQ(files, 4) << "no temporary file stays behind";
}

TEST(UpdateFailure, read_only_chat_ini_is_not_written_and_the_failure_is_reported) {
    TempFolder folder;
    folder.Write("chat.ini", "[Main]\r\nFormH=5\r\n");
    ::chmod(folder.File("chat.ini").c_str(), 0444);
    // Replacing a file by a rename asks for rights on the folder, not on the file, so mode 0444
    // would not stop it by itself. The program has to notice the mode and refuse.
    folder.Write("newchat.ini", "[Main]\r\nMultiLineH=60\r\n");
    UpdateRun run = RunUpdate(folder);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, "Unable to write to " + folder.File("chat.ini") + "\n");
    EXPECT_EQ(folder.Read("chat.ini"), "[Main]\r\nFormH=5\r\n");
}

TEST(UpdateWrites, chat_ini_behind_a_symbolic_link_is_merged_where_it_lies) {
    TempFolder folder;
    fs::create_directory(folder.File("settings"));
    folder.Write("settings/chat.ini", "[Main]\r\nFormH=5\r\n");
    // The target is relative to the link's own folder. A rename onto the link would put a plain
    // file in its place and leave settings/chat.ini as it was, so both are checked.
    fs::create_symlink("settings/chat.ini", folder.File("chat.ini"));
    folder.Write("newchat.ini", "[Main]\r\nMultiLineH=60\r\n");
    UpdateRun run = RunUpdate(folder);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(fs::is_symlink(folder.File("chat.ini")));
    EXPECT_EQ(folder.Read("settings/chat.ini"), "[Main]\r\nFormH=5\r\nMultiLineH=60\r\n");
}

// Each phase reaches chat.ini as one replacement, however many keys it
// changes: counted as the renames onto chat.ini that the folder sees.
TEST(UpdateWrites, chat_ini_is_written_once_per_phase) {
    TempFolder folder;
    folder.Write("chat.ini", "[Main]\r\nFormH=5\r\nMute=1\r\n[Old]\r\na=1\r\n");
    folder.Write("delchat.ini", "[Old]\r\n[Main]\r\nMute=\r\n");
    std::string additions = "[New]\r\n";
    for (int i = 0; i < 1000; ++i) additions += "k" + std::to_string(i) + "=v\r\n";
    folder.Write("newchat.ini", additions);
    // Watching starts after the fixture files are written, so their creation is not counted.
    // Non-blocking, because the read loop below ends when the queue is empty instead of waiting
    // for more.
    int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // A move's two halves alternate, so no two events in a row are alike
    // (the kernel folds those into one).
    ASSERT_GE(::inotify_add_watch(watch, folder.Path().c_str(), IN_MOVED_FROM | IN_MOVED_TO), 0);
    UpdateRun run = RunUpdate(folder);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    int replacements = 0;
    // The bytes are read as inotify_event records, hence the alignment. A record is the fixed
    // header plus len bytes of name, and the step to the next one must add both.
    alignas(inotify_event) char buffer[65536];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* p = buffer; p < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            if ((event->mask & IN_MOVED_TO) && event->len > 0 && std::string(event->name) == "chat.ini")
                ++replacements;
            p += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    // One for the removals, though they touch two sections, and one for the thousand additions.
    // The key count after it shows that the low number does not come from lost keys.
    EXPECT_EQ(replacements, 2);
    EXPECT_EQ(IniFile(folder.File("chat.ini")).Document().KeyNames("New").size(), 1000u);
}

} // namespace
} // namespace kelvo
