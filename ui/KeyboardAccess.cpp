#include "ui/KeyboardAccess.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QShortcut>
#include <QToolButton>

#include <functional>

#include "ui/CaptionApplier.h"
#include "ui/CaptionKeys.h"
#include "ui/ChannelJoinLeave.h"
#include "ui/ChatViewMouse.h"
#include "ui/MessageTabs.h"
#include "ui/TabRowBar.h"
#include "ui/UserListView.h"
#include "ui/WindowParts.h"
#include "ui_MainWindow.h"

namespace kelvo {

namespace {

void OnKey(QWidget& window, QWidget& target, const QKeySequence& key, std::function<void()> action) {
    auto* shortcut = new QShortcut(key, &window);
    QObject::connect(shortcut, &QShortcut::activated, &window, std::move(action));
    SetOwnKey(target, key);
}

// The focus as a click or Tab would give it: a shortcut reason, so the
// nick box selects its text and typing replaces it.
void FocusOnKey(QWidget& window, QWidget& target, const QKeySequence& key) {
    OnKey(window, target, key, [&target] { target.setFocus(Qt::ShortcutFocusReason); });
}

// Esc in a part reached by its key goes back to writing.
class EscapeToComposer : public QObject {
public:
    EscapeToComposer(QWidget& part, QWidget& composer) : QObject(&part), composer_(composer) {
        part.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
            static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
            composer_.setFocus(Qt::ShortcutFocusReason);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& composer_;
};

class MenuKeys : public QObject {
public:
    MenuKeys(QWidget& widget, std::function<void()> open) : QObject(&widget), open_(std::move(open)) {
        widget.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ContextMenu &&
            static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard)
            return true;
        if (event->type() == QEvent::KeyPress && IsMenuKey(*static_cast<QKeyEvent*>(event))) {
            open_();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static bool IsMenuKey(const QKeyEvent& key) {
        const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
        return (key.key() == Qt::Key_Menu && mods == Qt::NoModifier) ||
               (key.key() == Qt::Key_F10 && mods == Qt::ShiftModifier);
    }

    std::function<void()> open_;
};

// The key an item's action has elsewhere, shown beside it in the menu. The
// menus are closed windows of their own, so the key does not act through
// them; an open menu acts on it as it would on a click.
void ShowKey(QAction* item, const QKeySequence& key) {
    if (!item) return;
    item->setShortcut(key);
    item->setShortcutContext(Qt::WidgetShortcut);
}

QAction* Item(QMenu* menu, const char* name) {
    return menu ? menu->findChild<QAction*>(QString::fromLatin1(name)) : nullptr;
}

// Below the tab, where a click on it would open the menu.
QPoint UnderTab(const QTabBar& row, int index) { return row.mapToGlobal(row.tabRect(index).bottomLeft()); }

void WireMenuKeys(Ui::MainWindow& ui, WindowParts& parts) {
    QListWidget& list = *ui.UserList;
    OpenMenuOnKeys(list, [&list, &parts] {
        if (!parts.Users || !parts.Users->MenuRequested) return;
        const QListWidgetItem* current = list.currentItem();
        const QPoint at = current ? list.visualItemRect(current).bottomLeft() : QPoint(0, 0);
        parts.Users->MenuRequested(list.viewport()->mapToGlobal(at));
    });
    QTabBar& channels = *ui.ChannelTabBar;
    OpenMenuOnKeys(channels, [&channels, &parts] {
        const int index = channels.currentIndex();
        if (parts.ChannelJoin) parts.ChannelJoin->OpenMenu(index, UnderTab(channels, index));
    });
    QTabBar& messages = *ui.MessageTabBar;
    OpenMenuOnKeys(messages, [&messages, &parts] {
        const int index = messages.currentIndex();
        if (parts.Messages) parts.Messages->OpenMenu(index, UnderTab(messages, index));
    });
    OpenMenuOnKeys(*ui.ChatView, [&parts] {
        if (parts.ViewMouse) parts.ViewMouse->OpenMenuAtCaret();
    });
    RichTextControl& composer = *ui.ComposerEdit;
    OpenMenuOnKeys(composer, [&composer, &parts] {
        if (parts.ComposerMenu)
            parts.ComposerMenu->popup(composer.viewport()->mapToGlobal(composer.cursorRect().bottomLeft()));
    });

    // The "+" comes after the channel row in the Tab order; Esc there goes
    // back to writing, as from the row.
    if (parts.ChannelJoin) {
        QToolButton& join = parts.ChannelJoin->JoinButton();
        join.setFocusPolicy(Qt::TabFocus);
        QWidget::setTabOrder(&channels, &join);
        new EscapeToComposer(join, composer);
    }

    ShowKey(Item(parts.UserListMenu, "NewMessageAction"), QKeySequence(Qt::Key_F5));
    ShowKey(Item(parts.UserListMenu, "NewMultiAddressMessageAction"), QKeySequence(Qt::Key_F6));
    ShowKey(ui.CloseMessageAction, QKeySequence(Qt::Key_Escape));
    // "Clear" says in its tip that the history keeps what it empties.
    if (parts.ChatViewMenu) parts.ChatViewMenu->setToolTipsVisible(true);
    ShowKey(ui.SendMessageAction, QKeySequence(Qt::CTRL | Qt::Key_Return));
}

} // namespace

void OpenMenuOnKeys(QWidget& widget, std::function<void()> open) { new MenuKeys(widget, std::move(open)); }

void WireKeyboardAccess(Ui::MainWindow& ui, QWidget& window, WindowParts& parts) {
    // Also from within the box: all of its text, so what is typed replaces it.
    OnKey(window, *ui.NickBox, kNickBoxKey, [box = ui.NickBox] {
        box->setFocus(Qt::ShortcutFocusReason);
        box->lineEdit()->selectAll();
    });
    FocusOnKey(window, *ui.UserList, kUserListKey);
    FocusOnKey(window, *ui.ChannelTabBar, kChannelRowKey);
    for (QWidget* part : {static_cast<QWidget*>(ui.NickBox), static_cast<QWidget*>(ui.UserList),
                          static_cast<QWidget*>(ui.ChannelTabBar), static_cast<QWidget*>(ui.MessageTabBar)})
        new EscapeToComposer(*part, *ui.ComposerEdit);
    OnKey(window, *ui.SettingsButton, kSettingsKey, [button = ui.SettingsButton] { button->click(); });
    WireMenuKeys(ui, parts);
    ApplyCaptions(window, parts.Captions, kMainWindowSection);
}

} // namespace kelvo
