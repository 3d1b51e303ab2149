// Appending chat lines to the shown read-only page of a chat view store:
// 20,000 lines, each with a colour marker, a nick link and a smiley code.
// Reports how the last 2,000 lines cost against the first 2,000 (a render
// that grew with the text would show here), and the whole run against
// appending the same lines as plain text to a bare QTextEdit.
// Last line: view_append: ratio_last_first=X ratio_floor=Y
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTextCursor>
#include <QTextEdit>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "chat_lines.h"
#include "view/ChatView.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLines = 20000;
constexpr int kBlock = 2000;

struct Results {
    double firstBlock = 0, lastBlock = 0, storeTotal = 0, plainTotal = 0, plainFirst = 0, plainLast = 0;
} results;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_StoreAppend(benchmark::State& state) {
    const auto lines = kelvo::bench::ChatLines(kLines);
    const kelvo::SmileyLines table = kelvo::bench::SmileyTable();
    const kelvo::SmileyImageSet images = kelvo::LoadSmileyImages(QCoreApplication::applicationDirPath());
    for (auto _ : state) {
        kelvo::RichTextControl view;
        view.resize(640, 400);
        view.show();
        kelvo::PageStore store(&view, nullptr);
        store.SmileyImages = &images;
        store.SmileyTable = &table;
        store.NickLinks = 1;
        store.Shown = 1;
        auto page = std::make_unique<kelvo::ChatPage>();
        page->Mode = kelvo::kModeReadOnlyView;
        store.AddPage("Main", std::move(page));
        store.ShowPageAt(0);
        const auto start = Clock::now();
        auto blockStart = start;
        for (int i = 0; i < kLines; ++i) {
            store.AddLine("Main", lines[static_cast<size_t>(i)]);
            if ((i + 1) % kBlock == 0) {
                QCoreApplication::processEvents();
                const auto now = Clock::now();
                if (i + 1 == kBlock) results.firstBlock = Seconds(now - blockStart);
                if (i + 1 == kLines) results.lastBlock = Seconds(now - blockStart);
                blockStart = Clock::now();
            }
        }
        results.storeTotal = Seconds(Clock::now() - start);
        if (store.CurrentPage()->Pictures.size() != static_cast<size_t>(kLines)) state.SkipWithError("pictures lost");
    }
    state.counters["lines"] = kLines;
}

void BM_PlainAppend(benchmark::State& state) {
    const auto lines = kelvo::bench::ChatLines(kLines);
    for (auto _ : state) {
        QTextEdit edit;
        edit.resize(640, 400);
        edit.show();
        edit.setReadOnly(true);
        const auto start = Clock::now();
        auto blockStart = start;
        for (int i = 0; i < kLines; ++i) {
            QTextCursor c(edit.document());
            c.movePosition(QTextCursor::End);
            if (i > 0) c.insertBlock();
            c.insertText(QString::fromLatin1(lines[static_cast<size_t>(i)].c_str()));
            edit.setTextCursor(c);
            edit.ensureCursorVisible();
            if ((i + 1) % kBlock == 0) {
                QCoreApplication::processEvents();
                const auto now = Clock::now();
                if (i + 1 == kBlock) results.plainFirst = Seconds(now - blockStart);
                if (i + 1 == kLines) results.plainLast = Seconds(now - blockStart);
                blockStart = Clock::now();
            }
        }
        results.plainTotal = Seconds(Clock::now() - start);
    }
    state.counters["lines"] = kLines;
}

BENCHMARK(BM_PlainAppend)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreAppend)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("view_append: store first_2000=%.3fs last_2000=%.3fs total=%.3fs; plain first_2000=%.3fs "
                "last_2000=%.3fs total=%.3fs\n",
                results.firstBlock, results.lastBlock, results.storeTotal, results.plainFirst, results.plainLast,
                results.plainTotal);
    std::printf("view_append: ratio_last_first=%.2f ratio_floor=%.2f\n",
                results.firstBlock > 0 ? results.lastBlock / results.firstBlock : 0.0,
                results.plainTotal > 0 ? results.storeTotal / results.plainTotal : 0.0);
    return 0;
}
