#pragma once
// Backslash escapes for the characters that would break a line-based value
// apart: \\ \t \n \r. kelvo-peer's event lines and the desktop entry's
// string values use the same four.

#include <string>

namespace kelvo {

std::string EscapeValue(const std::string& text);
// Undoes EscapeValue; any other escaped character stands for itself.
std::string UnescapeValue(const std::string& escaped);

} // namespace kelvo
