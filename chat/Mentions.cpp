#include "chat/Mentions.h"

#include <string>

#include "platform/cp1251.h"

namespace kelvo {
namespace {

// Letters and digits in Windows-1251 (with '_'), the bytes a word is made of.
bool IsWordByte(unsigned char c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') return true;
    if (c >= 0xC0) return true;  // А..я
    switch (c) {
    case 0x80: case 0x81: case 0x83: case 0x8A: case 0x8C: case 0x8D: case 0x8E: case 0x8F:
    case 0x90: case 0x9A: case 0x9C: case 0x9D: case 0x9E: case 0x9F:
    case 0xA1: case 0xA2: case 0xA3: case 0xA5: case 0xA8: case 0xAA: case 0xAF:
    case 0xB2: case 0xB3: case 0xB4: case 0xB8: case 0xBA: case 0xBC: case 0xBD: case 0xBE: case 0xBF:
        return true;
    default:
        return false;
    }
}

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The text with its valid colour markers taken out, upper-cased.
std::string Words(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "#^") == 0 && i + 8 <= text.size()) {
            bool marker = true;
            for (size_t k = i + 2; k < i + 8; ++k) marker = marker && IsHex(text[k]);
            if (marker) {
                out.push_back(' ');  // a colour change is not inside a word
                i += 8;
                continue;
            }
        }
        out.push_back(Cp1251Upper(text[i++]));
    }
    return out;
}

} // namespace

bool NamesNick(std::string_view text, std::string_view nick) {
    if (nick.empty()) return false;
    const std::string words = Words(text);
    const std::string wanted = Cp1251Upper(nick);
    // A nick that begins or ends in a letter needs a word boundary there.
    const bool wordStart = IsWordByte(static_cast<unsigned char>(wanted.front()));
    const bool wordEnd = IsWordByte(static_cast<unsigned char>(wanted.back()));
    for (size_t at = words.find(wanted); at != std::string::npos; at = words.find(wanted, at + 1)) {
        const size_t end = at + wanted.size();
        const bool startOk = !wordStart || at == 0 || !IsWordByte(static_cast<unsigned char>(words[at - 1]));
        const bool endOk = !wordEnd || end == words.size() || !IsWordByte(static_cast<unsigned char>(words[end]));
        if (startOk && endOk) return true;
    }
    return false;
}

} // namespace kelvo
