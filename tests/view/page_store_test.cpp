/*
 * Drives PageStore through the life of chat pages: lines arrive, pages are shown, saved, cleared,
 * trimmed, marked and closed, and the control is compared with the expected result. The pages of a
 * store share one control, so a page is normally saved with SavePageAt before ShowPageAt brings in
 * another. Lines for a page that is not on view wait in its Pending list and are rendered when it
 * is shown. A page's picture entries must match the control's pictures one to one, which InStep
 * checks. The larger tests build the same page by a second route and require equal descriptions.
 */
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QTextLayout>
#include <QToolTip>
#include <QMouseEvent>
#include <QTextBlock>
#include <QScrollBar>
#include <QTextCursor>

#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "view/Markup.h"
#include "view/PageStore.h"
#include "view_fixture.h"

namespace kelvo {
namespace {

// Stands in for the tab row and only records the requests. It never calls back into the store, so
// a recorded index is one the store asked for by itself.
class RecordingTabs : public TabRow {
public:
    void SelectTab(int index) override { selected.push_back(index); }
    void DeleteTab(int index) override { deleted.push_back(index); }
    std::vector<int> selected, deleted;
};

// The caller owns the page until it is moved into AddPage, after which tests reach it through
// PageAt, PageByName or CurrentPage.
std::unique_ptr<ChatPage> NewPage(std::uint8_t mode) {
    auto page = std::make_unique<ChatPage>();
    page->Mode = mode;
    return page;
}

std::vector<std::string> Codes(const PictureList& list) {
    std::vector<std::string> codes;
    for (const auto& e : list) codes.push_back(e.Code);
    return codes;
}

// Entries and pictures in step: one entry per picture, same identities.
::testing::AssertionResult InStep(const PageStore& store) {
    // Entries and pictures are paired by index, so this also fails when both lists hold the same
    // pictures in a different order. It looks at the current page only, as the control holds no
    // other page's pictures.
    const PictureList& list = store.CurrentPage()->Pictures;
    const auto& objects = store.Control->Objects();
    if (list.size() != objects.size())
        return ::testing::AssertionFailure() << list.size() << " entries for " << objects.size() << " pictures";
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].ObjectId != objects[i].Id) return ::testing::AssertionFailure() << "entry " << i;
    return ::testing::AssertionSuccess();
}

// The last line of the text as shown.
std::string VisibleLastLine(const RichTextControl& control) {
    const std::string text = testing::VisibleText(control);
    // When there is no line break rfind gives npos, and adding 1 wraps it to 0, so a text of one
    // line is returned whole.
    return text.substr(text.rfind('\r') + 1);
}

// A channel store ("#", "Main", "Cs"; read-only views) and a message store
// ("~" composer, then message pages), both shown.
class PageStoreTest : public ::testing::Test, protected testing::WithWidgetsApp {
protected:
    PageStoreTest() {
        testing::WidgetsApp();
        // Images, table and Shown are set before the first page is shown, because a page is
        // rendered while it is being shown and lines wait as long as Shown is 0.
        for (PageStore* s : {&channels, &messages}) {
            s->SmileyImages = &images;
            s->SmileyTable = &table;
            s->Shown = 1;
        }
        // The order fixes the indices used throughout: 0 is "#", 1 is "Main" and 2 is "Cs". Only
        // page 0 is on view when a test starts.
        for (const char* name : {"#", "Main", "Cs"}) channels.AddPage(name, NewPage(kModeReadOnlyView));
        channels.ShowPageAt(0);
        messages.AddPage("~", NewPage(kModeSingleLine));
        messages.ShowPageAt(0);
    }

    // Adds raw text at the end as if typed, without rendering it. Markers and codes stay visible
    // until RenderMarkup runs or the page is saved and shown again.
    void Type(const char* text) {
        composer.SetSelection(composer.TextLength(), 0);
        composer.ReplaceSelection(text);
    }

    // The stores hold pointers to the images, the table, the controls and the tab rows. Members
    // are destroyed in reverse order, so the stores have to stay declared last.
    SmileyImageSet images = testing::ThreeImages();
    SmileyLines table = {{":)", "0"}, {":(", "1"}};
    RichTextControl view, composer;
    RecordingTabs channelTabs, messageTabs;
    PageStore channels{&view, &channelTabs};
    PageStore messages{&composer, &messageTabs};
};

TEST_F(PageStoreTest, lines_for_a_page_not_shown_wait_and_render_in_order_below_its_text) {
    channels.ShowPageAt(1);
    channels.AddLine("Main", "earlier :)");
    channels.SavePageAt(1);
    channels.ShowPageAt(0);
    channels.AddLine("#", "console");
    const std::string before = testing::Describe(view);
    // AddLine returns the index of the new line in the control, or -1 when the line was not put
    // there.
    for (const char* line : {"#^FF0000one", "two :(", "three"}) EXPECT_EQ(channels.AddLine("Main", line), -1);
    EXPECT_EQ(testing::Describe(view), before) << "the shown page is untouched";
    const ChatPage* main = channels.PageByName("Main");
    ASSERT_EQ(main->Pending.size(), 3u);
    // A waiting line is kept as markup, with the marker back to black already added. That ending
    // stops a line's colour from running into the next one.
    EXPECT_EQ(main->Pending[0], "#^FF0000one#^000000");

    ASSERT_TRUE(channels.ShowPageAt(1));
    // The stored text "earlier ?" and its break take positions 0 to 9, so "one" starts at 10 in
    // red and "two" at 14 in black. The picture saved with the page and the one from the waiting
    // line must both have entries, in that order.
    EXPECT_EQ(view.Text(), "earlier ?\rone\rtwo ?\rthree");
    EXPECT_EQ(view.CharColour(10), 0x0000FFu);
    EXPECT_EQ(view.CharColour(14), 0u);
    EXPECT_TRUE(main->Pending.empty());
    EXPECT_EQ(Codes(main->Pictures), (std::vector<std::string>{":)", ":("}));
    EXPECT_TRUE(InStep(channels));
    EXPECT_EQ(channelTabs.selected.back(), 1);
}

TEST_F(PageStoreTest, while_the_window_is_hidden_lines_for_the_current_page_wait_too) {
    channels.Shown = 0;
    // Hiding the window takes both steps: Shown goes to 0 and the page on view is saved. Coming
    // back reverses them, setting Shown to 1 before the page is shown, so that the waiting line is
    // rendered.
    channels.SavePageAt(channels.Current);
    EXPECT_EQ(channels.AddLine("#", "welcome"), -1);
    EXPECT_EQ(view.TextLength(), 0);
    channels.Shown = 1;
    channels.ShowPageAt(channels.Current);
    EXPECT_EQ(view.Text(), "welcome");
    EXPECT_EQ(channels.AddLine("#", "next"), 1);
    // Text with a break inside makes two lines, and the result is the index of the first:
    // "welcome" is 0, "next" is 1, so "a" is 2 and "b" is 3.
    EXPECT_EQ(channels.AddLine("#", "a\r\nb"), 2);
    // A line for an unknown page is dropped and also gives -1, so the result alone does not tell
    // waiting from dropped.
    EXPECT_EQ(channels.AddLine("nowhere", "dropped"), -1);
    EXPECT_EQ(view.Text(), "welcome\rnext\ra\rb");
}

TEST_F(PageStoreTest, pages_keep_their_text_and_pictures_whatever_the_order_of_saves_and_shows) {
    channels.AddLine("#", "console :)");
    channels.SavePageAt(0);           // the window hides
    channels.SavePageAt(0);           // and the page is saved again
    channels.ShowPageAt(1);
    channels.AddLine("Main", "main text");
    channels.SavePageAt(0);           // not the page shown: neither changes
    EXPECT_EQ(view.Text(), "main text");
    channels.ShowPageAt(1);           // shown again without a save: nothing lost
    EXPECT_EQ(view.Text(), "main text");
    channels.SavePageAt(1);
    channels.ShowPageAt(0);
    // The second save of page 0, made when it was no longer on view, must not have replaced its
    // stored text, and the later one must not have stored Main's text under it. The picture also
    // has to turn back into its code.
    EXPECT_EQ(view.Text(), "console ?");
    EXPECT_TRUE(InStep(channels));
    EXPECT_EQ(channels.TextAsMarkup(), "console :)");
}

TEST_F(PageStoreTest, showing_a_page_renders_what_its_stored_text_still_needs) {
    // Typed with Ctrl held: no render before the page was left.
    Type("#^FF0000red :)");
    messages.AddPage("a", NewPage(kModeMessagePage));
    // The page is stored with its markup still unrendered. Showing it again has to run the
    // rendering, or the reader would see the raw marker and code.
    messages.SavePageAt(0);
    messages.ShowPageAt(1);
    messages.SavePageAt(1);
    messages.ShowPageAt(0);
    EXPECT_EQ(composer.Text(), "red ?");
    EXPECT_EQ(composer.CharColour(0), 0x0000FFu);
    EXPECT_TRUE(InStep(messages));
    // A nick-link opening is closed only within its own line: a later
    // line, shown or waiting, never turns the text between into a link.
    channels.NickLinks = 1;
    channels.AddLine("#", "open :#Max");
    channels.AddLine("#", "^#K shown");
    channels.SavePageAt(0);
    channels.AddLine("#", "^#K waited");  // arrives between saving and showing: waits
    // Page 0 is still the current page here, yet the line waits because the page has been saved.
    // Put into the control now, it would not be part of the stored text.
    EXPECT_EQ(channels.CurrentPage()->Pending.size(), 1u);
    channels.ShowPageAt(0);
    EXPECT_EQ(testing::VisibleText(view), "open :#Max\r^#K shown\r^#K waited");
    for (int p = 0; p < view.TextLength(); ++p) EXPECT_EQ(view.LinkAt(p), "") << p;
}

TEST_F(PageStoreTest, page_names_are_compared_without_regard_to_case) {
    // A name that differs only in case is taken already, and a null page is refused. Neither
    // attempt may change the number of pages.
    EXPECT_FALSE(channels.AddPage("MAIN", NewPage(kModeReadOnlyView)));
    EXPECT_FALSE(channels.AddPage("x", nullptr));
    EXPECT_EQ(channels.Pages.size(), 3u);
    EXPECT_TRUE(channels.ShowPage("mAiN"));
    EXPECT_EQ(channels.Current, 1);
    EXPECT_EQ(channels.AddLine("MAIN", "hi"), 0);
    EXPECT_FALSE(channels.ShowPage("nowhere"));
    EXPECT_FALSE(channels.SavePage("nowhere"));
    // Windows-1251 letters too.
    EXPECT_TRUE(channels.AddPage("\xca\xe0\xed\xe0\xeb", NewPage(kModeReadOnlyView)));
    // The same letters as in the line above with the case of each one swapped: \xca becomes \xea,
    // \xe0 becomes \xc0, and so on. The new page follows the three of the fixture, so its index is
    // 3.
    EXPECT_EQ(channels.PageIndex("\xea\xc0\xcd\xc0\xcb"), 3);
}

TEST_F(PageStoreTest, showing_an_index_out_of_range_changes_nothing) {
    channels.AddLine("#", "text :)");
    const std::string before = testing::Describe(view);
    // With three pages, 3 is the first index past the end.
    for (int index : {-1, 3, 100}) {
        // Tracking is set again in each round because the refused calls leave it at 0. Text,
        // pictures and the current page, on the other hand, must stay as they were.
        channels.Tracking = 1;
        EXPECT_FALSE(channels.ShowPageAt(index));
        EXPECT_FALSE(channels.SavePageAt(index));
        EXPECT_EQ(channels.Tracking, 0);
        EXPECT_EQ(channels.Current, 0);
        EXPECT_EQ(testing::Describe(view), before);
    }
}

TEST_F(PageStoreTest, closing_the_last_of_three_pages_shows_the_middle_one) {
    messages.AddPage("a", NewPage(kModeMessagePage));
    messages.AddPage("b", NewPage(kModeMessagePage));
    messages.AddLine("a", "for a :)");
    messages.SavePageAt(0);
    messages.ShowPageAt(2);
    messages.AddLine("b", "for b");
    // Set to 0 so that a change can be seen: page "a" has a line waiting, and showing a message
    // page with new lines sets this to 1. Closing page 2 must therefore go through the same steps
    // as showing page 1 directly.
    messages.PageAt(1)->AllowProtectedChange = 0;
    messages.CloseCurrentPage(2);
    EXPECT_EQ(messages.Pages.size(), 2u);
    EXPECT_EQ(messages.Current, 1);
    // The tab row hears of the removal exactly once, with the index the page had before it was
    // taken out.
    EXPECT_EQ(messageTabs.deleted, std::vector<int>{2});
    EXPECT_EQ(messageTabs.selected.back(), 1);
    EXPECT_EQ(composer.Text(), "for a ?");
    EXPECT_EQ(messages.PageAt(1)->AllowProtectedChange, 1);
    EXPECT_TRUE(InStep(messages));
    // An index of -1 closes nothing, even though there is a current page.
    messages.CloseCurrentPage(-1);
    EXPECT_EQ(messages.Pages.size(), 2u);
}

TEST_F(PageStoreTest, a_cleared_console_stays_empty_after_switching_away_and_back) {
    channels.AddLine("#", "old :) line");
    // Clearing has to empty the text and the picture entries together. Entries left behind would
    // be paired with the pictures of later lines.
    channels.ClearCurrent();
    EXPECT_EQ(view.TextLength(), 0);
    EXPECT_TRUE(channels.CurrentPage()->Pictures.empty());
    channels.SavePageAt(0);
    channels.ShowPageAt(1);
    channels.SavePageAt(1);
    // Leaving the page and coming back shows whether an older stored copy of the text survived the
    // clear.
    channels.ShowPageAt(0);
    EXPECT_EQ(view.TextLength(), 0);
    channels.AddLine("#", "new :(");
    EXPECT_EQ(Codes(channels.CurrentPage()->Pictures), std::vector<std::string>{":("});
    EXPECT_TRUE(InStep(channels));
}

TEST_F(PageStoreTest, change_mode_keeps_text_colours_and_pictures) {
    // The writing colour is red while the typed text is marked green. A mode change that repainted
    // the text in the writing colour would show up in the description.
    messages.Colour = 0x0000FF;
    messages.SetMode(kModeSingleLine);
    Type("#^00FF00green :) then red");
    messages.RenderMarkup();
    // Taken after rendering, so the comparison covers colours and the picture and not just raw
    // markup.
    const std::string before = testing::Describe(composer);
    const std::string markup = messages.TextAsMarkup();
    messages.ChangeMode(kModeMultiLine);
    EXPECT_EQ(messages.CurrentPage()->Mode, kModeMultiLine);
    EXPECT_EQ(testing::Describe(composer), before);
    EXPECT_EQ(messages.TextAsMarkup(), markup);
    EXPECT_TRUE(InStep(messages));
    // Return makes a new line only in the multi-line mode, so the control has to follow the page's
    // mode in both directions.
    EXPECT_TRUE(composer.WantReturns());
    messages.ChangeMode(kModeSingleLine);
    EXPECT_FALSE(composer.WantReturns());
    EXPECT_EQ(messages.TextAsMarkup(), markup);
}

TEST_F(PageStoreTest, a_saved_page_shows_the_same_pictures_and_converts_back_to_the_same_codes) {
    Type("hi :) and :( bye");
    messages.RenderMarkup();
    const std::string markup = messages.TextAsMarkup();
    EXPECT_EQ(markup, "hi :) and :( bye");
    messages.AddPage("a", NewPage(kModeMessagePage));
    // The composer and the message page share one control, so each is saved before the other is
    // shown. The trip stores and restores the pictures as well as the text.
    messages.SavePageAt(0);
    messages.ShowPageAt(1);
    messages.SavePageAt(1);
    messages.ShowPageAt(0);
    EXPECT_EQ(composer.ObjectCount(), 2);
    EXPECT_TRUE(InStep(messages));
    EXPECT_EQ(messages.TextAsMarkup(), markup);
    EXPECT_EQ(messages.Tracking, 1) << "showing pictures again resumes tracking";
}

TEST_F(PageStoreTest, each_deleted_picture_removes_exactly_one_entry) {
    Type("a:)b:(c:)d:(e");
    messages.RenderMarkup();
    ASSERT_EQ(composer.Text(), "a?b?c?d?e");
    // Backspace over the second picture.
    composer.SetSelection(4, 0);
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    // sendEvent delivers the key before it returns, so the picture list can be checked at once.
    // The caret stood at 4, after the picture of ":(" at 3, and only that entry may go.
    QApplication::sendEvent(&composer, &backspace);
    EXPECT_EQ(Codes(messages.CurrentPage()->Pictures), (std::vector<std::string>{":)", ":)", ":("}));
    EXPECT_TRUE(InStep(messages));
    // The composer's Delete: drop the selection's entries, then delete it.
    ASSERT_EQ(composer.Text(), "a?bc?d?e");
    // The text is now "a?bc?d?e", so four characters from 2 cover b, c, the picture at 4 and d.
    composer.SetSelection(2, 4);  // "b" "c" picture "d"
    // This drops the entry before the picture itself is deleted. DeleteRange must then not remove
    // a second entry for the same picture, which would hit the ":(" that follows.
    EXPECT_EQ(messages.SelectionAsMarkup(true), "bc:)d");
    composer.DeleteRange(2, 4);
    EXPECT_EQ(composer.Text(), "a??e");
    EXPECT_EQ(Codes(messages.CurrentPage()->Pictures), (std::vector<std::string>{":)", ":("}));
    EXPECT_TRUE(InStep(messages));
    EXPECT_EQ(messages.TextAsMarkup(), "a:):(e");
    // A clear empties the list once, and the next picture is tracked.
    EXPECT_TRUE(messages.ClearCurrentAndSave());
    EXPECT_TRUE(messages.CurrentPage()->Pictures.empty());
    messages.ShowPageAt(0);
    Type(":)");
    messages.RenderMarkup();
    EXPECT_TRUE(InStep(messages));
}

TEST_F(PageStoreTest, message_page_with_new_lines_protects_the_received_text) {
    messages.AddPage("a", NewPage(kModeMessagePage));
    messages.AddLine("a", "first line");
    messages.AddLine("a", "second :)");
    messages.SavePageAt(0);
    ASSERT_TRUE(messages.ShowPageAt(1));
    ChatPage* page = messages.PageAt(1);
    EXPECT_EQ(composer.Text(), "first line\rsecond ?");
    // The protected length is one more than the text: "first line", a break and "second ?" make 19
    // characters, so it is 20.
    EXPECT_EQ(page->ProtectedLength, composer.TextLength() + 1);
    EXPECT_EQ(page->AllowProtectedChange, 1);
    for (int i = 0; i < composer.TextLength(); ++i) EXPECT_TRUE(composer.CharProtected(i)) << i;
    // The caret goes to the start because the user writes in front of the received text.
    EXPECT_EQ(composer.SelStart(), 0);
    // What the user types in front of it is not protected.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_H, Qt::NoModifier, "h");
    QApplication::sendEvent(&composer, &key);
    EXPECT_EQ(composer.TextRange(0, 1), "h");
    // Typed text next to protected text could take over its format. If it did, the user could not
    // edit what was just typed.
    EXPECT_FALSE(composer.CharProtected(0));
    // Shown again with no new lines: neither changes.
    page->AllowProtectedChange = 0;
    // 99 is no real length here. It only shows whether the page was protected anew, which must
    // happen only when new lines came in.
    page->ProtectedLength = 99;
    messages.SavePageAt(1);
    messages.ShowPageAt(1);
    EXPECT_EQ(page->ProtectedLength, 99);
    EXPECT_EQ(page->AllowProtectedChange, 0);
    EXPECT_EQ(composer.TextRange(0, 2), "hf");
}

TEST_F(PageStoreTest, adding_to_a_read_only_view_keeps_the_end_in_view) {
    // Forty lines cannot fit in 80 pixels of height, so the view has to scroll. It is shown
    // because the scroll range depends on a real layout.
    view.resize(200, 80);
    view.show();
    for (int i = 0; i < 40; ++i) channels.AddLine("#", "line " + std::to_string(i));
    // The lines of one pass are laid out and scrolled to once, when the
    // event loop comes round.
    QCoreApplication::processEvents();
    EXPECT_FALSE(channels.PassOpen());
    EXPECT_GT(view.verticalScrollBar()->value(), 0);
    EXPECT_EQ(view.SelStart(), view.TextLength());
    // A scroll value above 0 would also be true halfway down, so the rectangle of the last
    // position is checked to lie inside the viewport.
    QTextCursor end(view.document());
    end.movePosition(QTextCursor::End);
    EXPECT_TRUE(view.viewport()->rect().contains(view.cursorRect(end)));
}

TEST_F(PageStoreTest, a_peer_line_holding_html_shows_literally) {
    channels.NickLinks = 1;
    channels.AddLine("#", "<img src=\"file:///etc/hostname\"><a href=\"http://x\">x</a><script>alert(1)</script>");
    EXPECT_EQ(view.Text(), "<img src=\"file:///etc/hostname\"><a href=\"http://x\">x</a><script>alert(1)</script>");
    EXPECT_EQ(view.ObjectCount(), 0);
    // Position 25 lies inside the file address of the img tag, which must not turn into a link
    // although nick links are switched on.
    EXPECT_EQ(view.LinkAt(25), "");
}

// Chat lines put together at random from pieces of markup, smiley codes
// and their characters, so that markers and codes also form across pieces.
std::vector<std::string> RandomLines(std::mt19937& rng) {
    // Single characters stand beside whole markers so that neighbours can join up: ":" and ")"
    // make a smiley, while "^", "#" and "K" make a closing marker.
    static const char* pieces[] = {":#", "^#K", "#^FF0000", "#^00ff00", "#^12345G", "#^", ":)", ";)", ":(", "XD",
                                   "Bob", "Dragon", "K", "#", "^", ":", ")", ";", "X", " ", "\r\n"};
    // Gives one to six lines of at most five pieces each. A line may get no piece at all, so empty
    // lines are covered too.
    std::vector<std::string> lines(1 + rng() % 6);
    for (std::string& line : lines)
        for (unsigned n = rng() % 6; n > 0; --n) line += pieces[rng() % std::size(pieces)];
    return lines;
}

// A line added to the shown page goes in read and formatted at once, and
// lines that waited for a page are added one by one when it is shown;
// either way the result is the one the passes over the document give when
// they render each line in place after it was appended as plain text.
TEST_F(PageStoreTest, lines_added_shown_or_queued_look_as_the_passes_over_each_line_make_them) {
    // Two codes share image 0, so the same picture can stand for different text. That is why the
    // codes of the entries are compared as well as the descriptions.
    const SmileyLines codes = {{":)", "0"}, {"_;)", "1"}, {":(", "2"}, {"XD", "0"}};
    RichTextControl shown, whole, queuedView;
    RecordingTabs tabs;
    // Returns an AssertionResult so that the fixed and the random sequences use the same check and
    // the caller can add which sequence failed.
    const auto run = [&](const std::vector<std::string>& lines) -> ::testing::AssertionResult {
        // The controls are used again for each sequence while the stores are new. Clearing happens
        // before the stores are made, so no store sees text it did not add.
        for (RichTextControl* c : {&shown, &whole, &queuedView}) c->Clear();
        PageStore added(&shown, &tabs), reference(&whole, &tabs), queued(&queuedView, &tabs);
        for (PageStore* s : {&added, &reference, &queued}) {
            s->NickLinks = 1;
            s->SmileyImages = &images;
            s->SmileyTable = &codes;
            s->Shown = 1;
            s->AddPage("#", NewPage(kModeReadOnlyView));
            s->ShowPageAt(0);
        }
        // With Shown at 0 and the page saved, all the lines of this store wait and are rendered in
        // one go further down.
        queued.Shown = 0;
        queued.SavePageAt(0);
        for (const std::string& line : lines) {
            added.AddLine("#", line);
            queued.AddLine("#", line);
            // The length before the append is where the new line begins. Passing it to the passes
            // limits them to that line, so an opening left in an earlier line is not closed by
            // this one.
            const int start = whole.TextLength();
            // The reference does not go through AddLine, so the closing marker has to be added by
            // hand. Without it colours would run on into the next line here but not in the two
            // stores.
            whole.AppendLine(line + std::string(PageStore::kLineEnd));
            RenderPasses(whole, &reference.CurrentPage()->Pictures, &codes, &images, true, start, start);
        }
        queued.Shown = 1;
        queued.ShowPageAt(0);
        // The pictures are compared with the reference by code only, as their identities belong to
        // separate controls. InStep then checks the identities within each store.
        for (PageStore* s : {&added, &queued}) {
            if (testing::Describe(*s->Control) != testing::Describe(whole))
                return ::testing::AssertionFailure() << (s == &added ? "added" : "queued") << "\n  "
                                                     << testing::Describe(*s->Control) << "\nwhole\n  "
                                                     << testing::Describe(whole);
            if (Codes(s->CurrentPage()->Pictures) != Codes(reference.CurrentPage()->Pictures))
                return ::testing::AssertionFailure() << "picture entries differ";
            if (!InStep(*s)) return InStep(*s);
        }
        return ::testing::AssertionSuccess();
    };
    // The lines build on each other: the opening in the second must not be closed by the "^#K" in
    // the fourth, and the colour left by an invalid marker or a final "#^FF0000" must end with its
    // line.
    const std::vector<std::string> fixed = {
        "#^666666[12:00] :#Max^#K#^000000: hi :)",
        "an open :# here",
        "#^FF0000colour #^12345G invalid :(",
        "closed by ^#K later :#Mia^#K",
        "#^00ff00#^0000FF:):( end#^FF0000",
        "",
        "tail :#x",
        "x^#K :#y^#K :)",
    };
    EXPECT_TRUE(run(fixed));
    // An unclosed opening after a code that becomes a picture; an empty
    // first line.
    EXPECT_TRUE(run({"Bob;):#", "K^#K"}));
    EXPECT_TRUE(run({"", "", "x :)"}));
    // The seed is fixed and the values come straight from the generator with %, so a failing
    // sequence comes up again on the next run and with other standard libraries.
    std::mt19937 rng(12);
    for (int i = 0; i < 400; ++i) {
        const std::vector<std::string> lines = RandomLines(rng);
        // Stops at the first sequence that differs and prints its lines, which can then be copied
        // into the fixed cases.
        ASSERT_TRUE(run(lines)) << "sequence " << i << ": " << ::testing::PrintToString(lines);
    }
}

TEST_F(PageStoreTest, a_line_after_someone_else_changed_the_text_renders_it_all_again) {
    channels.AddLine("#", "first");
    view.SetSelection(0, 0);
    // Changes the control behind the store's back. Reading only the newly added line would leave
    // this smiley and marker as raw text, so the store has to notice the change and render from
    // the top.
    view.ReplaceSelection(":) #^FF0000");
    channels.AddLine("#", "more");
    EXPECT_EQ(view.TextRange(0, 2), "? ");
    // The smiley is one position and the blank another, so position 2 is the start of "first", now
    // red from the marker put in front of it.
    EXPECT_EQ(view.CharColour(2), 0x0000FFu);
    EXPECT_TRUE(InStep(channels));
}

TEST_F(PageStoreTest, empty_lines_keep_their_place_at_the_top_of_a_page) {
    // A page with one empty line has the same text as a page with no line at all. The store
    // therefore cannot tell from the text whether the next line starts a new row, and each way of
    // adding lines must still get it right.
    struct Case { const char* name; bool queued; bool saveBetween; };
    for (const Case c : {Case{"shown", false, false}, Case{"queued", true, false}, Case{"saved", false, true}}) {
        channels.ClearCurrent();
        if (c.queued) {
            channels.Shown = 0;
            channels.SavePageAt(0);
        }
        std::vector<int> indices;
        for (const char* line : {"", "", "x"}) {
            indices.push_back(channels.AddLine("#", line));
            if (c.saveBetween) {
                // Saving and showing between the lines checks that this knowledge is stored with
                // the page and not just kept while it is on view.
                channels.SavePageAt(0);
                channels.ShowPageAt(0);
            }
        }
        if (c.queued) {
            EXPECT_EQ(indices, (std::vector<int>{-1, -1, -1})) << c.name;
            channels.Shown = 1;
            channels.ShowPageAt(0);
        } else {
            // Empty lines count: the two empty ones are 0 and 1, so "x" is 2 and the "y" added
            // below is 3.
            EXPECT_EQ(indices, (std::vector<int>{0, 1, 2})) << c.name;
        }
        EXPECT_EQ(view.Text(), "\r\rx") << c.name;
        EXPECT_EQ(channels.AddLine("#", "y"), 3) << c.name;
    }
}

TEST_F(PageStoreTest, set_colour_applies_to_editors_but_not_to_the_read_only_view) {
    messages.SetColour(0x0000FF);
    EXPECT_EQ(composer.FontColour(), 0x0000FFu);
    Type("x");
    EXPECT_EQ(composer.CharColour(0), 0x0000FFu);
    // The store remembers the colour, but a read-only view shows lines in their own colours, so
    // its font colour stays black.
    channels.SetColour(0x00FF00);
    EXPECT_EQ(channels.Colour, 0x00FF00u);
    EXPECT_EQ(view.FontColour(), 0u);
    messages.SetMode(7);
    EXPECT_EQ(messages.Mode, 7);
    EXPECT_FALSE(composer.isReadOnly());
}

// --- The bound of a read-only page ----------------------------------------------

std::string BoundLine(int i) {
    // Each line has two colours, a nick link and a picture, and carries its number in both nick
    // and text. The smiley alternates between odd and even numbers, so formats that slip by one
    // line are noticed.
    return "#^666666[12:00] #^000000:#nick" + std::to_string(i) + "^#K: line " + std::to_string(i) +
           (i % 2 ? " :)" : " :(");
}

// A page trimmed past its bound holds what a page given only its newest
// lines holds: the same text, colours, hidden markers, links and pictures,
// with one entry per picture; whether its lines came while it was shown (in
// one pass or many), waited for it, or both.
TEST_F(PageStoreTest, a_page_past_its_bound_keeps_its_newest_lines_as_they_were) {
    struct Case {
        const char* name;
        int shownFirst;     // lines added while the page is shown, one pass each
        int inOnePass;      // then lines added while shown, all in one pass
        int queuedAfter;    // then lines that wait for the page
    };
    constexpr int kBound = 10;
    // Each case goes past ten lines in another way: 25 lines in separate passes, in one pass or
    // all waiting, then 6 stored with 7 waiting, which passes the bound only together, and 14
    // stored, already trimmed, with 3 more to come.
    for (const Case c : {Case{"passes", 25, 0, 0}, Case{"one pass", 0, 25, 0}, Case{"queued", 0, 0, 25},
                         Case{"stored and queued", 6, 0, 7}, Case{"stored past the bound, queued", 14, 0, 3}}) {
        SCOPED_TRACE(c.name);
        RichTextControl shown;
        RecordingTabs tabs;
        PageStore store(&shown, &tabs);
        store.NickLinks = 1;
        store.SmileyImages = &images;
        store.SmileyTable = &table;
        store.Shown = 1;
        store.MaxLines = kBound;
        store.AddPage("#", NewPage(kModeReadOnlyView));
        store.AddPage("Main", NewPage(kModeReadOnlyView));
        store.ShowPageAt(1);
        int next = 0;
        for (int i = 0; i < c.shownFirst; ++i) {
            store.AddLine("Main", BoundLine(next++));
            // Lets the event loop close the pass, so each line is laid out and trimmed on its own.
            // The next loop leaves this out to keep its lines in one pass.
            QCoreApplication::processEvents();
        }
        for (int i = 0; i < c.inOnePass; ++i) store.AddLine("Main", BoundLine(next++));
        store.FinishPass();
        if (c.queuedAfter > 0) {
            store.SavePageAt(1);
            store.ShowPageAt(0);
            for (int i = 0; i < c.queuedAfter; ++i) store.AddLine("Main", BoundLine(next++));
            // The waiting list has to be bounded as well, or a page nobody opens would keep
            // growing.
            EXPECT_LE(store.PageAt(1)->Pending.size(), static_cast<size_t>(kBound));
            store.SavePageAt(0);
            store.ShowPageAt(1);
        }
        const int kept = shown.document()->blockCount();
        EXPECT_LE(kept, kBound);
        // A trim may go up to a tenth below the bound, which saves trimming at each new line. With
        // a bound of 10, either 9 or 10 lines remain.
        EXPECT_GE(kept, kBound - kBound / 10);

        RichTextControl whole;
        PageStore reference(&whole, &tabs);
        reference.NickLinks = 1;
        reference.SmileyImages = &images;
        reference.SmileyTable = &table;
        reference.Shown = 1;
        reference.AddPage("Main", NewPage(kModeReadOnlyView));
        reference.ShowPageAt(0);
        // The reference has no bound and gets just the lines that should have survived. With 25
        // lines and 9 kept, these are numbers 16 to 24.
        for (int i = next - kept; i < next; ++i) reference.AddLine("Main", BoundLine(i));
        reference.FinishPass();
        EXPECT_EQ(testing::Describe(shown), testing::Describe(whole));
        EXPECT_EQ(Codes(store.CurrentPage()->Pictures), Codes(reference.CurrentPage()->Pictures));
        EXPECT_TRUE(InStep(store));
        EXPECT_EQ(store.TextAsMarkup(), reference.TextAsMarkup());
        // Lines keep coming: the page stays bounded and in step.
        for (int i = 0; i < 7; ++i) store.AddLine("Main", BoundLine(next++));
        store.FinishPass();
        EXPECT_LE(shown.document()->blockCount(), kBound);
        // After seven more lines the newest must be the last one shown. In the first case that is
        // number 31, as 25 lines came before.
        EXPECT_EQ(VisibleLastLine(shown), "[12:00] nick" + std::to_string(next - 1) + ": line " +
                                              std::to_string(next - 1) + " ?");
        EXPECT_TRUE(InStep(store));
    }
}

TEST_F(PageStoreTest, the_bound_leaves_message_pages_and_the_composer_alone) {
    // A bound of 3 against six lines would cut both the waiting list and the shown page if it were
    // applied here. It holds for read-only views only, since the other pages carry messages and
    // text being written.
    messages.MaxLines = 3;
    messages.AddPage("a", NewPage(kModeMessagePage));
    for (int i = 0; i < 6; ++i) messages.AddLine("a", BoundLine(i));
    messages.AddLine("~", "x");
    EXPECT_EQ(messages.PageAt(1)->Pending.size(), 6u);
    messages.SavePageAt(0);
    messages.ShowPageAt(1);
    EXPECT_EQ(composer.document()->blockCount(), 6);
    EXPECT_EQ(messages.CurrentPage()->Pictures.size(), 6u);
}

// After a trim the point where a nick is drawn hits that nick's link (what
// a click reads), and a selection reads back as the markup it covers.
TEST_F(PageStoreTest, links_and_selections_hit_the_right_lines_after_a_trim) {
    // A position can only be turned into a point on screen once the view has a size and has been
    // laid out.
    view.resize(400, 200);
    view.show();
    channels.NickLinks = 1;
    channels.MaxLines = 10;
    channels.ShowPageAt(1);
    for (int i = 0; i < 30; ++i) {
        channels.AddLine("Main", BoundLine(i));
        QCoreApplication::processEvents();
    }
    ASSERT_LE(view.document()->blockCount(), 10);
    // Goes from a position to the point where it is drawn, then back from the point to a position,
    // as a click does. Links left at their old offsets after a trim would answer with the wrong
    // nick.
    const auto linkHit = [&](int position) {
        QTextCursor at(view.document());
        at.setPosition(position);
        const QPoint point = view.cursorRect(at).center();
        if (view.anchorAt(point).isEmpty()) return std::string("(no anchor)");
        return view.LinkAt(view.cursorForPosition(point).position());
    };
    const int last = view.Find("nick29", 0);
    ASSERT_GE(last, 0);
    EXPECT_EQ(linkHit(last + 1), ":#nick29");
    // Counted from the n of "nick29", the nick takes 0 to 5, the hidden closing 6 to 8 and the
    // colon 9. Offset 10 is the blank after it, outside the link.
    EXPECT_EQ(linkHit(last + 10), "(no anchor)");

    // The first line kept, selected whole: its markup comes back, with its
    // picture's code and its hidden markers.
    const QTextBlock first = view.document()->firstBlock();
    const std::string shownText = testing::VisibleText(view);
    const std::string firstText = shownText.substr(0, shownText.find('\r'));
    const int number = std::stoi(firstText.substr(firstText.find("line ") + 5));
    // The kept lines are the newest ones without gaps, so the first has the number 30 minus the
    // count of lines kept.
    EXPECT_EQ(number, 30 - view.document()->blockCount());
    // A block's length in Qt includes its closing separator, so one is taken off to leave the
    // break out of the selection.
    view.SetSelection(first.position(), first.length() - 1);
    std::string expected = BoundLine(number);
    expected.erase(0, 8);  // the colour markers
    // A selection reads back without colour markers, so both are removed from the expected text.
    // The nick markers and the smiley code stay.
    expected.erase(expected.find("#^000000"), 8);
    EXPECT_EQ(channels.SelectionAsMarkup(false), expected);
    // "[12:00] " takes 8 positions and the hidden ":#" 2 more, so the nick starts at 10 and 11 is
    // its second letter.
    EXPECT_EQ(linkHit(first.position() + 11), ":#nick" + std::to_string(number));
}


// --- Line marks ---------------------------------------------------------------

// The block of the line whose text starts with `start`.
QTextBlock LineStarting(const RichTextControl& control, const QString& start) {
    for (QTextBlock b = control.document()->begin(); b.isValid(); b = b.next())
        if (b.text().startsWith(start)) return b;
    // An invalid block means that no line starts this way.
    return {};
}

// A mark set or changed at any time reaches its line, whether the page was
// shown, its lines waited, or it was saved in between; the mark is never
// part of the text.
TEST_F(PageStoreTest, a_line_mark_reaches_its_line_whether_shown_waiting_or_saved) {
    // The flags say whether the lines waited, whether the page was saved after the first mark, and
    // whether the second mark came while another page was on view. All the routes must end with
    // the same lines and the same mark.
    struct Case { const char* name; bool queued; bool savedBetween; bool markedAway; };
    const LineMark sending{LineMarkKind::Sending, "Sending to vera"};
    const LineMark delivered{LineMarkKind::Delivered, "Delivered to vera"};
    for (const Case c : {Case{"shown", false, false, false}, Case{"queued, marked before shown", true, false, true},
                         Case{"queued, marked after shown", true, false, false},
                         Case{"saved, marked while away", false, true, true}}) {
        SCOPED_TRACE(c.name);
        channels.ShowPageAt(1);
        channels.ClearCurrent();
        if (c.queued) {
            channels.SavePageAt(1);
            channels.ShowPageAt(0);
        }
        channels.AddLine("Main", "before");
        // The third argument is the key by which the line's mark is set later. This text makes two
        // lines in the control, and both have to carry the key.
        channels.AddLine("Main", "mine :)\r\nsecond line", 7);
        channels.AddLine("Main", "after");
        channels.SetLineMark("Main", 7, sending);
        if (c.savedBetween) {
            channels.SavePageAt(1);
            channels.ShowPageAt(0);
        }
        // Page 0 is on view at this point, so the mark can only be kept with the stored page and
        // has to reach the control when the page is shown.
        if (c.markedAway) channels.SetLineMark("Main", 7, delivered);
        if (c.queued || c.savedBetween) {
            channels.SavePageAt(0);
            channels.ShowPageAt(1);
        }
        if (!c.markedAway) channels.SetLineMark("Main", 7, delivered);
        channels.FinishPass();
        const QTextBlock mine = LineStarting(view, "mine");
        ASSERT_TRUE(mine.isValid());
        EXPECT_EQ(view.LineMarkKey(mine), 7u);
        EXPECT_EQ(view.LineMarkKey(mine.next()), 7u) << "every line of it";
        // Key 0 stands for no mark. The neighbours are checked because a new block can take over
        // the format of the one before it.
        EXPECT_EQ(view.LineMarkKey(mine.previous()), 0u);
        EXPECT_EQ(view.LineMarkKey(mine.next().next()), 0u);
        EXPECT_EQ(view.LineMarkOf(7), delivered);
        // The mark is drawn beside the text and must not turn up when the page is read back as
        // markup.
        EXPECT_EQ(channels.TextAsMarkup(), "before\rmine :)\rsecond line\rafter");
        EXPECT_TRUE(InStep(channels));
    }
    // Unknown keys and pages change nothing.
    channels.SetLineMark("Main", 8, sending);
    channels.SetLineMark("nowhere", 7, sending);
    EXPECT_EQ(view.LineMarkOf(7), delivered);
    // Asking for a key that no line has gives an empty mark.
    EXPECT_EQ(view.LineMarkOf(8), LineMark{});
}

// A line that leaves past the bound takes its key along: a later mark for it
// finds nothing, and the marks kept stay on their own lines.
TEST_F(PageStoreTest, marks_of_trimmed_lines_are_forgotten_and_kept_ones_stay_on_their_lines) {
    struct Case { const char* name; bool queued; };
    for (const Case c : {Case{"shown", false}, Case{"queued", true}}) {
        SCOPED_TRACE(c.name);
        channels.MaxLines = 10;
        channels.ShowPageAt(1);
        channels.ClearCurrent();
        if (c.queued) {
            channels.SavePageAt(1);
            channels.ShowPageAt(0);
        }
        for (int i = 0; i < 30; ++i) {
            channels.AddLine("Main", "line " + std::to_string(i), i % 3 == 0 ? 100 + i : 0);
            // Called for all the numbers, also for those whose line has no key. Such marks must
            // leave nothing behind, which the count below would show.
            channels.SetLineMark("Main", 100 + i, LineMark{LineMarkKind::Sending, QString::number(i)});
        }
        if (c.queued) {
            channels.SavePageAt(0);
            channels.ShowPageAt(1);
        }
        channels.FinishPass();
        const ChatPage& page = *channels.PageByName("Main");
        const int kept = view.document()->blockCount();
        ASSERT_LE(kept, 10);
        size_t keptMarks = 0;
        for (int i = 30 - kept; i < 30; ++i) keptMarks += i % 3 == 0 ? 1 : 0;
        EXPECT_EQ(page.Marks.size(), keptMarks) << "only the kept lines' marks";
        for (QTextBlock b = view.document()->begin(); b.isValid(); b = b.next()) {
            // "line " is five characters long, so the rest is the number the line was added with.
            // This finds out which line a block really holds, whatever was cut off before it.
            const int i = b.text().mid(5).toInt();
            EXPECT_EQ(view.LineMarkKey(b), i % 3 == 0 ? 100u + i : 0u) << b.text().toStdString();
            if (i % 3 == 0) EXPECT_EQ(view.LineMarkOf(100 + i).Tip, QString::number(i));
        }
        channels.SetLineMark("Main", 100, LineMark{LineMarkKind::Delivered, "late"});
        EXPECT_EQ(page.Marks.count(100), 0u);
        channels.MaxLines = 0;
    }
}

// The mark is drawn after its line's text in its colour, and resting the
// pointer on it shows its tip. KELVO_MARK_SHOT names a PNG to write the
// view to, to look at.
TEST_F(PageStoreTest, a_mark_is_drawn_after_its_line_and_shows_its_tip) {
    view.resize(420, 160);
    view.show();
    channels.ShowPageAt(1);
    const std::pair<LineMarkKind, QRgb> kinds[] = {{LineMarkKind::Sending, qRgb(165, 165, 165)},
                                                  {LineMarkKind::Partly, qRgb(128, 128, 128)},
                                                  {LineMarkKind::Delivered, qRgb(30, 150, 50)},
                                                  {LineMarkKind::NotDelivered, qRgb(210, 30, 30)}};
    std::uint64_t key = 1;
    for (const auto& [kind, colour] : kinds) {
        channels.AddLine("Main", "#^666666[12:00] #^000000<me> message " + std::to_string(key) + " :)", key);
        channels.SetLineMark("Main", key, LineMark{kind, "tip " + QString::number(key)});
        ++key;
    }
    channels.AddLine("Main", "a line with no mark", 0);
    // Closes the pass and lets the layout settle, so the picture taken next shows the lines and
    // their marks in their final places.
    QCoreApplication::processEvents();
    const QImage shot = view.viewport()->grab().toImage();
    if (const QByteArray path = qgetenv("KELVO_MARK_SHOT"); !path.isEmpty()) view.grab().save(QString::fromLocal8Bit(path));
    key = 1;
    for (const auto& [kind, colour] : kinds) {
        const QTextBlock line = LineStarting(view, "[12:00] <me> message " + QString::number(key));
        const QRect mark = view.LineMarkRect(line);
        ASSERT_FALSE(mark.isEmpty()) << key;
        const QRectF text = view.document()->documentLayout()->blockBoundingRect(line);
        // naturalTextWidth is the width the text really uses, so this checks that the mark stands
        // behind the last character and does not cover it. One pixel is allowed for rounding.
        EXPECT_GT(mark.left(), text.left() + line.layout()->lineAt(0).naturalTextWidth() - 1) << "after the text";
        int inColour = 0;
        for (int x = mark.left(); x <= mark.right(); ++x)
            for (int y = mark.top(); y <= mark.bottom(); ++y) {
                // On a high-density screen the grabbed image has more pixels than the viewport has
                // units, so the coordinates are scaled before a pixel is read.
                const QColor p = shot.pixelColor(x * shot.width() / view.viewport()->width(), y * shot.height() / view.viewport()->height());
                // Smoothed edges blend the mark with the background, so each channel may be off by
                // up to 39. More than three matching pixels are required, so that a stray one does
                // not count as a mark.
                if (std::abs(p.red() - qRed(colour)) < 40 && std::abs(p.green() - qGreen(colour)) < 40 &&
                    std::abs(p.blue() - qBlue(colour)) < 40)
                    ++inColour;
            }
        EXPECT_GT(inColour, 3) << "kind " << static_cast<int>(kind);
        // The event goes to the viewport and not to the view itself, because a scroll area
        // receives pointer events there. It needs the position in both local and screen
        // coordinates.
        QHelpEvent hover(QEvent::ToolTip, mark.center(), view.viewport()->mapToGlobal(mark.center()));
        QApplication::sendEvent(view.viewport(), &hover);
        EXPECT_EQ(QToolTip::text(), "tip " + QString::number(key));
        ++key;
    }
    EXPECT_TRUE(view.LineMarkRect(LineStarting(view, "a line with no mark")).isEmpty());
    // Away from a mark: no tip.
    const QPoint text = view.cursorRect(QTextCursor(LineStarting(view, "a line"))).center();
    QHelpEvent away(QEvent::ToolTip, text, view.viewport()->mapToGlobal(text));
    QApplication::sendEvent(view.viewport(), &away);
    // Qt takes a tip down after a short delay, so the loop keeps handling events until it is gone,
    // for three seconds at most.
    QElapsedTimer waited;
    waited.start();
    while (QToolTip::isVisible() && waited.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(QToolTip::isVisible());
}

} // namespace
} // namespace kelvo
