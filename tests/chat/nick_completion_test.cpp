/*
 * Checks Tab completion of nicks in two halves: finding and selecting the list entry that a typed
 * word begins, and finding where that word starts in the text. The list is filled through the real
 * model from UTF-8 nicks converted to cp1251, and the caption and the remaining selection are
 * converted back for comparison. Each row of the case table gets a fresh list, so no selection
 * carries over.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "chat/NickCompletion.h"
#include "chat/UserListModel.h"
#include "platform/cp1251.h"

namespace kelvo {
namespace {

struct CompletionCase {
    const char* name;
    std::vector<std::string> selected;  // nicks, UTF-8
    const char* word;
    std::optional<std::string> caption;
    std::vector<std::string> selectedAfter;
};

// The list shows: alice, bob, Max, Mia, Маша.
const CompletionCase kCases[] = {
    {"from the top with nothing selected", {}, "ma", "Max", {"Max"}},
    {"a second Tab finds the selected one again", {"Max"}, "Max", "Max", {"Max"}},
    {"from the selected entry on", {"Max"}, "mi", "Mia", {"Mia"}},
    {"wrapping to the top", {"Mia"}, "A", "alice", {"alice"}},
    {"letter case ignored", {}, "MA", "Max", {"Max"}},
    {"letter case ignored in Cyrillic too", {}, "мАШ", "Маша", {"Маша"}},
    {"other selected entries stay", {"bob", "Mia"}, "ma", "Max", {"Max", "Mia"}},
    {"nothing found deselects the selected one", {"bob", "Mia"}, "zz", std::nullopt, {"Mia"}},
    {"nothing found, nothing selected: no change", {}, "zz", std::nullopt, {}},
    {"the whole word must be a beginning", {}, "maxi", std::nullopt, {}},
};

TEST(CompleteNick, finds_selects_and_wraps_like_the_tab_key) {
    for (const CompletionCase& c : kCases) {
        UserListModel list;
        std::vector<PeerInfo> peers;
        int k = 0;
        for (const char* nick : {"Маша", "Mia", "bob", "alice", "Max"}) {
            PeerInfo p;
            p.Nick = Utf8ToCp1251(nick);
            p.Address = "192.0.2." + std::to_string(++k);
            peers.push_back(p);
        }
        list.RebuildUserList(peers);
        for (const std::string& nick : c.selected)
            for (int i = 0; i < list.Count(); ++i)
                if (list.At(i).Nick == Utf8ToCp1251(nick)) list.SetSelected(i, true);

        // The search begins at the first selected row, that row included. With bob and Mia
        // selected and the word "ma", it passes bob, stops at Max and moves bob's selection there,
        // while Mia's stays.
        const auto caption = CompleteNick(list, Utf8ToCp1251(c.word));
        if (c.caption) {
            // Fatal, because the next line dereferences the caption.
            ASSERT_TRUE(caption) << c.name;
            EXPECT_EQ(Cp1251ToUtf8(*caption), *c.caption) << c.name;
        } else {
            EXPECT_FALSE(caption) << c.name;
        }
        std::vector<std::string> after;
        for (int row : list.SelectedRows()) after.push_back(Cp1251ToUtf8(list.At(row).Nick));
        EXPECT_EQ(after, c.selectedAfter) << c.name;
    }
}

TEST(CompleteNick, the_word_runs_back_from_the_caret_to_a_blank_or_line_break) {
    struct Case {
        const char* text;
        int caret;
        int start;
    };
    // Positions count QString's UTF-16 units, so U+2029 takes one place and "ma" starts at 4. A
    // blank just before the caret gives an empty word (3, 3), text after the caret is ignored, and
    // a caret of 99 acts as the end of the text.
    const Case cases[] = {
        {"hello ma", 8, 6}, {"ma", 2, 0},          {"hello world", 8, 6}, {"x  ", 3, 3},
        {"one\nma", 6, 4},  {"one\u2029ma", 6, 4}, {"", 0, 0},            {"hi ma", 99, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompletionWordStart(QString::fromUtf8(c.text), c.caret), c.start) << c.text;
}

} // namespace
} // namespace kelvo
