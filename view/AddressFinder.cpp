/*
 * Scans text from left to right for known address prefixes and returns the spans that hold a
 * complete address. At each position the preceding character is checked first, then the prefixes;
 * a match is extended to its end, trimmed, and accepted only if what follows the prefix looks like
 * a host or a mail address. An accepted address moves the scan to its end, a rejected one moves it
 * by a single character.
 */
#include "view/AddressFinder.h"

#include <array>

namespace kelvo {

namespace {

struct Start {
    QStringView prefix;
    bool needsAt;   // a mail address: something@something
};

// No prefix here begins another, so at most one can match at a position and their order does not
// matter.
constexpr std::array<Start, 5> kStarts = {{
    {u"http://", false},
    {u"https://", false},
    {u"ftp://", false},
    {u"mailto:", true},
    {u"www.", false},
}};

bool EndsAddress(QChar c) {
    // Format characters are invisible ones such as the zero-width space, which isSpace does not
    // cover.
    if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) return true;
    if (c == QChar(QChar::ObjectReplacementCharacter)) return true;  // a picture
    switch (c.unicode()) {
    case '"': case '<': case '>': case '{': case '}': case '|': case '\\': case '^': case '`':
        return true;
    default:
        return false;
    }
}

// What may stand just before an address: not a letter or digit, and
// nothing that would make it part of a longer address or scheme.
bool MayPrecede(QChar c) {
    if (c.isLetterOrNumber() || c.isMark()) return false;
    switch (c.unicode()) {
    case '_': case '.': case '/': case '@': case '-': case '&': case '#': case '%': case '+': case '=':
        return false;
    default:
        return true;
    }
}

bool IsTrailingPunctuation(QChar c) {
    switch (c.unicode()) {
    // The three codes are the closing marks », ” and ’.
    case '.': case ',': case ':': case ';': case '!': case '?': case '\'': case 0x00BB: case 0x201D: case 0x2019:
        return true;
    default:
        return false;
    }
}

// A null character means that c is not a closing bracket.
QChar OpeningFor(QChar c) {
    switch (c.unicode()) {
    case ')': return QChar('(');
    case ']': return QChar('[');
    default: return QChar();
    }
}

// The end of the address that begins at `start` with `prefixLength`
// characters of scheme or "www.", after punctuation and unmatched closing
// brackets are left out.
qsizetype AddressEnd(QStringView text, qsizetype start, qsizetype prefixLength) {
    qsizetype end = start + prefixLength;
    while (end < text.size() && !EndsAddress(text[end])) ++end;
    for (;;) {
        if (end <= start + prefixLength) return end;
        const QChar last = text[end - 1];
        if (IsTrailingPunctuation(last)) {
            --end;
            continue;
        }
        const QChar opening = OpeningFor(last);
        if (!opening.isNull()) {
            const QStringView body = text.mid(start, end - start);
            if (body.count(opening) < body.count(last)) {
                --end;
                continue;
            }
        }
        return end;
    }
}

bool HasHost(QStringView rest) {
    for (QChar c : rest) {
        if (c == QChar('/') || c == QChar('?') || c == QChar('#')) break;
        if (c.isLetterOrNumber()) return true;
    }
    return false;
}

bool IsMailAddress(QStringView rest) {
    const qsizetype at = rest.indexOf(QChar('@'));
    return at > 0 && at + 1 < rest.size() && rest.mid(at + 1).contains(QChar('.')) && !rest.endsWith(QChar('.'));
}

} // namespace

std::vector<TextSpan> FindAddresses(QStringView text) {
    std::vector<TextSpan> found;
    qsizetype i = 0;
    while (i < text.size()) {
        bool matched = false;
        if (i == 0 || MayPrecede(text[i - 1])) {
            for (const Start& s : kStarts) {
                if (!text.mid(i).startsWith(s.prefix, Qt::CaseInsensitive)) continue;
                const qsizetype end = AddressEnd(text, i, s.prefix.size());
                const QStringView rest = text.mid(i + s.prefix.size(), end - i - s.prefix.size());
                const bool whole = s.needsAt ? IsMailAddress(rest) : HasHost(rest);
                if (whole) {
                    found.push_back(TextSpan{static_cast<int>(i), static_cast<int>(end - i)});
                    i = end;
                    matched = true;
                }
                break;
            }
        }
        if (!matched) ++i;
    }
    return found;
}

} // namespace kelvo
