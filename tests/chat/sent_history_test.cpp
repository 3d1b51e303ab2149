/*
 * Runs SentHistory through scripted walks and compares the text returned by the stepping calls and
 * the entries left at the end. What a step shows depends on the position earlier steps left
 * behind, so the steps of a case run in order on one object. Further tests cover a load of more
 * than ten entries and the way back to the settings form, where /n becomes CR LF again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chat/SentHistory.h"

namespace kelvo {
namespace {

// One step: 'A' adds the text, 'D' keeps it as a draft closed unsent, 'C'
// clears, 'O' steps older and 'N' newer, each expecting the text the
// composer would show.
struct Step {
    char op;
    std::string text;
};

struct HistoryCase {
    const char* name;
    std::vector<std::string> loaded;  // as chat.ini gives them (CR LF)
    std::vector<Step> steps;
    std::vector<std::string> entries;  // afterwards, as kept ("/n")
};

// Newest first, as Load takes them, so the number in a text equals its index: Numbered(3) gives
// t0, t1, t2.
std::vector<std::string> Numbered(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back("t" + std::to_string(i));
    return out;
}

// In the first case the adds leave three, two, one at indexes 0 to 2 and the position at 0. Older
// moves to 1 and shows two, then to 2, the highest index, which shows nothing. Another older stays
// there, so the first newer lands on 1 again.
const HistoryCase kCases[] = {
    {"three entries: the second, then nothing, and newer leads back",
     {},
     {{'A', "one"}, {'A', "two"}, {'A', "three"}, {'O', "two"}, {'O', ""}, {'O', ""}, {'N', "two"},
      {'N', "three"}, {'N', "three"}},
     {"three", "two", "one"}},
    {"the entry at the highest index is never shown", {"only"}, {{'O', ""}, {'N', ""}, {'O', ""}}, {"only"}},
    {"an empty history shows nothing", {}, {{'O', ""}, {'N', ""}}, {}},
    {"trimmed, line breaks kept as /n and shown back as CR LF, /N too",
     {},
     {{'A', "z"}, {'A', " \t first\r\nline \r\n"}, {'A', "A/Nb"}, {'A', "x"}, {'O', "A\r\nb"},
      {'O', "first\r\nline"}},
     {"x", "A/Nb", "first/nline", "z"}},
    {"a blank text changes nothing, not even the position",
     {"a", "b", "c"},
     {{'O', "b"}, {'A', " \r\n "}, {'N', "a"}},
     {"a", "b", "c"}},
    {"adding starts again from the newest",
     {"a", "b", "c"},
     {{'O', "b"}, {'O', ""}, {'A', "d"}, {'O', "a"}},
     {"d", "a", "b", "c"}},
    {"a multi-line entry from chat.ini", {"x\r\ny", "z", "w"}, {{'O', "z"}, {'N', "x\r\ny"}}, {"x/ny", "z", "w"}},
    {"a draft comes back with the next step, then the walk goes on",
     {"a", "b"},
     {{'O', ""}, {'D', "draft\r\nline"}, {'O', "draft\r\nline"}, {'O', "a"}, {'N', "draft\r\nline"}},
     {"draft/nline", "a", "b"}},
    {"a draft is the only entry and still comes back", {}, {{'D', "only"}, {'N', "only"}, {'O', ""}}, {"only"}},
    {"an empty draft keeps nothing", {"a", "b", "c"}, {{'D', " \r\n"}, {'O', "b"}}, {"a", "b", "c"}},
    {"a send after a draft walks as after any send", {"a", "b"}, {{'D', "d"}, {'A', "s"}, {'O', "d"}}, {"s", "d", "a", "b"}},
    {"clearing forgets the entries and a kept draft", {"a", "b"}, {{'D', "d"}, {'C', ""}, {'O', ""}, {'N', ""}}, {}},
};

TEST(SentHistory, walks_and_adds_as_the_composer_uses_it) {
    for (const HistoryCase& c : kCases) {
        SentHistory h;
        h.Load(c.loaded);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            // These steps return no text to compare; their effect shows in later steps and in the
            // final entries.
            if (s.op == 'A' || s.op == 'D' || s.op == 'C') {
                if (s.op == 'A') h.HistoryAdd(s.text);
                else if (s.op == 'D') h.KeepDraft(s.text);
                else h.Clear();
                continue;
            }
            const std::string shown = s.op == 'O' ? h.HistoryOlder() : h.HistoryNewer();
            EXPECT_EQ(shown, s.text) << c.name << ", step " << i;
        }
        EXPECT_EQ(h.Entries(), c.entries) << c.name;
    }
}

TEST(SentHistory, more_than_ten_loaded_are_kept_until_the_first_add_leaves_the_newest_ten) {
    SentHistory h;
    h.Load(Numbered(12));
    EXPECT_EQ(h.Entries().size(), 12u);
    // Stepping stops at position 10, so t11 is never reached.
    std::string last;
    // Ten steps move from 0 to 10; the other five must stay there and give t10 again.
    for (int i = 0; i < 15; ++i) last = h.HistoryOlder();
    EXPECT_EQ(h.Position(), 10);
    EXPECT_EQ(last, "t10");
    h.HistoryAdd("new");
    std::vector<std::string> expected{"new"};
    // The new text and t0 to t8 make ten, so t9, t10 and t11 drop out.
    for (int i = 0; i < 9; ++i) expected.push_back("t" + std::to_string(i));
    EXPECT_EQ(h.Entries(), expected);
    EXPECT_EQ(h.Position(), 0);
    // Ten entries: the oldest (index 9) is never shown.
    for (int i = 0; i < 12; ++i) last = h.HistoryOlder();
    // Nine steps move and three stay; t8 is at index 9, but the step returns an empty text.
    EXPECT_EQ(h.Position(), 9);
    EXPECT_EQ(last, "");
}

TEST(SentHistory, saves_what_it_loaded_and_added) {
    SentHistory h;
    h.Load({"a\r\nb", "c"});
    h.HistoryAdd("d\r\ne");
    EXPECT_EQ(h.ToSettings(), (std::vector<std::string>{"d\r\ne", "a\r\nb", "c"}));
}

} // namespace
} // namespace kelvo
