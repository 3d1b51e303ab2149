/*
 * Checks the editing rules behind the settings dialog: the sound grid, the program rules, the bell
 * list and the self-description memo. The rule and bell functions change a plain list of key and
 * value rows in place, with questions to the user answered from a script. The sound grid also
 * works on a chat.ini in a temporary folder, and its tests pass the engine status and the sounds
 * in force to its calls. The last test joins the parts in the order used on leaving the dialog:
 * the question about the memo, then the full save, whose file is read back.
 */
#include <gtest/gtest.h>

#include <deque>

#include "chat/BellListEdit.h"
#include "chat/MessageCatalogue.h"
#include "chat/SaveSettings.h"
#include "chat/SettingsDialogSave.h"
#include "chat/SoundGrid.h"
#include "chat/StatusRulesEdit.h"
#include "platform/IniFile.h"
#include "platform/temp_folder.h"

namespace kelvo {
namespace {

using Rows = std::vector<IniKeyValue>;

// Built on the first call and then shared by reference; it defines just the two captions that the
// input prompts are checked for.
const MessageCatalogue& Catalogue() {
    static const MessageCatalogue catalogue(
        IniDocument::Parse("[Project_Messages]\r\nDescr=Description\r\nNumBell=Bell number\r\n"));
    return catalogue;
}

// Answers the input box from a script; an empty optional is a cancel.
struct ScriptedAnswers {
    explicit ScriptedAnswers(std::deque<std::optional<std::string>> script) : answers(std::move(script)) {}
    std::deque<std::optional<std::string>> answers;
    std::vector<InputPrompt> asked;
    // The returned function points back to this object, so the object must outlive it, and
    // functions from several Ask calls use up the same script. It takes the front answer without a
    // check for an empty script, so a test must supply one answer for each question it causes.
    AskText Ask() {
        return [this](const InputPrompt& prompt) {
            asked.push_back(prompt);
            std::optional<std::string> a = answers.front();
            answers.pop_front();
            return a;
        };
    }
};

// --- sound grid --------------------------------------------------------------

class SoundGridTest : public ::testing::Test {
protected:
    SoundGridTest() : grid(folder.File("chat.ini")) {}
    // Opens the file anew on each call, so the tests compare what has reached the disk and not the
    // rows the grid still holds.
    Rows Section(const std::string& name) const { return IniFile(folder.File("chat.ini")).Document().SectionValues(name); }
    // ASSERT_TRUE needs a function that returns void, and a failed write ends this helper but not
    // the test that called it.
    void WriteSection(const std::string& name, const Rows& rows) {
        ASSERT_TRUE(SaveSoundSet(folder.File("chat.ini"), name, rows));
    }

    // Must stay declared before grid: members are built in this order, and the initialiser of grid
    // calls folder.File.
    TempFolder folder;
    SoundGrid grid;
    const Rows active = {{"mute", "0"}, {"on_message", "1"}, {"message_src", "msg.wav"}};
    const Rows busy = {{"mute", "1"}};
};

TEST_F(SoundGridTest, shown_on_the_mode_of_the_engine_status_with_the_sounds_in_force) {
    // Do-not-disturb is mode 1. SOUNDS1 has no rows yet, so the rows shown can come only from the
    // sounds passed in.
    grid.Show(PeerStatus::DoNotDisturb, active);
    EXPECT_EQ(grid.EditedMode(), 1);
    EXPECT_EQ(grid.Rows(), active);

    // Statuses without a mode keep the mode and show its own rows.
    WriteSection("SOUNDS1", busy);
    grid.Show(PeerStatus::Away, active);
    EXPECT_EQ(grid.EditedMode(), 1);
    EXPECT_EQ(grid.Rows(), busy);
}

TEST_F(SoundGridTest, switching_to_an_empty_mode_writes_the_left_mode_and_copies_its_rows) {
    // The fixture's rows are const, and the grid's calls may change the sounds in force, so the
    // test hands over a copy.
    Rows current = active;
    grid.Show(PeerStatus::Active, current);
    // The target SOUNDS2 is empty, so the grid goes on showing the rows of mode 0. They are
    // written to SOUNDS0 now, while SOUNDS2 stays empty until mode 2 is left.
    grid.SwitchMode(2, PeerStatus::Active, current);
    EXPECT_EQ(Section("SOUNDS0"), active);
    EXPECT_EQ(grid.EditedMode(), 2);
    EXPECT_EQ(grid.Rows(), active);
    EXPECT_TRUE(Section("SOUNDS2").empty());

    // The copy reaches SOUNDS2 at the next switch; a mode with rows shows them.
    WriteSection("SOUNDS1", busy);
    grid.SwitchMode(1, PeerStatus::Active, current);
    EXPECT_EQ(Section("SOUNDS2"), active);
    EXPECT_EQ(grid.Rows(), busy);
}

TEST_F(SoundGridTest, edits_reach_the_sounds_in_force_only_in_the_mode_chosen_by_hand) {
    Rows current = active;
    WriteSection("SOUNDS1", busy);
    grid.Show(PeerStatus::Active, current);

    Rows edited = active;
    edited[0].second = "1";
    // The active status belongs to mode 0, the mode being edited, so the edit counts as one to the
    // sounds in force and the call returns true.
    EXPECT_TRUE(grid.RowsEdited(edited, PeerStatus::Active, current));
    EXPECT_EQ(current, edited);

    grid.SwitchMode(1, PeerStatus::Active, current);
    // The grid edits mode 1 while the status still stands for mode 0, so the new row stays in the
    // grid and current keeps the earlier edit.
    EXPECT_FALSE(grid.RowsEdited({{"mute", "0"}}, PeerStatus::Active, current));
    EXPECT_EQ(current, edited) << "the do-not-disturb set is not in force";
    grid.SwitchMode(2, PeerStatus::Active, current);
    EXPECT_EQ(current, edited) << "leaving a mode not chosen by hand copies nothing";
    grid.SwitchMode(1, PeerStatus::Active, current);
    // Status and edited mode now agree on 1, which leaves the empty row list as the one reason for
    // the refusal.
    EXPECT_FALSE(grid.RowsEdited({}, PeerStatus::DoNotDisturb, current)) << "an empty grid copies nothing";
    EXPECT_EQ(current, edited);

    // Leaving the mode chosen by hand hands its rows to the sounds in force.
    EXPECT_TRUE(grid.RowsEdited({{"mute", "1"}, {"on_confirm", "0"}}, PeerStatus::DoNotDisturb, current));
    // The rows of the mode being left must end up in current, not those of mode 0 that the grid
    // shows next.
    grid.SwitchMode(0, PeerStatus::DoNotDisturb, current);
    EXPECT_EQ(current, (Rows{{"mute", "1"}, {"on_confirm", "0"}}));
}

TEST_F(SoundGridTest, leaving_the_dialog_keeps_edits_made_without_a_switch) {
    Rows current = active;
    WriteSection("SOUNDS2", busy);
    grid.Show(PeerStatus::Offline, current);
    grid.RowsEdited({{"mute", "0"}}, PeerStatus::Offline, current);
    // Offline is mode 2, so the edited row must replace the one written to SOUNDS2 above, with no
    // SwitchMode call to trigger the write.
    ASSERT_TRUE(grid.StoreShownMode());
    EXPECT_EQ(Section("SOUNDS2"), (Rows{{"mute", "0"}}));
}

TEST(SoundGridPickList, on_and_mute_rows_offer_1_and_0_file_rows_nothing) {
    using List = std::vector<std::string>;
    EXPECT_EQ(SoundGrid::PickList("mute"), (List{"1", "0"}));
    EXPECT_EQ(SoundGrid::PickList("on_chat_line"), (List{"1", "0"}));
    EXPECT_EQ(SoundGrid::PickList("chat_line_src"), List{});
    // The two mappings are checked at their edges: indexes run from 0 to 2, so 3 has no status,
    // and a status without a mode gives -1.
    EXPECT_EQ(SoundGrid::StatusOfModeIndex(2), PeerStatus::Offline);
    EXPECT_EQ(SoundGrid::StatusOfModeIndex(3), std::nullopt);
    EXPECT_EQ(SoundGrid::ModeIndexOfStatus(PeerStatus::ScreenSaver), -1);
}

// --- program rules -----------------------------------------------------------

TEST(StatusRulesEdit, adding_a_program_adds_its_rule_at_4_and_its_description) {
    Rows rules = {{"state4", "x"}};
    // The second answer is a cancel, which leaves the offered text in place: firefox-esr becomes
    // its own description.
    ScriptedAnswers box{{std::string("Playing"), std::nullopt, std::string("again")}};
    ASSERT_TRUE(AddProgramRule(rules, "/home/ann/Games/game.exe", Catalogue(), box.Ask()));
    ASSERT_TRUE(AddProgramRule(rules, "/usr/bin/firefox-esr", Catalogue(), box.Ask()));
    EXPECT_EQ(rules, (Rows{{"state4", "x"}, {"game.exe", "4"}, {"Descr_game.exe", "Playing"},
                           {"firefox-esr", "4"}, {"Descr_firefox-esr", "firefox-esr"}}));
    EXPECT_EQ(box.asked[0], (InputPrompt{"Description", "Description game.exe", "game.exe"}));

    // The same program again: its rows take the new values, no second pair.
    rules[1].second = "5";
    // Names match without regard to case. The row keeps its first spelling, game.exe, while its
    // value goes back from 5 to 4 and the description takes the third answer.
    ASSERT_TRUE(AddProgramRule(rules, "/opt/GAME.EXE", Catalogue(), box.Ask()));
    EXPECT_EQ(rules[1], (IniKeyValue{"game.exe", "4"}));
    EXPECT_EQ(rules[2], (IniKeyValue{"Descr_game.exe", "again"}));
    EXPECT_EQ(rules.size(), 5u);

    // A name chat.ini could not hold as a key is refused before asking.
    EXPECT_FALSE(AddProgramRule(rules, "/bin/a=b", Catalogue(), box.Ask()));
    EXPECT_FALSE(AddProgramRule(rules, "/bin/[x", Catalogue(), box.Ask()));
    EXPECT_EQ(rules.size(), 5u);
}

TEST(StatusRulesEdit, delete_takes_the_description_along_and_spares_state4_and_state5) {
    // The description stands two rows below its program and in capitals, so a delete has to find
    // it by name, ignoring case, and not by position.
    const Rows start = {{"state4", "a"}, {"game.exe", "4"}, {"state5", "b"}, {"Descr_GAME.EXE", "Playing"},
                        {"tool", "5"}};
    struct Case {
        int row;
        bool changed;
        Rows after;
    };
    // Deleting row 1 also removes row 3, its description, and leaves three rows. Deleting row 3
    // itself removes the description alone and keeps the rule. The valid rows are 0 to 4, so -1
    // and 5 change nothing.
    const Case cases[] = {
        {1, true, {{"state4", "a"}, {"state5", "b"}, {"tool", "5"}}},
        {4, true, {{"state4", "a"}, {"game.exe", "4"}, {"state5", "b"}, {"Descr_GAME.EXE", "Playing"}}},
        {3, true, {{"state4", "a"}, {"game.exe", "4"}, {"state5", "b"}, {"tool", "5"}}},
        {0, false, start},
        {2, false, start},
        {-1, false, start},
        {5, false, start},
    };
    for (const Case& c : cases) {
        Rows rules = start;
        EXPECT_EQ(DeleteProgramRule(rules, c.row), c.changed) << c.row;
        EXPECT_EQ(rules, c.after) << c.row;
    }
}

TEST(StatusRulesEdit, moves_stop_at_the_ends) {
    Rows rules = {{"a", "1"}, {"b", "4"}, {"c", "5"}};
    EXPECT_FALSE(MoveRuleUp(rules, 0));
    EXPECT_FALSE(MoveRuleDown(rules, 2));
    EXPECT_FALSE(MoveRuleUp(rules, -1));
    EXPECT_TRUE(MoveRuleDown(rules, 0));
    // Just the last move swapped rows. The full comparison would also reveal a refused move that
    // had changed the list.
    EXPECT_EQ(rules, (Rows{{"b", "4"}, {"a", "1"}, {"c", "5"}}));
    EXPECT_TRUE(MoveRuleUp(rules, 2));
    EXPECT_EQ(rules, (Rows{{"b", "4"}, {"c", "5"}, {"a", "1"}}));
}

TEST(StatusRulesEdit, pick_list_offers_status_codes_for_program_rows_only) {
    using List = std::vector<std::string>;
    // Program rows hold a status code, while the state4, state5 and Descr_ rows hold free text and
    // so get no list.
    EXPECT_EQ(RulePickList("game.exe"), (List{"1", "4", "5"}));
    EXPECT_EQ(RulePickList("state4"), List{});
    EXPECT_EQ(RulePickList("State5"), List{});
    EXPECT_EQ(RulePickList("Descr_game.exe"), List{});
}

// --- bells -------------------------------------------------------------------

TEST(BellListEdit, bell_numbers_are_one_to_five_digits_wrapped_to_16_bits) {
    // The length is judged before the value: 99999 has five digits and wraps to 99999 - 65536 =
    // 34463, but 123456 is refused outright. Leading zeros count as digits, so 00007 just fits.
    const std::pair<const char*, std::optional<std::uint16_t>> cases[] = {
        {"7", 7},          {"00007", 7},        {"65535", 65535},    {"65536", 0},
        {"99999", 34463},  {"", std::nullopt},  {"123456", std::nullopt}, {"-1", std::nullopt},
        {" 7", std::nullopt}, {"7a", std::nullopt}, {"1e3", std::nullopt},
    };
    for (const auto& [answer, number] : cases) EXPECT_EQ(ParseBellNumber(answer), number) << answer;
}

TEST(BellListEdit, the_file_is_named_alone_only_directly_in_the_sounds_folder) {
    // The second path shows that a dot component does not hide the sounds folder; a subfolder of
    // it does keep the full path. In the last case the eight UTF-8 bytes of the name become four.
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/kelvo/sounds/ring.wav", "ring.wav"},
        {"/opt/kelvo/./sounds/ring.wav", "ring.wav"},
        {"/opt/kelvo/sounds/old/ring.wav", "/opt/kelvo/sounds/old/ring.wav"},
        {"/home/ann/ring.wav", "/home/ann/ring.wav"},
        {"/opt/kelvo/sounds/\xd0\xb7\xd0\xb2\xd0\xbe\xd0\xbd.wav", "\xe7\xe2\xee\xed.wav"},  // Cyrillic, Windows-1251
    };
    for (const auto& [file, value] : cases) EXPECT_EQ(BellFileValue(file, "/opt/kelvo"), value) << file;
}

TEST(BellListEdit, empty_and_six_digit_answers_are_asked_again) {
    Rows bells = {{"1", "a.wav"}};
    // The third answer has five digits and wraps: 65543 - 65536 = 7, the number the new bell gets.
    ScriptedAnswers box{{std::string(""), std::string("123456"), std::string("65543")}};
    AddBell(bells, "/opt/kelvo/sounds/ring.wav", "/opt/kelvo", Catalogue(), box.Ask());
    EXPECT_EQ(bells, (Rows{{"1", "a.wav"}, {"7", "ring.wav"}}));
    ASSERT_EQ(box.asked.size(), 3u);
    for (const InputPrompt& p : box.asked) EXPECT_EQ(p, (InputPrompt{"Bell number", "Bell number", "0"}));

    // A cancel is the offered 0; a number given again takes the new file.
    ScriptedAnswers cancel{{std::nullopt, std::string("7")}};
    AddBell(bells, "/home/ann/horn.wav", "/opt/kelvo", Catalogue(), cancel.Ask());
    AddBell(bells, "/home/ann/bell.wav", "/opt/kelvo", Catalogue(), cancel.Ask());
    // The cancelled first call added horn.wav as bell 0 at the end; the second found 7 already
    // there and changed its file in place.
    EXPECT_EQ(bells, (Rows{{"1", "a.wav"}, {"7", "/home/ann/bell.wav"}, {"0", "/home/ann/horn.wav"}}));

    EXPECT_FALSE(DeleteBell(bells, -1));
    EXPECT_FALSE(DeleteBell(bells, 3));
    EXPECT_TRUE(DeleteBell(bells, 1));
    EXPECT_EQ(bells, (Rows{{"1", "a.wav"}, {"0", "/home/ann/horn.wav"}}));
}

// --- self-description and the save on leaving ---------------------------------

TEST(SelfDescription, yes_keeps_the_memo_no_restores_it_and_line_breaks_do_not_count) {
    struct Case {
        const char* memo;
        bool yes;
        MemoOutcome outcome;
        const char* after;
        bool asked;
    };
    // The memo may end its lines with LF, CR or CR LF while the stored text uses CR LF. Both are
    // compared in one form, so the last three cases are the same text: no question is asked and
    // the yes value plays no part.
    const Case cases[] = {
        {"new\nlines", true, MemoOutcome::Kept, "new\r\nlines", true},
        {"new\nlines", false, MemoOutcome::Restored, "old\r\ntext", true},
        {"old\ntext", true, MemoOutcome::Same, "old\r\ntext", false},
        {"old\r\ntext", false, MemoOutcome::Same, "old\r\ntext", false},
        {"old\rtext", false, MemoOutcome::Same, "old\r\ntext", false},
    };
    for (const Case& c : cases) {
        std::string about = "old\r\ntext";
        bool asked = false;
        EXPECT_EQ(CheckSelfDescription(c.memo, about, [&] { asked = true; return c.yes; }), c.outcome) << c.memo;
        EXPECT_EQ(about, c.after) << c.memo;
        EXPECT_EQ(asked, c.asked) << c.memo;
    }
}

TEST(SettingsDialogLeave, the_full_save_holds_the_kept_description_and_the_grid_its_section) {
    TempFolder folder;
    const std::string ini = folder.File("chat.ini");
    ChatSettings settings;
    settings.About = "old";
    settings.StatusRules = {{"game.exe", "4"}, {"Descr_game.exe", "Playing"}};
    settings.Bells = {{"7", "ring.wav"}};
    settings.AutoStart = false;
    SoundGrid grid(ini);
    std::vector<IniKeyValue> current = {{"mute", "0"}};
    grid.Show(PeerStatus::DoNotDisturb, current);
    // The status matches mode 1, so this edit changes both the grid and current, and the save
    // below picks it up from current.
    grid.RowsEdited({{"mute", "1"}}, PeerStatus::DoNotDisturb, current);

    std::vector<std::string> order;
    // The question has to come before the save, because the answer decides what settings.About
    // holds when the callback writes the whole file.
    const MemoOutcome outcome = SettingsDialogDeactivated(
        "line one\nline two", settings.About, [&] { order.push_back("asked"); return true; }, grid, [&] {
            order.push_back("saved");
            settings.Sounds = current;
            SaveSettings(ini, settings, PeerStatus::DoNotDisturb, true);
        });
    EXPECT_EQ(outcome, MemoOutcome::Kept);
    EXPECT_EQ(order, (std::vector<std::string>{"asked", "saved"}));

    const IniDocument saved = IniFile(ini).Document();
    // An ini value ends with its line, so the line break is stored as /n.
    EXPECT_EQ(saved.ReadString("Main", "About", ""), "line one/nline two");
    EXPECT_EQ(saved.ReadString("Main", "AutoStart", ""), "0");
    EXPECT_EQ(saved.SectionValues("STATES"), settings.StatusRules);
    EXPECT_EQ(saved.SectionValues("BELLS"), settings.Bells);
    // SOUNDS holds the sounds in force and SOUNDS1 the set of mode 1. They are equal here because
    // mode 1 was edited under its own status, and neither write may wipe out the other.
    EXPECT_EQ(saved.SectionValues("SOUNDS"), (Rows{{"mute", "1"}}));
    EXPECT_EQ(saved.SectionValues("SOUNDS1"), (Rows{{"mute", "1"}}));
}

} // namespace
} // namespace kelvo
