/*
 * Typed console commands are run against a fixed user list and a small simulated LAN, and each run
 * is judged by its return value, the lines it puts in the log and how often it clears the
 * composer. Info lines come straight from the user list. About requests travel over the LAN to the
 * peers, whose answers return as session events and are shown by the presenter. The fixture lives
 * for a whole test, so the table loops reset the log before running a row. The list and the LAN
 * overlap only in bob and carl.
 */
#include <gtest/gtest.h>

#include "chat/ChatSession.h"
#include "chat/ConsoleCommands.h"
#include "chat/LanguageFile.h"
#include "chat/Settings.h"
#include "chat/presentation_fixture.h"
#include "sim_peers.h"
#include "sim_session.h"

namespace kelvo {
namespace {

// ann's session on the simulated LAN with bob and carl present; the user
// list is whatever the test puts in it.
class ConsoleCommandsTest : public ::testing::Test {
protected:
    // The event handler is in place before the engine starts, so nothing the session reports
    // bypasses the presenter. The user list is filled by hand and does not follow the peers.
    ConsoleCommandsTest() {
        annHost = std::make_unique<sim::SimSessionHost>(lan.AddHost("192.0.2.1"));
        session = std::make_unique<ChatSession>(*annHost);
        session->OnEvent = [this](const EngineEvent& event) { ui.presenter.Present(event); };
        commands = std::make_unique<ConsoleCommands>(ui.console, ui.screen, users, *session, ui.catalogue);
        commands->VersionText = " Kelvo 9.9";
        SettingsInputs inputs;
        inputs.LocalUserName = "ann";
        inputs.Catalogue = &ui.catalogue;
        session->CreateEngine();
        session->Start(ReadSettings(IniDocument(), inputs), ui.catalogue);
        // The about text is set before the peer starts; it comes back as the last line of that
        // peer's answer, "bob's box" for bob.
        for (auto [address, nick] : {std::pair{"192.0.2.2", "bob"}, std::pair{"192.0.2.3", "carl"}}) {
            sim::SimHost& host = lan.AddHost(address);
            host.Engine().SetAboutText(std::string(nick) + "'s box");
            sim::StartPeer(host, nick);
        }
        lan.RunFor(500);
        // Only the last two entries have the addresses of running peers; the first three exist in
        // the list alone. The order matters, because the tests below pick entries and expected
        // lines by index.
        users.List = {
            {"Bob", "Bob", "192.0.2.20", PeerStatus::Active, "", false},
            {"bobby", "bobby", "192.0.2.21", PeerStatus::DoNotDisturb, "", false},
            {"\xC0\xEB\xE8\xF1\xE0", "\xC0\xEB\xE8\xF1\xE0", "192.0.2.22", PeerStatus::Offline, "", false},  // "Алиса"
            {"bob", "bob", "192.0.2.2", PeerStatus::Active, "", false},
            {"carl", "carl", "192.0.2.3", PeerStatus::Active, "", false},
        };
        // Drops whatever the peers' arrival printed, so that tests start from an empty log.
        ui.screen.Log.clear();
    }

    // The page name goes in front of the line, so text landing on the wrong page fails the
    // comparison too. That is where the first "# " of the expected strings comes from.
    std::vector<std::string> ConsoleLines() const {
        std::vector<std::string> lines;
        for (const auto& [page, line] : ui.screen.Log) lines.push_back(page + " " + line);
        return lines;
    }

    // Destruction runs in reverse order: the commands go before the session they were built on,
    // the session before its host, and the host before the LAN it was added to.
    sim::SimLan lan;
    test::Presentation ui;
    test::FixedUserList users;
    std::unique_ptr<sim::SimSessionHost> annHost;
    std::unique_ptr<ChatSession> session;
    std::unique_ptr<ConsoleCommands> commands;
};

// The first "#" is the console page as ConsoleLines() writes it, and "#^666666" is the line's
// colour marker. The four escaped backslashes are two in the text.
std::string InfoLine(const std::string& nick, const std::string& address, const std::string& state) {
    return "# #^666666Name: " + nick + " ip= \\\\" + address + " state=" + state;
}

TEST_F(ConsoleCommandsTest, typed_texts) {
    const std::vector<std::string> all = {
        InfoLine("Bob", "192.0.2.20", "online"), InfoLine("bobby", "192.0.2.21", "busy"),
        InfoLine("\xC0\xEB\xE8\xF1\xE0", "192.0.2.22", "offline"), InfoLine("bob", "192.0.2.2", "online"),
        InfoLine("carl", "192.0.2.3", "online")};
    // Entries 0, 1 and 3 are Bob, bobby and bob: "bo" picks them out whatever the case of its
    // letters.
    const std::vector<std::string> bos = {all[0], all[1], all[3]};
    struct Case {
        std::string text;
        bool result;
        std::vector<std::string> console;
        int composerClears;
    };
    // The composer is cleared once per user line printed, so three matches give 3 and the whole
    // list gives 5. A search without a match prints "nobody" but returns false and clears nothing.
    // The command must open the text and be a whole word: "/infobo" and " /info" are not commands,
    // while "/HELP me" runs and its extra word is ignored.
    const std::vector<Case> cases = {
        {"/INFO BO", true, bos, 3},
        {"/Info bO", true, bos, 3},
        {"/info   bo \t", true, bos, 3},
        {"/info", true, all, 5},
        {"/info *", true, all, 5},
        {"/info \xE0\xCB", true, {all[2]}, 1},  // "аЛ": letter case ignored in Cyrillic too
        {"/info zed", false, {"# nobody"}, 0},
        {"/infobo", false, {}, 0},
        {"hello /info", false, {}, 0},
        {" /info", false, {}, 0},
        {"info", false, {}, 0},
        {"/help", true, {"# #^666666Kelvo v. Kelvo 9.9\r\nhelp"}, 1},
        {"/HELP me", true, {"# #^666666Kelvo v. Kelvo 9.9\r\nhelp"}, 1},
        {"/helpme", false, {}, 0},
        {"/bogus", false, {}, 0},
        {"/", false, {}, 0},
        {"", false, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ui.screen.Log.clear();
        ui.screen.ComposerClears = 0;
        EXPECT_EQ(commands->Run(c.text), c.result);
        EXPECT_EQ(ConsoleLines(), c.console);
        EXPECT_EQ(ui.screen.ComposerClears, c.composerClears);
    }
}

// The shipped help text breaks its lines with "/n" and names every command,
// "/netstat" among them, at the start of its own line, and the channel
// commands after them.
TEST_F(ConsoleCommandsTest, help_names_every_command_on_its_own_line_in_both_shipped_languages) {
    for (const char* language : {"russian.lng", "english.lng"}) {
        SCOPED_TRACE(language);
        // The commands object was built before this swap, and its help must still come from the
        // newly loaded texts.
        ui.catalogue = MessageCatalogue::Load(KELVO_DATA_DIR, language);
        ui.screen.Log.clear();
        ASSERT_TRUE(commands->Run("/help"));
        ASSERT_EQ(ui.screen.Log.size(), 1u);
        const std::string& shown = ui.screen.Log.front().second;
        std::vector<std::string> lines;
        // On the last piece end is npos, and substr cuts the huge count down to what is left. A CR
        // LF at the very end of the text would add an empty eighth piece and fail the size check.
        for (std::size_t start = 0;;) {
            const std::size_t end = shown.find("\r\n", start);
            lines.push_back(shown.substr(start, end - start));
            if (end == std::string::npos) break;
            start = end + 2;
        }
        // One version line and six commands. Stopping here on a mismatch also keeps the indexing
        // below within the vector.
        ASSERT_EQ(lines.size(), 7u) << shown;
        EXPECT_EQ(lines[0], "#^666666Kelvo v. Kelvo 9.9");
        const char* commands[] = {"/help ", "/info ", "/about ", "/netstat ", "/join ", "/part "};
        // rfind with position 0 can match only at the start of the line. The blank after the name
        // demands the whole word.
        for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(lines[i + 1].rfind(commands[i], 0), 0u) << lines[i + 1];
    }
}

TEST_F(ConsoleCommandsTest, netstat_ends_every_line_with_CR_LF) {
    // CR LF, a lone CR and a lone LF each end one line. In "lo\n\r" the LF ends the line and the
    // CR then ends an empty one, giving "lo\r\n\r\n". A last line without an end gets one, but an
    // empty list gets none and prints just the colour marker.
    const std::vector<std::pair<std::string, std::string>> expected = {
        // The interface list ends its lines with LF CR: an empty line after each.
        {"Name0=lo\n\rIP0=127.0.0.1\n\r", "Name0=lo\r\n\r\nIP0=127.0.0.1\r\n\r\n"},
        {"a\r\nb", "a\r\nb\r\n"},
        {"a\rb\r", "a\r\nb\r\n"},
        {"a\n\nb", "a\r\n\r\nb\r\n"},
        {"", ""},
    };
    for (const auto& [list, text] : expected) {
        SCOPED_TRACE(list);
        ui.screen.Log.clear();
        // The init-capture makes a copy, since a plain capture of a structured binding is not
        // allowed before C++20.
        commands->InterfaceList = [list = list] { return list; };
        EXPECT_TRUE(commands->Run("/NetStat"));
        EXPECT_EQ(ConsoleLines(), std::vector<std::string>{"# #^666666" + text});
    }
}

TEST_F(ConsoleCommandsTest, about_asks_the_selected_users_or_everyone_with_a_star) {
    struct Case {
        const char* text;
        std::vector<bool> selected;  // per list entry
        bool showingMessagePage;
        bool result;
        std::vector<std::string> answers;
        int composerClears;
    };
    // The time stays 12:00:01 in all rows although the LAN's clock moves on between them: the
    // presenter's clock is separate from it.
    const std::string bobInfo = "# \r\n\r\n\r\n#^66666612:00:01 about bob [192.0.2.2]:  Kelvo test\r\nbob's box";
    const std::string carlInfo = "# \r\n\r\n\r\n#^66666612:00:01 about carl [192.0.2.3]:  Kelvo test\r\ncarl's box";
    // A word other than the star is ignored: "/ABOUT bob" with carl selected asks carl. Clears
    // count the list entries gone through, not the answers, so the star gives 5 with two peers
    // answering. While a message page is shown nothing is cleared, and with nobody selected the
    // command returns false.
    const std::vector<Case> cases = {
        {"/about", {false, false, false, true, true}, false, true, {bobInfo, carlInfo}, 2},
        {"/ABOUT bob", {false, false, false, false, true}, false, true, {carlInfo}, 1},
        {"/about", {false, false, false, true, false}, true, true, {bobInfo}, 0},
        // Entries that are not (or no longer) in the peer table ask nobody.
        {"/about *", {false, false, false, false, false}, false, true, {bobInfo, carlInfo}, 5},
        {"/about", {false, false, false, false, false}, false, false, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        for (std::size_t i = 0; i < users.List.size(); ++i) users.List[i].Selected = c.selected[i];
        ui.screen.MessagePageShown = c.showingMessagePage;
        ui.screen.Log.clear();
        ui.screen.ComposerClears = 0;
        EXPECT_EQ(commands->Run(c.text), c.result);
        EXPECT_EQ(ui.screen.ComposerClears, c.composerClears);
        // Run() only sends the requests; the answers reach the log once the LAN has run.
        lan.RunFor(500);
        EXPECT_EQ(ConsoleLines(), c.answers);
        // A peer answers one info request per address a second.
        lan.RunFor(1000);
    }
}

} // namespace
} // namespace kelvo
