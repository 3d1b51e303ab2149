#pragma once
// The own status in the main window: the status menu on the status button's
// drop-down, the status button's picture, the sound set of each status
// with the mute button following it, the rule timer's checks and the session's
// screen-saver signal. The rules themselves are StatusModes'.

#include <QObject>
#include <QTimer>

#include <memory>

#include "chat/InputPrompt.h"
#include "chat/SoundNotifier.h"
#include "chat/StatusModes.h"

class QMenu;
class QToolButton;
class QWidget;

namespace kelvo {

class ImageList;
class ProgramFocus;
class ScreenSaverWatch;
struct WindowParts;

// The mute button's picture for the sound list's mute line. A list without
// one clears the button, except at start-up, which shows sounds on
// (noLineShowsOn).
void ShowMuteIcon(QToolButton& button, SoundNotifier::MuteIcon icon, const ImageList& images, bool noLineShowsOn);

class WindowStatus : public QObject, public StatusDisplay {
    Q_OBJECT
public:
    WindowStatus(QWidget& window, QToolButton& statusButton, QToolButton& muteButton, QMenu& menu,
                 WindowParts& parts);
    ~WindowStatus() override;

    StatusModes& Modes() { return modes_; }
    const StatusModes& Modes() const { return modes_; }

    // The input box of statuses 4 and 5; tests answer it themselves.
    AskText Ask;
    // Called after every change of the status button's picture (the tray
    // icon shows it too).
    std::function<void(int iconIndex)> StatusIconShown;

    // The user came into the program or left it (ProgramFocus): the
    // window's activation and deactivation of the status rules. Leaving
    // while the main window is minimised counts as coming in: the user sent
    // the window away on purpose and is at the machine.
    void ProgramFocusChanged(bool inProgram);
    // The main window was minimised while the user was out of the program.
    void MinimisedWhileOut();
    // Whether one of the program's windows has the window system's focus
    // (a minimised window has not, though it counts as active).
    bool InProgram() const;

    bool RuleTimerRunning() const { return ruleTimer_.isActive(); }

    // The mute button shows the current sound list's picture; a click on
    // it toggles the list's mute line.
    void ShowMuteButton();

    void ShowStatusIcon(int iconIndex) override;
    void LoadSoundSet(PeerStatus status) override;
    void SetRuleTimer(bool on) override;

private:
    void FillMenu();

    QWidget& window_;
    QToolButton& statusButton_;
    QToolButton& muteButton_;
    QMenu& menu_;
    WindowParts& parts_;
    StatusModes modes_;
    QTimer ruleTimer_;
    std::unique_ptr<ScreenSaverWatch> saver_;
    std::unique_ptr<ProgramFocus> focus_;
};

} // namespace kelvo
