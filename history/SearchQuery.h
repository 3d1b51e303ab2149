#pragma once
// What the user types into the search box, made into an FTS5 query that
// can only mean "these words": every word and every "quoted phrase" becomes
// one quoted FTS5 string, all of them required; a word or phrase that ends
// in * matches as a prefix. Nothing the user types is ever an FTS5
// operator (AND, OR, NOT, NEAR(...), column filters, parentheses, ^, +),
// and no input makes the query invalid: an unbalanced quote runs to the
// end of the text, marks without a letter or digit are left out. "ё" and
// "Ё" become "е" and "Е", as in the index (HistorySchema.h).

#include <string>
#include <string_view>

namespace kelvo {

// Empty when the text holds no word to look for.
std::string FtsQueryFromUserText(std::string_view text);

} // namespace kelvo
