/*
 * Connects the status rules in StatusModes to the main window's widgets. Input flows in from the
 * status menu, the rule timer, the screen-saver watch and ProgramFocus, and each is turned into a
 * call on modes_. Results come back through the StatusDisplay overrides, which set the button's
 * picture, load a status's sounds and switch the timer. The sound list in parts_ is shared, so the
 * mute button is redrawn after each change made here.
 */
#include "ui/WindowStatus.h"

#include <QActionGroup>
#include <QMenu>
#include <QToolButton>

#include "chat/ChatSession.h"
#include "chat/Settings.h"
#include "chat/SoundNotifier.h"
#include "platform/IniFile.h"
#include "platform/RunningPrograms.h"
#include "platform/ScreenSaverWatch.h"
#include "platform/cp1251_qt.h"
#include "ui/InputBox.h"
#include "ui/ProgramFocus.h"
#include "ui/WindowParts.h"

namespace kelvo {

// modes_ is handed *this before ruleTimer_, saver_ and focus_ are constructed, so its constructor
// must not call back into this object.
WindowStatus::WindowStatus(QWidget& window, QToolButton& statusButton, QToolButton& muteButton, QMenu& menu,
                           WindowParts& parts)
    : QObject(&window), window_(window), statusButton_(statusButton), muteButton_(muteButton), menu_(menu),
      parts_(parts), modes_(*parts.Session, parts.IniPath, parts.Catalogue, *this) {
    modes_.Rules = parts.Settings.StatusRules;
    modes_.RunningPrograms = parts.Outside.RunningPrograms
                                 ? parts.Outside.RunningPrograms
                                 : std::function<std::vector<std::string>()>([] { return ListRunningPrograms(); });
    Ask = InputBoxOver(window_);

    // Only the interval is set here; the timer runs once SetRuleTimer(true) is called.
    ruleTimer_.setInterval(StatusModes::kRuleCheckIntervalMs);
    connect(&ruleTimer_, &QTimer::timeout, this, [this] { modes_.CheckProgramRules(); });
    connect(&menu_, &QMenu::aboutToShow, this, [this] { FillMenu(); });
    // The button's own part opens the menu as well: there is nothing else
    // a click on the status could mean.
    connect(&statusButton_, &QToolButton::clicked, &statusButton_, &QToolButton::showMenu);
    connect(&muteButton_, &QToolButton::clicked, this, [this] {
        parts_.Sounds->ToggleMute();
        ShowMuteButton();
    });

    modes_.Start();
    if (parts.Outside.WatchScreenSaver)
        saver_ = std::make_unique<ScreenSaverWatch>([this](bool active) { modes_.ScreenSaver(active); });
    // The watchers' callbacks use modes_. Declared after it, they are destroyed before it.
    focus_ = std::make_unique<ProgramFocus>([this](bool inProgram) { ProgramFocusChanged(inProgram); });
}

WindowStatus::~WindowStatus() { ruleTimer_.stop(); }

void WindowStatus::FillMenu() {
    menu_.clear();
    auto* group = new QActionGroup(&menu_);
    for (const StatusMenuItem& item : modes_.StatusMenu()) {
        QAction* action = menu_.addAction(parts_.Images.Icon(item.Icon), FromCp1251(item.Caption));
        action->setCheckable(true);
        action->setChecked(item.Checked);
        action->setData(QChar::fromLatin1(StatusCode(item.Code)));
        group->addAction(action);
        // Copied because the queued lambda runs after the loop's item is gone.
        const PeerStatus code = item.Code;
        // Queued: the input box must not open inside the menu's own loop.
        connect(action, &QAction::triggered, this, [this, code] { modes_.PickStatus(code, Ask); },
                Qt::QueuedConnection);
    }
}

void WindowStatus::ProgramFocusChanged(bool inProgram) {
    // Only a change counts: the focus coming back from a minimised window
    // that already counted as active sends nothing again.
    if (inProgram || window_.isMinimized()) {
        // Example: leaving with the window open gives one Deactivated; minimising it afterwards
        // reaches MinimisedWhileOut, which gives one Activated.
        if (!modes_.WindowActive()) modes_.Activated();
    } else if (modes_.WindowActive()) {
        modes_.Deactivated();
    }
}

// focus_ is null until the constructor's last statement, so the answer is false during
// modes_.Start().
bool WindowStatus::InProgram() const { return focus_ && focus_->InProgram(); }

void WindowStatus::MinimisedWhileOut() {
    if (!modes_.WindowActive()) modes_.Activated();
}

void ShowMuteIcon(QToolButton& button, SoundNotifier::MuteIcon icon, const ImageList& images, bool noLineShowsOn) {
    // With noLineShowsOn set, None falls through to the SoundOn picture below.
    if (icon == SoundNotifier::MuteIcon::None && !noLineShowsOn) {
        button.setIcon(QIcon());
        return;
    }
    button.setIcon(images.Button(icon == SoundNotifier::MuteIcon::Muted ? ButtonPicture::SoundMuted
                                                                       : ButtonPicture::SoundOn));
}

void WindowStatus::ShowMuteButton() {
    ShowMuteIcon(muteButton_, parts_.Sounds->CurrentMuteIcon(), parts_.Images, false);
}

void WindowStatus::ShowStatusIcon(int iconIndex) {
    statusButton_.setIcon(parts_.Images.Icon(iconIndex));
    // Still empty while the constructor runs, so WireStatusAndState passes the first icon on
    // itself once it has set the callback.
    if (StatusIconShown) StatusIconShown(iconIndex);
}

void WindowStatus::LoadSoundSet(PeerStatus status) {
    const std::string section = SoundNotifier::SoundSetSection(status);
    if (section.empty()) return;
    std::vector<IniKeyValue> set = ReadSoundSet(IniFile(parts_.IniPath).Document(), section);
    // A status chat.ini has no sounds for (a fresh chat.ini has none) keeps
    // the sounds in force rather than silencing every event.
    if (set.empty()) return;
    parts_.Sounds->LoadSet(std::move(set));
    // The new list can bring a different mute line.
    ShowMuteButton();
}

void WindowStatus::SetRuleTimer(bool on) {
    // Starting a running QTimer restarts its interval, so a repeated call with true delays the
    // next check.
    if (on) ruleTimer_.start();
    else ruleTimer_.stop();
}

} // namespace kelvo
