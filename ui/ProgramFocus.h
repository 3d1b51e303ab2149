#pragma once
// Whether the user is in the program: one of its windows (the main window,
// the settings dialog, an input box, a message box, a menu) has the window
// system's focus. Only the focus going to another program, or to nothing,
// takes the user out; the focus moving between the program's own windows
// does not.
//
// The focus is the window system's own (QGuiApplication's focus window,
// which each platform plugin feeds from its real focus: X11 focus events,
// the Wayland seat's keyboard focus or the toplevel's "activated" state),
// never inferred from which window was shown last. When a window of the
// program closes, the window system may report "no window" before it gives
// the focus to the next one: a loss counts only when no window of the
// program has the focus once the events already waiting are handled.

#include <QObject>
#include <QTimer>

#include <functional>

namespace kelvo {

class ProgramFocus : public QObject {
    Q_OBJECT
public:
    // `changed` runs with true when the user comes into the program, false
    // when the user leaves it; never twice with the same value.
    explicit ProgramFocus(std::function<void(bool inProgram)> changed, QObject* parent = nullptr);

    // What the window system said last; false until a window of the
    // program first has the focus.
    bool InProgram() const { return inProgram_; }

private:
    void Set(bool inProgram);

    std::function<void(bool)> changed_;
    QTimer settle_;
    bool inProgram_ = false;
};

} // namespace kelvo
