/*
 * Builds the composer's menu and the user list's menu, and refills the colour menu from the
 * settings. Items pass their clicks on to the panel, its send operations or the window parts, so
 * no text or sending state is kept here. The connected lambdas hold references to those objects,
 * which therefore have to outlive the menus. Costly content waits for an opening: the smiley grid
 * and the layout list are filled once, while key hints, the check mark and the enabled states are
 * set again at every opening. Custom colours travel from text entries in the settings to the
 * colour dialog and back, matched by name.
 */
#include "ui/ComposerMenus.h"

#include <QAction>
#include <QColorDialog>
#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QWidgetAction>

#include <optional>
#include <stdexcept>

#include "chat/ChatScreen.h"
#include "chat/ConsoleCommands.h"
#include "chat/MessageCatalogue.h"
#include "chat/SendOperations.h"
#include "chat/SettingsValues.h"
#include "richtext/RangeFormats.h"
#include "richtext/RichTextControl.h"
#include "platform/cp1251_qt.h"
#include "ui/ComposerPanel.h"
#include "ui/UserListView.h"
#include "ui/WindowParts.h"
#include "ui/WindowScreen.h"
#include "view/FastStrings.h"
#include "view/PageStore.h"

namespace kelvo {

namespace {

constexpr int kSmileySize = 19;
constexpr int kSmileysPerColumn = 10;

// The name becomes the object name, which ties the item to its key in the language file, so
// renaming it here alone breaks that tie. The caption is UTF-8, the name plain Latin-1.
QAction* AddItem(QMenu& menu, const char* name, const char* russian) {
    QAction* action = menu.addAction(QString::fromUtf8(russian));
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

// The key the item's action has in the composer, shown beside it. The menu
// is a closed window of its own, so the key acts through the composer only.
void ShowKey(QAction* item, const QKeySequence& key) {
    item->setShortcut(key);
    item->setShortcutContext(Qt::WidgetShortcut);
}

QIcon ColourSquare(ColourValue colour) {
    QPixmap square(16, 16);
    square.fill(QColorFromColourValue(colour));
    return QIcon(square);
}

// The smileys in columns of ten, each showing its picture; a click types
// its code.
QWidgetAction* SmileyGrid(QMenu& menu, ComposerPanel& composer, const WindowParts& parts) {
    // The action belongs to the menu and can be added to it like any other item; the grid widget
    // it carries holds the buttons.
    auto* action = new QWidgetAction(&menu);
    auto* grid = new QWidget(&menu);
    auto* layout = new QGridLayout(grid);
    layout->setSpacing(1);
    layout->setContentsMargins(2, 2, 2, 2);
    const int count = static_cast<int>(parts.SmileyImages.size());
    for (int i = 0; i < count; ++i) {
        const std::string index = std::to_string(i);
        const SmileyTableLine* line = nullptr;
        // Table values are compared as text, so picture 7 is found by "7" but not by "07". The
        // first matching line gives the code.
        for (const SmileyTableLine& l : parts.SmileyTable)
            if (l.Value == index) {
                line = &l;
                break;
            }
        // A picture without a table line gets no button. Its cell stays empty, because positions
        // are counted from the picture's number and not from the buttons made.
        if (!line) continue;
        std::string code = line->Key;
        // One leading underscore of the key is not part of the code: "_:)" types ":)". A second
        // underscore would stay.
        if (!code.empty() && code.front() == '_') code.erase(0, 1);
        auto* button = new QToolButton(grid);
        button->setObjectName(QStringLiteral("Smiley%1").arg(i));
        button->setAutoRaise(true);
        button->setIcon(QIcon(QPixmap::fromImage(parts.SmileyImages[static_cast<std::size_t>(i)])));
        button->setIconSize(QSize(kSmileySize, kSmileySize));
        button->setToolTip(FromCp1251(code));
        // The code is captured by value, since it is a local of this loop turn. A click on a
        // widget inside a menu does not close it as an ordinary item would, so the handler closes
        // it before typing.
        QObject::connect(button, &QToolButton::clicked, grid, [&composer, &menu, code] {
            menu.close();
            composer.Insert(code);
        });
        // Row first, then column, which fills downwards: picture 23 lands in row 3 of column 2,
        // both counted from 0.
        layout->addWidget(button, i % kSmileysPerColumn, i / kSmileysPerColumn);
    }
    action->setDefaultWidget(grid);
    return action;
}

} // namespace

// Splits each entry at its first '='. An entry without one, or with a value that is not six
// characters long, is passed over silently. A six-character value that ParseHex rejects ends the
// reading: the colours before it are kept, those after it are not read, and Error is set.
// "ColorA=0000FF" gives 0x0000FF, which is pure red because red is the lowest byte.
CustomColourList ReadCustomColours(const std::vector<std::string>& entries) {
    CustomColourList out;
    for (const std::string& entry : entries) {
        const std::size_t eq = entry.find('=');
        if (eq == std::string::npos) continue;
        const std::string name = entry.substr(0, eq), value = entry.substr(eq + 1);
        if (value.size() != 6) continue;
        ColourValue colour = 0;
        try {
            colour = static_cast<ColourValue>(ParseHex(value));
        } catch (const std::invalid_argument& e) {
            out.Error = e.what();
            return out;
        }
        out.Colours.push_back({name, colour});
    }
    return out;
}

// Slot 0 gives ColorA and slot 15 ColorP. The slot must lie in 0 to kCustomColourSlots - 1 for the
// name to be one of the dialog's.
std::string CustomColourName(int slot) { return std::string("Color") + static_cast<char>('A' + slot); }

// The place in the vector is the slot number, so dialogColours must be in slot order. Entries are
// changed in place and new ones go to the end, which keeps the order of the list. Of several
// entries with one name only the first changes, the same one FillColourMenu reads for the slot.
std::vector<std::string> MergeCustomColours(const std::vector<std::string>& entries,
                                            const std::vector<ColourValue>& dialogColours) {
    std::vector<std::string> out = entries;
    for (int slot = 0; slot < static_cast<int>(dialogColours.size()); ++slot) {
        const std::string value = ColorToIni(dialogColours[static_cast<std::size_t>(slot)]);
        const std::string name = CustomColourName(slot);
        bool found = false;
        // The comparison includes the '=', so ColorA does not match an entry called ColorAB.
        for (std::string& entry : out)
            if (entry.compare(0, name.size() + 1, name + "=") == 0) {
                entry = name + "=" + value;
                found = true;
                break;
            }
        // FillColourMenu shows a slot without an entry as white, so white here means that it is
        // still unused. An entry that exists already does take white, since it was found above.
        if (!found && dialogColours[static_cast<std::size_t>(slot)] != 0xFFFFFFu) out.push_back(name + "=" + value);
    }
    return out;
}

void BuildComposerMenu(QMenu& menu, ComposerPanel& composer, const WindowParts& parts) {
    QMenu* smileys = menu.addMenu(QString::fromUtf8("Смайлики"));
    smileys->setObjectName(QStringLiteral("SmileysMenu"));
    // The grid of pictures is made when the menu first opens.
    QObject::connect(smileys, &QMenu::aboutToShow, smileys, [smileys, &composer, &parts] {
        // An empty menu means the first opening; later ones keep the same grid.
        if (smileys->actions().isEmpty()) smileys->addAction(SmileyGrid(*smileys, composer, parts));
    });
    menu.addSeparator();
    QMenu* layouts = menu.addMenu(QString::fromUtf8("Раскладки клавиатуры"));
    layouts->setObjectName(QStringLiteral("LayoutsMenu"));
    // The session's layouts are read (a keymap compiled for each) when a
    // menu first needs them, not at start-up.
    QObject::connect(layouts, &QMenu::aboutToShow, layouts, [layouts, &composer, &menu] {
        // Filled once. The numbers captured below stay valid because the panel reads its layouts a
        // single time and never changes the list afterwards.
        if (!layouts->actions().isEmpty()) return;
        for (int i = 0; i < static_cast<int>(composer.Layouts().size()); ++i) {
            QAction* item =
                layouts->addAction(QString::fromStdString(composer.Layouts()[static_cast<std::size_t>(i)].LanguageName));
            // The number is the layout to retype into; Ctrl+Backspace passes -1 instead, which
            // takes the next one.
            QObject::connect(item, &QAction::triggered, &menu, [&composer, i] { composer.RetypeSelection(i); });
        }
    });
    QAction* copy = AddItem(menu, "CopyAction", "Копировать");
    ShowKey(copy, QKeySequence::Copy);
    QObject::connect(copy, &QAction::triggered, &menu, [&composer] { composer.CopyAsMarkup(); });
    QAction* paste = AddItem(menu, "PasteAction", "Вставить");
    ShowKey(paste, QKeySequence::Paste);
    QObject::connect(paste, &QAction::triggered, &menu, [&composer] { composer.PasteTrimmed(); });
    QAction* remove = AddItem(menu, "DeleteAction", "Удалить");
    ShowKey(remove, QKeySequence::Delete);
    QObject::connect(remove, &QAction::triggered, &menu, [&composer] { composer.DeleteSelection(); });
    menu.addSeparator();
    QAction* multiLine = AddItem(menu, "MultiLineAction", "Многострочный редактор");
    multiLine->setCheckable(true);
    ShowKey(multiLine, QKeySequence(Qt::SHIFT | Qt::Key_Return));
    QObject::connect(multiLine, &QAction::triggered, &menu, [&composer] { composer.ToggleLineMode(); });
    QAction* send = AddItem(menu, "SendAction", "Отправить");
    QObject::connect(send, &QAction::triggered, &menu, [&composer] { composer.Send(); });
    QAction* cancel = AddItem(menu, "CancelAction", "Отменить сообщение");
    ShowKey(cancel, QKeySequence(Qt::Key_Escape));
    QObject::connect(cancel, &QAction::triggered, &menu, [&composer] { composer.Cancel(); });
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, [&composer, multiLine, layouts, send] {
        // This call reads the layouts at the first opening of the whole menu, before the submenu
        // can be opened. With fewer than two there is nothing to retype into, and RetypeSelection
        // would return at once.
        layouts->setEnabled(composer.Layouts().size() > 1);
        // Enter sends one line; on several lines and message pages it
        // breaks the line, and Ctrl+Enter sends.
        ShowKey(send, composer.Mode() == kModeSingleLine ? QKeySequence(Qt::Key_Return)
                                                         : QKeySequence(Qt::CTRL | Qt::Key_Return));
        // A click flips the check mark by itself, and the mode can also change by key or double
        // click, so the mark is taken from the mode each time. On a message page ToggleLineMode
        // does nothing, hence the disabled item.
        multiLine->setChecked(composer.Mode() == kModeMultiLine);
        multiLine->setEnabled(composer.Mode() != kModeMessagePage);
    });
}

void FillColourMenu(QMenu& menu, ComposerPanel& composer, WindowParts& parts, QWidget& window) {
    // Clearing deletes the menu's own old actions and their connections with them, so repeated
    // openings do not pile up handlers.
    menu.clear();
    QObject::connect(menu.addAction(FromCp1251(parts.Catalogue.Text("OtherColor"))), &QAction::triggered, &menu,
                     [&composer, &parts, &window] {
                         // Read again at the click, so the dialog starts from the settings as they
                         // are now and not as they were when the menu was filled.
                         const CustomColourList known = ReadCustomColours(parts.Settings.CustomColors);
                         for (int slot = 0; slot < kCustomColourSlots; ++slot) {
                             // Every slot is set, those without an entry to white, because the
                             // dialog's custom colours are shared by the whole application and
                             // would otherwise keep older values.
                             ColourValue colour = 0xFFFFFF;
                             for (const CustomColour& entry : known.Colours)
                                 if (entry.Name == CustomColourName(slot)) {
                                     colour = entry.Colour;
                                     break;
                                 }
                             QColorDialog::setCustomColor(slot, QColorFromColourValue(colour));
                         }
                         const QColor chosen = QColorDialog::getColor(Qt::black, &window);
                         std::vector<ColourValue> dialogColours;
                         for (int slot = 0; slot < kCustomColourSlots; ++slot) {
                             const QColor c = QColorDialog::customColor(slot);
                             dialogColours.push_back(ColourValueFromQColor(c));
                         }
                         // After a reading error the entries behind the bad one are unknown and
                         // their slots were shown white. Merging then would write that white over
                         // good entries, so the list is left alone.
                         if (known.Error.empty())
                             parts.Settings.CustomColors = MergeCustomColours(parts.Settings.CustomColors, dialogColours);
                         // An invalid colour means the dialog was cancelled. The custom colours
                         // have been stored by then, so only the choice for the text is dropped.
                         if (!chosen.isValid()) return;
                         composer.SetColour(ColourValueFromQColor(chosen));
                     });
    menu.addSeparator();
    const CustomColourList list = ReadCustomColours(parts.Settings.CustomColors);
    std::vector<std::string> seen;
    for (const CustomColour& entry : list.Colours) {
        // The first of several entries with one name gives the colour.
        ColourValue colour = entry.Colour;
        for (const CustomColour& earlier : list.Colours)
            if (earlier.Name == entry.Name) {
                colour = earlier.Colour;
                break;
            }
        QAction* item = menu.addAction(ColourSquare(entry.Colour), FromCp1251(entry.Name));
        QObject::connect(item, &QAction::triggered, &menu, [&composer, colour] { composer.SetColour(colour); });
    }
    // The error text stands as a disabled last item, below the colours that were read before it.
    if (!list.Error.empty()) menu.addAction(QString::fromStdString(list.Error))->setEnabled(false);
}

// The send operations are taken by reference here, so the panel must be constructed before this
// menu is built and must outlive it.
void BuildUserListMenu(QMenu& menu, ComposerPanel& composer, WindowParts& parts, QWidget& window) {
    SendOperations& ops = composer.Operations();
    QObject::connect(AddItem(menu, "NewMessageAction", "Сообщение"), &QAction::triggered, &menu, [&ops] { ops.OpenMessagePage(false); });
    QObject::connect(AddItem(menu, "NewMultiAddressMessageAction", "Многоадресное Сообщение"), &QAction::triggered, &menu,
                     [&ops] { ops.OpenMessagePage(true); });
    QObject::connect(AddItem(menu, "InsertNickAction", "Вставить Ник в редактор"), &QAction::triggered, &menu,
                     [&parts, &window] {
                         const std::optional<UserEntry> first = parts.Users->Model().FirstSelectedEntry();
                         if (!first) return;
                         // Typed over the selection or at the caret, directly into the control;
                         // unlike ComposerPanel::Insert this renders no markup.
                         parts.MessageStore->Control->ReplaceSelection(first->Nick);
                         if (window.isVisible()) parts.MessageStore->Control->setFocus();
                     });
    menu.addSeparator();
    QObject::connect(AddItem(menu, "RingAction", "Послать гудок"), &QAction::triggered, &menu, [&ops] { ops.RingSelectedUser(); });
    QObject::connect(AddItem(menu, "RingNumberedAction", "Послать определённый гудок"), &QAction::triggered, &menu,
                     [&ops] { ops.RingSelectedUserChoosingBell(); });
    menu.addSeparator();
    QObject::connect(AddItem(menu, "AboutUserAction", "О пользователе."), &QAction::triggered, &menu, [&parts] {
        const std::optional<UserEntry> first = parts.Users->Model().FirstSelectedEntry();
        if (!first) return;
        parts.Commands->Run("/about " + first->Nick);
        parts.Screen->ActivateConsole();
    });
}

} // namespace kelvo
