#pragma once
// The program's own commands (About, Update Kelvo, Restore, exit), in a
// tray icon's menu where the desktop has a tray and in a menu of the main
// window; the tray icon's click shows or hides the window; and the desktop
// notices of what arrives while the window is not active, as the tray
// icon's messages or, without a tray, through the session's notification
// service. Clicking a notice brings the window up on its page.

#include <QObject>

#include <functional>
#include <memory>
#include <string>

#include "chat/DesktopNotice.h"
#include "chat/WindowState.h"
#include "update/SelfUpdate.h"

class QDBusConnection;
class QMenu;
class QSystemTrayIcon;
class QToolButton;
class QWidget;

namespace kelvo {

class SessionNotices;
struct WindowParts;

class ProgramMenu : public QObject {
    Q_OBJECT
public:
    ProgramMenu(QWidget& window, WindowParts& parts);
    ~ProgramMenu() override;

    // The window's menu (also the tray icon's).
    QMenu& Menu() { return *menu_; }
    // Null where the desktop has no tray.
    QSystemTrayIcon* Tray() { return tray_.get(); }

    void Run(ProgramCommand command);
    // The entries' captions from the language file.
    void ApplyCaptions();
    void ShowStatusIcon(int iconIndex);
    // A desktop notice for an arriving message or bell, if one is due.
    void Notice(NoticeEvent event, const std::string& nick, const std::string& text, const std::string& page);
    // A click on a notice: the window comes up on the notice's page (the
    // console for an empty one; a page closed meanwhile leaves the tabs).
    void OpenNoticePage(const DesktopNotice& notice);
    // Without a tray the notices go to the notification service on this bus
    // (the session's unless given before the first notice).
    void NotifyOn(const QDBusConnection& bus);

    // The message boxes (Windows-1251 texts) and the update's start; tests
    // answer them themselves.
    std::function<void(const std::string& title, const std::string& text)> Tell;
    std::function<bool(const std::string& title, const std::string& question)> AskYesNo;
    std::function<SelfUpdateResult(const SelfUpdateRequest&)> StartUpdate;
    // Whether this copy updates itself (a portable copy in its own folder)
    // rather than through the package manager.
    std::function<bool(const std::string& programFolder)> UpdatesItselfHere;
    // Where the notices go (the tray icon's message by default, else the
    // notification service).
    std::function<void(const DesktopNotice&)> ShowNotice;

private:
    void Restore();
    void ShowOrHide();
    void Update();
    void OpenHelp();

    QWidget& window_;
    WindowParts& parts_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    // The tray shows one message at a time: its click is the last one's.
    DesktopNotice lastTrayNotice_;
    std::unique_ptr<SessionNotices> sessionNotices_;
};

} // namespace kelvo
