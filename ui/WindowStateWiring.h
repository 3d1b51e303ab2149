#pragma once
// What the main window does on top of its start-up for its status and its
// state: the status parts, the window's state rules, the program menu and
// tray icon, the desktop notices; and its answers to being activated,
// deactivated, shown and hidden.

class QEvent;
class QWidget;

namespace Ui {
class MainWindow;
}

namespace kelvo {

struct WindowParts;

// After the network start-up.
void WireStatusAndState(Ui::MainWindow& ui, QWidget& window, WindowParts& parts);
// Whether the window starts without being shown: only where the tray icon
// can bring it back.
bool StartsHidden(const WindowParts& parts);

// Qt's WindowActivate, WindowDeactivate and WindowStateChange.
void WindowActivationChanged(WindowParts& parts, QWidget& window, const QEvent& event);
// The window's own (not spontaneous) show and hide.
void WindowShown(WindowParts& parts);
void WindowHidden(WindowParts& parts);

// Frees these parts before the session goes.
void ReleaseStatusAndState(WindowParts& parts);

} // namespace kelvo
