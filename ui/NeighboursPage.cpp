/*
 * Shows and edits the neighbour list of the settings. parts_.Settings.Neighbours is what counts:
 * an accepted entry or a removal changes it, Apply hands the whole list to the session, and Show
 * rebuilds the list widget from it, so the widget holds no state of its own. The session does the
 * checking, so without one nothing is listed or added.
 */
#include "ui/NeighboursPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "chat/ChatSession.h"
#include "chat/NeighbourList.h"
#include "platform/cp1251_qt.h"
#include "ui/WindowParts.h"

namespace kelvo {

NeighboursPage::NeighboursPage(WindowParts& parts, QWidget* parent) : QWidget(parent), parts_(parts) {
    setObjectName(QStringLiteral("NeighboursPage"));
    intro_ = new QLabel(this);
    intro_->setWordWrap(true);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("NeighbourList"));
    // A refused entry's reason wraps under it.
    list_->setWordWrap(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setResizeMode(QListView::Adjust);
    entry_ = new QLineEdit(this);
    entry_->setObjectName(QStringLiteral("NeighbourEntry"));
    add_ = new QPushButton(this);
    add_->setObjectName(QStringLiteral("NeighbourAddButton"));
    remove_ = new QPushButton(this);
    remove_->setObjectName(QStringLiteral("NeighbourRemoveButton"));
    verdict_ = new QLabel(this);
    verdict_->setObjectName(QStringLiteral("NeighbourVerdict"));
    verdict_->setWordWrap(true);
    QPalette red = verdict_->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    verdict_->setPalette(red);

    auto* row = new QHBoxLayout;
    row->addWidget(entry_, 1);
    row->addWidget(add_);
    row->addWidget(remove_);
    auto* column = new QVBoxLayout(this);
    column->addWidget(intro_);
    column->addLayout(row);
    column->addWidget(verdict_);
    column->addWidget(list_, 1);

    connect(add_, &QPushButton::clicked, this, [this] {
        // Refused text stays in the field to be corrected.
        if (AddEntry(entry_->text())) entry_->clear();
    });
    connect(entry_, &QLineEdit::returnPressed, add_, &QPushButton::click);
    connect(remove_, &QPushButton::clicked, this, [this] { RemoveEntry(list_->currentRow()); });
    // textEdited comes only from the user's typing, so a refusal stays readable until the text is
    // changed by hand.
    connect(entry_, &QLineEdit::textEdited, verdict_, &QLabel::clear);
    ApplyTexts();
}

QString NeighboursPage::Title() const { return FromCp1251(parts_.Catalogue.Text("NeighboursPage")); }

void NeighboursPage::ApplyTexts() {
    const MessageCatalogue& texts = parts_.Catalogue;
    // The catalogue writes a line break as the two characters "/n".
    intro_->setText(FromCp1251(texts.Text("NeighboursIntro")).replace(QLatin1String("/n"), QLatin1String("\n")));
    entry_->setPlaceholderText(FromCp1251(texts.Text("NeighboursEntryTip")));
    add_->setText(FromCp1251(texts.Text("NeighboursAdd")));
    remove_->setText(FromCp1251(texts.Text("NeighboursRemove")));
    // The reasons beside refused entries are catalogue texts too, so the rows are built again.
    Show();
}

void NeighboursPage::Show() {
    list_->clear();
    if (!parts_.Session) return;
    const std::vector<std::string>& entries = parts_.Settings.Neighbours;
    // RemoveEntry takes a widget row as an index into the settings, so this relies on
    // CheckNeighbours giving one result per entry, in the same order.
    for (const NeighbourCheck& c : parts_.Session->CheckNeighbours(entries)) {
        auto* item = new QListWidgetItem(FromCp1251(c.Entry), list_);
        if (c.Verdict == NeighbourVerdict::Usable) continue;
        const QString why = FromCp1251(parts_.Catalogue.Text(std::string(VerdictKey(c.Verdict))));
        item->setText(item->text() + QStringLiteral(" — ") + why);
        item->setForeground(Qt::red);
        item->setToolTip(why);
    }
}

bool NeighboursPage::AddEntry(const QString& text) {
    const std::string typed = ToCp1251(text.trimmed());
    // Blank text and a missing session end here, with no verdict written.
    if (typed.empty() || !parts_.Session) return false;
    std::vector<std::string> entries = parts_.Settings.Neighbours;
    entries.push_back(typed);
    // The new entry is checked as the last of a copy of the whole list, so its verdict is the last
    // result and a refusal leaves the settings untouched.
    const NeighbourCheck check = parts_.Session->CheckNeighbours(entries).back();
    if (check.Verdict != NeighbourVerdict::Usable) {
        verdict_->setText(FromCp1251(parts_.Catalogue.Format(
            "NeighbourRefused", {typed, parts_.Catalogue.Text(std::string(VerdictKey(check.Verdict)))})));
        return false;
    }
    // The list keeps the entry as the engine reads it (host bits cleared).
    entries.back() = check.Net.Text();
    parts_.Settings.Neighbours = entries;
    verdict_->clear();
    Apply();
    return true;
}

void NeighboursPage::RemoveEntry(int row) {
    std::vector<std::string>& entries = parts_.Settings.Neighbours;
    // currentRow is -1 when no row is selected.
    if (row < 0 || row >= static_cast<int>(entries.size())) return;
    entries.erase(entries.begin() + row);
    Apply();
}

// The settings must be changed before this is called: the session and the widget both take what
// they hold now.
void NeighboursPage::Apply() {
    if (parts_.Session) parts_.Session->SetNeighbours(parts_.Settings.Neighbours);
    Show();
}

} // namespace kelvo
