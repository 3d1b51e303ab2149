/*
 * Checks the text helpers that colour markup rests on: replacement that ignores case, hexadecimal
 * parsing, and the conversion between RRGGBB text and a ColourValue whose lowest byte is red.
 * Several failure cases compare the exception's text, so changing that wording breaks a test. The
 * last test writes colours out and parses them back, which ties the writer to the parser.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "view/FastStrings.h"

namespace kelvo {
namespace {

TEST(ReplaceAllNoCase, replaces_left_to_right_without_regard_to_case) {
    struct Case { const char* text; const char* find; const char* with; const char* expected; };
    // Bytes above 0x7F need their own case rule: most of the Cyrillic pairs here lie 0x20 apart,
    // but \xa8 and \xb8 lie only 0x10 apart. An empty search string returns the text unchanged.
    const Case cases[] = {
        {"a/nb/Nc", "/n", "\r\n", "a\r\nb\r\nc"},
        {"aaaa", "aa", "b", "bb"},                       // non-overlapping
        {"aaa", "aa", "aab", "aaba"},                    // no rescan of the replacement
        {"xAbCx", "abc", "-", "x-x"},
        {"\xcf\xd0\xc8\xc2\xc5\xd2 \xef\xf0\xe8\xe2\xe5\xf2", "\xef\xf0\xe8", "", "\xc2\xc5\xd2 \xe2\xe5\xf2"},  // Cyrillic both cases
        {"\xa8\xb8", "\xb8", "e", "ee"},                 // Ё and ё
        {"", "a", "b", ""},
        {"abc", "", "x", "abc"},
        {"ab", "abc", "x", "ab"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReplaceAllNoCase(c.text, c.find, c.with), c.expected) << c.text;
}

TEST(ParseHex, reads_digits_in_either_case_and_names_a_bad_character) {
    EXPECT_EQ(ParseHex(""), 0);
    EXPECT_EQ(ParseHex("ff"), 255);
    EXPECT_EQ(ParseHex("FfA0"), 0xFFA0);
    EXPECT_EQ(ParseHex("7FFFFFFFFFFFFFFF"), INT64_MAX);
    // No prefix, blank or sign is accepted.
    for (const char* bad : {"12G4", "0x10", " 1", "-1"}) {
        try {
            ParseHex(bad);
            ADD_FAILURE() << bad;
        } catch (const std::invalid_argument& e) {
            // Each bad string holds exactly one character that is not a hex digit, so the first
            // one found is the one the message must name.
            const std::string text(bad);
            const char offending = text[text.find_first_not_of("0123456789abcdefABCDEF")];
            EXPECT_EQ(std::string(e.what()), std::string("Invalid hex character ") + offending);
        }
    }
}

TEST(ParseRgb, reverses_the_byte_order) {
    EXPECT_EQ(ParseRgb("FF0000"), 0x0000FFu);
    EXPECT_EQ(ParseRgb("#0000ff"), 0xFF0000u);
    EXPECT_EQ(ParseRgb("123456"), 0x563412u);
    // After an optional "#", exactly six digits must remain.
    for (const char* bad : {"", "#", "FFF", "FF00000", "#FF00"}) {
        try {
            ParseRgb(bad);
            ADD_FAILURE() << bad;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Not a valid RGB value");
        }
    }
    // The length is right here, so the digits themselves must be rejected.
    EXPECT_THROW(ParseRgb("GG0000"), std::invalid_argument);
}

TEST(ColourMarkers, recognise_six_hex_digits_and_write_red_first_in_upper_case) {
    EXPECT_TRUE(IsHexCode("00ff0A"));
    for (const char* bad : {"12345G", "12345", "1234567", "", "#12345"}) EXPECT_FALSE(IsHexCode(bad)) << bad;
    EXPECT_EQ(ColourMarker(0x0000FF), "#^FF0000");
    EXPECT_EQ(ColourMarker(0xABCDEF), "#^EFCDAB");
    for (ColourValue c : {0x000000u, 0x123456u, 0xFFFFFFu}) EXPECT_EQ(ParseRgb(ColourMarker(c).substr(2)), c);
}

} // namespace
} // namespace kelvo
