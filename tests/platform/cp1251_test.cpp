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
    EXPECT_EQ(Utf8ToCp1251("a\xe4\xb8\xad" "b"), "a?b");      // CJK has no form
    EXPECT_EQ(Utf8ToCp1251("\xff" "x\xd0"), "?x?");           // malformed, truncated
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
