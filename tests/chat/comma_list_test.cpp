#include "chat/CommaList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvo {
namespace {

using Items = std::vector<std::string>;

struct SplitCase {
    std::string text;
    Items items;
};

TEST(CommaList, splits_by_the_list_rules) {
    const std::vector<SplitCase> cases = {
        {"", {}},
        {"Main,Cs,Quake,StarCraft", {"Main", "Cs", "Quake", "StarCraft"}},
        {"  a b\tc\x01" "d", {"a", "b", "c", "d"}},            // blanks and control codes separate
        {"a , b", {"a", "b"}},                                 // blanks around one comma
        {",a", {"", "a"}},                                     // empty item at the start
        {"a,,b", {"a", "", "b"}},                              // in the middle
        {"a,", {"a", ""}},                                     // a comma at the very end
        {"a, ", {"a"}},                                        // ... but not before a blank
        {",", {"", ""}},
        {"\"\"", {""}},
        {"\"John Smith\",bob", {"John Smith", "bob"}},         // quoted item keeps blanks
        {"\"a,b\"", {"a,b"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},                // doubled quotes inside
        {"\"open", {"open"}},                                  // unterminated quote runs to the end
        {"\"ab\"cd", {"ab", "cd"}},                            // text after a closing quote is a new item
        {"a\"b", {"a\"b"}},                                    // a quote inside a plain item stays
        {"ColorA=FF0000,ColorB=00FF00", {"ColorA=FF0000", "ColorB=00FF00"}},
        {std::string("a\0b", 3), {"a"}},                       // a zero byte ends the value
        {"\xc8\xe2\xe0\xed,\xcf\xe5\xf2\xf0", {"\xc8\xe2\xe0\xed", "\xcf\xe5\xf2\xf0"}},  // Cyrillic is not a blank
    };
    for (const SplitCase& c : cases) EXPECT_EQ(SplitCommaList(c.text), c.items) << "text: " << c.text;
}

TEST(CommaList, joins_quoting_only_what_needs_it) {
    const std::vector<std::pair<Items, std::string>> cases = {
        {{}, ""},
        {{"#", "Main", "Cs"}, "#,Main,Cs"},
        {{""}, "\"\""},                                         // one empty item
        {{"", ""}, ","},
        {{"a", "", "b"}, "a,,b"},
        {{"John Smith"}, "\"John Smith\""},
        {{"a,b", "say \"hi\"", "tab\there"}, "\"a,b\",\"say \"\"hi\"\"\",\"tab\there\""},
    };
    for (const auto& [items, text] : cases) {
        EXPECT_EQ(JoinCommaList(items), text);
        EXPECT_EQ(SplitCommaList(text), items) << "round trip of " << text;
    }
}

} // namespace
} // namespace kelvo
