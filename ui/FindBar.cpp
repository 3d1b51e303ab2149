#include "ui/FindBar.h"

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
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

#include "chat/HistoryRecorder.h"
#include "chat/MessageCatalogue.h"
#include "platform/cp1251_qt.h"

namespace kelvo {
namespace {

constexpr int kListedHits = 200;
constexpr int kContextLines = 15;
const QColor kHitColour(255, 240, 120);
const QColor kCurrentColour(255, 160, 60);

QString Text(const MessageCatalogue& catalogue, std::string_view key) { return FromCp1251(catalogue.Text(key)); }

// Times are the local wall clock's, kept as if they were UTC.
QString TimeText(int64_t localMillis) {
    return QDateTime::fromMSecsSinceEpoch(localMillis, QTimeZone::utc()).toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString PlaceText(const HistoryPlace& place, const MessageCatalogue& catalogue) {
    switch (place.kind) {
    case PlaceKind::Console: return Text(catalogue, "Console");
    case PlaceKind::Channel: return FromCp1251(place.name);
    case PlaceKind::Private:
        if (place.name.empty() && place.address.empty()) return "@" + Text(catalogue, "FindToAll");
        return "<-> " + FromCp1251(place.name);
    }
    return {};
}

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

    again_.setSingleShot(true);
    again_.setInterval(0);
    connect(&again_, &QTimer::timeout, this, [this] { Search(); });
    connect(edit_, &QLineEdit::textChanged, this, [this] { Search(); });
    connect(scope_, &QComboBox::currentIndexChanged, this, [this] {
        results_->setVisible(CurrentScope() == Scope::All);
        Search();
    });
    connect(close_, &QToolButton::clicked, this, [this] { Close(); });
    connect(hits_, &QListWidget::currentRowChanged, this, [this](int row) { ShowContext(row); });
    connect(view_.document(), &QTextDocument::contentsChanged, this, [this] {
        if (isVisible() && CurrentScope() == Scope::Page && !again_.isActive()) again_.start();
    });
    edit_->installEventFilter(this);
    hits_->installEventFilter(this);
    hide();
}

void FindBar::ApplyTexts() {
    label_->setText(Text(catalogue_, "FindText"));
    scope_->setItemText(0, Text(catalogue_, "FindPage"));
    scope_->setItemText(1, Text(catalogue_, "FindAll"));
    close_->setToolTip(Text(catalogue_, "FindClose"));
    close_->setAccessibleName(Text(catalogue_, "FindClose"));
}

void FindBar::Open() {
    ApplyTexts();
    show();
    edit_->setFocus(Qt::ShortcutFocusReason);
    edit_->selectAll();
    Search();
}

void FindBar::Close() {
    hide();
    pageHits_.clear();
    current_ = -1;
    view_.setExtraSelections({});
    if (Closed) Closed();
}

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
    if (watched == edit_ && CurrentScope() == Scope::All && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)) {
        Step(key->key() == Qt::Key_Up);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void FindBar::Search() {
    if (!isVisible()) return;
    if (CurrentScope() == Scope::Page) {
        hits_->clear();
        hitIds_.clear();
        SearchPage();
    } else {
        pageHits_.clear();
        current_ = -1;
        view_.setExtraSelections({});
        SearchAll();
    }
    ShowCount();
}

void FindBar::SearchPage() {
    const QString needle = edit_->text();
    const int before = current_ >= 0 && current_ < PageHitCount() ? pageHits_[current_].first : -1;
    pageHits_.clear();
    current_ = -1;
    if (!needle.isEmpty()) {
        QTextDocument& document = *view_.document();
        QTextCursor found = document.find(needle, 0);
        while (!found.isNull()) {
            pageHits_.emplace_back(found.selectionStart(), found.selectionEnd() - found.selectionStart());
            found = document.find(needle, found);
        }
    }
    if (!pageHits_.empty()) {
        // The same match stays current while the page grows; a new search
        // starts at the newest.
        current_ = PageHitCount() - 1;
        for (int i = 0; i < PageHitCount(); ++i)
            if (pageHits_[i].first == before) current_ = i;
    }
    MarkPage();
}

void FindBar::MarkPage() {
    QList<QTextEdit::ExtraSelection> marks;
    for (int i = 0; i < PageHitCount(); ++i) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(view_.document());
        mark.cursor.setPosition(pageHits_[i].first);
        mark.cursor.setPosition(pageHits_[i].first + pageHits_[i].second, QTextCursor::KeepAnchor);
        mark.format.setBackground(i == current_ ? kCurrentColour : kHitColour);
        marks.append(mark);
    }
    view_.setExtraSelections(marks);
    if (current_ < 0) return;
    // Scrolled to, without moving the view's own caret (the page store's).
    QTextCursor at(view_.document());
    at.setPosition(pageHits_[current_].first);
    const QRect place = view_.cursorRect(at);
    QScrollBar& bar = *view_.verticalScrollBar();
    if (place.top() < 0 || place.bottom() > view_.viewport()->height())
        bar.setValue(bar.value() + place.top() - view_.viewport()->height() / 2);
}

void FindBar::SearchAll() {
    hits_->clear();
    hitIds_.clear();
    context_->clear();
    const std::string text = edit_->text().toStdString();
    for (const SearchHit& hit : history_.Search(text, kListedHits)) {
        // Where and who on the first line, the words around the match below.
        QString where = TimeText(hit.time) + "   " + PlaceText(hit.place, catalogue_);
        if (!hit.senderNick.empty()) where += "   " + FromCp1251(hit.senderNick);
        hits_->addItem(where + "\n    " + QString::fromStdString(hit.snippet));
        hitIds_.push_back(hit.id);
    }
}

void FindBar::Step(bool back) {
    if (CurrentScope() == Scope::All) {
        const int count = hits_->count();
        if (count == 0) return;
        const int row = hits_->currentRow();
        hits_->setCurrentRow(row < 0 ? (back ? count - 1 : 0) : (row + (back ? count - 1 : 1)) % count);
        return;
    }
    if (pageHits_.empty()) return;
    const int count = PageHitCount();
    current_ = (current_ + (back ? count - 1 : 1)) % count;
    MarkPage();
    ShowCount();
}

void FindBar::ShowContext(int row) {
    context_->clear();
    if (row < 0 || row >= static_cast<int>(hitIds_.size())) return;
    const int64_t id = hitIds_[static_cast<size_t>(row)];
    // The lines as they were shown (with their own times), under the date
    // of each day they span.
    QString html, day;
    for (const StoredLine& stored : history_.LinesAround(id, kContextLines, kContextLines)) {
        const QString date = TimeText(stored.line.time).left(10);
        if (date != day) html += "<p style='color:#666666'><b>" + (day = date) + "</b></p>";
        const QString line = QString::fromStdString(PlainTextOfMarkup(stored.line.markup)).toHtmlEscaped();
        if (stored.id == id)
            html += "<p><a name='hit'></a><span style='background:#ffa03c'>" + line + "</span></p>";
        else
            html += "<p>" + line + "</p>";
    }
    context_->setHtml(html);
    context_->scrollToAnchor(QStringLiteral("hit"));
    ShowCount();
}

void FindBar::ShowCount() {
    if (edit_->text().isEmpty()) {
        count_->clear();
        return;
    }
    const int total = CurrentScope() == Scope::All ? hits_->count() : PageHitCount();
    const int at = CurrentScope() == Scope::All ? hits_->currentRow() : current_;
    count_->setText(total == 0 ? Text(catalogue_, "FindNone")
                               : FromCp1251(catalogue_.Format("FindHits", {at + 1, total})));
}

} // namespace kelvo
