// Faults of the world around the store: a writer killed in a flood, a folder
// it may not write, a disk that fills. The store answers each with a value
// and the file stays readable with every line that was flushed.

#include "history/HistoryStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "history/HistoryFile.h"
#include "history/history_fixture.h"

namespace kelvo {
namespace {

// Runs `body` in a child process; its result comes back as the exit code.
int InChild(const std::function<int()>& body) {
    pid_t child = ::fork();
    if (child == 0) ::_exit(body());
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

constexpr int kPass = 50; // lines per event-loop pass

// How the flooding window hands its passes over: waiting for each commit
// (Flush), or not waiting, as the window does (Submit).
enum class HandOver { Flush, Submit };

// What the writer had committed and what had been handed to it, in lines
// of this flood, as the flooding process last knew it.
struct Progress {
    int64_t committed = 0;
    int64_t handed = 0;
};

// Numbered lines, one hand-over per pass; its progress goes to `report`
// after each pass, and the store is never closed.
[[noreturn]] void FloodForever(const std::string& path, HandOver handOver, int report) {
    auto opened = HistoryStore::Open(path);
    if (!opened.Ok()) ::_exit(2);
    HistoryStore* store = opened.value.release(); // never closed: the kill ends it
    int64_t firstId = 0;
    for (int64_t n = 0;;) {
        for (int i = 0; i < kPass; ++i, ++n) {
            const int64_t id = store->Append(ChannelLine("Main", "line " + std::to_string(n)));
            if (n == 0) firstId = id;
        }
        Progress progress;
        progress.handed = n;
        if (handOver == HandOver::Flush) {
            if (!store->Flush().Ok()) ::_exit(3);
            progress.committed = n;
        } else {
            store->Submit();
            progress.committed = std::max<int64_t>(0, store->CommittedId() - firstId + 1);
            // The window has more to do in a pass than hand lines over; a
            // writer left far behind would drop lines.
            ::usleep(2000);
            if (store->DroppedCount() > 0) ::_exit(5);
        }
        if (::write(report, &progress, sizeof progress) != sizeof progress) ::_exit(4);
    }
}

// Every committed line is in the file, whole passes only, in order; what
// is lost is at most what the writer had not committed yet (with Flush
// after every pass, at most the pass that was being handed over).
TEST_F(HistoryOnDisk, a_writer_killed_in_a_flood_loses_only_what_was_not_committed) {
    std::mt19937 random(2026);
    int64_t keptBefore = 0;
    for (HandOver handOver : {HandOver::Flush, HandOver::Submit}) {
        const char* way = handOver == HandOver::Flush ? "flush" : "submit";
        for (int kill = 0; kill < 10; ++kill) {
            int pipeEnds[2];
            ASSERT_EQ(::pipe(pipeEnds), 0);
            pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(pipeEnds[0]);
                FloodForever(Path(), handOver, pipeEnds[1]);
            }
            ::close(pipeEnds[1]);
            Progress progress, read;
            // Wait for the first pass, then let it run a little longer.
            ASSERT_EQ(::read(pipeEnds[0], &progress, sizeof progress), static_cast<ssize_t>(sizeof progress));
            ::usleep(std::uniform_int_distribution<unsigned>(0, 30000)(random));
            ::kill(child, SIGKILL);
            while (::read(pipeEnds[0], &read, sizeof read) == static_cast<ssize_t>(sizeof read)) progress = read;
            ::close(pipeEnds[0]);
            int status = 0;
            ::waitpid(child, &status, 0);
            ASSERT_TRUE(WIFSIGNALED(status)) << way << ": the writer stopped by itself: " << WEXITSTATUS(status);

            auto store = OpenStore();
            ASSERT_TRUE(store) << way << " kill " << kill;
            auto lines = store->LastLines(HistoryPlace::Channel("Main"), 1'000'000);
            ASSERT_TRUE(lines.Ok()) << lines.status.detail;
            const int64_t kept = static_cast<int64_t>(lines.value.size()) - keptBefore;
            EXPECT_GE(kept, progress.committed) << way << " kill " << kill;
            EXPECT_LE(kept, progress.handed + kPass) << way << " kill " << kill;
            EXPECT_EQ(kept % kPass, 0) << way << " kill " << kill;
            if (kept > 0) {
                EXPECT_EQ(lines.value.back().line.plainText, "<ann> line " + std::to_string(kept - 1))
                    << way << " kill " << kill;
            }
            keptBefore += kept;
        }
    }
}

// Runs `body` as a user who owns nothing here (nobody, when the tests run
// as root, for whom no folder is read-only).
int AsAnotherUser(const std::function<int()>& body) {
    return InChild([&] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 90;
        return body();
    });
}

TEST_F(HistoryOnDisk, a_folder_that_cannot_be_written_gives_a_fault) {
    ::chmod(folder.Path().c_str(), 0755);
    if (AsAnotherUser([&] { return ::access(folder.Path().c_str(), X_OK) == 0 ? 0 : 1; }) != 0)
        GTEST_SKIP() << "another user cannot reach " << folder.Path() << " (a folder above it is private)";
    // A new file, and a stored file whose folder takes no log beside it.
    for (bool existing : {false, true}) {
        if (existing) {
            OpenStore()->Append(ChannelLine("Main", "kept"));
            ::chmod(Path().c_str(), 0666);
        }
        const int fault = AsAnotherUser([&] {
            auto opened = HistoryStore::Open(Path());
            return static_cast<int>(opened.status.fault) + (opened.value ? 50 : 0);
        });
        EXPECT_EQ(fault, static_cast<int>(HistoryFault::ReadOnly)) << (existing ? "existing" : "new");
    }
    EXPECT_EQ(OpenStore()->LastLines(HistoryPlace::Channel("Main"), 10).value.size(), 1u);
}

TEST_F(HistoryOnDisk, a_full_disk_is_a_fault_of_flush_and_keeps_what_was_flushed) {
    int64_t flushedLines = 0;
    const int fault = InChild([&] {
        auto opened = HistoryStore::Open(Path());
        if (!opened.Ok()) return 80;
        HistoryStore& store = *opened.value;
        // A file size limit stands in for a full disk: writes past it fail.
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {2 * 1024 * 1024, 2 * 1024 * 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 81;
        for (int pass = 0; pass < 10000; ++pass) {
            for (int i = 0; i < kPass; ++i) store.Append(ChannelLine("Main", std::string(200, 'a' + i % 26)));
            HistoryStatus status = store.Flush();
            if (!status.Ok()) {
                // The queue is kept for a later flush, and a second try says the same.
                if (store.PendingCount() != static_cast<size_t>(kPass)) return 82;
                if (store.Flush().fault != status.fault) return 83;
                ::_exit(static_cast<int>(status.fault)); // no close: the process dies with the fault
            }
        }
        return 84;
    });
    EXPECT_EQ(fault, static_cast<int>(HistoryFault::DiskFull));
    auto store = OpenStore();
    ASSERT_TRUE(store);
    auto lines = store->LastLines(HistoryPlace::Channel("Main"), 1'000'000);
    ASSERT_TRUE(lines.Ok()) << lines.status.detail;
    flushedLines = static_cast<int64_t>(lines.value.size());
    EXPECT_GT(flushedLines, 0);
    EXPECT_EQ(flushedLines % kPass, 0);
    store->Append(ChannelLine("Main", "after the disk had room again"));
    EXPECT_TRUE(store->Flush().Ok());
}

TEST(HistoryFilePath, beside_the_settings_of_a_portable_or_an_installed_copy) {
    TempFolder root;
    const std::string portable = root.File("kelvo");
    const std::string bin = root.File("usr/bin");
    std::filesystem::create_directories(portable);
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(root.File("usr/share/kelvo"));
    const std::string user = "/home/ann/.local/share/kelvo";
    EXPECT_EQ(HistoryFilePath(portable, true, user), portable + "/history.sqlite");
    EXPECT_EQ(HistoryFilePath(portable, false, user), user + "/history.sqlite");
    EXPECT_EQ(HistoryFilePath(bin, true, user), user + "/history.sqlite"); // an install's bin, even writable
    EXPECT_EQ(HistoryFilePath(bin, false, ""), "");
}

} // namespace
} // namespace kelvo
