#pragma once
// Keys of their own for the parts of the window the composer's Tab cannot
// reach (Tab completes nicks there): the own-nick box, the user list, the
// channel row and the settings button. Each key is an Alt+letter, which the
// composer's key table leaves alone, and each part's tool tip names it. Esc
// in the nick box, the list or a tab row goes back to the composer.
//
// Every menu a right click opens also opens from the keyboard, on the
// widget that has the focus: the Menu key or Shift+F10 opens it at the
// selected item (the user list's current entry, the selected tab, the
// caret of the chat view or the composer), and its items show their keys.

#include <QKeySequence>

#include <functional>

class QWidget;

namespace Ui {
class MainWindow;
}

namespace kelvo {

struct WindowParts;

// The keys, for the tool tips and the tests.
inline const QKeySequence kNickBoxKey{Qt::ALT | Qt::Key_N};
inline const QKeySequence kUserListKey{Qt::ALT | Qt::Key_U};
inline const QKeySequence kChannelRowKey{Qt::ALT | Qt::Key_C};
inline const QKeySequence kSettingsKey{Qt::ALT | Qt::Key_S};

// The Menu key and Shift+F10 on the widget (while it has the focus) call
// open; the context-menu event a desktop makes of the Menu key is taken
// in, so the menu opens once.
void OpenMenuOnKeys(QWidget& widget, std::function<void()> open);

// After the window's other wiring: the components made by then (the
// program-menu button among them) get their captions, accessible names
// and tips with the keys.
void WireKeyboardAccess(Ui::MainWindow& ui, QWidget& window, WindowParts& parts);

} // namespace kelvo
