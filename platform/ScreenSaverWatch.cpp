/*
 * Subscribes one slot to the same signal on two screen-saver interfaces and passes on only those
 * values that differ from the last one.
 */
#include "platform/ScreenSaverWatch.h"

#include <QString>

namespace kelvo {
namespace {

// KDE and others offer the freedesktop name (at /ScreenSaver and
// /org/freedesktop/ScreenSaver), GNOME its own.
const char* const kInterfaces[] = {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"};

} // namespace

ScreenSaverWatch::ScreenSaverWatch(Changed changed, QObject* parent)
    : QObject(parent), changed_(std::move(changed)) {
    Listen(QDBusConnection::sessionBus());
}

ScreenSaverWatch::ScreenSaverWatch(const QDBusConnection& bus, Changed changed, QObject* parent)
    : QObject(parent), changed_(std::move(changed)) {
    Listen(bus);
}

void ScreenSaverWatch::Listen(QDBusConnection bus) {
    if (!bus.isConnected()) return;
    for (const char* interface : kInterfaces) {
        // Empty service and path match any sender and object; one successful subscription is
        // enough to count as listening.
        if (bus.connect(QString(), QString(), QString::fromLatin1(interface), QStringLiteral("ActiveChanged"),
                        this, SLOT(ActiveChanged(bool))))
            listening_ = true;
    }
}

void ScreenSaverWatch::ActiveChanged(bool active) {
    // The state starts as false, so a first false is dropped, as is a second true from the other
    // interface.
    if (active == active_) return;
    active_ = active;
    if (changed_) changed_(active);
}

} // namespace kelvo
