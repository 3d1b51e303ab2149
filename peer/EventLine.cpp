#include "peer/EventLine.h"

#include "platform/cp1251.h"

namespace kelvo {

std::string EventLine(const std::string& word, const EventFields& fields) {
    std::string line = word;
    for (const auto& [key, value] : fields) {
        line += '\t';
        line += key;
        line += '=';
        line += EscapeValue(Cp1251ToUtf8(value));
    }
    return line;
}

} // namespace kelvo
