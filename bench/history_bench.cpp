// The history store against floors measured in the same run, each on the
// same SQLite file settings (WAL, synchronous=NORMAL):
// - append: 100,000 channel lines appended and flushed in passes of 100,
//   over the same rows inserted into a plain table (no index, no search
//   index) in transactions of 100: what the place index, the time index
//   and the full-text index cost on the way in.
// - last_lines: the last 200 lines of one channel from a file of 1,000,000
//   lines in 20 places, over reading 200 neighbouring rows of a plain table
//   by rowid: a read that touches only the rows it returns costs a small
//   multiple (the place's rows lie on pages of their own), a scan of the
//   place hundreds.
// - search: a word in 100 of the 1,000,000 lines through the full-text
//   index, newest 100 hits, over the same question as a LIKE '%word%' scan.
//
// - flood: 20,000 chat lines shown on the shown channel page of a chat view
//   (through the window's presenter, page store and rich-text control, a
//   pass of the event loop every 100 lines) with the history kept, over
//   the same with it off: what keeping costs the window.
// - restore: the start-up's history work (open the file, prune, the last
//   200 lines of six pages) on the file of a million lines in 20 places,
//   over the same on a file of the same conversation cut to its last
//   4,000 lines (200 a place): a start-up that read more than its lines
//   would grow with the file.
//
// Ratios are of CPU time, so other load on the machine does not tilt them.
// The appends' are of the whole process, as the store's writer thread does
// the work; the flood's is of the window's thread alone (the writer runs
// beside it), with the runs on and off taking turns.
// Last line: "history: flood_ratio=X search_ratio=Y restore_ratio=Z", after
// "history: append_ratio=X last_lines_ratio=Y".

#include <benchmark/benchmark.h>

#include <QApplication>

#include <sqlite3.h>
#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "chat/ChatConsole.h"
#include "chat/ChatScreen.h"
#include "chat/EventPresenter.h"
#include "chat/HistoryRecorder.h"
#include "chat/MessageCatalogue.h"
#include "chat/RecordingScreen.h"
#include "chat/SoundNotifier.h"
#include "chat/SoundPlayer.h"
#include "chat/TimeTexts.h"
#include "chat_lines.h"
#include "history/HistoryStore.h"
#include "view/ChatView.h"

namespace kelvo {
namespace {

constexpr int kAppendLines = 100'000;
constexpr int kPass = 100;
constexpr int kStoredLines = 1'000'000;
constexpr int kPlaces = 20;
constexpr int kShownLines = 200;
constexpr int kRareEvery = kStoredLines / 100;
constexpr int64_t kNoon = 1'750'000'000'000;

std::string Folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/kelvo-history-bench-XXXXXX";
        return std::string(::mkdtemp(pattern) ? pattern : "/tmp");
    }();
    return folder;
}

std::string Channel(int i) { return "channel" + std::to_string(i % kPlaces); }

HistoryLine Line(int i) {
    const std::string text = "a line of chat as people type it, number " + std::to_string(i) +
                             (i % kRareEvery == kRareEvery / 2 ? " quokka" : " with a smile :)");
    HistoryLine line;
    line.time = kNoon + i * 1000LL;
    line.kind = HistoryKind::ChannelLine;
    line.place = HistoryPlace::Channel(Channel(i));
    line.senderNick = "peer" + std::to_string(i % 37);
    line.senderAddress = "198.18.0." + std::to_string(1 + i % 37);
    line.markup = "#^0000FF<" + line.senderNick + "> #^000000" + text;
    line.plainText = "<" + line.senderNick + "> " + text;
    return line;
}

void RemoveStore(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
}

struct Db {
    sqlite3* db = nullptr;
    explicit Db(const std::string& path) {
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    }
    ~Db() { sqlite3_close(db); }
    sqlite3_stmt* Prepare(const char* sql) const {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        return statement;
    }
};

constexpr const char* kPlainColumns =
    "(time INTEGER, kind INTEGER, place_kind INTEGER, place_name TEXT, place_address TEXT, sender_nick TEXT, "
    "sender_address TEXT, markup BLOB, plain TEXT, delivery INTEGER)";

void InsertPlain(sqlite3_stmt* insert, const HistoryLine& line) {
    sqlite3_bind_int64(insert, 1, line.time);
    sqlite3_bind_int(insert, 2, static_cast<int>(line.kind));
    sqlite3_bind_int(insert, 3, static_cast<int>(line.place.kind));
    sqlite3_bind_text(insert, 4, line.place.name.data(), static_cast<int>(line.place.name.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, 5, line.place.address.data(), static_cast<int>(line.place.address.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, 6, line.senderNick.data(), static_cast<int>(line.senderNick.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, 7, line.senderAddress.data(), static_cast<int>(line.senderAddress.size()), SQLITE_STATIC);
    sqlite3_bind_blob(insert, 8, line.markup.data(), static_cast<int>(line.markup.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, 9, line.plainText.data(), static_cast<int>(line.plainText.size()), SQLITE_STATIC);
    sqlite3_bind_int(insert, 10, 0);
    sqlite3_step(insert);
    sqlite3_reset(insert);
}

std::vector<HistoryLine> AppendedLines() {
    std::vector<HistoryLine> lines;
    for (int i = 0; i < kAppendLines; ++i) lines.push_back(Line(i));
    return lines;
}

void AppendInPasses(benchmark::State& state) {
    const std::vector<HistoryLine> lines = AppendedLines();
    const std::string path = Folder() + "/append.sqlite";
    for (auto _ : state) {
        state.PauseTiming();
        RemoveStore(path);
        auto opened = HistoryStore::Open(path);
        if (!opened.Ok()) {
            state.SkipWithError(opened.status.detail.c_str());
            break;
        }
        state.ResumeTiming();
        for (int i = 0; i < kAppendLines; ++i) {
            opened.value->Append(lines[i]);
            if (i % kPass == kPass - 1 && !opened.value->Flush().Ok()) state.SkipWithError("a flush failed");
        }
        state.PauseTiming();
        opened.value.reset();
        state.ResumeTiming();
    }
    RemoveStore(path);
}
BENCHMARK(AppendInPasses)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

void AppendFloor(benchmark::State& state) {
    const std::vector<HistoryLine> lines = AppendedLines();
    const std::string path = Folder() + "/plain.sqlite";
    for (auto _ : state) {
        state.PauseTiming();
        RemoveStore(path);
        auto db = std::make_unique<Db>(path);
        sqlite3_exec(db->db, (std::string("CREATE TABLE plain") + kPlainColumns).c_str(), nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = db->Prepare("INSERT INTO plain VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
        state.ResumeTiming();
        for (int i = 0; i < kAppendLines; i += kPass) {
            sqlite3_exec(db->db, "BEGIN", nullptr, nullptr, nullptr);
            for (int j = i; j < i + kPass; ++j) InsertPlain(insert, lines[j]);
            sqlite3_exec(db->db, "COMMIT", nullptr, nullptr, nullptr);
        }
        state.PauseTiming();
        sqlite3_finalize(insert);
        db.reset();
        state.ResumeTiming();
    }
    RemoveStore(path);
}
BENCHMARK(AppendFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

// The file of a million lines, made once, with a plain table of the same
// rows' shape beside it for the floors.
HistoryStore& StoredMillion() {
    static std::unique_ptr<HistoryStore> store = [] {
        const std::string path = Folder() + "/million.sqlite";
        RemoveStore(path);
        auto opened = HistoryStore::Open(path);
        if (!opened.Ok()) return std::unique_ptr<HistoryStore>();
        for (int i = 0; i < kStoredLines; ++i) {
            opened.value->Append(Line(i));
            if (i % 10'000 == 9'999) opened.value->Flush();
        }
        opened.value->Flush();
        Db db(path);
        sqlite3_exec(db.db, (std::string("CREATE TABLE plain") + kPlainColumns).c_str(), nullptr, nullptr, nullptr);
        sqlite3_exec(db.db, "INSERT INTO plain SELECT time, kind, place_kind, place_name, place_address, sender_nick, "
                            "sender_address, markup, plain, delivery FROM lines WHERE id <= 10000",
                     nullptr, nullptr, nullptr);
        return std::move(opened.value);
    }();
    return *store;
}

void LastLinesOfOnePlace(benchmark::State& state) {
    HistoryStore& store = StoredMillion();
    const HistoryPlace place = HistoryPlace::Channel(Channel(7));
    for (auto _ : state) {
        auto lines = store.LastLines(place, kShownLines);
        if (lines.value.size() != static_cast<size_t>(kShownLines)) state.SkipWithError("lines are missing");
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(LastLinesOfOnePlace);

std::string ColumnString(sqlite3_stmt* statement, int column) {
    const void* bytes = sqlite3_column_blob(statement, column);
    return bytes ? std::string(static_cast<const char*>(bytes), sqlite3_column_bytes(statement, column)) : std::string();
}

void ReadRowsFloor(benchmark::State& state) {
    StoredMillion();
    Db db(Folder() + "/million.sqlite");
    sqlite3_stmt* read = db.Prepare("SELECT rowid, * FROM plain WHERE rowid > ?1 ORDER BY rowid LIMIT ?2");
    for (auto _ : state) {
        std::vector<StoredLine> lines;
        sqlite3_bind_int(read, 1, 5000);
        sqlite3_bind_int(read, 2, kShownLines);
        while (sqlite3_step(read) == SQLITE_ROW) {
            StoredLine stored;
            stored.id = sqlite3_column_int64(read, 0);
            stored.line.time = sqlite3_column_int64(read, 1);
            stored.line.kind = static_cast<HistoryKind>(sqlite3_column_int(read, 2));
            stored.line.place = {static_cast<PlaceKind>(sqlite3_column_int(read, 3)), ColumnString(read, 4),
                                 ColumnString(read, 5)};
            stored.line.senderNick = ColumnString(read, 6);
            stored.line.senderAddress = ColumnString(read, 7);
            stored.line.markup = ColumnString(read, 8);
            stored.line.plainText = ColumnString(read, 9);
            stored.line.delivery = static_cast<Delivery>(sqlite3_column_int(read, 10));
            lines.push_back(std::move(stored));
        }
        sqlite3_reset(read);
        if (lines.size() != static_cast<size_t>(kShownLines)) state.SkipWithError("rows are missing");
        benchmark::DoNotOptimize(lines);
    }
    sqlite3_finalize(read);
}
BENCHMARK(ReadRowsFloor);

void SearchOneWord(benchmark::State& state) {
    HistoryStore& store = StoredMillion();
    for (auto _ : state) {
        auto hits = store.Search("quokka", 100);
        if (hits.value.size() != 100) state.SkipWithError("hits are missing");
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(SearchOneWord)->Unit(benchmark::kMillisecond);

void SearchByLikeScan(benchmark::State& state) {
    StoredMillion();
    Db db(Folder() + "/million.sqlite");
    sqlite3_stmt* scan = db.Prepare(
        "SELECT id, time, place_name, sender_nick, plain FROM lines WHERE plain LIKE '%quokka%' "
        "ORDER BY id DESC LIMIT 100");
    for (auto _ : state) {
        int hits = 0;
        while (sqlite3_step(scan) == SQLITE_ROW) {
            benchmark::DoNotOptimize(ColumnString(scan, 4));
            ++hits;
        }
        sqlite3_reset(scan);
        if (hits != 100) state.SkipWithError("hits are missing");
    }
    sqlite3_finalize(scan);
}
BENCHMARK(SearchByLikeScan)->Unit(benchmark::kMillisecond);


// The window's channel pages as the presenter sees them, over one shown page.
class PageScreen : public QuietScreen {
public:
    explicit PageScreen(PageStore& store) : store_(store) {}
    bool HasChannelTab(const std::string& channel) const override { return store_.PageIndex(channel) >= 0; }
    bool IsSelectedChannel(const std::string& channel) const override {
        return store_.PageIndex(channel) == store_.Current;
    }
    void AddChannelLine(const std::string& channel, const std::string& line) override { store_.AddLine(channel, line); }

private:
    PageStore& store_;
};

class Silence : public SoundPlayer {
public:
    void Play(const std::string&) override {}
};

constexpr int kFloodLines = 20'000;

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The window thread's CPU seconds of the two floods, summed over the runs.
double floodOn = 0, floodOff = 0;

// One flood shown; the window thread's CPU seconds it took.
double Flood(bool keep, const std::vector<std::string>& texts, const SmileyLines& table,
             const SmileyImageSet& images) {
    const MessageCatalogue catalogue;
    Silence silence;
    SoundNotifier sounds(silence, std::string());
    const std::string path = Folder() + "/flood.sqlite";
    RemoveStore(path);
    RichTextControl view;
    view.resize(640, 400);
    view.show();
    PageStore store(&view, nullptr);
    store.SmileyImages = &images;
    store.SmileyTable = &table;
    store.NickLinks = 1;
    store.Shown = 1;
    auto page = std::make_unique<ChatPage>();
    page->Mode = kModeReadOnlyView;
    store.AddPage("Main", std::move(page));
    store.ShowPageAt(0);
    PageScreen pages(store);
    auto history = std::make_unique<HistoryRecorder>(catalogue);
    history->Now = [] { return kNoon; };
    HistorySettings settings;
    settings.Keep = keep;
    history->Start(path, settings);
    if (keep != history->Recording()) return -1;
    RecordingScreen screen(pages, *history);
    ChatConsole console(screen);
    EventPresenter presenter(screen, console, catalogue, sounds, TimeTexts::SystemLocale());
    QCoreApplication::processEvents();
    const double start = ThreadCpuSeconds();
    for (int i = 0; i < kFloodLines; ++i) {
        const EngineEvent event = ChatLineReceived{"user" + std::to_string(i % 37),
                                                   "198.18.0." + std::to_string(1 + i % 37), "Main",
                                                   texts[static_cast<size_t>(i)]};
        screen.Describe(FactsOf(event));
        presenter.Present(event);
        screen.Describe({});
        if (i % kPass == kPass - 1) QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    const double spent = ThreadCpuSeconds() - start;
    history.reset();
    RemoveStore(path);
    return spent;
}

// The floods with and without the history take turns, so that a machine
// busy with other work weighs on both alike.
void FloodOnAndOff(benchmark::State& state) {
    const std::vector<std::string> texts = bench::ChatLines(kFloodLines);
    const SmileyLines table = bench::SmileyTable();
    const SmileyImageSet images = LoadSmileyImages(QCoreApplication::applicationDirPath());
    for (auto _ : state) {
        const double off = Flood(false, texts, table, images);
        const double on = Flood(true, texts, table, images);
        if (off < 0 || on < 0) {
            state.SkipWithError("the history did not open");
            break;
        }
        floodOff += off;
        floodOn += on;
    }
    state.counters["on_s"] = floodOn / static_cast<double>(state.iterations());
    state.counters["off_s"] = floodOff / static_cast<double>(state.iterations());
}
BENCHMARK(FloodOnAndOff)->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr int kRestoredPages = 6;

// What the window's start-up asks of the history.
void Restore(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        auto opened = HistoryStore::Open(path);
        if (!opened.Ok()) {
            state.SkipWithError(opened.status.detail.c_str());
            break;
        }
        if (!opened.value->PruneOlderThan(0, kNoon).Ok()) state.SkipWithError("the prune failed");
        size_t shown = 0;
        for (int place = 0; place < kRestoredPages; ++place)
            shown += opened.value->LastLines(HistoryPlace::Channel(Channel(place)), kShownLines).value.size();
        if (shown != static_cast<size_t>(kRestoredPages * kShownLines)) state.SkipWithError("lines are missing");
    }
}

void RestoreFromAMillion(benchmark::State& state) {
    StoredMillion();
    Restore(state, Folder() + "/million.sqlite");
}
BENCHMARK(RestoreFromAMillion)->Unit(benchmark::kMicrosecond);

void RestoreFromOnlyThoseLines(benchmark::State& state) {
    const std::string path = Folder() + "/small.sqlite";
    RemoveStore(path);
    auto opened = HistoryStore::Open(path);
    if (!opened.Ok()) {
        state.SkipWithError(opened.status.detail.c_str());
        return;
    }
    // The same conversation, only shorter: the last 200 lines of each of
    // the 20 places, in the order the big file has them. The store stays
    // open beside the start-ups, as the big file's does, so that no
    // start-up's close is the file's last (which copies and removes the log).
    for (int i = kStoredLines - kPlaces * kShownLines; i < kStoredLines; ++i) opened.value->Append(Line(i));
    opened.value->Flush();
    Restore(state, path);
    opened.value.reset();
    RemoveStore(path);
}
BENCHMARK(RestoreFromOnlyThoseLines)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kelvo

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    kelvo::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double append = reporter.Ratio("AppendInPasses", "AppendFloor");
    const double lastLines = reporter.Ratio("LastLinesOfOnePlace", "ReadRowsFloor");
    const double search = reporter.Ratio("SearchOneWord", "SearchByLikeScan");
    const double flood = kelvo::floodOff > 0 ? kelvo::floodOn / kelvo::floodOff : -1;
    const double restore = reporter.Ratio("RestoreFromAMillion", "RestoreFromOnlyThoseLines");
    std::error_code ec;
    std::filesystem::remove_all(kelvo::Folder(), ec);
    if (append <= 0 || lastLines <= 0 || search <= 0 || flood <= 0 || restore <= 0) {
        std::printf("history: a run is missing\n");
        return 1;
    }
    std::printf("targets: last_lines_ratio <= 3 (the place's rows lie apart; a scan would be hundreds), "
                "flood_ratio <= 1.10, search_ratio <= 0.05, restore_ratio <= 1.10\n");
    std::printf("history: append_ratio=%.2f last_lines_ratio=%.2f\n", append, lastLines);
    std::printf("history: flood_ratio=%.2f search_ratio=%.4f restore_ratio=%.2f\n", flood, search, restore);
    return 0;
}
