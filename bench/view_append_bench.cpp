// Appending chat lines to the shown read-only page of a chat view store,
// each line with a colour marker, a nick link and a smiley code, each line
// in a pass of the event loop of its own (the page laid out, scrolled to
// the end and drawn after every line, as under a flood that the window
// keeps up with). Times are the main thread's CPU time; every figure is the
// median of several runs.
//
// - ratio_last_first: 20,000 lines on a page without a bound, the last
//   2,000 lines against the first 2,000 (a render that grew with the text
//   would show here);
// - ratio_floor: those 20,000 lines against appending the same lines as
//   plain text to a bare QTextEdit, also one pass per line;
// - bounded_last_first: 50,000 lines on a page bound to 5,000 lines (the
//   default of chat.ini), the last 2,000 against the first 2,000 (target
//   at most 1.1);
// - growth_mb: the process's resident memory after those 50,000 lines less
//   after 10,000 (target at most 5), with the heap in use beside it;
// - pass_gain: the cost per line when 20 lines arrive in one pass against
//   one line per pass (one edit block per pass).
// Last line: view_append: ratio_last_first=X ratio_floor=Y bounded_last_first=Z growth_mb=M pass_gain=G
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTextCursor>
#include <QTextEdit>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "chat_lines.h"
#include "view/ChatView.h"

namespace {

constexpr int kLines = 20000;
const int kFloodLines = [] {
    const char* n = std::getenv("VIEW_BENCH_FLOOD_LINES");  // for a quick look at a shorter flood
    return n && std::atoi(n) > 10000 ? std::atoi(n) : 50000;
}();
constexpr int kBound = 5000;
constexpr int kBlock = 2000;
constexpr int kPassLines = 20;
constexpr int kRepetitions = 3;

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double ResidentMb() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double HeapMb() { return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0); }

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Each figure collects one value per run.
struct Figures {
    std::vector<double> storeFirst, storeLast, storeTotal, plainTotal;
    std::vector<double> boundedFirst, boundedLast, residentAt10k, residentAt50k, heapAt10k, heapAt50k, keptLines;
    std::vector<double> perLineSingle, perLinePasses, formats;
} figures;

const kelvo::SmileyLines& Table() {
    static const kelvo::SmileyLines table = kelvo::bench::SmileyTable();
    return table;
}

const kelvo::SmileyImageSet& Images() {
    static const kelvo::SmileyImageSet images = kelvo::LoadSmileyImages(QCoreApplication::applicationDirPath());
    return images;
}

// A channel store with its one page, a read-only view, in a shown window.
struct ShownStore {
    explicit ShownStore(int maxLines) {
        view.resize(640, 400);
        view.show();
        store.SmileyImages = &Images();
        store.SmileyTable = &Table();
        store.NickLinks = 1;
        store.Shown = 1;
        store.MaxLines = maxLines;
        auto page = std::make_unique<kelvo::ChatPage>();
        page->Mode = kelvo::kModeReadOnlyView;
        store.AddPage("Main", std::move(page));
        store.ShowPageAt(0);
        QCoreApplication::processEvents();
    }
    kelvo::RichTextControl view;
    kelvo::PageStore store{&view, nullptr};
};

// Appends `count` lines, `perPass` to a pass of the event loop, and calls
// atBlock(lines so far, CPU seconds of the block) after every kBlock lines.
template <class AtBlock>
void Append(ShownStore& s, const std::vector<std::string>& lines, int count, int perPass, AtBlock atBlock) {
    double blockStart = CpuSeconds();
    for (int i = 0; i < count; ++i) {
        s.store.AddLine("Main", lines[static_cast<size_t>(i) % lines.size()]);
        if ((i + 1) % perPass == 0) QCoreApplication::processEvents();
        if ((i + 1) % kBlock == 0) {
            const double now = CpuSeconds();
            atBlock(i + 1, now - blockStart);
            blockStart = CpuSeconds();
        }
    }
}

void BM_PlainAppend(benchmark::State& state) {
    const auto lines = kelvo::bench::ChatLines(kLines);
    for (auto _ : state) {
        QTextEdit edit;
        edit.resize(640, 400);
        edit.show();
        edit.setReadOnly(true);
        QCoreApplication::processEvents();
        const double start = CpuSeconds();
        for (int i = 0; i < kLines; ++i) {
            QTextCursor c(edit.document());
            c.movePosition(QTextCursor::End);
            if (i > 0) c.insertBlock();
            c.insertText(QString::fromLatin1(lines[static_cast<size_t>(i)].c_str()));
            edit.setTextCursor(c);
            edit.ensureCursorVisible();
            QCoreApplication::processEvents();
        }
        figures.plainTotal.push_back(CpuSeconds() - start);
    }
    state.counters["lines"] = kLines;
}

void BM_StoreAppend(benchmark::State& state) {
    const auto lines = kelvo::bench::ChatLines(kLines);
    for (auto _ : state) {
        ShownStore s(0);
        const double start = CpuSeconds();
        Append(s, lines, kLines, 1, [](int done, double seconds) {
            if (done == kBlock) figures.storeFirst.push_back(seconds);
            if (done == kLines) figures.storeLast.push_back(seconds);
        });
        figures.storeTotal.push_back(CpuSeconds() - start);
        if (s.store.CurrentPage()->Pictures.size() != static_cast<size_t>(kLines)) state.SkipWithError("pictures lost");
    }
    state.counters["lines"] = kLines;
}

void BM_BoundedFlood(benchmark::State& state) {
    const auto lines = kelvo::bench::ChatLines(kLines);
    for (auto _ : state) {
        ShownStore s(kBound);
        Append(s, lines, kFloodLines, 1, [](int done, double seconds) {
            if (done == kBlock) figures.boundedFirst.push_back(seconds);
            if (done == kFloodLines) figures.boundedLast.push_back(seconds);
            if (done == 10000 || done == kFloodLines) {
                malloc_trim(0);
                (done == 10000 ? figures.residentAt10k : figures.residentAt50k).push_back(ResidentMb());
                (done == 10000 ? figures.heapAt10k : figures.heapAt50k).push_back(HeapMb());
            }
        });
        const int kept = s.view.document()->blockCount();
        figures.keptLines.push_back(kept);
        figures.formats.push_back(static_cast<double>(s.view.document()->allFormats().size()));
        if (kept > kBound || s.store.CurrentPage()->Pictures.size() != static_cast<size_t>(kept))
            state.SkipWithError("bound broken or pictures out of step");
    }
    state.counters["lines"] = kFloodLines;
}

// One line per pass against kPassLines per pass, on a bounded page that is
// full already, so both measure the same page length.
void BM_Passes(benchmark::State& state) {
    const auto lines = kelvo::bench::ChatLines(kLines);
    for (auto _ : state) {
        ShownStore s(kBound);
        Append(s, lines, kBound, kPassLines, [](int, double) {});
        for (const int perPass : {1, kPassLines}) {
            double total = 0;
            Append(s, lines, 2 * kBlock, perPass, [&](int, double seconds) { total += seconds; });
            (perPass == 1 ? figures.perLineSingle : figures.perLinePasses).push_back(total / (2 * kBlock));
        }
    }
    state.counters["lines"] = kBound + 4 * kBlock;
}

BENCHMARK(BM_PlainAppend)->Iterations(1)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreAppend)->Iterations(1)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoundedFlood)->Iterations(1)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Passes)->Iterations(1)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto ratio = [](const std::vector<double>& a, const std::vector<double>& b) {
        const double m = Median(b);
        return m > 0 ? Median(a) / m : 0.0;
    };
    const double growth = Median(figures.residentAt50k) - Median(figures.residentAt10k);
    std::printf("view_append: medians of %d runs, CPU seconds: store first_2000=%.3f last_2000=%.3f total=%.3f; "
                "plain total=%.3f\n",
                kRepetitions, Median(figures.storeFirst), Median(figures.storeLast), Median(figures.storeTotal),
                Median(figures.plainTotal));
    std::printf("view_append: bounded to %d: first_2000=%.3f last_2000_of_%d=%.3f kept_lines=%.0f formats=%.0f; resident MB "
                "at 10000=%.1f at %d=%.1f; heap MB at 10000=%.1f at %d=%.1f\n",
                kBound, Median(figures.boundedFirst), kFloodLines, Median(figures.boundedLast),
                Median(figures.keptLines), Median(figures.formats), Median(figures.residentAt10k), kFloodLines, Median(figures.residentAt50k),
                Median(figures.heapAt10k), kFloodLines, Median(figures.heapAt50k));
    std::printf("view_append: per line ms, 1 line a pass=%.3f %d lines a pass=%.3f\n",
                Median(figures.perLineSingle) * 1e3, kPassLines, Median(figures.perLinePasses) * 1e3);
    std::printf("view_append: ratio_last_first=%.2f ratio_floor=%.2f bounded_last_first=%.2f growth_mb=%.1f "
                "pass_gain=%.2f\n",
                ratio(figures.storeLast, figures.storeFirst), ratio(figures.storeTotal, figures.plainTotal),
                ratio(figures.boundedLast, figures.boundedFirst), growth,
                ratio(figures.perLineSingle, figures.perLinePasses));
    return 0;
}
