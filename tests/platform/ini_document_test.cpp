/*
 * Pins down how IniDocument reads, changes and writes INI text, all in memory. Two tables drive
 * the basic cases: IniRead parses a text and looks up one key, IniWrite sets one key and compares
 * the whole serialized text. The remaining tests cover names that are refused, values that must
 * survive a round trip, removal, listing and the size limit on name lists. Serialized lines end in
 * CR LF whatever the input used, so the expected texts do too.
 */
#include "platform/IniDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp1251.h"

namespace kelvo {
namespace {

// One lookup in a file's text. name becomes part of the test's name, so it must be unique in the
// table and hold only letters, digits and underscores.
struct ReadCase {
    const char* name;
    std::string file;
    std::string section;
    std::string key;
    std::string expected;
};

class IniRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, reads_value_as_the_profile_functions_do) {
    const ReadCase& c = GetParam();
    IniDocument doc = IniDocument::Parse(c.file);
    // The default is a text no case stores, which tells a missing key from one with an empty
    // value.
    EXPECT_EQ(doc.ReadString(c.section, c.key, "<default>"), c.expected);
}

// Longer than the 2047 characters a read returns. In the quoted case the quotes must go before the
// cut: cutting first would lose the closing quote, and the opening one would then stay in the
// value.
const std::string kLong(2100, 'x');

// Some cases guard a single condition. A lone quote is both the first and the last character, so
// dropping a pair needs a length of at least two. A byte-order mark must be skipped, or the first
// line would not start with a bracket and its section would be lost. The ;) key shows that a
// semicolon starts no note unless the caller asks for it.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniRead,
    ::testing::Values(
        ReadCase{"names_ignore_case", "[Main]\r\nMyName=bob\r\n", "mAIN", "MYNAME", "bob"},
        ReadCase{"cyrillic_names_ignore_case", Utf8ToCp1251("[Тема]\nКлюч=да\n"), Utf8ToCp1251("ТЕМА"),
                 Utf8ToCp1251("ключ"), Utf8ToCp1251("да")},
        ReadCase{"blanks_around_key_and_value", "[Main]\n  Key \t=   two words \t\n", "Main", "Key", "two words"},
        ReadCase{"surrounding_quotes_dropped", "[Main]\nKey=  \" inner \"  \n", "Main", "Key", " inner "},
        ReadCase{"quotes_kept_unless_both_ends", "[Main]\nKey=\"open\n", "Main", "Key", "\"open"},
        ReadCase{"two_quotes_are_empty", "[Main]\nKey=\"\"\n", "Main", "Key", ""},
        ReadCase{"one_quote_stays", "[Main]\nKey=\"\n", "Main", "Key", "\""},
        ReadCase{"value_keeps_later_equals", "[Main]\nCustomColors=ColorA=FF0000\n", "Main", "CustomColors",
                 "ColorA=FF0000"},
        ReadCase{"line_without_equals_is_empty_key", "[Main]\nflag\n", "Main", "flag", ""},
        ReadCase{"empty_value_is_not_default", "[Main]\nKey=\n", "Main", "Key", ""},
        ReadCase{"missing_key_gives_default", "[Main]\nOther=1\n", "Main", "Key", "<default>"},
        ReadCase{"missing_section_gives_default", "[Other]\nKey=1\n", "Main", "Key", "<default>"},
        ReadCase{"key_in_next_section_not_seen", "[Main]\n[Next]\nKey=1\n", "Main", "Key", "<default>"},
        ReadCase{"lines_before_any_section_not_seen", "Key=1\n[Main]\n", "Main", "Key", "<default>"},
        ReadCase{"first_of_doubled_key_wins", "[Main]\nKey=1\nKEY=2\n", "Main", "Key", "1"},
        ReadCase{"cr_only_line_ends", "[Main]\rA=1\rKey=2\r", "Main", "Key", "2"},
        ReadCase{"text_after_header_bracket_ignored", "[Main] junk\nKey=3\n", "Main", "Key", "3"},
        ReadCase{"semicolon_key_is_a_key_in_chat_ini", "[smiles]\n;)=4\n", "smiles", ";)", "4"},
        ReadCase{"value_cut_to_2047_characters", "[Main]\nKey=" + kLong + "\n", "Main", "Key",
                 std::string(2047, 'x')},
        ReadCase{"byte_order_mark_hides_no_section", "\xEF\xBB\xBF[Main]\r\nMyName=bob\r\n", "Main", "MyName",
                 "bob"},
        ReadCase{"quoted_value_cut_after_quotes_go", "[Main]\nKey=\"" + kLong + "\"\n", "Main", "Key",
                 std::string(2047, 'x')}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(IniDocument, semicolon_lines_are_notes_when_asked) {
    // Without the Semicolon mode the second line would be a key named "; Key".
    IniDocument doc = IniDocument::Parse("[Project_Messages]\n; Key=note\nKey=text\n", IniDocument::Comments::Semicolon);
    EXPECT_EQ(doc.KeyNames("Project_Messages"), (std::vector<std::string>{"Key"}));
    EXPECT_FALSE(doc.ValueExists("Project_Messages", "; Key"));
    // A language file saved by an editor that puts a byte-order mark first.
    IniDocument marked = IniDocument::Parse("\xEF\xBB\xBF[Project_Messages]\r\nKey=text\r\n",
                                            IniDocument::Comments::Semicolon);
    EXPECT_EQ(marked.ReadString("Project_Messages", "Key", "ERROR"), "text");
}

// One WriteString call, with the complete text before and after it, so a change to any other line
// fails the test as well.
struct WriteCase {
    const char* name;
    std::string before;
    std::string section, key, value;
    std::string after;
};

class IniWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(IniWrite, changes_exactly_the_expected_lines) {
    const WriteCase& c = GetParam();
    IniDocument doc = IniDocument::Parse(c.before);
    ASSERT_TRUE(doc.WriteString(c.section, c.key, c.value));
    EXPECT_EQ(doc.Serialize(), c.after);
}

// A new key goes after the last line of its section that is not blank, so the gap before the next
// header stays. A value is quoted when reading would alter it: "John Smith" with its own quotes
// gets a second pair, and reading takes off just one. CR LF counts as one break and becomes one
// blank, which keeps a value on its line and stops it from opening a section.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniWrite,
    ::testing::Values(
        WriteCase{"replaces_in_place", "[A]\r\nx=1\r\ny=2\r\n", "A", "x", "9", "[A]\r\nx=9\r\ny=2\r\n"},
        WriteCase{"replaces_ignoring_case_keeps_spelling", "[A]\r\nMyName=1\r\n", "a", "MYNAME", "bob",
                  "[A]\r\nMyName=bob\r\n"},
        WriteCase{"appends_at_end_of_section_before_blank_lines", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n", "A", "z",
                  "3", "[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n"},
        WriteCase{"appends_into_empty_section", "[A]\r\n[B]\r\n", "A", "z", "3", "[A]\r\nz=3\r\n[B]\r\n"},
        WriteCase{"appends_new_section_at_end", "[A]\r\nx=1\r\n", "C", "k", "v", "[A]\r\nx=1\r\n[C]\r\nk=v\r\n"},
        WriteCase{"creates_first_section", "", "Main", "k", "v", "[Main]\r\nk=v\r\n"},
        WriteCase{"untouched_lines_kept_byte_for_byte", "; note\n[A]\n  odd  =  spacing \nx=1\n", "A", "x", "2",
                  "; note\r\n[A]\r\n  odd  =  spacing \r\nx=2\r\n"},
        WriteCase{"line_breaks_in_value_become_blanks", "[A]\r\n", "A", "t", "one\r\ntwo\nthree\rfour",
                  "[A]\r\nt=one two three four\r\n"},
        WriteCase{"value_that_reading_would_trim_is_quoted", "[A]\r\n", "A", "d", " ", "[A]\r\nd=\" \"\r\n"},
        WriteCase{"value_that_reading_would_unquote_is_quoted", "[A]\r\n", "A", "n", "\"John Smith\"",
                  "[A]\r\nn=\"\"John Smith\"\"\r\n"},
        WriteCase{"byte_order_mark_stays_and_section_is_not_doubled", "\xEF\xBB\xBF[Main]\r\nx=1\r\n", "main", "y",
                  "2", "\xEF\xBB\xBF[Main]\r\nx=1\r\ny=2\r\n"},
        WriteCase{"value_cannot_start_a_section", "[Topics]\r\n", "Topics", "Main", "hi\r\n[Main]\r\nMyName=evil",
                  "[Topics]\r\nMain=hi [Main] MyName=evil\r\n"}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

TEST(IniDocument, names_that_would_change_the_structure_are_refused) {
    struct Names {
        std::string section, key;
    };
    // Each name would read back as something else: a=b as key a with a value starting at b, [x as
    // a header even after a blank, and Ma]in as a section that ends at the bracket. A line break
    // would split the line in two.
    const std::vector<Names> refused = {
        {"Main", "a=b"},  {"Main", "[x"},   {"Main", " [x"},   {"Main", ""},
        {"Main", "   "},  {"Ma]in", "k"},   {"Main", "k\r\nx"}, {"Ma\nin", "k"},
    };
    const std::string before = "[Main]\r\nk=1\r\n";
    for (const Names& n : refused) {
        IniDocument doc = IniDocument::Parse(before);
        EXPECT_FALSE(doc.WriteString(n.section, n.key, "v")) << n.section << "/" << n.key;
        // A refused write must leave no trace, such as a header added before the key was checked.
        EXPECT_EQ(doc.Serialize(), before);
    }
    // In this mode a line starting with a semicolon is a note, so the key could never be read
    // back.
    IniDocument notes(IniDocument::Comments::Semicolon);
    EXPECT_FALSE(notes.WriteString("S", ";k", "v"));
}

TEST(IniDocument, every_written_value_without_line_breaks_reads_back_as_itself) {
    // These are values that trimming, unquoting or line parsing could damage: blanks at either
    // end, one quote or a pair, an equals sign, and a bracket or semicolon that is harmless only
    // because k= stands before it.
    const std::vector<std::string> values = {"", " ", "  lead", "trail\t", "\"\"", "\"q\"", "\"", "\"open", "a \" b",
                                             "x=y", "[not a section]", ";not a note"};
    for (const std::string& v : values) {
        IniDocument doc;
        ASSERT_TRUE(doc.WriteString("S", "k", v));
        // Reading from the reparsed text, not from doc, shows that the written form itself carries
        // the value.
        EXPECT_EQ(IniDocument::Parse(doc.Serialize()).ReadString("S", "k", "<none>"), v) << "value: " << v;
    }
}

TEST(IniDocument, every_written_value_reads_back_within_one_line) {
    IniDocument doc;
    // Line breaks are the one thing not kept: the CR LF and the LF each become a blank, giving a
    // [Main] x=y. Topics must remain the only section.
    ASSERT_TRUE(doc.WriteString("Topics", "Main", "a\r\n[Main]\nx=y"));
    IniDocument reread = IniDocument::Parse(doc.Serialize());
    EXPECT_EQ(reread.SectionNames(), (std::vector<std::string>{"Topics"}));
    EXPECT_EQ(reread.ReadString("Topics", "Main", ""), "a [Main] x=y");
}

TEST(IniDocument, erase_section_removes_header_and_lines_of_every_copy) {
    // Both [Topics] and [topics] have to go. The blank line before [B] belongs to the erased
    // section and goes with it.
    IniDocument doc = IniDocument::Parse("[A]\nx=1\n[Topics]\nMain=t\n\n[B]\ny=2\n[topics]\nCs=u\n");
    doc.EraseSection("TOPICS");
    EXPECT_EQ(doc.Serialize(), "[A]\r\nx=1\r\n[B]\r\ny=2\r\n");
    doc.EraseSection("Missing");
    EXPECT_EQ(doc.Serialize(), "[A]\r\nx=1\r\n[B]\r\ny=2\r\n");
}

TEST(IniDocument, delete_key_touches_only_its_section) {
    // The mute key in [SOUNDS] matches the name as well and must survive.
    IniDocument doc = IniDocument::Parse("[Main]\nMute=1\nx=2\n[SOUNDS]\nmute=1\n");
    doc.DeleteKey("main", "mute");
    EXPECT_EQ(doc.Serialize(), "[Main]\r\nx=2\r\n[SOUNDS]\r\nmute=1\r\n");
}

TEST(IniDocument, whole_section_reads_in_file_order) {
    // The second header, [s], repeats the first in another case. Only the first copy's lines are
    // read, so d is not in the result, and the section is listed once.
    IniDocument doc = IniDocument::Parse("[S]\nb = \"2\" \nflag\na=1\n\n[T]\nc=3\n[s]\nd=4\n");
    EXPECT_EQ(doc.SectionValues("s"),
              (std::vector<IniKeyValue>{{"b", "2"}, {"flag", ""}, {"a", "1"}}));
    EXPECT_EQ(doc.KeyNames("S"), (std::vector<std::string>{"b", "flag", "a"}));
    EXPECT_EQ(doc.SectionNames(), (std::vector<std::string>{"S", "T"}));
    EXPECT_TRUE(doc.SectionValues("Missing").empty());
}

TEST(IniDocument, name_lists_stop_where_the_16384_byte_buffer_is_full) {
    // Each name takes its length plus a zero; one more zero ends the list.
    std::string file = "[S]\n";
    // A name has 4 digits and 95 letters, 99 bytes, or 100 with its zero. 163 names take 16300
    // bytes; a 164th would need 16400, past the 16383 left beside the final zero.
    for (int i = 0; i < 200; ++i) file += std::to_string(1000 + i) + std::string(95, 'k') + "=v\n";
    EXPECT_EQ(IniDocument::Parse(file).KeyNames("S").size(), 163u);  // 163 * 100 <= 16383

    // 16382 letters and two zeros fill the 16384 bytes exactly. One letter more does not fit, and
    // the name is then left out whole, not cut short.
    std::string fits = "[S]\n" + std::string(16382, 'a') + "=1\n";
    std::string over = "[S]\n" + std::string(16383, 'a') + "=1\n";
    EXPECT_EQ(IniDocument::Parse(fits).KeyNames("S").size(), 1u);
    EXPECT_TRUE(IniDocument::Parse(over).KeyNames("S").empty());
}

} // namespace
} // namespace kelvo
