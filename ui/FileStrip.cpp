#include "ui/FileStrip.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/FileCard.h"

namespace kelvo {

namespace {

// How many cards the strip shows before it scrolls.
constexpr int kCardsInView = 3;

} // namespace

FileStrip::FileStrip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FileStrip"));
    // As high as its cards: the chat view and the composer keep the rest.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 1, 0, 1);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFocusPolicy(Qt::NoFocus);
    inner_ = new QWidget(scroll_);
    list_ = new QVBoxLayout(inner_);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(2);
    scroll_->setWidget(inner_);
    outer->addWidget(scroll_);
    hide();
}

void FileStrip::KeepRoomFor(QTextEdit& view, int lines) {
    roomy_ = &view;
    roomyLines_ = lines;
    FitHeight();
}

void FileStrip::Add(const std::string& page, FileCard* card) {
    card->setParent(inner_);
    card->hide();
    cards_.push_back({page, card});
    // Bounded: the oldest card that is not on its way goes (its offer, if
    // any, stays open until it is forgotten).
    while (cards_.size() > kMaxCards) {
        const auto idle = std::find_if(cards_.begin(), cards_.end(), [](const Entry& e) {
            const FileCard::State now = e.Card->Now();
            return now == FileCard::State::Offered || now == FileCard::State::Done || now == FileCard::State::Ended;
        });
        if (idle == cards_.end() || idle->Card == card) break;
        FileCard* gone = idle->Card;
        const bool hadFocus = gone->isAncestorOf(QApplication::focusWidget());
        cards_.erase(idle);
        list_->removeWidget(gone);
        delete gone;
        if (hadFocus && KeyboardBack) KeyboardBack();
    }
    Refill();
}

FileCard* FileStrip::Find(const QString& id, bool incoming) const {
    const FileCard::Side side = incoming ? FileCard::Side::Incoming : FileCard::Side::Outgoing;
    for (const Entry& entry : cards_)
        if (entry.Card->Id() == id && entry.Card->Direction() == side) return entry.Card;
    return nullptr;
}

std::vector<FileCard*> FileStrip::Cards() const {
    std::vector<FileCard*> all;
    for (const Entry& entry : cards_) all.push_back(entry.Card);
    return all;
}

std::vector<FileCard*> FileStrip::ShownCards() const {
    std::vector<FileCard*> shown;
    for (const Entry& entry : cards_)
        if (entry.Page == shown_) shown.push_back(entry.Card);
    return shown;
}

void FileStrip::Remove(FileCard* card) {
    const auto at = std::find_if(cards_.begin(), cards_.end(), [card](const Entry& e) { return e.Card == card; });
    if (at == cards_.end()) return;
    const bool hadFocus = card->isAncestorOf(QApplication::focusWidget());
    cards_.erase(at);
    list_->removeWidget(card);
    card->hide();
    card->deleteLater();
    Refill();
    // The keyboard goes to the next card, or back where the strip was left from.
    if (hadFocus && !FocusNewest() && KeyboardBack) KeyboardBack();
}

void FileStrip::Retranslate() {
    for (const Entry& entry : cards_) entry.Card->Retranslate();
    Refill();
}

void FileStrip::ShowPage(const std::string& page) {
    shown_ = page;
    Rehome();
    Refill();
}

void FileStrip::Rehome() {
    if (!PageExists) return;
    for (Entry& entry : cards_)
        if (entry.Page != kHomePage && !PageExists(entry.Page)) entry.Page = kHomePage;
}

void FileStrip::Refill() {
    Rehome();
    // The page's cards in the order they came, the others out of the layout.
    while (list_->count() > 0) {
        QLayoutItem* item = list_->takeAt(0);
        if (QWidget* widget = item->widget()) widget->hide();
        delete item;
    }
    int shown = 0;
    wanted_ = 0;
    for (const Entry& entry : cards_) {
        if (entry.Page != shown_) continue;
        list_->addWidget(entry.Card);
        entry.Card->show();
        if (shown < kCardsInView) wanted_ += entry.Card->sizeHint().height() + list_->spacing();
        oneCard_ = entry.Card->sizeHint().height() + list_->spacing();
        ++shown;
    }
    if (shown == 0) {
        hide();
        return;
    }
    FitHeight();
    show();
    // The newest card in sight.
    scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->maximum());
}

void FileStrip::FitHeight() {
    QWidget* top = window();
    if (top != this && watchedWindow_ != top) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = top;
        top->installEventFilter(this);
    }
    if (roomy_) {
        const int lines = roomyLines_ * QFontMetrics(roomy_->document()->defaultFont()).lineSpacing();
        const int room = lines + 2 * roomy_->frameWidth() + 2 * static_cast<int>(roomy_->document()->documentMargin());
        if (roomy_->minimumHeight() != room) roomy_->setMinimumHeight(room);
    }
    if (wanted_ == 0) return;
    int height = wanted_;
    if (top != this && top->layout() && top->screen()) {
        // What the window needs without the strip, and what the screen
        // gives it (less the frame the desktop draws around it).
        const int frame = std::max(0, top->frameGeometry().height() - top->geometry().height());
        const int room = top->screen()->availableGeometry().height() - frame;
        const int strip = isHidden() ? 0 : sizeHint().height();
        const int others = top->layout()->minimumSize().height() - strip;
        const QMargins margins = layout()->contentsMargins();
        height = std::min(height, room - others - margins.top() - margins.bottom());
        height = std::max(height, std::min(wanted_, oneCard_));
    }
    if (scroll_->minimumHeight() != height || scroll_->maximumHeight() != height) scroll_->setFixedHeight(height);
}

bool FileStrip::eventFilter(QObject* watched, QEvent* event) {
    // Before the window takes its new least size: the find bar opened, the
    // font changed, the window moved to another screen.
    if (watched == watchedWindow_ && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::ScreenChangeInternal))
        FitHeight();
    return QWidget::eventFilter(watched, event);
}

bool FileStrip::FocusNewest() {
    const std::vector<FileCard*> shown = ShownCards();
    for (auto card = shown.rbegin(); card != shown.rend(); ++card)
        if (QWidget* button = (*card)->FirstButton()) {
            scroll_->ensureWidgetVisible(*card);
            button->setFocus(Qt::ShortcutFocusReason);
            return true;
        }
    return false;
}

} // namespace kelvo
