#pragma once
// The find bar (Ctrl+F), under the chat view. Two scopes:
// - "This page": every match of the typed text in the shown page is marked
//   as the text changes (letter case ignored); Enter goes to the next,
//   Shift+Enter to the previous, around the ends; the page scrolls to it.
// - "All conversations": the typed words are looked up in the conversation
//   history (words, word* for a prefix, "a phrase" in quotes), newest
//   first; each hit shows its time, place, sender and a few words around
//   the match. Choosing one (Enter, a click) shows the lines of its place
//   around it beside the list.
// Esc closes the bar, takes the marks away and gives the composer back the
// keyboard.

#include <QKeySequence>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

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

    FindBar(QTextEdit& view, HistoryRecorder& history, const MessageCatalogue& catalogue, QWidget* parent);

    // Called when Esc closes the bar.
    std::function<void()> Closed;

    // Shows the bar with the keyboard in its text box, all of it selected.
    void Open();
    void Close();
    void SetScope(Scope scope);
    Scope CurrentScope() const;

    // The matches on the page and which one is current (-1: none).
    int PageHitCount() const { return static_cast<int>(pageHits_.size()); }
    int CurrentPageHit() const { return current_; }
    // The conversation history's hits listed.
    int ListedHitCount() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyTexts();
    void Search();
    void SearchPage();
    void SearchAll();
    void Step(bool back);
    void MarkPage();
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
    // The page's text changes line by line: one search again per pass.
    QTimer again_;
    std::vector<std::pair<int, int>> pageHits_; // start, length
    int current_ = -1;
    std::vector<std::int64_t> hitIds_;
};

} // namespace kelvo
