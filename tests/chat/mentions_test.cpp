// Which channel lines name the own nick, and which texts name a channel.

#include <gtest/gtest.h>

#include "chat/ChannelNames.h"
#include "chat/Mentions.h"
#include "platform/cp1251.h"

namespace kelvo {
namespace {

struct MentionCase {
    const char* text;  // UTF-8
    const char* nick;  // UTF-8
    bool names;
};

TEST(Mentions, the_own_nick_as_a_word_of_its_own_in_any_letter_case) {
    const MentionCase cases[] = {
        {"ann, lunch?", "ann", true},
        {"ANN: lunch?", "ann", true},
        {"lunch, Ann?", "ann", true},
        {"(ann)", "ann", true},
        {"ann", "ann", true},
        {"joanna is here", "ann", false},       // inside another word
        {"annual report", "ann", false},
        {"ann_b says hi", "ann", false},
        {"ann2 says hi", "ann", false},
        {"Привет, Аня!", "аня", true},          // Cyrillic, case ignored
        {"АНЯ, привет", "аня", true},
        {"Анюта и Анька", "аня", false},
        {"Таня пришла", "аня", false},          // Cyrillic letter before it
        {"ёжик", "Ёж", false},
        {"Ёж тут", "ёж", true},
        {"#^FF0000ann#^000000 look", "ann", true},  // colour markers are no letters
        {"x#^FF0000ann", "ann", true},
        {"#^12345Gann", "ann", false},          // not a marker: "Gann" is a word
        {"hi [ann]!", "[ann]", true},           // a nick that is not a word of letters
        {"Zo&#235; &#127752; here", "Zo&#235; &#127752;", true},
        {"", "ann", false},
        {"ann", "", false},
    };
    for (const MentionCase& c : cases)
        EXPECT_EQ(NamesNick(Utf8ToCp1251(c.text), Utf8ToCp1251(c.nick)), c.names) << c.text << " / " << c.nick;
}

TEST(ChannelNames, one_word_without_list_characters_and_not_the_console) {
    EXPECT_TRUE(IsChannelName("Games"));
    EXPECT_TRUE(IsChannelName(Utf8ToCp1251("Игры")));
    EXPECT_TRUE(IsChannelName(std::string(kMaxChannelName, 'x')));
    for (const char* bad : {"", "#", "~", "two words", "a,b", "say\"x\"", "tab\there", "line\r\n"})
        EXPECT_FALSE(IsChannelName(bad)) << bad;
    EXPECT_FALSE(IsChannelName(std::string(kMaxChannelName + 1, 'x')));
}

} // namespace
} // namespace kelvo
