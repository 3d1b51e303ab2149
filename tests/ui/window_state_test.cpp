#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>

#include "chat/NetworkStartup.h"
#include "chat/WindowState.h"
#include "net/ukelvo.h"
#include "platform/IniFile.h"
#include "ui/ProgramMenu.h"
#include "window_fixture.h"

namespace kelvo {
namespace {

using testing::WindowOnLan;

class WindowStateTest : public ::testing::Test, public WindowOnLan {
protected:
    void StartWith(const std::string& main = "") {
        WriteIni("[Main]\r\nMyName=ann\r\nLanguage=english.lng\r\n" + main);
        bob = &AddPeer("bob", "192.0.2.2");
        ASSERT_TRUE(Start());
    }
    std::string StartHiddenInFile() const {
        return IniFile(folder.File("chat.ini")).Document().ReadString("Main", "StartHidden", "");
    }
    QDialog& OpenDialog() {
        auto* dialog = new QDialog(window.get());
        window->Parts().SettingsDialog = dialog;
        dialog->show();
        return *dialog;
    }
    sim::SimHost* bob = nullptr;
};

TEST_F(WindowStateTest, lines_arriving_while_hidden_appear_in_order_when_shown) {
    StartWith();
    window->hide();
    for (const char* line : {"first", "second", "third"}) bob->Engine().SendChatLine("Main", line, "192.0.2.255");
    lan.RunFor(100);
    EXPECT_EQ(View().Text().find("first"), std::string::npos);
    window->show();
    const std::string shown = View().Text();
    const auto first = shown.find("bob: first"), second = shown.find("bob: second"), third = shown.find("bob: third");
    ASSERT_NE(third, std::string::npos) << shown;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
}

TEST_F(WindowStateTest, hiding_closes_the_settings_dialog_unless_toolbutton7_was_pressed) {
    StartWith();
    OpenDialog();
    window->hide();
    EXPECT_EQ(window->Parts().SettingsDialog, nullptr);

    window->show();
    QDialog& dialog = OpenDialog();
    Find<QToolButton>("ToolButton7")->click();
    window->hide();
    EXPECT_EQ(window->Parts().SettingsDialog, &dialog);
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(WindowStateTest, start_hidden_follows_the_activation_between_the_programs_windows) {
    StartWith();
    QDialog& dialog = OpenDialog();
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
    EXPECT_EQ(entries, (std::vector<std::string>{"About", "Update Kelvo", "-", "Restore", "Exit"}));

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

    QSignalSpy closed(window.get(), &MainWindow::Closed);
    program.Run(ProgramCommand::Exit);
    EXPECT_TRUE(window->Parts().StateRules->Exiting());
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(WindowStateTest, notices_come_only_while_the_window_is_not_active) {
    StartWith();
    std::vector<DesktopNotice> notices;
    window->Parts().Program->ShowNotice = [&](const DesktopNotice& n) { notices.push_back(n); };
    QApplication::setActiveWindow(window.get());
    bob->Engine().SendPrivate(ownHost->Engine().OwnNick(), "seen", "192.0.2.1");
    lan.RunFor(100);
    EXPECT_TRUE(notices.empty());
    QApplication::setActiveWindow(nullptr);
    bob->Engine().SendPrivate(ownHost->Engine().OwnNick(), "<b>away</b>\r\nsecond line", "192.0.2.1");
    lan.RunFor(100);
    EXPECT_EQ(notices, (std::vector<DesktopNotice>{{"bob", "<b>away</b>"}}));
}

} // namespace
} // namespace kelvo
