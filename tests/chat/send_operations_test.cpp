// The send operations on the simulated LAN: ann runs a chat session with
// the operations over a recording composer; bob and cat are bare engines
// whose events show what reached them.

#include <map>
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "chat/ChatScreen.h"
#include "chat/ChatSession.h"
#include "chat/Composer.h"
#include "chat/MessageCatalogue.h"
#include "chat/SendOperations.h"
#include "chat/SentHistory.h"
#include "chat/Settings.h"
#include "chat/UserListModel.h"
#include "net/ProtocolEngine.h"
#include "sim_peers.h"
#include "session_on_lan.h"
#include "sim_session.h"

namespace kelvo {
namespace {

// The window as the send operations see it.
class RecordingWindow : public ChatScreen, public Composer {
public:
    // What the composer hands down.
    ComposedText Composed() const { return ComposedText{Markup, Markup, Channel, Page}; }
    // Composer
    void OpenMessagePage(const NewMessagePage& page) override {
        // Records the page and makes it the current one, so the next Composed() is addressed to
        // it. The markup is emptied, which is why the tests fill in their text after opening a
        // page.
        Opened.push_back(page);
        Page = MessagePageView{"page", page.With};
        Markup.clear();
    }
    // ChatScreen
    bool HasChannelTab(const std::string&) const override { return true; }
    bool IsSelectedChannel(const std::string& channel) const override { return channel == Channel; }
    void SetChannelIcon(const std::string&, IconRole) override {}
    void AddChannelLine(const std::string&, const std::string&) override {}
    void RefreshChannelIcons() override {}
    void ActivateConsole() override { ++ConsoleActivations; }
    void SetWindowCaption(const std::string&) override {}
    IconRole ChannelIcon(const std::string&) const override { return IconRole::Channel; }
    bool JoinChannel(const std::string&) override { return false; }
    bool LeaveChannel(const std::string&) override { return false; }
    std::string SelectedChannel() const override { return Channel; }
    void SelectChannel(const std::string&) override {}
    void AddIncomingMessagePage(const Conversation&, IconRole) override {}
    void AddMessageLine(const Conversation& with, const std::string& line) override {
        // The conversation is stored by its caption, which for a person's page is the nick, as in
        // ("bob", line).
        PageLines.emplace_back(CaptionOf(with, MessageCatalogue()), line);
    }
    void AddOwnMessageLine(const Conversation& with, const std::string& line, OutgoingKey key,
                           const DeliveryMark& mark) override {
        // Own lines join the lines of others in PageLines. The mark given here is the first state;
        // ShowDeliveryMark overwrites it under the same key when the delivery moves on.
        AddMessageLine(with, line);
        Marks[key] = mark;
    }
    void ShowDeliveryMark(OutgoingKey key, const DeliveryMark& mark) override { Marks[key] = mark; }
    void PeerRenamed(const std::string&, const std::string&) override {}
    void RefreshMessageIcons() override { ++MessageIconRefreshes; }
    void AttachFileOffer(const Conversation&, const std::string&) override {}
    void ShowUserStatus(const PeerInfo&) override {}
    void ClearComposer() override { Markup.clear(); }
    bool ShowingMessagePage() const override { return Page.has_value(); }

    std::string Markup;
    std::string Channel = "Main";
    // Empty while the composer belongs to a channel; once set, SendFromComposer treats the text as
    // a message for that page.
    std::optional<MessagePageView> Page;
    std::vector<NewMessagePage> Opened;
    int ConsoleActivations = 0;
    int MessageIconRefreshes = 0;
    // Lines put on message pages: (caption, line).
    std::vector<std::pair<std::string, std::string>> PageLines;
    // The delivery marks of own lines, by their key.
    std::map<OutgoingKey, DeliveryMark> Marks;
};

// What one bare peer heard from ann.
struct Heard {
    std::vector<std::pair<std::string, std::string>> ChatLines;  // channel, text
    std::vector<std::string> Privates;
    std::vector<std::string> Multis;
    std::vector<int> Bells;
};

void Listen(sim::SimHost& host, Heard& heard) {
    // Holds a reference to `heard`, which has to live as long as the host keeps this handler.
    // Assigning {} to it resets the record without hooking up again.
    host.OnEvent = [&heard](const EngineEvent& event) {
        if (const auto* e = std::get_if<ChatLineReceived>(&event)) heard.ChatLines.push_back({e->Channel, e->Text});
        if (const auto* e = std::get_if<PrivateMessageReceived>(&event)) heard.Privates.push_back(e->Text);
        if (const auto* e = std::get_if<MessageToAllReceived>(&event)) heard.Multis.push_back(e->Text);
        if (const auto* e = std::get_if<BellRung>(&event)) heard.Bells.push_back(e->Number);
    };
}

class SendOnLan : public ::testing::Test {
protected:
    SendOnLan() {
        // The hosts belong to lan and are kept here as pointers, so adding cat and ann later must
        // not move bob.
        bob = &lan.AddHost("192.0.2.2");
        cat = &lan.AddHost("192.0.2.3");
        sim::StartPeer(*bob, "bob");
        sim::StartPeer(*cat, "cat");
        Listen(*bob, bobHeard);
        Listen(*cat, catHeard);
        annHost = std::make_unique<sim::SimSessionHost>(lan.AddHost("192.0.2.1"));
        session = std::make_unique<ChatSession>(*annHost);
        // Texts differ per key, so a console line shows which message was used. Wellcom turns up
        // again as the topic offered where none has been set.
        catalogue = MessageCatalogue(IniDocument::Parse(
            "[Project_Messages]\r\nCantSendMessage=cant send to\r\nNoUsersSelect=nobody selected\r\n"
            "MultiMessage=To all\r\nTextTooLong=too long\r\nChanelTopic=Topic of\r\nTopic=Topic:\r\n"
            "NumBell=Bell number\r\nUserNotFound=gone:\r\nWellcom=welcome\r\n"));
        session->OnEvent = [this](const EngineEvent& event) {
            if (const auto* t = std::get_if<TopicChanged>(&event))
                shownTopics.push_back(t->Topic.Channel + "=" + t->Topic.Text);
        };
        StartOnLan(*session, lan, catalogue, "ann", 500);

        ops = std::make_unique<SendOperations>(*session, window, window, users, catalogue, history);
        ops->ConsoleAdd = [this](const std::string& line) { console.push_back(line); };
        ops->RunConsoleCommand = [this](const std::string& text) {
            commandsTried.push_back(text);
            // True means the text was a command and is not to be sent. rfind from position 0
            // matches at the very start, so "say /info" would give false.
            return text.rfind("/info", 0) == 0;
        };
        ops->InputBox = [this](const std::string& caption, const std::string& prompt, const std::string& initial) {
            asked.push_back(caption + "|" + prompt + "|" + initial);
            // With no answer queued this gives back the initial text. That also ends a loop that
            // asks until the answer is valid, provided the initial text is valid itself, as the
            // "0" for bells is.
            if (answers.empty()) return initial;  // cancelled
            std::string a = answers.front();
            answers.pop_front();
            return a;
        };
        // A fixed clock makes captions such as "[12:00:00] bob, cat->" comparable.
        ops->TimeNow = [] { return std::string("12:00:00"); };
        RebuildList();
    }

    // A snapshot of the peers: one who leaves stays in the list until this runs again, which the
    // test of a bell to a departed user depends on.
    void RebuildList() { users.RebuildUserList(session->Peers()); }
    void Select(const std::string& nick) {
        // Adds to the selection without clearing it, so a test that loops has to deselect first. A
        // nick that is not in the list selects nothing and raises no failure here.
        for (int i = 0; i < users.Count(); ++i)
            if (users.At(i).Nick == nick) users.SetSelected(i, true);
    }
    // Datagrams of one command that ann handed to the network: destinations.
    std::vector<std::string> AnnSent(uint16_t code) const {
        // Reads the command as 16 bits starting at the second byte. Sent keeps growing while the
        // test runs, so a test clears it first when earlier traffic would count.
        std::vector<std::string> out;
        for (const auto& [destination, bytes] : annHost->Host().Sent)
            if (ReadU16(bytes, 1) == code) out.push_back(destination);
        return out;
    }

    sim::SimLan lan;
    sim::SimHost* bob;
    sim::SimHost* cat;
    Heard bobHeard, catHeard;
    std::unique_ptr<sim::SimSessionHost> annHost;
    std::unique_ptr<ChatSession> session;
    MessageCatalogue catalogue;
    RecordingWindow window;
    UserListModel users;
    SentHistory history;
    // Built over the session, window, list, catalogue and history declared above, so it stays
    // below them: it is then destroyed before them.
    std::unique_ptr<SendOperations> ops;
    std::vector<std::string> console, commandsTried, asked, shownTopics;
    std::deque<std::string> answers;
};

TEST_F(SendOnLan, a_channel_line_goes_to_the_selected_channel_unless_the_console_is_selected) {
    struct Case {
        const char* channel;
        std::string markup;
        bool sent;
        const char* arrives;  // the text as it arrives
    };
    // Blank space and line breaks around the text are cut, so " \r\nhi\r\n " arrives as "hi";
    // colour codes inside pass unchanged. A text with nothing left is not sent, and neither is one
    // typed on the console tab "#".
    const Case cases[] = {
        {"Main", "hello #^FF0000there", true, "hello #^FF0000there"},
        {"Cs", " \r\nhi\r\n ", true, "hi"},
        {"#", "hello", false, ""},
        {"Main", " \r\n", false, ""},
    };
    for (const Case& c : cases) {
        bobHeard = {};
        window.Channel = c.channel;
        window.Markup = c.markup;
        ops->SendToChannel(window.Composed());
        lan.RunFor(100);
        if (c.sent) {
            ASSERT_EQ(bobHeard.ChatLines.size(), 1u) << c.markup;
            EXPECT_EQ(bobHeard.ChatLines[0], (std::pair<std::string, std::string>{c.channel, c.arrives}));
            EXPECT_EQ(window.Markup, "") << "cleared once sent";
        } else {
            EXPECT_TRUE(bobHeard.ChatLines.empty()) << c.markup;
            // The refused text stays as typed, outer blanks included, and the console check after
            // the loop shows that the refusal is silent.
            EXPECT_EQ(window.Markup, c.markup) << "kept";
        }
    }
    EXPECT_TRUE(console.empty());
}

TEST_F(SendOnLan, a_text_too_long_for_a_datagram_stays_in_the_composer_with_a_console_line) {
    // Longer than one datagram can carry; the sending code has to find that out before it clears
    // the composer.
    const std::string longText(2100, 'x');
    window.Markup = longText;
    ops->SendToChannel(window.Composed());
    EXPECT_EQ(console, std::vector<std::string>{"#^FF0000too long"});
    EXPECT_EQ(window.Markup, longText);

    // The same on a message page: it stays open, the console shows why.
    console.clear();
    Select("bob");
    ops->OpenMessagePage(false);
    window.Markup = longText;
    EXPECT_FALSE(ops->SendFromComposer(window.Composed()));
    EXPECT_EQ(console, std::vector<std::string>{"#^FF0000too long"});
    // The count is 1 after two failures: the channel line did not switch to the console, the
    // message page did.
    EXPECT_EQ(window.ConsoleActivations, 1);

    // And a topic.
    console.clear();
    window.Page.reset();
    answers = {longText};
    ops->EditTopic(window.Channel);
    EXPECT_EQ(console, std::vector<std::string>{"#^FF0000too long"});
    // A refused topic is not set locally either, so ann does not show one that the others never
    // got.
    EXPECT_TRUE(shownTopics.empty());
    lan.RunFor(200);
    EXPECT_TRUE(bobHeard.ChatLines.empty() && bobHeard.Privates.empty());
}

TEST_F(SendOnLan, the_send_key_on_the_composer_page_records_history_before_trying_commands) {
    window.Markup = "/info";
    EXPECT_FALSE(ops->SendFromComposer(window.Composed()));
    window.Markup = "hello\r\nthere";
    ops->SendFromComposer(window.Composed());
    lan.RunFor(100);
    EXPECT_EQ(commandsTried, (std::vector<std::string>{"/info", "hello\r\nthere"}));
    // Newest first, and the command is recorded although it was not sent. History stores the line
    // break as /n, while the command hook and bob get the text as typed.
    EXPECT_EQ(history.Entries(), (std::vector<std::string>{"hello/nthere", "/info"}));
    ASSERT_EQ(bobHeard.ChatLines.size(), 1u) << "the command was not sent";
    EXPECT_EQ(bobHeard.ChatLines[0].second, "hello\r\nthere");
}

TEST_F(SendOnLan, a_message_page_for_selected_users_lists_them_in_list_order) {
    // Cat is selected first, yet the page has to name bob first because he stands above her in the
    // list.
    Select("cat");
    Select("bob");
    ops->OpenMessagePage(false);
    ASSERT_EQ(window.Opened.size(), 1u);
    EXPECT_EQ(window.Opened[0],
              (NewMessagePage{Conversation::Written("12:00:00", {{"bob", "192.0.2.2"}, {"cat", "192.0.2.3"}}),
                              IconRole::Private}));
    EXPECT_EQ(CaptionOf(window.Opened[0].With, catalogue), "[12:00:00] bob, cat->");
    EXPECT_EQ(window.MessageIconRefreshes, 1);

    window.Markup = "psst";
    EXPECT_TRUE(ops->SendFromComposer(window.Composed())) << "every recipient found: the page closes";
    lan.RunFor(100);
    EXPECT_EQ(bobHeard.Privates, std::vector<std::string>{"psst"});
    EXPECT_EQ(catHeard.Privates, std::vector<std::string>{"psst"});
    EXPECT_TRUE(console.empty());
    EXPECT_EQ(window.ConsoleActivations, 0);
}

TEST_F(SendOnLan, a_missing_recipient_fails_the_send_with_one_line_naming_it_and_the_rest_still_get_it) {
    Select("bob");
    Select("cat");
    ops->OpenMessagePage(false);
    // cat leaves after the page was opened.
    cat->Engine().SendExit();
    cat->Vanish();
    lan.RunFor(100);
    // The case needs ann to have dropped cat from her peers already; otherwise cat would still
    // count as a recipient and the send would not fail.
    ASSERT_FALSE(session->FindPeer("cat", "192.0.2.3"));

    window.Markup = "psst";
    // One lost recipient makes the result false although bob got the text; true would close the
    // page and take the text with it.
    EXPECT_FALSE(ops->SendFromComposer(window.Composed()));
    lan.RunFor(100);
    EXPECT_EQ(bobHeard.Privates, std::vector<std::string>{"psst"});
    EXPECT_EQ(console, std::vector<std::string>{"#^FF0000cant send to cat[192.0.2.3]"});
    EXPECT_EQ(window.ConsoleActivations, 1) << "the failure lines are shown";
    EXPECT_EQ(window.Markup, "psst") << "the page keeps its text";
}

TEST_F(SendOnLan, offline_peers_are_skipped_and_a_reply_page_reaches_its_sender) {
    struct Case {
        Conversation page;
        bool bobOffline;
        bool result;
        std::vector<std::string> sentTo;  // where ann sent private messages
        std::vector<std::string> console;
    };
    // A reply goes to the sender alone, also when the received message was for everybody. Where
    // one of two recipients is offline or unknown the other still gets the text, but the result is
    // false and the console names the one left out as nick[address].
    const Case cases[] = {
        // A page a received message opened: the sender's address alone.
        {Conversation::ReceivedMessage("11:59:00", "bob", "192.0.2.2"), false, true, {"192.0.2.2"}, {}},
        {Conversation::ReceivedMessage("11:59:00", "bob", "192.0.2.2"), true, false, {},
         {"#^FF0000cant send to bob[192.0.2.2]"}},
        {Conversation::ReceivedToAll("11:59:00", "bob", "192.0.2.2"), true, false, {},
         {"#^FF0000cant send to bob[192.0.2.2]"}},
        {Conversation::Person("bob", "192.0.2.2"), false, true, {"192.0.2.2"}, {}},
        {Conversation::Written("11:59:00 PM", {{"bob", "192.0.2.2"}, {"cat", "192.0.2.3"}}), true, false,
         {"192.0.2.3"}, {"#^FF0000cant send to bob[192.0.2.2]"}},
        // An address nobody has.
        {Conversation::Written("11:59:00", {{"bob", "192.0.2.2"}, {"zed", "192.0.2.99"}}), false, false,
         {"192.0.2.2"}, {"#^FF0000cant send to zed[192.0.2.99]"}},
    };
    for (const Case& c : cases) {
        console.clear();
        // Set in both directions, since bob keeps the status of the case before.
        bob->Engine().SetStatus(c.bobOffline ? PeerStatus::Offline : PeerStatus::Active);
        lan.RunFor(100);
        // The send goes by ann's view of bob, so the new status has to reach her first.
        ASSERT_EQ(session->FindPeer("bob", "192.0.2.2")->Status, c.bobOffline ? PeerStatus::Offline : PeerStatus::Active);
        annHost->Host().Sent.clear();
        window.Page = MessagePageView{"page", c.page};
        window.Markup = "re";
        const std::string caption = CaptionOf(c.page, catalogue);
        EXPECT_EQ(ops->SendToMessagePage(window.Composed()), c.result) << caption;
        EXPECT_EQ(AnnSent(cmdPrivate), c.sentTo) << caption;
        EXPECT_EQ(console, c.console) << caption;
    }
    lan.RunFor(100);
    // Cat gets one text from the six cases: the fifth, where she is the recipient who is online.
    EXPECT_EQ(catHeard.Privates, std::vector<std::string>{"re"});
}

// With a page per person, one selected user opens that user's page; several
// or all keep a page of their own, and so does one user without the setting.
TEST_F(SendOnLan, a_page_for_one_selected_user_is_that_persons_page) {
    const Conversation bobPage = Conversation::Person("bob", "192.0.2.2");
    const Conversation bobWritten = Conversation::Written("12:00:00", {{"bob", "192.0.2.2"}});
    const Conversation both = Conversation::Written("12:00:00", {{"bob", "192.0.2.2"}, {"cat", "192.0.2.3"}});
    struct Case {
        bool perPerson;
        std::vector<const char*> selected;
        Conversation opened;
    };
    const Case cases[] = {{true, {"bob"}, bobPage}, {false, {"bob"}, bobWritten}, {true, {"bob", "cat"}, both}};
    for (const Case& c : cases) {
        window.Opened.clear();
        RebuildList();
        for (int i = 0; i < users.Count(); ++i) users.SetSelected(i, false);
        for (const char* nick : c.selected) Select(nick);
        // Refers to the case held in this function and so must not be called once the test body
        // has ended.
        ops->PagePerPerson = [&c] { return c.perPerson; };
        ops->OpenMessagePage(false);
        ASSERT_EQ(window.Opened.size(), 1u);
        EXPECT_EQ(window.Opened[0].With, c.opened) << CaptionOf(c.opened, catalogue);
    }
}

// A person's page stays open after a reply: the text shows on it as the
// own line (the peer's lines read the same), and only what was written goes.
// Any other message page closes once sent and shows nothing of it.
TEST_F(SendOnLan, a_reply_on_a_person_page_stays_on_it_as_the_own_line) {
    // The colour is read from its lowest byte up: 0x12, 0x34, 0x56 come out as #^123456 in the
    // line expected below.
    ops->OwnColour = [] { return 0x00563412u; };
    const std::pair<Conversation, bool> pages[] = {
        {Conversation::Person("bob", "192.0.2.2"), false},
        {Conversation::ReceivedMessage("11:59:00", "bob", "192.0.2.2"), true},
    };
    for (const auto& [page, closes] : pages) {
        window.PageLines.clear();
        window.Page = MessagePageView{"page", page};
        window.Markup = "re";
        // False does not mean failure here: the text on the person page was sent and the page
        // stays open. True tells the caller to close the page.
        EXPECT_EQ(ops->SendFromComposer(window.Composed()), closes);
        if (closes) {
            EXPECT_TRUE(window.PageLines.empty());
            EXPECT_EQ(window.Markup, "re");
        } else {
            // The header carries nick and time in one colour, then switches to the own colour for
            // the text. It exists on ann's page alone; bob receives the bare "re".
            EXPECT_EQ(window.PageLines,
                      (std::vector<std::pair<std::string, std::string>>{
                          {"bob", "\r\n#^666666>ann [12:00:00]#^123456\r\nre"}}));
            EXPECT_EQ(window.Markup, "") << "the composer is cleared";
        }
    }
    lan.RunFor(100);
    EXPECT_EQ(bobHeard.Privates, (std::vector<std::string>{"re", "re"}));
}

TEST_F(SendOnLan, the_own_line_on_a_person_page_carries_the_mark_of_its_own_delivery) {
    DeliveryTracker tracker;
    // Links the parts: session events go to the tracker, a change of state is turned into a mark,
    // and the mark replaces the one stored under the line's key.
    tracker.Changed = [this](OutgoingKey key, const DeliveryState& state) {
        window.ShowDeliveryMark(key, MarkOf(state, catalogue));
    };
    session->OnEvent = [&tracker](const EngineEvent& event) { tracker.Take(event); };
    ops->Delivery = &tracker;
    const auto reply = [this](const std::string& nick, const std::string& address, const std::string& text) {
        window.Page = MessagePageView{"page", Conversation::Person(nick, address)};
        window.Markup = text;
        ops->SendFromComposer(window.Composed());
    };
    // bob answers; cat no longer hears anything, so her line is never confirmed.
    reply("bob", "192.0.2.2", "to bob");
    // Drops what is sent to cat from here on. She has not left, so ann still knows her as a peer
    // and accepts the send; it fails later, for want of a confirmation.
    cat->LossTo = 1.0;
    reply("cat", "192.0.2.3", "to cat");
    ASSERT_EQ(window.Marks.size(), 2u);
    // No simulated time has passed since the sends, so neither can be confirmed yet.
    for (const auto& [key, mark] : window.Marks) EXPECT_EQ(mark.Kind, DeliveryMarkKind::Sending);
    lan.RunFor(20000);
    // The map is ordered by key, so taking the first entry as bob's line relies on keys growing
    // from one send to the next.
    const auto first = window.Marks.begin();
    EXPECT_EQ(first->second.Kind, DeliveryMarkKind::Delivered);
    EXPECT_EQ(std::next(first)->second.Kind, DeliveryMarkKind::NotDelivered)
        << "the resends ran out without a confirmation";
    EXPECT_EQ(bobHeard.Privates, std::vector<std::string>{"to bob"});
}

TEST_F(SendOnLan, a_message_to_all_goes_once_to_the_broadcast_whatever_is_selected) {
    Select("bob");
    ops->OpenMessagePage(true);
    ASSERT_EQ(window.Opened.size(), 1u);
    EXPECT_EQ(window.Opened[0],
              (NewMessagePage{Conversation::WrittenToAll("12:00:00"), IconRole::MultiAddress}));
    EXPECT_EQ(CaptionOf(window.Opened[0].With, catalogue), "[12:00:00] @To all->");
    annHost->Host().Sent.clear();
    window.Markup = "everyone";
    EXPECT_TRUE(ops->SendFromComposer(window.Composed()));
    lan.RunFor(100);
    // Broadcast sends all go to the limited broadcast address.
    EXPECT_EQ(AnnSent(cmdMulti), std::vector<std::string>{"255.255.255.255"});
    EXPECT_TRUE(AnnSent(cmdPrivate).empty());
    EXPECT_EQ(bobHeard.Multis, std::vector<std::string>{"everyone"});
    EXPECT_EQ(catHeard.Multis, std::vector<std::string>{"everyone"});
}

TEST_F(SendOnLan, nobody_selected_is_reported_for_pages_and_bells) {
    ops->OpenMessagePage(false);
    ops->RingSelectedUser();
    // A valid number is waiting, so it is the empty selection that stops the bell.
    answers = {"7"};
    ops->RingSelectedUserChoosingBell();
    EXPECT_TRUE(window.Opened.empty());
    EXPECT_EQ(console, std::vector<std::string>(3, "#^FF0000nobody selected"));
    EXPECT_EQ(window.ConsoleActivations, 3);
    lan.RunFor(100);
    EXPECT_TRUE(bobHeard.Bells.empty());
}

TEST_F(SendOnLan, the_topic_is_set_in_its_bracketed_form_and_shown_locally) {
    window.Channel = "#";
    ops->EditTopic(window.Channel);
    EXPECT_TRUE(asked.empty()) << "no topic on the console";

    window.Channel = "Main";
    answers = {"News"};
    ops->EditTopic(window.Channel);
    ASSERT_EQ(asked.size(), 1u);
    // Caption, prompt and initial text as joined by InputBox; Main has no topic yet, so the box
    // offers the Wellcom text.
    EXPECT_EQ(asked[0], "Topic of Main|Topic:|welcome");
    const std::string expected = " [ News : ann]";
    EXPECT_EQ(session->Topic("Main")->Text, expected);
    // Checked before the LAN runs again: ann sees her topic at once, without waiting for an echo.
    EXPECT_EQ(shownTopics, std::vector<std::string>{"Main=" + expected});
    lan.RunFor(200);
    EXPECT_EQ(bob->Engine().Topic("Main")->Text, expected);

    // The same answer again (or a cancelled box) changes nothing.
    annHost->Host().Sent.clear();
    // No answer is queued, so the box gives back " [ News : ann]". Without a comparison to the
    // current topic it would be wrapped a second time and sent.
    ops->EditTopic(window.Channel);
    EXPECT_EQ(asked.back(), "Topic of Main|Topic:|" + expected);
    EXPECT_TRUE(AnnSent(cmdTopic).empty());
    EXPECT_EQ(shownTopics.size(), 1u);
}

TEST_F(SendOnLan, bell_numbers_are_asked_again_until_they_are_one_to_five_digits) {
    Select("cat");
    Select("bob");  // bob is above cat: the first selected
    struct Case {
        std::deque<std::string> answers;
        std::size_t asks;
        int rings;  // what bob's engine hears: the low 16 bits
    };
    // An empty text, a letter and six digits are refused, so the first case asks four times before
    // 42 is taken. The cancelled box returns "0", which is valid and rings bell 0. 99999 passes
    // the digit check, but the number arrives cut to 16 bits: 99999 - 65536 = 34463.
    const Case cases[] = {
        {{"", "12a", "123456", "42"}, 4, 42},
        {{}, 1, 0},  // cancelled: the initial "0"
        {{"99999"}, 1, 99999 & 0xFFFF},
        {{"00007"}, 1, 7},
    };
    for (const Case& c : cases) {
        bobHeard = {};
        asked.clear();
        answers = c.answers;
        ops->RingSelectedUserChoosingBell();
        lan.RunFor(100);
        EXPECT_EQ(asked.size(), c.asks);
        EXPECT_EQ(asked[0], "Bell number|Bell number|0");
        EXPECT_EQ(bobHeard.Bells, std::vector<int>{c.rings});
        // Two users are selected, yet the bell goes to the first in the list alone.
        EXPECT_TRUE(catHeard.Bells.empty());
    }
    bobHeard = {};
    ops->RingSelectedUser();
    lan.RunFor(100);
    EXPECT_EQ(bobHeard.Bells, std::vector<int>{0});
}

TEST_F(SendOnLan, a_bell_to_a_user_who_left_since_the_list_was_built_says_so) {
    Select("cat");
    cat->Engine().SendExit();
    cat->Vanish();
    lan.RunFor(100);
    // The list was not rebuilt, so cat is still selected in it; the lookup among the session's
    // peers is what finds her gone.
    ops->RingSelectedUser();
    EXPECT_EQ(console, std::vector<std::string>{"#^FF0000gone: cat[192.0.2.3]"});
    EXPECT_TRUE(AnnSent(cmdBell).empty());
}


} // namespace
} // namespace kelvo
