// The composer's keys in the window on the simulated LAN: what each key
// sends (as another peer hears it) and what the composer holds and shows
// afterwards; the own-nick box; and two windows talking to each other.
// Every key goes to the widget that has the focus, as a keyboard's does.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMouseEvent>
#include <QDialog>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>

#include <sys/stat.h>

#include <fstream>
#include <QLineEdit>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

#include "chat/ChatSession.h"
#include "chat/MessageCatalogue.h"
#include "chat/SendOperations.h"
#include "net/ProtocolEngine.h"
#include "ui/ComposerMenus.h"
#include "ui/ComposerPanel.h"
#include "ui/HistorySettingsBox.h"
#include "ui/MessageTabs.h"
#include "ui/UserListView.h"
#include "view/FastStrings.h"
#include "view/PageStore.h"
#include "window_fixture.h"

namespace kelvo {
namespace {

using testing::WindowOnLan;

TEST(CustomColours, red_in_the_lowest_byte_six_digits_only_and_bad_digits_stop) {
    const CustomColourList read = ReadCustomColours(
        {"ColorA=FF0000", "ColorB=00ff00", "Short=FFF", "ColorC=0000FF", "NoValue", "ColorA=123456", "Bad=12G456",
         "After=000000"});
    ASSERT_EQ(read.Colours.size(), 4u);
    EXPECT_EQ(read.Colours[0].Colour, 0xFF0000u);  // blue, as a colour value 0x00BBGGRR
    EXPECT_EQ(QColorFromColourValue(read.Colours[0].Colour), QColor(0, 0, 255));
    EXPECT_EQ(read.Colours[1].Colour, 0x00FF00u);
    EXPECT_EQ(read.Colours[2].Name, "ColorC");
    EXPECT_EQ(QColorFromColourValue(read.Colours[2].Colour), QColor(255, 0, 0));
    EXPECT_EQ(read.Colours[3].Colour, 0x123456u);
    EXPECT_EQ(read.Error, "Invalid hex character G");
}

TEST(CustomColours, the_colour_dialog_slots_go_back_into_the_list) {
    std::vector<ColourValue> dialogColours(kCustomColourSlots, 0xFFFFFF);
    dialogColours[0] = 0xFF0000;  // unchanged
    dialogColours[1] = 0x123456;  // changed
    dialogColours[3] = 0x00FFFF;  // new
    EXPECT_EQ(MergeCustomColours({"ColorA=FF0000", "Mine=ABCDEF", "ColorB=00FF00", "ColorC=0000FF"}, dialogColours),
              (std::vector<std::string>{"ColorA=FF0000", "Mine=ABCDEF", "ColorB=123456", "ColorC=FFFFFF",
                                        "ColorD=00FFFF"}));
}

// What the composer shows when the key comes.
enum class Page { SingleLine, MultiLine, Private, ToAll };

struct KeyCase {
    const char* name;
    Page page;
    std::vector<const char*> sentBefore;  // lines sent with Enter first
    const char* typed;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* heard;     // by bob: "channel:text", "private:text", "all:text" or ""
    const char* composer;  // the composer's text afterwards
    int mode;              // the composer's mode afterwards
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

const Qt::KeyboardModifiers kNone = Qt::NoModifier;
const Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
const Qt::KeyboardModifiers kShift = Qt::ShiftModifier;

const KeyCase kKeyCases[] = {
    {"enter_sends_a_single_line", Page::SingleLine, {}, "hello", Qt::Key_Return, kNone, "Main:hello", "", 0},
    {"shift_enter_goes_multi_line", Page::SingleLine, {}, "hello", Qt::Key_Return, kShift, "", "hello", 1},
    {"shift_enter_back_to_single_line", Page::MultiLine, {}, "hello", Qt::Key_Return, kShift, "", "hello", 0},
    {"enter_breaks_a_multi_line_text", Page::MultiLine, {}, "hello", Qt::Key_Return, kNone, "", "hello\r", 1},
    {"ctrl_enter_sends_a_multi_line_text", Page::MultiLine, {}, "hello", Qt::Key_Return, kCtrl, "Main:hello", "", 1},
    {"esc_leaves_multi_line_keeping_the_text", Page::MultiLine, {}, "hello", Qt::Key_Escape, kNone, "", "hello", 0},
    {"esc_empties_a_single_line", Page::SingleLine, {}, "hello", Qt::Key_Escape, kNone, "", "", 0},
    {"enter_breaks_a_line_on_a_message_page", Page::Private, {}, "hi", Qt::Key_Return, kNone, "", "hi\r", 2},
    {"ctrl_enter_sends_a_private_message_and_closes_the_page", Page::Private, {}, "hi", Qt::Key_Return, kCtrl,
     "private:hi", "", 0},
    {"ctrl_enter_sends_to_all", Page::ToAll, {}, "all of you", Qt::Key_Return, kCtrl, "all:all of you", "", 0},
    {"esc_closes_a_message_page", Page::Private, {}, "hi", Qt::Key_Escape, kNone, "", "", 0},
    {"up_with_no_history_empties", Page::SingleLine, {}, "hello", Qt::Key_Up, kNone, "", "", 0},
    {"up_steps_to_the_older_text", Page::SingleLine, {"one", "two", "three"}, "", Qt::Key_Up, kNone, "", "two", 0},
    {"down_steps_back_to_the_newest", Page::SingleLine, {"one", "two", "three"}, "x", Qt::Key_Down, kNone, "",
     "three", 0},
    {"up_moves_the_caret_in_multi_line", Page::MultiLine, {"one", "two", "three"}, "x", Qt::Key_Up, kNone, "", "x",
     1},
    {"tab_completes_a_nick", Page::SingleLine, {}, "hi B", Qt::Key_Tab, kNone, "", "hi bob", 0},
    // "\t" is the Tab key: the completed nick and what follows it go out
    // without the completion's colour.
    {"tab_then_enter_sends_the_nick_plain", Page::SingleLine, {}, "hi b\t there", Qt::Key_Return, kNone,
     "Main:hi bob there", "", 0},
    {"tab_then_ctrl_enter_sends_the_nick_plain_privately", Page::Private, {}, "b\t!", Qt::Key_Return, kCtrl,
     "private:bob!", "", 0},
    {"tab_without_a_match_leaves_the_text", Page::SingleLine, {}, "hi q", Qt::Key_Tab, kNone, "", "hi q", 0},
    {"f5_with_nobody_selected_opens_nothing", Page::SingleLine, {}, "hello", Qt::Key_F5, kNone, "", "hello", 0},
};

class ComposerKeys : public ::testing::TestWithParam<KeyCase>, public WindowOnLan {
protected:
    void SetUp() override {
        // The key table tells how message pages of their own close.
        WriteIni("[Main]\r\nMyName=ann\r\nConversationPerPerson=0\r\n");
        bob = &AddPeer("bob", "192.0.2.2");
        bob->OnEvent = [this](const EngineEvent& event) {
            if (auto* line = std::get_if<ChatLineReceived>(&event)) heard.push_back(line->Channel + ":" + line->Text);
            if (auto* message = std::get_if<PrivateMessageReceived>(&event)) heard.push_back("private:" + message->Text);
            if (auto* message = std::get_if<MessageToAllReceived>(&event)) heard.push_back("all:" + message->Text);
        };
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Activate());
        ASSERT_EQ(Focused(), &Composer());  // the shown window's keys go to the composer
    }

    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        KeyToFocus(key, modifiers);
        lan.RunFor(200);
        Settle();
    }
    void Type(const char* text) { TypeToFocus(text); }
    void SelectBob() {
        UserListModel& users = window->Parts().Users->Model();
        users.SetSelected(users.RowOf("192.0.2.2"), true);
    }

    sim::SimHost* bob = nullptr;
    std::vector<std::string> heard;
};

TEST_P(ComposerKeys, sends_and_leaves_the_composer_as_the_key_says) {
    const KeyCase& c = GetParam();
    for (const char* line : c.sentBefore) {
        Type(line);
        Press(Qt::Key_Return);
    }
    switch (c.page) {
    case Page::SingleLine: break;
    case Page::MultiLine: Press(Qt::Key_Return, kShift); break;
    case Page::Private:
        SelectBob();
        Press(Qt::Key_F5);
        break;
    case Page::ToAll: Press(Qt::Key_F6); break;
    }
    heard.clear();
    Type(c.typed);
    Press(c.key, c.modifiers);

    EXPECT_EQ(heard, c.heard[0] ? std::vector<std::string>{c.heard} : std::vector<std::string>{});
    EXPECT_EQ(Composer().Text(), c.composer);
    EXPECT_EQ(MessageStore().Mode, c.mode);
    const int height = MessageStore().Mode == 0 ? MessageStore().SingleLineHeight
                       : MessageStore().Mode == 1 ? MessageStore().MultiLineHeight
                                                  : MessageStore().HalfHeight;
    EXPECT_EQ(Composer().height(), height);
}

INSTANTIATE_TEST_SUITE_P(KeyTable, ComposerKeys, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

class ComposerOtherKeys : public ::testing::Test, public WindowOnLan {
protected:
    void SetUp() override {
        WriteIni("[Main]\r\nMyName=ann\r\n");
        bob = &AddPeer("bob", "192.0.2.2");
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Activate());
        ASSERT_EQ(Focused(), &Composer());
    }
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        KeyToFocus(key, modifiers);
        Settle();
    }
    // The nick bob's engine knows the window's user by.
    std::string NickBobSees() const {
        for (const auto& entry : bob->Engine().Peers().Entries())
            if (entry->Address == "192.0.2.1") return entry->Nick;
        return {};
    }
    sim::SimHost* bob = nullptr;
    std::vector<int> Selected() { return window->Parts().Users->Model().SelectedRows(); }
    std::vector<int> ListSelected() {
        std::vector<int> rows;
        auto& list = *Find<QListWidget>("UserList");
        for (int i = 0; i < list.count(); ++i)
            if (list.item(i)->isSelected()) rows.push_back(i);
        return rows;
    }
};

TEST_F(ComposerOtherKeys, ctrl_and_shift_arrows_walk_the_user_list_selection) {
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::vector<int> selected;  // rows of ann (0) and bob (1)
    };
    const Step steps[] = {
        {Qt::Key_Down, kCtrl, {0}},      // nothing selected: the top entry
        {Qt::Key_Down, kCtrl, {1}},      // the selection moves down
        {Qt::Key_Down, kCtrl, {0}},      // from the bottom to the top
        {Qt::Key_Down, kShift, {0, 1}},  // the entry below joins
        {Qt::Key_Up, kCtrl, {1}},        // the first selected is the top one: it goes, the bottom one is taken
    };
    for (const Step& step : steps) {
        Press(step.key, step.modifiers);
        EXPECT_EQ(Selected(), step.selected);
        EXPECT_EQ(ListSelected(), step.selected);
    }
    EXPECT_EQ(Composer().Text(), "");
}

TEST_F(ComposerOtherKeys, ctrl_tab_and_shift_tab_walk_the_tab_rows) {
    window->Parts().Users->Model().SetSelected(1, true);
    Press(Qt::Key_F5);
    ASSERT_EQ(Messages().count(), 2);
    EXPECT_EQ(Messages().currentIndex(), 1);
    Press(Qt::Key_Tab, kCtrl);  // after the last: the first
    EXPECT_EQ(Messages().currentIndex(), 0);
    EXPECT_EQ(MessageStore().Current, 0);
    Press(Qt::Key_Tab, kCtrl);
    EXPECT_EQ(MessageStore().Current, 1);

    const int channels = Channels().count();
    EXPECT_EQ(Channels().currentIndex(), 1);
    Press(Qt::Key_Backtab, kShift);
    EXPECT_EQ(Channels().currentIndex(), 2);
    for (int i = 2; i < channels; ++i) Press(Qt::Key_Backtab, kShift);
    EXPECT_EQ(Channels().currentIndex(), 0);  // after the last: the console
}

TEST_F(ComposerOtherKeys, the_quote_of_a_received_message_stays_as_it_came) {
    bob->Engine().SendPrivate("ann", "see you at noon", "192.0.2.1");
    lan.RunFor(300);
    Settle();
    ASSERT_EQ(Messages().count(), 2);
    window->Parts().Messages->Select(1);
    RichTextControl& composer = Composer();
    const std::string quote = composer.Text();
    ASSERT_NE(quote.find("see you at noon"), std::string::npos);
    int start = composer.TextLength();
    while (start > 0 && composer.CharProtected(start - 1)) --start;
    ASSERT_LT(start, composer.TextLength());

    composer.SetSelection(start, 0);
    Press(Qt::Key_Delete);  // right before the quote: refused
    EXPECT_EQ(composer.Text(), quote);
    TypeToFocus("fine");  // writing there works
    Settle();
    EXPECT_EQ(composer.Text(), quote.substr(0, static_cast<std::size_t>(start)) + "fine" + quote.substr(static_cast<std::size_t>(start)));
    composer.SetSelection(composer.TextLength() - 3, 0);
    Press(Qt::Key_Backspace);  // inside the quote: refused
    EXPECT_NE(composer.Text().find("see you at noon"), std::string::npos);
}

TEST_F(ComposerOtherKeys, the_own_nick_box_sets_the_nick_on_enter_only) {
    auto& box = *Find<QComboBox>("NickBox");
    ChatSession& session = *window->Parts().Session;
    const int items = box.count();
    int changesBobSaw = 0;  // one nick change goes out per Enter
    bob->OnEvent = [&](const EngineEvent& event) { changesBobSaw += std::holds_alternative<NickChanged>(event); };
    // A click in the box: the box itself takes the focus, not its line edit.
    QTest::mouseClick(box.lineEdit(), Qt::LeftButton);
    ASSERT_EQ(Focused(), &box);
    auto enterNick = [&](const char* text) {
        Press(Qt::Key_A, kCtrl);  // all of the old text, replaced by what is typed
        TypeToFocus(text);
        Press(Qt::Key_Return);
        lan.RunFor(300);
        Settle();
    };

    Press(Qt::Key_A, kCtrl);
    TypeToFocus("annie");
    lan.RunFor(300);
    EXPECT_EQ(session.OwnNick(), "ann");  // typing alone changes nothing
    EXPECT_EQ(NickBobSees(), "ann");
    Press(Qt::Key_Return);
    lan.RunFor(300);
    EXPECT_EQ(session.OwnNick(), "annie");
    EXPECT_EQ(NickBobSees(), "annie");
    EXPECT_EQ(changesBobSaw, 1);
    // The focus leaving the box (Esc back to the composer) picks nothing.
    Press(Qt::Key_Escape);
    lan.RunFor(300);
    EXPECT_EQ(changesBobSaw, 1);
    QTest::mouseClick(box.lineEdit(), Qt::LeftButton);
    ASSERT_EQ(Focused(), &box);
    EXPECT_EQ(box.count(), items + 1);
    EXPECT_EQ(box.itemText(box.count() - 1), "annie");
    EXPECT_EQ(window->Parts().Settings.MyNicks.back(), "annie");
    EXPECT_EQ(Focused(), &box);
    EXPECT_EQ(Composer().Text(), "");  // the Enter went no further

    enterNick("   ");  // blank: the nick in use comes back
    EXPECT_EQ(session.OwnNick(), "annie");
    EXPECT_EQ(box.currentText(), "annie");
    enterNick(" ann");  // leading blank: the nick as typed, one more item
    EXPECT_EQ(session.OwnNick(), " ann");
    EXPECT_EQ(NickBobSees(), " ann");
    EXPECT_EQ(box.count(), items + 2);
    enterNick("ANNIE");  // known in another letter case: no new item
    EXPECT_EQ(session.OwnNick(), "ANNIE");
    EXPECT_EQ(box.count(), items + 2);
}

TEST_F(ComposerOtherKeys, dragging_the_splitter_keeps_the_height_of_the_mode_shown) {
    auto& splitter = *Find<QSplitter>("ComposerSplitter");
    QWidget& handle = *splitter.handle(1);
    auto dragTo = [&](int composerHeight) {
        const QPoint at = splitter.mapToGlobal(QPoint(10, splitter.height() - composerHeight - splitter.handleWidth() / 2));
        QMouseEvent move(QEvent::MouseMove, handle.mapFromGlobal(at), at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&handle, &move);
    };
    auto iniHas = [&](const std::string& line) {
        std::ifstream in(folder.File("chat.ini"), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        return text.find(line) != std::string::npos;
    };
    dragTo(60);  // while the drag goes on
    EXPECT_EQ(Composer().height(), 60);
    EXPECT_TRUE(iniHas("SingleLineH=60\r\n"));
    Press(Qt::Key_Return, kShift);
    dragTo(90);
    EXPECT_EQ(MessageStore().MultiLineHeight, 90);
    EXPECT_TRUE(iniHas("MultiLineH=90\r\n"));
    Press(Qt::Key_Escape);
    EXPECT_EQ(Composer().height(), 60);
}

TEST_F(ComposerOtherKeys, the_user_list_by_mouse_double_click_tip_and_menu) {
    auto& list = *Find<QListWidget>("UserList");
    ASSERT_EQ(list.count(), 2);
    const QRect bobRect = list.visualItemRect(list.item(1));

    QHelpEvent help(QEvent::ToolTip, bobRect.center(), list.viewport()->mapToGlobal(bobRect.center()));
    QApplication::sendEvent(list.viewport(), &help);
    const QStringList tip = QToolTip::text().split(QLatin1Char('\n'));
    ASSERT_EQ(tip.size(), 5) << qPrintable(QToolTip::text());
    EXPECT_EQ(tip[0], "bob");
    EXPECT_EQ(tip[1], "192.0.2.2");
    EXPECT_EQ(tip[4], "0");

    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, bobRect.center());
    EXPECT_EQ(Selected(), std::vector<int>{1});
    auto* insertNick = window->Parts().UserListMenu->findChild<QAction*>("InsertNickAction");
    ASSERT_NE(insertNick, nullptr);
    QTest::mouseClick(Composer().viewport(), Qt::LeftButton);  // back into the composer to write
    ASSERT_EQ(Focused(), &Composer());
    TypeToFocus("hi ");
    insertNick->trigger();
    EXPECT_EQ(Composer().Text(), "hi bob");

    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, bobRect.center());
    Settle();
    ASSERT_EQ(Messages().count(), 2);
    EXPECT_EQ(MessageStore().Current, 1);
    EXPECT_EQ(MessageStore().PageAt(1)->Recipients.find("192.0.2.2") != std::string::npos, true);
}

TEST_F(ComposerOtherKeys, ctrl_t_sets_the_topic_and_markup_renders_on_key_release) {
    std::vector<std::string> asked;
    window->Parts().Composer->Operations().InputBox = [&asked](const std::string&, const std::string&,
                                                               const std::string& initial) {
        asked.push_back(initial);
        return std::string("release day");
    };
    Press(Qt::Key_T, kCtrl);
    lan.RunFor(300);
    ASSERT_EQ(asked.size(), 1u);
    const std::optional<ChannelTopic> topic = bob->Engine().Topic("Main");
    ASSERT_TRUE(topic);
    EXPECT_NE(topic->Text.find("release day"), std::string::npos) << topic->Text;

    TypeToFocus("#^FF0000red");
    EXPECT_EQ(Composer().Text(), "red");
    EXPECT_EQ(Composer().CharColour(0), ParseRgb("FF0000"));
    EXPECT_EQ(Composer().CharColour(2), ParseRgb("FF0000"));
}

// The session's layouts as a Wayland compositor would be told them.
TEST_F(ComposerOtherKeys, a_message_page_closed_by_esc_leaves_its_draft_for_up) {
    bob->Engine().SendPrivate("ann", "lunch?", "192.0.2.1");
    lan.RunFor(300);
    Settle();
    ASSERT_EQ(Messages().count(), 2);
    window->Parts().Messages->Select(1);
    EXPECT_FALSE(Messages().tabToolTip(1).isEmpty());  // it says what Esc does
    Composer().SetSelection(0, 0);
    TypeToFocus("on my way");
    Press(Qt::Key_Escape);
    EXPECT_EQ(Messages().count(), 1);  // closed, and nothing sent
    EXPECT_EQ(Composer().Text(), "");
    Press(Qt::Key_Up);  // the draft, without the quote of bob's message
    EXPECT_EQ(Composer().Text(), "on my way");
}

// What the user sent is theirs: chat.ini is readable by its owner alone,
// holds no sent line while the history is off, and "Clear history" takes
// the sent lines out of it and out of the composer's memory.
class SentTextsOnDisk : public ::testing::Test, public WindowOnLan {
protected:
    void StartWith(const char* main) {
        WriteIni(std::string("[Main]\r\nMyName=ann\r\n") + main + "[HISTORY]\r\nz0=from before\r\n");
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Activate());
        TypeToFocus("offrecord banana line");
        KeyToFocus(Qt::Key_Return);
        Settle();
    }
    std::string Shown() const { return Composer().Text(); }
    std::string OnDisk() const { return folder.Read("chat.ini"); }
    unsigned Mode() const {
        struct stat st {};
        EXPECT_EQ(::stat(folder.File("chat.ini").c_str(), &st), 0);
        return st.st_mode & 07777;
    }
};

TEST_F(SentTextsOnDisk, with_the_history_off_they_stay_in_memory_and_chat_ini_is_the_owners) {
    StartWith("KeepHistory=0\r\n");
    KeyToFocus(Qt::Key_Down);  // the newest comes back during the session
    EXPECT_EQ(Shown(), "offrecord banana line");
    window->close();
    Settle();
    EXPECT_EQ(OnDisk().find("banana"), std::string::npos);
    EXPECT_EQ(OnDisk().find("[HISTORY]"), std::string::npos);
    EXPECT_EQ(OnDisk().find("from before"), std::string::npos);
    EXPECT_NE(OnDisk().find("KeepHistory=0"), std::string::npos);
    EXPECT_EQ(Mode(), 0600u);
}

TEST_F(SentTextsOnDisk, clear_history_forgets_them_in_chat_ini_and_in_the_composer) {
    StartWith("");
    Find<QToolButton>("SettingsButton")->click();
    auto* box = window->findChild<HistorySettingsBox*>();
    ASSERT_NE(box, nullptr);
    box->AskClear = [] { return true; };
    box->findChild<QPushButton*>("HistoryClearButton")->click();
    EXPECT_EQ(OnDisk().find("banana"), std::string::npos);
    window->Parts().SettingsDialog->hide();
    ASSERT_TRUE(Activate());
    Composer().setFocus();
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up}) {
        KeyToFocus(key);
        EXPECT_EQ(Shown(), "");
    }
    window->close();
    Settle();
    EXPECT_EQ(OnDisk().find("banana"), std::string::npos);
    EXPECT_EQ(OnDisk().find("from before"), std::string::npos);
    EXPECT_EQ(Mode(), 0600u);
}

class ComposerLayouts : public ComposerOtherKeys {
protected:
    void SetUp() override {
        qputenv("XKB_DEFAULT_LAYOUT", "us,ru");
        qunsetenv("DISPLAY");
        ComposerOtherKeys::SetUp();
    }
    void TearDown() override { qunsetenv("XKB_DEFAULT_LAYOUT"); }
};

TEST_F(ComposerLayouts, text_typed_in_the_wrong_layout_is_retyped) {
    ComposerPanel& panel = *window->Parts().Composer;
    if (panel.Layouts().size() < 2) GTEST_SKIP() << "no XKB data for us and ru";
    const std::string privet = ToCp1251(QString::fromUtf8("привет"));
    TypeToFocus("ghbdtn");
    Press(Qt::Key_Backspace, kCtrl);  // the whole text, to the next layout
    EXPECT_EQ(Composer().Text(), privet);
    Press(Qt::Key_Backspace, kCtrl);  // and back
    EXPECT_EQ(Composer().Text(), "ghbdtn");

    // The layout menu converts the selection only, to the layout chosen.
    Press(Qt::Key_Escape);
    TypeToFocus("say ghbdtn");
    Composer().SetSelection(4, 6);
    auto* menu = window->Parts().ComposerMenu->findChild<QMenu*>("LayoutsMenu");
    ASSERT_NE(menu, nullptr);
    emit menu->aboutToShow();  // the menu lists the layouts as it opens
    ASSERT_EQ(menu->actions().size(), 2);
    menu->actions()[1]->trigger();  // ru
    EXPECT_EQ(Composer().Text(), "say " + privet);
    // Text that no layout types stays as it was.
    Press(Qt::Key_Escape);
    Composer().ReplaceSelection(ToCp1251(QString::fromUtf8("ab©")));
    Composer().SetSelection(0, 3);
    const std::string before = Composer().Text();
    menu->actions()[0]->trigger();
    EXPECT_EQ(Composer().Text(), before);
}

// A second window on the LAN, in its own program folder.
class TwoWindows : public ::testing::Test, public WindowOnLan {
protected:
    void SetUp() override {
        WriteIni("[Main]\r\nMyName=ann\r\n");
        ASSERT_TRUE(Start());
        for (const char* name : {"russian.lng", "english.lng"}) bobFolder.Write(name, testing::ShippedData(name));
        bobFolder.Write("chat.ini", "[Main]\r\nMyName=bob\r\n");
        bobHost = std::make_unique<sim::SimSessionHost>(lan.AddHost("192.0.2.2"));
        bobWindow = std::make_unique<MainWindow>(WindowOutside{*bobHost, bobPlayer, bobFolder.Path(), {}, {}, false});
        ASSERT_TRUE(bobWindow->Create());
        bobWindow->show();
        lan.RunFor(300);
        Settle();
    }
    void TearDown() override { bobWindow.reset(); }

    std::string BobPage(const std::string& name) {
        PageStore& store = *bobWindow->Parts().ChannelStore;
        std::string text;
        if (store.PageIndex(name) == store.Current) text = store.Control->Text();
        for (const std::string& line : store.PageByName(name)->Pending) text += line;
        return text;
    }

    TempFolder bobFolder;
    std::unique_ptr<sim::SimSessionHost> bobHost;
    testing::RecordingPlayer bobPlayer;
    std::unique_ptr<MainWindow> bobWindow;
};

TEST_F(TwoWindows, a_line_reaches_the_channel_and_a_private_message_is_confirmed) {
    ASSERT_TRUE(Activate());  // back from bob's window, shown last
    ASSERT_EQ(Focused(), &Composer());
    TypeToFocus("good morning");
    KeyToFocus(Qt::Key_Return);
    lan.RunFor(300);
    Settle();
    EXPECT_NE(BobPage("Main").find("good morning"), std::string::npos) << BobPage("Main");
    EXPECT_EQ(Composer().Text(), "");

    UserListModel& users = window->Parts().Users->Model();
    const int bobRow = users.RowOf("192.0.2.2");
    ASSERT_GE(bobRow, 0);
    users.SetSelected(bobRow, true);
    KeyToFocus(Qt::Key_F5);
    ASSERT_EQ(MessageStore().Mode, kModeMessagePage);
    TypeToFocus("just for you");
    KeyToFocus(Qt::Key_Return, Qt::ControlModifier);
    lan.RunFor(300);
    Settle();

    // bob's page stays open once sent, the text on it as the own line.
    EXPECT_EQ(MessageStore().Current, 1);
    const std::string shown = Composer().Text();
    EXPECT_LT(shown.find(">ann ["), shown.find("just for you")) << shown;
    EXPECT_EQ(shown.find("just for you"), shown.rfind("just for you")) << "the written text went";
    PageStore& bobMessages = *bobWindow->Parts().MessageStore;
    ASSERT_EQ(bobMessages.Pages.size(), 2u);
    std::string received = bobMessages.Pages[1].second->Pending.empty() ? std::string()
                                                                          : bobMessages.Pages[1].second->Pending.front();
    EXPECT_NE(received.find("just for you"), std::string::npos) << received;
    // "[time] bob received the message (description)", as the language file
    // words it; bob's description is blank, so it shows without its brackets.
    std::string confirmation = window->Parts().Catalogue.Format("Message_received", {"", "bob", ""});
    confirmation = confirmation.substr(3, confirmation.find(" (") - 3);
    EXPECT_NE(PageText(ChannelStore(), "#").find(confirmation), std::string::npos) << PageText(ChannelStore(), "#");
}

} // namespace
} // namespace kelvo
