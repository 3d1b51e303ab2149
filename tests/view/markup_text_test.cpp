// A line's markup read into text and formats, before any widget sees it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "view/FastStrings.h"
#include "view/MarkupText.h"

namespace kelvo {
namespace {

// The text with its formats written in: {RRGGBB} where a colour of its own
// begins ({} where it ends), «nick link», ‹address›, ⌈hidden⌉, and each
// picture as ⟨its code⟩. Line breaks read "\n".
std::string Annotated(const MarkupText& m) {
    const size_t n = static_cast<size_t>(m.Text.size());
    std::vector<long long> colour(n, -1);
    std::vector<bool> nick(n), address(n), hidden(n);
    std::vector<int> picture(n, -1);
    for (const ColourRun& r : m.Colours)
        for (int i = r.Start; i < r.Start + r.Length; ++i) colour[static_cast<size_t>(i)] = r.Colour;
    for (const TextSpan& s : m.NickLinks)
        for (int i = s.Start; i < s.Start + s.Length; ++i) nick[static_cast<size_t>(i)] = true;
    for (const TextSpan& s : m.Addresses)
        for (int i = s.Start; i < s.Start + s.Length; ++i) address[static_cast<size_t>(i)] = true;
    for (const TextSpan& s : m.Hidden)
        for (int i = s.Start; i < s.Start + s.Length; ++i) hidden[static_cast<size_t>(i)] = true;
    for (size_t k = 0; k < m.Pictures.size(); ++k) picture[static_cast<size_t>(m.Pictures[k].Position)] = static_cast<int>(k);
    QString out;
    long long shownColour = -1;
    bool inNick = false, inAddress = false, inHidden = false;
    for (size_t i = 0; i <= n; ++i) {
        const bool end = i == n;
        if (inHidden && (end || !hidden[i])) out += QString::fromUtf8("⌉"), inHidden = false;
        if (inNick && (end || !nick[i])) out += QString::fromUtf8("»"), inNick = false;
        if (inAddress && (end || !address[i])) out += QString::fromUtf8("›"), inAddress = false;
        if (end) break;
        if (colour[i] != shownColour) {
            shownColour = colour[i];
            out += "{" + QString::fromStdString(shownColour < 0 ? "" : ColourMarker(static_cast<ColourValue>(shownColour)).substr(2)) + "}";
        }
        if (nick[i] && !inNick) out += QString::fromUtf8("«"), inNick = true;
        if (address[i] && !inAddress) out += QString::fromUtf8("‹"), inAddress = true;
        if (hidden[i] && !inHidden) out += QString::fromUtf8("⌈"), inHidden = true;
        if (picture[i] >= 0)
            out += QString::fromUtf8("⟨") + QString::fromStdString(m.Pictures[static_cast<size_t>(picture[i])].Code) +
                   QString::fromUtf8("⟩");
        else
            out += m.Text[static_cast<qsizetype>(i)];
    }
    return out.toStdString();
}

struct Case {
    const char* markup;
    bool nickLinks;
    const char* shown;  // UTF-8
};

TEST(ParseMarkup, reads_colours_nick_links_addresses_and_smileys_as_the_page_shows_them) {
    const SmileyLines table = {{":)", "0"}, {":(", "1"}, {"XD", "2"}, {":P", "0"}, {"_;)", "1"}};
    const Case cases[] = {
        // Colours: a marker leaves the text and colours up to the next "#^".
        {"#^FF0000red#^000000", true, "{FF0000}red"},
        {"#^ff0000x", true, "{FF0000}x"},
        {"#^00FF00#^0000FFabc", true, "{0000FF}abc"},
        {"a#^FF0000b\r\nc#^000000", true, "a{FF0000}b\nc"},
        // An invalid marker stays as text and ends the run before it.
        {"#^00FF00ab#^12345Gcd#^0000FFef", true, "{00FF00}ab{}#^12345Gcd{0000FF}ef"},
        {"ab#^FF00", true, "ab#^FF00"},
        {"#^#^FF0000x", true, "#^{FF0000}x"},
        {"a##^FF0000^b", true, "a#{FF0000}^b"},
        // Nick links, when the page has them.
        {"<:#Max^#K> hi", true, "<«⌈:#⌉Max»⌈^#K⌉> hi"},
        {"<:#Max^#K> hi", false, "<:#Max^#K> hi"},
        {":#a^#K and :#b^#K", true, "«⌈:#⌉a»⌈^#K⌉ and «⌈:#⌉b»⌈^#K⌉"},
        {":#a :#b^#K", true, "«⌈:#⌉a :#b»⌈^#K⌉"},
        {"x :# alone", true, "x :# alone"},
        {"^#K:#", true, "^#K:#"},
        {"#^FF0000:#A#^00FF00na^#K", true, "{FF0000}«⌈:#⌉A{00FF00}na»⌈^#K⌉"},
        // Smileys, in table order; inside a nick too.
        {"a :( b :) c ;)", true, "a ⟨:(⟩ b ⟨:)⟩ c ⟨;)⟩"},
        {"<:#XDragon^#K> hi XD", true, "<«⌈:#⌉⟨XD⟩ragon»⌈^#K⌉> hi ⟨XD⟩"},
        {"x :#Bob:)^#K", false, "x :#Bob⟨:)⟩^#K"},
        {"#^FF0000:)#^000000", true, "{FF0000}⟨:)⟩"},
        // Addresses: within one colour run, never in a nick link, no
        // smiley inside.
        {"see http://wiki.lan/start now", true, "see ‹http://wiki.lan/start› now"},
        {"mailto:Pat@x.lan :P http://a.lan/a:Pb (www.b.lan:))", true,
         "‹mailto:Pat@x.lan› ⟨:P⟩ ‹http://a.lan/a:Pb› (‹www.b.lan›⟨:)⟩)"},
        {"#^FF0000http://a.lan/red#^00FF00/green", true, "{FF0000}‹http://a.lan/red›{00FF00}/green"},
        {"http://a.lan/x#^12345Gy", true, "‹http://a.lan/x#›^12345Gy"},
        {"#^666666[12:00] #^000000:#www.nick.lan^#K: www.said.lan", true,
         "{666666}[12:00] {000000}«⌈:#⌉www.nick.lan»⌈^#K⌉: ‹www.said.lan›"},
        // Mixed, as the chat view gets a line; HTML and references stay text.
        {"#^666666[12:00] #^000000:#Max^#K: hi :) see www.a.lan:) #^12345G#^000000", true,
         "{666666}[12:00] {000000}«⌈:#⌉Max»⌈^#K⌉: hi ⟨:)⟩ see ‹www.a.lan›⟨:)⟩ {}#^12345G"},
        {"<b>#^FF0000x</b> <img src=\"a.png\">", true, "<b>{FF0000}x</b> <img src=\"a.png\">"},
        {"&#128512;:)&#1046;", true, "😀⟨:)⟩&#1046;"},  // a character the code page has stays a reference
        {"", true, ""},
    };
    const MarkupRules withTable{true, &table, 3};
    for (const Case& c : cases) {
        MarkupRules rules = withTable;
        rules.NickLinks = c.nickLinks;
        EXPECT_EQ(Annotated(ParseMarkup(c.markup, rules)), c.shown) << c.markup;
    }
}

TEST(ParseMarkup, pictures_name_their_image_and_codes_that_cannot_stay_text) {
    struct PictureCase {
        SmileyLines table;
        int images;
        const char* markup;
        std::vector<SmileyPicture> pictures;
        const char* text;
    };
    const PictureCase cases[] = {
        // Table order decides between overlapping codes.
        {{{":)", "0"}, {":))", "1"}}, 3, ":))", {{0, 0, ":)"}}, "\xEF\xBF\xBC)"},
        {{{":))", "1"}, {":)", "0"}}, 3, ":))", {{0, 1, ":))"}}, "\xEF\xBF\xBC"},
        // A value that names no image keeps the code as text; the first
        // line of a key gives the image.
        {{{":(", "x"}, {":P", "3"}, {":O", ""}, {"B)", "2"}, {"B)", "0"}}, 3, ":( :P :O B)",
         {{9, 2, "B)"}}, ":( :P :O \xEF\xBF\xBC"},
        // No image at all: every code stays text.
        {{{":)", "0"}}, 0, "a :)", {}, "a :)"},
    };
    for (const PictureCase& c : cases) {
        const MarkupText m = ParseMarkup(c.markup, MarkupRules{false, &c.table, c.images});
        EXPECT_EQ(m.Pictures, c.pictures) << c.markup;
        EXPECT_EQ(m.Text.toStdString(), c.text) << c.markup;
    }
}

} // namespace
} // namespace kelvo
