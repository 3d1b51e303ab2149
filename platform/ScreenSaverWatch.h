#pragma once
// The session's screen saver, as the desktop announces it on the session
// bus: the signal ActiveChanged(bool) of org.freedesktop.ScreenSaver or
// org.gnome.ScreenSaver, from any sender and object path. Each change is
// reported once, even where a desktop sends it on both interfaces. No bus,
// or no screen-saver service on it: nothing is ever reported, and nothing is
// said about it.

#include <QDBusConnection>
#include <QObject>

#include <functional>

namespace kelvo {

class ScreenSaverWatch : public QObject {
    Q_OBJECT
public:
    using Changed = std::function<void(bool active)>;

    // On the session bus.
    explicit ScreenSaverWatch(Changed changed, QObject* parent = nullptr);
    // On a given connection (tests use a private bus).
    ScreenSaverWatch(const QDBusConnection& bus, Changed changed, QObject* parent = nullptr);

    // Whether the signals are being listened for.
    bool Listening() const { return listening_; }

private slots:
    void ActiveChanged(bool active);

private:
    void Listen(QDBusConnection bus);

    Changed changed_;
    bool active_ = false;
    bool listening_ = false;
};

} // namespace kelvo
