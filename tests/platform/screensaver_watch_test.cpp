/*
 * Checks that ScreenSaverWatch reports changes of the screen saver state, using a private session
 * bus. One connection sends ActiveChanged signals and another carries the watch, whose callback
 * records each report. Sync runs the event loop until a marker signal has come through, so the
 * records are complete before they are compared. A separate test covers a watch with no bus to
 * reach.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include <string>
#include <vector>

#include "platform/ScreenSaverWatch.h"
#include "platform/qt_app.h"
#include "platform/private_bus.h"

namespace kelvo {
namespace {

using testing::PrivateBus;

// Counts a test signal sent after the others: when it has arrived, every
// signal sent before it from the same connection has been handled.
class Marker : public QObject {
    Q_OBJECT
public slots:
    void Arrived() { ++count; }

public:
    int count = 0;
};

// A failed ASSERT here returns from this helper only; the calling test goes on.
void Emit(QDBusConnection& bus, const char* path, const char* interface, bool active) {
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, "ActiveChanged");
    signal << active;
    ASSERT_TRUE(bus.send(signal));
}

// The bus is a member, so each test has its own daemon. A skip in SetUp also keeps the test body
// from running.
class ScreenSaverOnPrivateBus : public ::testing::Test {
protected:
    void SetUp() override {
        testing::TestApp();
        if (!bus.Running()) GTEST_SKIP() << "no dbus-daemon to run a private session bus";
        listener = QDBusConnection::connectToBus(bus.Address(), "kelvo-watch");
        sender = QDBusConnection::connectToBus(bus.Address(), "kelvo-saver");
        ASSERT_TRUE(listener.isConnected() && sender.isConnected());
        ASSERT_TRUE(listener.connect(QString(), QString(), "org.kelvo.Test", "Marker", &marker, SLOT(Arrived())));
    }
    void TearDown() override {
        // Qt keeps connections by name for the whole process. Left in place, these would be handed
        // to the next test, still tied to a bus that has ended.
        QDBusConnection::disconnectFromBus("kelvo-watch");
        QDBusConnection::disconnectFromBus("kelvo-saver");
    }

    // Waits until everything sent so far has been handled.
    void Sync() {
        // Taken before sending, so that the wait is for this marker and not an earlier one.
        const int expected = marker.count + 1;
        ASSERT_TRUE(sender.send(QDBusMessage::createSignal("/test", "org.kelvo.Test", "Marker")));
        ASSERT_TRUE(testing::RunEventsUntil([&] { return marker.count >= expected; }, 10000));
    }

    PrivateBus bus;
    // QDBusConnection has no default constructor; these stand unconnected until SetUp assigns
    // them.
    QDBusConnection listener{QString()};
    QDBusConnection sender{QString()};
    Marker marker;
};

TEST_F(ScreenSaverOnPrivateBus, both_interfaces_report_each_change_once) {
    std::vector<bool> changes;
    ScreenSaverWatch watch(listener, [&](bool active) { changes.push_back(active); });
    ASSERT_TRUE(watch.Listening());

    Emit(sender, "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", true);
    // The second interface repeats the state already reported, so only one true is expected.
    Emit(sender, "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", true);
    Sync();
    EXPECT_EQ(changes, std::vector<bool>{true});

    Emit(sender, "/org/example", "org.example.Other", false);  // not a screen saver
    Sync();
    EXPECT_EQ(changes, std::vector<bool>{true});

    // The first false is a change, the second repeats it, and the true changes the state again:
    // three reports in total, counting the earlier one.
    Emit(sender, "/ScreenSaver", "org.freedesktop.ScreenSaver", false);
    Emit(sender, "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", false);
    Emit(sender, "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", true);
    Sync();
    EXPECT_EQ(changes, (std::vector<bool>{true, false, true}));
}

TEST(ScreenSaverWithoutBus, nothing_listens_and_nothing_is_said) {
    testing::TestApp();
    int messages = 0;
    // A message handler is a plain function pointer, so its lambda cannot capture; it reaches the
    // local counter through this static pointer.
    static int* count = nullptr;
    count = &messages;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) { ++*count; });
    {
        QDBusConnection none = QDBusConnection::connectToBus("unix:path=/nonexistent/kelvo-bus", "kelvo-none");
        ScreenSaverWatch watch(none, [](bool) { ADD_FAILURE() << "no bus, no report"; });
        EXPECT_FALSE(watch.Listening());
        QDBusConnection::disconnectFromBus("kelvo-none");
    }
    {
        // The session bus where there is none.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kelvo-session-bus", 1);
        ScreenSaverWatch watch([](bool) { ADD_FAILURE() << "no bus, no report"; });
        EXPECT_FALSE(watch.Listening());
    }
    // Restored before the test returns, because the handler writes to a local variable.
    qInstallMessageHandler(previous);
    EXPECT_EQ(messages, 0);
}

} // namespace
} // namespace kelvo

#include "screensaver_watch_test.moc"
