/*
 * Runs the markup passes over a real RichTextControl and compares the resulting text, colours,
 * links and pictures, then checks the way back from the control to markup. A picture takes one
 * position and reads as "?" in the control's text, while its code is kept in the separate
 * PictureList. Cases within a test share one control, so the loops clear it first, along with the
 * picture list where the smiley pass has filled it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "view/Markup.h"
#include "view_fixture.h"

namespace kelvo {
namespace {

using Runs = std::vector<std::pair<std::string, ColourValue>>;
// The lowest byte is red, so kRed is 0x0000FF although its marker reads "#^FF0000".
constexpr ColourValue kBlack = 0x000000, kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;

// WithWidgetsApp has to stay a base class: bases are constructed before members, and the control
// member is a widget, which Qt allows only once the application object exists. The constructor
// body runs after the members are built.
class MarkupTest : public ::testing::Test, protected testing::WithWidgetsApp {
protected:
    MarkupTest() { testing::WidgetsApp(); }

    void Lines(std::initializer_list<const char*> lines) {
        for (const char* l : lines) control.AppendLine(l);
    }
    void Smileys(const SmileyLines& table) { ReplaceSmileys(control, pictures, table, images); }
    std::vector<std::string> Codes() const {
        std::vector<std::string> codes;
        for (const auto& e : pictures) codes.push_back(e.Code);
        return codes;
    }

    RichTextControl control;
    PictureList pictures;
    SmileyImageSet images = testing::ThreeImages();
};

TEST_F(MarkupTest, colour_markers_colour_their_runs_and_disappear) {
    struct Case { const char* line; const char* text; Runs runs; };
    // A marker counts only with six hex digits after "#^": in "#^#^FF0000x" the first "#^" stays
    // as text and the second colours the x. A colour also runs across a line break, which is why
    // the c after "\r\n" is still red; a marker at the very end colours nothing.
    const Case cases[] = {
        {"#^FF0000red#^000000", "red", {{"red", kRed}}},
        {"#^ff0000x", "x", {{"x", kRed}}},
        // An invalid marker stays and ends the run before it; the text after
        // it keeps the colour it had.
        {"#^00FF00ab#^12345Gcd#^0000FFef", "ab#^12345Gcdef", {{"ab", kGreen}, {"#^12345Gcd", kBlack}, {"ef", kBlue}}},
        {"#^00FF00#^0000FFabc", "abc", {{"abc", kBlue}}},
        {"abc#^FF0000", "abc", {{"abc", kBlack}}},
        {"ab#^FF00", "ab#^FF00", {{"ab#^FF00", kBlack}}},
        {"#^#^FF0000x", "#^x", {{"#^", kBlack}, {"x", kRed}}},
        {"a#^FF0000b\r\nc#^000000", "ab\rc", {{"a", kBlack}, {"b", kRed}, {"c", kRed}}},
    };
    for (const Case& c : cases) {
        control.Clear();
        control.AppendLine(c.line);
        ApplyColourMarkers(control);
        EXPECT_EQ(control.Text(), c.text) << c.line;
        EXPECT_EQ(testing::ColourRuns(control), c.runs) << c.line;
    }
}

TEST_F(MarkupTest, line_end_marker_switches_the_next_line_back_to_black) {
    // The marker that ends the first line takes effect on the second. Without it "plain" would
    // come out red, because colours do not stop at a line break.
    Lines({"#^FF0000red#^000000", "plain#^000000"});
    ApplyColourMarkers(control);
    EXPECT_EQ(testing::ColourRuns(control), (Runs{{"red", kRed}, {"plain", kBlack}}));
}

TEST_F(MarkupTest, colour_pass_keeps_the_selection_within_the_shorter_text) {
    control.AppendLine("#^FF0000hello");
    // The marker takes 8 characters and "hello" 5, so 13 is the end of the raw text. Once the
    // marker is gone only 5 characters are left and the caret has to move back to 5.
    control.SetSelection(13, 0);
    ApplyColourMarkers(control);
    EXPECT_EQ(control.SelStart(), 5);
    EXPECT_EQ(control.SelLength(), 0);
}

TEST_F(MarkupTest, nick_links_hide_their_markers_and_report_colon_hash_and_the_nick) {
    // Link positions count the hidden markers, since those stay in the text: in "<:#Max^#K> hi"
    // the M is at 3. The field open is the position of an opening left without a closing, 2 for "x
    // :# alone", or -1 when there is none.
    struct Case { const char* line; const char* visible; std::vector<std::pair<int, std::string>> links; int open; };
    const Case cases[] = {
        {"<:#Max^#K> hi", "<Max> hi", {{3, ":#Max"}, {0, ""}, {10, ""}}, -1},
        {":#a^#K and :#b^#K", "a and b", {{2, ":#a"}, {13, ":#b"}, {7, ""}}, -1},
        {"x :# alone", "x :# alone", {{3, ""}}, 2},
        // The first opening takes the first closing; the one between shows.
        {":#a :#b^#K", "a :#b", {{2, ":#a :#b"}}, -1},
        {"^#K:#", "^#K:#", {{0, ""}}, 3},
    };
    for (const Case& c : cases) {
        control.Clear();
        control.AppendLine(c.line);
        EXPECT_EQ(ApplyNickLinks(control), c.open) << c.line;
        EXPECT_EQ(testing::VisibleText(control), c.visible) << c.line;
        EXPECT_EQ(control.Text(), c.line) << "markers stay in the text";
        for (const auto& [pos, link] : c.links) EXPECT_EQ(control.LinkAt(pos), link) << c.line << " @" << pos;
    }
}

TEST_F(MarkupTest, a_nick_holding_smiley_codes_reads_back_as_written) {
    struct Case { const char* line; const char* visible; const char* link; };
    const Case cases[] = {
        {"<:#XDragon^#K> hi", "<?ragon> hi", ":#XDragon"},
        {"<:#Bob:)^#K> hi XD", "<Bob?> hi ?", ":#Bob:)"},
        {"<:#:):(XD^#K>", "<??" "?>", ":#:):(XD"},
    };
    for (const Case& c : cases) {
        control.Clear();
        pictures.clear();
        control.AppendLine(c.line);
        const SmileyLines table = {{":)", "0"}, {":(", "1"}, {"XD", "2"}};
        RenderPasses(control, &pictures, &table, &images, true);
        EXPECT_EQ(testing::VisibleText(control), c.visible) << c.line;
        EXPECT_EQ(control.LinkAt(3), c.link) << c.line;
        // Also where the click lands on a picture of the nick.
        for (const EmbeddedObject& o : control.Objects()) {
            // Pictures outside the nick, such as the final XD of the second case, have no link and
            // are passed over.
            if (!control.LinkAt(o.Position).empty()) EXPECT_EQ(control.LinkAt(o.Position), c.link) << c.line;
        }
    }
}

TEST_F(MarkupTest, table_order_decides_between_overlapping_codes) {
    control.AppendLine(":))");
    // The earlier table entry wins, not the longer code: ":)" takes the first two characters of
    // ":))" and leaves a ")". With the entries swapped below, the whole text becomes one picture.
    Smileys({{":)", "0"}, {":))", "1"}});
    EXPECT_EQ(control.Text(), "?)");
    EXPECT_EQ(Codes(), std::vector<std::string>{":)"});

    control.Clear();
    pictures.clear();
    control.AppendLine(":))");
    Smileys({{":))", "1"}, {":)", "0"}});
    EXPECT_EQ(control.Text(), "?");
    EXPECT_EQ(Codes(), std::vector<std::string>{":))"});
}

TEST_F(MarkupTest, codes_that_cannot_name_an_image_stay_text) {
    control.AppendLine(";) :( :P :O B)");
    // The key "_;)" matches ";)" in the text, and its entry records the code without the
    // underscore. The value must be the number of one of the three images, 0 to 2, so "x", "3" and
    // the empty value leave their codes as text.
    Smileys({{"_;)", "0"}, {":(", "x"}, {":P", "3"}, {":O", ""}, {"B)", "2"}});
    EXPECT_EQ(control.Text(), "? :( :P :O ?");
    EXPECT_EQ(Codes(), (std::vector<std::string>{";)", "B)"}));
}

TEST_F(MarkupTest, every_occurrence_becomes_a_picture_with_its_entry_in_text_order) {
    control.AppendLine("a :( b :) c :) d");
    Smileys({{":)", "0"}, {":(", "1"}});
    EXPECT_EQ(control.Text(), "a ? b ? c ? d");
    ASSERT_EQ(pictures.size(), 3u);
    EXPECT_EQ(Codes(), (std::vector<std::string>{":(", ":)", ":)"}));
    EXPECT_EQ(pictures[0].Position, 2);
    for (size_t i = 0; i < pictures.size(); ++i) EXPECT_EQ(pictures[i].ObjectId, control.Objects()[i].Id);
    // The table puts ":)" before ":(", so the ":(" at position 2 is replaced last, although it
    // comes first in the text. The caret therefore ends at 3 and not after the final picture.
    EXPECT_EQ(control.SelStart(), 3) << "the caret ends after the last picture inserted";
    // Positions are those at insertion until a conversion brings them up to date.
    TextAsMarkup(control, pictures);
    for (size_t i = 0; i < pictures.size(); ++i) EXPECT_EQ(pictures[i].Position, control.Objects()[i].Position);
}

TEST_F(MarkupTest, text_as_markup_marks_colour_changes_and_puts_codes_back) {
    struct Case { std::vector<std::pair<const char*, ColourValue>> typed; const char* markup; };
    // Text that starts black gets no marker, but a change back to black does, as in "#^000000two".
    // Blanks at both ends are trimmed, and a blank's own colour is ignored, so the green space
    // between two red letters does not split the red run.
    const Case cases[] = {
        {{{"hi there", kRed}}, "#^FF0000hi there"},
        {{{"hi there", kBlack}}, "hi there"},
        {{{"a", kBlack}, {"b", kRed}}, "a#^FF0000b"},
        {{{"ab", kBlack}, {"c", kRed}}, "ab#^FF0000c"},
        {{{"a", kRed}, {" ", kGreen}, {"b", kRed}}, "#^FF0000a b"},  // blanks carry no marker
        {{{"  x \r\n\t", kBlack}}, "x"},
        {{{"one\r\n", kBlue}, {"two", kBlack}}, "#^0000FFone\r#^000000two"},
    };
    for (const Case& c : cases) {
        control.Clear();
        for (const auto& [text, colour] : c.typed) {
            // The length is measured in the control and not taken from the string, because "\r\n"
            // becomes a single position: "one\r\n" adds 4 characters, not 5.
            const int at = control.TextLength();
            control.SetSelection(at, 0);
            control.ReplaceSelection(text);
            control.SetRangeColour(at, control.TextLength() - at, colour);
        }
        EXPECT_EQ(TextAsMarkup(control, pictures), c.markup) << c.markup;
    }
}

TEST_F(MarkupTest, text_as_markup_turns_pictures_back_into_their_codes) {
    control.AppendLine("#^FF0000hi :) there ;)");
    ApplyColourMarkers(control);
    Smileys({{":)", "0"}, {"_;)", "1"}});
    // Spoiling the positions proves that the conversion takes them from the document. In "hi ?
    // there ?" the pictures stand at 3 and 11.
    for (auto& e : pictures) e.Position = -5;
    EXPECT_EQ(TextAsMarkup(control, pictures), "#^FF0000hi :) there ;)");
    EXPECT_EQ(pictures[0].Position, 3);
    EXPECT_EQ(pictures[1].Position, 11);
}

TEST_F(MarkupTest, selection_as_markup_converts_only_the_pictures_inside_the_selection) {
    control.AppendLine("hi :) there\r\nab:(");
    Smileys({{":)", "0"}, {":(", "1"}});
    ASSERT_EQ(control.Text(), "hi ? there\rab?");
    struct Case { int start, length; const char* markup; };
    // In "hi ? there\rab?" the pictures are at 3 and 13 and the line break is at 10. A selection
    // of 10 from 4 covers 4 to 13 and so takes in the second picture. Unlike the whole text, a
    // selection keeps its leading blank.
    const Case cases[] = {
        {0, 10, "hi :) there"},
        {3, 1, ":)"},
        {11, 2, "ab"},           // ends just before a picture
        {4, 10, " there\rab:("},
        {5, 0, ""},
    };
    for (const Case& c : cases) {
        control.SetSelection(c.start, c.length);
        EXPECT_EQ(SelectionAsMarkup(control, pictures, false), c.markup) << c.start << "+" << c.length;
    }
    EXPECT_EQ(pictures.size(), 2u);
    // A stale position must not matter: the selection covers 12 and 13, and the picture is found
    // there although its entry claims 0. Passing true also drops the entry from the list, while
    // false above left both entries in place.
    pictures[1].Position = 0;
    control.SetSelection(12, 2);
    EXPECT_EQ(SelectionAsMarkup(control, pictures, true), "b:(");
    EXPECT_EQ((std::vector<std::string>{pictures[0].Code}), std::vector<std::string>{":)"});
    EXPECT_EQ(pictures.size(), 1u) << "the dropped entry left the list";
}

TEST_F(MarkupTest, a_line_holding_html_shows_literally) {
    const char* line = "<b>#^FF0000x</b> <img src=\"smile.png\"> <a href=\"http://z\">:#n^#K</a> &lt;";
    control.AppendLine(line);
    ApplyColourMarkers(control);
    ApplyNickLinks(control);
    Smileys({{":)", "0"}});
    EXPECT_EQ(testing::VisibleText(control), "<b>x</b> <img src=\"smile.png\"> <a href=\"http://z\">n</a> &lt;");
    EXPECT_EQ(control.ObjectCount(), 0);
    const std::string text = control.Text();
    // Walks through all positions, so that the address in the href would be noticed if it became a
    // link of its own. The nick marker inside the HTML still works as usual.
    for (int i = 0; i < static_cast<int>(text.size()); ++i) {
        const std::string link = control.LinkAt(i);
        EXPECT_TRUE(link.empty() || link == ":#n") << i << " " << link;
    }
}

} // namespace
} // namespace kelvo
