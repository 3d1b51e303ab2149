/*
 * Finds the typed text either in the shown page or in the recorded history. For the page it keeps
 * sorted pairs of start and length, shifts them as the document changes, and lets a zero-delay
 * timer search just the changed blocks before MarkPage colours the hits near the view. For the
 * history it lists hits in batches, with hitIds_ parallel to the list rows, and shows the lines
 * around the chosen one. Search switches between the two and clears the other's state, and much of
 * the page work returns early while the bar is hidden. The current match is remembered by its
 * start, currentStart_, because its index changes with each search.
 */
#include "ui/FindBar.h"

#include <algorithm>

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

#include "chat/HistoryRecorder.h"
#include "chat/MessageCatalogue.h"
#include "platform/cp1251_qt.h"

namespace kelvo {
namespace {

// Asked for on each side of the hit, so the context holds up to 31 lines with the hit itself.
constexpr int kContextLines = 15;
const QColor kHitColour(255, 240, 120);
const QColor kCurrentColour(255, 160, 60);

QString Text(const MessageCatalogue& catalogue, std::string_view key) { return FromCp1251(catalogue.Text(key)); }

// The local wall clock, kept as if it were UTC, as the history keeps it.
int64_t LocalMillisNow() {
    // At 12:00 UTC with an offset of three hours, 10800 * 1000 ms are added and the value reads
    // 15:00. Dividing such values by a day's length then breaks days at local midnight.
    const QDateTime now = QDateTime::currentDateTime();
    return now.toMSecsSinceEpoch() + int64_t{now.offsetFromUtc()} * 1000;
}

QString PlaceText(const HistoryPlace& place, const MessageCatalogue& catalogue) {
    switch (place.kind) {
    case PlaceKind::Console: return Text(catalogue, "Console");
    case PlaceKind::Channel: return FromCp1251(place.name);
    case PlaceKind::Private:
        // A private place with neither name nor address stands for a message to everyone.
        if (place.name.empty() && place.address.empty()) return "@" + Text(catalogue, "FindToAll");
        return "<-> " + FromCp1251(place.name);
    }
    return {};
}

// Hits do not overlap, so the start alone orders them; the binary searches below depend on
// pageHits_ staying sorted by it.
bool StartsBefore(const std::pair<int, int>& hit, int position) { return hit.first < position; }

} // namespace

FindBar::FindBar(QTextEdit& view, HistoryRecorder& history, const MessageCatalogue& catalogue, QWidget* parent)
    : QWidget(parent), view_(view), history_(history), catalogue_(catalogue) {
    setObjectName(QStringLiteral("FindBar"));
    label_ = new QLabel(this);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("FindEdit"));
    edit_->setClearButtonEnabled(true);
    label_->setBuddy(edit_);
    scope_ = new QComboBox(this);
    scope_->setObjectName(QStringLiteral("FindScope"));
    // Two empty items fix the order, page at 0 and history at 1, which CurrentScope and SetScope
    // count on; ApplyTexts fills in the words. Added before the signals are connected, they start
    // no search.
    scope_->addItems({QString(), QString()});
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("FindCount"));
    count_->setMinimumWidth(90);
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("FindClose"));
    close_->setText(QStringLiteral("\u2715"));
    close_->setAutoRaise(true);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(label_);
    row->addWidget(edit_, 1);
    row->addWidget(scope_);
    row->addWidget(count_);
    row->addWidget(close_);

    hits_ = new QListWidget(this);
    hits_->setObjectName(QStringLiteral("FindHits"));
    hits_->setWordWrap(true);
    hits_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    context_ = new QTextBrowser(this);
    context_->setObjectName(QStringLiteral("FindContext"));
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(hits_);
    split->addWidget(context_);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    results_ = split;
    results_->setMinimumHeight(160);
    results_->hide();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    column->addLayout(row);
    column->addWidget(results_);

    // With no delay and a single shot, several document changes within one turn of the event loop
    // end in one search.
    again_.setSingleShot(true);
    again_.setInterval(0);
    connect(&again_, &QTimer::timeout, this, [this] { SearchChangedText(); });
    connect(edit_, &QLineEdit::textChanged, this, [this] { Search(); });
    connect(scope_, &QComboBox::currentIndexChanged, this, [this] {
        results_->setVisible(CurrentScope() == Scope::All);
        Search();
    });
    connect(close_, &QToolButton::clicked, this, [this] { Close(); });
    connect(hits_, &QListWidget::currentRowChanged, this, [this](int row) { ShowContext(row); });
    // The next page of hits as the list is scrolled to its end.
    connect(hits_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // The listing waits for the event loop, so items are not added while the scroll bar is
        // still in the middle of reporting its value.
        if (moreHits_ && value >= hits_->verticalScrollBar()->maximum())
            QTimer::singleShot(0, this, [this] { ListMoreHits(); });
    });
    connect(view_.document(), &QTextDocument::contentsChange, this,
            [this](int position, int removed, int added) { PageChanged(position, removed, added); });
    // The marks follow what is in view.
    connect(view_.verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // With nothing changed in the text, the timer's SearchChangedText searches no blocks and
        // simply marks anew for the scrolled view.
        if (isVisible() && CurrentScope() == Scope::Page && !pageHits_.empty() && !again_.isActive()) again_.start();
    });
    edit_->installEventFilter(this);
    hits_->installEventFilter(this);
    hide();
}

// Runs at each Open, so a change of language shows the next time the bar is opened.
void FindBar::ApplyTexts() {
    label_->setText(Text(catalogue_, "FindText"));
    scope_->setItemText(0, Text(catalogue_, "FindPage"));
    scope_->setItemText(1, Text(catalogue_, "FindAll"));
    close_->setToolTip(Text(catalogue_, "FindClose"));
    close_->setAccessibleName(Text(catalogue_, "FindClose"));
}

void FindBar::Open() {
    ApplyTexts();
    // Has to come before Search, which returns at once while the bar is not visible.
    show();
    edit_->setFocus(Qt::ShortcutFocusReason);
    edit_->selectAll();
    Search();
}

// A hidden bar no longer follows page changes, so the kept positions would go stale; they are
// dropped here, and Open searches the page from the start.
void FindBar::Close() {
    hide();
    again_.stop();
    pageHits_.clear();
    current_ = currentStart_ = -1;
    marked_.clear();
    view_.setExtraSelections({});
    if (Closed) Closed();
}

// Relies on the enum's values matching the combo's order. A real change of index runs the
// connected search; setting the same scope again does nothing.
void FindBar::SetScope(Scope scope) { scope_->setCurrentIndex(static_cast<int>(scope)); }

FindBar::Scope FindBar::CurrentScope() const { return scope_->currentIndex() == 1 ? Scope::All : Scope::Page; }

int FindBar::ListedHitCount() const { return hits_->count(); }

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
        Close();
        return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        Step((key->modifiers() & Qt::ShiftModifier) != 0);
        return true;
    }
    // Up and Down walk the history list while the keyboard stays in the edit field, so typing can
    // go on.
    if (watched == edit_ && CurrentScope() == Scope::All && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)) {
        Step(key->key() == Qt::Key_Up);
        return true;
    }
    // On the last row the list itself has nowhere to go; Step fetches the next batch and moves
    // into it. On other rows the list handles Down by itself.
    if (watched == hits_ && key->key() == Qt::Key_Down && hits_->currentRow() == hits_->count() - 1 && moreHits_) {
        Step(false);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void FindBar::Search() {
    if (!isVisible()) return;
    again_.stop();
    if (CurrentScope() == Scope::Page) {
        hits_->clear();
        hitIds_.clear();
        total_ = 0;
        moreHits_ = false;
        SearchPage();
    } else {
        pageHits_.clear();
        current_ = currentStart_ = -1;
        // Cleared together with the view's selections: MarkPage skips its work when the wanted
        // marks equal marked_, so the two must agree.
        marked_.clear();
        view_.setExtraSelections({});
        SearchAll();
    }
    ShowCount();
}

// The whole page. The match that was current stays so when the new text
// finds it (a letter more or less); otherwise the newest is.
void FindBar::SearchPage() {
    pageHits_.clear();
    current_ = -1;
    changedFrom_ = changedTo_ = -1;
    // With 0 as the searched end, SearchChangedText takes the whole document as new text.
    // currentStart_ is left alone on purpose, as it is what finds the same match again.
    searchedEnd_ = 0;
    SearchChangedText();
    MarkPage(true);
}

// Keeps positions true between searches without reading any text. With hits of length 3 at 10, 20
// and 40, replacing 2 characters at 21 by 5 gives a delta of 3 and a changed end of 23: the hit at
// 10 stays, the one at 20 is dropped and the one at 40 moves to 43. current_ is worked out again
// later, in SearchChangedText.
void FindBar::PageChanged(int position, int removed, int added) {
    if (!isVisible() || CurrentScope() != Scope::Page) return;
    const int delta = added - removed;
    const int changedEnd = position + removed;
    // Hits behind the change move; the ones it touched go. An append
    // touches none: the hits end before it.
    auto first = std::lower_bound(pageHits_.begin(), pageHits_.end(), position,
                                  [](const std::pair<int, int>& hit, int at) { return hit.first + hit.second <= at; });
    auto kept = first;
    for (auto hit = first; hit != pageHits_.end(); ++hit) {
        if (hit->first < changedEnd) continue; // touched
        *kept++ = {hit->first + delta, hit->second};
    }
    pageHits_.erase(kept, pageHits_.end());
    // A position behind the change shifts by delta; one inside the removed text falls back to
    // where the change began.
    auto move = [&](int& at) {
        if (at >= changedEnd) at += delta;
        else if (at > position) at = position;
    };
    // A start before the change is kept even when its match was cut into, so the match stays
    // current if the next search finds it there again. A start within the removed text is
    // forgotten.
    if (currentStart_ >= changedEnd) currentStart_ += delta;
    else if (currentStart_ >= position) currentStart_ = -1;
    move(searchedEnd_);
    // The range still waiting for a search is in old positions, so it is moved before the new
    // change is merged in.
    if (changedFrom_ >= 0) {
        move(changedFrom_);
        move(changedTo_);
    }
    // Changes are joined into one range: 10 to 15 waiting and 2 characters added at 50 become 10
    // to 52. Text past searchedEnd_ is left out here, as the search of the tail covers it.
    if (position < searchedEnd_) {
        changedFrom_ = changedFrom_ < 0 ? position : std::min(changedFrom_, position);
        changedTo_ = std::max(changedTo_, std::min(position + added, searchedEnd_));
    }
    if (!edit_->text().isEmpty() && !again_.isActive()) again_.start();
}

void FindBar::SearchChangedText() {
    if (!isVisible() || CurrentScope() != Scope::Page) return;
    QTextDocument& document = *view_.document();
    const int end = document.characterCount();
    if (!edit_->text().isEmpty()) {
        // The changed range and the new text at the end, as whole blocks.
        auto blockStart = [&](int at) { return document.findBlock(std::clamp(at, 0, end - 1)).position(); };
        auto blockEnd = [&](int at) {
            const QTextBlock block = document.findBlock(std::clamp(at, 0, end - 1));
            return block.position() + block.length();
        };
        int tailFrom = searchedEnd_ < end ? blockStart(searchedEnd_) : end;
        if (changedFrom_ >= 0) {
            const int from = blockStart(changedFrom_);
            // changedTo_ is exclusive, so one less is the last changed character. After a pure
            // removal the range can be empty, and the max keeps the lookup in the block where it
            // happened.
            const int to = blockEnd(std::max(changedFrom_, changedTo_ - 1));
            // Ranges that meet are searched once: changed blocks from 60 to 95 with a tail from 90
            // become a single run from 60. Otherwise the changed blocks are done alone and the
            // text between is not read.
            if (to >= tailFrom) tailFrom = std::min(tailFrom, from);
            else SearchBlocks(from, to);
        }
        if (tailFrom < end) SearchBlocks(tailFrom, end);
    }
    searchedEnd_ = end;
    changedFrom_ = changedTo_ = -1;
    // The same match stays current while the page changes; when it left,
    // the newest is.
    current_ = -1;
    if (!pageHits_.empty()) {
        auto at = std::lower_bound(pageHits_.begin(), pageHits_.end(), currentStart_, StartsBefore);
        // lower_bound gives the nearest start at or after the old one; anything but an exact match
        // falls back to the last hit on the page.
        if (currentStart_ < 0 || at == pageHits_.end() || at->first != currentStart_) at = pageHits_.end() - 1;
        current_ = static_cast<int>(at - pageHits_.begin());
        currentStart_ = at->first;
    } else {
        currentStart_ = -1;
    }
    // No scrolling here, so lines arriving while someone reads do not move the view.
    MarkPage(false);
    ShowCount();
}

// The range must begin and end at block borders, since whole blocks are searched but old hits are
// erased by the range; a start inside a block would bring hits in twice. The text must not be
// empty, or the inner loop would find the same place forever; SearchChangedText checks that.
void FindBar::SearchBlocks(int from, int to) {
    const QString needle = edit_->text();
    std::vector<std::pair<int, int>> found;
    for (QTextBlock block = view_.document()->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        const QString text = block.text();
        work_ += static_cast<uint64_t>(text.size());
        // The next look starts behind the match, so hits do not overlap: "aa" in "aaaa" is found
        // at 0 and 2, not at 1.
        for (qsizetype at = text.indexOf(needle, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(needle, at + needle.size(), Qt::CaseInsensitive))
            found.emplace_back(block.position() + static_cast<int>(at), static_cast<int>(needle.size()));
    }
    // In place of what the range held.
    auto first = std::lower_bound(pageHits_.begin(), pageHits_.end(), from, StartsBefore);
    auto last = std::lower_bound(first, pageHits_.end(), to, StartsBefore);
    first = pageHits_.erase(first, last);
    // The finds are in rising order and fill exactly the gap just erased, which keeps pageHits_
    // sorted without a sort.
    pageHits_.insert(first, found.begin(), found.end());
}

// Marks the hits in view and around it (at most kMostMarks) and the
// current one; a page of thousands of matches costs the few on screen.
void FindBar::MarkPage(bool scrollToCurrent) {
    if (scrollToCurrent && current_ >= 0) {
        // Scrolled to, without moving the view's own caret (the page store's).
        QTextCursor at(view_.document());
        at.setPosition(pageHits_[current_].first);
        const QRect place = view_.cursorRect(at);
        QScrollBar& bar = *view_.verticalScrollBar();
        // The rectangle is relative to the viewport. With a height of 400, the bar at 1000 and the
        // hit's top at 700, the bar goes to 1500 and the hit lands at 200, half way down. A hit
        // already in full view moves nothing.
        if (place.top() < 0 || place.bottom() > view_.viewport()->height())
            bar.setValue(bar.value() + place.top() - view_.viewport()->height() / 2);
    }
    std::vector<std::pair<int, int>> wanted;
    if (!pageHits_.empty()) {
        const QRect shown = view_.viewport()->rect();
        const int top = view_.cursorForPosition(shown.topLeft()).position();
        const int bottom = view_.cursorForPosition(shown.bottomRight()).position();
        // One screen's worth of characters is added on both sides: with 5000 to 6000 in view, hits
        // from 4000 to 7000 are considered.
        const int margin = std::max(1, bottom - top);
        auto from = std::lower_bound(pageHits_.begin(), pageHits_.end(), top - margin, StartsBefore);
        for (auto hit = from; hit != pageHits_.end() && hit->first <= bottom + margin; ++hit) {
            if (static_cast<int>(wanted.size()) >= kMostMarks) break;
            // The current hit is left out here and put last below, even when it is out of view or
            // the limit was reached. The colouring loop knows it by that last place.
            if (current_ < 0 || *hit != pageHits_[current_]) wanted.push_back(*hit);
        }
        if (current_ >= 0) wanted.push_back(pageHits_[current_]);
    }
    // Setting the same selections again would only cost a repaint.
    if (wanted == marked_) return;
    marked_ = std::move(wanted);
    QList<QTextEdit::ExtraSelection> marks;
    marks.reserve(static_cast<qsizetype>(marked_.size()));
    for (size_t i = 0; i < marked_.size(); ++i) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(view_.document());
        mark.cursor.setPosition(marked_[i].first);
        mark.cursor.setPosition(marked_[i].first + marked_[i].second, QTextCursor::KeepAnchor);
        const bool current = current_ >= 0 && i + 1 == marked_.size();
        mark.format.setBackground(current ? kCurrentColour : kHitColour);
        marks.append(mark);
    }
    view_.setExtraSelections(marks);
}

void FindBar::SearchAll() {
    hits_->clear();
    hitIds_.clear();
    context_->clear();
    total_ = 0;
    moreHits_ = false;
    // The old results are already gone, so an empty field or a history that is not recording
    // leaves an empty list; ShowCount tells the two apart.
    if (edit_->text().isEmpty() || !history_.Recording()) return;
    // The count covers the whole history, while the list is filled a batch at a time. The search
    // text goes over as UTF-8.
    total_ = history_.CountMatches(edit_->text().toStdString());
    if (total_ > 0) ListMoreHits();
}

void FindBar::ListMoreHits() {
    const std::string text = edit_->text().toStdString();
    // The last listed id is where the next batch goes on from; 0 asks for the first batch.
    const int64_t before = hitIds_.empty() ? 0 : hitIds_.back();
    const std::vector<SearchHit> found = history_.Search(text, kListedHits, before);
    // A full batch is taken to mean there are more. When the hits end exactly with a batch, one
    // further call lists nothing and clears the flag.
    moreHits_ = static_cast<int>(found.size()) == kListedHits;
    for (const SearchHit& hit : found) {
        // Where and who on the first line, the words around the match below.
        QString where = FromCp1251(Times.DateTime(static_cast<uint32_t>(hit.time / 1000))) + "   " +
                        PlaceText(hit.place, catalogue_);
        if (!hit.senderNick.empty()) where += "   " + FromCp1251(hit.senderNick);
        hits_->addItem(where + "\n    " + QString::fromStdString(hit.snippet));
        // One id per row, in the same order: ShowContext looks the id up by row number, so the two
        // must grow and be cleared together.
        hitIds_.push_back(hit.id);
    }
    // Lines written since the count may make the list longer than it.
    total_ = std::max<int64_t>(total_, hits_->count());
    ShowCount();
}

void FindBar::Step(bool back) {
    if (CurrentScope() == Scope::All) {
        const int row = hits_->currentRow();
        // Fetched before the count is read, so stepping on from the last row enters the new batch
        // instead of wrapping to the top.
        if (!back && row == hits_->count() - 1 && moreHits_) ListMoreHits();
        const int count = hits_->count();
        if (count == 0) return;
        // With nothing chosen, forward takes the first row and back the last. Adding count - 1
        // steps back without going negative: of 5 rows, row 0 goes to 4, and forward from 4 goes
        // to 0. The row change itself brings up the context.
        hits_->setCurrentRow(row < 0 ? (back ? count - 1 : 0) : (row + (back ? count - 1 : 1)) % count);
        return;
    }
    if (pageHits_.empty()) return;
    const int count = PageHitCount();
    current_ = (current_ + (back ? count - 1 : 1)) % count;
    // Kept in step with the index, so the next search of changed text holds on to this match.
    currentStart_ = pageHits_[current_].first;
    MarkPage(true);
    ShowCount();
}

void FindBar::ShowContext(int row) {
    context_->clear();
    // Covers the -1 the list reports when no row is current; the context then stays empty.
    if (row < 0 || row >= static_cast<int>(hitIds_.size())) return;
    const int64_t id = hitIds_[static_cast<size_t>(row)];
    // The lines as they were shown (with their own times), under the day
    // of each day they span.
    const QLocale locale = LanguageLocale(catalogue_);
    const int64_t now = LocalMillisNow();
    QString html;
    // No stored day is expected to be -1, so the first line gets its heading.
    int64_t day = -1;
    for (const StoredLine& stored : history_.LinesAround(id, kContextLines, kContextLines)) {
        // Milliseconds in a day; the stored times are local ones kept as UTC, so a line just after
        // local midnight opens a new day.
        const int64_t lineDay = stored.line.time / 86'400'000;
        if (lineDay != day) {
            day = lineDay;
            html += "<p style='color:#666666'><b>" +
                    FromCp1251(DayHeading(stored.line.time, now, locale)).toHtmlEscaped() + "</b></p>";
        }
        QString line = QString::fromStdString(PlainTextOfMarkup(stored.line.markup));
        // The own messages are kept as typed; here they get the time and
        // the nick every other line shows.
        const HistoryKind kind = stored.line.kind;
        if ((kind == HistoryKind::PrivateOut || kind == HistoryKind::ToAllOut) && Times.TimeOfDay)
            line = "[" + FromCp1251(Times.TimeOfDay(stored.line.time)) + "] <" + FromCp1251(stored.line.senderNick) +
                   "> " + line;
        // Escaped after the time and nick are put in front, so "<nick>" and any markup characters
        // in the message show as text instead of being read as tags.
        line = line.toHtmlEscaped();
        if (stored.id == id)
            html += "<p><a name='hit'></a><span style='background:#ffa03c'>" + line + "</span></p>";
        else
            html += "<p>" + line + "</p>";
    }
    context_->setHtml(html);
    // Needs the finished document, so it follows setHtml; the anchor was written on the line whose
    // id was asked for.
    context_->scrollToAnchor(QStringLiteral("hit"));
    ShowCount();
}

void FindBar::ShowCount() {
    // Asked before the empty field is, so a history that is off is reported even when nothing has
    // been typed.
    if (CurrentScope() == Scope::All && !history_.Recording()) {
        count_->setText(Text(catalogue_, "FindHistoryOff"));
        return;
    }
    if (edit_->text().isEmpty()) {
        count_->clear();
        return;
    }
    const int64_t total = CurrentScope() == Scope::All ? total_ : PageHitCount();
    // Both counters start at 0 and are -1 with nothing chosen, so 12 listed hits with no row
    // picked show as 0 and 12, and the first row as 1 and 12.
    const int at = CurrentScope() == Scope::All ? hits_->currentRow() : current_;
    count_->setText(total == 0 ? Text(catalogue_, "FindNone")
                               : FromCp1251(catalogue_.Format("FindHits", {at + 1, total})));
}

} // namespace kelvo
