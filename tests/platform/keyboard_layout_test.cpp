#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/KeyboardLayout.h"
#include "platform/KeyboardLayoutList.h"
#include "platform/cp1251.h"

namespace kelvo {
namespace {

class LayoutsUsRu : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        us = KeyboardLayout::Load("us");
        ru = KeyboardLayout::Load("ru");
    }
    void SetUp() override {
        ASSERT_TRUE(us) << "no us layout in the system's XKB data (package xkb-data)";
        ASSERT_TRUE(ru);
    }
    static std::optional<KeyboardLayout> us, ru;
};
std::optional<KeyboardLayout> LayoutsUsRu::us, LayoutsUsRu::ru;

struct RetypeCase {
    const char* typed;    // UTF-8
    bool typedInUs;       // else typed in ru
    const char* meant;    // UTF-8
};

// Words typed with the other layout active come out as the same keys in
// the right one, Shift and punctuation included.
const RetypeCase kRetypes[] = {
    {"ghbdtn", true, "привет"},
    {"Ghbdtn? vbh", true, "Привет, мир"},
    {"\"@;", true, "Э\"ж"},
    {"ghbdtn\r\nvbh\t!", true, "привет\r\nмир\t!"},
    {"руддщ", false, "hello"},
    {"Руддщ, цщкдв.", false, "Hello? world/"},
    {"Ёж №1", false, "~; #1"},
};

TEST_F(LayoutsUsRu, retypes_by_key_positions_both_ways) {
    for (const RetypeCase& c : kRetypes) {
        const std::string typed = Utf8ToCp1251(c.typed);
        const auto out = c.typedInUs ? RetypeCp1251(typed, *us, *ru) : RetypeCp1251(typed, *ru, *us);
        ASSERT_TRUE(out) << c.typed;
        EXPECT_EQ(Cp1251ToUtf8(*out), c.meant) << c.typed;
        // And back again.
        const auto back = c.typedInUs ? RetypeCp1251(*out, *ru, *us) : RetypeCp1251(*out, *us, *ru);
        ASSERT_TRUE(back) << c.meant;
        EXPECT_EQ(*back, typed) << c.meant;
    }
}

TEST_F(LayoutsUsRu, a_character_the_source_cannot_type_leaves_the_text_alone) {
    // One untypable character anywhere refuses the whole text.
    EXPECT_FALSE(RetypeText(U"ghbdtn ж", *us, *ru));
    EXPECT_FALSE(RetypeText(U"руддщ w", *ru, *us));
    EXPECT_FALSE(RetypeText(U"\u00fcber", *us, *ru));
    EXPECT_FALSE(RetypeCp1251(Utf8ToCp1251("ghbdtn\xc2\xa7"), *us, *ru));  // a section sign
    // Nothing to retype is no failure.
    EXPECT_EQ(RetypeText(U"", *us, *ru), std::u32string());
}

TEST_F(LayoutsUsRu, keys_are_found_unshifted_first) {
    // '1' is on the top row and on the keypad (with Num Lock): the top
    // row's plain level wins, so it stays '1' in every layout.
    const auto one = us->KeyOf(U'1');
    ASSERT_TRUE(one);
    EXPECT_EQ(one->Level, 0);
    EXPECT_EQ(ru->CharacterAt(*one), U'1');
    const auto capital = us->KeyOf(U'G');
    ASSERT_TRUE(capital);
    EXPECT_EQ(capital->Level, 1);
    EXPECT_EQ(us->KeyOf(U'g')->Keycode, capital->Keycode);
}

TEST(KeyboardLayout, loads_by_xkb_name_with_a_variant_and_refuses_unknown_names) {
    EXPECT_FALSE(KeyboardLayout::Load("zz"));
    EXPECT_FALSE(KeyboardLayout::Load("ru(nosuch)"));
    EXPECT_FALSE(KeyboardLayout::Load(""));
    EXPECT_FALSE(KeyboardLayout::Load("us,ru"));
    const auto phonetic = KeyboardLayout::Load("ru(phonetic)");
    ASSERT_TRUE(phonetic);
    EXPECT_EQ(phonetic->Name(), "ru(phonetic)");
    const auto us = KeyboardLayout::Load("us");
    ASSERT_TRUE(us);
    // The phonetic layout puts Cyrillic letters on Latin keys that sound alike.
    EXPECT_EQ(Cp1251ToUtf8(*RetypeCp1251("priwet", *us, *phonetic)), "привет");
    // The menu's language names; tests run untranslated (C locale).
    EXPECT_EQ(LayoutLanguageName(*us), "English (US)");
    EXPECT_EQ(LayoutLanguageName(*KeyboardLayout::Load("ru")), "Russian");
}

TEST(KeyboardLayoutList, the_session_s_layouts_and_which_one_typed_a_text) {
    const auto layouts = LoadSessionLayouts({"us", "zz", "ru"});
    ASSERT_EQ(layouts.size(), 2u) << "a name the XKB data lacks is left out";
    EXPECT_EQ(layouts[0].Layout.Name(), "us");
    EXPECT_EQ(layouts[1].LanguageName, "Russian");
    struct Case {
        const char* text;  // UTF-8
        int preferred, except, typedWith;
    };
    const Case cases[] = {
        {"ghbdtn", 1, -1, 0},  // ru cannot type it: us
        {"ghbdtn", 0, 0, -1},  // nobody else can
        {"руддщ, мир", 0, -1, 1},
        {"123 ,.", 0, -1, 0},  // both can: the preferred one
        {"123 ,.", 1, -1, 1},
        {"123 ,.", 1, 1, 0},
        {"hello мир", 0, -1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TypedWith(layouts, Utf8ToCp1251(c.text), c.preferred, c.except), c.typedWith) << c.text;
    EXPECT_EQ(TypedWith({}, "x", 0), -1);
}

TEST(KeyboardLayoutList, reads_layout_names_from_each_source) {
    using Names = std::vector<std::string>;
    EXPECT_EQ(LayoutNamesOf("us,ru", ",phonetic"), (Names{"us", "ru(phonetic)"}));
    EXPECT_EQ(LayoutNamesOf("us, ru,,de", ""), (Names{"us", "ru", "de"}));
    EXPECT_EQ(LayoutNamesOf("", ""), Names{});
    using namespace std::string_literals;
    EXPECT_EQ(LayoutNamesOfRulesNames("evdev\0pc105\0us,ru\0,\0grp:alt_shift_toggle\0"s), (Names{"us", "ru"}));
    EXPECT_EQ(LayoutNamesOfRulesNames("evdev\0pc105\0de\0nodeadkeys\0\0"s), Names{"de(nodeadkeys)"});
    EXPECT_EQ(LayoutNamesOfRulesNames(""), Names{});
    EXPECT_EQ(LayoutNamesOfKeyboardFile("# KEYBOARD CONFIGURATION FILE\n"
                                        "XKBMODEL=\"pc105\"\nXKBLAYOUT=\"us,ru\"\n"
                                        "XKBVARIANT=\",\"\nXKBOPTIONS=\"grp:alt_shift_toggle\"\n"),
              (Names{"us", "ru"}));
    EXPECT_EQ(LayoutNamesOfKeyboardFile("XKBLAYOUT=fr\nXKBVARIANT='oss'\n"), Names{"fr(oss)"});
    EXPECT_EQ(LayoutNamesOfKeyboardFile("BACKSPACE=guess\n"), Names{});
}

} // namespace
} // namespace kelvo
