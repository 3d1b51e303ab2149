// The history store on a real file: what goes in comes back, per place and
// in order, reads go through the index, search finds words and never fails
// on what a user types, pruning and clearing remove what they should.

#include "history/HistoryStore.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "history/HistorySchema.h"
#include "history/SearchQuery.h"
#include "history/history_fixture.h"

namespace kelvo {
namespace {

// Both overloads keep the order of what they are given, so comparing their result with a list of
// ids checks the order as well as the membership.
std::vector<int64_t> Ids(const std::vector<StoredLine>& lines) {
    std::vector<int64_t> ids;
    for (const StoredLine& line : lines) ids.push_back(line.id);
    return ids;
}

std::vector<int64_t> Ids(const std::vector<SearchHit>& hits) {
    std::vector<int64_t> ids;
    for (const SearchHit& hit : hits) ids.push_back(hit.id);
    return ids;
}

// Writes one line of each listed kind, closes the store, and compares whole lines read through a
// second store, so what is compared has been through the file.
TEST_F(HistoryOnDisk, every_kind_of_line_comes_back_as_it_went_in_after_a_reopen) {
    const HistoryPlace main = HistoryPlace::Channel("Main");
    // These bytes are not valid UTF-8. A place name has to come back byte for byte, or the channel
    // could not be found again by its name.
    const HistoryPlace cyrillicChannel = HistoryPlace::Channel("\xCA\xE0\xED\xE0\xEB"); // Windows-1251
    const HistoryPlace bob = HistoryPlace::Private("bob", "192.0.2.8");
    const HistoryPlace console = HistoryPlace::ConsolePlace();
    struct KindCase {
        HistoryKind kind;
        HistoryPlace place;
        Delivery delivery;
    };
    const KindCase cases[] = {
        {HistoryKind::ChannelLine, main, Delivery::None},
        {HistoryKind::Topic, cyrillicChannel, Delivery::None},
        {HistoryKind::PrivateIn, bob, Delivery::None},
        {HistoryKind::PrivateOut, bob, Delivery::Sent},
        {HistoryKind::ToAllIn, bob, Delivery::None},
        {HistoryKind::ToAllOut, console, Delivery::Delivered},
        {HistoryKind::Bell, main, Delivery::None},
        {HistoryKind::Status, console, Delivery::None},
        {HistoryKind::Join, cyrillicChannel, Delivery::None},
        {HistoryKind::Leave, main, Delivery::None},
        {HistoryKind::Console, console, Delivery::None},
    };
    std::vector<StoredLine> written;
    {
        auto store = OpenStore();
        int n = 0;
        for (const KindCase& c : cases) {
            HistoryLine line;
            line.time = kNoon + n;
            line.kind = c.kind;
            line.place = c.place;
            line.senderNick = "\xC0\xED\xFF" + std::to_string(n); // Windows-1251 bytes
            line.senderAddress = "192.0.2." + std::to_string(n);
            // The length is given because the text holds a NUL: 2 + 6 + 4 characters, the NUL,
            // then 4 more make 17. Without it the string would end at "bold" and the test would
            // not show that markup survives a NUL.
            line.markup = std::string("#^FF0000bold\0zero", 17) + std::to_string(n);
            line.plainText = "line " + std::to_string(n) + " \xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82";
            line.delivery = c.delivery;
            const int64_t id = store->Append(line);
            ASSERT_GT(id, 0);
            if (!written.empty()) {
                // Ids must grow strictly in the order of the appends; the sort by id further down
                // relies on this to rebuild that order.
                EXPECT_GT(id, written.back().id);
            }
            written.push_back({id, line});
            ++n;
        }
        ASSERT_TRUE(store->Flush().Ok());
    }
    auto store = OpenStore();
    std::vector<StoredLine> read;
    // These are the four places the cases use. A place missing here would leave its lines out of
    // the comparison, so a case with a new place needs it added.
    for (const HistoryPlace& place : {main, cyrillicChannel, bob, console}) {
        auto lines = store->LastLines(place, 100);
        ASSERT_TRUE(lines.Ok()) << lines.status.detail;
        read.insert(read.end(), lines.value.begin(), lines.value.end());
    }
    // The lines were gathered place by place, while the written ones are in the order of their
    // appends. Sorting by id brings both into one order.
    std::sort(read.begin(), read.end(), [](const StoredLine& a, const StoredLine& b) { return a.id < b.id; });
    EXPECT_EQ(read, written);
    // A line appended after the reopen takes an id after every stored one.
    EXPECT_GT(store->Append(ChannelLine("Main", "later")), written.back().id);
}

// Mixes lines of five places that are easily confused, then checks that a read of one place gives
// exactly its own ids, oldest first, whether the lines are stored or still queued.
TEST_F(HistoryOnDisk, the_last_lines_of_a_place_leave_every_other_place_out) {
    const HistoryPlace places[] = {
        HistoryPlace::Channel("Main"),
        HistoryPlace::Channel("bob"),                // a channel named like the peer
        HistoryPlace::Private("bob", "192.0.2.8"),
        HistoryPlace::Private("bob", "192.0.2.9"),   // the same nick on another machine
        HistoryPlace::ConsolePlace(),
    };
    auto store = OpenStore();
    std::map<int, std::vector<int64_t>> idsOf;
    for (int i = 0; i < 1000; ++i) {
        // Scatters the lines without a plain rotation: i = 0 to 5 go to places 0, 2, 4, 2, 4, 1.
        // The pattern repeats every 15 lines and gives each place three of them, so each place
        // ends with about 200 lines, well above the 50 read back.
        const int p = (i * 7 + i / 3) % 5;
        HistoryLine line = ChannelLine("x", "line " + std::to_string(i));
        line.place = places[p];
        idsOf[p].push_back(store->Append(line));
        // The last flush falls on i = 999, so nothing is queued when the loop ends and the three
        // lines added after it are the only ones waiting.
        if (i % 100 == 99) {
            ASSERT_TRUE(store->Flush().Ok());
        }
    }
    // The last ones are still queued: reads see them too.
    for (int i = 0; i < 3; ++i) idsOf[0].push_back(store->Append(ChannelLine("Main", "queued")));
    EXPECT_GT(store->PendingCount(), 0u);

    for (int p = 0; p < 5; ++p) {
        auto last = store->LastLines(places[p], 50);
        ASSERT_TRUE(last.Ok());
        // The expected ids are the newest 50 in ascending order: the limit cuts off old lines, but
        // the result still runs from old to new.
        const std::vector<int64_t> expected(idsOf[p].end() - 50, idsOf[p].end());
        EXPECT_EQ(Ids(last.value), expected) << "place " << p;
        for (const StoredLine& line : last.value) EXPECT_EQ(line.line.place, places[p]);
    }
    // The reads above wrote the queue out first, which is how they could see the three waiting
    // lines.
    EXPECT_EQ(store->PendingCount(), 0u);
    // A limit above the number of lines gives the whole place, and a limit of 0 gives none.
    // Channel names are compared by case, so "MAIN" is another place than "Main".
    EXPECT_EQ(Ids(store->LastLines(places[1], 100000).value), idsOf[1]);
    EXPECT_TRUE(store->LastLines(places[0], 0).value.empty());
    EXPECT_TRUE(store->LastLines(HistoryPlace::Channel("MAIN"), 10).value.empty());
}

// Start-up reads only the lines it shows: every read of lines is a range of
// the place index, walked in id order with no sort of the whole place.
TEST_F(HistoryOnDisk, reads_of_lines_go_through_the_place_index_without_a_sort) {
    // Creates the file with its schema and closes it again at the end of the statement; the plans
    // below are then asked for on a plain read-only connection.
    OpenStore();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(Path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // Returns the plan SQLite would use for a statement, without running it. Column 3 of EXPLAIN
    // QUERY PLAN is the readable step; the steps are joined with "; ". If the statement cannot be
    // prepared, the error text comes back instead, so the checks for an expected step fail and
    // print the reason.
    auto plan = [db](const char* sql) {
        sqlite3_stmt* statement = nullptr;
        std::string details;
        if (sqlite3_prepare_v2(db, (std::string("EXPLAIN QUERY PLAN ") + sql).c_str(), -1, &statement, nullptr) !=
            SQLITE_OK)
            return std::string("cannot prepare: ") + sqlite3_errmsg(db);
        while (sqlite3_step(statement) == SQLITE_ROW)
            details += reinterpret_cast<const char*>(sqlite3_column_text(statement, 3)) + std::string("; ");
        sqlite3_finalize(statement);
        return details;
    };
    for (const char* sql : {history_sql::kLastLines, history_sql::kLinesUpTo, history_sql::kLinesAfter}) {
        const std::string details = plan(sql);
        // All three place columns must be matched by equality. With fewer of them the index would
        // also walk lines of other places, such as the same nick at another address.
        EXPECT_NE(details.find("SEARCH lines USING INDEX lines_by_place (place_kind=? AND place_name=? AND "
                               "place_address=?"),
                  std::string::npos)
            << details;
        // TEMP B-TREE is SQLite's name for a sorting step. Its absence shows that the index
        // already gives the rows in the wanted order, so a limit can stop the walk early.
        EXPECT_EQ(details.find("TEMP B-TREE"), std::string::npos) << details;
    }
    const std::string search = plan(history_sql::kSearch);
    // A search starts from the full-text index and fetches each matching line by its id. The other
    // way round, it would walk the stored lines and test each one.
    EXPECT_NE(search.find("VIRTUAL TABLE INDEX"), std::string::npos) << search;
    EXPECT_NE(search.find("SEARCH lines USING INTEGER PRIMARY KEY"), std::string::npos) << search;
    EXPECT_EQ(search.find("TEMP B-TREE"), std::string::npos) << search;
    const std::string prune = plan(history_sql::kPrune);
    // With a covering index SQLite picks the old lines from the index alone, without reading the
    // table rows to learn their time.
    EXPECT_NE(prune.find("USING COVERING INDEX lines_by_time"), std::string::npos) << prune;
    sqlite3_close(db);
}

// Lines of two channels alternate, so the direct neighbours of a "Main" line by id belong to
// "Other". A plain range of ids around the anchor would bring those in and fail.
TEST_F(HistoryOnDisk, lines_around_one_are_of_its_place_in_order) {
    auto store = OpenStore();
    std::vector<int64_t> main;
    for (int i = 0; i < 20; ++i) {
        main.push_back(store->Append(ChannelLine("Main", "m" + std::to_string(i))));
        store->Append(ChannelLine("Other", "o" + std::to_string(i)));
    }
    struct AroundCase {
        int anchor;
        int before;
        int after;
        int first; // index in main of the first line given back
        int last;
    };
    // The anchor is part of the result and comes on top of both counts: anchor 10 with 2 before
    // and 3 after gives indexes 8 to 13, six lines. Counts reaching past an end are cut there,
    // negative ones act as 0, and INT_MAX on both sides gives the whole place, so arithmetic on
    // the counts must not overflow.
    const AroundCase cases[] = {
        {10, 2, 3, 8, 13},
        {0, 5, 1, 0, 1},   // nothing in front of the first line
        {19, 2, 5, 17, 19}, // nothing after the last
        {5, 0, 0, 5, 5},
        {5, -3, -1, 5, 5},
        {3, INT_MAX, INT_MAX, 0, 19},
    };
    for (const AroundCase& c : cases) {
        auto around = store->LinesAround(main[c.anchor], c.before, c.after);
        ASSERT_TRUE(around.Ok());
        EXPECT_EQ(Ids(around.value), std::vector<int64_t>(main.begin() + c.first, main.begin() + c.last + 1))
            << "anchor " << c.anchor;
    }
    // An id that is not in the file is no fault: the status is good and the list is empty.
    auto unknown = store->LinesAround(999999, 3, 3);
    EXPECT_TRUE(unknown.Ok());
    EXPECT_TRUE(unknown.value.empty());
}

// Confirms one line that is committed and one that is still queued, and leaves a third alone, then
// reads all three through a new store.
TEST_F(HistoryOnDisk, a_delivery_confirmation_reaches_the_line_queued_or_stored) {
    const HistoryPlace bob = HistoryPlace::Private("bob", "192.0.2.8");
    auto sent = [&](const std::string& text) {
        HistoryLine line = ChannelLine("x", text);
        line.kind = HistoryKind::PrivateOut;
        line.place = bob;
        line.delivery = Delivery::Sent;
        return line;
    };
    int64_t queued = 0, stored = 0;
    {
        auto store = OpenStore();
        stored = store->Append(sent("first"));
        store->Append(sent("second"));
        ASSERT_TRUE(store->Flush().Ok());
        // This line is appended after the flush, so its confirmation finds it in the queue, while
        // "first" has to be changed in the file. Both go through the same call, and the caller
        // need not know which case it is.
        queued = store->Append(sent("third"));
        store->SetDelivery(queued, Delivery::Delivered);
        store->SetDelivery(stored, Delivery::Delivered);
        // A confirmation for an unknown id must not spoil its batch: the flush that follows still
        // has to succeed and carry the two real ones.
        store->SetDelivery(424242, Delivery::Delivered); // no such line
        ASSERT_TRUE(store->Flush().Ok());
    }
    auto lines = OpenStore()->LastLines(bob, 10);
    ASSERT_EQ(lines.value.size(), 3u);
    EXPECT_EQ(lines.value[0].line.delivery, Delivery::Delivered);
    // "second" was never confirmed. That it keeps its state shows that a change touches the line
    // with its id and not the whole talk.
    EXPECT_EQ(lines.value[1].line.delivery, Delivery::Sent);
    EXPECT_EQ(lines.value[2].line.delivery, Delivery::Delivered);
}

// Fills a store with seven short lines and lets tests name them by their index here. Expected
// results in the tests below are such indexes, so new texts belong at the end; each one also
// changes the line count of its channel.
class HistorySearch : public HistoryOnDisk {
protected:
    void SetUp() override {
        store = OpenStore();
        const char* texts[] = {
            "the report is ready",                                     // 0
            "reports for monday",                                      // 1
            "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 \xD0\xB3\xD0\xBE\xD1\x82\xD0\xBE\xD0\xB2", // 2 "Отчёт готов"
            "ready or not",                                            // 3
            "is the report ready?",                                    // 4
            "'; DROP TABLE lines; --",                                 // 5
            "meet NEAR the door",                                      // 6
        };
        for (const char* text : texts) {
            // The number of ids so far is the index of the text: even ones go to "Work", odd ones
            // to "Main". Texts 0, 2, 4 and 6 make the four "Work" lines counted later. The index
            // is also added to the time, so a hit's time tells which text it is.
            HistoryLine line = ChannelLine(ids.size() % 2 ? "Main" : "Work", text);
            line.time = kNoon + static_cast<int64_t>(ids.size());
            ids.push_back(store->Append(line));
        }
    }
    // Hits as indexes into the texts, newest first.
    std::vector<int> Found(const std::string& typed, int limit = 100) {
        auto hits = store->Search(typed, limit);
        // Checked for each query that passes through here, so a query the search engine refuses
        // fails its test even where no hits are expected.
        EXPECT_TRUE(hits.Ok()) << typed << ": " << hits.status.detail;
        std::vector<int> found;
        // An id that is not among the texts gives 7, one past the last index, which no expected
        // list holds, so a stray hit shows up as a mismatch.
        for (int64_t id : Ids(hits.value)) found.push_back(static_cast<int>(std::find(ids.begin(), ids.end(), id) - ids.begin()));
        return found;
    }
    std::unique_ptr<HistoryStore> store;
    std::vector<int64_t> ids;
};

TEST_F(HistorySearch, finds_words_prefixes_and_phrases_newest_first) {
    struct SearchCase {
        const char* typed;
        std::vector<int> found;
    };
    // A bare word matches whole words: "report" finds texts 0 and 4 but not "reports" in text 1,
    // which needs the star. Several words must all be there in any order, while a quoted phrase
    // needs them side by side: "report ready" in quotes finds only text 4, because text 0 has "is"
    // between them. Letter case is ignored in Cyrillic too, and "ё" and "е" count as one letter.
    const SearchCase cases[] = {
        {"report", {4, 0}},
        {"REPORT", {4, 0}},
        {"report*", {4, 1, 0}},
        {"rep*", {4, 1, 0}},
        {"report ready", {4, 0}},
        {"\"report is ready\"", {0}},
        {"\"the report\"", {4, 0}},
        {"\"report ready\"", {4}},
        {"\"ready report\"", {}},
        {"\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82", {2}},           // "отчёт", lower case
        {"\xD0\x9E\xD0\xA2\xD0\xA7\xD0\x81\xD0\xA2", {2}},           // "ОТЧЁТ"
        {"\xD0\xBE\xD1\x82\xD1\x87*", {2}},                          // "отч*"
        {"\xD0\xBE\xD1\x82\xD1\x87\xD0\xB5\xD1\x82", {2}},           // "отчет", typed without "ё"
        {"nothing", {}},
    };
    for (const SearchCase& c : cases) EXPECT_EQ(Found(c.typed), c.found) << c.typed;
    // The limit cuts after the newest: of the hits 4, 1, 0 the oldest is left out.
    EXPECT_EQ(Found("report*", 2), (std::vector<int>{4, 1}));
}

// Feeds in the full-text engine's own operators, unbalanced quotes and stray bytes. Each must
// either act as plain words or find nothing, with a good status.
TEST_F(HistorySearch, what_a_user_types_is_never_an_error_nor_an_operator) {
    struct SearchCase {
        const char* typed;
        std::vector<int> found;
    };
    // The expected hits tell a word from an operator. "NOT ready" finds text 3, "ready or not",
    // since both words are in it. "report -ready" still finds 4 and 0, so the minus excludes
    // nothing. "^the" finds text 6 as well, where "the" stands in the middle. Input with no word
    // in it, such as a lone star or quote, finds nothing.
    const SearchCase cases[] = {
        {"\"", {}},
        {"\"\"", {}},
        {"*", {}},
        {"", {}},
        {"NEAR(", {6}},               // the word "near"
        {"NEAR(report ready)", {}},   // not NEAR's meaning: "near" AND "report" AND "ready"
        {"ready OR monday", {}},      // "or" is a word to find, and no line has all three
        {"ready or", {3}},
        {"NOT ready", {3}},
        {"report -ready", {4, 0}},
        {"'; DROP TABLE", {5}},
        {"'; DROP TABLE lines; --", {5}},
        {"plain:report", {}},         // no column filter: the words "plain" and "report"
        {"\"report is ready", {0}},   // the phrase runs to the end
        {"(report", {4, 0}},
        {"report)", {4, 0}},
        {"{plain}: report", {}},
        {"^the", {6, 4, 0}},          // no "first word" operator
        {"\x01\x02\xFF\xFE", {}},     // control and invalid UTF-8 bytes
    };
    for (const SearchCase& c : cases) EXPECT_EQ(Found(c.typed), c.found) << c.typed;
    // The table is still there.
    EXPECT_EQ(store->LastLines(HistoryPlace::Channel("Work"), 100).value.size(), 4u);
}

TEST_F(HistorySearch, a_hit_tells_where_and_marks_the_words) {
    // Texts 0, 3 and 4 match; with a limit of 1 the newest, text 4, is the one described.
    auto hits = store->Search("ready", 1);
    ASSERT_EQ(hits.value.size(), 1u);
    const SearchHit& hit = hits.value[0];
    EXPECT_EQ(hit.id, ids[4]);
    EXPECT_EQ(hit.time, kNoon + 4);
    EXPECT_EQ(hit.place, HistoryPlace::Channel("Work"));
    EXPECT_EQ(hit.senderNick, "ann");
    EXPECT_EQ(hit.senderAddress, "192.0.2.7");
    EXPECT_EQ(hit.snippet, "<ann> is the report ready?");
    ASSERT_EQ(hit.marks.size(), 1u);
    // A mark is an offset and a length into the snippet. Here "ready" starts after the 20
    // characters of "<ann> is the report ", so the mark is 20 and 5. A snippet changed after the
    // search would put its marks in the wrong place.
    EXPECT_EQ(hit.snippet.substr(hit.marks[0].first, hit.marks[0].second), "ready");

    // A peer's text holding the mark characters cannot shift the marks.
    store->Append(ChannelLine("Main", "\x01sly\x02 ready\x01"));
    hits = store->Search("sly", 1);
    ASSERT_EQ(hits.value.size(), 1u);
    ASSERT_EQ(hits.value[0].marks.size(), 1u);
    EXPECT_EQ(hits.value[0].snippet.substr(hits.value[0].marks[0].first, hits.value[0].marks[0].second), "sly");
}

// Stores lines of five ages, prunes at seven days, and checks three views: the place, the search,
// and the full-text index read directly.
TEST_F(HistoryOnDisk, pruning_removes_the_old_lines_from_the_lines_and_the_search) {
    auto store = OpenStore();
    constexpr int64_t kDay = 86'400'000;
    // Each line is dated one millisecond after its full number of days. The one of 7 days is thus
    // just inside a limit of 7 and stays, while those of 30 and 8 days go, which makes the count
    // of 2 expected below.
    const int ages[] = {30, 8, 7, 6, 0}; // days before now
    std::vector<int64_t> ids;
    // "отчёт": the index keeps it as "отчет", and pruning must remove that.
    const std::string report = "\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82";
    for (int age : ages)
        ids.push_back(store->Append(ChannelLine("Main", "word" + std::to_string(age) + " " + report, kNoon - age * kDay + 1)));
    // An age of 0 days means no pruning at all. Taken as a limit, it would remove every line dated
    // before now.
    auto none = store->PruneOlderThan(0, kNoon);
    EXPECT_TRUE(none.Ok());
    EXPECT_EQ(none.value, 0);
    auto pruned = store->PruneOlderThan(7, kNoon);
    ASSERT_TRUE(pruned.Ok()) << pruned.status.detail;
    EXPECT_EQ(pruned.value, 2);
    EXPECT_EQ(Ids(store->LastLines(HistoryPlace::Channel("Main"), 10).value),
              std::vector<int64_t>(ids.begin() + 2, ids.end()));
    EXPECT_TRUE(store->Search("word30", 10).value.empty());
    EXPECT_EQ(store->Search("word7", 10).value.size(), 1u);
    // All five lines held this word, so the three left are those of 7, 6 and 0 days.
    EXPECT_EQ(store->Search(report, 10).value.size(), 3u);
    // The index itself holds no entry of a pruned line.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(Path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* indexed = nullptr;
    // Asks the full-text table on its own. A search also looks up the stored line for each match,
    // so an index entry whose line is gone would go unnoticed there.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT rowid FROM lines_text WHERE lines_text MATCH ?1", -1, &indexed, nullptr),
              SQLITE_OK);
    // The first query is built from typed text as a search would build it. The second is written
    // in the engine's own syntax, where OR is an operator, and names the words of the two pruned
    // lines.
    for (const std::string& query : {FtsQueryFromUserText(report), std::string("word30 OR word8")}) {
        std::vector<int64_t> rowids;
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text, so the statement does not
        // depend on how long the string lives.
        sqlite3_bind_text(indexed, 1, query.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(indexed) == SQLITE_ROW) rowids.push_back(sqlite3_column_int64(indexed, 0));
        // A statement that has been stepped must be reset before a new value can be bound, or the
        // second query would not take effect.
        sqlite3_reset(indexed);
        // ids[1] is the newest pruned line, so any entry at or below it belongs to a removed one.
        // The second query should match nothing, and then this loop has nothing to check.
        for (int64_t rowid : rowids) EXPECT_GT(rowid, ids[1]) << query;
    }
    sqlite3_finalize(indexed);
    sqlite3_close(db);
}

// Clears a store that has both committed and queued lines, then looks for their text in the raw
// bytes of the files as well as through the store. Deleted rows can leave their text behind in
// free pages and in the log, which no query would show.
TEST_F(HistoryOnDisk, clearing_leaves_no_line_and_no_text_in_the_files) {
    const std::string secret = "xylophonesecret";
    {
        auto store = OpenStore();
        for (int i = 0; i < 500; ++i) store->Append(ChannelLine("Main", secret + " " + std::to_string(i)));
        ASSERT_TRUE(store->Flush().Ok());
        // Left in the queue on purpose: the clear has to cover lines that have not reached the
        // file, or this one would be written after it.
        store->Append(ChannelLine("Main", secret + " queued"));
        ASSERT_TRUE(store->Clear().Ok());
        EXPECT_EQ(store->PendingCount(), 0u);
        EXPECT_TRUE(store->LastLines(HistoryPlace::Channel("Main"), 10).value.empty());
        EXPECT_TRUE(store->Search(secret, 10).value.empty());
        // Read while the store is still open, because SQLite normally removes the log when the
        // last connection closes and there would be nothing left to look into.
        for (const char* name : {"history.sqlite", "history.sqlite-wal"})
            EXPECT_EQ(folder.Read(name).find(secret), std::string::npos) << name;
        // The store goes on after a clear.
        store->Append(ChannelLine("Main", "fresh start"));
    }
    auto store = OpenStore();
    auto lines = store->LastLines(HistoryPlace::Channel("Main"), 10);
    // "fresh start" was appended after the clear and not flushed. It is here because closing the
    // store wrote it, and it is alone because the clear took the rest.
    ASSERT_EQ(lines.value.size(), 1u);
    EXPECT_EQ(store->Search("fresh", 10).value.size(), 1u);
}

TEST_F(HistoryOnDisk, the_files_are_the_users_alone) {
    // With this mask a newly made file would normally be readable by everyone, so the 0600 checked
    // below has to come from the store and not from the mask the tests happen to run under.
    const mode_t oldMask = ::umask(022);
    auto store = OpenStore();
    store->Append(ChannelLine("Main", "hello"));
    ASSERT_TRUE(store->Flush().Ok());
    // The log and its shared-memory file hold or describe the same lines as the database, so they
    // need the same mode. They are checked while the store is open, since a normal close removes
    // them.
    for (const char* name : {"history.sqlite", "history.sqlite-wal", "history.sqlite-shm"}) {
        struct stat st {};
        ASSERT_EQ(::stat(folder.File(name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
    // Closes the store first, so that the next open meets an existing file with a wider mode
    // instead of making a new one.
    store.reset();
    // A file others could read is made private on open.
    ::chmod(Path().c_str(), 0644);
    OpenStore();
    struct stat st {};
    ASSERT_EQ(::stat(Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::umask(oldMask);
}

// The window's thread never syncs: the writer copies the log into the file
// between its commits, and the log is cut back once it is copied.
TEST_F(HistoryOnDisk, the_log_is_copied_into_the_file_by_the_writer) {
    auto store = OpenStore();
    int n = 0;
    // Adds 100 lines and waits for their commit. The counter lives outside and runs on from pass
    // to pass, so the text of the newest line can be worked out from it at the end.
    auto pass = [&] {
        for (int i = 0; i < 100; ++i, ++n) store->Append(ChannelLine("Main", "line " + std::to_string(n)));
        return store->Flush().Ok();
    };
    while (store->CheckpointCount() == 0 && n < 100'000) ASSERT_TRUE(pass());
    // The loop above also ends at 100,000 lines, so that a copy that never comes cannot hang the
    // test. This check tells the two endings apart and requires exactly one copy.
    ASSERT_EQ(store->CheckpointCount(), 1u);
    // No reader held the copy back, so it took the whole log: the next
    // commit starts the log anew, cut back to its limit, and asks no copy.
    ASSERT_TRUE(pass());
    EXPECT_EQ(store->CheckpointCount(), 1u);
    // SQLite does not shrink the log merely because it was copied. The size is therefore measured
    // after one more commit, when the log has been started anew.
    EXPECT_LE(std::filesystem::file_size(folder.File("history.sqlite-wal")),
              static_cast<uintmax_t>(HistoryStore::kLogLimitBytes));
    EXPECT_EQ(store->LastLines(HistoryPlace::Channel("Main"), 1).value.at(0).line.plainText,
              "<ann> line " + std::to_string(n - 1));
}

// The writer is behind the window: batches handed over and not committed
// yet still reach the file at close, come before a prune or a clear that
// follows them, and are seen by a read.
TEST_F(HistoryOnDisk, batches_not_committed_yet_reach_the_file_at_close_and_come_before_reads_prunes_and_clears) {
    constexpr int kPasses = 40, kLines = 100;
    // Leaves the store in a mixed state: 40 batches of 100 lines given to the writer without
    // waiting, and one last line that is only queued. Each action below has to deal with both.
    auto handOver = [&](HistoryStore& store, int64_t time) {
        for (int pass = 0; pass < kPasses; ++pass) {
            for (int i = 0; i < kLines; ++i)
                store.Append(ChannelLine("Main", "line " + std::to_string(pass * kLines + i), time));
            store.Submit();
        }
        store.Append(ChannelLine("Main", "never handed over", time));
    };
    // 40 * 100 handed-over lines and the one that was not: 4001.
    constexpr size_t kAll = kPasses * kLines + 1;
    constexpr int64_t kDay = 86'400'000;
    enum class Then { Close, Read, Prune, Clear };
    for (Then then : {Then::Close, Then::Read, Then::Prune, Then::Clear}) {
        // Each action starts on an empty folder. The store of the round before was destroyed at
        // the end of its round, so no connection is open on the files removed here.
        std::filesystem::remove_all(folder.Path());
        std::filesystem::create_directories(folder.Path());
        auto store = OpenStore();
        handOver(*store, kNoon - 10 * kDay);
        switch (then) {
        case Then::Close:
            // Destroying the store must wait for the writer and write the queued line too; the
            // second store then counts what reached the file.
            store.reset();
            store = OpenStore();
            EXPECT_EQ(store->LastLines(HistoryPlace::Channel("Main"), 100000).value.size(), kAll);
            break;
        case Then::Read: {
            auto last = store->LastLines(HistoryPlace::Channel("Main"), 1);
            ASSERT_EQ(last.value.size(), 1u);
            // With a limit of 1 the read gives the very last line, the one never submitted, so the
            // read must have written the queue out and waited.
            EXPECT_EQ(last.value[0].line.plainText, "<ann> never handed over");
            EXPECT_EQ(store->Search("handed", 10).value.size(), 1u);
            break;
        }
        case Then::Prune: {
            auto pruned = store->PruneOlderThan(7, kNoon);
            ASSERT_TRUE(pruned.Ok()) << pruned.status.detail;
            // All lines are dated 10 days back and the limit is 7. A count of 4001 shows that the
            // prune ran after every batch and the queued line were in the file.
            EXPECT_EQ(pruned.value, static_cast<int64_t>(kAll));
            break;
        }
        case Then::Clear:
            ASSERT_TRUE(store->Clear().Ok());
            break;
        }
        EXPECT_EQ(store->PendingCount(), 0u);
        if (then == Then::Prune || then == Then::Clear) {
            // Closing the store ends its writer, so a batch still on its way would be in the file
            // by the time it is opened again and would show up as a line.
            store.reset(); // nothing handed before may land after
            EXPECT_TRUE(OpenStore()->LastLines(HistoryPlace::Channel("Main"), 10).value.empty())
                << static_cast<int>(then);
        }
    }
}

// Another program holding the file stands in for any fault of a commit.
TEST_F(HistoryOnDisk, a_failed_batch_is_told_from_the_writers_thread_and_tried_again) {
    auto store = OpenStore();
    // The handler below runs on the writer's thread while the test goes on in this one, so the
    // mutex guards both the list and the flag.
    std::mutex mutex;
    std::vector<HistoryFault> faults;
    bool onWindowThread = false;
    const std::thread::id windowThread = std::this_thread::get_id();
    store->WriteFailed = [&](const HistoryStatus& status) {
        std::lock_guard lock(mutex);
        faults.push_back(status.fault);
        // Once set, the flag stays set, so a single call on the wrong thread is enough to fail the
        // test, whatever calls come after it.
        onWindowThread = onWindowThread || std::this_thread::get_id() == windowThread;
    };
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(Path().c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once and keeps it until the COMMIT below,
    // without changing anything. Meanwhile the store can read but not commit.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    store->Append(ChannelLine("Main", "first"));
    store->Submit();
    EXPECT_EQ(store->Flush().fault, HistoryFault::Busy);
    EXPECT_EQ(store->Flush().fault, HistoryFault::Busy) << "a second try fails alike";
    EXPECT_EQ(store->PendingCount(), 1u) << "the writer keeps the line";
    {
        std::lock_guard lock(mutex);
        // At least two, not exactly two: the submit and both flushes can each lead to a try, and
        // how many there are depends on the timing of the threads.
        EXPECT_GE(faults.size(), 2u);
        EXPECT_EQ(std::count(faults.begin(), faults.end(), HistoryFault::Busy), std::ssize(faults));
        EXPECT_FALSE(onWindowThread);
    }
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // No explicit retry is made: the next flush writes the line kept from the failed batch
    // together with this one, and the older line must come first.
    store->Append(ChannelLine("Main", "second"));
    ASSERT_TRUE(store->Flush().Ok());
    auto lines = store->LastLines(HistoryPlace::Channel("Main"), 10).value;
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].line.plainText, "<ann> first");
    EXPECT_EQ(lines[1].line.plainText, "<ann> second");
    // After a good flush the committed id is that of the newest line in the file.
    EXPECT_EQ(store->CommittedId(), lines[1].id);
}

// Reads the schema version from the file through its own read-only connection, so that looking
// cannot upgrade it. Gives -1 if the file cannot be opened or read, which equals no version the
// tests expect.
int UserVersion(const std::string& path) {
    sqlite3* db = nullptr;
    int version = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            version = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
    }
    // Also needed after a failed open, since SQLite usually hands back a handle then as well.
    // Closing a null one does nothing.
    sqlite3_close(db);
    return version;
}

TEST_F(HistoryOnDisk, an_empty_file_or_folder_becomes_the_current_schema) {
    // SQLite takes a file of no bytes as an empty database, so the store should build its schema
    // in it and not report a foreign file.
    folder.Write("history.sqlite", "");
    EXPECT_TRUE(OpenStore());
    EXPECT_EQ(UserVersion(Path()), HistoryStore::kSchemaVersion);

    // A missing folder is made.
    const std::string deeper = folder.File("a/b/history.sqlite");
    auto opened = HistoryStore::Open(deeper);
    ASSERT_TRUE(opened.Ok()) << opened.status.detail;
    EXPECT_EQ(UserVersion(deeper), HistoryStore::kSchemaVersion);
}

TEST_F(HistoryOnDisk, a_newer_schema_is_refused_and_left_untouched) {
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(Path().c_str(), &db), SQLITE_OK);
        // Marks the file with a version above the store's own, and with a table the store does not
        // know.
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE future(x); PRAGMA user_version=3", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    // The raw bytes are compared, not just the version: even a switch of the journal mode would
    // change the file's header, so the version must be checked before any such setting is made.
    const std::string before = folder.Read("history.sqlite");
    auto opened = HistoryStore::Open(Path());
    EXPECT_EQ(opened.status.fault, HistoryFault::NewerSchema);
    EXPECT_NE(opened.status.detail.find("version 3"), std::string::npos) << opened.status.detail;
    EXPECT_FALSE(opened.value);
    EXPECT_EQ(folder.Read("history.sqlite"), before);
    EXPECT_EQ(UserVersion(Path()), 3);
}

// A file of the first schema, as the first history-keeping Kelvo wrote
// it, reads on: its lines keep their delivery state, with no counts, and
// new lines carry theirs.
TEST_F(HistoryOnDisk, a_first_schema_file_reads_on_and_takes_delivery_counts) {
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(Path().c_str(), &db), SQLITE_OK);
        // Runs only the first schema step and sets the version to 1 by hand, which gives a file as
        // it was before the counts were added. The row is written with plain SQL because the store
        // itself would write the current schema.
        const std::string first = std::string(history_sql::kSchemaSteps[0].sql) +
                                  "INSERT INTO lines(id, time, kind, place_kind, place_name, place_address, "
                                  "sender_nick, sender_address, markup, plain, delivery) VALUES "
                                  "(7, 5, 4, 2, 'bob', '192.0.2.2', 'ann', '', 'hi', 'hi', 2);"
                                  "PRAGMA user_version=1;";
        ASSERT_EQ(sqlite3_exec(db, first.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    auto store = OpenStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(UserVersion(Path()), HistoryStore::kSchemaVersion);
    const HistoryPlace bob = HistoryPlace::Private("bob", "192.0.2.2");
    HistoryLine line = ChannelLine("x", "again");
    line.kind = HistoryKind::PrivateOut;
    line.place = bob;
    line.delivery = Delivery::Sent;
    line.recipients = 2;
    const int64_t id = store->Append(line);
    ASSERT_TRUE(store->Flush().Ok());
    // The line is committed by now, so this changes the stored row: one of two recipients got the
    // message, and the counts are saved along with the state.
    store->SetDelivery(id, Delivery::NotDelivered, 1, 2);
    ASSERT_TRUE(store->Flush().Ok());
    auto lines = store->LastLines(bob, 10).value;
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].id, 7);
    EXPECT_EQ(lines[0].line.markup, "hi");
    EXPECT_EQ(lines[0].line.delivery, Delivery::Delivered);
    // The old row had no counts to carry over, so it reads as 0 recipients after the upgrade,
    // while its delivery state is kept.
    EXPECT_EQ(lines[0].line.recipients, 0);
    EXPECT_EQ(lines[1].line.delivery, Delivery::NotDelivered);
    EXPECT_EQ(lines[1].line.delivered, 1);
    EXPECT_EQ(lines[1].line.recipients, 2);
    // The line from the old file can still be found by search after the upgrade; the new one says
    // "again" and does not match.
    EXPECT_EQ(store->Search("hi", 10).value.size(), 1u);
}

TEST_F(HistoryOnDisk, a_file_that_is_no_database_is_named_as_such) {
    // Enough bytes to fill a database header, but with the wrong content, unlike the empty file,
    // which is accepted. The open must name the fault and leave the bytes as they are, for the
    // file may be something else of the user's.
    folder.Write("history.sqlite", std::string(8192, 'x'));
    auto opened = HistoryStore::Open(Path());
    EXPECT_EQ(opened.status.fault, HistoryFault::NotADatabase) << opened.status.detail;
    EXPECT_FALSE(opened.value);
    EXPECT_EQ(folder.Read("history.sqlite"), std::string(8192, 'x'));
}

// Fills the queue to its limit without a flush, checks what is refused, and then that a flush
// makes room again.
TEST_F(HistoryOnDisk, the_queue_is_bounded_and_counts_what_it_drops) {
    auto store = OpenStore();
    for (size_t i = 0; i < HistoryStore::kMaxPending; ++i) ASSERT_GT(store->Append(ChannelLine("Main", "x")), 0);
    // An id of 0 means the line was not taken. A caller that keeps ids for later confirmations has
    // to check for it.
    EXPECT_EQ(store->Append(ChannelLine("Main", "one too many")), 0);
    store->SetDelivery(1, Delivery::Delivered); // a queued line: changed in place, nothing added
    // No queued line has this id, so the change would need a place of its own in the full queue.
    // It is dropped, and with the refused line that makes the two counted below.
    store->SetDelivery(1'000'000, Delivery::Delivered);
    EXPECT_EQ(store->DroppedCount(), 2u);
    ASSERT_TRUE(store->Flush().Ok());
    EXPECT_EQ(store->PendingCount(), 0u);
    EXPECT_GT(store->Append(ChannelLine("Main", "room again")), 0);
    EXPECT_EQ(store->LastLines(HistoryPlace::Channel("Main"), 1).value[0].line.plainText, "<ann> room again");
    // The full queue and "room again" are all there, and the refused line is not: dropping happens
    // at the append and loses nothing that was given an id.
    EXPECT_EQ(store->LastLines(HistoryPlace::Channel("Main"), 100000).value.size(), HistoryStore::kMaxPending + 1);
}

} // namespace
} // namespace kelvo
