#pragma once
// Whether a channel line names the own nick: the nick as a word of its
// own (letter case ignored, Cyrillic too), not inside a longer word;
// colour markers in the text are not part of any word.

#include <string_view>

namespace kelvo {

bool NamesNick(std::string_view text, std::string_view nick);

} // namespace kelvo
