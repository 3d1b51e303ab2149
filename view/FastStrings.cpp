/*
 * Byte-wise helpers for Windows-1251 markup text. HexDigit decides what counts as a hex digit for
 * ParseHex, for ParseRgb through it, and for IsHexCode, so text that IsHexCode accepts does not
 * make ParseRgb throw. ParseRgb and ColourMarker undo each other: both swap the ends, since the
 * text has red first while the value has red in its low byte.
 */
#include "view/FastStrings.h"

#include <cstdio>

#include "platform/cp1251.h"

namespace kelvo {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Does no bounds check: the caller makes sure that at + find.size() stays within text.
bool MatchesNoCase(std::string_view text, size_t at, std::string_view find) {
    for (size_t k = 0; k < find.size(); ++k)
        if (Cp1251Upper(text[at + k]) != Cp1251Upper(find[k])) return false;
    return true;
}

} // namespace

std::string ReplaceAllNoCase(std::string_view text, std::string_view find, std::string_view replacement) {
    if (text.empty() || find.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (i + find.size() <= text.size() && MatchesNoCase(text, i, find)) {
            out.append(replacement);
            // Skips the whole match, so "aa" in "aaa" matches once and leaves an "a"; the
            // replacement itself is not searched.
            i += find.size();
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

std::int64_t ParseHex(std::string_view text) {
    std::uint64_t value = 0;
    for (char c : text) {
        const int d = HexDigit(c);
        if (d < 0) throw std::invalid_argument(std::string("Invalid hex character ") + c);
        value = (value << 4) | static_cast<std::uint64_t>(d);
    }
    return static_cast<std::int64_t>(value);
}

ColourValue ParseRgb(std::string_view text) {
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (text.size() != 6) throw std::invalid_argument("Not a valid RGB value");
    const auto rgb = static_cast<std::uint32_t>(ParseHex(text));
    const std::uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    // "FF8000" has r = FF, g = 80, b = 00 and gives 0x000080FF.
    return r | (g << 8) | (b << 16);
}

bool IsHexCode(std::string_view text) {
    if (text.size() != 6) return false;
    for (char c : text)
        if (HexDigit(c) < 0) return false;
    return true;
}

std::string ColourMarker(ColourValue colour) {
    char digits[7];
    std::snprintf(digits, sizeof digits, "%02X%02X%02X", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    return std::string("#^") + digits;
}

} // namespace kelvo
