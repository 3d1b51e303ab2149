/*
 * Checks the parts of the peer program inside one process, over a simulated LAN. A command typed
 * for ann goes through PeerCommands into her session, crosses the LAN while simulated time runs,
 * and comes out as an event line in bobLines; what the commands themselves print goes to annLines.
 * A test therefore runs the LAN before it looks for a result at another peer. Some tests attach a
 * history to ann's session or feed datagrams straight into bob's engine, and the rest check
 * escaping, option parsing and history errors without a LAN.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "chat/ChatSession.h"
#include "chat/MessageCatalogue.h"
#include "chat/Settings.h"
#include "net/Datagram.h"
#include "net/ProtocolEngine.h"
#include "peer/EventLine.h"
#include "platform/BackslashEscapes.h"
#include "peer/PeerCommands.h"
#include "peer/PeerEvents.h"
#include "chat/HistoryRecorder.h"
#include "peer/PeerDelivery.h"
#include "peer/PeerHistory.h"
#include "history/HistoryStore.h"
#include "platform/temp_folder.h"
#include "peer/PeerOptions.h"
#include "platform/cp1251.h"
#include "sim_lan.h"
#include "sim_session.h"

namespace kelvo {
namespace {

// ann types commands; bob's events are printed as kelvo-peer prints them.
class PeerOnLan : public ::testing::Test {
protected:
    // Only bob's events are wired to lines here, so annLines holds nothing but the output of ann's
    // commands; a test that needs her events wires them itself. The run lets the two peers learn
    // of each other, and clearing bobLines afterwards keeps the lines of that joining out of the
    // tests.
    PeerOnLan() {
        ann = Join("192.0.2.1", "ann");
        bob = Join("192.0.2.2", "bob");
        WirePeerEvents(*sessions[1], [this](const std::string& line) { bobLines.push_back(line); });
        commands = std::make_unique<PeerCommands>(*sessions[0],
                                                  [this](const std::string& line) { annLines.push_back(line); });
        lan.RunFor(200);
        bobLines.clear();
    }

    // A peer started as kelvo-peer starts it, with the nick and channel
    // given and any further options.
    sim::SimHost* Join(const std::string& address, const std::string& nick, std::vector<std::string> more = {}) {
        // The caller keeps the returned pointer while later calls add more hosts, so the LAN must
        // not move a host once it is added.
        sim::SimHost& host = lan.AddHost(address);
        hosts.push_back(std::make_unique<sim::SimSessionHost>(host));
        sessions.push_back(std::make_unique<ChatSession>(*hosts.back()));
        // The empty status text is given on purpose: without the option it is one blank, and the
        // description fields expected by the nicks test would not be empty.
        std::vector<std::string> args = {"--nick", nick, "--status-text", "", "--channels", "Main"};
        args.insert(args.end(), more.begin(), more.end());
        PeerOptions options;
        std::string error;
        EXPECT_TRUE(ParsePeerOptions(args, options, error)) << error;
        SettingsInputs inputs;
        // The start time comes from the host's simulated clock, not from the machine's.
        inputs.Now = UnixSeconds(host.LocalMillis());
        sessions.back()->CreateEngine();
        sessions.back()->Start(PeerStartSettings(options, inputs), MessageCatalogue());
        return &host;
    }

    // Runs a command line (UTF-8) and lets the LAN deliver.
    void Type(const std::string& line) {
        // True means that the program goes on, not that the command was accepted: a refused
        // command returns true as well and is known by its error line. Only quit returns false in
        // these tests, so it cannot go through Type.
        EXPECT_TRUE(commands->Execute(line)) << line;
        lan.RunFor(200);
    }

    // Compares whole lines, so the order and number of the fields count too.
    bool BobPrinted(const std::string& line) const {
        return std::find(bobLines.begin(), bobLines.end(), line) != bobLines.end();
    }

    // Members are destroyed from the last to the first: the commands go before the sessions they
    // refer to, the sessions before their hosts, and the LAN after all of them.
    sim::SimLan lan;
    // Before the sessions: a session's goodbye at its end still prints.
    std::vector<std::string> annLines, bobLines;
    std::vector<std::unique_ptr<sim::SimSessionHost>> hosts;
    std::vector<std::unique_ptr<ChatSession>> sessions;
    // Not owned: these point at the hosts that AddHost returned.
    sim::SimHost* ann;
    sim::SimHost* bob;
    std::unique_ptr<PeerCommands> commands;
};

TEST_F(PeerOnLan, commands_arrive_as_the_other_peers_event_lines) {
    // The cases run in order on one pair of peers and build on each other. Ann starts with status
    // 1, so the first status line says previous=1 and the second previous=4, and a status without
    // text keeps the description "on the phone". The nick change stands last because the lines
    // before it expect nick=ann. The ids also depend on the order: msg gets 1, all gets 2 and the
    // two bells get 3 and 4, while say, status, topic and nick print no sent line.
    const struct {
        std::string command;
        std::string bobSees;
    } cases[] = {
        {"say Main hello  world", "OnChatLine\tnick=ann\tchannel=Main\ttext=hello  world"},
        {"say Main тест\\1", "OnChatLine\tnick=ann\tchannel=Main\ttext=тест\\\\1"},
        {"msg bob a\tb", "OnPrivateMessage\taddress=192.0.2.1\tnick=ann\ttext=a\\tb"},
        {"all to everyone", "OnMultiMessage\taddress=192.0.2.1\tnick=ann\ttext=to everyone"},
        {"bell bob", "OnBell\taddress=192.0.2.1\tnick=ann\tnumber=0"},
        {"bell bob 65535", "OnBell\taddress=192.0.2.1\tnick=ann\tnumber=65535"},
        {"status 4 on the phone",
         "OnUserStatus\taddress=192.0.2.1\tnick=ann\tstatus=4\tprevious=1\tdescription=on the phone"},
        {"status 2", "OnUserStatus\taddress=192.0.2.1\tnick=ann\tstatus=2\tprevious=4\tdescription=on the phone"},
        {"topic Main news of the day", "OnTopicChange\tchannel=Main\ttopic=news of the day\tnick=ann"},
        {"nick anna", "OnNickChange\taddress=192.0.2.1\told=ann\tnew=anna"},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that a line counts only for the command that caused it.
        bobLines.clear();
        Type(c.command);
        EXPECT_TRUE(BobPrinted(c.bobSees)) << c.command << "\n" << ::testing::PrintToString(bobLines);
    }
    // Ann's own output: only what she sent, with the engine's numbers.
    EXPECT_EQ(annLines, (std::vector<std::string>{
                            "sent\tid=1\tcode=15\taddress=192.0.2.2\tnick=bob",
                            "sent\tid=2\tcode=16\taddress=\tnick=",
                            "sent\tid=3\tcode=30\taddress=192.0.2.2\tnick=bob",
                            "sent\tid=4\tcode=30\taddress=192.0.2.2\tnick=bob",
                        }));
}

TEST_F(PeerOnLan, private_message_is_confirmed_and_info_answered) {
    std::vector<std::string> annEvents;
    // Her events go to a list of their own, apart from the command output in annLines.
    WirePeerEvents(*sessions[0], [&](const std::string& line) { annEvents.push_back(line); });
    // The line break must come out as the four characters \r\n in the info field, or one event
    // would take two lines.
    sessions[1]->SetAbout("line1\r\nline2");
    Type("msg bob hi");
    Type("info bob");
    auto has = [&](const std::string& line) {
        return std::find(annEvents.begin(), annEvents.end(), line) != annEvents.end();
    };
    EXPECT_TRUE(has("OnConfirm\taddress=192.0.2.2\tnick=bob\tcode=15\tid=1")) << ::testing::PrintToString(annEvents);
    // The answer opens with the version text, which is taken from bob's engine so that the test
    // does not depend on its wording.
    EXPECT_TRUE(has("OnUserInfo\taddress=192.0.2.2\tnick=bob\tinfo=" + bob->Engine().VersionText() +
                    "\\r\\nline1\\r\\nline2"))
        << ::testing::PrintToString(annEvents);
}

TEST_F(PeerOnLan, the_history_option_keeps_what_a_window_would_show_and_what_was_sent) {
    TempFolder folder;
    const std::string path = folder.File("bot.sqlite");
    PeerOptions options;
    std::string error;
    ASSERT_TRUE(ParsePeerOptions({"--history", path, "--channels", "Main"}, options, error)) << error;
    EXPECT_EQ(options.HistoryFile, path);
    {
        const MessageCatalogue catalogue;  // outlives the history, which keeps a reference
        // The clock is passed in as a function, so entries carry ann's simulated time.
        PeerHistory history(options.HistoryFile, PeerStartSettings(options, {}), catalogue,
                            [this] { return ann->LocalMillis(); }, [](const std::string&) {});
        // What arrives reaches the history through this handler; what ann sends reaches it through
        // WireDelivery below, which ties the commands and the session to the tracker.
        sessions[0]->OnEvent = [&](const EngineEvent& event) { history.Record(event); };
        DeliveryTracker delivery;
        WireDelivery(*sessions[0], *commands, delivery, &history);
        sessions[1]->SendChatLine("Main", "from bob");
        // Ann's only channel is Main, so this line must leave no trace in the store.
        sessions[1]->SendChatLine("Elsewhere", "not a channel of ours");
        lan.RunFor(200);
        Type("msg bob hi bob");
        // Done before the block ends and the same file is opened for reading.
        history.Recorder().FlushNow();
    }
    auto store = HistoryStore::Open(path);
    ASSERT_TRUE(store.Ok()) << store.status.detail;
    const auto main = store.value->LastLines(HistoryPlace::Channel("Main"), 10).value;
    // Exactly one entry: bob's line is neither missing nor kept twice.
    ASSERT_EQ(main.size(), 1u);
    EXPECT_EQ(main[0].line.senderNick, "bob");
    // Searches for a part, since the stored text may hold more than the nick and the words.
    EXPECT_NE(main[0].line.plainText.find("bob: from bob"), std::string::npos);
    EXPECT_TRUE(store.value->LastLines(HistoryPlace::Channel("Elsewhere"), 10).value.empty());
    const auto sent = store.value->LastLines(HistoryPlace::Private("bob", "192.0.2.2"), 10).value;
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].line.kind, HistoryKind::PrivateOut);
    // Bob's confirmation came in during the run inside Type, so the entry has already moved on to
    // delivered.
    EXPECT_EQ(sent[0].line.delivery, Delivery::Delivered);
}

// Two messages to bob, who confirms only the second (his confirmations of
// the first are lost, resends and all): the event lines name each message
// by its id, and the history keeps the second delivered and the first not.
TEST_F(PeerOnLan, the_history_marks_the_message_that_was_confirmed) {
    TempFolder folder;
    const std::string path = folder.File("bot.sqlite");
    PeerOptions options;
    std::string error;
    ASSERT_TRUE(ParsePeerOptions({"--history", path, "--channels", "Main"}, options, error)) << error;
    std::vector<std::string> annEvents;
    WirePeerEvents(*sessions[0], [&](const std::string& line) { annEvents.push_back(line); });
    // Stays -1 until the filter sees ann's first private message, then keeps that message's
    // number.
    int first = -1;
    // Returning false drops the datagram. The command is read at byte 1 and the sender's number at
    // byte 3; in a confirmation, the confirmed command is at byte 5 and its number at byte 7. Bob
    // still receives the first message and only his answer is lost. Comparing the number, not
    // counting answers, also catches confirmations that repeat it.
    lan.Filter = [&](const sim::SimDatagram& d) {
        // The test for first < 0 keeps the second message from replacing the number.
        if (d.from == ann->Index() && ReadU16(d.bytes, 1) == cmdPrivate && first < 0) first = ReadU16(d.bytes, 3);
        const bool confirmsFirst = d.from == bob->Index() && ReadU16(d.bytes, 1) == cmdConfirm &&
                                   ReadU16(d.bytes, 5) == cmdPrivate && ReadU16(d.bytes, 7) == first;
        return !confirmsFirst;
    };
    {
        const MessageCatalogue catalogue;
        PeerHistory history(options.HistoryFile, PeerStartSettings(options, {}), catalogue,
                            [this] { return ann->LocalMillis(); }, [](const std::string&) {});
        // Assigning OnEvent replaces the handler that prints, so the capture copies that one first
        // and calls it before recording. The copy is made before the assignment; captured by
        // reference, the handler would call itself without end.
        sessions[0]->OnEvent = [&, printed = sessions[0]->OnEvent](const EngineEvent& event) {
            printed(event);
            history.Record(event);
        };
        DeliveryTracker delivery;
        WireDelivery(*sessions[0], *commands, delivery, &history);
        Type("msg bob first message");
        Type("msg bob second message");
        // The 200 that Type runs is too short here: the first message is reported undelivered only
        // once the engine gives up waiting for its confirmation.
        lan.RunFor(30'000);
        history.Recorder().FlushNow();
    }
    auto printed = [&](const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    for (const std::string& line : {"sent\tid=1\tcode=15\taddress=192.0.2.2\tnick=bob",
                                    "sent\tid=2\tcode=15\taddress=192.0.2.2\tnick=bob"})
        EXPECT_TRUE(printed(annLines, line)) << line << "\n" << ::testing::PrintToString(annLines);
    for (const std::string& line : {"OnConfirm\taddress=192.0.2.2\tnick=bob\tcode=15\tid=2",
                                    "OnUndelivered\taddress=192.0.2.2\tnick=bob\tcode=15\tid=1"})
        EXPECT_TRUE(printed(annEvents, line)) << line << "\n" << ::testing::PrintToString(annEvents);
    // The confirmation of the second message must not be credited to the first.
    EXPECT_FALSE(printed(annEvents, "OnConfirm\taddress=192.0.2.2\tnick=bob\tcode=15\tid=1"));

    auto store = HistoryStore::Open(path);
    ASSERT_TRUE(store.Ok()) << store.status.detail;
    const auto sent = store.value->LastLines(HistoryPlace::Private("bob", "192.0.2.2"), 10).value;
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& s : sent)
        std::printf("history: %s: delivery=%d, %d of %d\n", s.line.plainText.c_str(), static_cast<int>(s.line.delivery),
                    s.line.delivered, s.line.recipients);
    // LastLines returns the older entry first, so index 0 is the message without a confirmation.
    EXPECT_EQ(sent[0].line.plainText, "first message");
    EXPECT_EQ(sent[0].line.delivery, Delivery::NotDelivered);
    EXPECT_EQ(sent[1].line.plainText, "second message");
    EXPECT_EQ(sent[1].line.delivery, Delivery::Delivered);
    EXPECT_EQ(sent[1].line.delivered, 1);
}

// A history that cannot start, in a folder named in Cyrillic: the error
// line names the folder in UTF-8, converted once, with no colour marker.
TEST(PeerHistoryFaults, an_error_line_is_plain_text_converted_once) {
    const std::string folder = "/proc/\xD0\xB8\xD1\x81\xD1\x82\xD0\xBE\xD1\x80\xD0\xB8\xD1\x8F"; // "история": cannot be made
    // A catalogue with one known text, so that the test does not depend on a language file; the %s
    // takes the detail that must name the folder.
    const MessageCatalogue catalogue(IniDocument::Parse("[Project_Messages]\r\nHistoryStopped=No history: %s\r\n"));
    std::vector<std::string> said;
    {
        // The block ends the history before the count below, so a second report made at its end
        // would be noticed as well.
        PeerHistory history(folder + "/bot.sqlite", ChatSettings{}, catalogue, [] { return int64_t{0}; },
                            [&](const std::string& line) { said.push_back(line); });
    }
    ASSERT_EQ(said.size(), 1u);
    // EventLine converts from Windows-1251 to UTF-8. Had the history already passed on UTF-8, the
    // folder would be converted twice and not be found in the line.
    const std::string printed = EventLine("error", {{"command", "history"}, {"reason", said[0]}});
    EXPECT_NE(printed.find(folder), std::string::npos) << printed;
    EXPECT_EQ(printed.find("#^"), std::string::npos) << printed;
}

// Both /n and /N break a line: "a/nb/Nc" is answered as a, b and c, with \r\n between them in the
// printed line.
TEST_F(PeerOnLan, about_option_breaks_its_lines_at_slash_n_in_the_info_answer) {
    std::vector<std::string> annEvents;
    WirePeerEvents(*sessions[0], [&](const std::string& line) { annEvents.push_back(line); });
    sim::SimHost* carl = Join("192.0.2.3", "carl", {"--about", "a/nb/Nc"});
    // Lets ann learn of carl; without it, info would be refused for want of a peer with that nick.
    lan.RunFor(200);
    Type("info carl");
    const std::string answer =
        "OnUserInfo\taddress=192.0.2.3\tnick=carl\tinfo=" + carl->Engine().VersionText() + "\\r\\na\\r\\nb\\r\\nc";
    EXPECT_NE(std::find(annEvents.begin(), annEvents.end(), answer), annEvents.end())
        << answer << "\n" << ::testing::PrintToString(annEvents);
}

TEST_F(PeerOnLan, refused_commands_print_an_error_and_send_nothing) {
    const std::string longText(3000, 'x');
    // Kept to show below that the refused status command did not store its text before the length
    // was checked.
    const std::string previousDescr = sessions[0]->StatusText();
    // The limits are tried from both sides: 65535 rings in the test above, while 65536 and -1 are
    // refused. Ann's own nick counts as unknown, so she cannot write to herself. The 3000
    // characters are tried with each command that sends free text, since each must check the
    // length before it changes or sends anything.
    const struct {
        std::string command;
        std::string error;
    } cases[] = {
        {"msg nobody hi", "error\tcommand=msg\treason=no peer with that nick"},
        {"msg ann to myself", "error\tcommand=msg\treason=no peer with that nick"},
        {"bell nobody", "error\tcommand=bell\treason=no peer with that nick"},
        {"bell bob two", "error\tcommand=bell\treason=the bell number is a whole number from 0 to 65535"},
        {"bell bob 65536", "error\tcommand=bell\treason=the bell number is a whole number from 0 to 65535"},
        {"bell bob -1", "error\tcommand=bell\treason=the bell number is a whole number from 0 to 65535"},
        {"info nobody", "error\tcommand=info\treason=no peer with that nick"},
        {"status 6", "error\tcommand=status\treason=the status is 1, 2, 3, 4 or 5"},
        {"status", "error\tcommand=status\treason=the status is 1, 2, 3, 4 or 5"},
        {"say", "error\tcommand=say\treason=needs a channel"},
        {"nick", "error\tcommand=nick\treason=needs a nick"},
        {"say Main " + longText, "error\tcommand=say\treason=text too long for one datagram"},
        {"msg bob " + longText, "error\tcommand=msg\treason=text too long for one datagram"},
        {"all " + longText, "error\tcommand=all\treason=text too long for one datagram"},
        {"topic Main " + longText, "error\tcommand=topic\treason=text too long for one datagram"},
        {"nick " + longText, "error\tcommand=nick\treason=text too long for one datagram"},
        {"status 4 " + longText, "error\tcommand=status\treason=text too long for one datagram"},
        {"dance", "error\tcommand=dance\treason=unknown command"},
    };
    for (const auto& c : cases) {
        annLines.clear();
        ann->Sent.clear();
        // Execute is called directly and the LAN does not run, so anything in Sent could only come
        // from this command.
        EXPECT_TRUE(commands->Execute(c.command));
        // The whole list is compared, so a refusal prints one line and no more.
        EXPECT_EQ(annLines, std::vector<std::string>{c.error}) << c.command.substr(0, 40);
        EXPECT_TRUE(ann->Sent.empty()) << c.command.substr(0, 40);
    }
    EXPECT_EQ(sessions[0]->StatusText(), previousDescr);
    // The overlong nick was refused before it became ann's own.
    EXPECT_EQ(sessions[0]->OwnNick(), "ann");
}

// Bob stays in ann's table with the status offline, which is why the error differs from the one
// for an unknown nick.
TEST_F(PeerOnLan, no_private_message_to_a_peer_that_is_offline) {
    sessions[1]->SendStatus(PeerStatus::Offline);
    // The status has to reach ann before she tries to write; Sent is cleared after the run so that
    // only the command counts.
    lan.RunFor(200);
    ann->Sent.clear();
    EXPECT_TRUE(commands->Execute("msg bob are you there"));
    EXPECT_EQ(annLines, std::vector<std::string>{"error\tcommand=msg\treason=the peer is offline"});
    EXPECT_TRUE(ann->Sent.empty());
}

// The failure is set at bob because his events are the ones printed. It shows in two places: his
// host has the watch turned on, and the event line is the bare word without fields.
TEST_F(PeerOnLan, failed_send_is_printed_and_starts_the_watch) {
    bob->SendFails = true;
    sessions[1]->SendChatLine("Main", "into the void");
    EXPECT_TRUE(hosts[1]->WatchOn);
    EXPECT_TRUE(BobPrinted("OnSendFailed"));
}

TEST_F(PeerOnLan, nicks_sends_the_nick_list_and_prints_the_table) {
    ann->Sent.clear();
    EXPECT_TRUE(commands->Execute("nicks"));
    ASSERT_EQ(ann->Sent.size(), 1u);
    // Byte 2 is the second byte of the command number, which the tests above read at offset 1.
    EXPECT_EQ(static_cast<unsigned char>(ann->Sent[0].second[2]), 21u);
    // The LAN does not run here, so the table is what ann already knew and not an answer to the
    // datagram just sent. She stands in it herself, at position 0, and the count closes the list.
    EXPECT_EQ(annLines, (std::vector<std::string>{
                            "user\tposition=0\taddress=192.0.2.1\tnick=ann\tstatus=1\tdescription=",
                            "user\tposition=1\taddress=192.0.2.2\tnick=bob\tstatus=1\tdescription=",
                            "users\tcount=2"}));
}

TEST_F(PeerOnLan, quit_ends_and_blank_lines_are_ignored) {
    EXPECT_TRUE(commands->Execute(""));
    // A lone carriage return, as a line ending in \r\n leaves when it is cut at the \n, counts as
    // blank.
    EXPECT_TRUE(commands->Execute("\r"));
    EXPECT_FALSE(commands->Execute("quit"));
    EXPECT_TRUE(annLines.empty());
}

// OnUsersChanged is printed when who is in the table, or a nick, changed;
// a flood of datagrams that change nothing a reader sees prints nothing.
TEST_F(PeerOnLan, users_changed_is_printed_only_when_the_table_shows_a_change) {
    // Searching backwards from position 0 finds the word only at the start of a line. The tab
    // belongs to it, so a longer event name would not be counted.
    auto usersChangedLines = [this] {
        return std::count_if(bobLines.begin(), bobLines.end(),
                             [](const std::string& l) { return l.rfind("OnUsersChanged\t", 0) == 0; });
    };
    // The cases share one table and their order matters. In the first, the new nick is the one ann
    // already has, so nothing changes. The third turns ann into anna. Only because of that is the
    // last one a change: its old nick x is unknown, but the sender's entry goes from anna back to
    // ann.
    const struct {
        const char* name;
        std::vector<std::string> datagrams; // all from ann's address
        long lines;
    } cases[] = {
        {"nick changes from nicks unknown to the table, to the nick it has",
         [] {
             std::vector<std::string> d;
             // Each datagram holds the old nick and the new one, each closed by a NUL. The NULs
             // are added as single characters, since one inside a literal would cut off what
             // follows.
             for (int i = 0; i < 100; ++i)
                 d.push_back(BuildHeader(cmdNick, 1) + "unknown" + std::to_string(i) + '\0' + "ann" + '\0');
             return d;
         }(),
         0},
        {"status datagrams", std::vector<std::string>(100, BuildHeader(cmdStatus, 1) + "ann" + '\0' + "4" + '\0'), 0},
        // The entry under the old nick goes and one under the new nick
        // comes, both in one datagram: one line.
        {"a real nick change", {BuildHeader(cmdNick, 1) + "ann" + '\0' + "anna" + '\0'}, 1},
        {"a nick change from an unknown nick to a new one", {BuildHeader(cmdNick, 1) + "x" + '\0' + "ann" + '\0'}, 1},
    };
    for (const auto& c : cases) {
        bobLines.clear();
        for (const std::string& d : c.datagrams) {
            // Goes straight into the engine, past ann and the LAN. Events are taken after each
            // datagram, so changes are not gathered over all 100 before anyone looks.
            bob->Engine().HandleDatagram(d, "192.0.2.1", bob->Now());
            bob->TakeEvents();
        }
        EXPECT_EQ(usersChangedLines(), c.lines) << c.name << "\n" << ::testing::PrintToString(bobLines);
    }
}

// Writing and reading must undo each other. That is why the backslash is escaped too: a typed
// backslash and t becomes two backslashes and t, while a single one would be read back as a tab.
TEST(PeerOutput, escapes_keep_one_event_on_one_line) {
    const struct {
        std::string value;
        std::string written;
    } cases[] = {{"plain", "plain"},       {"a\tb", "a\\tb"},     {"a\r\nb", "a\\r\\nb"},
                 {"back\\slash", "back\\\\slash"}, {"\\t", "\\\\t"}, {"", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeValue(c.value), c.written);
        EXPECT_EQ(UnescapeValue(c.written), c.value);
    }
    // Values go in as Windows-1251 and come out as UTF-8, with the tab escaped.
    EXPECT_EQ(EventLine("w", {{"k", Utf8ToCp1251("Ёж\t")}}), "w\tk=Ёж\\t");
}

// Whatever a peer puts into a nick or a text, the terminal that watches the
// output sees no control character: each is written as \xHH and read back.
TEST(PeerOutput, every_control_character_is_escaped) {
    // Escaping has to work on characters, not on bytes. The reference &#1285; becomes the UTF-8
    // bytes D4 85, and 85 alone would look like a control, as would the second bytes of the
    // Cyrillic letters, 90 and 8F. The string with a NUL gives its length, because the literal
    // would otherwise end there.
    const struct {
        const char* name;
        std::string cp1251;  // as the engine hands it over
        std::string written; // after "k="
    } cases[] = {
        {"colour escape", "\x1B[31mred", "\\x1B[31mred"},
        {"bell", "ding\x07", "ding\\x07"},
        {"nul and backspace", std::string("a\0b\x08", 4), "a\\x00b\\x08"},
        {"the last C0 control", "\x1F", "\\x1F"},
        {"delete", "\x7F", "\\x7F"},
        {"the C1 control 0x98 of the code page", "\x98[2J", "\\x98[2J"},
        {"a reference is no control", "&#1285;", "\xD4\x85"},
        {"the four of the line format", "\\\t\n\r", "\\\\\\t\\n\\r"},
        {"Cyrillic stays", "\xC0\xFF", "\xD0\x90\xD1\x8F"},
        {"a blank and a tilde stay", " ~", " ~"},
    };
    for (const auto& c : cases) {
        const std::string line = EventLine("w", {{"k", c.cp1251}});
        EXPECT_EQ(line, "w\tk=" + c.written) << c.name;
        // Skips "w" and the tab after it: that tab separates the fields and is the one control
        // character the line may hold.
        for (char ch : line.substr(2))
            EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) << c.name;
        // Reading back gives UTF-8 in which a reference has become its character, hence the
        // comparison with the converted text.
        EXPECT_EQ(ReadEventValue(c.written), Cp1251ToUtf8(c.cp1251)) << c.name;
    }
    // Every C1 control, also those that reach the output only as UTF-8.
    for (unsigned cp = 0x80; cp <= 0x9F; ++cp) {
        // C2 followed by 80 to 9F is the UTF-8 form of the characters U+0080 to U+009F.
        const std::string utf8{static_cast<char>(0xC2), static_cast<char>(cp)};
        const std::string escaped = EscapeEventValue(utf8);
        EXPECT_EQ(escaped.substr(0, 2), "\\x") << cp;
        EXPECT_EQ(ReadEventValue(escaped), utf8) << cp;
    }
    EXPECT_EQ(EscapeEventValue("\xC2\xA0"), "\xC2\xA0"); // a no-break space is no control
}

TEST(PeerOptionsParsing, options_and_their_errors) {
    PeerOptions defaults;
    std::string error;
    ASSERT_TRUE(ParsePeerOptions({}, defaults, error));
    // Nick is optional and stays unset, which differs from an empty nick; an empty one is refused
    // below.
    EXPECT_FALSE(defaults.Nick);
    EXPECT_EQ(defaults.Channels, (std::vector<std::string>{"Main", "Cs", "Quake", "StarCraft"}));
    EXPECT_EQ(defaults.Status, "1");
    // One blank, not empty.
    EXPECT_EQ(defaults.StatusText, " ");
    EXPECT_EQ(defaults.Language, "russian.lng");

    PeerOptions set;
    // Empty parts of a list are dropped: "A,,B," gives A and B, and the neighbours list is treated
    // alike.
    ASSERT_TRUE(ParsePeerOptions({"--nick", "Вася", "--status", "4", "--status-text", "busy", "--about", "me",
                                  "--channels", "A,,B,", "--language", "english.lng", "--neighbours",
                                  "198.51.100.0/24,,203.0.113.7"},
                                 set, error))
        << error;
    // The command line is UTF-8, while the options hold the text in Windows-1251.
    EXPECT_EQ(set.Nick, Utf8ToCp1251("Вася"));
    EXPECT_EQ(set.Status, "4");
    EXPECT_EQ(set.StatusText, "busy");
    EXPECT_EQ(set.About, "me");
    EXPECT_EQ(set.Channels, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(set.Language, "english.lng");
    EXPECT_EQ(set.Neighbours, (std::vector<std::string>{"198.51.100.0/24", "203.0.113.7"}));
    EXPECT_TRUE(defaults.Neighbours.empty());

    // A missing value and an empty one are both refused for the nick and the history. "12" shows
    // that the whole status is checked and not just its first digit, and ",," leaves no channel
    // once the empty parts are dropped.
    const std::vector<std::vector<std::string>> bad = {
        {"--nick"}, {"--nick", ""}, {"--status", "0"}, {"--status", "12"}, {"--channels", ",,"}, {"--port", "1"},
        // The language file is looked up beside the program, never elsewhere.
        {"--language", "../etc/passwd"}, {"--language", ""}, {"--history"}, {"--history", ""}};
    for (const auto& args : bad) {
        PeerOptions options;
        EXPECT_FALSE(ParsePeerOptions(args, options, error)) << args[0];
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
} // namespace kelvo
