/*
 * Writes backslash, tab, line feed and carriage return as two-character escapes and reads them
 * back, so a value fits on one line.
 */
#include "platform/BackslashEscapes.h"

namespace kelvo {

std::string EscapeValue(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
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
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (escaped[i] != '\\' || i + 1 == escaped.size()) {
            out += escaped[i];
            continue;
        }
        switch (escaped[++i]) {
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        // An unknown escape loses its backslash, and a doubled backslash becomes one here too.
        default: out += escaped[i];
        }
    }
    return out;
}

} // namespace kelvo
