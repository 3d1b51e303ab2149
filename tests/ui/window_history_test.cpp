// The conversation history in the window: what the pages show is kept with
// its kind, place and sender; a restart shows each page's last lines above
// an "earlier" line; a damaged file is moved aside; Ctrl+F finds on the
// shown page and in all conversations, by keyboard.

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "chat/DeliveryTracker.h"
#include "chat/HistoryRecorder.h"
#include "chat/MessageCatalogue.h"
#include "history/HistoryStore.h"
#include "net/ProtocolEngine.h"
#include "ui/FindBar.h"
#include "ui/HistorySettingsBox.h"
#include "ui/MessageTabs.h"
#include "window_fixture.h"

namespace kelvo {
namespace {

using testing::WindowOnLan;

// Runs the window on the simulated LAN and checks its conversation history from both sides: on the
// pages while the window lives, and in the SQLite file once it is gone. A test may rewrite
// chat.ini and seed the file with Kept, both before Start, so that the window finds them as an
// earlier run's. Closed destroys the window and hands back the opened store. Whatever is wanted
// from the window, its catalogue texts included, must be copied out before that call.
class WindowHistory : public ::testing::Test, public WindowOnLan {
protected:
    // Runs before each test body, so a test that needs other settings calls WriteIni again ahead
    // of Start. English is chosen because the tests look for English text in the pages and the
    // file.
    void SetUp() override { WriteIni("[Main]\r\nMyName=ann\r\nLanguage=english.lng\r\n"); }

    // Must be the path the window itself uses in its program folder; otherwise Kept would seed,
    // and Closed would read, a file the window never opens.
    std::string StorePath() const { return folder.File("history.sqlite"); }

    // The file as the next start-up finds it: the window closed first.
    std::unique_ptr<HistoryStore> Closed() {
        // Ends the window's recording before the file is opened a second time. The pointer is null
        // from here on, so Bar, Text and the page helpers can't be used until the next Start.
        window.reset();
        auto opened = HistoryStore::Open(StorePath());
        // EXPECT and not ASSERT: a failing ASSERT returns without a value, which doesn't compile
        // in a function that returns one.
        EXPECT_TRUE(opened.Ok()) << opened.status.detail;
        return std::move(opened.value);
    }

    // Lines written by an earlier run.
    void Kept(const std::vector<std::pair<HistoryPlace, std::string>>& lines, int64_t time = 1'000) {
        // The store is local, so it is closed on return, before Start opens the same file. Opening
        // also creates the file when there is none yet.
        auto opened = HistoryStore::Open(StorePath());
        ASSERT_TRUE(opened.Ok()) << opened.status.detail;
        for (const auto& [place, markup] : lines) {
            HistoryLine line;
            line.time = time;
            line.kind = place.kind == PlaceKind::Console ? HistoryKind::Console : HistoryKind::ChannelLine;
            line.place = place;
            line.markup = markup;
            // Derived from the markup: "#^000000old 1" is kept with the plain text "old 1". The
            // markup is Windows-1251, the plain text comes out as UTF-8.
            line.plainText = PlainTextOfMarkup(markup);
            opened.value->Append(line);
        }
        // Append reports nothing here, so a failed write shows up at the flush. A failing ASSERT
        // leaves only this helper; the calling test runs on.
        ASSERT_TRUE(opened.value->Flush().Ok());
    }

    // Letters the test library has no key for, as a keyboard layout types them.
    static void TypeLetters(const char* utf8) {
        // Sends one key event for each UTF-16 unit, which is one for each Cyrillic letter. The
        // focus is asked for again at every letter, so some widget must hold it throughout.
        for (const QChar letter : QString::fromUtf8(utf8))
            QTest::sendKeyEvent(QTest::Click, Focused(), Qt::Key_unknown, QString(letter), Qt::NoModifier);
    }

    // The window's catalogue text in Windows-1251, the encoding that the page texts and ToCp1251
    // give, so they compare directly. It needs a living window.
    std::string Text(const char* key) const { return window->Parts().Catalogue.Text(key); }
    FindBar& Bar() const { return *window->Parts().Find; }
};

// One line to the channel and one private message go through the window; the file must then hold
// each under its own place, once.
TEST_F(WindowHistory, what_the_pages_show_is_kept_with_its_kind_place_and_sender) {
    sim::SimHost& bob = AddPeer("bob", "192.0.2.2");
    ASSERT_TRUE(Start());
    bob.Engine().SendChatLine("Main", "hello main", "192.0.2.255");
    bob.Engine().SendPrivate("ann", "psst", "192.0.2.1");
    // RunFor moves the simulated network's clock on so that the packets arrive; Settle then runs
    // the Qt event loop for what the window queued. Reading the pages after only one of the two
    // could miss lines.
    lan.RunFor(300);
    Settle();
    const std::string shownMain = PageText(ChannelStore(), "Main");
    ASSERT_NE(shownMain.find("hello main"), std::string::npos);

    auto store = Closed();
    auto main = store->LastLines(HistoryPlace::Channel("Main"), 10).value;
    // Exactly one: bob's arrival and the welcome line belong to the console and must not be kept
    // under the channel as well.
    ASSERT_EQ(main.size(), 1u);
    EXPECT_EQ(main[0].line.kind, HistoryKind::ChannelLine);
    EXPECT_EQ(main[0].line.senderNick, "bob");
    EXPECT_EQ(main[0].line.senderAddress, "192.0.2.2");
    EXPECT_TRUE(main[0].line.markup.starts_with("#^666666[")) << "kept as markup, as it was shown";
    EXPECT_NE(main[0].line.plainText.find("bob: hello main"), std::string::npos);

    auto talk = store->LastLines(HistoryPlace::Private("bob", "192.0.2.2"), 10).value;
    ASSERT_EQ(talk.size(), 1u);
    EXPECT_EQ(talk[0].line.kind, HistoryKind::PrivateIn);
    EXPECT_NE(talk[0].line.plainText.find("psst"), std::string::npos);

    // The console: bob's arrival with his name on it, the own welcome line.
    bool joined = false, welcome = false;
    // The flags are collected over all the lines, so neither the order nor other console lines
    // matter.
    for (const StoredLine& s : store->LastLines(HistoryPlace::ConsolePlace(), 50).value) {
        joined = joined || (s.line.kind == HistoryKind::Join && s.line.senderNick == "bob");
        welcome = welcome || s.line.plainText.find("has entered the chat") != std::string::npos;
    }
    EXPECT_TRUE(joined);
    EXPECT_TRUE(welcome);
    // The search takes no place, so a single hit also means the private message was not kept a
    // second time under the channel or the console.
    EXPECT_TRUE(store->Search("psst", 10).value.size() == 1);
}

// Five kept lines with HistoryLines=3 must come back as "old 3", "old 4", "old 5", then the
// separator, then what arrives in this run.
TEST_F(WindowHistory, a_restart_shows_each_pages_last_lines_above_an_earlier_line) {
    WriteIni("[Main]\r\nMyName=ann\r\nLanguage=english.lng\r\nHistoryLines=3\r\n");
    std::vector<std::pair<HistoryPlace, std::string>> lines;
    // Kept gives all of them the same time, so their order on the page rests on the order in which
    // they were appended.
    for (int i = 1; i <= 5; ++i) lines.push_back({HistoryPlace::Channel("Main"), "#^000000old " + std::to_string(i)});
    lines.push_back({HistoryPlace::ConsolePlace(), "#^666666console old"});
    Kept(lines);
    sim::SimHost& bob = AddPeer("bob", "192.0.2.2");
    ASSERT_TRUE(Start());
    bob.Engine().SendChatLine("Main", "fresh", "192.0.2.255");
    lan.RunFor(300);
    Settle();

    const std::string earlier = Text("HistoryEarlier");
    const std::string main = PageText(ChannelStore(), "Main");
    EXPECT_EQ(main.find("old 2"), std::string::npos) << "only the last three";
    const size_t old3 = main.find("old 3"), old4 = main.find("old 4"), old5 = main.find("old 5");
    const size_t separator = main.find(earlier), fresh = main.find("fresh");
    ASSERT_NE(old3, std::string::npos);
    // The comparisons also catch missing pieces: find returns npos, the largest size_t, so a
    // missing "old 4" passes here but fails as the smaller side of the next one.
    EXPECT_LT(old3, old4);
    EXPECT_LT(old4, old5);
    EXPECT_LT(old5, separator);
    EXPECT_LT(separator, fresh);
    // "fresh" is only ever on the greater side above, where npos would pass, so its presence needs
    // a check of its own.
    EXPECT_NE(fresh, std::string::npos);
    EXPECT_EQ(PageText(ChannelStore(), "Cs").find(earlier), std::string::npos) << "nothing kept, no line";
    const std::string console = PageText(ChannelStore(), "#");
    EXPECT_LT(console.find("console old"), console.find(earlier));
    EXPECT_LT(console.find(earlier), console.find("has entered the chat"));

    // What was shown again is not kept twice, and the separator not at all.
    auto store = Closed();
    const auto kept = store->LastLines(HistoryPlace::Channel("Main"), 100).value;
    // Five from the earlier run and the fresh one. Recording the three restored lines again would
    // make it nine.
    ASSERT_EQ(kept.size(), 6u);
    EXPECT_NE(kept.back().line.plainText.find("fresh"), std::string::npos);
    EXPECT_TRUE(store->Search("earlier", 10).value.empty());
}

TEST_F(WindowHistory, a_damaged_file_is_moved_aside_and_a_fresh_one_kept) {
    // SQLite knows its files by a fixed header, which 8192 letters "x" don't have, so the file is
    // refused as not being a database.
    folder.Write("history.sqlite", std::string(8192, 'x'));
    ASSERT_TRUE(Start());
    bool movedAside = false;
    // Only the start of the new name is compared, as the part after "broken-" isn't fixed by this
    // test.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        movedAside = movedAside || entry.path().filename().string().starts_with("history.sqlite.broken-");
    EXPECT_TRUE(movedAside);
    const std::string console = PageText(ChannelStore(), "#");
    const std::string said = Text("HistoryBroken");
    // The catalogue text has a placeholder beginning with "%", which the window fills in, so only
    // the part before it is compared. With no "%" in it, find gives npos and substr takes the
    // whole text.
    EXPECT_NE(console.find("#^FF0000" + said.substr(0, said.find('%'))), std::string::npos) << console;
    // Recording must go on in the same run, in a new file under the old name; Closed then opens
    // that file and finds console lines in it.
    EXPECT_TRUE(window->Parts().History->Recording());
    auto store = Closed();
    EXPECT_FALSE(store->LastLines(HistoryPlace::ConsolePlace(), 10).value.empty());
}

TEST_F(WindowHistory, history_turned_off_keeps_nothing) {
    WriteIni("[Main]\r\nMyName=ann\r\nKeepHistory=0\r\n");
    ASSERT_TRUE(Start());
    EXPECT_FALSE(window->Parts().History->Recording());
    // Closed would spoil this check, because opening the store creates the file whose absence is
    // being tested.
    window.reset();
    EXPECT_FALSE(std::filesystem::exists(StorePath()));
}

// The hits are counted from 0 down the page: "an apple" is 0, "apple pie" 1, "APPLE juice" 2, and
// "a pear" is none. The search ignores case.
TEST_F(WindowHistory, ctrl_f_finds_on_the_shown_page_by_keyboard) {
    sim::SimHost& bob = AddPeer("bob", "192.0.2.2");
    ASSERT_TRUE(Start());
    for (const char* text : {"an apple", "a pear", "apple pie", "APPLE juice"})
        bob.Engine().SendChatLine("Main", text, "192.0.2.255");
    lan.RunFor(300);
    Settle();
    ASSERT_TRUE(Activate());
    // Remembered so that the end of the test can tell that Escape gives the focus back to the
    // widget that had it.
    QWidget* composer = Focused();

    KeyToFocus(Qt::Key_F, Qt::ControlModifier);
    // Checked first because the next line dereferences the focused widget.
    ASSERT_TRUE(Focused());
    EXPECT_EQ(Focused()->objectName(), "FindEdit");
    TypeToFocus("appl");
    EXPECT_EQ(Bar().PageHitCount(), 3);
    // The marks are drawn as the text view's extra selections; with so few hits there is one for
    // each.
    EXPECT_EQ(View().extraSelections().size(), 3);
    EXPECT_EQ(Bar().CurrentPageHit(), 2) << "the newest first";
    // Makes the search text "apple p", which only "apple pie" holds, so hit 1 of the former three
    // becomes the sole and current one.
    TypeToFocus("e p");
    EXPECT_EQ(Bar().PageHitCount(), 1);
    // Two backspaces leave "apple". All three hits are back, and the current one must still be
    // "apple pie", now hit 1 again, instead of jumping to the newest.
    KeyToFocus(Qt::Key_Backspace);
    KeyToFocus(Qt::Key_Backspace);
    EXPECT_EQ(Bar().PageHitCount(), 3);
    EXPECT_EQ(Bar().CurrentPageHit(), 1) << "the match of \"apple p\" stays current";
    KeyToFocus(Qt::Key_Return);
    EXPECT_EQ(Bar().CurrentPageHit(), 2);
    KeyToFocus(Qt::Key_Return);
    EXPECT_EQ(Bar().CurrentPageHit(), 0) << "past the last, the first";
    KeyToFocus(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(Bar().CurrentPageHit(), 2) << "before the first, the last";
    // A new line on the page is found as it comes.
    bob.Engine().SendChatLine("Main", "apple again", "192.0.2.255");
    lan.RunFor(300);
    Settle();
    // The three from before and "apple again", without any key pressed in the bar.
    EXPECT_EQ(Bar().PageHitCount(), 4);

    KeyToFocus(Qt::Key_Escape);
    EXPECT_FALSE(Bar().isVisible());
    EXPECT_TRUE(View().extraSelections().isEmpty());
    EXPECT_EQ(Focused(), composer);
}

// The search over all conversations must match whole words, treat е and ё as the same letter, and
// show a hit among the lines of its own conversation.
TEST_F(WindowHistory, ctrl_f_finds_in_all_conversations_and_shows_the_lines_around) {
    // "отчёт" in Windows-1251, in an earlier run's Cs page among others.
    const std::string report = "\xEE\xF2\xF7\xB8\xF2";
    Kept({{HistoryPlace::Channel("Cs"), "#^000000before it"},
          {HistoryPlace::Channel("Cs"), "#^000000the " + report + " is ready"},
          {HistoryPlace::Channel("Cs"), "#^000000after it"},
          {HistoryPlace::Channel("Main"), "#^000000nothing here"}});
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Activate());
    KeyToFocus(Qt::Key_F, Qt::ControlModifier);
    Bar().SetScope(FindBar::Scope::All);
    // TypeLetters sends to whatever has the focus, so changing the scope must leave it in the
    // search field.
    EXPECT_EQ(Focused()->objectName(), "FindEdit");
    TypeLetters("отче");  // a prefix, with е for ё
    EXPECT_EQ(Bar().ListedHitCount(), 0) << "a whole word unless it ends in *";
    TypeLetters("т");
    // The fifth letter completes the word, and its е matches the ё of the kept line.
    ASSERT_EQ(Bar().ListedHitCount(), 1);
    auto* hits = Bar().findChild<QListWidget*>("FindHits");
    EXPECT_TRUE(hits->item(0)->text().contains("Cs"));
    KeyToFocus(Qt::Key_Return);
    const QString around = Bar().findChild<QTextBrowser*>("FindContext")->toPlainText();
    EXPECT_TRUE(around.contains("before it"));
    EXPECT_TRUE(around.contains(QString::fromUtf8("отчёт is ready")));
    EXPECT_TRUE(around.contains("after it"));
    // This line was appended straight after "after it", so surroundings taken by position in the
    // file, without regard to place, would have included it.
    EXPECT_FALSE(around.contains("nothing here")) << "only the hit's own place";
    KeyToFocus(Qt::Key_Escape);
    EXPECT_FALSE(Bar().isVisible());
}

// A conversation per person: the peer's messages and the replies on one
// page named by the nick, which stays open after a reply and comes back,
// both ways, after a restart.
TEST_F(WindowHistory, a_person_page_gathers_both_ways_and_comes_back_after_a_restart) {
    // Added before Start so that both sides are on the LAN when the window joins.
    sim::SimHost& bob = AddPeer("bob", "192.0.2.2");
    std::vector<std::string> bobHeard;
    bob.OnEvent = [&bobHeard](const EngineEvent& event) {
        if (const auto* e = std::get_if<PrivateMessageReceived>(&event)) bobHeard.push_back(e->Text);
    };
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Activate());
    bob.Engine().SendPrivate("ann", "lunch?", "192.0.2.1");
    bob.Engine().SendPrivate("ann", "at noon", "192.0.2.1");
    lan.RunFor(300);
    Settle();
    // Both messages go to one "bob" tab beside "~"; a tab for each message would make the row
    // longer.
    const std::vector<std::string> tabs{"~", "bob"};
    ASSERT_EQ(TabTexts(Messages()), tabs);
    window->Parts().Messages->Select(1);
    // The composer also shows the conversation, so the caret goes to the very start and the reply
    // is typed ahead of the received lines. What bob hears shows that only the reply is sent.
    Composer().SetSelection(0, 0);
    TypeToFocus("on my way");
    KeyToFocus(Qt::Key_Return, Qt::ControlModifier);
    lan.RunFor(300);
    Settle();
    EXPECT_EQ(bobHeard, std::vector<std::string>{"on my way"}) << "the written text alone";
    EXPECT_EQ(TabTexts(Messages()), tabs) << "the page stays open";
    // Finds each part from the position of the one before it. The position stays at the start of a
    // match, so the same part given twice in a row would match a single place; the lists below put
    // another part between.
    const auto readsInOrder = [](const std::string& text, std::initializer_list<const char*> parts) {
        size_t at = 0;
        for (const char* part : parts) {
            at = text.find(part, at);
            if (at == std::string::npos) return ::testing::AssertionFailure() << part << " missing in " << text;
        }
        return ::testing::AssertionSuccess();
    };
    const std::string shown = Composer().Text();
    EXPECT_TRUE(readsInOrder(shown, {">bob [", "lunch?", ">bob [", "at noon", ">ann [", "on my way"}));
    // First and last occurrence are the same place, so the text is there once: in the sent line,
    // and no longer as typed text. The check above has already shown that it is there at all.
    EXPECT_EQ(shown.find("on my way"), shown.rfind("on my way")) << "the composer was cleared";

    bob.Engine().SendPrivate("ann", "see you", "192.0.2.1");
    lan.RunFor(300);
    Settle();
    // close() sends the window a close event, as a user's closing does; reset then destroys it, so
    // the second Start builds everything anew from the folder.
    window->close();
    window.reset();
    ASSERT_TRUE(Start());
    ASSERT_EQ(TabTexts(Messages()), tabs);
    // The page is asked for by the name the store holds at index 1, the tab's position, since that
    // name need not equal the tab's caption.
    const std::string restored = PageText(MessageStore(), MessageStore().Pages[1].first);
    // The separator comes last: all the restored lines stand above it. The pointer from the
    // temporary string is good until the end of this full expression, which covers the call.
    EXPECT_TRUE(readsInOrder(restored, {">bob [", "lunch?", "at noon", ">ann [", "on my way", ">bob [", "see you",
                                        Text("HistoryEarlier").c_str()}));
}

// An own message is kept as its bare text, so the time and the nick shown around a hit must come
// from the line's other fields.
TEST_F(WindowHistory, the_lines_around_a_hit_give_the_own_messages_their_time_and_nick) {
    {
        // Written by hand because Kept makes channel lines with no sender. The block closes the
        // store before the window opens the file.
        auto opened = HistoryStore::Open(StorePath());
        ASSERT_TRUE(opened.Ok()) << opened.status.detail;
        HistoryLine own;
        // The time is in milliseconds, so 37'000 adds 37 seconds. The full number is written out
        // because kFridayMorning is declared only further down.
        own.time = 1'797'588'000'000 + 37'000; // 10:00:37 on the local wall clock
        own.kind = HistoryKind::PrivateOut;
        own.place = HistoryPlace::Private("vera", "192.0.2.7");
        // Differs from the configured nick "ann", so the check for "<anna>" proves that the nick
        // comes from the kept line and not from the settings.
        own.senderNick = "anna";
        own.markup = "#^000000the mango is ripe";
        own.plainText = PlainTextOfMarkup(own.markup);
        opened.value->Append(own);
        ASSERT_TRUE(opened.value->Flush().Ok());
    }
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Activate());
    KeyToFocus(Qt::Key_F, Qt::ControlModifier);
    Bar().SetScope(FindBar::Scope::All);
    TypeLetters("mango");
    ASSERT_EQ(Bar().ListedHitCount(), 1);
    KeyToFocus(Qt::Key_Return);
    const QString around = Bar().findChild<QTextBrowser*>("FindContext")->toPlainText();
    EXPECT_TRUE(around.contains("<anna> the mango is ripe")) << around.toStdString();
    // The bar's own formatter makes the expected text, so the test holds whichever time format is
    // set.
    EXPECT_TRUE(around.contains(QString::fromStdString(Bar().Times.TimeOfDay(1'797'588'000'000 + 37'000))))
        << around.toStdString();
}

// Friday, 18 December 2026, 10:00 on the local wall clock (kept as if UTC).
constexpr int64_t kFridayMorning = 1'797'588'000'000;
// One day in milliseconds: 24 * 60 * 60 * 1000.
constexpr int64_t kDay = 86'400'000;

// Lines of earlier days come back under the day they were written, in the
// language of the window; today's lines after them under today's.
TEST_F(WindowHistory, restored_lines_of_other_days_come_under_their_day_in_the_windows_language) {
    struct Case {
        const char* language;
        std::string thursday, friday;
    };
    const Case cases[] = {
        {"english.lng", "----- Thursday, 17 December -----", "----- Friday, 18 December -----"},
        // "Четверг, 17 декабря", "Пятница, 18 декабря" in Windows-1251.
        {"russian.lng", "----- \xD7\xE5\xF2\xE2\xE5\xF0\xE3, 17 \xE4\xE5\xEA\xE0\xE1\xF0\xFF -----",
         "----- \xCF\xFF\xF2\xED\xE8\xF6\xE0, 18 \xE4\xE5\xEA\xE0\xE1\xF0\xFF -----"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // SQLite may leave a write-ahead log and its index beside the database, so all three go;
        // the second language must not find the first one's lines. Removing a file that doesn't
        // exist is no error, which covers the first pass.
        for (const char* part : {"", "-wal", "-shm"}) std::filesystem::remove(StorePath() + part);
        WriteIni(std::string("[Main]\r\nMyName=ann\r\nLanguage=") + c.language + "\r\n");
        // 400 days before 18 December 2026 is 13 November 2025, so this heading has to carry a
        // year.
        Kept({{HistoryPlace::Channel("Main"), "#^000000a year ago"}}, kFridayMorning - 400 * kDay);
        Kept({{HistoryPlace::Channel("Main"), "#^000000yesterday one"}, {HistoryPlace::Channel("Main"), "#^000000yesterday two"}},
             kFridayMorning - kDay);
        // One hour earlier, 9:00 on the Friday; the "Cs" line below is from 9:59.
        Kept({{HistoryPlace::Channel("Main"), "#^000000this morning"}}, kFridayMorning - 3'600'000);
        Kept({{HistoryPlace::Channel("Cs"), "#^000000only today"}}, kFridayMorning - 60'000);
        // The offset plus the LAN's own time gives Friday 10:00 at start-up. It is worked out
        // again in each pass because the LAN's clock has moved on since the last.
        ownHost->ClockOffsetMs = kFridayMorning - lan.Now();
        ASSERT_TRUE(Start());

        const std::string main = PageText(ChannelStore(), "Main");
        const size_t yearAgo = main.find("a year ago"), thursday = main.find(c.thursday),
                     one = main.find("yesterday one"), two = main.find("yesterday two"), friday = main.find(c.friday),
                     morning = main.find("this morning"), earlier = main.find(Text("HistoryEarlier"));
        // Both headings must be found before they are used as positions: thursday + 1 further down
        // would wrap from npos to 0.
        ASSERT_NE(thursday, std::string::npos) << main;
        ASSERT_NE(friday, std::string::npos) << main;
        EXPECT_NE(main.find(" 2025 -----"), std::string::npos) << "another year's day names its year";
        EXPECT_LT(yearAgo, thursday);
        EXPECT_LT(thursday, one);
        EXPECT_LT(two, friday) << "one heading for the day";
        EXPECT_LT(one, two);
        EXPECT_LT(friday, morning);
        EXPECT_LT(morning, earlier);
        // Looks on from just past the first Thursday heading: yesterday's two lines must share
        // one.
        EXPECT_EQ(main.find(c.thursday, thursday + 1), std::string::npos);
        // The separator begins with the same dashes. The first dashes on the page must therefore
        // be the separator's own; a day heading above it would make the left position smaller.
        EXPECT_EQ(PageText(ChannelStore(), "Cs").find("-----", 0), PageText(ChannelStore(), "Cs").find(Text("HistoryEarlier")))
            << "today's lines alone need no heading";
        // Pictures are saved only when KELVO_SHOTS names a folder, and for one language, as a
        // second pass would write to the same file names.
        if (const char* shots = std::getenv("KELVO_SHOTS"); shots && std::string(c.language) == "english.lng") {
            window->resize(900, 640);
            ASSERT_TRUE(Activate());
            KeyToFocus(Qt::Key_F, Qt::ControlModifier);
            TypeToFocus("yesterday");
            Settle();
            window->grab().save(QString::fromStdString(std::string(shots) + "/restored_days_find_bar.png"));
            Bar().SetScope(FindBar::Scope::All);
            KeyToFocus(Qt::Key_Down);
            Settle();
            window->grab().save(QString::fromStdString(std::string(shots) + "/find_all_conversations.png"));
        }
        // The store has to be closed before the next pass deletes its files and seeds new ones.
        window.reset();
    }
}

// A flood on the shown page with the bar open: each pass searches its own
// new lines, not the page again; the marks are those in view, bounded; and
// once the page has dropped its oldest lines the hits are still the ones
// a fresh search finds.
TEST_F(WindowHistory, the_find_bar_searches_only_the_new_lines_of_a_flood) {
    // The bound of 400 lines is above the first 310, so nothing leaves the page until the last
    // part of the test.
    WriteIni("[Main]\r\nMyName=ann\r\nLanguage=english.lng\r\nMaxChatLines=400\r\nKeepHistory=0\r\n");
    sim::SimHost& bob = AddPeer("bob", "192.0.2.2");
    ASSERT_TRUE(Start());
    for (int i = 0; i < 300; ++i)
        bob.Engine().SendChatLine("Main", "apple " + std::to_string(i) + " and more words after it", "192.0.2.255");
    lan.RunFor(300);
    Settle();
    ASSERT_TRUE(Activate());
    KeyToFocus(Qt::Key_F, Qt::ControlModifier);
    TypeToFocus("apple");
    ASSERT_EQ(Bar().PageHitCount(), 300);
    const int current = Bar().CurrentPageHit();
    // The work counter only adds up, so the cost of a step is the difference between two readings.
    const uint64_t wholePage = Bar().PageSearchWork();
    for (int i = 300; i < 310; ++i)
        bob.Engine().SendChatLine("Main", "apple " + std::to_string(i) + " and more words after it", "192.0.2.255");
    lan.RunFor(300);
    Settle();
    EXPECT_EQ(Bar().PageHitCount(), 310);
    EXPECT_EQ(Bar().CurrentPageHit(), current) << "the current match stays while the page grows";
    const uint64_t tenLines = Bar().PageSearchWork() - wholePage;
    // Shows that the new lines really were searched; a counter that stood still would meet the
    // upper bound too.
    EXPECT_GT(tenLines, 0u);
    // Ten lines are a thirtieth of three hundred, so a bound of a tenth leaves slack, while
    // searching the whole page again would break it.
    EXPECT_LT(tenLines * 10, wholePage) << "ten new lines cost about ten lines, not the page's three hundred";
    EXPECT_LT(Bar().MarkCount(), Bar().PageHitCount()) << "only the hits in view and near it are marked";
    EXPECT_LE(Bar().MarkCount(), FindBar::kMostMarks + 1);
    // The bar's count must agree with the marks that the view really holds.
    EXPECT_EQ(View().extraSelections().size(), Bar().MarkCount());

    // Past the page's bound: its oldest lines leave, and the hits follow.
    for (int i = 310; i < 700; ++i)
        bob.Engine().SendChatLine("Main", (i % 2 ? "apple " : "pear ") + std::to_string(i), "192.0.2.255");
    lan.RunFor(1000);
    Settle();
    // Runs the event loop a little longer, so that work still waiting on a short timer is done
    // before the count is read.
    QTest::qWait(10);
    const int kept = Bar().PageHitCount();
    const uint64_t beforeFresh = Bar().PageSearchWork();
    // Shortens the text to "appl"; the "e" typed next restores "apple", so the same search is made
    // again from scratch.
    KeyToFocus(Qt::Key_Backspace);
    TypeToFocus("e");
    // Without new work the comparison below would set the old count against itself.
    EXPECT_GT(Bar().PageSearchWork() - beforeFresh, 0u);
    EXPECT_EQ(kept, Bar().PageHitCount()) << "as a fresh search of the page finds";
    // The odd numbers from 311 to 699 are 195 more apples, so 505 hits would remain if no line had
    // left the page.
    EXPECT_LT(kept, 310 + 195) << "the hits of the lines that left are gone";
}

// "alpha" in 450 lines: the count says 450, the list shows the first 200
// and takes the next as it is scrolled to its end or stepped past it.
TEST_F(WindowHistory, all_conversations_counts_every_match_and_lists_more_as_the_list_is_scrolled) {
    std::vector<std::pair<HistoryPlace, std::string>> lines;
    for (int i = 0; i < 450; ++i) lines.push_back({HistoryPlace::Channel("Main"), "#^000000alpha " + std::to_string(i)});
    // Lines that don't match, so the total has to count hits and not all kept lines.
    for (int i = 0; i < 30; ++i) lines.push_back({HistoryPlace::Channel("Main"), "#^000000beta " + std::to_string(i)});
    Kept(lines);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Activate());
    KeyToFocus(Qt::Key_F, Qt::ControlModifier);
    Bar().SetScope(FindBar::Scope::All);
    TypeToFocus("alpha");
    EXPECT_EQ(Bar().TotalHitCount(), 450);
    ASSERT_EQ(Bar().ListedHitCount(), FindBar::kListedHits);
    auto* count = Bar().findChild<QLabel*>("FindCount");
    // Nothing is chosen yet, hence 0.
    EXPECT_EQ(count->text(), "0 of 450");
    auto* hits = Bar().findChild<QListWidget*>("FindHits");
    QTest::qWait(10); // the list laid out
    // With nothing to scroll, setting the bar to its maximum would change nothing and no further
    // hits would be asked for.
    ASSERT_GT(hits->verticalScrollBar()->maximum(), 0);
    hits->verticalScrollBar()->setValue(hits->verticalScrollBar()->maximum());
    QTest::qWait(10);
    // Reaching the end adds one more portion, 400 in all, and not everything that is left.
    ASSERT_EQ(Bar().ListedHitCount(), 2 * FindBar::kListedHits);
    // Stepping past the last listed hit lists the rest.
    hits->setCurrentRow(Bar().ListedHitCount() - 1);
    // The Down key goes to the focused widget, which has to be the list for the step past its last
    // row.
    hits->setFocus();
    KeyToFocus(Qt::Key_Down);
    ASSERT_EQ(Bar().ListedHitCount(), 450);
    // The current row was 399, the last one listed. Down brings in the remaining 50 and moves on
    // to row 400, which the label counts from one as 401.
    EXPECT_EQ(hits->currentRow(), 2 * FindBar::kListedHits);
    EXPECT_EQ(count->text(), "401 of 450");
    EXPECT_TRUE(hits->item(449)->text().contains("alpha 0")) << "the oldest last";
}

TEST_F(WindowHistory, all_conversations_with_the_history_off_says_it_is_off) {
    WriteIni("[Main]\r\nMyName=ann\r\nLanguage=english.lng\r\nKeepHistory=0\r\n");
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Activate());
    KeyToFocus(Qt::Key_F, Qt::ControlModifier);
    Bar().SetScope(FindBar::Scope::All);
    TypeToFocus("anything");
    // The label is converted because catalogue texts are in Windows-1251.
    EXPECT_EQ(ToCp1251(Bar().findChild<QLabel*>("FindCount")->text()), Text("FindHistoryOff"));
    // If both texts were the same, the check above could not tell a history that is off from a
    // search without hits.
    EXPECT_NE(Text("FindHistoryOff"), Text("FindNone"));
}

// What a user expects of a search: the line just shown is there, though
// the writer may not have committed it yet.
TEST_F(WindowHistory, a_line_just_shown_is_found_in_all_conversations) {
    sim::SimHost& bob = AddPeer("bob", "192.0.2.2");
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Activate());
    // Three hundred lines ahead of the one looked for give the writer a queue to work through.
    for (int i = 0; i < 300; ++i) bob.Engine().SendChatLine("Main", "filler " + std::to_string(i), "192.0.2.255");
    bob.Engine().SendChatLine("Main", "the zebra crossing", "192.0.2.255");
    lan.RunFor(300);
    Settle();
    // Makes sure the line has reached the page, so an empty result below could only come from the
    // search.
    ASSERT_NE(PageText(ChannelStore(), "Main").find("zebra"), std::string::npos);
    KeyToFocus(Qt::Key_F, Qt::ControlModifier);
    Bar().SetScope(FindBar::Scope::All);
    TypeToFocus("zebra");
    ASSERT_EQ(Bar().ListedHitCount(), 1);
    EXPECT_TRUE(Bar().findChild<QListWidget*>("FindHits")->item(0)->text().contains("Main"));
}

// "Clear history" goes behind the lines handed to the writer before it:
// none of them lands in the file after the clear.
TEST_F(WindowHistory, clear_history_leaves_no_line_that_was_on_its_way) {
    sim::SimHost& bob = AddPeer("bob", "192.0.2.2");
    ASSERT_TRUE(Start());
    // Many lines at once, so that some may still be waiting for the writer when the button is
    // clicked.
    for (int i = 0; i < 500; ++i) bob.Engine().SendChatLine("Main", "secret " + std::to_string(i), "192.0.2.255");
    lan.RunFor(300);
    Settle();
    Find<QToolButton>("SettingsButton")->click();
    auto* box = window->findChild<HistorySettingsBox*>();
    ASSERT_NE(box, nullptr);
    // Replaces the question put to the user with a yes, so the click clears without waiting for an
    // answer.
    box->AskClear = [] { return true; };
    box->findChild<QPushButton*>("HistoryClearButton")->click();
    // Copied now, because the catalogue goes with the window in Closed.
    const std::string cleared = Text("HistoryCleared");
    EXPECT_NE(PageText(ChannelStore(), "#").find(cleared), std::string::npos);
    window->Parts().SettingsDialog->hide();

    auto store = Closed();
    EXPECT_TRUE(store->LastLines(HistoryPlace::Channel("Main"), 10).value.empty());
    EXPECT_TRUE(store->Search("secret", 10).value.empty());
    // The console line saying so came after the clear, and is kept.
    const auto console = store->LastLines(HistoryPlace::ConsolePlace(), 10).value;
    // Asserted because back() on an empty vector is undefined.
    ASSERT_FALSE(console.empty());
    EXPECT_NE(console.back().line.plainText.find(cleared), std::string::npos);
}

// The box's choices, made from the keyboard, are still there after the
// window is closed and started again.
TEST_F(WindowHistory, keep_and_days_chosen_in_the_settings_survive_a_restart) {
    ASSERT_TRUE(Start());
    Find<QToolButton>("SettingsButton")->click();
    auto* keep = window->findChild<QCheckBox*>("HistoryKeepBox");
    auto* days = window->findChild<QSpinBox*>("HistoryDaysBox");
    ASSERT_NE(keep, nullptr);
    ASSERT_NE(days, nullptr);
    // chat.ini says nothing about keeping, so this is the default, and the Space key below will
    // switch it off.
    ASSERT_TRUE(keep->isChecked());
    // The file's bound, and what it does, are there to be read.
    auto* size = window->findChild<QSpinBox*>("HistorySizeBox");
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->value(), 1024);
    EXPECT_EQ(ToCp1251(size->toolTip()), Text("HistoryMaxSizeTip"));
    size->setFocus();
    Settle();
    // Selects the old number so that the typing replaces it; otherwise the digits would be added
    // to 1024.
    KeyToFocus(Qt::Key_A, Qt::ControlModifier);
    TypeToFocus("300");
    // A Qt spin box finishes its editing when it loses the focus, so moving on completes the 300.
    days->setFocus();
    Settle();
    // If the focus had stayed behind, the next keys would overwrite the size with 30.
    ASSERT_EQ(QApplication::focusWidget(), days);
    KeyToFocus(Qt::Key_A, Qt::ControlModifier);
    TypeToFocus("30");
    keep->setFocus();
    Settle();
    ASSERT_EQ(QApplication::focusWidget(), keep);
    KeyToFocus(Qt::Key_Space);
    EXPECT_FALSE(keep->isChecked());
    window->Parts().SettingsDialog->hide();
    window->close();
    window.reset();

    // Start doesn't write chat.ini, so whatever the second window knows of these choices was saved
    // by the first.
    ASSERT_TRUE(Start());
    EXPECT_FALSE(window->Parts().Settings.History.Keep);
    EXPECT_EQ(window->Parts().Settings.History.KeepDays, 30);
    Find<QToolButton>("SettingsButton")->click();
    // Checked in the settings box as well as in the settings themselves, as the box has to be
    // filled from them.
    EXPECT_FALSE(window->findChild<QCheckBox*>("HistoryKeepBox")->isChecked());
    EXPECT_EQ(window->findChild<QSpinBox*>("HistoryDaysBox")->value(), 30);
    EXPECT_EQ(window->findChild<QSpinBox*>("HistorySizeBox")->value(), 300);
}

// A file size limit stands in for a full disk (the writes past it fail);
// the history stops until this function returns.
class FileSizeLimit {
public:
    // The limit is the whole process's: while the object lives, it holds for every file written,
    // on any thread.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        // By default this signal ends the process. Ignored, it leaves the write to fail with an
        // error that the caller can handle.
        oldSignal_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        // Only the soft limit is lowered, and never set above the hard one, which setrlimit would
        // refuse. The hard limit stays, so the destructor can raise the soft one again without
        // privileges.
        limit.rlim_cur = std::min(bytes, old_.rlim_max);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Takes the steps back in reverse: the limit goes first, so no write can meet it once the
    // signal has its old effect again.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, oldSignal_);
    }

private:
    // Holds the soft and the hard limit as they were before.
    rlimit old_{};
    sighandler_t oldSignal_ = nullptr;
};

// A commit that fails on the writer's thread pauses the history with one
// console line (its detail in the console's Windows-1251); the lines wait in
// memory, tries again are quiet, and once the fault is gone the next try
// writes every line and says so.
TEST(HistoryRecorderFaults, a_failing_commit_pauses_the_history_until_the_fault_is_gone_and_keeps_every_line) {
    testing::WidgetsApp(); // the fault comes through the event loop
    // Writes that fail at a size limit, a database locked by another connection, and a low figure
    // for free space. Each pass uses its own folder and recorder.
    enum class Fault { DiskFull, FileHeld, DiskShortOfRoom };
    for (Fault fault : {Fault::DiskFull, Fault::FileHeld, Fault::DiskShortOfRoom}) {
        SCOPED_TRACE(static_cast<int>(fault));
        TempFolder folder;
        const MessageCatalogue texts(IniDocument::Parse("[Project_Messages]\r\nHistoryPaused=Paused: %s\r\n"
                                                        "HistoryResumed=Resumed\r\n"));
        // "история": a folder name the console shows in Windows-1251.
        const std::string path = folder.File("\xD0\xB8\xD1\x81\xD1\x82\xD0\xBE\xD1\x80\xD0\xB8\xD1\x8F/history.sqlite");
        std::vector<std::string> said;
        // Atomic because the recorder may ask for it on the writer's thread while the test changes
        // it. The shift is done on an int64_t, as 40 places are too many for a 32-bit int.
        std::atomic<int64_t> freeBytes{int64_t{1} << 40};
        // Declared after the strings and the number its callbacks refer to, so it is destroyed
        // before them and can't call into something already gone.
        HistoryRecorder recorder(texts);
        recorder.ConsoleLine = [&](const std::string& line) { said.push_back(line); };
        // A short first wait keeps the tries, and with them the test, quick.
        recorder.FirstRetryMs = 20;
        recorder.FreeBytes = [&](const std::string&) { return freeBytes.load(); };
        recorder.Start(path, {});
        ASSERT_TRUE(recorder.Recording());

        std::unique_ptr<FileSizeLimit> limit;
        sqlite3* other = nullptr;
        if (fault == Fault::DiskFull) {
            std::error_code ec;
            // The limit applies to each file by itself, so it is set from the larger of the
            // database and its log. The added 256 KiB leaves room for about 26 passes, counting
            // only their 10,000 bytes of markup each.
            const auto size = std::max(std::filesystem::file_size(path, ec), std::filesystem::file_size(path + "-wal", ec));
            limit = std::make_unique<FileSizeLimit>(size + 256 * 1024);
        } else if (fault == Fault::FileHeld) {
            ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
            // Takes SQLite's write lock at once and keeps it, so the recorder's commits find the
            // database busy until the COMMIT below.
            ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        } else {
            // 1 MiB is merely reported as free. The disk itself still takes writes, so the pause
            // has to come from the figure alone.
            freeBytes = 1024 * 1024;
        }
        // Passes of lines, as a flood brings them, until the fault is told.
        int kept = 0;
        // Counts only the lines that Record accepted with a positive result; this number is what
        // the file must hold at the end.
        auto pass = [&](char letter) {
            for (int i = 0; i < 50; ++i)
                kept += recorder.Record(HistoryKind::ChannelLine, HistoryPlace::Channel("Main"), "bob", "192.0.2.2",
                                        std::string(200, letter)) > 0;
        };
        // Gives up after 2000 passes, so a fault that is never told ends in a failed check and not
        // an endless loop. qWait runs the event loop, which brings the message over from the
        // writer.
        for (int n = 0; n < 2000 && said.empty(); ++n) {
            pass('a' + n % 26);
            QTest::qWait(5);
        }
        ASSERT_EQ(said.size(), 1u);
        EXPECT_TRUE(said[0].starts_with("#^FF0000")) << said[0];
        if (fault == Fault::DiskShortOfRoom) {
            EXPECT_NE(said[0].find("\xE8\xF1\xF2\xEE\xF0\xE8\xFF"), std::string::npos);
        }
        // Paused is not off: the recorder still takes lines while it can't write them.
        EXPECT_TRUE(recorder.Recording());
        EXPECT_TRUE(recorder.Paused());
        // The chat goes on; its lines wait, and the tries again say nothing.
        for (int n = 0; n < 5; ++n) {
            // Five passes of 20 ms come to five times the first retry wait, time enough for a
            // quiet try to fail.
            pass('z');
            QTest::qWait(20);
        }
        EXPECT_EQ(said.size(), 1u);

        // Lifts whichever fault was set; the steps for the other two do nothing.
        limit.reset();
        if (other) {
            sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(other);
        }
        freeBytes = int64_t{1} << 40;
        for (int n = 0; n < 500 && recorder.Paused(); ++n) QTest::qWait(20);
        ASSERT_FALSE(recorder.Paused());
        // One line for the pause and one for the resumption, however many tries lay between.
        ASSERT_EQ(said.size(), 2u);
        EXPECT_TRUE(said[1].starts_with("#^666666")) << said[1];
        // The passes can bring at most 2005 * 50 = 100,250 lines, so the limit cuts nothing off
        // and the sizes compare every line, those written during the pause included.
        EXPECT_EQ(recorder.LastLines(HistoryPlace::Channel("Main"), 1'000'000).size(), static_cast<size_t>(kept));
    }
}

// Each own line keeps the state of its outgoing line, by its key: whatever
// order confirmations and failures come in, and across a restart. A
// private conversation keeps its own recipient's share; a message to all
// counts delivered to N of M.
TEST(HistoryRecorderDelivery, each_sent_line_keeps_its_own_state_across_a_restart) {
    TempFolder folder;
    const MessageCatalogue texts(IniDocument::Parse("[Project_Messages]\r\nDeliveryCount=%d of %d\r\n"
                                                    "DeliveryDone=done\r\nDeliveryNotDone=not done\r\n"
                                                    "DeliveryNoAnswer=no answer\r\n"));
    const std::string path = folder.File("history.sqlite");
    const HistoryPlace bob = HistoryPlace::Private("bob", "192.0.2.2");
    const HistoryPlace carl = HistoryPlace::Private("carl", "192.0.2.3");
    // An empty nick and address make the place of messages to all.
    const HistoryPlace all = HistoryPlace::Private({}, {});
    const PeerInfo bobPeer{"bob", "192.0.2.2"}, carlPeer{"carl", "192.0.2.3"}, vera{"vera", "192.0.2.4"};
    {
        HistoryRecorder recorder(texts);
        // A fixed time for every line, so their order can't depend on the clock.
        recorder.Now = [] { return int64_t{5}; };
        recorder.Start(path, {});
        ASSERT_TRUE(recorder.Recording());
        DeliveryTracker tracker;
        // The tracker knows the recipients and the recorder the stored lines; the key is all that
        // joins them. It is connected before anything is sent, so no change is missed.
        tracker.Changed = [&](OutgoingKey key, const DeliveryState& state) { recorder.DeliveryChanged(key, state); };
        // Tracks the message once and records one line for each place, all under the same key. The
        // state is read right after Track, when Find is sure to have it.
        auto sent = [&](HistoryKind kind, std::vector<HistoryPlace> places, std::vector<DeliveryRecipient> to,
                        const std::string& text) {
            const OutgoingKey key = tracker.Track(std::move(to), kind == HistoryKind::ToAllOut);
            for (const HistoryPlace& place : places)
                recorder.RecordSent(kind, place, "ann", text, key, *tracker.Find(key));
        };
        sent(HistoryKind::PrivateOut, {bob}, {{"bob", bobPeer.Address, 1}}, "first");
        sent(HistoryKind::PrivateOut, {bob}, {{"bob", bobPeer.Address, 2}}, "second");
        // One message, one key, two stored lines: bob's id 3 and carl's id 4 must each affect only
        // the line in that person's conversation.
        sent(HistoryKind::PrivateOut, {bob, carl}, {{"bob", bobPeer.Address, 3}, {"carl", carlPeer.Address, 4}},
             "to both");
        // The three recipients share id 5, so only the peer's address tells their answers apart.
        sent(HistoryKind::ToAllOut, {all},
             {{"bob", bobPeer.Address, 5}, {"carl", carlPeer.Address, 5}, {"vera", vera.Address, 5}}, "to all");
        // Recorded with no key, so no later change can reach it.
        recorder.RecordSent(HistoryKind::PrivateOut, bob, "ann", "untracked");
        // The second confirmed before the first fails; a stray confirmation
        // of the first from somebody else changes nothing.
        tracker.Confirmed(DeliveryConfirmed{bobPeer, 15, 2});
        // Id 1 went to bob, so carl's address with it matches no recipient.
        tracker.Confirmed(DeliveryConfirmed{carlPeer, 15, 1});
        tracker.Failed(DeliveryFailed{bobPeer, 15, 1});
        tracker.Confirmed(DeliveryConfirmed{bobPeer, 15, 3});
        tracker.Confirmed(DeliveryConfirmed{vera, 16, 5});
        tracker.Failed(DeliveryFailed{carlPeer, 16, 5});
        tracker.Confirmed(DeliveryConfirmed{bobPeer, 16, 5});
        recorder.FlushNow();
    }
    // Opened after the block has destroyed the first recorder, and with no tracker: everything
    // below comes from the file.
    HistoryRecorder restarted(texts);
    restarted.Start(path, {});
    ASSERT_TRUE(restarted.Recording());
    struct Seen {
        std::string text;
        Delivery delivery;
        int delivered, recipients;
        DeliveryMark mark;
        // Compares member by member, which lets whole vectors of Seen be compared at once.
        bool operator==(const Seen&) const = default;
    };
    // Gathers a place's lines, oldest first, with the mark each would be shown with; a line
    // without a mark gets an empty one.
    auto seen = [&](const HistoryPlace& place) {
        std::vector<Seen> lines;
        for (const StoredLine& s : restarted.LastLines(place, 10))
            lines.push_back({s.line.markup, s.line.delivery, s.line.delivered, s.line.recipients,
                             MarkOfStored(s.line, texts).value_or(DeliveryMark{})});
        return lines;
    };
    using K = DeliveryMarkKind;
    // Bob's share of "to both" is 1 of 1, although carl never answered. Lines still stored as sent
    // read "no answer" after the restart, since nothing waits for them any more.
    EXPECT_EQ(seen(bob), (std::vector<Seen>{
                             {"first", Delivery::NotDelivered, 0, 1, {K::NotDelivered, "not done"}},
                             {"second", Delivery::Delivered, 1, 1, {K::Delivered, "done"}},
                             {"to both", Delivery::Delivered, 1, 1, {K::Delivered, "done"}},
                             {"untracked", Delivery::Sent, 0, 0, {K::NotDelivered, "no answer"}},
                         }));
    EXPECT_EQ(seen(carl), (std::vector<Seen>{{"to both", Delivery::Sent, 0, 1, {K::NotDelivered, "no answer"}}}));
    // Vera and bob confirmed and carl failed: 2 of 3, stored as not delivered but marked as partly
    // delivered.
    EXPECT_EQ(seen(all), (std::vector<Seen>{{"to all", Delivery::NotDelivered, 2, 3, {K::Partly, "2 of 3"}}}));
}

// A peer that never answers leaves nothing behind for ever: of the lines
// settled with a failure, only the last few still take a late
// confirmation; older ones keep what they were stored as.
TEST(HistoryRecorderDelivery, keeps_only_the_last_failed_lines_open_to_a_late_confirmation) {
    TempFolder folder;
    MessageCatalogue texts;
    const std::string path = folder.File("history.sqlite");
    const HistoryPlace bob = HistoryPlace::Private("bob", "192.0.2.2");
    auto line = [](DeliveryRecipient::State state) {
        return DeliveryState{{{.Nick = "bob", .Address = "192.0.2.2", .Id = 1, .Now = state}}};
    };
    {
        HistoryRecorder recorder(texts);
        recorder.Start(path, {});
        ASSERT_TRUE(recorder.Recording());
        // One more than are kept open, so recording the last line pushes out exactly the first.
        const OutgoingKey last = DeliveryTracker::kKeptSettled + 1;
        for (OutgoingKey key = 1; key <= last; ++key)
            recorder.RecordSent(HistoryKind::PrivateOut, bob, "ann", "m" + std::to_string(key), key,
                                line(DeliveryRecipient::State::Failed));
        // Key 1 is no longer open, so this changes nothing, while the same confirmation for the
        // last key is still taken.
        recorder.DeliveryChanged(1, line(DeliveryRecipient::State::Delivered));
        recorder.DeliveryChanged(last, line(DeliveryRecipient::State::Delivered));
        recorder.FlushNow();
    }
    HistoryRecorder restarted(texts);
    restarted.Start(path, {});
    const auto lines = restarted.LastLines(bob, 1'000);
    // Also guards front() and back() below against an empty vector.
    ASSERT_EQ(lines.size(), DeliveryTracker::kKeptSettled + 1);
    EXPECT_EQ(lines.front().line.delivery, Delivery::NotDelivered);
    EXPECT_EQ(lines.back().line.delivery, Delivery::Delivered);
    // All the lines between the two, which got no confirmation. Written as i + 1 < size so that
    // nothing is subtracted from an unsigned size.
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].line.delivery, Delivery::NotDelivered);
}

TEST(PlainTextOfMarkup, leaves_out_colours_and_nick_link_markers) {
    // A colour is "#^" and six digits, so the one with five stays as text. A line break at the
    // start is dropped and one inside becomes a space. The last case goes in as Windows-1251 and
    // comes out as UTF-8.
    const std::pair<const char*, const char*> cases[] = {
        {"#^666666[12:00] #^000000bob: hi", "[12:00] bob: hi"},
        {":#bob^#K: hi", "bob: hi"},
        {"\r\n#^666666>bob [12:00]#^000000\r\ntext", ">bob [12:00] text"},
        {"#^12345 not a colour", "#^12345 not a colour"},
        {"\xEE\xF2\xF7\xB8\xF2", "отчёт"},
    };
    for (const auto& [markup, plain] : cases) EXPECT_EQ(PlainTextOfMarkup(markup), plain) << markup;
}

} // namespace
} // namespace kelvo
