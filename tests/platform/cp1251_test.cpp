#include "platform/cp1251.h"

#include <gtest/gtest.h>

namespace kelvo {
namespace {

TEST(Cp1251, every_byte_round_trips_through_utf8) {
    std::string all;
    for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(all)), all);
}

TEST(Cp1251, cyrillic_and_unmappable_characters) {
    EXPECT_EQ(Cp1251ToUtf8("\xcf\xf0\xe8\xe2\xe5\xf2"), "Привет");
    EXPECT_EQ(Utf8ToCp1251("Ёж №5"), "\xa8\xe6 \xb9" "5");
    EXPECT_EQ(Utf8ToCp1251("\xff" "x\xd0"), "?x?");           // malformed, truncated
}

// What a character the code page lacks becomes on the wire, and what comes
// back at a Kelvo peer: the text as typed. A peer that knows only the code
// page shows the wire bytes as they stand.
TEST(Cp1251, characters_the_code_page_lacks_travel_as_references) {
    struct Case {
        const char* typed;
        const char* wire;
    } cases[] = {
        {"plain ASCII", "plain ASCII"},
        {"Привет", "\xcf\xf0\xe8\xe2\xe5\xf2"},
        {"Café ☕ 😀", "Caf&#233; &#9749; &#128512;"},
        {"Ñandú über", "&#209;and&#250; &#252;ber"},
        {"中文", "&#20013;&#25991;"},
        {"👍🏽", "&#128077;&#127997;"},                           // skin tone
        {"👩‍💻", "&#128105;&#8205;&#128187;"},                      // joined sequence
        {"&#65; stays", "&#38;#65; stays"},                       // literal reference text
        {"&#38;", "&#38;#38;"},
        {"R&D &amp; &#x41; &#;", "R&D &amp; &#x41; &#;"},        // not a reference's shape
        {"№ € «»", "\xb9 \x88 \xab\xbb"},                         // in the code page: bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(Utf8ToCp1251(c.typed), c.wire);
        EXPECT_EQ(Cp1251ToUtf8(c.wire), c.typed);
    }
}

TEST(Cp1251, only_references_to_missing_characters_are_read_back) {
    struct Case {
        const char* wire;
        const char* shown;
    } cases[] = {
        {"&#65;&#1040;", "&#65;&#1040;"},              // A and А have bytes of their own
        {"a&#10;b&#13;&#0;", "a&#10;b&#13;&#0;"},       // never a line break or control
        {"&#8238;evil&#8232;", "&#8238;evil&#8232;"},   // nor a direction change or separator
        {"&#55357;&#1114112;&#65532;", "&#55357;&#1114112;&#65532;"},
        {"&#00233;", "é"},                               // leading zeros are digits
        {"&#12345678;", "&#12345678;"},
        {"&#233", "&#233"},                              // cut: no semicolon
        {"&#38;&#38;#38;", "&&#38;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wire);
        EXPECT_EQ(Cp1251ToUtf8(c.wire), c.shown);
    }
}

TEST(Cp1251, upper_case_covers_cyrillic) {
    EXPECT_EQ(Cp1251Upper(Utf8ToCp1251("абвёяz")), Utf8ToCp1251("АБВЁЯZ"));
    EXPECT_TRUE(Cp1251EqualNoCase(Utf8ToCp1251("Тема"), Utf8ToCp1251("тЕМА")));
    EXPECT_FALSE(Cp1251EqualNoCase("Main", "Mains"));
    EXPECT_TRUE(Cp1251StartsWithNoCase(Utf8ToCp1251("Тема дня"), Utf8ToCp1251("тЕМ")));
    EXPECT_FALSE(Cp1251StartsWithNoCase("Ma", "Main"));
}

} // namespace
} // namespace kelvo
