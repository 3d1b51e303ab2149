/*
 * Draws one file transfer, incoming or outgoing, as a card with an icon, the name, a progress bar,
 * a line of detail and the buttons that fit the moment. The Show methods move the card between its
 * states, each setting the bar, the detail line and the buttons together. They also keep the
 * values they were given, so that Retranslate can draw the current state again in another
 * language. While a transfer runs, a one-shot timer restarted by each movement of bytes marks it
 * as stalled. Button clicks leave the card as signals; the card itself changes only when a Show
 * method is called.
 */
#include "ui/FileCard.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QStringList>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <vector>

#include "chat/FileTexts.h"
#include "chat/MessageCatalogue.h"
#include "platform/cp1251_qt.h"

namespace kelvo {

namespace {

// A line of plain text that fits its width: the first of its shorter forms
// that fits, else the shortest with what does not fit left out in the
// middle ("quarterly-rep…2026.pdf"); the whole text is the tip.
class FittedLabel : public QLabel {
public:
    explicit FittedLabel(QWidget* parent) : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        // With an ignored width the layout may make the label narrower than its text; otherwise a
        // long file name would force the whole card wide.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(40);
    }
    // The shorter forms must come longest first, as Fit takes the first that fits. Leaving them
    // out drops those of the previous text.
    void SetFullText(const QString& text, const QStringList& shorter = {}) {
        full_ = text;
        shorter_ = shorter;
        // Tooltips draw text that looks like markup as markup, so a file name containing tags is
        // escaped to appear as typed.
        setToolTip((tip_.isEmpty() ? text : tip_).toHtmlEscaped());
        Fit();
    }
    // A tip of its own instead of the whole text.
    void SetTip(const QString& tip) {
        tip_ = tip;
        setToolTip((tip_.isEmpty() ? full_ : tip_).toHtmlEscaped());
    }
    const QString& FullText() const { return full_; }
    // Measured on the full text rather than the shown one, so the hint does not shrink along with
    // the label.
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(full_) + 4, QLabel::sizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        Fit();
    }

private:
    // Steps to the next form only while the current one is too wide. With room for 120 pixels and
    // forms 200, 130 and 70 wide, it passes the first two and shows the third. If even the last is
    // too wide, elidedText cuts its middle; a text that fits comes back unchanged.
    void Fit() {
        const int room = std::max(0, width() - 2);
        QString shown = full_;
        for (const QString& form : shorter_) {
            if (fontMetrics().horizontalAdvance(shown) <= room) break;
            shown = form;
        }
        setText(fontMetrics().elidedText(shown, Qt::ElideMiddle, room));
    }

    QString full_;
    QStringList shorter_;
    QString tip_;
};

// The cast is unchecked, so it may be used only on nameLabel_ and detail_, which the constructor
// makes as FittedLabel. The icon is a plain QLabel.
FittedLabel* Fitted(QLabel* label) { return static_cast<FittedLabel*>(label); }

QPushButton* NewButton(QWidget* parent, const char* name) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    // In a dialog an auto-default button would answer Enter; these are pressed only when the user
    // means them.
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

} // namespace

FileCard::FileCard(Side side, const QString& id, const QString& name, std::uint64_t size, const QString& nick,
                   const MessageCatalogue& catalogue, QWidget* parent)
    : QFrame(parent), side_(side), id_(id), name_(name), size_(size), nick_(nick), catalogue_(catalogue) {
    setObjectName(QStringLiteral("FileCard"));
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    QPalette look = palette();
    // The card is filled with the background colour of text fields, which needs autoFillBackground
    // to be painted.
    look.setColor(QPalette::Window, look.color(QPalette::Base));
    setPalette(look);

    icon_ = new QLabel(this);
    icon_->setPixmap(style()->standardIcon(QStyle::SP_FileIcon).pixmap(32, 32));
    icon_->setFixedSize(36, 36);
    icon_->setAlignment(Qt::AlignCenter);

    auto* fitted = new FittedLabel(this);
    nameLabel_ = fitted;
    nameLabel_->setObjectName(QStringLiteral("FileName"));
    QFont bold = nameLabel_->font();
    bold.setBold(true);
    nameLabel_->setFont(bold);
    fitted->SetFullText(name);

    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("FileProgress"));
    // The bar counts in thousandths, so it moves more finely than the whole percent written on it.
    bar_->setRange(0, 1000);
    bar_->setTextVisible(true);
    bar_->setFixedWidth(100);
    bar_->setMaximumHeight(16);
    bar_->hide();
    detail_ = new FittedLabel(this);
    detail_->setObjectName(QStringLiteral("FileDetail"));

    save_ = NewButton(this, "FileSaveButton");
    saveAs_ = NewButton(this, "FileSaveAsButton");
    decline_ = NewButton(this, "FileDeclineButton");
    cancel_ = NewButton(this, "FileCancelButton");
    openFolder_ = NewButton(this, "FileOpenFolderButton");
    remove_ = new QToolButton(this);
    remove_->setObjectName(QStringLiteral("FileRemoveButton"));
    remove_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    remove_->setAutoRaise(true);
    remove_->setFocusPolicy(Qt::StrongFocus);

    auto* lower = new QHBoxLayout;
    lower->setSpacing(6);
    lower->addWidget(bar_);
    lower->addWidget(detail_, 1);
    auto* words = new QVBoxLayout;
    words->setSpacing(1);
    words->addWidget(nameLabel_);
    words->addLayout(lower);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 3, 4, 3);
    row->setSpacing(6);
    row->addWidget(icon_);
    row->addLayout(words, 1);
    for (QWidget* button : {static_cast<QWidget*>(save_), static_cast<QWidget*>(saveAs_),
                            static_cast<QWidget*>(decline_), static_cast<QWidget*>(cancel_),
                            static_cast<QWidget*>(openFolder_), static_cast<QWidget*>(remove_)})
        row->addWidget(button, 0, Qt::AlignVCenter);

    connect(save_, &QPushButton::clicked, this, &FileCard::SaveClicked);
    connect(saveAs_, &QPushButton::clicked, this, &FileCard::SaveAsClicked);
    connect(decline_, &QPushButton::clicked, this, &FileCard::DeclineClicked);
    connect(cancel_, &QPushButton::clicked, this, &FileCard::CancelClicked);
    connect(openFolder_, &QPushButton::clicked, this, &FileCard::OpenFolderClicked);
    connect(remove_, &QToolButton::clicked, this, &FileCard::RemoveClicked);

    stall_.setSingleShot(true);
    stall_.setInterval(kStallMs);
    connect(&stall_, &QTimer::timeout, this, &FileCard::ShowStalled);

    setAccessibleName(name);
    // For an offered file Retranslate sets only the text, so the buttons of an incoming card are
    // chosen here. An outgoing card needs only its state: Retranslate then calls ShowPreparing,
    // which does the rest. ShowButtons goes through all six buttons, so they must have been made
    // by now.
    if (side_ == Side::Incoming) ShowButtons({save_, saveAs_, decline_});
    else state_ = State::Preparing;
    Retranslate();
}

// Sets the fixed captions, then repeats the Show method of the current state with the stored
// values. It must therefore handle every state whose detail line holds catalogue text.
void FileCard::Retranslate() {
    save_->setText(Text("FileSave"));
    saveAs_->setText(Text("FileSaveAs"));
    decline_->setText(Text("FileDecline"));
    cancel_->setText(Text("FileCancel"));
    openFolder_->setText(Text("FileOpenFolder"));
    remove_->setToolTip(Text("FileDismiss"));
    remove_->setAccessibleName(Text("FileDismiss"));
    switch (state_) {
    case State::Offered: Fitted(detail_)->SetFullText(Summary()); break;
    case State::Preparing: ShowPreparing(); break;
    case State::Waiting: ShowWaiting(); break;
    case State::Running: ShowRunning(); break;
    case State::Done: ShowDone(path_); break;
    // The reason is passed by value, so ShowEnded moves from a copy and endReason_ keeps its
    // function.
    case State::Ended: ShowEnded(endReason_, failure_); break;
    }
}

QString FileCard::Text(const char* key) const { return FromCp1251(catalogue_.Text(key)); }

// The catalogue takes its arguments as a braced list, whose length is fixed in the source, hence
// one case per count. With no arguments, or more than three, the text comes back with nothing
// filled in.
QString FileCard::Format(const char* key, std::initializer_list<QString> args) const {
    std::vector<std::string> texts;
    for (const QString& arg : args) texts.push_back(ToCp1251(arg));
    switch (texts.size()) {
    case 1: return FromCp1251(catalogue_.Format(key, {texts[0]}));
    case 2: return FromCp1251(catalogue_.Format(key, {texts[0], texts[1]}));
    case 3: return FromCp1251(catalogue_.Format(key, {texts[0], texts[1], texts[2]}));
    default: return FromCp1251(catalogue_.Text(key));
    }
}

QString FileCard::SizeWords(std::uint64_t bytes) const { return FromCp1251(SizeText(bytes, catalogue_)); }

QString FileCard::Summary() const {
    return Format(side_ == Side::Incoming ? "FileFrom" : "FileTo", {SizeWords(size_), nick_});
}

// The whole text, even where the label shows a shorter or cut form.
QString FileCard::DetailText() const { return Fitted(detail_)->FullText(); }

QString FileCard::NameTip() const { return nameLabel_->toolTip(); }

QString FileCard::DetailTip() const { return detail_->toolTip(); }

// An empty tip brings back the label's full text as its tip.
void FileCard::SetTips(const QString& nameTip, const QString& senderTip) {
    Fitted(nameLabel_)->SetTip(nameTip);
    Fitted(detail_)->SetTip(senderTip);
}

void FileCard::ShowButtons(std::initializer_list<QWidget*> shown) {
    // The focus leaves a button that goes for the next one shown, so the
    // keyboard stays on the card.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    for (QWidget* button : {static_cast<QWidget*>(save_), static_cast<QWidget*>(saveAs_),
                            static_cast<QWidget*>(decline_), static_cast<QWidget*>(cancel_),
                            static_cast<QWidget*>(openFolder_), static_cast<QWidget*>(remove_)})
        button->setVisible(std::find(shown.begin(), shown.end(), button) != shown.end());
    // Hiding the focused button makes Qt pass the focus on, perhaps to a widget outside the card,
    // so it is looked up again. If Save had the focus and only Cancel remains, Cancel gets it.
    if (hadFocus && !isAncestorOf(QApplication::focusWidget()))
        if (QWidget* first = FirstButton()) first->setFocus(Qt::OtherFocusReason);
}

// Asks isHidden rather than isVisible, because isVisible is also false for a button that is
// switched on while the card itself is not on screen.
QWidget* FileCard::FirstButton() const {
    for (QWidget* button : {static_cast<QWidget*>(save_), static_cast<QWidget*>(saveAs_),
                            static_cast<QWidget*>(decline_), static_cast<QWidget*>(cancel_),
                            static_cast<QWidget*>(openFolder_), static_cast<QWidget*>(remove_)})
        if (!button->isHidden()) return button;
    return nullptr;
}

void FileCard::ShowPreparing() {
    state_ = State::Preparing;
    // A range of 0 to 0 makes Qt show a busy bar without a share; ShowRunning sets the real range
    // again.
    bar_->setRange(0, 0);
    bar_->show();
    Fitted(detail_)->SetFullText(Text("FilePreparing"));
    ShowButtons({cancel_});
}

void FileCard::ShowWaiting() {
    state_ = State::Waiting;
    bar_->hide();
    Fitted(detail_)->SetFullText(Format("FileWaiting", {SizeWords(size_), nick_}));
    ShowButtons({cancel_});
}

void FileCard::ShowProgress(std::uint64_t done, std::uint64_t total, double bytesPerSecond) {
    // A report that arrives late must not bring a finished card back to life.
    if (state_ == State::Done || state_ == State::Ended) return;
    // The first report counts as movement even at 0 bytes, which starts the timer. A repeat of the
    // same byte count does not restart it, so the stall is timed from the last real movement.
    const bool moved = state_ != State::Running || done != done_;
    state_ = State::Running;
    started_ = true;
    done_ = done;
    total_ = total;
    speed_ = bytesPerSecond;
    if (moved) {
        // The engine may say nothing while no byte moves: the card's own
        // timer tells the stall.
        stalled_ = false;
        stall_.start();
    }
    ShowRunning();
}

void FileCard::ShowQueued() {
    if (state_ == State::Done || state_ == State::Ended) return;
    // A queued transfer is expected to stand still, so the timer must not report it as stalled.
    stall_.stop();
    stalled_ = false;
    bar_->hide();
    Fitted(detail_)->SetFullText(Format("FileQueued", {SizeWords(size_)}));
    ShowButtons({cancel_});
}

void FileCard::ShowStalled() {
    // ShowPreparing and ShowWaiting leave the timer running, so a timeout can come in another
    // state and is dropped.
    if (state_ != State::Running) return;
    stalled_ = true;
    ShowRunning();
}

void FileCard::ShowRunning() {
    bar_->setRange(0, 1000);
    bar_->setValue(total_ == 0 ? 0 : static_cast<int>(static_cast<double>(done_) * 1000.0 / static_cast<double>(total_)));
    // The division rounds down: 1500 of 4000 bytes sets the bar to 375 and writes 37%, and 100%
    // appears only once all bytes are there. An unknown total of 0 counts as 0% and avoids
    // dividing by zero.
    bar_->setFormat(QStringLiteral("%1%").arg(total_ == 0 ? 0 : done_ * 100 / total_));
    bar_->show();
    // Where the card is narrow, the bytes go first (the bar shows the
    // share), then the speed: the time left stays longest. A stalled
    // transfer has neither speed nor time left.
    const std::uint64_t left = total_ > done_ ? total_ - done_ : 0;
    QStringList parts{Format("FileProgress", {SizeWords(done_), SizeWords(total_)})};
    if (stalled_) {
        parts.push_back(Format("FileStalled", {nick_}));
    } else {
        const QString speed = FromCp1251(SpeedText(speed_, catalogue_));
        const QString timeLeft = FromCp1251(TimeLeftText(left, speed_, catalogue_));
        for (const QString& more : {speed, timeLeft})
            if (!more.isEmpty()) parts.push_back(more);
    }
    const QString dot = QStringLiteral(" \u00b7 ");
    QStringList shorter;
    // Each form drops one more part from the front: bytes, speed and time left give "speed · time
    // left" and then "time left". With the bytes alone there is no shorter form, and the label
    // cuts the text instead.
    for (qsizetype first = 1; first < parts.size(); ++first) shorter.push_back(parts.mid(first).join(dot));
    Fitted(detail_)->SetFullText(parts.join(dot), shorter);
    ShowButtons({cancel_});
}

void FileCard::ShowDone(const QString& path) {
    state_ = State::Done;
    started_ = true;
    stalled_ = false;
    stall_.stop();
    // Kept for Retranslate, and shown only on an incoming card; an outgoing one names the size and
    // the nick.
    path_ = path;
    bar_->hide();
    if (side_ == Side::Incoming) {
        Fitted(detail_)->SetFullText(Format("FileSavedTo", {path}));
        ShowButtons({openFolder_, remove_});
    } else {
        Fitted(detail_)->SetFullText(SizeWords(size_) + QStringLiteral(", ") +
                                                         Format("FileSentTo", {nick_}));
        ShowButtons({remove_});
    }
}

// The reason is a function, not a text, so that each redraw asks for it in the language then in
// use. An empty function leaves the detail line blank.
void FileCard::ShowEnded(std::function<QString()> reason, bool failure) {
    state_ = State::Ended;
    stalled_ = false;
    stall_.stop();
    endReason_ = std::move(reason);
    failure_ = failure;
    bar_->hide();
    // The empty style sheet takes away a red left by an earlier failure.
    detail_->setStyleSheet(failure ? QStringLiteral("color: #c00000;") : QString());
    Fitted(detail_)->SetFullText(endReason_ ? endReason_() : QString());
    ShowButtons({remove_});
}

} // namespace kelvo
