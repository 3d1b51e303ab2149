// Showing a page that collected chat lines while it was not shown: 20,000
// lines (a colour marker, a nick link and a smiley code each) queued on a
// hidden page and then shown, against appending the same lines one by one
// to the shown page. Both end with the page drawn once. A show that cost
// more per line than an append (a render that grew with the square of the
// queue) would show in the ratio.
// Last line: view_show_queued: ratio_append=X
#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "chat_lines.h"
#include "view/ChatView.h"

namespace {

using Clock = std::chrono::steady_clock;

int LineCount() {
    const char* n = std::getenv("VIEW_BENCH_LINES");  // for a quick look at a smaller queue
    return n && std::atoi(n) > 0 ? std::atoi(n) : 20000;
}

struct Results {
    double append = 0, show = 0;
    size_t appendPictures = 0, showPictures = 0;
} results;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A channel store with its one page, a read-only view, in a shown window.
struct Store {
    Store(const kelvo::SmileyLines& table, const kelvo::SmileyImageSet& images) {
        view.resize(640, 400);
        view.show();
        store.SmileyImages = &images;
        store.SmileyTable = &table;
        store.NickLinks = 1;
        store.Shown = 1;
        auto page = std::make_unique<kelvo::ChatPage>();
        page->Mode = kelvo::kModeReadOnlyView;
        store.AddPage("Main", std::move(page));
        store.ShowPageAt(0);
        QCoreApplication::processEvents();
    }
    kelvo::RichTextControl view;
    kelvo::PageStore store{&view, nullptr};
};

void BM_AppendToShownPage(benchmark::State& state) {
    const auto lines = kelvo::bench::ChatLines(LineCount());
    const kelvo::SmileyLines table = kelvo::bench::SmileyTable();
    const kelvo::SmileyImageSet images = kelvo::LoadSmileyImages(QCoreApplication::applicationDirPath());
    for (auto _ : state) {
        Store s(table, images);
        const auto start = Clock::now();
        for (const std::string& line : lines) s.store.AddLine("Main", line);
        QCoreApplication::processEvents();
        results.append = Seconds(Clock::now() - start);
        results.appendPictures = s.store.CurrentPage()->Pictures.size();
    }
}

void BM_ShowQueuedLines(benchmark::State& state) {
    const auto lines = kelvo::bench::ChatLines(LineCount());
    const kelvo::SmileyLines table = kelvo::bench::SmileyTable();
    const kelvo::SmileyImageSet images = kelvo::LoadSmileyImages(QCoreApplication::applicationDirPath());
    for (auto _ : state) {
        Store s(table, images);
        // The window hides: the page is saved and lines queue.
        s.store.Shown = 0;
        s.store.SavePageAt(0);
        const auto start = Clock::now();
        for (const std::string& line : lines) s.store.AddLine("Main", line);
        s.store.Shown = 1;
        s.store.ShowPageAt(0);
        s.store.ScrollToEnd();
        QCoreApplication::processEvents();
        results.show = Seconds(Clock::now() - start);
        results.showPictures = s.store.CurrentPage()->Pictures.size();
    }
}

BENCHMARK(BM_AppendToShownPage)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowQueuedLines)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const size_t lines = static_cast<size_t>(LineCount());
    if (results.appendPictures != lines || results.showPictures != lines)
        std::printf("view_show_queued: pictures lost: %zu appended, %zu shown, of %zu\n", results.appendPictures,
                    results.showPictures, lines);
    std::printf("view_show_queued: %zu lines: append=%.3fs show_queued=%.3fs\n", lines, results.append, results.show);
    std::printf("view_show_queued: ratio_append=%.2f\n", results.append > 0 ? results.show / results.append : 0.0);
    return 0;
}
