/*
 * Runs the settings dialog directly on the program's live state: showEvent fills the widgets from
 * WindowParts, and the handlers connected in Wire write the user's changes back to the settings,
 * the stores and the presenter. The two directions share filling_, which keeps the dialog's own
 * filling from being taken for edits. Sound rows pass through grid_, which follows the chosen
 * mode, while the rule and bell tables are reread whole into their vectors. The self-description
 * is checked when its memo loses the focus and again when the dialog is deactivated, which is also
 * where the full save is offered its chance to run.
 */
#include "ui/Properties.h"

#include <QColorDialog>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFocusEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QStyledItemDelegate>
#include <QTabWidget>

#include "chat/BellListEdit.h"
#include "chat/ChatSession.h"
#include "chat/EventPresenter.h"
#include "chat/LanguageFile.h"
#include "chat/SelfDescriptionCheck.h"
#include "chat/SettingsDialogSave.h"
#include "chat/SoundNotifier.h"
#include "chat/StatusRulesEdit.h"
#include "platform/AutoStart.h"
#include "platform/IniFile.h"
#include "platform/cp1251_qt.h"
#include "richtext/RangeFormats.h"
#include "ui/CaptionApplier.h"
#include "ui/CaptionKeys.h"
#include "ui/HistorySettingsBox.h"
#include "ui/NeighboursPage.h"
#include "ui/InputBox.h"
#include "ui/ProgramMenu.h"
#include "ui/WindowStartup.h"
#include "ui/WindowParts.h"
#include "ui/WindowStatus.h"
#include "ui_Properties.h"
#include "view/PageStore.h"

namespace kelvo {

namespace {

// The language file's key of one of the dialog's parts.
std::string KeyOf(const QObject& part) {
    return std::string(CaptionKeyOf(kSettingsDialogSection, part.objectName().toStdString()));
}

// The role of a grid's key cell that holds the key itself, when the cell
// shows a name for it.
constexpr int kKeyRole = Qt::UserRole;

// A grid's value column offers a pick list where its key has one; any
// other value is typed.
class PickListDelegate : public QStyledItemDelegate {
public:
    using PickList = std::function<std::vector<std::string>(std::string_view key)>;
    PickListDelegate(PickList list, QObject* parent) : QStyledItemDelegate(parent), list_(std::move(list)) {}

    // The pick list depends on the key in column 0 of the same row. The sound grid shows a name
    // there, so the key is taken from kKeyRole, with the shown text as the fallback for cells that
    // lack the role. An empty list gives the ordinary text editor.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QModelIndex key = index.siblingAtColumn(0);
        const QVariant raw = key.data(kKeyRole);
        const auto items = list_(ToCp1251(raw.isValid() ? raw.toString() : key.data().toString()));
        if (items.empty()) return QStyledItemDelegate::createEditor(parent, option, index);
        auto* box = new QComboBox(parent);
        box->setEditable(true);
        for (const std::string& item : items) box->addItem(FromCp1251(item));
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        // The box is editable, so setCurrentText shows the present value even when the list does
        // not hold it.
        if (auto* box = qobject_cast<QComboBox*>(editor)) box->setCurrentText(index.data().toString());
        else QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        // The editor's type tells which branch createEditor took. For a combo box the text is
        // stored, typed or picked, not the position in the list.
        if (auto* box = qobject_cast<QComboBox*>(editor)) model->setData(index, box->currentText());
        else QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    PickList list_;
};

// The memo shows the self-description's CR LF as plain line breaks.
QString MemoText(const std::string& cp1251) {
    // The conversion goes one way: text read back from the memo reaches the checks with plain line
    // feeds.
    QString text = FromCp1251(cp1251);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

// The events of the sound grid's keys and their names in the language file.
constexpr std::pair<std::string_view, std::string_view> kSoundEventNames[] = {
    {"join_network", "SoundJoinNetwork"}, {"leave_network", "SoundLeaveNetwork"},
    {"topic_change", "SoundTopicChange"}, {"chat_line", "SoundChatLine"},
    {"message", "SoundMessage"},          {"mass_message", "SoundMassMessage"},
    {"confirm", "SoundConfirm"},          {"mention", "SoundMention"},
};

// The views may be slices with no terminating zero, so their lengths are passed along. Latin-1
// turns each byte into one character, which keeps the lengths comparable.
bool EqualNoCase(std::string_view a, std::string_view b) {
    return QString::fromLatin1(a.data(), static_cast<int>(a.size()))
               .compare(QString::fromLatin1(b.data(), static_cast<int>(b.size())), Qt::CaseInsensitive) == 0;
}

} // namespace

// Returns the readable name of a sound key, or an empty string when the key is unknown or the
// catalogue lacks a text; NameSoundRows then shows the key itself.
std::string SoundRowName(std::string_view key, const MessageCatalogue& texts) {
    // A language file of its own time may lack the names: the keys show.
    const auto named = [&texts](std::string_view form, std::string_view event) {
        if (!texts.Has(form) || !texts.Has(event)) return std::string();
        return texts.Format(form, {texts.Text(event)});
    };
    if (EqualNoCase(key, "mute")) return texts.Has("SoundMute") ? texts.Text("SoundMute") : std::string();
    for (const auto& [event, name] : kSoundEventNames) {
        // The exact length is tested first, as substr throws when it starts past the end. For the
        // event "message" (7 characters), "on_message" has 10 and becomes "SoundOn", and
        // "message_src" has 11 and becomes "SoundSource"; "on_mass_message" has 15 and so waits
        // for its own event.
        if (key.size() == event.size() + 3 && EqualNoCase(key.substr(0, 3), "on_") && EqualNoCase(key.substr(3), event))
            return named("SoundOn", name);
        if (key.size() == event.size() + 4 && EqualNoCase(key.substr(0, event.size()), event) &&
            EqualNoCase(key.substr(event.size()), "_src"))
            return named("SoundSource", name);
    }
    return {};
}

namespace {

// Returns the chosen path, or an empty string when the user cancels. The starting folder is
// static, so it is shared by later dialogs until the program ends, and a cancelled choice does not
// move it.
std::string ChooseFile(QWidget* parent, const QString& programs, bool executablesOnly) {
    // Where a program was last chosen, at first the home folder.
    static QString lastFolder = QDir::homePath();
    QFileDialog chooser(parent);
    chooser.setDirectory(lastFolder);
    chooser.setFileMode(QFileDialog::ExistingFile);
    chooser.setNameFilters({programs + QStringLiteral(" (*)"), QStringLiteral("All (*)")});
    // Programs here are files with the execute permission, whatever their
    // names end with.
    if (executablesOnly) chooser.setFilter(QDir::AllDirs | QDir::Executable | QDir::Files | QDir::NoDotAndDotDot);
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return {};
    lastFolder = chooser.directory().absolutePath();
    // encodeName gives the bytes the file system uses for the name, not the Windows-1251 of the
    // dialog's other texts.
    return QFile::encodeName(chooser.selectedFiles().front()).toStdString();
}

} // namespace

// Session and Status are used without a null check here and in Wire, so both have to be set in
// parts before the dialog is made. The checkboxes and tables are filled later, by showEvent; the
// memo is filled here.
Properties::Properties(QWidget& mainWindow, WindowParts& parts)
    : QDialog(&mainWindow), mainWindow_(mainWindow), parts_(parts), ui_(std::make_unique<Ui::Properties>()),
      languageMenu_(std::make_unique<QMenu>()), grid_(parts.IniPath) {
    ui_->setupUi(this);
    setWindowModality(Qt::ApplicationModal);
    languageMenu_->setObjectName(QStringLiteral("LanguageMenu"));

    ChooseProgram = [this] { return ChooseFile(this, QStringLiteral("programm"), true); };
    // Starts in the program folder's sounds folder each time, unlike the program chooser, which
    // goes back to where it last was.
    ChooseBell = [this] {
        QFileDialog chooser(this);
        chooser.setFileMode(QFileDialog::ExistingFile);
        chooser.setNameFilters({QStringLiteral("wav (*.wav *.WAV)"), QStringLiteral("All (*)")});
        chooser.setDirectory(QString::fromStdString(parts_.Outside.ProgramFolder + "/sounds"));
        if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return std::string();
        return QFile::encodeName(chooser.selectedFiles().front()).toStdString();
    };
    Ask = InputBoxOver(*this);
    AskSaveChanges = [this] {
        // A language file of its own time may lack the text: the question
        // is then asked in the words it always had.
        const QString question =
            parts_.Catalogue.Has("SaveChanges")
                ? FromCp1251(parts_.Catalogue.Text("SaveChanges"))
                : QString::fromUtf8(kSaveChangesQuestion.data(), kSaveChangesQuestion.size());
        return QMessageBox::question(this, question, question, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    };

    for (QTableWidget* table : {ui_->StatusRuleTable, ui_->BellTable})
        table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // The sound rows' names take what the values leave, and several rows show.
    QTableWidget& sounds = *ui_->SoundTable;
    sounds.horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    sounds.horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // Room for five rows, the header and the frame's two edges: with 30-pixel rows, a 26-pixel
    // header and a 1-pixel frame that is 150 + 26 + 2 = 178 pixels.
    sounds.setMinimumHeight(sounds.verticalHeader()->defaultSectionSize() * 5 +
                            sounds.horizontalHeader()->sizeHint().height() + 2 * sounds.frameWidth());
    // A view does not own its delegates; the dialog, given as their parent, deletes them.
    ui_->SoundTable->setItemDelegateForColumn(1, new PickListDelegate(&SoundGrid::PickList, this));
    ui_->StatusRuleTable->setItemDelegateForColumn(1, new PickListDelegate(&RulePickList, this));

    // The two parts that are not in the form are added before ApplyCaptions, so that they get
    // their texts in the same pass as the rest.
    history_ = new HistorySettingsBox(parts_, ui_->GeneralPage);
    ui_->GeneralPageLayout->addWidget(history_);
    neighbours_ = new NeighboursPage(parts_, ui_->Pages);
    ui_->Pages->addTab(neighbours_, neighbours_->Title());
    ApplyCaptions();
    Wire();
    // The memo shows the self-description; it keeps what it shows between
    // shows. The desktop's autostart entry is left as it is: only the user's
    // change of the box writes or removes it.
    ui_->AboutMeEdit->setPlainText(MemoText(parts_.Session->AboutText()));
}

Properties::~Properties() = default;

// Runs once while the dialog is built and again after each language change from its menu, so
// whatever it does has to bear repeating on texts that are already translated.
void Properties::ApplyCaptions() {
    const WindowCaptions& captions = parts_.Captions;
    kelvo::ApplyCaptions(*this, captions, kSettingsDialogSection);
    if (history_) history_->ApplyTexts();
    // The sound rows' names come from the catalogue, not from the captions, and so have to be
    // renewed separately.
    NameSoundRows();
    // A language file's line holds no line break: "/n" stands for one.
    ui_->StatusRuleTable->setToolTip(ui_->StatusRuleTable->toolTip().replace(QLatin1String("/n"), QLatin1String("\n")));
    setWindowTitle(FromCp1251(captions.Caption(kSettingsDialogSection, KeyOf(*this), ToCp1251(windowTitle()))));
    QTabWidget& pages = *ui_->Pages;
    for (int i = 0; i < pages.count(); ++i) {
        const std::string key = KeyOf(*pages.widget(i));
        pages.setTabText(i, FromCp1251(captions.Caption(kSettingsDialogSection, key, ToCp1251(pages.tabText(i)))));
    }
    // The loop above has also set this page's tab from a caption lookup. Its own title replaces
    // that result, so this step has to follow the loop.
    if (neighbours_) {
        neighbours_->ApplyTexts();
        pages.setTabText(pages.indexOf(neighbours_), neighbours_->Title());
    }
    // The built-in titles are UTF-8 in the source; they go to the lookup as Windows-1251 and come
    // back to Qt as Unicode. A table whose key is K asks for K.Col1 and K.Col2.
    const std::pair<QTableWidget*, std::pair<const char*, const char*>> headers[] = {
        {ui_->SoundTable, {"Настройка", "Значение"}},
        {ui_->StatusRuleTable, {"Настройка", "Значение"}},
        {ui_->BellTable, {"Номер гудка", "Имя звукового файла"}},
    };
    for (const auto& [table, titles] : headers) {
        const std::string key = KeyOf(*table);
        table->setHorizontalHeaderLabels(
            {FromCp1251(
                 captions.Caption(kSettingsDialogSection, key + ".Col1", ToCp1251(QString::fromUtf8(titles.first)))),
             FromCp1251(
                 captions.Caption(kSettingsDialogSection, key + ".Col2", ToCp1251(QString::fromUtf8(titles.second))))});
    }
}

// Called once, from the constructor: a second call would connect the handlers again and run them
// twice for one change.
void Properties::Wire() {
    WindowParts& p = parts_;
    // The handlers below keep references to this object and to the parts, so neither may be
    // replaced by another while the dialog exists.
    StatusModes& modes = p.Status->Modes();
    // A button's position here is the index ModeChosen passes to grid_, and showEvent picks its
    // button by the same order; the two arrays have to agree.
    const QRadioButton* radios[] = {ui_->ActiveModeButton, ui_->DoNotDisturbModeButton, ui_->OfflineModeButton};
    for (int i = 0; i < 3; ++i)
        connect(radios[i], &QRadioButton::toggled, this, [this, i](bool on) {
            // toggled comes from the button going off as well as from the one going on. Taking
            // only the latter makes one change of mode one call.
            if (on && !filling_) ModeChosen(i);
        });
    connect(ui_->SoundTable, &QTableWidget::itemChanged, this, [this] {
        if (!filling_) SoundRowsEdited();
    });
    connect(ui_->StatusRuleTable, &QTableWidget::itemChanged, this, [this, &modes] {
        if (!filling_) modes.Rules = Rows(*ui_->StatusRuleTable);
    });
    // One changed cell rebuilds the whole vector from the table, so the table has to show the
    // complete list whenever filling_ is off.
    connect(ui_->BellTable, &QTableWidget::itemChanged, this, [this, &p] {
        if (!filling_) p.Sounds->Bells = Rows(*ui_->BellTable);
    });

    connect(ui_->AddProgramButton, &QPushButton::clicked, this, [this, &p, &modes] {
        const std::string file = ChooseProgram();
        if (file.empty()) return;
        // The vector is changed first and the table redrawn from it. ShowRows holds filling_ on
        // meanwhile, so the redraw is not written back as an edit.
        if (AddProgramRule(modes.Rules, file, p.Catalogue, Ask)) ShowRows(*ui_->StatusRuleTable, modes.Rules);
    });
    connect(ui_->DeleteRuleButton, &QPushButton::clicked, this, [this, &modes] {
        // With no row selected the index is -1; a false result leaves the table as it is.
        if (DeleteProgramRule(modes.Rules, SelectedRow(*ui_->StatusRuleTable)))
            ShowRows(*ui_->StatusRuleTable, modes.Rules);
    });
    auto move = [this, &modes](bool (*step)(std::vector<IniKeyValue>&, int)) {
        const int row = SelectedRow(*ui_->StatusRuleTable);
        if (!step(modes.Rules, row)) return;
        ShowRows(*ui_->StatusRuleTable, modes.Rules);
        ui_->StatusRuleTable->selectRow(row);
    };
    // The connections hold their own copies of move, because the local one is gone once Wire
    // returns.
    connect(ui_->RuleUpButton, &QToolButton::clicked, this, [move] { move(&MoveRuleUp); });
    connect(ui_->RuleDownButton, &QToolButton::clicked, this, [move] { move(&MoveRuleDown); });
    connect(ui_->AddBellButton, &QPushButton::clicked, this, [this, &p] {
        const std::string file = ChooseBell();
        if (file.empty()) return;
        AddBell(p.Sounds->Bells, file, p.Outside.ProgramFolder, p.Catalogue, Ask);
        ShowRows(*ui_->BellTable, p.Sounds->Bells);
    });
    connect(ui_->DeleteBellButton, &QPushButton::clicked, this, [this, &p] {
        if (DeleteBell(p.Sounds->Bells, SelectedRow(*ui_->BellTable)))
            ShowRows(*ui_->BellTable, p.Sounds->Bells);
    });

    // The autostart box acts when the user changes it, with the mouse or the
    // keyboard; filling the dialog sets the box without a click and so
    // writes nothing.
    connect(ui_->AutoStartBox, &QCheckBox::clicked, this, [this, &p](bool on) {
        if (on == p.Settings.AutoStart) return;
        p.Settings.AutoStart = on;
        SyncAutoStart(on);
    });
    // The choice is kept in the channel store, the settings and the presenter's own copy, and the
    // three have to change together. The presenter may be absent, hence the test.
    connect(ui_->ChannelNickLinksBox, &QCheckBox::toggled, this, [this, &p](bool on) {
        if (filling_) return;
        p.ChannelStore->NickLinks = on ? 1 : 0;
        p.Settings.ChannelNickLinks = on;
        if (p.Presenter) p.Presenter->Settings.ChannelNickLinks = on;
    });
    connect(ui_->MessageNickLinksBox, &QCheckBox::toggled, this, [this, &p](bool on) {
        if (filling_) return;
        p.MessageStore->NickLinks = on ? 1 : 0;
        p.Settings.MessageNickLinks = on;
    });
    // Needs no second copy: ProgramMenu::Notice reads the setting anew for each notice.
    connect(ui_->NoticesBox, &QCheckBox::toggled, this, [this, &p](bool on) {
        if (!filling_) p.Settings.ShowBalloonIfNotFocused = on;
    });
    connect(ui_->MultiMessagesOffBox, &QCheckBox::toggled, this, [this, &p](bool on) {
        if (filling_) return;
        p.Settings.MultiMessagesDisabled = on;
        if (p.Presenter) p.Presenter->Settings.MultiMessagesDisabled = on;
    });
    connect(ui_->ConversationPerPersonBox, &QCheckBox::toggled, this, [this, &p](bool on) {
        if (filling_) return;
        p.Settings.ConversationPerPerson = on;
        if (p.Presenter) p.Presenter->Settings.ConversationPerPerson = on;
    });
    connect(ui_->ColourButton, &QToolButton::clicked, this, [this, &p] {
        const QColor chosen = QColorDialog::getColor(QColorFromColourValue(p.MessageStore->Colour), this);
        // A cancelled colour dialog returns an invalid colour, and nothing is changed.
        if (!chosen.isValid()) return;
        const ColourValue colour = ColourValueFromQColor(chosen);
        p.MessageStore->SetColour(colour);
        p.Settings.MyColor = colour;
        if (p.Presenter) p.Presenter->Settings.MyColor = colour;
        ShowColour();
    });
    connect(ui_->LanguageButton, &QToolButton::clicked, this, [this] {
        // The menu is filled anew at each click, so it lists the language files present now and
        // ticks the current one.
        FillLanguageMenu();
        languageMenu_->popup(QCursor::pos());
    });
    ui_->AboutMeEdit->installEventFilter(this);
}

// Watches the focus leave the memo and lets the event go on to its usual handling. A popup taking
// the focus, such as the memo's own context menu, does not count as leaving.
bool Properties::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->AboutMeEdit && event->type() == QEvent::FocusOut) {
        // Leaving the dialog is the deactivation's to check.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) CheckMemo();
    }
    return QDialog::eventFilter(watched, event);
}

// Brings the widgets up to the live state at each show. setChecked and the table changes emit the
// same signals as the user's edits, so filling_ has to be on before the first of them and off only
// after the last.
void Properties::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    WindowParts& p = parts_;
    filling_ = true;
    ui_->AutoStartBox->setChecked(p.Settings.AutoStart);
    ui_->ChannelNickLinksBox->setChecked(p.ChannelStore->NickLinks != 0);
    ui_->MessageNickLinksBox->setChecked(p.MessageStore->NickLinks != 0);
    ui_->NoticesBox->setChecked(p.Settings.ShowBalloonIfNotFocused);
    ui_->MultiMessagesOffBox->setChecked(p.Settings.MultiMessagesDisabled);
    ui_->ConversationPerPersonBox->setChecked(p.Settings.ConversationPerPerson);
    history_->Show();
    neighbours_->Show();
    ShowColour();
    // grid_ has to be given the present status and sounds first: both the mode button and the
    // sound rows below are read from it.
    grid_.Show(p.Session->OwnStatus(), p.Sounds->Sounds);
    QRadioButton* radios[] = {ui_->ActiveModeButton, ui_->DoNotDisturbModeButton, ui_->OfflineModeButton};
    // EditedMode() is used as an index unchecked and so has to be 0, 1 or 2. Without filling_ this
    // line would run ModeChosen and switch the grid while it is being shown.
    radios[grid_.EditedMode()]->setChecked(true);
    ShowSoundRows();
    ShowRows(*ui_->StatusRuleTable, p.Status->Modes().Rules);
    ShowRows(*ui_->BellTable, p.Sounds->Bells);
    filling_ = false;
}

// The deactivation is handled before the dialog's own processing and is still passed on to it.
bool Properties::event(QEvent* event) {
    if (event->type() == QEvent::WindowDeactivate) Deactivated();
    return QDialog::event(event);
}

void Properties::ShowColour() {
    QPalette palette = ui_->ColourLabel->palette();
    palette.setColor(QPalette::WindowText, QColorFromColourValue(parts_.MessageStore->Colour));
    ui_->ColourLabel->setPalette(palette);
}

void Properties::ShowRows(QTableWidget& table, const std::vector<IniKeyValue>& rows) {
    // The earlier value is put back, not plain false: showEvent calls this with filling_ already
    // on and still has tables to fill after the first.
    const bool wasFilling = filling_;
    filling_ = true;
    table.setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        auto* key = new QTableWidgetItem(FromCp1251(rows[i].first));
        key->setFlags(key->flags() & ~Qt::ItemIsEditable);  // keys stay as they are
        // The key is stored beside the text because NameSoundRows may replace the text with a
        // name. Rows and the pick lists read it from here.
        key->setData(kKeyRole, FromCp1251(rows[i].first));
        // The table owns the items it is given and deletes the ones they replace.
        table.setItem(i, 0, key);
        table.setItem(i, 1, new QTableWidgetItem(FromCp1251(rows[i].second)));
    }
    if (&table == ui_->SoundTable) NameSoundRows();
    filling_ = wasFilling;
}

// Works on a copy of the grid's rows, so an added mention line is at first only shown. It reaches
// grid_ with the next edit, when SoundRowsEdited reads the whole table.
void Properties::ShowSoundRows() {
    std::vector<IniKeyValue> rows = grid_.Rows();
    // The mention's sound is there to be chosen before the first mention
    // adds its line; empty, a mention sounds as any channel line.
    bool mention = false;
    for (const IniKeyValue& row : rows) mention = mention || EqualNoCase(row.first, SoundNotifier::kMentionSound);
    if (!mention) rows.emplace_back(std::string(SoundNotifier::kMentionSound), std::string());
    ShowRows(*ui_->SoundTable, rows);
}

// Each sound row shows what it is; the key chat.ini keeps is its tip.
void Properties::NameSoundRows() {
    QTableWidget& table = *ui_->SoundTable;
    for (int i = 0; i < table.rowCount(); ++i) {
        QTableWidgetItem* cell = table.item(i, 0);
        // A row can be without an item, for which the table returns null.
        if (!cell) continue;
        const QString key = cell->data(kKeyRole).toString();
        const std::string name = SoundRowName(ToCp1251(key), parts_.Catalogue);
        cell->setText(name.empty() ? key : FromCp1251(name));
        cell->setToolTip(key);
    }
}

// Reads a table back in the order shown, duplicates included. Keys come from kKeyRole first, so a
// row that shows a name for "on_message" still returns "on_message"; a missing cell gives an empty
// string.
std::vector<IniKeyValue> Properties::Rows(const QTableWidget& table) const {
    std::vector<IniKeyValue> rows;
    for (int i = 0; i < table.rowCount(); ++i) {
        const QTableWidgetItem* key = table.item(i, 0);
        const QTableWidgetItem* value = table.item(i, 1);
        const QString keyText = !key ? QString() : key->data(kKeyRole).isValid() ? key->data(kKeyRole).toString() : key->text();
        rows.emplace_back(ToCp1251(keyText), value ? ToCp1251(value->text()) : std::string());
    }
    return rows;
}

// Returns -1 when nothing is selected, otherwise the first row Qt reports. Qt reports a row here
// when its whole width is selected, not a single cell.
int Properties::SelectedRow(const QTableWidget& table) const {
    const auto selected = table.selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.front().row();
}

void Properties::SoundRowsEdited() {
    // The hand-chosen status and the sounds in use go along with the edited rows; a true result is
    // the sign to refresh the mute button.
    if (grid_.RowsEdited(Rows(*ui_->SoundTable), parts_.Status->Modes().HandChosenStatus(), parts_.Sounds->Sounds))
        parts_.Status->ShowMuteButton();
}

// The grid has to switch before the rows are shown, since ShowSoundRows reads them from it. The
// mute button is refreshed without a condition here, unlike after an edit.
void Properties::ModeChosen(int index) {
    grid_.SwitchMode(index, parts_.Status->Modes().HandChosenStatus(), parts_.Sounds->Sounds);
    ShowSoundRows();
    parts_.Status->ShowMuteButton();
}

void Properties::CheckMemo() {
    // The session keeps the self-description; the check works on a copy
    // and hands back what it decided.
    std::string about = parts_.Session->AboutText();
    const MemoOutcome outcome =
        CheckSelfDescription(ToCp1251(ui_->AboutMeEdit->toPlainText()), about, AskSaveChanges);
    // Handed back whatever the outcome. The memo is rewritten only after Restored; otherwise it
    // keeps what the user typed.
    parts_.Session->SetAbout(about);
    if (outcome == MemoOutcome::Restored) ui_->AboutMeEdit->setPlainText(MemoText(about));
}

void Properties::Deactivated() {
    // The question box takes the activation itself: one check at a time.
    if (deactivating_) return;
    // Stays on while the question is open: its box runs an event loop of its own, in which a
    // further deactivation can arrive before this call has ended.
    deactivating_ = true;
    std::string about = parts_.Session->AboutText();
    const std::string typed = ToCp1251(ui_->AboutMeEdit->toPlainText());
    // The full save reads the self-description from the session: it has
    // to hold the decision before that.
    const MemoOutcome outcome = SettingsDialogDeactivated(typed, about, AskSaveChanges, grid_, [this, &about] {
        parts_.Session->SetAbout(about);
        if (parts_.FullSave) parts_.FullSave();
    });
    // Repeated after the call because the callback above, which also sets it, may not have been
    // run.
    parts_.Session->SetAbout(about);
    if (outcome == MemoOutcome::Restored) ui_->AboutMeEdit->setPlainText(MemoText(about));
    deactivating_ = false;
}

// Clearing the menu deletes the actions it made, and their connections go with them, so refilling
// does not pile up handlers.
void Properties::FillLanguageMenu() {
    languageMenu_->clear();
    const QString chosen = QString::fromStdString(LanguageFileName(parts_.Settings.Language));
    const std::string& folder = parts_.Outside.ProgramFolder;
    for (const std::string& name : ListLanguageFiles(folder)) {
        const QString file = QFile::decodeName(name.c_str());
        QAction* action =
            languageMenu_->addAction(FromCp1251(LanguageDisplayName(LoadLanguageFile(folder, name), name)));
        action->setCheckable(true);
        action->setChecked(file.compare(chosen, Qt::CaseInsensitive) == 0);
        // The file name is captured by value, as the list it comes from is gone by the time an
        // entry is chosen.
        connect(action, &QAction::triggered, this, [this, name] { ApplyLanguage(name); });
    }
}

// The switch has to come first: ApplyCaptions reads the captions and the catalogue from the same
// parts and would otherwise show the old language again.
void Properties::ApplyLanguage(const std::string& fileName) {
    SwitchLanguage(mainWindow_, parts_, fileName);
    ApplyCaptions();
}

} // namespace kelvo
