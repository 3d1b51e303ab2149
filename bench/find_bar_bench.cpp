// The find bar open on a page under a flood: the round trip of a pass of
// the event loop (100 chat lines added to the shown page, laid out, and the
// bar's work on them) with the bar open and searching a word that a third
// of the lines hold, against the same passes with the bar closed. The page
// is bound to 5,000 lines (chat.ini's default) and starts full, so its
// oldest lines leave as the flood goes on.
//
//   QT_QPA_PLATFORM=offscreen bench_find_bar [passes]
//
// Wall-clock milliseconds per pass, median and largest, of the window's
// thread (one thread does all of it). Last line:
// "find_bar: open_median_ms=A open_max_ms=B closed_median_ms=C closed_max_ms=D ratio=A/C"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "chat/HistoryRecorder.h"
#include "chat/MessageCatalogue.h"
#include "ui/FindBar.h"
#include "view/ChatView.h"

using namespace kelvo;

namespace {

constexpr int kPageLines = 5000;
constexpr int kPassLines = 100;

std::string Line(int n) {
    return "#^0000FF<user" + std::to_string(n % 37) + "> #^000000" + (n % 3 == 0 ? "an apple " : "a pear ") +
           std::to_string(n) + " with a few more words to lay out";
}

struct Times {
    double median = 0, largest = 0;
};

Times Flood(bool open, int passes) {
    const MessageCatalogue catalogue;
    HistoryRecorder history(catalogue); // not started: the page scope needs none
    RichTextControl view;
    view.resize(640, 400);
    view.show();
    PageStore store(&view, nullptr);
    store.MaxLines = kPageLines;
    store.Shown = 1;
    auto page = std::make_unique<ChatPage>();
    page->Mode = kModeReadOnlyView;
    store.AddPage("Main", std::move(page));
    store.ShowPageAt(0);
    FindBar bar(view, history, catalogue, nullptr);
    int n = 0;
    for (; n < kPageLines; ++n) {
        store.AddLine("Main", Line(n));
        if (n % 500 == 499) QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    if (open) {
        bar.Open();
        bar.findChild<QLineEdit*>(QStringLiteral("FindEdit"))->setText(QStringLiteral("apple"));
        QCoreApplication::processEvents();
    }
    std::vector<double> spent;
    for (int pass = 0; pass < passes; ++pass) {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < kPassLines; ++i, ++n) store.AddLine("Main", Line(n));
        QCoreApplication::processEvents();
        spent.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(spent.begin(), spent.end());
    return {spent[spent.size() / 2], spent.back()};
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int passes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const Times closed = Flood(false, passes);
    const Times open = Flood(true, passes);
    std::printf("find_bar: open_median_ms=%.2f open_max_ms=%.2f closed_median_ms=%.2f closed_max_ms=%.2f ratio=%.2f\n",
                open.median, open.largest, closed.median, closed.largest,
                closed.median > 0 ? open.median / closed.median : -1.0);
    return 0;
}
