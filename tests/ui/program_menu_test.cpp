#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QToolButton>

#include <vector>

#include "net/ProtocolEngine.h"
#include "platform/private_bus.h"
#include "platform/qt_app.h"
#include "ui/ProgramMenu.h"
#include "window_fixture.h"

namespace kelvo {
namespace {

using testing::WindowOnLan;

// The desktop's notification service as far as the window uses it: it
// records each notice and answers with the notice's id.
class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notice {
        QString Icon, Summary, Body;
        QStringList Actions;
        QVariantMap Hints;
    };
    std::vector<Notice> notices;

public slots:
    uint Notify(const QString&, uint, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int) {
        notices.push_back({icon, summary, body, actions, hints});
        return static_cast<uint>(100 + notices.size());
    }
};

// Counts a test signal the service sends after its answers: when it has
// arrived on the window's connection, so have the answers before it.
class Marker : public QObject {
    Q_OBJECT
public slots:
    void Arrived() { ++count; }

public:
    int count = 0;
};

class ProgramMenuTest : public ::testing::Test, public WindowOnLan {
protected:
    void SetUp() override {
        WriteIni("[Main]\r\nMyName=ann\r\nLanguage=english.lng\r\n");
        bob = &AddPeer("bob", "192.0.2.2");
        ASSERT_TRUE(Start());
    }
    void TearDown() override {
        QDBusConnection::disconnectFromBus("kelvo-notices-window");
        QDBusConnection::disconnectFromBus("kelvo-notices-service");
    }

    // The window's notices go to a notification service on a bus of the
    // test's own (the offscreen desktop has no tray).
    bool ServeNotices() {
        if (!bus.Running()) return false;
        QDBusConnection windowSide = QDBusConnection::connectToBus(bus.Address(), "kelvo-notices-window");
        service = QDBusConnection::connectToBus(bus.Address(), "kelvo-notices-service");
        EXPECT_TRUE(service.registerService("org.freedesktop.Notifications"));
        EXPECT_TRUE(service.registerObject("/org/freedesktop/Notifications", &fake, QDBusConnection::ExportAllSlots));
        EXPECT_TRUE(windowSide.connect(QString(), QString(), "org.kelvo.Test", "Marker", &marker, SLOT(Arrived())));
        window->Parts().Program->NotifyOn(windowSide);
        return true;
    }
    // The user clicks the notice: the service invokes its default action.
    void Click(uint id, const char* action = "default") {
        QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/Notifications",
                                                         "org.freedesktop.Notifications", "ActionInvoked");
        signal << id << QString::fromLatin1(action);
        ASSERT_TRUE(service.send(signal));
    }
    void Away() {
        window->hide();
        FocusElsewhere();
    }
    // Waits until the service has the notice and the window its id.
    uint WaitForNotice(std::size_t count) {
        EXPECT_TRUE(testing::RunEventsUntil([&] { return fake.notices.size() >= count; }, 10000));
        const int expected = marker.count + 1;
        EXPECT_TRUE(service.send(QDBusMessage::createSignal("/test", "org.kelvo.Test", "Marker")));
        EXPECT_TRUE(testing::RunEventsUntil([&] { return marker.count >= expected; }, 10000));
        return static_cast<uint>(100 + fake.notices.size());
    }
    bool WaitUntilShown() {
        return testing::RunEventsUntil([&] { return window->isVisible(); }, 10000);
    }

    testing::PrivateBus bus;
    QDBusConnection service{QString()};
    NotificationService fake;
    Marker marker;
    sim::SimHost* bob = nullptr;
};

TEST_F(ProgramMenuTest, the_program_menu_button_shows_the_programs_picture_not_a_status) {
    const QImage program = Find<QToolButton>("ProgramMenuButton")->icon().pixmap(16).toImage();
    EXPECT_EQ(program, window->Parts().Images.Button(ButtonPicture::Program).pixmap(16).toImage());
    EXPECT_NE(program, Find<QToolButton>("StatusButton")->icon().pixmap(16).toImage());
    EXPECT_EQ(window->windowIcon().pixmap(16).toImage(), program);
}

// A notice carries the program's icon and desktop entry; clicking it brings
// the hidden window up on the page of that notice's message, also when a
// later message opened a page after it.
TEST_F(ProgramMenuTest, clicking_a_notice_opens_its_message_page) {
    if (!ServeNotices()) GTEST_SKIP() << "no dbus-daemon to run a private session bus";
    Away();
    const std::string own = ownHost->Engine().OwnNick();
    bob->Engine().SendPrivate(own, "first <b>&amp;", "192.0.2.1");
    lan.RunFor(100);
    const uint first = WaitForNotice(1);
    bob->Engine().SendMulti("to all");
    lan.RunFor(100);
    WaitForNotice(2);
    ASSERT_EQ(Messages().count(), 3);  // "~", the private page, the page of the message to all

    const NotificationService::Notice& notice = fake.notices[0];
    EXPECT_EQ(notice.Summary, "bob");
    EXPECT_EQ(notice.Body, "first &lt;b&gt;&amp;amp;");  // the service reads markup: the text stays text
    EXPECT_TRUE(notice.Actions.contains("default"));
    EXPECT_EQ(notice.Icon, "org.kelvo.Kelvo");
    EXPECT_EQ(notice.Hints.value("desktop-entry").toString(), "org.kelvo.Kelvo");
    EXPECT_TRUE(notice.Hints.contains("image-data"));

    Click(first, "other");  // another action: nothing
    Click(first + 50);      // another program's notice: nothing
    Click(first);
    ASSERT_TRUE(WaitUntilShown());
    EXPECT_EQ(Messages().currentIndex(), 1);
    EXPECT_NE(PageText(MessageStore(), MessageStore().Pages[1].first).find("first"), std::string::npos);
}

TEST_F(ProgramMenuTest, clicking_a_bells_notice_opens_the_console) {
    if (!ServeNotices()) GTEST_SKIP() << "no dbus-daemon to run a private session bus";
    Channels().setCurrentIndex(1);
    ASSERT_NE(Channels().currentIndex(), 0);
    Away();
    bob->Engine().SendBell(ownHost->Engine().OwnNick(), "192.0.2.1", 1);
    lan.RunFor(100);
    const uint id = WaitForNotice(1);
    Click(id);
    ASSERT_TRUE(WaitUntilShown());
    EXPECT_EQ(Channels().currentIndex(), 0);
}

} // namespace
} // namespace kelvo

#include "program_menu_test.moc"
