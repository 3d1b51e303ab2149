/*
 * Converts texts between Windows-1251, UTF-8 and code points, and compares them without regard to
 * case. Both directions pass through code points: decoding reads bytes and character references
 * into a u32string, encoding writes each code point as a byte or a reference. ReferenceAt is
 * shared by the two: the decoder accepts only what ReadsAsReference allows, while the encoder
 * escapes an '&' before text of that shape with any number of digits. That difference keeps typed
 * text intact on the way back.
 */
#include "platform/cp1251.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace kelvo {
namespace {

// Code points of the bytes 0x80 to 0xFF.
constexpr std::array<char16_t, 128> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Picks the length by range and spreads the bits six at a time over the continuation bytes: 0x0416
// becomes 0xD0 0x96. Surrogates are not checked for; DecodeCp1251 yields none.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp >= 0x10000) {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

constexpr char32_t kAmpersand = U'&';
constexpr size_t kMaxReferenceDigits = 7;   // 1114111, the last code point

bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

// The code point and length of a reference "&#digits;" at text[i], or a
// length of 0. Any number of digits makes the shape an '&' is escaped in.
template <class Text>
std::pair<char32_t, size_t> ReferenceAt(const Text& text, size_t i, bool anyLength) {
    // The shortest reference, "&#1;", has four characters, so index i + 3 must exist.
    if (i + 3 >= text.size() || text[i] != '&' || text[i + 1] != '#') return {0, 0};
    size_t k = i + 2;
    std::uint64_t value = 0;
    while (k < text.size() && IsDigit(static_cast<char32_t>(text[k]))) {
        // Stops growing once past the last code point, so a long run of digits cannot overflow;
        // the digits are still counted.
        if (value <= 0x10FFFF) value = value * 10 + static_cast<std::uint64_t>(text[k] - '0');
        ++k;
    }
    const size_t digits = k - i - 2;
    if (digits == 0 || k >= text.size() || text[k] != ';') return {0, 0};
    if (!anyLength && (digits > kMaxReferenceDigits || value > 0x10FFFF)) return {0, 0};
    // The length runs from '&' to ';', so "&#38;" gives 38 and 5. A value out of range comes back
    // as 0, which only the anyLength caller can see, and it uses just the length.
    return {static_cast<char32_t>(value > 0x10FFFF ? 0 : value), k + 1 - i};
}

void AppendReference(std::string& out, char32_t cp) {
    out += "&#";
    out += std::to_string(static_cast<std::uint32_t>(cp));
    out += ';';
}

} // namespace

bool ReadsAsReference(char32_t cp) {
    if (cp == kAmpersand) return true;
    if (cp < 0xA0 || cp > 0x10FFFF) return false;              // controls
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;            // surrogate halves
    if (cp == 0x2028 || cp == 0x2029) return false;            // line breaks
    if ((cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069)) return false;  // direction
    if (cp == 0xFFFC || (cp & 0xFFFE) == 0xFFFE) return false; // a picture's place, non-characters
    // A character with its own byte is refused: "&#1046;" stays as text because U+0416 is 0xC6.
    return CodePointToCp1251(cp) == '?';
}

std::u32string DecodeCp1251(std::string_view cp1251) {
    std::u32string out;
    out.reserve(cp1251.size());
    for (size_t i = 0; i < cp1251.size();) {
        if (cp1251[i] == '&') {
            const auto [cp, length] = ReferenceAt(cp1251, i, false);
            if (length > 0 && ReadsAsReference(cp)) {
                out.push_back(cp);
                // Skipping the whole reference keeps its result from being scanned again:
                // "&#38;#65;" gives '&', then "#65;" as plain characters.
                i += length;
                continue;
            }
        }
        out.push_back(Cp1251ToCodePoint(static_cast<unsigned char>(cp1251[i])));
        ++i;
    }
    return out;
}

// Needs i < text.size(). Consumes one code point whatever it writes; the text after an '&' is only
// looked at.
size_t AppendCp1251(std::string& out, std::u32string_view text, size_t i) {
    const char32_t cp = text[i];
    if (cp == kAmpersand) {
        if (ReferenceAt(text, i, true).second > 0)
            AppendReference(out, kAmpersand);
        else
            out.push_back('&');
        return i + 1;
    }
    const char c = CodePointToCp1251(cp);
    // '?' is both a real character and the sign of no match, so the input tells them apart.
    if (c != '?' || cp == U'?') {
        out.push_back(c);
    } else if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        out.push_back('?');   // half a character has no form
    } else {
        AppendReference(out, cp);
    }
    return i + 1;
}

std::string EncodeCp1251(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) i = AppendCp1251(out, text, i);
    return out;
}

char32_t Cp1251ToCodePoint(unsigned char byte) {
    return byte < 0x80 ? byte : kHigh[byte - 0x80];
}

char CodePointToCp1251(char32_t cp) {
    if (cp < 0x80) return static_cast<char>(cp);
    // These 64 letters lie in the same order in both sets, so an offset replaces the table scan.
    if (cp >= 0x0410 && cp <= 0x044F) return static_cast<char>(0xC0 + (cp - 0x0410));
    for (size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == cp) return static_cast<char>(0x80 + i);
    return '?';
}

std::string Cp1251ToUtf8(std::string_view cp1251) {
    std::string out;
    // Cyrillic letters take two bytes in UTF-8; longer characters just make the string grow.
    out.reserve(cp1251.size() * 2);
    for (char32_t cp : DecodeCp1251(cp1251)) AppendUtf8(out, cp);
    return out;
}

std::string Utf8ToCp1251(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the number of continuation bytes; -1 marks a stray continuation byte
        // or a byte of 0xF8 and above.
        int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0 || i + static_cast<size_t>(extra) >= utf8.size()) {
            out.push_back(U'?');
            ++i;
            continue;
        }
        // Keeps the lead byte's payload: five, four or three bits for one, two or three
        // continuation bytes. 0xD0 0x96 gives 0x10, then 0x10 << 6 | 0x16 = 0x0416.
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(utf8[i + k]);
            if ((cc & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            // Only the lead byte is given up, so the byte that broke the sequence is read afresh:
            // 0xD0 'A' gives "?A".
            out.push_back(U'?');
            ++i;
            continue;
        }
        out.push_back(cp);
        i += extra + 1;
    }
    // Encoded after the whole text is decoded, because an '&' is judged by the characters behind
    // it.
    return EncodeCp1251(out);
}

char Cp1251Upper(char c) {
    // char may be signed; as unsigned, bytes from 0x80 up compare correctly.
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z') return static_cast<char>(u - 32);
    if (u >= 0xE0) return static_cast<char>(u - 32);       // а..я -> А..Я
    // These pairs do not lie 32 apart, so each is listed; other bytes return unchanged.
    switch (u) {
    case 0xB8: return static_cast<char>(0xA8);              // ё
    case 0x90: return static_cast<char>(0x80);              // ђ
    case 0x83: return static_cast<char>(0x81);              // ѓ
    case 0x9A: return static_cast<char>(0x8A);              // љ
    case 0x9C: return static_cast<char>(0x8C);              // њ
    case 0x9D: return static_cast<char>(0x8D);              // ќ
    case 0x9E: return static_cast<char>(0x8E);              // ћ
    case 0x9F: return static_cast<char>(0x8F);              // џ
    case 0xA2: return static_cast<char>(0xA1);              // ў
    case 0xBC: return static_cast<char>(0xA3);              // ј
    case 0xB4: return static_cast<char>(0xA5);              // ґ
    case 0xBA: return static_cast<char>(0xAA);              // є
    case 0xB3: return static_cast<char>(0xB2);              // і
    case 0xBF: return static_cast<char>(0xAF);              // ї
    case 0xBE: return static_cast<char>(0xBD);              // ѕ
    default: return c;
    }
}

std::string Cp1251Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = Cp1251Upper(c);
    return out;
}

bool Cp1251EqualNoCase(std::string_view a, std::string_view b) {
    // Each byte folds to one byte, so texts of different length cannot match.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Cp1251Upper(a[i]) != Cp1251Upper(b[i])) return false;
    return true;
}

bool Cp1251StartsWithNoCase(std::string_view text, std::string_view prefix) {
    // The length check comes first so that substr yields as many bytes as the prefix; an empty
    // prefix matches every text.
    return text.size() >= prefix.size() && Cp1251EqualNoCase(text.substr(0, prefix.size()), prefix);
}

} // namespace kelvo
