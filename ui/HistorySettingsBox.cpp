/*
 * Builds the history controls and ties each one to the window's settings, in both directions. What
 * the user changes goes at once into parts_.Settings.History, and the keep choice reaches the
 * running recorder as well. Show copies the settings back into the controls with filling_ raised,
 * so the signals it sets off write nothing. Clearing goes through the replaceable AskClear first.
 */
#include "ui/HistorySettingsBox.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>

#include "chat/ChatConsole.h"
#include "chat/HistoryRecorder.h"
#include "chat/SaveSettings.h"
#include "platform/cp1251_qt.h"
#include "ui/ComposerPanel.h"
#include "ui/WindowParts.h"

namespace kelvo {
namespace {

constexpr int kMostDays = 36500;
// 1 << 20 megabytes is 1,048,576, which is one terabyte; the 36500 days above come to about a
// hundred years.
constexpr int kMostMegabytes = 1 << 20;

} // namespace

HistorySettingsBox::HistorySettingsBox(WindowParts& parts, QWidget* parent) : QGroupBox(parent), parts_(parts) {
    setObjectName(QStringLiteral("HistoryGroup"));
    keep_ = new QCheckBox(this);
    keep_->setObjectName(QStringLiteral("HistoryKeepBox"));
    daysLabel_ = new QLabel(this);
    days_ = new QSpinBox(this);
    days_->setObjectName(QStringLiteral("HistoryDaysBox"));
    // A spin box clamps what setValue gives it to this range. A stored 40000 days would show as
    // 36500, while the setting keeps 40000 until the user changes the box, because Show fills
    // under filling_.
    days_->setRange(0, kMostDays);
    daysLabel_->setBuddy(days_);
    sizeLabel_ = new QLabel(this);
    size_ = new QSpinBox(this);
    size_->setObjectName(QStringLiteral("HistorySizeBox"));
    size_->setRange(0, kMostMegabytes);
    size_->setSingleStep(256);
    sizeLabel_->setBuddy(size_);
    clear_ = new QPushButton(this);
    clear_->setObjectName(QStringLiteral("HistoryClearButton"));

    auto* row = new QHBoxLayout;
    row->addWidget(daysLabel_);
    row->addWidget(days_);
    row->addStretch(1);
    row->addWidget(clear_);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(sizeLabel_);
    sizeRow->addWidget(size_);
    sizeRow->addStretch(1);
    auto* column = new QVBoxLayout(this);
    column->addWidget(keep_);
    column->addLayout(row);
    column->addLayout(sizeRow);

    // A default only: the click handler calls whatever AskClear holds at that moment, and an empty
    // function there means nothing is cleared.
    AskClear = [this] {
        const QString question = FromCp1251(parts_.Catalogue.Text("HistoryClearAsk"));
        return QMessageBox::question(this, title(), question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    // The two boxes follow the tick before filling_ is looked at, so they are right during Show
    // too; only the writing to the settings and the recorder is held back.
    connect(keep_, &QCheckBox::toggled, this, [this](bool on) {
        days_->setEnabled(on);
        size_->setEnabled(on);
        if (filling_) return;
        parts_.Settings.History.Keep = on;
        if (parts_.History) parts_.History->SetKeep(on);
    });
    connect(days_, &QSpinBox::valueChanged, this, [this](int days) {
        if (!filling_) parts_.Settings.History.KeepDays = days;
    });
    connect(size_, &QSpinBox::valueChanged, this, [this](int megabytes) {
        if (!filling_) parts_.Settings.History.MaxMegabytes = megabytes;
    });
    connect(clear_, &QPushButton::clicked, this, [this] {
        // Without a recorder the question is not even asked, since there would be nothing to
        // clear.
        if (!parts_.History || !AskClear || !AskClear()) return;
        // What the composer brings back with Up goes too, from chat.ini as well.
        if (parts_.Composer) parts_.Composer->History().Clear();
        // The list in the settings is emptied along with the composer's own, so neither copy in
        // memory still holds the texts once the ini file has dropped them.
        parts_.Settings.SentTexts.clear();
        ForgetSentTexts(parts_.IniPath);
        // The notice appears only when the recorder reports success. The recalled texts are gone
        // by then either way.
        if (parts_.History->Clear() && parts_.Console)
            parts_.Console->Add("#^666666" + parts_.Catalogue.Text("HistoryCleared"));
    });
    ApplyTexts();
}

void HistorySettingsBox::ApplyTexts() {
    const MessageCatalogue& texts = parts_.Catalogue;
    setTitle(FromCp1251(texts.Text("HistoryGroup")));
    keep_->setText(FromCp1251(texts.Text("HistoryKeep")));
    daysLabel_->setText(FromCp1251(texts.Text("HistoryDays")));
    clear_->setText(FromCp1251(texts.Text("HistoryClear")));
    sizeLabel_->setText(FromCp1251(texts.Text("HistoryMaxSize")));
    const QString sizeTip = FromCp1251(texts.Text("HistoryMaxSizeTip"));
    sizeLabel_->setToolTip(sizeTip);
    size_->setToolTip(sizeTip);
}

// The boxes are enabled here as well as in the toggled handler, because setChecked emits toggled
// only on a change. A new check box starts unticked, so with Keep off no signal would come and
// both boxes would stay enabled.
void HistorySettingsBox::Show() {
    filling_ = true;
    keep_->setChecked(parts_.Settings.History.Keep);
    days_->setValue(parts_.Settings.History.KeepDays);
    days_->setEnabled(parts_.Settings.History.Keep);
    size_->setValue(parts_.Settings.History.MaxMegabytes);
    size_->setEnabled(parts_.Settings.History.Keep);
    filling_ = false;
}

} // namespace kelvo
