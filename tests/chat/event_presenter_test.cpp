/*
 * Engine events are handed to an EventPresenter whose screen, sound player, notices and clock are
 * test doubles, and the tests read back what was recorded. One event may add lines to several
 * pages, change an icon, play a sound, set the caption and raise a notice, so the tables compare
 * these results together. A fresh Presentation is built for each table row, since pages, icons and
 * the log build up within one. The fixed clock makes the times part of the expected text and of
 * the page names.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

#include "chat/presentation_fixture.h"

namespace kelvo {
namespace {

using test::Presentation;
using Lines = std::vector<std::pair<std::string, std::string>>;

// Busy with a description, so that the lines which mention the status also show "(meeting)".
const PeerInfo kBob{"bob", "192.0.2.2", PeerStatus::DoNotDisturb, "meeting", 0};
// Set by bob on "Cs", which is not the selected channel unless a test selects it.
const ChannelTopic kCsTopic{"Cs", "news", 100, "192.0.2.2", "bob"};

// Each row calls the presenter through raise, because the events are of different types.
struct EventCase {
    const char* name;
    std::function<void(EventPresenter&)> raise;
    Lines lines;          // in the order they landed
    std::string page;     // whose icon is checked
    IconRole icon;
    std::vector<std::string> sounds;
};

// The own text colour 0x00563412 writes as "#^123456"; "Main" is the
// selected channel tab, "Cs" another one.
TEST(EventPresenter, each_event_lands_in_its_page_with_its_icon_and_sound) {
    // A topic is written twice, first on its channel and then on the console with the channel's
    // name added. A chat line marks its channel unread unless that channel is the selected one.
    // Messages open a page named by time and sender, and their text is preceded by the user's own
    // colour. Commands 15 and 16 are confirmed with the same words, 30 with others. The number of
    // a bell picks its file, so 3 plays "bell3.wav".
    const std::vector<EventCase> cases = {
        {"new user", [](EventPresenter& p) { p.Present(PeerAnnounced{"bob", "192.0.2.2", "", "", {}}); },
         {{"#", "#^888866[12:00:01] joined : bob [192.0.2.2]"}}, "#", IconRole::ConsoleNews, {"join_network.wav"}},
        {"user exit", [](EventPresenter& p) { p.Present(PeerLeft{"bob", "192.0.2.2"}); },
         {{"#", "#^666666[12:00:01] left : bob [192.0.2.2]"}}, "#", IconRole::ConsoleNews, {"leave_network.wav"}},
        {"user lost", [](EventPresenter& p) { p.Present(PeerLost{kBob}); },
         {{"#", "#^666666[12:00:01] lost : bob [192.0.2.2]"}}, "#", IconRole::ConsoleNews, {}},
        {"user status", [](EventPresenter& p) { p.Present(PeerStatusChanged{kBob, PeerStatus::Active}); },
         {{"#", "#^666666[12:00:01] bob is busy (meeting)"}}, "#", IconRole::ConsoleNews, {}},
        {"topic of another channel", [](EventPresenter& p) { p.Present(TopicChanged{kCsTopic}); },
         {{"Cs", "#^0022FFbob: news#^0022FF @D100"}, {"#", "#^0022FFbob on Cs: news#^0022FF @D100"}}, "Cs",
         IconRole::UnreadChannel, {"topic_change.wav"}},
        {"chat line, another channel", [](EventPresenter& p) { p.Present(ChatLineReceived{"bob", "192.0.2.2", "Cs", "hi"}); },
         {{"Cs", "#^666666[12:00:01] #^000000bob: hi"}}, "Cs", IconRole::UnreadChannel, {"chat_line.wav"}},
        {"chat line, selected channel", [](EventPresenter& p) { p.Present(ChatLineReceived{"bob", "192.0.2.2", "Main", "hi"}); },
         {{"Main", "#^666666[12:00:01] #^000000bob: hi"}}, "Main", IconRole::ReadChannel, {"chat_line.wav"}},
        {"private message", [](EventPresenter& p) { p.Present(PrivateMessageReceived{"bob", "192.0.2.2", "hi"}); },
         {{"[12:00:01] <-bob", "\r\n#^666666>bob [12:00:01]#^123456\r\nhi"}}, "[12:00:01] <-bob",
         IconRole::Private, {"message.wav"}},
        {"message to all", [](EventPresenter& p) { p.Present(MessageToAllReceived{"bob", "192.0.2.2", "hi"}); },
         {{"[12:00:01] <-@bob", "\r\n#^666666>bob to all [12:00:01] #^123456\r\nhi"}}, "[12:00:01] <-@bob",
         IconRole::MultiAddress, {"mass_message.wav"}},
        {"private message confirmed", [](EventPresenter& p) { p.Present(DeliveryConfirmed{kBob, 15}); },
         {{"#", "#^88886612:00:01 bob got it (meeting)"}}, "#", IconRole::ConsoleNews, {"confirm.wav"}},
        {"message to all confirmed", [](EventPresenter& p) { p.Present(DeliveryConfirmed{kBob, 16}); },
         {{"#", "#^88886612:00:01 bob got it (meeting)"}}, "#", IconRole::ConsoleNews, {"confirm.wav"}},
        {"bell confirmed", [](EventPresenter& p) { p.Present(DeliveryConfirmed{kBob, 30}); },
         {{"#", "#^88886612:00:01 bob heard (meeting)"}}, "#", IconRole::ConsoleNews, {"confirm.wav"}},
        {"unknown command", [](EventPresenter& p) { p.Present(UnknownCommand{99, "192.0.2.2"}); },
         {{"#", "01.02.2025 12:00:01 " + UnknownCommandText(99, "192.0.2.2")}}, "#", IconRole::ConsoleNews, {}},
        {"nick change", [](EventPresenter& p) { p.Present(NickChanged{"bob", "rob", "192.0.2.2"}); },
         {{"#", "#^66666612:00:01 bob is rob [192.0.2.2]"}}, "#", IconRole::ConsoleNews, {}},
        {"user info", [](EventPresenter& p) { p.Present(InfoReceived{"bob", "192.0.2.2", "one\r\ntwo"}); },
         {{"#", "\r\n\r\n\r\n#^66666612:00:01 about bob [192.0.2.2]: one\r\ntwo"}}, "#", IconRole::ConsoleNews, {}},
        {"bell", [](EventPresenter& p) { p.Present(BellRung{kBob, 3}); },
         {{"#", "#^88886612:00:01 bob rings 3"}}, "#", IconRole::ConsoleNews, {"bell3.wav"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Presentation p;
        // Set for all rows, although only the two message rows show it.
        p.presenter.Settings.MyColor = 0x00563412;
        c.raise(p.presenter);
        EXPECT_EQ(p.screen.Log, c.lines);
        EXPECT_EQ(p.screen.PageNamed(c.page).Icon, c.icon);
        EXPECT_EQ(p.player.Played, c.sounds);
        // No row changes the topic of the selected channel, so the window caption must stay
        // untouched.
        EXPECT_EQ(p.screen.Caption, "");
    }
}

TEST(EventPresenter, incoming_pages_carry_the_sender_address_and_refresh_the_message_row) {
    Presentation p;
    p.presenter.Present(PrivateMessageReceived{"bob", "192.0.2.2", "a"});
    p.presenter.Present(MessageToAllReceived{"carl", "192.0.2.3", "b"});
    // Tabs are recorded in the order in which the messages asked for them.
    EXPECT_EQ(p.screen.MessageTabs, (std::vector<std::string>{"[12:00:01] <-bob", "[12:00:01] <-@carl"}));
    EXPECT_EQ(p.screen.MessagePages["[12:00:01] <-bob"].Recipients, "192.0.2.2");
    // A message to all is answered privately, to its sender.
    EXPECT_EQ(p.screen.MessagePages["[12:00:01] <-@carl"].Recipients, "192.0.2.3");
    // One refresh of the message row for each of the two messages.
    EXPECT_EQ(p.screen.MessageRefreshes, 2);
}

// What was shown of a private message, a message to all or a bell is
// passed on for a desktop notice, with the page it is on (none: the
// console); nothing else is.
TEST(EventPresenter, messages_and_bells_shown_are_passed_on_for_a_notice) {
    Presentation p;
    p.presenter.Present(PrivateMessageReceived{"bob", "192.0.2.2", "hi"});
    p.presenter.Present(MessageToAllReceived{"carl", "192.0.2.3", "all of you"});
    p.presenter.Present(BellRung{kBob, 3});
    p.presenter.Present(ChatLineReceived{"bob", "192.0.2.2", "Main", "x"});
    p.presenter.Present(DeliveryConfirmed{kBob, 15});
    // A notice is recorded as "nick: text @page". The bell's ends in a bare "@", since it has no
    // message page. The chat line and the confirmation were shown too but add nothing here.
    EXPECT_EQ(p.notices, (std::vector<std::string>{"bob: hi @[12:00:01] <-bob", "carl: all of you @[12:00:01] <-@carl",
                                                   "bob: 12:00:01 bob rings 3 @"}));
}

TEST(EventPresenter, events_that_show_and_play_nothing) {
    // These functions take the whole Presentation, so that a row can change a setting or the
    // user's own status before raising its event.
    const std::vector<std::pair<const char*, std::function<void(Presentation&)>>> cases = {
        {"chat line to the console's name", [](Presentation& p) { p.presenter.Present(ChatLineReceived{"bob", "192.0.2.2", "#", "x"}); }},
        {"chat line to a channel without a tab", [](Presentation& p) { p.presenter.Present(ChatLineReceived{"bob", "192.0.2.2", "Quake", "x"}); }},
        {"topic of a channel without a tab",
         [](Presentation& p) { p.presenter.Present(TopicChanged{ChannelTopic{"Quake", "t", 1, "", "bob"}}); }},
        {"topic of the console's name",
         [](Presentation& p) { p.presenter.Present(TopicChanged{ChannelTopic{"#", "t", 1, "", "bob"}}); }},
        {"message to all while refused",
         [](Presentation& p) {
             // The setting is changed before the event, as the presenter consults it when the
             // message arrives. A refused message opens no page at all.
             p.presenter.Settings.MultiMessagesDisabled = true;
             p.presenter.Present(MessageToAllReceived{"bob", "192.0.2.2", "x"});
         }},
        {"bell while offline",
         [](Presentation& p) {
             // Being offline suppresses the bell's console line and its notice along with the
             // sound.
             p.ownStatus = PeerStatus::Offline;
             p.presenter.Present(BellRung{kBob, 3});
         }},
        {"confirmation of another command", [](Presentation& p) { p.presenter.Present(DeliveryConfirmed{kBob, 24}); }},
        {"failed send", [](Presentation& p) { p.presenter.Present(SendFailed{}); }},
    };
    for (const auto& [name, raise] : cases) {
        SCOPED_TRACE(name);
        Presentation p;
        raise(p);
        EXPECT_TRUE(p.screen.Log.empty());
        EXPECT_TRUE(p.screen.MessageTabs.empty());
        EXPECT_TRUE(p.player.Played.empty());
        EXPECT_TRUE(p.notices.empty());
        // Both icons must still be the ones a fresh screen starts with, which shows that an
        // ignored event does not mark a page as unread either.
        EXPECT_EQ(p.screen.Channels["Cs"].Icon, IconRole::Channel);
        EXPECT_EQ(p.screen.Channels["#"].Icon, IconRole::Console);
    }
}

TEST(EventPresenter, status_lines_only_for_changes_the_user_chose) {
    struct Case {
        PeerStatus previous, now;
        std::string descr;
        std::string line;  // empty: no line
    };
    // Going to Away is silent, and so is coming back from it to Active, while Away to DoNotDisturb
    // is shown. ScreenSaver to Active is shown as well, unlike Away to Active. A change to the
    // same status gives no line even though there is a description, and an empty description drops
    // the brackets.
    const std::vector<Case> cases = {
        {PeerStatus::Active, PeerStatus::Away, "x", ""},
        {PeerStatus::Away, PeerStatus::Active, "x", ""},
        {PeerStatus::DoNotDisturb, PeerStatus::DoNotDisturb, "x", ""},
        {PeerStatus::DoNotDisturb, PeerStatus::Away, "x", ""},
        {PeerStatus::Away, PeerStatus::DoNotDisturb, "x", "#^666666[12:00:01] bob is busy (x)"},
        {PeerStatus::ScreenSaver, PeerStatus::Active, "x", "#^666666[12:00:01] bob is online (x)"},
        {PeerStatus::Active, PeerStatus::Offline, "", "#^666666[12:00:01] bob is offline"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, StatusCode(c.previous)) + "->" + StatusCode(c.now));
        Presentation p;
        const PeerInfo peer{"bob", "192.0.2.2", c.now, c.descr, 0};
        // The peer already carries the new status; the old one travels beside it.
        p.presenter.Present(PeerStatusChanged{peer, c.previous});
        // The user list follows every change, shown or not.
        EXPECT_EQ(p.screen.StatusShown, std::vector<PeerInfo>{peer});
        // Compares the whole console, so a silent change must leave it empty and a shown one must
        // add exactly one line.
        EXPECT_EQ(p.screen.Console(), c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
    }
}

// A description of nothing but blanks says nothing: the lines and the
// caption leave it out with its brackets, in the shipped texts as well.
TEST(EventPresenter, a_blank_description_or_topic_setter_shows_no_brackets) {
    struct Case {
        std::string descr;
        std::string status, confirmed, rung, caption;
    };
    // Only spaces count as blank: a tab is kept inside its brackets. Text with spaces around it is
    // shown untrimmed, so " x " becomes "( x )". When the brackets go, the blank before them goes
    // too, leaving "news Kelvo 9.9" with a single space.
    const std::vector<Case> cases = {
        {"", "bob is offline", "12:00:01 bob got it", "12:00:01 bob heard", "news Kelvo 9.9"},
        {" ", "bob is offline", "12:00:01 bob got it", "12:00:01 bob heard", "news Kelvo 9.9"},
        {"   ", "bob is offline", "12:00:01 bob got it", "12:00:01 bob heard", "news Kelvo 9.9"},
        {" x ", "bob is offline ( x )", "12:00:01 bob got it ( x )", "12:00:01 bob heard ( x )",
         "news ( x ) Kelvo 9.9"},
        {"\t", "bob is offline (\t)", "12:00:01 bob got it (\t)", "12:00:01 bob heard (\t)", "news (\t) Kelvo 9.9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("[" + c.descr + "]");
        Presentation p;
        const PeerInfo peer{"bob", "192.0.2.2", PeerStatus::Offline, c.descr, 0};
        p.presenter.Present(PeerStatusChanged{peer, PeerStatus::Active});
        p.presenter.Present(DeliveryConfirmed{peer, 15});
        p.presenter.Present(DeliveryConfirmed{peer, 30});
        EXPECT_EQ(p.screen.Console(), (std::vector<std::string>{"#^666666[12:00:01] " + c.status,
                                                                "#^888866" + c.confirmed, "#^888866" + c.rung}));
        // The same text is used here as the nick of the topic's setter, which the caption puts in
        // brackets by the same rule.
        EXPECT_EQ(p.presenter.TopicCaption({"Main", "news", 100, "192.0.2.2", c.descr}), c.caption);
    }
    for (const char* language : {"russian.lng", "english.lng"}) {
        SCOPED_TRACE(language);
        // The shipped texts word their lines differently, so the checks below look only for
        // leftover brackets and a trailing blank.
        Presentation p(MessageCatalogue::Load(KELVO_DATA_DIR, language));
        const PeerInfo peer{"bob", "192.0.2.2", PeerStatus::DoNotDisturb, " ", 0};
        p.presenter.Present(PeerStatusChanged{peer, PeerStatus::Active});
        p.presenter.Present(DeliveryConfirmed{peer, 16});
        p.presenter.Present(DeliveryConfirmed{peer, 30});
        // One line for the status and one for each confirmation; a missing line would otherwise
        // let the loop below pass unnoticed.
        ASSERT_EQ(p.screen.Console().size(), 3u);
        for (const std::string& line : p.screen.Console()) {
            EXPECT_EQ(line.find("( )"), std::string::npos) << line;
            EXPECT_EQ(line.find("()"), std::string::npos) << line;
            EXPECT_NE(line.back(), ' ') << line;
        }
    }
}

TEST(EventPresenter, chat_nick_is_a_link_only_with_ChannelNickLinks) {
    // With links on, the nick is wrapped in ":#" and "^#K"; the time, the colour and the text stay
    // the same.
    for (const auto& [nickLinks, line] : {std::pair{false, "#^666666[12:00:01] #^000000bob: hi"},
                                       std::pair{true, "#^666666[12:00:01] #^000000:#bob^#K: hi"}}) {
        Presentation p;
        p.presenter.Settings.ChannelNickLinks = nickLinks;
        p.presenter.Present(ChatLineReceived{"bob", "192.0.2.2", "Main", "hi"});
        EXPECT_EQ(p.screen.Channels["Main"].Lines, std::vector<std::string>{line});
    }
}

TEST(EventPresenter, own_colour_is_written_red_first) {
    // The setting holds red in its lowest byte and the marker writes red first, so the bytes are
    // reversed: 0x00ABCDEF becomes EF, CD, AB. The leading zeros of each byte must be kept, as
    // 0x0000FF gives "FF0000".
    for (const auto& [colour, marker] : {std::pair{0x000000u, "#^000000"}, std::pair{0x0000FFu, "#^FF0000"},
                                         std::pair{0xFF0000u, "#^0000FF"}, std::pair{0x00ABCDEFu, "#^EFCDAB"}}) {
        Presentation p;
        p.presenter.Settings.MyColor = colour;
        p.presenter.Present(PrivateMessageReceived{"bob", "192.0.2.2", "hi"});
        // Both kinds of message are raised because they build their header lines separately, one
        // with a blank before the colour and one without.
        p.presenter.Present(MessageToAllReceived{"bob", "192.0.2.2", "hi"});
        EXPECT_EQ(p.screen.MessagePages["[12:00:01] <-bob"].Lines,
                  std::vector<std::string>{"\r\n#^666666>bob [12:00:01]" + std::string(marker) + "\r\nhi"});
        EXPECT_EQ(p.screen.MessagePages["[12:00:01] <-@bob"].Lines,
                  std::vector<std::string>{"\r\n#^666666>bob to all [12:00:01] " + std::string(marker) + "\r\nhi"});
    }
}

TEST(EventPresenter, two_messages_in_one_second_give_two_tabs_and_one_page) {
    Presentation p;
    p.presenter.Present(PrivateMessageReceived{"bob", "192.0.2.2", "first"});
    p.presenter.Present(PrivateMessageReceived{"bob", "192.0.2.2", "second"});
    // The page name has a resolution of one second, so the second message asks for a tab of the
    // same name and its text joins the first on the one page.
    EXPECT_EQ(p.screen.MessageTabs, std::vector<std::string>(2, "[12:00:01] <-bob"));
    ASSERT_EQ(p.screen.MessagePages.size(), 1u);
    EXPECT_EQ(p.screen.MessagePages["[12:00:01] <-bob"].Lines.size(), 2u);
    EXPECT_EQ(p.player.Played, std::vector<std::string>(2, "message.wav"));
}

// A conversation per person: every private message and file offer from one
// peer on one page named by its nick, which follows the nick; messages to
// all keep pages of their own. Off, each message opens its own page.
TEST(EventPresenter, private_messages_gather_on_a_page_per_person_that_follows_the_nick) {
    struct Case {
        bool perPerson;
        std::vector<std::string> tabs;  // in the order the messages asked for them
        std::map<std::string, size_t> lines;
        std::string offerPage;
    };
    // With a page per person, "bob" is renamed to "rob" by the nick change and ends with four
    // lines: two messages, the file offer and the message sent under the new nick. Without it the
    // old page keeps its name and three lines, and the last message opens a page for rob. The
    // offer asks for a tab like a message does, hence five tabs, and its card is recorded under
    // the name the page had at that moment.
    const Case cases[] = {
        {true, {"bob", "bob", "bob", "[12:00:01] <-@bob", "rob"}, {{"rob", 4}, {"[12:00:01] <-@bob", 1}}, "bob"},
        {false,
         {"[12:00:01] <-bob", "[12:00:01] <-bob", "[12:00:01] <-bob", "[12:00:01] <-@bob", "[12:00:01] <-rob"},
         {{"[12:00:01] <-bob", 3}, {"[12:00:01] <-@bob", 1}, {"[12:00:01] <-rob", 1}},
         "[12:00:01] <-bob"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.perPerson);
        Presentation p;
        p.presenter.Settings.ConversationPerPerson = c.perPerson;
        p.presenter.Present(PrivateMessageReceived{"bob", "192.0.2.2", "one"});
        p.presenter.Present(PrivateMessageReceived{"bob", "192.0.2.2", "two"});
        // An offer does not arrive through Present(); it is shown by a call of its own but must
        // choose its page by the same rule.
        p.presenter.ShowFileOffer({"0123456789abcdef", "bob", "192.0.2.2", "a.txt", 3});
        p.presenter.Present(MessageToAllReceived{"bob", "192.0.2.2", "everyone"});
        // Comes between the messages on purpose: the next one is from the new nick at the same
        // address and must find the renamed page.
        p.presenter.Present(NickChanged{"bob", "rob", "192.0.2.2"});
        p.presenter.Present(PrivateMessageReceived{"rob", "192.0.2.2", "three"});
        EXPECT_EQ(p.screen.MessageTabs, c.tabs);
        std::map<std::string, size_t> lines;
        for (const auto& [name, page] : p.screen.MessagePages) lines[name] = page.Lines.size();
        EXPECT_EQ(lines, c.lines);
        ASSERT_EQ(p.screen.OfferCards.size(), 1u);
        EXPECT_EQ(p.screen.OfferCards[0].first, c.offerPage);
    }
    // The peer's lines read the same either way.
    Presentation p;
    p.presenter.Settings.ConversationPerPerson = true;
    p.presenter.Present(PrivateMessageReceived{"bob", "192.0.2.2", "hi"});
    // The header still has the nick and the time although the page is named by the nick alone. No
    // colour was set here, so the marker is all zeros.
    EXPECT_EQ(p.screen.Log, (Lines{{"bob", "\r\n#^666666>bob [12:00:01]#^000000\r\nhi"}}));
    EXPECT_EQ(p.notices, std::vector<std::string>{"bob: hi @bob"});
}

TEST(EventPresenter, topic_of_the_selected_channel_marks_it_read_and_sets_the_caption) {
    Presentation p;
    // Selecting the channel first is what separates this from the table above, where the same
    // topic leaves "Cs" unread and the caption empty.
    p.screen.Selected = "Cs";
    p.presenter.Present(TopicChanged{kCsTopic});
    EXPECT_EQ(p.screen.Channels["Cs"].Icon, IconRole::ReadChannel);
    // The caption is made of the topic, its setter in brackets and the program's version text.
    EXPECT_EQ(p.screen.Caption, "news (bob) Kelvo 9.9");
    // The console line arrived while a channel was looked at.
    EXPECT_EQ(p.screen.Channels["#"].Icon, IconRole::ConsoleNews);
}

TEST(EventPresenter, bells_ring_while_muted) {
    Presentation p;
    // The first entry of the sound list is the mute switch, and "1" turns it on. The chat line
    // below then plays nothing.
    p.sounds.Sounds[0].second = "1";
    p.presenter.Present(ChatLineReceived{"bob", "192.0.2.2", "Main", "hi"});
    p.presenter.Present(BellRung{kBob, 2});
    // A bell whose number has no file still writes its line, so the console ends up with two lines
    // and only one sound is played.
    p.presenter.Present(BellRung{kBob, 7});  // no file for this number
    EXPECT_EQ(p.player.Played, std::vector<std::string>{"bell2.wav"});
    EXPECT_EQ(p.screen.Console().size(), 2u);
}

TEST(EventPresenter, a_missing_catalogue_text_shows_ERROR_and_the_line_is_kept) {
    // The empty catalogue supplies no texts. For an arrival only the word "joined" is replaced by
    // ERROR, since nick and address are added around it. The status line takes its whole wording
    // from the catalogue, so there the nick and the description disappear as well.
    Presentation p{MessageCatalogue()};
    p.presenter.Present(PeerAnnounced{"bob", "192.0.2.2", "", "", {}});
    p.presenter.Present(PeerStatusChanged{kBob, PeerStatus::Active});
    EXPECT_EQ(p.screen.Console(), (std::vector<std::string>{"#^888866[12:00:01] ERROR : bob [192.0.2.2]",
                                                            "#^666666[12:00:01] ERROR"}));
}

TEST(ChatConsole, marks_the_console_tab_by_whether_it_is_looked_at) {
    // With the console selected the new line counts as seen and the plain icon is set; from any
    // other tab it is marked as news.
    for (const auto& [selected, icon] : {std::pair{"#", IconRole::Console}, std::pair{"Main", IconRole::ConsoleNews}}) {
        test::RecordingScreen screen;
        screen.Selected = selected;
        screen.Channels["#"].Icon = IconRole::Channel;  // "#" listed in "Chanels" gets the channel icon first
        // Add() must write the text unchanged, set the icon and refresh the channel row once. The
        // wrong icon set beforehand shows that it is replaced and not merely left alone.
        ChatConsole(screen).Add("#^FF0000x");
        EXPECT_EQ(screen.Log, (Lines{{"#", "#^FF0000x"}}));
        EXPECT_EQ(screen.Channels["#"].Icon, icon);
        EXPECT_EQ(screen.ChannelRefreshes, 1);
    }
}

} // namespace
} // namespace kelvo
