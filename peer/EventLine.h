#pragma once
// One line of kelvo-peer's output: a word, then TAB-separated key=value
// pairs. Values are UTF-8 with backslash escapes for the characters that
// would break the line apart: \\ \t \n \r. A reader splits the line at TAB,
// each pair at its first '=', and undoes the escapes.
//
//   OnChatLine<TAB>nick=ann<TAB>channel=Main<TAB>text=hello

#include "platform/BackslashEscapes.h"

#include <string>
#include <utility>
#include <vector>

namespace kelvo {

using EventFields = std::vector<std::pair<std::string, std::string>>;

// Values are the program's Windows-1251 texts; they are written as UTF-8.
std::string EventLine(const std::string& word, const EventFields& fields = {});

} // namespace kelvo
