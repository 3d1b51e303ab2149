// Addresses in what peers write become links: which text is an address,
// and how they sit with colour markers, nick links and smiley codes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp1251.h"
#include "view/AddressFinder.h"
#include "view/Markup.h"
#include "view_fixture.h"

namespace kelvo {
namespace {

// Checks address finding at two levels: AddressesIn asks the finder alone, and AddressRender sends
// a line through the rendering passes and reads the links back from the control. The second level
// shows how addresses share a line with colour markers, nick links and smileys, which claim some
// of the same characters. Spans count QString positions, so they are cut from the QString before
// the result goes back to UTF-8.
std::vector<std::string> AddressesIn(const char* utf8) {
    const QString text = QString::fromUtf8(utf8);
    std::vector<std::string> out;
    for (const TextSpan& span : FindAddresses(text)) out.push_back(text.mid(span.Start, span.Length).toStdString());
    return out;
}

struct AddressCase {
    const char* text;
    std::vector<std::string> found;
};

TEST(FindAddresses, finds_addresses_and_leaves_out_what_ends_them) {
    const AddressCase cases[] = {
        {"see http://wiki.lan/start now", {"http://wiki.lan/start"}},
        {"HTTPS://Example.org/a?b=c&d=e#top", {"HTTPS://Example.org/a?b=c&d=e#top"}},
        {"ftp://files.lan/pub and mailto:bob@example.org", {"ftp://files.lan/pub", "mailto:bob@example.org"}},
        {"go to www.example.org.", {"www.example.org"}},
        {"(see www.example.org)", {"www.example.org"}},
        {"(see http://en.wiki.org/Foo_(bar))", {"http://en.wiki.org/Foo_(bar)"}},
        {"[http://a.lan/x]", {"http://a.lan/x"}},
        {"http://a.lan, http://b.lan; http://c.lan! http://d.lan?", {"http://a.lan", "http://b.lan", "http://c.lan", "http://d.lan"}},
        {"\"http://a.lan/q\" <http://b.lan>", {"http://a.lan/q", "http://b.lan"}},
        {"www.site.com:)", {"www.site.com"}},
        {"смотри http://ru.wikipedia.org/wiki/Москва, там всё", {"http://ru.wikipedia.org/wiki/Москва"}},
        {"сайт:www.пример.рф.", {"www.пример.рф"}},
        {"«http://a.lan/x»", {"http://a.lan/x"}},
        {"two:http://a.lan/x^#Kthen", {"http://a.lan/x"}},
        {"javascript:alert(1)", {}},
        {"javascript:window.open('x')", {}},
        {"javascript://www.evil.lan/%0Aalert(1)", {}},
        {"xhttp://a.lan wwwx.lan awww.x.lan", {}},
        {"http:// nothing, www. nothing, mailto:nobody, mailto:@x.lan", {}},
        {"file:///etc/passwd smb://server/share", {}},
        {"", {}},
    };
    for (const AddressCase& c : cases) EXPECT_EQ(AddressesIn(c.text), c.found) << c.text;
}

class AddressRender : public ::testing::Test, protected testing::WithWidgetsApp {
protected:
    AddressRender() { testing::WidgetsApp(); }

    // Renders a line as a page does and returns the addresses that became
    // links, each as its link text.
    std::vector<std::string> Render(const std::string& line, bool nickLinks = true) {
        control.AppendLine(line + "#^000000");
        RenderPasses(control, &pictures, &table, &images, nickLinks);
        std::vector<std::string> links;
        // Neighbouring characters of one link give one entry; a new entry starts when the link
        // text changes or the character before was in no link. At position 0 the list is still
        // empty, so p - 1 is not evaluated there.
        for (int p = 0; p < control.TextLength(); ++p) {
            if (!control.CharAddressLink(p)) continue;
            const std::string link = control.LinkAt(p);
            if (links.empty() || links.back() != link || !control.CharAddressLink(p - 1)) links.push_back(link);
        }
        return links;
    }

    RichTextControl control;
    PictureList pictures;
    SmileyLines table{{":P", "0"}, {":/", "1"}, {":)", "2"}};
    SmileyImageSet images = testing::ThreeImages();
};

TEST_F(AddressRender, an_address_ends_where_a_colour_marker_stood) {
    // With the markers gone the visible text runs on as "red/green", yet the link must stop where
    // the second marker stood.
    EXPECT_EQ(Render("#^FF0000http://a.lan/red#^00FF00/green"), std::vector<std::string>{"http://a.lan/red"});
    EXPECT_EQ(control.CharColour(control.TextLength() - 1), 0x00FF00u);
}

TEST_F(AddressRender, a_marker_that_is_not_one_ends_it_too) {
    // G is no hexadecimal digit, so the marker stays as text; the address takes its "#" and ends
    // before the "^".
    EXPECT_EQ(Render("http://a.lan/x#^12345Gy"), std::vector<std::string>{"http://a.lan/x#"});
}

TEST_F(AddressRender, a_nick_link_holds_no_address) {
    EXPECT_EQ(Render("#^666666[12:00] #^000000:#www.nick.lan^#K: www.said.lan"),
              std::vector<std::string>{"www.said.lan"});
    const int nick = static_cast<int>(testing::VisibleText(control).find("www.nick.lan"));
    // The name looks like an address, but its link keeps the ":#" form of a nick link.
    EXPECT_EQ(control.LinkAt(nick), ":#www.nick.lan");
}

TEST_F(AddressRender, smiley_codes_inside_an_address_stay_text_and_outside_become_pictures) {
    EXPECT_EQ(Render("mailto:Pat@x.lan :P http://a.lan/a:Pb (www.b.lan:))"),
              (std::vector<std::string>{"mailto:Pat@x.lan", "http://a.lan/a:Pb", "www.b.lan"}));
    EXPECT_EQ(control.ObjectCount(), 2);
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0].Code, ":P");
    EXPECT_EQ(pictures[1].Code, ":)");
}

TEST_F(AddressRender, peer_text_around_an_address_stays_text) {
    EXPECT_EQ(Render("<a href=\"javascript:x\">http://a.lan/</a>"), std::vector<std::string>{"http://a.lan/"});
    EXPECT_EQ(testing::VisibleText(control), "<a href=\"javascript:x\">http://a.lan/</a>");
}

TEST_F(AddressRender, a_character_the_code_page_lacks_belongs_to_its_address) {
    // The semicolon of the character reference does not end the address, as more of it follows;
    // the blank after x does.
    EXPECT_EQ(Render("http://a.lan/&#128512;x y"), std::vector<std::string>{"http://a.lan/&#128512;x"});
}

} // namespace
} // namespace kelvo
