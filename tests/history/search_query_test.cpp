// What the user types into the search box must only ever mean "these
// words": the table pins the FTS5 query made from each input.

#include "history/SearchQuery.h"

#include <gtest/gtest.h>

namespace kelvo {
namespace {

struct QueryCase {
    const char* typed;
    const char* query;
};

TEST(FtsQueryFromUserText, every_word_and_phrase_becomes_one_quoted_string) {
    const QueryCase cases[] = {
        {"hello", R"q("hello")q"},
        {"  hello   world ", R"q("hello" "world")q"},
        {"wor*", R"q("wor" *)q"},
        {"wor**", R"q("wor" *)q"},
        {"\"hello world\"", R"q("hello world")q"},
        {"\"hello wor\"*", R"q("hello wor" *)q"},
        {"say \"good night\" now", R"q("say" "good night" "now")q"},
        // "отчёт" and "ЁЖ": the index keeps "е" for "ё".
        {"\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82", "\"\xD0\xBE\xD1\x82\xD1\x87\xD0\xB5\xD1\x82\""},
        {"\xD0\x81\xD0\x96", "\"\xD0\x95\xD0\x96\""},
        // Operators are words like any other.
        {"cats OR dogs", R"q("cats" "OR" "dogs")q"},
        {"NOT this", R"q("NOT" "this")q"},
        {"NEAR(a b)", R"q("NEAR(a" "b)")q"},
        {"plain:secret", R"q("plain:secret")q"},
        {"^start +plus -minus", R"q("^start" "+plus" "-minus")q"},
        {"a*b", R"q("a*b")q"},
        // An unbalanced quote runs to the end of the text.
        {"\"open phrase", R"q("open phrase")q"},
        {"word \"", R"q("word")q"},
        {"it\"s", R"q("it" "s")q"},
        // Nothing to look for.
        {"", ""},
        {"   ", ""},
        {"\"", ""},
        {"\"\"", ""},
        {"*", ""},
        {"\"*\"*", ""},
        {"'; --", ""},
        {"'; DROP TABLE lines; --", R"q("DROP" "TABLE" "lines;")q"},
    };
    for (const QueryCase& c : cases) EXPECT_EQ(FtsQueryFromUserText(c.typed), c.query) << c.typed;
}

} // namespace
} // namespace kelvo
