#include "peer/EventLine.h"

#include "platform/cp1251.h"

namespace kelvo {

std::string EscapeValue(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

std::string UnescapeValue(const std::string& escaped) {
    std::string out;
    out.reserve(escaped.size());
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '\\' || i + 1 == escaped.size()) {
            out += escaped[i];
            continue;
        }
        switch (escaped[++i]) {
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: out += escaped[i];
        }
    }
    return out;
}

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
