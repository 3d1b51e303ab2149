/*
 * Runs the main window on the simulated LAN and checks what hiding, showing, activation and the
 * program menu do to it. A test first calls StartWith, which writes chat.ini, starts bob and then
 * opens the window. After that it drives the window directly, or sends chat through bob's engine
 * and lets lan.RunFor deliver it. The menu's effects on the outside go through replaceable
 * callbacks such as Tell, AskYesNo, StartUpdate and ShowNotice, so tests put in lambdas that
 * record the calls in local vectors.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>

#include "chat/NetworkStartup.h"
#include "chat/WindowState.h"
#include "net/ProtocolEngine.h"
#include "platform/IniFile.h"
#include "ui/ProgramMenu.h"
#include "window_fixture.h"

namespace kelvo {
namespace {

using testing::WindowOnLan;

class WindowStateTest : public ::testing::Test, public WindowOnLan {
protected:
    // The text in main lands at the end of [Main], so each line in it needs its own \r\n.
    // ASSERT_TRUE compiles only in a function returning void, so bob is handed over through the
    // member.
    void StartWith(const std::string& main = "") {
        WriteIni("[Main]\r\nMyName=ann\r\nLanguage=english.lng\r\n" + main);
        bob = &AddPeer("bob", "192.0.2.2");
        ASSERT_TRUE(Start());
    }
    // Parses chat.ini from the disk on each call, so it shows what the window has already written,
    // not what it holds in memory.
    std::string StartHiddenInFile() const {
        return IniFile(folder.File("chat.ini")).Document().ReadString("Main", "StartHidden", "");
    }
    // Puts a plain QDialog where the window keeps its settings dialog. The window is its parent
    // and so deletes it at the latest with itself; show() does not block, so the test goes on.
    QDialog& OpenDialog() {
        auto* dialog = new QDialog(window.get());
        window->Parts().SettingsDialog = dialog;
        dialog->show();
        return *dialog;
    }
    // Null until StartWith has run.
    sim::SimHost* bob = nullptr;
};

TEST_F(WindowStateTest, lines_arriving_while_hidden_appear_in_order_when_shown) {
    StartWith();
    window->hide();
    for (const char* line : {"first", "second", "third"}) bob->Engine().SendChatLine("Main", line, "192.0.2.255");
    lan.RunFor(100);
    // The lines have reached the host by now, so their absence from the view comes from the window
    // being hidden.
    EXPECT_EQ(View().Text().find("first"), std::string::npos);
    window->show();
    const std::string shown = View().Text();
    const auto first = shown.find("bob: first"), second = shown.find("bob: second"), third = shown.find("bob: third");
    // Only the last line needs this check: npos is the largest size_t, so a missing first or
    // second line already fails one of the comparisons below, while a missing third would pass
    // them.
    ASSERT_NE(third, std::string::npos) << shown;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
}

TEST_F(WindowStateTest, hiding_closes_the_settings_dialog_unless_the_exit_button_was_pressed) {
    StartWith();
    OpenDialog();
    window->hide();
    EXPECT_EQ(window->Parts().SettingsDialog, nullptr);

    window->show();
    // The first dialog is gone from the window's parts, so the second half needs a new one. The
    // exit button has to be clicked before the hide, as that order is what keeps the dialog.
    QDialog& dialog = OpenDialog();
    Find<QToolButton>("ExitButton")->click();
    window->hide();
    EXPECT_EQ(window->Parts().SettingsDialog, &dialog);
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(WindowStateTest, start_hidden_follows_the_activation_between_the_programs_windows) {
    StartWith();
    QDialog& dialog = OpenDialog();
    // The main window is made active first, so that the next call takes the activation away from
    // it. The file is read after each change without closing the window: the value has to be
    // written at once.
    QApplication::setActiveWindow(window.get());
    QApplication::setActiveWindow(&dialog);
    EXPECT_EQ(StartHiddenInFile(), "1");
    QApplication::setActiveWindow(window.get());
    EXPECT_EQ(StartHiddenInFile(), "0");
}

TEST_F(WindowStateTest, without_a_tray_a_hidden_start_is_shown_and_says_so) {
    StartWith("StartHidden=1\r\n");
    EXPECT_FALSE(window->StartHidden());
    EXPECT_NE(PageText(ChannelStore(), "#").find("The desktop shows no tray icons"), std::string::npos);
}

TEST_F(WindowStateTest, the_program_menu_has_its_entries_in_order_and_answers_them) {
    StartWith();
    ProgramMenu& program = *window->Parts().Program;
    std::vector<std::string> entries;
    for (QAction* action : program.Menu().actions())
        entries.push_back(action->isSeparator() ? "-" : ToCp1251(action->text()));
    EXPECT_EQ(entries, (std::vector<std::string>{"About", "Help", "Update Kelvo", "-", "Restore", "Exit"}));

    std::vector<std::string> told;
    program.Tell = [&](const std::string&, const std::string& text) { told.push_back(text); };
    program.Run(ProgramCommand::About);
    // A copy outside its own folder (the test's) is the package manager's.
    program.Run(ProgramCommand::Update);
    EXPECT_EQ(told, (std::vector<std::string>{KelvoVersionText(), "Kelvo is updated by the system's package manager"}));
    EXPECT_FALSE(window->Parts().StateRules->Exiting());

    window->hide();
    program.Run(ProgramCommand::Restore);
    EXPECT_TRUE(window->isVisible());

    // The spy counts only signals emitted after its construction, so it has to exist before Exit
    // runs.
    QSignalSpy closed(window.get(), &MainWindow::Closed);
    program.Run(ProgramCommand::Exit);
    EXPECT_TRUE(window->Parts().StateRules->Exiting());
    EXPECT_EQ(closed.count(), 1);
}

// Help opens the page of the user's language from the program folder.
TEST_F(WindowStateTest, help_opens_the_program_folders_page_in_the_users_language) {
    StartWith();
    std::filesystem::create_directory(folder.File("help"));
    folder.Write("help/help_en.html", "<html></html>");
    window->Parts().Program->Run(ProgramCommand::Help);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toLocalFile().toStdString(), folder.File("help/help_en.html"));
}

// A portable copy asks first; No starts nothing; a start that fails leaves
// the window running as before (hiding it still hides it); only a started
// update closes it for good.
struct UpdateCase {
    const char* name;
    bool yes;
    // What the replaced StartUpdate returns. The "no" case holds Started here and still expects no
    // exit, since with zero starts the value is never handed over.
    SelfUpdateStatus status;
    int starts;
    std::vector<std::string> told;  // catalogue keys
    bool exiting;
};

// WindowStateTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class UpdateAnswers : public WindowStateTest, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(UpdateAnswers, only_a_started_update_closes_the_window) {
    const UpdateCase& c = GetParam();
    StartWith();
    ProgramMenu& program = *window->Parts().Program;
    const MessageCatalogue& texts = window->Parts().Catalogue;
    std::vector<std::string> told, asked;
    int starts = 0;
    // Makes the program take this copy for one that updates itself; without it Update would only
    // tell about the package manager.
    program.UpdatesItselfHere = [](const std::string&) { return true; };
    program.Tell = [&](const std::string&, const std::string& text) { told.push_back(text); };
    program.AskYesNo = [&](const std::string&, const std::string& question) {
        asked.push_back(question);
        return c.yes;
    };
    program.StartUpdate = [&](const SelfUpdateRequest& request) {
        ++starts;
        EXPECT_EQ(request.ProgramFolder, folder.Path());
        return SelfUpdateResult{c.status, {}, {}};
    };
    QSignalSpy closed(window.get(), &MainWindow::Closed);
    program.Run(ProgramCommand::Update);
    EXPECT_EQ(asked, std::vector<std::string>{texts.Text("ConfirmUpdate")});
    EXPECT_EQ(starts, c.starts);
    std::vector<std::string> expectedTold;
    for (const std::string& key : c.told) expectedTold.push_back(texts.Text(key));
    EXPECT_EQ(told, expectedTold);
    EXPECT_EQ(window->Parts().StateRules->Exiting(), c.exiting);
    EXPECT_EQ(closed.count(), c.exiting ? 1 : 0);
}

// In "no_server" the answer is yes, so StartUpdate runs once and returns NoServer; one text is
// told, and the window neither exits nor emits Closed.
INSTANTIATE_TEST_SUITE_P(Answers, UpdateAnswers,
                         ::testing::Values(UpdateCase{"no", false, SelfUpdateStatus::Started, 0, {}, false},
                                           UpdateCase{"no_server", true, SelfUpdateStatus::NoServer, 1,
                                                      {"UpdateNoServer"}, false},
                                           UpdateCase{"started", true, SelfUpdateStatus::Started, 1, {}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowStateTest, notices_come_only_while_the_window_is_not_active) {
    StartWith();
    std::vector<DesktopNotice> notices;
    window->Parts().Program->ShowNotice = [&](const DesktopNotice& n) { notices.push_back(n); };
    FocusWindow();
    bob->Engine().SendPrivate(ownHost->Engine().OwnNick(), "seen", "192.0.2.1");
    lan.RunFor(100);
    EXPECT_TRUE(notices.empty());
    FocusElsewhere();
    bob->Engine().SendPrivate(ownHost->Engine().OwnNick(), "<b>away</b>\r\nsecond line", "192.0.2.1");
    lan.RunFor(100);
    // An assertion, because the next lines index the first notice. The count of one also shows
    // that the message seen earlier was not announced late.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].Title, "bob");
    // The body is the message's first line only, with its tags left as plain characters.
    EXPECT_EQ(notices[0].Body, "<b>away</b>");
}

} // namespace
} // namespace kelvo
