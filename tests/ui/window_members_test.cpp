// Who is in a channel: the switch above the user list narrows the list to
// the shown channel's members, chat.ini remembers it, and a channel tab's
// tip counts the channel's members.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHelpEvent>
#include <QListWidget>
#include <QTest>
#include <QToolTip>

#include <string>
#include <vector>

#include "ui/ChannelTabs.h"
#include "window_fixture.h"

namespace kelvo {
namespace {

using testing::WindowOnLan;
using Names = std::vector<std::string>;

class WindowMembers : public ::testing::Test, public WindowOnLan {
protected:
    void SetUp() override {
        WriteIni("[Main]\r\nMyName=ann\r\nLanguage=english.lng\r\nChanels=#,Main,Cs\r\n");
        // dave runs before ann starts: she never hears his announce (the
        // simulated host listens before the window starts, so it is held
        // back from her).
        dave = &lan.AddHost("192.0.2.4");
        lan.Filter = [this](const sim::SimDatagram& d) {
            return !(d.from == dave->Index() && d.to == ownHost->Index() && ReadU16(d.bytes, 1) == cmdAnnounce);
        };
        sim::StartPeer(*dave, "dave");
        lan.RunFor(500);
        lan.Filter = nullptr;
        ASSERT_TRUE(Start());
        // bob and carl start after ann: she hears their announces.
        AddPeer("bob", "192.0.2.2");  // Main, Cs, Quake, StarCraft
        sim::SimHost& carl = lan.AddHost("192.0.2.3");
        sim::StartPeer(carl, "carl", {"Main", "Quake"});
        lan.RunFor(500);
    }
    sim::SimHost* dave = nullptr;
    QCheckBox& Switch() const { return *Find<QCheckBox>("ChannelMembersOnly"); }
    Names Listed() const {
        Settle();
        const QListWidget& list = *Find<QListWidget>("UserList");
        Names names;
        for (int i = 0; i < list.count(); ++i) names.push_back(list.item(i)->text().toStdString());
        return names;
    }
    // As the composer's Shift+Tab switches: the program's own switch, which
    // the row does not signal.
    void Show(int tab) {
        window->Parts().Channels->Select(tab);
        Settle();
    }
    std::string TabTip(int tab) {
        QTabBar& row = Channels();
        const QPoint at = row.tabRect(tab).center();
        QHelpEvent help(QEvent::ToolTip, at, row.mapToGlobal(at));
        QApplication::sendEvent(&row, &help);
        return QToolTip::text().toStdString();
    }
    std::string SwitchKey() const {
        const std::string ini = folder.Read("chat.ini");
        const size_t at = ini.find("ChannelMembersOnly=");
        return at == std::string::npos ? "" : ini.substr(at + 19, 1);
    }
};

TEST_F(WindowMembers, the_switch_narrows_the_list_to_the_shown_channel_and_is_remembered) {
    QCheckBox& box = Switch();
    EXPECT_FALSE(box.isChecked());
    EXPECT_EQ(box.text().toStdString(), "This channel only");
    // Right above the list.
    QListWidget& list = *Find<QListWidget>("UserList");
    EXPECT_EQ(box.parentWidget(), list.parentWidget());
    EXPECT_LT(box.geometry().bottom(), list.geometry().top() + 1);

    Show(2); // Cs
    EXPECT_EQ(Listed(), (Names{"ann", "bob", "carl", "dave"}));
    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_TRUE(box.isChecked());
    // carl said he has Main and Quake; of dave it is not known: he stays.
    EXPECT_EQ(Listed(), (Names{"ann", "bob", "dave"}));
    EXPECT_EQ(SwitchKey(), "1");
    Channels().setCurrentIndex(1); // Main, clicked
    EXPECT_EQ(Listed(), (Names{"ann", "bob", "carl", "dave"}));
    Show(0); // the console: everybody
    EXPECT_EQ(Listed(), (Names{"ann", "bob", "carl", "dave"}));
    EXPECT_EQ(TabTip(2), "In Cs: 2, not known of 1");
    EXPECT_EQ(TabTip(1), "In Main: 3, not known of 1");
    // dave speaks in Main: there he is known now, in Cs still not.
    dave->Engine().SendChatLine("Main", "hi", "192.0.2.255");
    lan.RunFor(100);
    EXPECT_EQ(TabTip(1), "In Main: 4");
    EXPECT_EQ(TabTip(2), "In Cs: 2, not known of 1");

    window->close();
    window.reset();
    ASSERT_TRUE(Start());
    EXPECT_TRUE(Switch().isChecked());
    Show(2);
    EXPECT_EQ(Listed(), (Names{"ann", "bob", "dave"}));
    QTest::mouseClick(&Switch(), Qt::LeftButton);
    EXPECT_FALSE(Switch().isChecked());
    EXPECT_EQ(Listed(), (Names{"ann", "bob", "carl", "dave"}));
    EXPECT_EQ(SwitchKey(), "0");
}

} // namespace
} // namespace kelvo
