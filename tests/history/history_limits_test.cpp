// What the store shares and what it may take: two programs writing one
// file keep every line, the file stays under its size while lines come,
// a disk short of room holds the lines back until it has room again, and
// a search tells how many lines match and hands them out page by page.

#include "history/HistoryStore.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "history/history_fixture.h"

namespace kelvo {
namespace {

std::set<std::string> Texts(HistoryStore& store, const HistoryPlace& place) {
    std::set<std::string> texts;
    for (const StoredLine& stored : store.LastLines(place, 1'000'000).value) texts.insert(stored.line.plainText);
    return texts;
}

// Two copies of the program on one file, each flooding in passes on its
// own thread, as two windows would: each keeps every line, and an own
// message whose id the other copy took is still confirmed.
TEST_F(HistoryOnDisk, two_stores_on_one_file_both_keep_every_line) {
    constexpr int kLines = 400, kPass = 20;
    auto first = OpenStore();
    auto second = OpenStore();
    ASSERT_TRUE(first && second);
    std::atomic<int> faults{0};
    for (HistoryStore* store : {first.get(), second.get()})
        store->WriteFailed = [&](const HistoryStatus&) { ++faults; };
    const HistoryPlace bob = HistoryPlace::Private("bob", "192.0.2.8");
    int64_t sentBySecond = 0;
    auto flood = [&](HistoryStore& store, const std::string& who) {
        for (int n = 0; n < kLines;) {
            for (int i = 0; i < kPass; ++i, ++n) {
                HistoryLine line = ChannelLine("Main", who + " " + std::to_string(n));
                const int64_t id = store.Append(line);
                EXPECT_GT(id, 0);
            }
            store.Submit();
            std::this_thread::yield();
        }
    };
    std::thread other([&] { flood(*first, "first"); });
    flood(*second, "second");
    // Both took the ids after the same lines: one of them gives way.
    HistoryLine sent = ChannelLine("x", "to bob");
    sent.kind = HistoryKind::PrivateOut;
    sent.place = bob;
    sent.delivery = Delivery::Sent;
    sentBySecond = second->Append(sent);
    other.join();
    first->Append(ChannelLine("Main", "first last"));
    ASSERT_TRUE(first->Flush().Ok());
    ASSERT_TRUE(second->Flush().Ok());
    second->SetDelivery(sentBySecond, Delivery::Delivered);
    ASSERT_TRUE(second->Flush().Ok());
    first.reset();
    second.reset();

    auto store = OpenStore();
    const std::set<std::string> texts = Texts(*store, HistoryPlace::Channel("Main"));
    EXPECT_EQ(texts.size(), 2u * kLines + 1);
    for (int n = 0; n < kLines; ++n) {
        EXPECT_TRUE(texts.count("<ann> first " + std::to_string(n))) << n;
        EXPECT_TRUE(texts.count("<ann> second " + std::to_string(n))) << n;
    }
    const auto talk = store->LastLines(bob, 10).value;
    ASSERT_EQ(talk.size(), 1u);
    EXPECT_EQ(talk[0].line.delivery, Delivery::Delivered);
    EXPECT_EQ(faults.load(), 0) << "a writer waits for the other's commit; it does not fail";
}

// The same on an older file whose ids the store did not give: a second
// program adds lines between two passes of this one.
TEST_F(HistoryOnDisk, lines_another_program_added_since_the_open_are_kept_beside_the_new_ones) {
    OpenStore()->Append(ChannelLine("Main", "before"));
    auto store = OpenStore();
    store->Append(ChannelLine("Main", "mine 1"));
    {
        auto other = OpenStore();
        other->Append(ChannelLine("Main", "theirs"));
        ASSERT_TRUE(other->Flush().Ok());
    }
    store->Append(ChannelLine("Main", "mine 2"));
    ASSERT_TRUE(store->Flush().Ok());
    std::vector<std::string> order;
    for (const StoredLine& stored : store->LastLines(HistoryPlace::Channel("Main"), 10).value)
        order.push_back(stored.line.plainText);
    EXPECT_EQ(order, (std::vector<std::string>{"<ann> before", "<ann> theirs", "<ann> mine 1", "<ann> mine 2"}));
}

int64_t UsedBytes(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    int64_t pages = 0, free = 0, size = 0;
    auto read = [&](const char* sql, int64_t& value) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        if (sqlite3_step(statement) == SQLITE_ROW) value = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    };
    read("PRAGMA page_count", pages);
    read("PRAGMA freelist_count", free);
    read("PRAGMA page_size", size);
    sqlite3_close(db);
    return (pages - free) * size;
}

// Lines keep coming, as in a flood that lasts: the oldest leave while the
// program runs, the file stops growing, the newest are all there.
TEST_F(HistoryOnDisk, the_size_cap_removes_the_oldest_lines_while_lines_come) {
    constexpr int64_t kCap = 2 * 1024 * 1024;
    HistoryLimits limits;
    limits.MaxFileBytes = kCap;
    auto opened = HistoryStore::Open(Path(), limits);
    ASSERT_TRUE(opened.Ok()) << opened.status.detail;
    HistoryStore& store = *opened.value;
    constexpr int kLines = 12'000, kPass = 100;
    int64_t largestFile = 0;
    for (int n = 0; n < kLines;) {
        for (int i = 0; i < kPass; ++i, ++n)
            store.Append(ChannelLine("Main", "line " + std::to_string(n) + " " + std::string(400, 'a' + n % 26)));
        ASSERT_TRUE(store.Flush().Ok());
        std::error_code ec;
        largestFile = std::max<int64_t>(largestFile, std::filesystem::file_size(Path(), ec));
    }
    EXPECT_GT(store.CappedCount(), 0u);
    EXPECT_LE(UsedBytes(Path()), kCap + 256 * 1024) << "at most a pass over the cap";
    EXPECT_LT(largestFile, 2 * kCap) << "the freed pages take the new lines";
    const auto newest = store.LastLines(HistoryPlace::Channel("Main"), 1000).value;
    ASSERT_EQ(newest.size(), 1000u);
    EXPECT_EQ(newest.back().line.plainText.substr(0, 16), "<ann> line 11999");
    EXPECT_TRUE(store.Search("line", 1).Ok());
    EXPECT_LT(store.CountMatches("line").value, kLines) << "the oldest left the search too";
    EXPECT_EQ(store.CountMatches("line").value + static_cast<int64_t>(store.CappedCount()), kLines);
}

// The disk's last free room is not the history's: with less than the
// margin free, batches wait in memory and are written once there is room.
TEST_F(HistoryOnDisk, a_disk_short_of_room_holds_the_lines_until_it_has_room) {
    std::atomic<int64_t> freeBytes{1024 * 1024};
    HistoryLimits limits;
    limits.DiskMarginBytes = 64 * 1024 * 1024;
    limits.FreeBytes = [&](const std::string&) { return freeBytes.load(); };
    auto opened = HistoryStore::Open(Path(), limits);
    ASSERT_TRUE(opened.Ok()) << opened.status.detail;
    HistoryStore& store = *opened.value;
    std::atomic<int> failed{0}, resumed{0};
    store.WriteFailed = [&](const HistoryStatus& status) {
        EXPECT_EQ(status.fault, HistoryFault::DiskFull);
        ++failed;
    };
    store.WriteResumed = [&] { ++resumed; };
    for (int i = 0; i < 30; ++i) store.Append(ChannelLine("Main", "held " + std::to_string(i)));
    EXPECT_EQ(store.Flush().fault, HistoryFault::DiskFull);
    for (int i = 30; i < 50; ++i) store.Append(ChannelLine("Main", "held " + std::to_string(i)));
    store.Retry();
    EXPECT_EQ(store.Flush().fault, HistoryFault::DiskFull);
    EXPECT_EQ(store.PendingCount(), 50u);
    EXPECT_EQ(resumed.load(), 0);

    freeBytes = int64_t{1} << 40;
    store.Retry();
    ASSERT_TRUE(store.Flush().Ok());
    EXPECT_EQ(resumed.load(), 1);
    EXPECT_GE(failed.load(), 2);
    EXPECT_EQ(store.PendingCount(), 0u);
    EXPECT_EQ(Texts(store, HistoryPlace::Channel("Main")).size(), 50u);
}

TEST_F(HistoryOnDisk, a_search_counts_every_match_and_pages_through_them_newest_first) {
    auto store = OpenStore();
    constexpr int kLines = 1'050;
    for (int n = 0; n < kLines; ++n)
        store->Append(ChannelLine("Main", (n % 3 == 0 ? "alpha " : "beta ") + std::to_string(n)));
    EXPECT_EQ(store->CountMatches("alpha").value, 350);
    EXPECT_EQ(store->CountMatches("beta").value, 700);
    EXPECT_EQ(store->CountMatches("gamma").value, 0);
    EXPECT_EQ(store->CountMatches("").value, 0);
    std::vector<int64_t> ids;
    int64_t before = 0;
    for (;;) {
        auto page = store->Search("alpha", 100, before);
        ASSERT_TRUE(page.Ok()) << page.status.detail;
        for (const SearchHit& hit : page.value) ids.push_back(hit.id);
        if (page.value.size() < 100) break;
        before = page.value.back().id;
    }
    ASSERT_EQ(ids.size(), 350u);
    EXPECT_TRUE(std::is_sorted(ids.rbegin(), ids.rend())) << "newest first, no hit twice";
    EXPECT_EQ(std::set<int64_t>(ids.begin(), ids.end()).size(), 350u);
}

} // namespace
} // namespace kelvo
