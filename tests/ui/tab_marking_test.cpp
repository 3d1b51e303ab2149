/*
 * Drives the channel row and the conversation row of a running window on a simulated LAN, and
 * checks which tabs, icons and scroll arrow carry a news mark after clicks, wheel turns, keys and
 * closing. Peers send through their own engines, the LAN is run for some simulated time to deliver
 * the lines, and the tests then compare the widgets with the stores behind them. The fixtures
 * build on each other: the first starts and activates the window as "ann" with bob on the network,
 * the second adds two peers and one open conversation from each of the three.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include "chat/ChatScreen.h"
#include "chat/NetworkStartup.h"
#include "net/ProtocolEngine.h"
#include "ui/ChannelTabs.h"
#include "ui/MessageTabs.h"
#include "ui/WindowScreen.h"
#include "window_fixture.h"

namespace kelvo {
namespace {

using testing::WindowOnLan;

// Icon roles as plain ints, the form in which the stores' icons are compared and the image set is
// asked for a picture.
constexpr int kUnread = static_cast<int>(IconRole::UnreadChannel);
constexpr int kRead = static_cast<int>(IconRole::ReadChannel);
constexpr int kChannel = static_cast<int>(IconRole::Channel);
constexpr int kConsole = static_cast<int>(IconRole::Console);
constexpr int kConsoleNews = static_cast<int>(IconRole::ConsoleNews);

class TabMarking : public ::testing::Test, public WindowOnLan {
protected:
    void SetUp() override {
        WriteIni("[Main]\r\nMyName=ann\r\n");
        bob = &AddPeer("bob", "192.0.2.2");
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Activate());
    }
    // An arrow key on the channel row, reached by its own key as a
    // keyboard reaches it.
    void ArrowOnChannels(Qt::Key arrow) {
        // Alt+C has to move the focus first, because the arrow goes to whichever widget holds the
        // focus.
        KeyToFocus(Qt::Key_C, Qt::AltModifier);
        EXPECT_EQ(Focused(), &Channels());
        KeyToFocus(arrow);
    }
    void Wheel(QWidget& over, int notches) {
        // One notch is 120 units of angle, Qt's usual wheel step. A positive count turns away from
        // the user, so -1 gives a delta of -120.
        QWheelEvent wheel(QPointF(5, 5), over.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&over, &wheel);
    }
    void ClickTab(QTabBar& row, int index) {
        QTest::mouseClick(&row, Qt::LeftButton, {}, row.tabRect(index).center());
    }
    sim::SimHost* bob = nullptr;
};

// The row keeps its selected tab in view: a new conversation tab that opens
// past its right end marks the right arrow until it has been seen.
TEST_F(TabMarking, a_conversation_tab_opened_out_of_view_marks_the_arrow_until_seen) {
    // Narrow enough that "~" and five conversation tabs cannot all fit, which the assertion after
    // the loop confirms.
    window->resize(420, window->height());
    std::vector<sim::SimHost*> writers;
    for (int i = 0; i < 5; ++i) writers.push_back(&AddPeer("writer" + std::to_string(i), "192.0.2." + std::to_string(10 + i)));
    lan.RunFor(300);
    Settle();
    MessageTabs& tabs = *window->Parts().Messages;
    const auto* leftArrow = Messages().findChild<QToolButton*>(QStringLiteral("ScrollLeftButton"));
    ASSERT_NE(leftArrow, nullptr);
    for (sim::SimHost* writer : writers) {
        writer->Engine().SendPrivate("ann", "a note", "192.0.2.1");
        lan.RunFor(100);
        Settle();
        const int last = Messages().count() - 1;
        // The expectation comes from the geometry, not from a fixed tab number, since tab widths
        // depend on the font. A tab is out of view once its right edge reaches the left arrow, and
        // with no arrow shown the whole row fits.
        const bool outOfView = leftArrow->isVisible() && Messages().tabRect(last).right() >= leftArrow->x();
        EXPECT_EQ(tabs.ArrowMarked(), outOfView) << "tab " << last;
        // The first tab stays selected, so a new conversation does not scroll the row or count as
        // seen by itself.
        EXPECT_EQ(Messages().currentIndex(), 0);
    }
    ASSERT_TRUE(tabs.ArrowMarked());  // the row is narrower than its tabs

    tabs.Select(Messages().count() - 1);  // the last seen; the others lie to the left now
    Settle();
    EXPECT_FALSE(tabs.ArrowMarked());
    tabs.Select(0);  // back: those not seen yet mark it again
    Settle();
    EXPECT_TRUE(tabs.ArrowMarked());
    // Each tab is selected once, so after the return to the first tab some still lie out of view
    // but none is unseen.
    for (int i = 1; i < Messages().count(); ++i) tabs.Select(i);
    tabs.Select(0);  // every tab seen
    Settle();
    EXPECT_FALSE(tabs.ArrowMarked());
}

TEST_F(TabMarking, a_click_marks_a_tab_read_the_wheel_and_arrow_keys_do_not) {
    for (const char* channel : {"Cs", "Quake"}) bob->Engine().SendChatLine(channel, "news", "192.0.2.255");
    lan.RunFor(100);
    ASSERT_EQ(Icon(ChannelStore(), "Cs"), kUnread);

    // The row is "#", Main, Cs, Quake at 0 to 3 and starts on Main, so one notch leads from 1 to
    // 2.
    Wheel(Channels(), -1);  // towards the user: one tab to the right
    EXPECT_EQ(Channels().currentIndex(), 2);
    EXPECT_EQ(ChannelStore().Current, 2);
    // Cs is now selected and its text is shown, yet it keeps the unread icon, as only a click
    // clears it.
    EXPECT_EQ(Icon(ChannelStore(), "Cs"), kUnread);
    EXPECT_NE(View().Text().find("news"), std::string::npos);

    ArrowOnChannels(Qt::Key_Left);
    EXPECT_EQ(ChannelStore().Current, 1);
    EXPECT_EQ(Icon(ChannelStore(), "Main"), kChannel);

    ClickTab(Channels(), 3);
    EXPECT_EQ(ChannelStore().Current, 3);
    EXPECT_EQ(Icon(ChannelStore(), "Quake"), kRead);
    // QIcon has no equality operator, so the cache keys tell whether the tab itself shows the
    // picture that the store's role names.
    EXPECT_EQ(Channels().tabIcon(3).cacheKey(), window->Parts().Images.Icon(kRead).cacheKey());

    Wheel(Channels(), +1);  // away from the user: back one tab
    EXPECT_EQ(ChannelStore().Current, 2);
}

TEST_F(TabMarking, console_lines_mark_the_console_until_it_is_looked_at) {
    EXPECT_EQ(Icon(ChannelStore(), "#"), kConsoleNews);  // the welcome line, seen from Main
    window->Parts().Screen->ActivateConsole();
    EXPECT_EQ(ChannelStore().Current, 0);
    EXPECT_EQ(Icon(ChannelStore(), "#"), kConsole);
    EXPECT_EQ(ShownTitle(), ToCp1251(QString::fromUtf8("Консоль")) + KelvoVersionText());
    // The two buttons swap: on the console only the console's is enabled, on a channel only the
    // topic's.
    EXPECT_TRUE(Find<QToolButton>("ConsoleButton")->isEnabled());
    EXPECT_FALSE(Find<QToolButton>("TopicButton")->isEnabled());

    ArrowOnChannels(Qt::Key_Right);
    EXPECT_FALSE(Find<QToolButton>("ConsoleButton")->isEnabled());
    EXPECT_TRUE(Find<QToolButton>("TopicButton")->isEnabled());
    AddPeer("carol", "192.0.2.3");  // a "new user" console line
    lan.RunFor(300);
    EXPECT_EQ(Icon(ChannelStore(), "#"), kConsoleNews);
    // A refused selection returns false and leaves the current channel as it was.
    EXPECT_FALSE(window->Parts().Channels->Select(5));
    EXPECT_EQ(ChannelStore().Current, 1);
}

// Starts each test with four tabs: "~" at 0, then bob, carol and dave at 1 to 3.
class MessageTabClosing : public TabMarking {
protected:
    void SetUp() override {
        TabMarking::SetUp();
        for (auto [nick, address] : {std::pair{"carol", "192.0.2.3"}, {"dave", "192.0.2.4"}}) AddPeer(nick, address);
        lan.RunFor(300);
        for (int host = 1; host <= 3; ++host) {
            sim::SimHost& peer = lan.Host(host);
            peer.Engine().SendPrivate("ann", "from " + peer.Engine().OwnNick(), "192.0.2.1");
            // Running the LAN after each message lets it arrive before the next is sent, which
            // keeps the tabs in host order.
            lan.RunFor(50);
        }
        ASSERT_EQ(Messages().count(), 4);
    }
    // The part of a tab's caption after "<-", or the whole caption where there is no arrow, as
    // with "~". An index past the last tab throws from at().
    std::string Sender(int index) {
        const std::string caption = TabTexts(Messages()).at(static_cast<size_t>(index));
        const size_t arrow = caption.find("<-");
        return arrow == std::string::npos ? caption : caption.substr(arrow + 2);
    }
};

TEST_F(MessageTabClosing, closing_the_last_selects_the_one_before_a_middle_one_its_successor) {
    MessageTabs& tabs = *window->Parts().Messages;
    ASSERT_TRUE(tabs.Select(3));
    EXPECT_EQ(Sender(3), "dave");
    tabs.CloseCurrent();
    EXPECT_EQ(Messages().count(), 3);
    // With dave's tab 3 gone there is no successor, so the selection falls back to carol at 2.
    EXPECT_EQ(Messages().currentIndex(), 2);
    EXPECT_EQ(MessageStore().Current, 2);
    EXPECT_NE(Composer().Text().find("from carol"), std::string::npos);

    ASSERT_TRUE(tabs.Select(1));
    EXPECT_EQ(Sender(1), "bob");
    tabs.CloseCurrent();
    // The index stays 1 while the tabs behind bob's move down, so carol, formerly at 2, is
    // selected now.
    EXPECT_EQ(Messages().currentIndex(), 1);
    EXPECT_EQ(Sender(1), "carol");
    EXPECT_NE(Composer().Text().find("from carol"), std::string::npos);
    EXPECT_EQ(MessageStore().Pages.size(), 2u);

    // "~" is never closed.
    ASSERT_TRUE(tabs.Select(0));
    tabs.CloseCurrent();
    EXPECT_EQ(Messages().count(), 2);
}

TEST_F(MessageTabClosing, the_close_menu_opens_only_over_the_selected_conversation_tab) {
    QMenu& menu = *window->Parts().MessageTabMenu;
    // Sends only the release of the right button and reports whether the menu opened. Hiding it
    // again keeps one call's menu from counting as opened in the next.
    auto releaseRight = [&](int index) {
        QTest::mouseRelease(&Messages(), Qt::RightButton, {}, Messages().tabRect(index).center());
        const bool opened = menu.isVisible();
        menu.hide();
        return opened;
    };
    EXPECT_FALSE(releaseRight(0));  // "~", selected
    EXPECT_FALSE(releaseRight(2));  // not selected
    window->Parts().Messages->Select(2);
    EXPECT_TRUE(releaseRight(2));
    // This tab lost the selection to 2, so being a conversation is not enough.
    EXPECT_FALSE(releaseRight(1));
}

} // namespace
} // namespace kelvo
