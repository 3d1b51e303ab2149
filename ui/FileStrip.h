#pragma once
// The files of the shown message page: a strip of file cards between the
// composer and the toolbar, one card per file sent or offered on that page.
// Switching message tabs shows the cards of the page shown (the strip hides
// when it has none); a card whose page was closed moves to the "~" page, so
// a transfer never runs out of sight. Several cards scroll within a few
// cards' height, and within what the screen leaves: the strip never makes
// the window taller than the screen's free height, and the chat view keeps
// room for its lines. The cards are bounded in all: past kMaxCards the
// oldest that is not on its way goes.

#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QScrollArea;
class QTextEdit;
class QVBoxLayout;

namespace kelvo {

class FileCard;

class FileStrip : public QWidget {
    Q_OBJECT

public:
    // The page every card can go to: the message row's "~".
    static constexpr const char* kHomePage = "~";

    // The most cards kept.
    static constexpr std::size_t kMaxCards = 64;

    explicit FileStrip(QWidget* parent = nullptr);

    // The view whose room the strip never takes: it keeps at least `lines`
    // lines of its font.
    void KeepRoomFor(QTextEdit& view, int lines);

    // Whether a message page of that name is still open.
    std::function<bool(const std::string& page)> PageExists;
    // Where the keyboard goes when the last card that had it goes.
    std::function<void()> KeyboardBack;

    // Takes the card for the page; shown at once when that page is shown.
    void Add(const std::string& page, FileCard* card);
    // The card of a transfer, or none.
    FileCard* Find(const QString& id, bool incoming) const;
    // Every card, in the order added (for the tests).
    std::vector<FileCard*> Cards() const;
    // The cards the strip shows now.
    std::vector<FileCard*> ShownCards() const;
    // Removes the card for good.
    void Remove(FileCard* card);
    // Every card's texts again, in the catalogue's language now.
    void Retranslate();
    // The message row shows the page now.
    void ShowPage(const std::string& page);
    // The keyboard to the first button of the last card shown (the newest);
    // false when no card is shown.
    bool FocusNewest();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Rehome();
    void Refill();
    // The strip's height: its first cards, within what the window's
    // screen leaves.
    void FitHeight();

    QScrollArea* scroll_;
    QWidget* inner_;
    QVBoxLayout* list_;
    struct Entry {
        std::string Page;
        FileCard* Card;
    };
    std::vector<Entry> cards_;
    std::string shown_ = kHomePage;
    QTextEdit* roomy_ = nullptr;
    int roomyLines_ = 0;
    QWidget* watchedWindow_ = nullptr;
    int wanted_ = 0;      // the first cards' height
    int oneCard_ = 0;     // the newest card's, the least shown
};

} // namespace kelvo
