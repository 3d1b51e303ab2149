/*
 * Builds an event line by converting each value from Windows-1251 to UTF-8 and then escaping it,
 * in that order because the escaper recognises C1 controls by their UTF-8 byte pairs. The reader
 * undoes the escapes on one value, after the line has been split. Neither direction fails:
 * malformed escapes are read leniently.
 */
#include "peer/EventLine.h"

#include "platform/cp1251.h"

namespace kelvo {

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

void AppendHexEscape(std::string& out, unsigned value) {
    out += "\\x";
    out += kHexDigits[(value >> 4) & 0xF];
    out += kHexDigits[value & 0xF];
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

std::string EscapeEventValue(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // Unsigned, since a negative char would pass the test below 0x20 and split UTF-8 letters
        // into escapes.
        const auto c = static_cast<unsigned char>(utf8[i]);
        switch (c) {
        case '\\': out += "\\\\"; continue;
        case '\t': out += "\\t"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        default: break;
        }
        if (c < 0x20 || c == 0x7F) {
            AppendHexEscape(out, c);
            continue;
        }
        // U+0080 to U+009F are the two bytes C2 80 to C2 9F.
        if (c == 0xC2 && i + 1 < utf8.size()) {
            // C2 also leads printable characters, such as C2 A0, which are copied unchanged.
            const auto next = static_cast<unsigned char>(utf8[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                AppendHexEscape(out, next);
                ++i;
                continue;
            }
        }
        out += static_cast<char>(c);
    }
    return out;
}

std::string ReadEventValue(const std::string& escaped) {
    std::string out;
    out.reserve(escaped.size());
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        // A lone backslash at the end has nothing to escape and stays as it is.
        if (escaped[i] != '\\' || i + 1 == escaped.size()) {
            out += escaped[i];
            continue;
        }
        const char kind = escaped[++i];
        if (kind == 'x' && i + 2 < escaped.size() && HexValue(escaped[i + 1]) >= 0 && HexValue(escaped[i + 2]) >= 0) {
            const unsigned value = static_cast<unsigned>(HexValue(escaped[i + 1]) * 16 + HexValue(escaped[i + 2]));
            if (value < 0x80) {
                out += static_cast<char>(value);
            } else {
                // HH is a code point, not a raw byte: \x85 becomes C2 85.
                out += static_cast<char>(0xC0 | (value >> 6));
                out += static_cast<char>(0x80 | (value & 0x3F));
            }
            i += 2;
            continue;
        }
        switch (kind) {
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        // Covers the doubled backslash; an unknown or incomplete escape just loses its backslash,
        // so \xZ1 reads as xZ1.
        default: out += kind;
        }
    }
    return out;
}

std::string EventLine(const std::string& word, const EventFields& fields) {
    std::string line = word;
    for (const auto& [key, value] : fields) {
        // Word and keys go out unescaped, so they must hold no TAB, line feed or, in keys, '='.
        line += '\t';
        line += key;
        line += '=';
        line += EscapeEventValue(Cp1251ToUtf8(value));
    }
    return line;
}

} // namespace kelvo
