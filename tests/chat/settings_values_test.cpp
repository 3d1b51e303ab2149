/*
 * Checks the text conversions behind the settings: integers, flags, Unix times, multi-line texts
 * and colours. The plain conversions are called on literal strings, while the ReadIni functions
 * look keys up in an IniDocument parsed from inline text. A value that cannot be read comes back
 * as nullopt from the ParseIni functions and as the caller's default from the ReadIni functions.
 */
#include "chat/SettingsValues.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace kelvo {
namespace {

TEST(SettingsValues, integers_read_decimal_and_hexadecimal_else_nothing) {
    // Hexadecimal may use all 32 bits and wraps, so $FFFFFFFF gives -1, whereas decimal input must
    // lie within the signed range.
    const std::vector<std::pair<std::string, std::optional<std::int32_t>>> cases = {
        {"576", 576},        {"-12", -12},         {"+7", 7},
        {"0x1F", 31},        {"0X1f", 31},         {"$ff", 255},
        {"$FFFFFFFF", -1},   {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},              // does not fit
        {"$123456789", std::nullopt},
        {"", std::nullopt},  {"12px", std::nullopt}, {"0x", std::nullopt},
        {"$", std::nullopt}, {"1.5", std::nullopt},  {"- 1", std::nullopt},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(ParseIniInteger(text), value) << "text: " << text;
}

TEST(SettingsValues, integers_and_flags_in_a_file_fall_back_to_their_default) {
    IniDocument ini = IniDocument::Parse("[Main]\nFormH=\" 600\"\nFormW=wide\nOn=2\nOff=0\nBad=yes\n");
    EXPECT_EQ(ReadIniInteger(ini, "Main", "FormH", 576), 576) << "blank inside the quotes is not a digit";
    EXPECT_EQ(ReadIniInteger(ini, "Main", "FormW", 655), 655);
    EXPECT_EQ(ReadIniInteger(ini, "Main", "FormL", 233), 233);
    // A flag need not be 1 to be on: 2 counts as true. The unreadable yes leaves the default.
    EXPECT_TRUE(ReadIniFlag(ini, "Main", "On", false));
    EXPECT_FALSE(ReadIniFlag(ini, "Main", "Off", true));
    EXPECT_TRUE(ReadIniFlag(ini, "Main", "Bad", true));
    EXPECT_FALSE(ReadIniFlag(ini, "Main", "Missing", false));
}

TEST(SettingsValues, unix_time_takes_the_whole_unsigned_range) {
    IniDocument ini = IniDocument::Parse("[Topics]\nA=4000000000\nB=12\nC=soon\n");
    // 4000000000 is beyond INT32_MAX, so the signed integer reader would fall back to the default
    // here.
    EXPECT_EQ(ReadIniUnixTime(ini, "Topics", "A", 1), 4000000000u);
    EXPECT_EQ(ReadIniUnixTime(ini, "Topics", "B", 1), 12u);
    EXPECT_EQ(ReadIniUnixTime(ini, "Topics", "C", 1), 1u);
}

TEST(SettingsValues, multi_line_texts_round_trip_through_slash_n) {
    EXPECT_EQ(MultiLineToIni("line one\r\nline two"), "line one/nline two");
    EXPECT_EQ(MultiLineToIni("a\nb\rc"), "a/nb/nc");
    // Both /n and /N become CRLF, while the slash in /x and a lone slash at the end stay as they
    // are.
    EXPECT_EQ(MultiLineFromIni("line one/nline two/Nthree"), "line one\r\nline two\r\nthree");
    EXPECT_EQ(MultiLineFromIni("path/x and trailing /"), "path/x and trailing /");
    EXPECT_EQ(MultiLineFromIni(MultiLineToIni("a\r\n\r\nb")), "a\r\n\r\nb");
}

TEST(SettingsValues, colours_are_six_upper_case_digits_blue_first) {
    EXPECT_EQ(ColorToIni(0x000000), "000000");
    EXPECT_EQ(ColorToIni(0xFF0000), "FF0000");    // blue
    EXPECT_EQ(ColorToIni(0x00ab0c), "00AB0C");
    EXPECT_EQ(ColorToIni(0x12FF0000), "FF0000");  // only the colour's 24 bits
    EXPECT_EQ(ParseIniColor("ff00aa"), 0xFF00AAu);
    EXPECT_EQ(ParseIniColor("0000FF"), 0x0000FFu);
    EXPECT_EQ(ParseIniColor("zz0000"), std::nullopt);
    EXPECT_EQ(ParseIniColor(""), std::nullopt);
}

} // namespace
} // namespace kelvo
