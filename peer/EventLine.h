#pragma once
// One line of kelvo-peer's output: a word, then TAB-separated key=value
// pairs. Values are UTF-8 with backslash escapes, so that one event stays
// on one line and nothing a peer sends reaches the watching terminal as a
// control: \\ \t \n \r for the characters that would break the line apart,
// and \xHH for every other control character, U+00HH (the C0 controls,
// DEL and the C1 controls U+0080 to U+009F). A reader splits the line at
// TAB, each pair at its first '=', and undoes the escapes
// (ReadEventValue).
//
//   OnChatLine<TAB>nick=ann<TAB>channel=Main<TAB>text=hello

#include <string>
#include <utility>
#include <vector>

namespace kelvo {

using EventFields = std::vector<std::pair<std::string, std::string>>;

// Values are the program's Windows-1251 texts; they are written as UTF-8.
std::string EventLine(const std::string& word, const EventFields& fields = {});

// A UTF-8 value escaped as above, and back.
std::string EscapeEventValue(const std::string& utf8);
std::string ReadEventValue(const std::string& escaped);

} // namespace kelvo
