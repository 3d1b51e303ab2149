/*
 * Drives a window on a simulated LAN and checks what network traffic changes in it: chat pages,
 * tab captions and icons, sounds, the user list and the title. Each test first calls StartWith,
 * which writes the settings, adds the peer bob and starts the window; until then the pointer to
 * bob is null. The test then sends through bob's engine, runs the simulated network so that the
 * datagrams arrive, and reads the window's stores and widgets. Nothing arrives without that run,
 * so an expectation placed before it would see the old state.
 */
#include <gtest/gtest.h>

#include <QListWidget>
#include <QToolButton>

#include "chat/ChatScreen.h"
#include "chat/NetworkStartup.h"
#include "net/ProtocolEngine.h"
#include "ui/ImageList.h"
#include "window_fixture.h"

namespace kelvo {
namespace {

using testing::WindowOnLan;

// What the network says reaches the window: bob talks to a window whose
// sounds all play (the fixture's folder has every wave file).
class WindowEvents : public ::testing::Test, public WindowOnLan {
protected:
    // The settings go directly behind the [Main] section's own keys, so they must be whole
    // "Key=value\r\n" lines, or empty. The ini is written before Start so that the window comes up
    // with it. The assertion ends only this helper, not the test that called it.
    void StartWith(const std::string& mainSettings) {
        WriteIni(std::string(testing::kAllSoundsOn) + "[Main]\r\nMyName=ann\r\n" + mainSettings);
        bob = &AddPeer("bob", "192.0.2.2");
        ASSERT_TRUE(Start());
        // Drops whatever sounded during the start, so that LastSound and the checks for silence
        // see only what the test itself caused.
        player.Played.clear();
    }
    // Gives the file name without its folder, or an empty string when nothing has played. For a
    // path without a slash, rfind gives npos and adding 1 wraps to 0, so the whole string is
    // returned.
    std::string LastSound() const {
        if (player.Played.empty()) return "";
        const std::string& path = player.Played.back();
        return path.substr(path.rfind('/') + 1);
    }
    sim::SimHost* bob = nullptr;
};

TEST_F(WindowEvents, a_chat_line_lands_in_its_page_with_its_icon_and_sound) {
    StartWith("");
    bob->Engine().SendChatLine("Cs", "hello cs", "192.0.2.255");
    lan.RunFor(100);
    EXPECT_NE(PageText(ChannelStore(), "Cs").find("bob: hello cs"), std::string::npos);
    EXPECT_EQ(Icon(ChannelStore(), "Cs"), static_cast<int>(IconRole::UnreadChannel));
    EXPECT_EQ(LastSound(), "chat_line.wav");
    EXPECT_EQ(View().Text().find("hello cs"), std::string::npos);  // Main is the one shown

    bob->Engine().SendChatLine("Main", "hello main", "192.0.2.255");
    lan.RunFor(100);
    EXPECT_NE(View().Text().find("bob: hello main"), std::string::npos);
    // The line came to the page in front, so its tab keeps the read icon, while the line for Cs
    // above turned that tab unread.
    EXPECT_EQ(Icon(ChannelStore(), "Main"), static_cast<int>(IconRole::ReadChannel));

    // The console channel and unknown channels show nothing.
    player.Played.clear();
    bob->Engine().SendChatLine("#", "to the console", "192.0.2.255");
    bob->Engine().SendChatLine("Nowhere", "lost", "192.0.2.255");
    lan.RunFor(100);
    EXPECT_EQ(PageText(ChannelStore(), "#").find("to the console"), std::string::npos);
    // The list was cleared just before the two lines were sent, so an empty one means that neither
    // of them made a sound.
    EXPECT_TRUE(player.Played.empty());
}

TEST_F(WindowEvents, a_private_message_opens_a_message_tab_that_waits_unselected) {
    StartWith("ConversationPerPerson=0\r\n");  // a page of its own per message
    bob->Engine().SendPrivate(ownHost->Engine().OwnNick(), "psst", "192.0.2.1");
    lan.RunFor(100);
    const auto tabs = TabTexts(Messages());
    ASSERT_EQ(tabs.size(), 2u);
    const std::string& caption = tabs[1];
    EXPECT_EQ(caption.front(), '[');
    // "<-bob" is five characters long, so this compares the end of the caption and leaves open
    // what stands between the bracket and the arrow.
    EXPECT_EQ(caption.substr(caption.size() - 5), "<-bob");
    EXPECT_EQ(Messages().currentIndex(), 0);
    const ChatPage* page = MessageStore().PageAt(1);
    EXPECT_EQ(page->IconIndex, static_cast<int>(IconRole::Private));
    // The address list starts with a comma even when it holds a single address.
    EXPECT_EQ(page->Recipients, ",192.0.2.2");
    EXPECT_EQ(page->Mode, kModeMessagePage);
    EXPECT_NE(PageText(MessageStore(), MessageStore().Pages[1].first).find("psst"), std::string::npos);
    EXPECT_EQ(LastSound(), "message.wav");
}

// A person's page is named by the nick and follows it: the messages after
// a nick change join the same page.
TEST_F(WindowEvents, a_persons_page_follows_the_nick) {
    StartWith("");
    bob->Engine().SendPrivate("ann", "psst", "192.0.2.1");
    lan.RunFor(100);
    ASSERT_EQ(TabTexts(Messages()), (std::vector<std::string>{"~", "bob"}));
    bob->Engine().SetNick("bobby");
    lan.RunFor(100);
    bob->Engine().SendPrivate("ann", "it is me", "192.0.2.1");
    lan.RunFor(100);
    EXPECT_EQ(TabTexts(Messages()), (std::vector<std::string>{"~", "bobby"}));
    const std::string page = PageText(MessageStore(), MessageStore().Pages[1].first);
    // Compares positions in the page text: "psst", sent under the old nick, has to stand above the
    // first header with the new one, which shows that both messages share the page.
    EXPECT_LT(page.find("psst"), page.find(">bobby ["));
    EXPECT_NE(page.find("it is me"), std::string::npos);
}

// A message on a person's page that is open already opens no tab: its
// tab's title takes the unread colour until the tab is selected.
TEST_F(WindowEvents, a_message_on_an_open_persons_page_marks_its_tab_until_it_is_read) {
    StartWith("");
    bob->Engine().SendPrivate("ann", "one", "192.0.2.1");
    lan.RunFor(100);
    ASSERT_EQ(TabTexts(Messages()), (std::vector<std::string>{"~", "bob"}));
    EXPECT_FALSE(Messages().tabTextColor(1).isValid()) << "a new tab is its own sign";
    bob->Engine().SendPrivate("ann", "two", "192.0.2.1");
    lan.RunFor(100);
    EXPECT_TRUE(Messages().tabTextColor(1).isValid());
    // Selecting the tab is what clears the colour; the third message then comes while the page is
    // in front and must not set it again.
    Messages().setCurrentIndex(1);
    Settle();
    EXPECT_FALSE(Messages().tabTextColor(1).isValid());
    bob->Engine().SendPrivate("ann", "three", "192.0.2.1");
    lan.RunFor(100);
    EXPECT_FALSE(Messages().tabTextColor(1).isValid()) << "the page in front is read as it comes";
}

// The name becomes the end of the test's name, so it has to be unique and made of letters, digits
// or underscores. The tab count includes the "~" tab that is there from the start: 2 means the
// message opened one, 1 means it opened none.
struct MultiCase {
    const char* name;
    const char* settings;
    size_t tabs;
};

// WindowEvents already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class WindowMultiMessages : public WindowEvents, public ::testing::WithParamInterface<MultiCase> {};

TEST_P(WindowMultiMessages, a_message_to_all_opens_a_tab_unless_refused) {
    StartWith(GetParam().settings);
    bob->Engine().SendMulti("to everyone");
    lan.RunFor(100);
    const auto tabs = TabTexts(Messages());
    ASSERT_EQ(tabs.size(), GetParam().tabs);
    // In the refused case the count of 1 is the whole check, and there is no tab at index 1 to
    // look at.
    if (tabs.size() < 2) return;
    EXPECT_EQ(tabs[1].substr(tabs[1].size() - 6), "<-@bob");
    EXPECT_EQ(MessageStore().PageAt(1)->IconIndex, static_cast<int>(IconRole::MultiAddress));
    EXPECT_EQ(LastSound(), "mass_message.wav");
}

INSTANTIATE_TEST_SUITE_P(Refusal, WindowMultiMessages,
                         ::testing::Values(MultiCase{"taken", "", 2},
                                           MultiCase{"refused", "DesableMultiMessage=1\r\n", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowEvents, the_user_list_follows_the_peer_table) {
    StartWith("");
    auto& list = *Find<QListWidget>("UserList");
    // Reads the widget anew on each call, so the same lambda serves before and after Alice joins.
    auto names = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < list.count(); ++i) out.push_back(ToCp1251(list.item(i)->text()));
        return out;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"ann", "bob"}));
    EXPECT_EQ(ToCp1251(Find<QToolButton>("RefreshButton")->text()), ToCp1251(QString::fromUtf8("Всего : 2")));

    // Alice sorts to the top and moves bob from row 1 to row 2. The selection has to go with the
    // person and not stay on the row number.
    list.item(1)->setSelected(true);  // bob
    AddPeer("Alice", "192.0.2.3");
    lan.RunFor(300);
    Settle();
    EXPECT_EQ(names(), (std::vector<std::string>{"Alice", "ann", "bob"}));
    EXPECT_TRUE(list.item(2)->isSelected());
    EXPECT_FALSE(list.item(0)->isSelected());

    // A status change swaps the icon of that entry in place.
    QListWidgetItem* bobItem = list.item(2);
    const ImageList& images = window->Parts().Images;
    bob->Engine().SetStatus(PeerStatus::DoNotDisturb);
    lan.RunFor(100);
    // The same pointer shows that the entry was kept and not rebuilt. This has to be an ASSERT:
    // the next line reads through bobItem, which would dangle if the list had replaced its items.
    ASSERT_EQ(list.item(2), bobItem);
    // QIcon has no equality operator; copies of one icon share their cache key, so equal keys mean
    // the entry shows the icon from the window's own image list.
    EXPECT_EQ(bobItem->icon().cacheKey(), images.Icon(StatusIconIndex(PeerStatus::DoNotDisturb)).cacheKey());
}

TEST_F(WindowEvents, a_topic_for_the_shown_channel_sets_the_caption) {
    StartWith("");
    const uint32_t now = UnixSeconds(lan.Now());
    bob->Engine().SetTopic("Main", "release day", now, bob->Now());
    lan.RunFor(100);
    EXPECT_EQ(ShownTitle(), "release day (bob)" + KelvoVersionText());
    EXPECT_EQ(LastSound(), "topic_change.wav");

    // Main is still the channel shown, so a topic for Cs leaves the title as it was and only marks
    // the Cs tab unread.
    bob->Engine().SetTopic("Cs", "aim practice", UnixSeconds(lan.Now()), bob->Now());
    lan.RunFor(100);
    EXPECT_EQ(ShownTitle(), "release day (bob)" + KelvoVersionText());
    EXPECT_EQ(Icon(ChannelStore(), "Cs"), static_cast<int>(IconRole::UnreadChannel));
}

} // namespace
} // namespace kelvo
