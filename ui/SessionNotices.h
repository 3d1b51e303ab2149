#pragma once
// Desktop notices through the session's notification service
// (org.freedesktop.Notifications), for desktops without a tray: each notice
// carries the program's icon and its desktop entry, and offers the default
// action, which the service invokes when the user clicks the notice. The
// notices the service still shows are kept by their id, so a click opens
// the page that notice is about.

#include <QDBusConnection>
#include <QImage>
#include <QObject>

#include <functional>
#include <map>

#include "chat/DesktopNotice.h"

namespace kelvo {

// A notice's body as notification services read it: markup, so a peer's
// text is escaped to stay plain text. The tray icon's messages reach the
// same services.
QString NoticeBodyMarkup(const DesktopNotice& notice);

class SessionNotices : public QObject {
    Q_OBJECT
public:
    // icon: the program's picture, sent with each notice.
    SessionNotices(QDBusConnection bus, QImage icon, QObject* parent = nullptr);

    // Nothing happens where the session has no bus or no service.
    void Show(const DesktopNotice& notice);
    // The user clicked a notice of this program.
    std::function<void(const DesktopNotice&)> Clicked;

    // The desktop entry the notices name (org.kelvo.Kelvo.desktop).
    static constexpr const char* kDesktopEntry = "org.kelvo.Kelvo";

private slots:
    void ActionInvoked(uint id, const QString& action);
    void NotificationClosed(uint id, uint reason);

private:
    QDBusConnection bus_;
    QImage icon_;
    std::map<uint, DesktopNotice> shown_;
};

} // namespace kelvo
