#include "chat/FormatText.h"

#include <gtest/gtest.h>

namespace kelvo {
namespace {

TEST(FormatText, fills_texts_and_numbers_in_order) {
    EXPECT_EQ(FormatText("[%s] %s rings you (bell %d)", {"12:00:01", "bob", 7}), "[12:00:01] bob rings you (bell 7)");
    EXPECT_EQ(FormatText("%s%s", {"a", "b", "unused"}), "ab");
    EXPECT_EQ(FormatText("%D and %S", {-42, "x"}), "-42 and x");
    EXPECT_EQ(FormatText("100%% sure", {}), "100% sure");
}

TEST(FormatText, widths_precisions_and_indexes) {
    EXPECT_EQ(FormatText("[%5s|%-5s]", {"ab", "cd"}), "[   ab|cd   ]");
    EXPECT_EQ(FormatText("%.2s %.3d %4d", {"abcdef", 5, 42}), "ab 005   42");
    EXPECT_EQ(FormatText("%1:s %0:s %s", {"a", "b"}), "b a b");
    EXPECT_EQ(FormatText("%x %u", {255, -1}), "FF 4294967295");
}

// The texts come from a file the user may edit: every flaw gives a text.
TEST(FormatText, flawed_texts_never_fail) {
    struct Case {
        const char* format;
        std::string expected;
    };
    const Case cases[] = {
        {"%s and %s", "one and %s"},                // placeholder without an argument
        {"%5:s here", "%5:s here"},                 // index past the arguments
        {"bell %d", "bell one"},                    // %d given a text
        {"50% off", "50% off"},                     // stray %
        {"ends with %", "ends with %"},             // trailing %
        {"%-", "%-"},
        {"%q%s", "%qone"},                          // unknown type
        {"%99999999999999999999s", std::string(1021, ' ') + "one"},  // width capped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatText(c.format, {"one"}), c.expected) << "format: " << c.format;
    }
    // A number's precision is capped like the width.
    EXPECT_EQ(FormatText("%.99999999999d", {1}).size(), 1024u);
    EXPECT_EQ(FormatText("%s", {}), "%s");
    EXPECT_EQ(FormatText("%s", {12}), "12");
}

TEST(FormatText, a_bracketed_argument_is_left_out_with_its_brackets_and_the_blanks_before) {
    const struct {
        const char* format;
        std::size_t argument;
        const char* left;
    } cases[] = {
        {"[%s] %s received the message (%s)", 2, "[%s] %s received the message"},
        {"%s changed status to: %s  (%s)!", 2, "%s changed status to: %s!"},
        {"%s is %s (%s)", 1, "%s is %s (%s)"},  // not in brackets alone
        {"%s (%s) and (%s)", 1, "%s and (%s)"},
        {"%2:s (%0:s) (%s)", 0, "%2:s (%s)"},   // indexes count, the next goes on from there
        {"(%s) %s (%s)", 0, " %s (%s)"},
        {"%s ( %s )", 1, "%s ( %s )"},
        {"%s (%s", 1, "%s (%s"},
        {"100%% (%s)", 0, "100%%"},
        {"%s (%-10.3s)", 1, "%s"},
        {"(%d)", 0, ""},
        {"no placeholder (%)", 0, "no placeholder (%)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(LeaveOutBracketed(c.format, c.argument), c.left);
    }
}

TEST(FormatText, placeholder_types_are_listed_in_order) {
    EXPECT_EQ(PlaceholderTypes("[%s] %s (%d) 100%% %"), "ssd");
    EXPECT_EQ(PlaceholderTypes("%1:S %-4D %q"), "sd");
    EXPECT_EQ(PlaceholderTypes("plain"), "");
}

} // namespace
} // namespace kelvo
