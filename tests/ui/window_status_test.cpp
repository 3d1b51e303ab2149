#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "chat/ChatSession.h"
#include "chat/SoundNotifier.h"
#include "net/ProtocolEngine.h"
#include "platform/IniFile.h"
#include "ui/ImageList.h"
#include "ui/InputBox.h"
#include "ui/WindowParts.h"
#include "ui/WindowStatus.h"
#include "window_fixture.h"

namespace kelvo {
namespace {

using testing::WindowOnLan;

// Each status's sound set is told apart by its "mark" row and its mute row.
constexpr const char* kSoundSets =
    "[SOUNDS]\r\nmark=start\r\nmute=0\r\n"
    "[SOUNDS0]\r\nmark=0\r\nmute=0\r\n"
    "[SOUNDS1]\r\nmark=1\r\nmute=1\r\n"
    "[SOUNDS2]\r\nmark=2\r\n";

// ann's window on the simulated LAN; bob records each status of ann's he
// hears as "status/description". Steps, one letter each:
//   d/a  the focus goes to another program / comes back to the window
//   m    the focus goes to another program while the window is minimised
//   M    the focus goes to another program, then the window is minimised
//   o/x  the settings dialog opens (and takes the focus) / closes, the
//        focus going back to the window
//   i    a pick of 4 whose input box takes the focus and is answered
//        "typed" with keys
//   t    the rule timer ticks (only while it runs)
//   s/S  the screen saver starts / ends
//   g/G  the program "game" starts / ends
//   4/5/1  a pick in the status menu (4 and 5 answered "busy")
//   c    a pick of 4 whose input box is cancelled
class WindowStatusTest : public ::testing::Test, public WindowOnLan {
protected:
    void StartWith(const std::string& main, const std::string& states = "") {
        WriteIni(std::string(kSoundSets) + "[Main]\r\nMyName=ann\r\nLanguage=english.lng\r\n" + main + "[STATES]\r\n" + states);
        bob = &AddPeer("bob", "192.0.2.2");
        bob->OnEvent = [this](const EngineEvent& event) {
            const auto* changed = std::get_if<PeerStatusChanged>(&event);
            if (changed && changed->Peer.Nick == "ann")
                heard.push_back(std::string(1, StatusCode(changed->Peer.Status)) + "/" + changed->Peer.StatusText);
        };
        ASSERT_TRUE(Start());
        Status().Ask = [this](const InputPrompt& prompt) -> std::optional<std::string> {
            offered.push_back(prompt.Initial);
            if (cancel) return std::nullopt;
            return std::string("busy");
        };
        // Whatever the offscreen platform did on showing is not the test's.
        QApplication::processEvents();
        lan.RunFor(100);
        heard.clear();
    }
    WindowStatus& Status() { return *window->Parts().Status; }
    void AnswerInputBoxWithKeys() {
        Status().Ask = InputBoxOver(*window);
        QTimer keys;
        int waited = 0;
        QObject::connect(&keys, &QTimer::timeout, [this, &keys, &waited] {
            auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (!box) return;
            auto* edit = box->findChild<QLineEdit*>();
            // Offscreen, a loaded machine may leave the new box without the
            // focus a desktop gives it: after a while, type into it as it is.
            QWidget* typing = QApplication::focusWidget();
            if (!typing && ++waited < 100) return;
            if (!typing) typing = edit;
            if (!typing) return;
            keys.stop();
            // The desktop gives the focus back to the window.
            QObject::connect(box, &QDialog::finished, window.get(), [this] { FocusWindow(); });
            QTest::keyClick(typing, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(typing, "typed");
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : typing, Qt::Key_Return);
        });
        keys.start(10);
        Pick('4');
        QApplication::processEvents();
    }
    void Pick(char code) {
        QMenu& menu = *window->Parts().StatusMenu;
        emit menu.aboutToShow();
        for (QAction* action : menu.actions())
            if (action->data().toChar() == QChar::fromLatin1(code)) action->trigger();
        QApplication::processEvents();  // the pick is queued behind the menu
    }
    void Run(const std::string& steps) {
        for (char step : steps) {
            switch (step) {
            case 'd': FocusElsewhere(); break;
            case 'a': FocusWindow(); break;
            case 'm':
                window->showMinimized();
                FocusElsewhere();
                break;
            case 'M':
                FocusElsewhere();
                window->showMinimized();
                break;
            case 'o':
                Find<QToolButton>("SettingsButton")->click();
                QApplication::processEvents();
                break;
            case 'x':
                window->Parts().SettingsDialog->close();
                FocusWindow();
                break;
            case 'i': AnswerInputBoxWithKeys(); break;
            case 't':
                if (Status().RuleTimerRunning()) Status().Modes().CheckProgramRules();
                break;
            case 's': Status().Modes().ScreenSaver(true); break;
            case 'S': Status().Modes().ScreenSaver(false); break;
            case 'g': running = {"game"}; break;
            case 'G': running.clear(); break;
            case 'c':
                cancel = true;
                Pick('4');
                cancel = false;
                break;
            default: Pick(step); break;
            }
            lan.RunFor(100);
        }
    }
    std::string SoundMark() const {
        for (const IniKeyValue& row : window->Parts().Sounds->Sounds)
            if (row.first == "mark") return row.second;
        return "";
    }

    sim::SimHost* bob = nullptr;
    std::vector<std::string> heard;
    std::vector<std::string> offered;
    bool cancel = false;
};

struct StatusCase {
    const char* name;
    const char* main;    // more of section Main
    const char* states;  // section StatusRules
    const char* steps;
    std::vector<std::string> heard;
    char chosen;  // the code of the status chosen at the end
    const char* soundMark;
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

const StatusCase kCases[] = {
    {"leaving_1_sends_2_and_returning_1", "", "", "da", {"2/ ", "1/ "}, '1', "0"},
    {"leaving_4_sends_nothing_returning_resends_it_with_its_set", "MyState=4\r\nMyStateDescr=away\r\n", "", "da",
     {"4/away"}, '4', "1"},
    {"a_running_program_sets_its_rule_once_then_the_chosen_comes_back", "", "game=4\r\nDescr_game=Playing\r\n",
     "gdttGt", {"2/ ", "4/Playing", "2/ "}, '2', "1"},
    {"no_rule_checks_while_active", "", "game=4\r\n", "gt", {}, '1', "0"},
    // The saver's lock takes the focus; the user comes back to the window.
    {"screen_saver_sends_3_and_coming_back_the_chosen_again", "", "", "sda", {"3/ ", "1/ "}, '1', "0"},
    {"screen_saver_ending_over_the_active_window_sends_the_chosen_again", "", "", "sS", {"3/ ", "1/ "}, '1', "0"},
    {"screen_saver_keeps_a_chosen_4", "MyState=4\r\nMyStateDescr=away\r\n", "", "s", {}, '4', "1"},
    {"minimised_counts_as_active", "", "", "dm", {"2/ ", "1/ "}, '1', "0"},
    {"minimised_after_losing_the_activation_counts_as_active", "", "", "M", {"2/ ", "1/ "}, '1', "0"},
    {"pick_4_sends_it_with_the_answer_and_its_set", "", "", "4", {"4/busy"}, '4', "1"},
    {"pick_5_then_back_to_1", "", "", "51", {"5/busy", "1/ "}, '1', "0"},
    {"cancelled_pick_keeps_state4", "state4=earlier\r\n", "", "c", {"4/earlier"}, '4', "1"},
    // The program's own windows are not another program: only leaving the
    // program (here from the open dialog) and coming back are heard.
    {"the_settings_dialog_keeps_the_status_leaving_it_for_another_program_does_not",
     "", "", "oxodax", {"2/ ", "1/ "}, '1', "0"},
    {"an_input_box_sends_only_the_picked_status", "", "", "i", {"4/typed"}, '4', "1"},
};

class StatusCases : public WindowStatusTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusCases, sends_chooses_and_loads_the_set) {
    const StatusCase& c = GetParam();
    StartWith(c.main, c.states);
    Run(c.steps);
    EXPECT_EQ(heard, c.heard);
    EXPECT_EQ(StatusCode(Status().Modes().ChosenStatus()), c.chosen);
    EXPECT_EQ(SoundMark(), c.soundMark);
}

INSTANTIATE_TEST_SUITE_P(Window, StatusCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowStatusTest, the_menu_offers_1_4_5_with_the_chosen_one_checked_and_described) {
    StartWith("MyState=4\r\nMyStateDescr=away\r\n");
    QMenu& menu = *window->Parts().StatusMenu;
    emit menu.aboutToShow();
    std::vector<std::string> items;
    for (QAction* action : menu.actions())
        items.push_back(ToCp1251(action->text()) + (action->isChecked() ? " *" : "") +
                        (action->icon().isNull() ? " no icon" : ""));
    EXPECT_EQ(items, (std::vector<std::string>{"Online", "Do not disturb (away) *", "Offline"}))
        << "english.lng expected";
}

TEST_F(WindowStatusTest, a_pick_keeps_its_answer_for_next_time_and_the_save_takes_the_chosen_status) {
    StartWith("");
    Run("5");
    Run("1");
    Run("5");
    EXPECT_EQ(offered, (std::vector<std::string>{"Not here", "busy"}));
    EXPECT_EQ(IniFile(folder.File("chat.ini")).Document().ReadString("Main", "state5", ""), "busy");
    // The mute button follows the set: SOUNDS2 has no mute row.
    EXPECT_TRUE(Find<QToolButton>("SoundButton")->icon().isNull());

    Run("d");  // 5 stays: nothing to save but 5 and its description
    window->close();
    const IniDocument saved = IniFile(folder.File("chat.ini")).Document();
    EXPECT_EQ(saved.ReadString("Main", "MyState", ""), "5");
    EXPECT_EQ(saved.ReadString("Main", "MyStateDescr", ""), "busy");
}

TEST_F(WindowStatusTest, a_status_without_its_sounds_in_chat_ini_keeps_the_sounds_in_force) {
    WriteIni("[SOUNDS]\r\nmark=start\r\nmute=0\r\n[SOUNDS1]\r\n[Main]\r\nMyName=ann\r\nLanguage=english.lng\r\n");
    ASSERT_TRUE(Start());
    Status().Ask = [](const InputPrompt&) -> std::optional<std::string> { return "busy"; };
    Run("da4");
    EXPECT_EQ(SoundMark(), "start");
    EXPECT_EQ(window->Parts().Sounds->CurrentMuteIcon(), SoundNotifier::MuteIcon::SoundOn);
}

// The mute button at start and after a click, by the sound list's mute line.
struct MuteCase {
    const char* name;
    const char* muteLine;
    ButtonPicture atStart, afterClick;
};
const MuteCase kMuteCases[] = {
    {"muted", "mute=1\r\n", ButtonPicture::SoundMuted, ButtonPicture::SoundOn},
    {"sound_on", "mute=0\r\n", ButtonPicture::SoundOn, ButtonPicture::SoundMuted},
    // Sounds on at start; the start-up's first sound event gives the fresh
    // list its mute=0, which the click then toggles.
    {"no_line", "", ButtonPicture::SoundOn, ButtonPicture::SoundMuted},
};

class MuteButton : public WindowStatusTest, public ::testing::WithParamInterface<MuteCase> {
protected:
    qint64 Key(ButtonPicture picture) const { return window->Parts().Images.Button(picture).cacheKey(); }
};

TEST_P(MuteButton, shows_the_mute_line_at_start_and_after_a_click) {
    const MuteCase& c = GetParam();
    WriteIni(std::string("[SOUNDS]\r\n") + c.muteLine + "[Main]\r\nMyName=ann\r\nLanguage=english.lng\r\n");
    ASSERT_TRUE(Start());
    QToolButton& mute = *Find<QToolButton>("SoundButton");
    EXPECT_EQ(mute.icon().cacheKey(), Key(c.atStart));
    mute.click();
    EXPECT_EQ(mute.icon().cacheKey(), Key(c.afterClick));
}

INSTANTIATE_TEST_SUITE_P(MuteLine, MuteButton, ::testing::ValuesIn(kMuteCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kelvo
