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

#include "chat/ChatScreen.h"
#include "chat/EventPresenter.h"
#include "chat/SoundNotifier.h"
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

// A channel line naming the own nick, while another tab is shown: its tab
// gets the mention icon (which a later plain line leaves), the nick shows
// in the mention colour, the mention sound plays once one is set, and the
// desktop may be told.
TEST_F(WindowChannels, a_line_naming_the_own_nick_marks_its_tab) {
    std::vector<std::string> notices;
    window->Parts().Presenter->Notify = [&](NoticeEvent event, const std::string& title, const std::string&,
                                            const Conversation& page) {
        if (event == NoticeEvent::Mention) notices.push_back(title + "|" + page.Channel);
    };
    bob->Engine().SendChatLine("Cs", "has anyone seen joanna?", "192.0.2.255");
    lan.RunFor(100);
    EXPECT_EQ(Icon(ChannelStore(), "Cs"), static_cast<int>(IconRole::UnreadChannel));
    bob->Engine().SendChatLine("Cs", "ANN, lunch?", "192.0.2.255");
    lan.RunFor(100);
    bob->Engine().SendChatLine("Cs", "anyone?", "192.0.2.255");
    lan.RunFor(100);
    EXPECT_EQ(Icon(ChannelStore(), "Cs"), static_cast<int>(IconRole::Mention));
    EXPECT_EQ(notices, std::vector<std::string>{"bob mentioned you in Cs|Cs"});
    EXPECT_NE(PageText(ChannelStore(), "Cs").find(std::string(kMentionColour) + "bob#^000000: ANN, lunch?"),
              std::string::npos);

    // Looking at the tab marks it read, as any tab.
    QTest::mousePress(&Channels(), Qt::LeftButton, {}, Channels().tabRect(2).center());
    EXPECT_EQ(Icon(ChannelStore(), "Cs"), static_cast<int>(IconRole::ReadChannel));

    // With a mention sound set, a mention plays it instead of the line's sound.
    auto& sounds = window->Parts().Sounds->Sounds;
    std::erase_if(sounds, [](const auto& line) { return line.first == "mention_src"; });
    sounds.emplace_back("mention_src", "chat_line.wav");
    player.Played.clear();
    bob->Engine().SendChatLine("Main", "ann: look", "192.0.2.255");
    lan.RunFor(100);
    ASSERT_EQ(player.Played.size(), 1u);
}

TEST_F(WindowChannels, help_names_the_channel_commands) {
    Command("/help");
    EXPECT_NE(ConsoleText().find("/join channel"), std::string::npos);
    EXPECT_NE(ConsoleText().find("/part [channel]"), std::string::npos);
}

} // namespace
} // namespace kelvo
