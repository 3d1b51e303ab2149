#pragma once
// The find bar (Ctrl+F), under the chat view. Two scopes:
// - "This page": every match of the typed text in the shown page is found
//   (letter case ignored) and the ones in view are marked; Enter goes to
//   the next, Shift+Enter to the previous, around the ends; the page
//   scrolls to it. While the page grows only its new lines are searched
//   (and the lines a change touched): a flood costs the bar what the new
//   lines hold, not the whole page again on every pass.
// - "All conversations": the typed words are looked up in the conversation
//   history (words, word* for a prefix, "a phrase" in quotes), newest
//   first; the count says how many lines match in all, the list holds the
//   first kListedHits and takes the next as it is scrolled to its end (or
//   stepped past its last). Each hit shows its time (as the chat view
//   writes times), place, sender and a few words around the match.
//   Choosing one (Enter, a click) shows the lines of its place around it
//   beside the list, under a heading for each day. With the history off,
//   the count says so.
// Esc closes the bar, takes the marks away and gives the composer back the
// keyboard.

#include <QKeySequence>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "chat/TimeTexts.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QTextBrowser;
class QTextEdit;
class QToolButton;

namespace kelvo {

class HistoryRecorder;
class MessageCatalogue;

inline const QKeySequence kFindKey{Qt::CTRL | Qt::Key_F};

class FindBar : public QWidget {
    Q_OBJECT

public:
    enum class Scope { Page = 0, All = 1 };
    // Hits of the history listed at once, and marks on the page at most.
    static constexpr int kListedHits = 200;
    static constexpr int kMostMarks = 400;

    FindBar(QTextEdit& view, HistoryRecorder& history, const MessageCatalogue& catalogue, QWidget* parent);

    // Called when Esc closes the bar.
    std::function<void()> Closed;
    // How the hits' times are written: as the chat view writes them.
    TimeTexts Times = TimeTexts::SystemLocale();

    // Shows the bar with the keyboard in its text box, all of it selected.
    void Open();
    void Close();
    void SetScope(Scope scope);
    Scope CurrentScope() const;

    // The matches on the page and which one is current (-1: none).
    int PageHitCount() const { return static_cast<int>(pageHits_.size()); }
    int CurrentPageHit() const { return current_; }
    // The marks set on the page now.
    int MarkCount() const { return static_cast<int>(marked_.size()); }
    // The characters of the page searched since the bar was made.
    uint64_t PageSearchWork() const { return work_; }
    // The conversation history's hits listed, and how many match in all.
    int ListedHitCount() const;
    int64_t TotalHitCount() const { return total_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyTexts();
    void Search();
    void SearchPage();
    void SearchAll();
    void ListMoreHits();
    void Step(bool back);
    // The page changed from `position` on: hits behind the change move
    // with it, the ones it touched go, and the range is searched again at
    // the next pass.
    void PageChanged(int position, int removed, int added);
    void SearchChangedText();
    // Finds the text in the whole blocks of [from, to) into the hits, in order.
    void SearchBlocks(int from, int to);
    void MarkPage(bool scrollToCurrent);
    void ShowContext(int row);
    void ShowCount();

    QTextEdit& view_;
    HistoryRecorder& history_;
    const MessageCatalogue& catalogue_;
    QLabel* label_;
    QLineEdit* edit_;
    QComboBox* scope_;
    QLabel* count_;
    QToolButton* close_;
    QWidget* results_;
    QListWidget* hits_;
    QTextBrowser* context_;
    // The page's text changes line by line: the changed text is searched
    // once a pass.
    QTimer again_;
    std::vector<std::pair<int, int>> pageHits_; // start, length; in order
    int current_ = -1;
    int currentStart_ = -1;  // the current hit's start, kept through changes
    int searchedEnd_ = 0;    // the page is searched up to here
    int changedFrom_ = -1;   // and a changed range inside it, to search again
    int changedTo_ = -1;
    uint64_t work_ = 0;
    std::vector<std::pair<int, int>> marked_; // the marks set, and the current one last
    std::vector<std::int64_t> hitIds_;
    int64_t total_ = 0;
    bool moreHits_ = false;
};

} // namespace kelvo
