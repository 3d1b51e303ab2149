// Channels joined and left from the window: "/join" and "/part" in the
// composer, the "+" button and the channel tab's menu; "Chanels" in
// chat.ini follows at once and after closing, and a restart keeps them.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <string>
#include <vector>

#include "ui/ChannelJoinLeave.h"
#include "window_fixture.h"

namespace kelvo {
namespace {

using testing::WindowOnLan;
using Names = std::vector<std::string>;

class WindowChannels : public ::testing::Test, public WindowOnLan {
protected:
    void SetUp() override {
        WriteIni("[Main]\r\nMyName=ann\r\nLanguage=english.lng\r\nChanels=#,Main,Cs\r\n");
        bob = &AddPeer("bob", "192.0.2.2");
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Activate());
    }
    void Command(const char* text) {
        ASSERT_EQ(Focused(), &Composer());
        TypeToFocus(text);
        KeyToFocus(Qt::Key_Return);
        lan.RunFor(200);
        Settle();
    }
    std::string ChanelsKey() const {
        const std::string ini = folder.Read("chat.ini");
        const size_t at = ini.find("Chanels=");
        return at == std::string::npos ? "" : ini.substr(at + 8, ini.find('\r', at) - at - 8);
    }
    std::string ConsoleText() { return PageText(ChannelStore(), "#"); }

    sim::SimHost* bob = nullptr;
};

TEST_F(WindowChannels, join_and_part_in_the_console_change_the_row_and_chat_ini) {
    Command("/join Games");
    EXPECT_EQ(TabTexts(Channels()), (Names{"#", "Main", "Cs", "Games"}));
    EXPECT_EQ(Channels().currentIndex(), 3);
    EXPECT_EQ(ChanelsKey(), "#,Main,Cs,Games");
    // The switch to a channel without a topic asks the network, so peers
    // hear of the channel.
    EXPECT_TRUE(bob->Engine().Topic("Games").has_value());

    Command("/join main");     // there already, in another letter case: shown
    EXPECT_EQ(Channels().currentIndex(), 1);
    Command("/join two words");
    Command("/join #");
    EXPECT_EQ(TabTexts(Channels()), (Names{"#", "Main", "Cs", "Games"}));
    EXPECT_NE(ConsoleText().find("That is not a name a channel can have: two words"), std::string::npos);
    Command("/join Games");
    EXPECT_EQ(Channels().currentIndex(), 3);

    Command("/part");          // the channel shown
    EXPECT_EQ(TabTexts(Channels()), (Names{"#", "Main", "Cs"}));
    EXPECT_EQ(Channels().currentIndex(), 2);
    EXPECT_EQ(ChanelsKey(), "#,Main,Cs");

    Channels().setCurrentIndex(1);
    Command("/part Cs");       // a channel not shown
    EXPECT_EQ(TabTexts(Channels()), (Names{"#", "Main"}));
    EXPECT_EQ(ChannelStore().Current, 1);
    Command("/part Nowhere");
    EXPECT_NE(ConsoleText().find("You are not in the channel Nowhere"), std::string::npos);
    Command("/part #");
    EXPECT_EQ(TabTexts(Channels()), (Names{"#", "Main"}));
}

TEST_F(WindowChannels, a_joined_channel_is_in_chat_ini_after_closing_and_after_a_restart) {
    Command("/join Games");
    bob->Engine().SendChatLine("Games", "hi there", "192.0.2.255");
    lan.RunFor(100);
    EXPECT_NE(PageText(ChannelStore(), "Games").find("hi there"), std::string::npos);
    window->close();
    window.reset();
    EXPECT_EQ(ChanelsKey(), "#,Main,Cs,Games");
    ASSERT_TRUE(Start());
    EXPECT_EQ(TabTexts(Channels()), (Names{"#", "Main", "Cs", "Games"}));
}

TEST_F(WindowChannels, the_plus_button_joins_and_the_tab_menu_leaves) {
    ChannelJoinLeave& joinLeave = *window->Parts().ChannelJoin;
    std::vector<InputPrompt> asked;
    joinLeave.Ask = [&](const InputPrompt& prompt) {
        asked.push_back(prompt);
        return std::optional<std::string>("Lobby");
    };
    Find<QToolButton>("JoinChannelButton")->click();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Prompt, "Channel name:");
    EXPECT_EQ(TabTexts(Channels()), (Names{"#", "Main", "Cs", "Lobby"}));

    // No menu over the console's tab; over a channel's, one that leaves it.
    QMenu& menu = *Find<QMenu>("ChannelTabMenu");
    QTest::mouseRelease(&Channels(), Qt::RightButton, {}, Channels().tabRect(0).center());
    EXPECT_FALSE(menu.isVisible());
    QTest::mouseRelease(&Channels(), Qt::RightButton, {}, Channels().tabRect(2).center());
    ASSERT_TRUE(menu.isVisible());
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions()[0]->text(), "Leave the channel");
    menu.actions()[0]->trigger();
    menu.hide();
    EXPECT_EQ(TabTexts(Channels()), (Names{"#", "Main", "Lobby"}));
    EXPECT_EQ(ChanelsKey(), "#,Main,Lobby");
}

TEST_F(WindowChannels, help_names_the_channel_commands) {
    Command("/help");
    EXPECT_NE(ConsoleText().find("/join channel"), std::string::npos);
    EXPECT_NE(ConsoleText().find("/part [channel]"), std::string::npos);
}

} // namespace
} // namespace kelvo
