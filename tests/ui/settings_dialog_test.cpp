#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>

#include "chat/ChatSession.h"
#include "chat/EventPresenter.h"
#include "chat/NetworkStartup.h"
#include "chat/SoundNotifier.h"
#include "net/PeerStatus.h"
#include "platform/IniFile.h"
#include "ui/ProgramMenu.h"
#include "ui/Properties.h"
#include "ui/WindowStatus.h"
#include "window_fixture.h"

namespace kelvo {
namespace {

using testing::WindowOnLan;

// The settings dialog opened from the window's settings button, with the
// desktop's autostart folder in the test's own folder.
class SettingsDialog : public ::testing::Test, public WindowOnLan {
protected:
    SettingsDialog() {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        if (old) oldConfig = old;
        hadConfig = old != nullptr;
        setenv("XDG_CONFIG_HOME", folder.File("config").c_str(), 1);
    }
    ~SettingsDialog() override {
        window.reset();
        if (hadConfig) setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
    }
    void Open(const std::string& main = "", const std::string& more = "") {
        StartWindow(main, more);
        OpenDialog();
    }
    void StartWindow(const std::string& main = "", const std::string& more = "") {
        WriteIni("[Main]\r\nMyName=ann\r\nLanguage=russian.lng\r\nAbout=hello\r\n" + main +
                 "[SOUNDS]\r\nmute=0\r\non_message=1\r\n[SOUNDS0]\r\nmute=0\r\non_message=1\r\n"
                 "[SOUNDS1]\r\nmute=1\r\non_message=0\r\n" + more);
        ASSERT_TRUE(Start());
    }
    void OpenDialog() {
        Find<QToolButton>("SettingsButton")->click();
        dialog = static_cast<Properties*>(window->Parts().SettingsDialog);
        ASSERT_NE(dialog, nullptr);
        dialog->AskSaveChanges = [this] { return saveAnswer; };
        dialog->Ask = [this](const InputPrompt&) -> std::optional<std::string> { return answer; };
    }
    template <class T>
    T& In(const char* name) const {
        T* found = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
    std::vector<std::string> Rows(const char* grid) const {
        std::vector<std::string> rows;
        const QTableWidget& t = In<QTableWidget>(grid);
        // The key chat.ini keeps, where the row shows a name for it.
        for (int i = 0; i < t.rowCount(); ++i) {
            const QVariant key = t.item(i, 0)->data(Qt::UserRole);
            rows.push_back(ToCp1251(key.isValid() ? key.toString() : t.item(i, 0)->text()) + "=" +
                           ToCp1251(t.item(i, 1)->text()));
        }
        return rows;
    }
    void Deactivate() {
        QEvent event(QEvent::WindowDeactivate);
        QApplication::sendEvent(dialog, &event);
    }
    IniDocument Saved() const { return IniFile(folder.File("chat.ini")).Document(); }
    std::string Entry() const { return folder.File("config") + "/autostart/kelvo.desktop"; }

    Properties* dialog = nullptr;
    bool saveAnswer = true;
    std::optional<std::string> answer;
    std::string oldConfig;
    bool hadConfig = false;
};

TEST_F(SettingsDialog, opens_on_the_mode_of_the_status_and_shows_the_sounds_in_force) {
    Open("MyState=4\r\nMyStateDescr=busy\r\n");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isModal());
    EXPECT_TRUE(In<QRadioButton>("DoNotDisturbModeButton").isChecked());
    // The grid shows the sounds in force, whichever set they came from.
    std::vector<std::string> inForce;
    for (const auto& [key, value] : window->Parts().Sounds->Sounds) inForce.push_back(key + "=" + value);
    inForce.push_back("mention_src=");  // there to be chosen before the first mention
    EXPECT_EQ(Rows("SoundTable"), inForce);
    // The same dialog comes back.
    dialog->hide();
    Find<QToolButton>("SettingsButton")->click();
    EXPECT_EQ(window->Parts().SettingsDialog, dialog);
}

TEST_F(SettingsDialog, sound_edits_reach_the_sounds_in_force_only_for_the_hand_chosen_mode) {
    Open();
    QTableWidget& grid = In<QTableWidget>("SoundTable");
    grid.item(0, 1)->setText("1");  // mute, mode "active" = the chosen 1
    EXPECT_EQ(window->Parts().Sounds->CurrentMuteIcon(), SoundNotifier::MuteIcon::Muted);

    const std::vector<std::string> activeRows = Rows("SoundTable");
    const std::vector<IniKeyValue> inForce = window->Parts().Sounds->Sounds;
    ASSERT_EQ(activeRows.at(1), "on_message=1");

    In<QRadioButton>("OfflineModeButton").click();  // offline: SOUNDS2 is empty, so a copy
    EXPECT_EQ(Rows("SoundTable"), activeRows);
    EXPECT_EQ(Saved().ReadString("SOUNDS0", "mute", ""), "1");
    grid.item(1, 1)->setText("0");
    EXPECT_EQ(window->Parts().Sounds->Sounds, inForce);

    Deactivate();  // the shown mode's rows are kept
    EXPECT_EQ(Saved().ReadString("SOUNDS2", "on_message", ""), "0");
}

// The sound rows say what they are in the window's language; the key
// chat.ini keeps is the tip, and edits still reach it by that key.
TEST_F(SettingsDialog, sound_rows_show_the_events_names_and_keep_their_keys) {
    StartWindow();
    window->Parts().Sounds->Sounds = {{"mute", "0"},         {"on_join_network", "1"}, {"join_network_src", "j.wav"},
                                      {"on_confirm", "0"},   {"Mention_src", "m.wav"}, {"own_key", "x"}};
    OpenDialog();
    dialog->ApplyLanguage("english.lng");  // the rows are named again
    QTableWidget& grid = In<QTableWidget>("SoundTable");
    const std::pair<const char*, const char*> shown[] = {
        {"mute", "All sounds off (1/0)"},
        {"on_join_network", "A user joins the network: sound (1/0)"},
        {"join_network_src", "A user joins the network: file"},
        {"on_confirm", "A message delivered: sound (1/0)"},
        {"Mention_src", "Your nick in a channel: file"},
        {"own_key", "own_key"},  // a key without a name shows as it is
    };
    ASSERT_EQ(grid.rowCount(), 6);  // the mention's row was there already
    for (int row = 0; row < 6; ++row) {
        EXPECT_EQ(grid.item(row, 0)->text().toStdString(), shown[row].second);
        EXPECT_EQ(grid.item(row, 0)->toolTip().toStdString(), shown[row].first);
    }
    grid.item(1, 1)->setText("0");
    EXPECT_EQ(window->Parts().Sounds->Sounds.at(1), (IniKeyValue{"on_join_network", "0"}));
}

TEST_F(SettingsDialog, rules_and_bells_grids_add_move_and_delete) {
    Open("", "[STATES]\r\nstate4=away\r\n");
    dialog->ChooseProgram = [] { return std::string("/usr/lib/firefox-esr/firefox-esr"); };
    answer = "Browsing";
    In<QPushButton>("AddProgramButton").click();
    EXPECT_EQ(Rows("StatusRuleTable"),
              (std::vector<std::string>{"state4=away", "firefox-esr=4", "Descr_firefox-esr=Browsing"}));
    EXPECT_EQ(window->Parts().Status->Modes().Rules.size(), 3u);

    QTableWidget& rules = In<QTableWidget>("StatusRuleTable");
    rules.selectRow(1);
    In<QToolButton>("RuleUpButton").click();
    EXPECT_EQ(Rows("StatusRuleTable").front(), "firefox-esr=4");
    rules.selectRow(0);
    In<QPushButton>("DeleteRuleButton").click();
    EXPECT_EQ(Rows("StatusRuleTable"), (std::vector<std::string>{"state4=away"}));

    dialog->ChooseBell = [this] { return folder.File("sounds/message.wav"); };
    answer = "70000";  // wraps around
    In<QPushButton>("AddBellButton").click();
    EXPECT_EQ(Rows("BellTable"), (std::vector<std::string>{"4464=message.wav"}));
    In<QTableWidget>("BellTable").selectRow(0);
    In<QPushButton>("DeleteBellButton").click();
    EXPECT_TRUE(Rows("BellTable").empty());
}

TEST_F(SettingsDialog, leaving_asks_about_the_memo_and_saves_everything) {
    Open();
    In<QCheckBox>("MultiMessagesOffBox").click();
    QCheckBox& perPerson = In<QCheckBox>("ConversationPerPersonBox");
    EXPECT_TRUE(perPerson.isChecked());
    perPerson.click();
    EXPECT_FALSE(window->Parts().Presenter->Settings.ConversationPerPerson) << "the next message opens a page of its own";
    QPlainTextEdit& memo = In<QPlainTextEdit>("AboutMeEdit");
    memo.setPlainText("first line\nsecond line");
    saveAnswer = false;
    Deactivate();
    EXPECT_EQ(ToCp1251(memo.toPlainText()), "hello");
    EXPECT_EQ(Saved().ReadString("Main", "DesableMultiMessage", ""), "1");
    EXPECT_EQ(Saved().ReadString("Main", "ConversationPerPerson", ""), "0");

    memo.setPlainText("first line\nsecond line");
    saveAnswer = true;
    Deactivate();
    EXPECT_EQ(window->Parts().Session->AboutText(), "first line\r\nsecond line");
    EXPECT_NE(Saved().ReadString("Main", "About", ""), "hello");
}

// The page of neighbours checks each entry as it is added: a refused one
// says why and stays out; a usable one reaches the engine at once (with its
// host bits cleared), and chat.ini with the save. An entry chat.ini holds
// that fails the check shows in red and is not used.
TEST_F(SettingsDialog, the_network_page_checks_each_entry_and_hands_the_usable_ones_on) {
    Open("", "[Network]\r\nNeighbours=office.example\r\n");
    QListWidget& list = In<QListWidget>("NeighbourList");
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.item(0)->foreground().color(), QColor(Qt::red));
    EXPECT_TRUE(ownHost->Engine().Neighbours().empty());
    QLineEdit& entry = In<QLineEdit>("NeighbourEntry");
    QPushButton& add = In<QPushButton>("NeighbourAddButton");
    for (const char* refused : {"192.0.2.0/24", "fileserver", "10.0.0.0/4"}) {
        entry.setText(QString::fromLatin1(refused));
        add.click();
        EXPECT_EQ(entry.text(), QString::fromLatin1(refused));
        EXPECT_TRUE(In<QLabel>("NeighbourVerdict").text().contains(QString::fromLatin1(refused))) << refused;
    }
    entry.setText("198.51.100.7/24");
    QTest::keyClick(&entry, Qt::Key_Return);
    EXPECT_TRUE(entry.text().isEmpty());
    EXPECT_TRUE(In<QLabel>("NeighbourVerdict").text().isEmpty());
    EXPECT_EQ(window->Parts().Settings.Neighbours, (std::vector<std::string>{"office.example", "198.51.100.0/24"}));
    ASSERT_EQ(ownHost->Engine().Neighbours().size(), 1u);
    EXPECT_EQ(ownHost->Engine().Neighbours()[0].Text(), "198.51.100.0/24");
    Deactivate();
    EXPECT_EQ(Saved().ReadString("Network", "Neighbours", ""), "office.example,198.51.100.0/24");

    list.setCurrentRow(1);
    In<QPushButton>("NeighbourRemoveButton").click();
    EXPECT_TRUE(ownHost->Engine().Neighbours().empty());
    EXPECT_EQ(list.count(), 1);
}

// The box acts on the user's change, by the keyboard (Space on the focused
// box) as by the mouse.
TEST_F(SettingsDialog, autostart_follows_the_users_change_by_key_or_mouse) {
    Open("AutoStart=0\r\n");
    QCheckBox& box = In<QCheckBox>("AutoStartBox");
    EXPECT_FALSE(std::filesystem::exists(Entry()));
    QApplication::setActiveWindow(dialog);
    // The user shows the box's tab, then goes to the box.
    for (QWidget* part = &box; part; part = part->parentWidget())
        if (auto* pages = qobject_cast<QStackedWidget*>(part->parentWidget())) pages->setCurrentWidget(part);
    box.setFocus();
    ASSERT_EQ(QApplication::focusWidget(), &box);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_TRUE(box.isChecked());
    EXPECT_TRUE(std::filesystem::exists(Entry()));
    EXPECT_TRUE(window->Parts().Settings.AutoStart);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_FALSE(std::filesystem::exists(Entry()));
    EXPECT_FALSE(window->Parts().Settings.AutoStart);

    QTest::mouseClick(&box, Qt::LeftButton);  // on
    QApplication::processEvents();
    EXPECT_TRUE(window->Parts().Settings.AutoStart);
    EXPECT_TRUE(std::filesystem::exists(Entry()));
    QTest::mouseClick(&box, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(std::filesystem::exists(Entry()));
}

// Keeps the activation events from a window.
class ActivationMuffler : public QObject {
public:
    explicit ActivationMuffler(QWidget& window) : window_(window) { window.installEventFilter(this); }
    ~ActivationMuffler() override { window_.removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        return event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate;
    }

private:
    QWidget& window_;
};

// Opening the dialog changes nothing outside it: no autostart entry
// appears (whatever the setting), nothing goes to the network, and the
// setting itself is saved as it was (off unless chat.ini says on).
class SettingsDialogOpened : public SettingsDialog, public ::testing::WithParamInterface<bool> {};

TEST_P(SettingsDialogOpened, writes_no_autostart_entry_and_sends_nothing) {
    const bool autoStart = GetParam();
    ASSERT_FALSE(std::filesystem::exists(folder.File("config")));
    StartWindow(autoStart ? "AutoStart=1\r\n" : "");
    // What the window's status makes of the dialog taking the activation is
    // the activation's matter: here the window does not hear of it.
    ActivationMuffler muffler(*window);
    const std::size_t sentBefore = ownHost->Sent.size();
    OpenDialog();
    lan.RunFor(100);
    EXPECT_EQ(In<QCheckBox>("AutoStartBox").isChecked(), autoStart);
    dialog->close();
    Deactivate();
    lan.RunFor(100);
    Settle();

    EXPECT_FALSE(std::filesystem::exists(Entry()));
    EXPECT_EQ(Saved().ReadString("Main", "AutoStart", ""), autoStart ? "1" : "0");
    EXPECT_EQ(window->Parts().Session->OwnStatus(), PeerStatus::Active);
    EXPECT_EQ(ownHost->Sent.size(), sentBefore);
}

INSTANTIATE_TEST_SUITE_P(AutoStart, SettingsDialogOpened, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "on" : "off"); });

TEST_F(SettingsDialog, a_language_is_applied_to_both_windows_at_once_and_kept) {
    Open();
    EXPECT_EQ(In<QCheckBox>("ChannelNickLinksBox").text().toStdString(), "Подсветка ника в каналах");
    dialog->ApplyLanguage("english.lng");
    EXPECT_EQ(In<QCheckBox>("ChannelNickLinksBox").text().toStdString(), "Clickable nicks in channels");
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Chat settings");
    EXPECT_EQ(Find<QToolButton>("SettingsButton")->toolTip().toStdString(), "Settings (Alt+S)");  // with its key
    EXPECT_EQ(Saved().ReadString("Main", "Language", ""), "english.lng");
}

// The language menu names the languages; picking one relabels the whole
// window at once, the title and the user counter included.
TEST_F(SettingsDialog, the_language_menu_names_languages_and_a_pick_relabels_everything) {
    AddPeer("bob", "192.0.2.2");
    AddPeer("carol", "192.0.2.3");
    Open();
    lan.RunFor(1000);
    Settle();
    Channels().setCurrentIndex(0);  // the console: its title is the language's
    const QString version = QString::fromStdString(KelvoVersionText());
    ASSERT_EQ(window->windowTitle(), QStringLiteral("Консоль") + version);
    QAbstractButton& counter = *Find<QAbstractButton>("RefreshButton");
    ASSERT_EQ(counter.text(), QStringLiteral("Всего : 3"));

    In<QToolButton>("LanguageButton").click();
    QMenu& menu = dialog->LanguageMenu();
    QStringList names;
    QAction* english = nullptr;
    for (QAction* action : menu.actions()) {
        names << action->text();
        if (action->text() == QStringLiteral("English")) english = action;
        EXPECT_EQ(action->isChecked(), action->text() == QStringLiteral("Русский")) << action->text().toStdString();
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("English"), QStringLiteral("Русский")}));
    ASSERT_NE(english, nullptr);
    english->trigger();
    menu.close();

    EXPECT_EQ(window->windowTitle(), QStringLiteral("Console") + version);
    EXPECT_EQ(counter.text(), QStringLiteral("Total : 3"));
    EXPECT_EQ(Find<QToolButton>("MessageButton")->toolTip(), QStringLiteral("Send a message"));
    const QAction* exit = window->Parts().Program->Menu().findChild<QAction*>(QStringLiteral("ExitAction"));
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->text(), QStringLiteral("Exit"));
    EXPECT_EQ(In<QCheckBox>("AutoStartBox").text(), QStringLiteral("Start automatically when the session starts"));
    EXPECT_EQ(Saved().ReadString("Main", "Language", ""), "english.lng");

    // The status menu is filled in the new language when it opens.
    QMenu& statusMenu = *Find<QToolButton>("StatusButton")->menu();
    emit statusMenu.aboutToShow();
    ASSERT_FALSE(statusMenu.actions().isEmpty());
    EXPECT_EQ(statusMenu.actions().front()->text(), QStringLiteral("Online"));
}

} // namespace
} // namespace kelvo
