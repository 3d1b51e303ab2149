#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include "chat/ChatScreen.h"
#include "chat/NetworkStartup.h"
#include "chat/OwnNickBox.h"
#include "chat/SoundNotifier.h"
#include "net/ProtocolEngine.h"
#include "platform/IniFile.h"
#include "ui/ImageList.h"
#include "window_fixture.h"

namespace kelvo {
namespace {

using testing::WindowOnLan;

struct StartCase {
    const char* name;
    const char* ini;  // nullptr: no chat.ini at all
    std::vector<std::string> tabs;
    int selected;
    IconRole consoleIcon;  // after the welcome line
    bool hidden;
    ColourValue composerColour;
    std::string captionStart;
    std::string welcome;  // the catalogue's "EnterToChat"
};

void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

const StartCase kStartCases[] = {
    {"no_file", nullptr, {"#", "Main", "Cs", "Quake", "StarCraft"}, 1, IconRole::ConsoleNews, false, 0,
     "Добро пожаловать! Kelvo", "вошёл в чат"},
    {"chanels_absent", "[Main]\r\nMyName=ann\r\n", {"#", "Main", "Cs", "Quake", "StarCraft"}, 1,
     IconRole::ConsoleNews, false, 0, "Добро пожаловать! Kelvo", "вошёл в чат"},
    // As the window writes it back: no second console tab.
    {"chanels_start_with_console", "[Main]\r\nChanels=#,Main\r\n", {"#", "Main"}, 1, IconRole::ConsoleNews, false, 0,
     "Добро пожаловать! Kelvo", "вошёл в чат"},
    // Only the console: it is the tab shown, and its lines appear.
    {"chanels_empty", "[Main]\r\nChanels=\r\n", {"#"}, 0, IconRole::Console, false, 0, "Консоль Kelvo",
     "вошёл в чат"},
    // Offscreen there is no tray to bring a hidden window back: it is shown.
    {"start_hidden_without_a_tray", "[Main]\r\nStartHidden=1\r\n", {"#", "Main", "Cs", "Quake", "StarCraft"}, 1,
     IconRole::ConsoleNews, false, 0, "Добро пожаловать! Kelvo", "вошёл в чат"},
    {"colour_not_hexadecimal", "[Main]\r\nMyColor=12XY56\r\n", {"#", "Main", "Cs", "Quake", "StarCraft"}, 1,
     IconRole::ConsoleNews, false, 0, "Добро пожаловать! Kelvo", "вошёл в чат"},
    {"colour_blue_first", "[Main]\r\nMyColor=FF0000\r\n", {"#", "Main", "Cs", "Quake", "StarCraft"}, 1,
     IconRole::ConsoleNews, false, 0xFF0000, "Добро пожаловать! Kelvo", "вошёл в чат"},
    {"language_file_missing", "[Main]\r\nLanguage=klingon.lng\r\n", {"#", "Main", "Cs", "Quake", "StarCraft"}, 1,
     IconRole::ConsoleNews, false, 0, "ERROR Kelvo", "ERROR"},
};

class WindowStartup : public ::testing::TestWithParam<StartCase>, public WindowOnLan {};

TEST_P(WindowStartup, builds_the_tabs_and_greets_in_the_console) {
    const StartCase& c = GetParam();
    if (c.ini) WriteIni(ToCp1251(QString::fromUtf8(c.ini)));
    ASSERT_TRUE(Start(/*show=*/false));
    EXPECT_EQ(window->StartHidden(), c.hidden);
    if (!window->StartHidden()) window->show();

    EXPECT_EQ(TabTexts(Channels()), c.tabs);
    EXPECT_EQ(Channels().currentIndex(), c.selected);
    EXPECT_EQ(ChannelStore().Current, c.selected);
    EXPECT_EQ(Icon(ChannelStore(), "#"), static_cast<int>(c.consoleIcon));
    EXPECT_EQ(TabTexts(Messages()), std::vector<std::string>{"~"});
    // Every tab shows its page's icon.
    const ImageList& images = window->Parts().Images;
    for (auto [row, store] : {std::pair{&Channels(), &ChannelStore()}, {&Messages(), &MessageStore()}})
        for (int i = 0; i < row->count(); ++i)
            EXPECT_EQ(row->tabIcon(i).cacheKey(), images.Icon(store->PageAt(i)->IconIndex).cacheKey()) << i;
    EXPECT_EQ(MessageStore().Colour, c.composerColour);

    const std::string caption = ShownTitle();
    EXPECT_EQ(caption.rfind(ToCp1251(QString::fromUtf8(c.captionStart.c_str())), 0), 0u) << caption;
    EXPECT_NE(caption.find(KelvoVersionText()), std::string::npos);
    EXPECT_EQ(Find<QToolButton>("TopicButton")->isEnabled(), c.selected > 0);
    EXPECT_EQ(Find<QToolButton>("ConsoleButton")->isEnabled(), c.selected == 0);

    // The welcome line waits in the console page (or shows there) either way.
    const std::string console = PageText(ChannelStore(), "#");
    const std::string welcome = ownHost->Engine().OwnNick() + " " + ToCp1251(QString::fromUtf8(c.welcome.c_str()));
    EXPECT_NE(console.find(welcome), std::string::npos) << console;
}

INSTANTIATE_TEST_SUITE_P(ChatIni, WindowStartup, ::testing::ValuesIn(kStartCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A chat.ini that names no language gets the desktop's; a named one stays.
struct LanguageStartCase {
    const char* name;
    const char* main;     // lines of [Main]
    const char* desktop;  // the locale's language file
    const char* language;
    const char* welcome;  // "EnterToChat"
    const char* sendHint;
};

void PrintTo(const LanguageStartCase& c, std::ostream* out) { *out << c.name; }

const LanguageStartCase kLanguageStartCases[] = {
    {"english_desktop", "", "english.lng", "english.lng", "has entered the chat", "Send a message"},
    {"russian_desktop", "", "russian.lng", "russian.lng", "вошёл в чат", "Отправить Сообщение"},
    {"chosen_russian_on_an_english_desktop", "Language=russian.lng\r\n", "english.lng", "russian.lng",
     "вошёл в чат", "Отправить Сообщение"},
    {"chosen_english_on_a_russian_desktop", "Language=english.lng\r\n", "russian.lng", "english.lng",
     "has entered the chat", "Send a message"},
};

class WindowLanguage : public ::testing::TestWithParam<LanguageStartCase>, public WindowOnLan {};

TEST_P(WindowLanguage, is_the_chosen_one_else_the_desktops) {
    const LanguageStartCase& c = GetParam();
    WriteIni(std::string("[Main]\r\nMyName=ann\r\n") + c.main);
    desktopLanguage = c.desktop;
    ASSERT_TRUE(Start());
    EXPECT_EQ(window->Parts().Settings.Language, c.language);
    EXPECT_EQ(Find<QToolButton>("MessageButton")->toolTip().toStdString(), c.sendHint);
    const std::string console = PageText(ChannelStore(), "#");
    EXPECT_NE(console.find("ann " + ToCp1251(QString::fromUtf8(c.welcome))), std::string::npos) << console;
}

INSTANTIATE_TEST_SUITE_P(ChatIniAndDesktop, WindowLanguage, ::testing::ValuesIn(kLanguageStartCases),
                         [](const auto& info) { return std::string(info.param.name); });

class WindowLife : public ::testing::Test, public WindowOnLan {};

// The program then ends at once (main), so the window's end never comes.
TEST_F(WindowLife, a_failed_network_start_saves_nothing_and_says_nothing) {
    const std::string ini = "[Main]\r\nFormW=700\r\n";
    WriteIni(ini);
    EXPECT_FALSE(Start(/*show=*/false, /*failingHost=*/true));
    EXPECT_TRUE(window->Parts().StartupFailed);
    window->close();
    EXPECT_EQ(folder.Read("chat.ini"), ini);
    EXPECT_TRUE(ownHost->Sent.empty());
}

TEST_F(WindowLife, closing_saves_the_geometry_and_leaving_says_goodbye) {
    sim::SimHost& bob = AddPeer("bob", "192.0.2.2");
    int exits = 0;
    bob.OnEvent = [&](const EngineEvent& event) { exits += std::holds_alternative<PeerLeft>(event); };
    ASSERT_TRUE(Start());
    auto knowsUs = [&] { return bob.Engine().Peers().FindUser(ownHost->Engine().OwnNick(), "192.0.2.1") >= 0; };
    ASSERT_TRUE(knowsUs());
    window->resize(720, 610);
    window->move(40, 50);

    window->close();
    const std::string saved = folder.Read("chat.ini");
    for (const char* line : {"FormH=610", "FormW=720", "FormL=40", "FormT=50", "Chanels=#,Main,Cs,Quake,StarCraft"})
        EXPECT_NE(saved.find(line), std::string::npos) << line << " in\n" << saved;
    EXPECT_EQ(exits, 0);  // the goodbye comes with the window's end

    window.reset();
    lan.RunFor(1000);
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(knowsUs());
}

// The mute button, a nick picked in the nick box and the sound lines the
// events have added are in chat.ini after the close (the short save), and
// the next start has them back.
TEST_F(WindowLife, closing_keeps_the_mute_button_the_nick_and_the_learned_sounds) {
    WriteIni("[Main]\r\nMyName=ann\r\nMyNiks=ann,anna\r\n");  // no [SOUNDS], as shipped
    AddPeer("bob", "192.0.2.2");
    ASSERT_TRUE(Start());
    lan.RunFor(1000);
    Settle();
    // bob's arrival was the first event: its lines are in the list.
    SoundNotifier& sounds = *window->Parts().Sounds;
    ASSERT_EQ(sounds.CurrentMuteIcon(), SoundNotifier::MuteIcon::SoundOn);

    QToolButton& mute = *Find<QToolButton>("SoundButton");
    QTest::mouseClick(&mute, Qt::LeftButton);
    EXPECT_EQ(sounds.CurrentMuteIcon(), SoundNotifier::MuteIcon::Muted);

    // The next nick of the box's list, picked with the keyboard.
    QComboBox& nickBox = *Find<QComboBox>("NickBox");
    nickBox.setFocus();
    ASSERT_EQ(QApplication::focusWidget(), &nickBox);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    ASSERT_EQ(ownHost->Engine().OwnNick(), "anna");
    // A nick typed and entered joins the list (the box's Enter).
    window->Parts().NickBox->Enter("Max");

    window->close();
    const IniDocument saved = IniFile(folder.File("chat.ini")).Document();
    EXPECT_EQ(saved.ReadString("Main", "MyName", ""), "Max");
    EXPECT_EQ(saved.ReadString("Main", "MyNiks", ""), "ann,anna,Max");
    EXPECT_EQ(saved.ReadString("SOUNDS", "mute", ""), "1");
    EXPECT_EQ(saved.ReadString("SOUNDS", "on_join_network", ""), "1");
    EXPECT_FALSE(saved.ValueExists("Main", "AutoStart"));  // the dialog's, not the window's

    // Start again (on another machine of the LAN: this one has left).
    window.reset();
    ownHost = &lan.AddHost("192.0.2.3");
    ASSERT_TRUE(Start());
    EXPECT_EQ(window->Parts().Sounds->CurrentMuteIcon(), SoundNotifier::MuteIcon::Muted);
    EXPECT_EQ(ownHost->Engine().OwnNick(), "Max");
    EXPECT_EQ(Find<QComboBox>("NickBox")->count(), 3);
}

// The size kept for the next start is the last one the window was drawn at
// while floating. Steps: s show, r resize to 720 x 610, f a frame is drawn
// (the events waiting are handled), M maximised, F full screen, n normal.
struct SizeCase {
    const char* name;
    const char* steps;
    int width, height;
};
const SizeCase kSizeCases[] = {
    {"resized_by_the_user", "sfrf", 720, 610},
    {"resized_then_closed_before_a_frame", "sfr", 720, 610},
    {"maximised_after_a_resize", "sfrfMf", 720, 610},
    {"full_screen_after_a_resize", "sfrfFf", 720, 610},
    {"maximised_and_back", "sfrfMfnf", 720, 610},
    // A tiling window manager sizes the window as it maps it and gives it
    // the focus, before a frame was drawn with the focus.
    {"sized_by_the_window_system_before_the_first_frame", "srf", 655, 576},
    // The window system resizes first and says "maximised" after.
    {"resized_and_maximised_before_a_frame", "sfrMf", 655, 576},
};

class WindowSize : public ::testing::TestWithParam<SizeCase>, public WindowOnLan {};

TEST_P(WindowSize, keeps_the_last_floating_size) {
    ASSERT_TRUE(Start(/*show=*/false));
    for (const char step : std::string(GetParam().steps)) {
        switch (step) {
        case 's': window->show(); break;
        case 'r': window->resize(720, 610); break;
        case 'f': QCoreApplication::processEvents(); break;
        case 'M': window->showMaximized(); break;
        case 'F': window->showFullScreen(); break;
        case 'n': window->showNormal(); break;
        }
    }
    window->close();
    const IniDocument saved = IniFile(folder.File("chat.ini")).Document();
    EXPECT_EQ(saved.ReadString("Main", "FormW", ""), std::to_string(GetParam().width));
    EXPECT_EQ(saved.ReadString("Main", "FormH", ""), std::to_string(GetParam().height));
}

INSTANTIATE_TEST_SUITE_P(Steps, WindowSize, ::testing::ValuesIn(kSizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kelvo
