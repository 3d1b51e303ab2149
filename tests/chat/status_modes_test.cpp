/*
 * Checks how a user's status follows the window's focus, the screen saver, running programs and
 * menu picks, judged by what another peer hears on a simulated LAN. The fixture connects a
 * ChatSession to a StatusModes, which reports icons, sound sets and its timer to a recording
 * display. A test calls Start, which writes chat.ini, brings the session up and clears the logs,
 * and then drives the modes by scripted steps or direct calls. After a step the LAN runs for 200
 * ms, so that bob has logged the result before the next one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "chat/ChatSession.h"
#include "chat/MessageCatalogue.h"
#include "chat/Settings.h"
#include "chat/StatusIcons.h"
#include "chat/StatusModes.h"
#include "net/ProtocolEngine.h"
#include "platform/IniFile.h"
#include "platform/RunningPrograms.h"
#include "platform/temp_folder.h"
#include "sim_peers.h"
#include "sim_session.h"

namespace kelvo {
namespace {

using enum PeerStatus;

struct RecordingDisplay : StatusDisplay {
    void ShowStatusIcon(int iconIndex) override { icons.push_back(iconIndex); }
    // Adds one code character for each load, so "41" means set 4 and then set 1.
    void LoadSoundSet(PeerStatus status) override { sets += StatusCode(status); }
    void SetRuleTimer(bool on) override { timerOn = on; }
    std::vector<int> icons;
    std::string sets;  // the statuses whose sets were loaded, in order
    bool timerOn = false;
};

// ann runs a chat session with its status modes on the simulated LAN; bob
// records every status of ann's he hears as "status/description".
class StatusOnLan : public ::testing::Test {
protected:
    StatusOnLan() {
        bob = &lan.AddHost("192.0.2.2");
        sim::StartPeer(*bob, "bob");
        bob->OnEvent = [this](const EngineEvent& event) {
            const auto* changed = std::get_if<PeerStatusChanged>(&event);
            // The inner brackets of the next statement matter: StatusCode gives a character, and
            // adding that to a bare literal would be pointer arithmetic instead of text.
            if (changed && changed->Peer.Nick == "ann")
                heard.push_back(StatusCode(changed->Peer.Status) + ("/" + changed->Peer.StatusText));
        };
        annHost = std::make_unique<sim::SimSessionHost>(lan.AddHost("192.0.2.1"));
        session = std::make_unique<ChatSession>(*annHost);
        // The WinState lines are the menu captions. StateDND and StateOffline are the descriptions
        // first offered when 4 or 5 is picked.
        catalogue = MessageCatalogue(IniDocument::Parse(
            "[Project_Messages]\r\nWinState1=Online\r\nWinState4=Do not disturb\r\nWinState5=Offline\r\n"
            "State=Status\r\nStateDND=Busy\r\nStateOffline=Away\r\nChatOff=off\r\n"));
        modes = std::make_unique<StatusModes>(*session, ini(), catalogue, display);
        // Replaces the machine's process list, so that programs which happen to run there cannot
        // match a rule. It reads running at each call, which lets a script start and end programs
        // between two checks.
        modes->RunningPrograms = [this] { return running; };
    }

    std::string ini() const { return folder.File("chat.ini"); }

    // Starts ann with MyState and MyStateDescr, the window shown and active.
    void Start(PeerStatus state, const std::string& descr) {
        // The modes were built with this path before these values were written, so the file has to
        // be filled before ReadSettings and modes->Start below.
        IniFile(ini()).Change([&](IniDocument& doc) {
            doc.WriteString("Main", "MyState", std::string(1, StatusCode(state)));
            doc.WriteString("Main", "MyStateDescr", descr);
        });
        SettingsInputs inputs;
        inputs.LocalUserName = "ann";
        inputs.Catalogue = &catalogue;
        inputs.Now = UnixSeconds(lan.Now());
        session->CreateEngine();
        session->Start(ReadSettings(IniFile(ini()).Document(), inputs), catalogue);
        modes->Start();
        modes->Activated();
        lan.RunFor(200);
        // Drops what the start itself sent and loaded, so that a test sees only the effect of its
        // own steps. The icons are not cleared; a test that counts them must do so itself.
        heard.clear();
        display.sets.clear();
    }

    // Runs one step of a script and lets the LAN deliver what it sent.
    void Step(const std::string& step) {
        // leave and return change the window's focus, tick makes one check of the program rules,
        // and saver+ and saver- switch the screen saver. run: and stop only alter the faked
        // process list, so they show no effect before the next tick; stop ends all programs at
        // once.
        if (step == "leave") modes->Deactivated();
        else if (step == "return") modes->Activated();
        else if (step == "tick") modes->CheckProgramRules();
        else if (step == "saver+") modes->ScreenSaver(true);
        else if (step == "saver-") modes->ScreenSaver(false);
        else if (step == "stop") running.clear();
        else if (step.rfind("run:", 0) == 0) running.push_back(step.substr(4));
        else if (step.rfind("pick", 0) == 0) {
            // "pick4:answer", "pick4" (cancelled)
            const std::size_t colon = step.find(':');
            const std::optional<std::string> answer =
                colon == std::string::npos ? std::nullopt : std::optional<std::string>(step.substr(colon + 1));
            // The character after "pick" must be a valid status code: "pick5:gone" picks 5 and
            // answers "gone".
            modes->PickStatus(*StatusFromCode(step[4]), [&](const InputPrompt&) { return answer; });
        } else FAIL() << "unknown step " << step;
        lan.RunFor(200);
    }

    // Members are destroyed from the bottom up, so the order counts: modes goes before the
    // display, catalogue and session it was built with, and session goes before annHost and lan.
    TempFolder folder;
    sim::SimLan lan;
    sim::SimHost* bob;
    std::unique_ptr<sim::SimSessionHost> annHost;
    std::unique_ptr<ChatSession> session;
    MessageCatalogue catalogue;
    RecordingDisplay display;
    std::unique_ptr<StatusModes> modes;
    std::vector<std::string> running;
    std::vector<std::string> heard;
};

// One script with its expected outcome. A rule or the screen saver changes the status that is sent
// without replacing the chosen one, so the two can differ at the end: bob may have heard 4/Playing
// last while the chosen status is Away.
struct StatusCase {
    const char* name;
    PeerStatus state;                 // MyState at start
    std::vector<IniKeyValue> rules;   // StatusRules
    std::vector<std::string> steps;
    std::vector<std::string> heard;   // what bob hears, in order
    PeerStatus chosen;                // the chosen status afterwards
    std::string sets;                 // the statuses whose sound sets loaded
};

// GoogleTest finds this through argument-dependent lookup and prints the case's name where it
// would otherwise dump the bytes of the struct.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

// A rule is a line from program name to status code, with an optional second line, Descr_ plus the
// name, for the description to send.
const std::vector<IniKeyValue> kGameRules = {{"game.exe", "4"}, {"Descr_game.exe", "Playing"}};

// Codes: 1 Active, 2 Away, 3 ScreenSaver, 4 DoNotDisturb, 5 Offline. In the first case with
// kGameRules, leaving sends 2/here, the first tick finds game.exe and sends 4/Playing, the second
// sends nothing new, and the tick after stop restores 2/here. Leaving turns a chosen 1 into 2 but
// keeps a chosen 4. A rule without a Descr_ line goes out with the chosen description, as in
// 5/here. Going from 2 back to 1 loads no sound set, while going from a rule's 4 back to 1 loads
// set 1.
const StatusCase kStatusCases[] = {
    {"leaving_from_1_sends_2_and_returning_sends_1_with_the_chosen_description", Active, {},
     {"leave", "return"}, {"2/here", "1/here"}, Active, ""},
    {"leaving_from_4_sends_nothing_and_returning_sends_4_again_with_its_set", DoNotDisturb, {},
     {"leave", "return"}, {"4/here"}, DoNotDisturb, "4"},
    {"a_running_rule_program_sets_its_status_once_and_its_end_restores_2", Active, kGameRules,
     {"run:game.exe", "leave", "tick", "tick", "stop", "tick"},
     {"2/here", "4/Playing", "2/here"}, Away, "4"},
    {"rule_names_match_the_file_name_ignoring_case", Active, {{"GAME.EXE", "5"}},
     {"run:/usr/games/Game.exe", "leave", "tick"}, {"2/here", "5/here"}, Away, "5"},
    {"of_several_matching_rules_the_last_in_file_order_is_sent_once", Active,
     {{"a.exe", "4"}, {"Descr_a.exe", "A"}, {"b.exe", "5"}, {"Descr_b.exe", "B"}},
     {"run:b.exe", "run:a.exe", "leave", "tick", "tick"}, {"2/here", "5/B"}, Away, "5"},
    {"a_rule_that_is_not_a_status_code_matches_nothing", Active, {{"game.exe", ""}, {"tool.exe", "x"}},
     {"run:game.exe", "run:tool.exe", "leave", "tick"}, {"2/here"}, Away, ""},
    {"no_rule_matching_sends_nothing_while_the_chosen_status_is_in_effect", DoNotDisturb, {},
     {"leave", "tick", "tick"}, {}, DoNotDisturb, ""},
    {"returning_while_a_rule_holds_sends_1_not_2", Active, kGameRules,
     {"run:game.exe", "leave", "tick", "return"}, {"2/here", "4/Playing", "1/here"}, Active, "41"},
    {"a_rule_applied_again_after_a_return_is_sent_again", Active, kGameRules,
     {"run:game.exe", "leave", "tick", "return", "leave", "tick"},
     {"2/here", "4/Playing", "1/here", "2/here", "4/Playing"}, Away, "414"},
    {"screen_saver_over_the_active_window_sends_3_and_its_end_the_chosen_status", Active, {},
     {"saver+", "saver-"}, {"3/here", "1/here"}, Active, "1"},
    {"screen_saver_while_away_sends_3_which_the_checks_keep", Active, {},
     {"leave", "saver+", "tick", "tick"}, {"2/here", "3/here"}, Away, ""},
    {"screen_saver_ended_while_away_the_next_check_restores_2", Active, {},
     {"leave", "saver+", "saver-", "tick", "return"}, {"2/here", "3/here", "2/here", "1/here"}, Active, ""},
    {"window_lost_under_the_screen_saver_keeps_3", Active, {},
     {"saver+", "leave", "tick", "tick"}, {"3/here"}, Away, ""},
    {"window_lost_under_the_screen_saver_comes_back_as_2_not_1", Active, {},
     {"saver+", "leave", "saver-", "tick"}, {"3/here", "2/here"}, Away, ""},
    {"screen_saver_leaves_do_not_disturb_alone", DoNotDisturb, {}, {"saver+", "saver-", "leave", "tick"}, {},
     DoNotDisturb, ""},
    {"picking_4_sends_the_answer_with_set_4_and_leaving_keeps_it", Active, {},
     {"pick4:in a meeting", "leave", "tick", "return"}, {"4/in a meeting", "4/in a meeting"}, DoNotDisturb, "44"},
    {"picking_1_sends_a_blank_description", DoNotDisturb, {}, {"pick1"}, {"1/ "}, Active, "1"},
    {"a_pick_while_a_rule_holds_gives_way_to_the_rule_at_the_next_check", Active, kGameRules,
     {"run:game.exe", "leave", "tick", "pick5:gone", "tick"}, {"2/here", "4/Playing", "5/gone", "4/Playing"}, Offline,
     "454"},
};

// Uses WithParamInterface because StatusOnLan already derives from Test; TestWithParam would bring
// in a second Test base.
class StatusCases : public StatusOnLan, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusCases, sends_and_chosen_status) {
    const StatusCase& c = GetParam();
    modes->Rules = c.rules;
    // Each case starts with the description "here", so any other text that bob hears comes from a
    // rule or a pick.
    Start(c.state, "here");
    for (const std::string& step : c.steps) Step(step);
    EXPECT_EQ(heard, c.heard);
    EXPECT_EQ(modes->ChosenStatus(), c.chosen);
    EXPECT_EQ(display.sets, c.sets);
}

// The case names become test names, so they must be unique and may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Status, StatusCases, ::testing::ValuesIn(kStatusCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StatusOnLan, rule_timer_runs_only_while_the_window_is_not_active) {
    Start(Active, "here");
    // Start ends by activating the window, so the timer must be off before the first step.
    EXPECT_FALSE(display.timerOn);
    Step("leave");
    EXPECT_TRUE(display.timerOn);
    Step("return");
    EXPECT_FALSE(display.timerOn);
}

// A rule that sent the chosen status with its own description: when its
// program ends nothing is sent, but the chosen description is in force again
// for whatever goes out next.
TEST_F(StatusOnLan, a_rule_with_the_chosen_status_gives_back_the_chosen_description_when_it_ends) {
    modes->Rules = kGameRules;
    Start(DoNotDisturb, "busy");
    for (const char* step : {"run:game.exe", "leave", "tick", "stop", "tick"}) Step(step);
    // Leaving from 4 sends nothing, so the rule's message is the first one bob hears, and it must
    // also be the last.
    EXPECT_EQ(heard, std::vector<std::string>{"4/Playing"});
    // Asked of the session directly, because bob is sent nothing when the text goes back from
    // Playing to busy.
    EXPECT_EQ(session->StatusText(), "busy");
}

TEST_F(StatusOnLan, last_rule_program_is_the_rule_applied_last_and_stays) {
    modes->Rules = kGameRules;
    Start(Active, "here");
    EXPECT_EQ(modes->LastRuleProgram(), "");
    for (const char* step : {"run:GAME.EXE", "leave", "tick", "stop", "tick"}) Step(step);
    // Gives the name as the rule spells it, not GAME.EXE as the program runs.
    EXPECT_EQ(modes->LastRuleProgram(), "game.exe");
}

// The check every 10 s reads the process list only when a usable rule can
// match: with no rules (the shipped default) it reads nothing.
TEST_F(StatusOnLan, the_process_list_is_read_only_when_a_rule_needs_it) {
    int listed = 0;
    modes->RunningPrograms = [&] { ++listed; return running; };
    Start(Active, "");
    // The second list has lines but no usable rule: one blank code, one description and the code
    // x. Testing for an empty list alone would therefore not be enough to skip the read.
    for (const std::vector<IniKeyValue>& rules :
         {std::vector<IniKeyValue>{}, {{"game.exe", ""}, {"Descr_game.exe", "Playing"}, {"tool", "x"}}}) {
        modes->Rules = rules;
        modes->CheckProgramRules();
    }
    EXPECT_EQ(listed, 0);
    modes->Rules = kGameRules;
    modes->CheckProgramRules();
    modes->CheckProgramRules();
    // Nothing is cached between checks: two checks with a usable rule read the list twice.
    EXPECT_EQ(listed, 2);
}

TEST_F(StatusOnLan, menu_lists_1_4_5_with_the_chosen_one_checked_and_described) {
    Start(DoNotDisturb, "busy");
    // Building the menu also shows the icon of the chosen status, so the icons from the start must
    // go for the last check to find exactly one.
    display.icons.clear();
    const std::vector<StatusMenuItem> menu = modes->StatusMenu();
    const std::vector<StatusMenuItem> expected = {
        {Active, "Online", StatusIconIndex(Active), false},
        {DoNotDisturb, "Do not disturb (busy)", StatusIconIndex(DoNotDisturb), true},
        {Offline, "Offline", StatusIconIndex(Offline), false},
    };
    EXPECT_EQ(menu, expected);
    EXPECT_EQ(display.icons, std::vector<int>{StatusIconIndex(DoNotDisturb)});
}

TEST_F(StatusOnLan, menu_leaves_out_a_blank_description_with_its_brackets) {
    Start(Active, " ");
    // Text made of blanks alone counts as no description, but blanks around a word are kept: "
    // away " gives "Offline ( away )". The rows share one session, so each must also replace the
    // description left by the row before.
    const struct {
        PeerStatus status;
        std::string answer;  // what the input box gives for 4 and 5
        std::string checked;
    } cases[] = {
        {Active, "", "Online"},
        {DoNotDisturb, "", "Do not disturb"},
        {DoNotDisturb, "   ", "Do not disturb"},
        {Offline, " away ", "Offline ( away )"},
        {Offline, " ", "Offline"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, StatusCode(c.status)) + "[" + c.answer + "]");
        modes->PickStatus(c.status, [&c](const InputPrompt&) -> std::optional<std::string> { return c.answer; });
        // Gathers all checked items, so a second check mark or a missing one fails just like a
        // wrong caption.
        std::vector<std::string> checked;
        for (const StatusMenuItem& item : modes->StatusMenu())
            if (item.Checked) checked.push_back(item.Caption);
        EXPECT_EQ(checked, std::vector<std::string>{c.checked});
    }
}

TEST_F(StatusOnLan, the_input_box_offers_state4_and_state5_and_a_cancel_keeps_the_offer) {
    Start(Active, "here");
    std::vector<InputPrompt> asked;
    const auto answer = [&](std::optional<std::string> a) {
        // Builds an input box that notes its prompt and then replies. The reply is captured by
        // value because the lambda outlives this call, asked by reference because the three picks
        // share it.
        return [&asked, a](const InputPrompt& p) { asked.push_back(p); return a; };
    };
    modes->PickStatus(DoNotDisturb, answer(std::nullopt));       // the catalogue's default
    modes->PickStatus(Offline, answer("out for lunch"));
    modes->PickStatus(Offline, answer(std::nullopt));       // offers the last answer
    lan.RunFor(200);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0], (InputPrompt{"Status", "Do not disturb", "Busy"}));
    EXPECT_EQ(asked[1].Initial, "Away");
    EXPECT_EQ(asked[2].Initial, "out for lunch");
    // A cancel does not call off the pick: the status is sent with the text on offer, so the first
    // pick gives 4/Busy. The third is sent as well, although neither status nor text has changed.
    EXPECT_EQ(heard, (std::vector<std::string>{"4/Busy", "5/out for lunch", "5/out for lunch"}));
    // The catalogue's text is stored even though the user cancelled, just as a typed answer is for
    // state5.
    EXPECT_EQ(IniFile(ini()).Document().ReadString("Main", "state4", ""), "Busy");
    EXPECT_EQ(IniFile(ini()).Document().ReadString("Main", "state5", ""), "out for lunch");
    EXPECT_EQ(modes->ChosenDescr(), "out for lunch");
    EXPECT_EQ(display.icons.back(), StatusIconIndex(Offline));
}

TEST_F(StatusOnLan, a_description_too_long_for_one_datagram_is_kept_and_sent_cut) {
    Start(Active, "here");
    modes->PickStatus(DoNotDisturb, [](const InputPrompt&) { return std::string(3000, 'x'); });
    lan.RunFor(200);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].rfind("4/xxx", 0), 0u);
    EXPECT_LT(heard[0].size(), 2048u);
    EXPECT_EQ(modes->ChosenStatus(), DoNotDisturb);
    // Only the message is shortened; the session keeps all 3000 characters.
    EXPECT_EQ(session->StatusText(), std::string(3000, 'x'));
}

TEST_F(StatusOnLan, a_chosen_2_is_saved_as_1) {
    Start(Active, "here");
    Step("leave");
    EXPECT_EQ(modes->ChosenStatus(), Away);
    // Away came from losing the window, not from a pick, so the value to save goes back to Active.
    EXPECT_EQ(modes->StatusToSave(), Active);
}

// The program rules over a /proc tree of the same shape: exe links (their
// targets need not exist) and comm files where no link can be read.
TEST_F(StatusOnLan, program_rules_read_a_proc_tree) {
    namespace fs = std::filesystem;
    TempFolder proc;
    const auto process = [&](const std::string& pid, const std::string& exe, const std::string& comm) {
        fs::create_directories(proc.File(pid));
        // Without an exe the link is left out, so the name can only come from comm.
        if (!exe.empty()) fs::create_symlink(exe, proc.File(pid + "/exe"));
        proc.Write(pid + "/comm", comm + "\n");
    };
    process("1", "/sbin/init", "systemd");
    process("815", "/usr/lib/firefox-esr/firefox-esr (deleted)", "firefox-esr");
    process("4242", "", "kworker/0:1");
    process("10", "/usr/games/Tetris", "tetris-main");
    fs::create_directories(proc.File("self"));
    proc.Write("uptime", "1 1\n");
    // The order is by process number, 1, 10, 815, 4242; sorting as text would put 4242 before 815.
    // The link's file name wins over comm, giving init and not systemd, and the " (deleted)" mark
    // is cut off. self and uptime are not process numbers and are skipped.
    EXPECT_EQ(ListRunningPrograms(proc.Path()),
              (std::vector<std::string>{"init", "Tetris", "firefox-esr", "kworker/0:1"}));

    // Both programs run at first, and the last matching rule wins, so tetris sends 5. It has no
    // description line and goes out with "here". Descr_FIREFOX-ESR shows that description lines
    // ignore case too.
    modes->Rules = {{"firefox-esr", "4"}, {"Descr_FIREFOX-ESR", "browsing"}, {"tetris", "5"}};
    modes->RunningPrograms = [&] { return ListRunningPrograms(proc.Path()); };
    Start(Active, "here");
    Step("leave");
    Step("tick");
    EXPECT_EQ(heard, (std::vector<std::string>{"2/here", "5/here"}));
    // With Tetris gone the firefox-esr rule still matches, so the next check sends 4/browsing.
    // Once that program is gone as well, the check falls back to 2/here.
    fs::remove_all(proc.File("10"));
    Step("tick");
    fs::remove_all(proc.File("815"));
    Step("tick");
    EXPECT_EQ(heard, (std::vector<std::string>{"2/here", "5/here", "4/browsing", "2/here"}));
    // A folder that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(ListRunningPrograms(proc.File("missing")).empty());

    // The machine's own /proc lists this test among the running programs.
    const std::string self = fs::read_symlink("/proc/self/exe").filename().string();
    const std::vector<std::string> real = ListRunningPrograms();
    // Looks for this one name only, since whatever else is running differs from machine to
    // machine.
    EXPECT_NE(std::find(real.begin(), real.end(), self), real.end());
}

} // namespace
} // namespace kelvo
