#pragma once
// Windows-1251 <-> QString, for the window's edge. Characters the code page
// lacks travel as character references (see platform/cp1251.h).

#include <QString>
#include <string>
#include <string_view>

#include "platform/cp1251.h"

namespace kelvo {

// The text with its references read back.
inline QString FromCp1251(std::string_view cp1251) {
    const std::u32string cps = DecodeCp1251(cp1251);
    return QString::fromUcs4(cps.data(), static_cast<qsizetype>(cps.size()));
}

// The code points of a QString; an unpaired surrogate stays a lone unit
// (which has no form: '?').
inline std::u32string CodePoints(const QString& text) {
    std::u32string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out.push_back(QChar::surrogateToUcs4(c, text[i + 1]));
            ++i;
        } else {
            out.push_back(c.unicode());
        }
    }
    return out;
}

inline std::string ToCp1251(const QString& text) { return EncodeCp1251(CodePoints(text)); }

// Appends the Windows-1251 form of the character at text[i] (one unit, or
// two for a surrogate pair) and returns the index after it.
inline qsizetype AppendCp1251(std::string& out, const QString& text, qsizetype i) {
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        const char32_t cp = QChar::surrogateToUcs4(c, text[i + 1]);
        AppendCp1251(out, std::u32string_view(&cp, 1), 0);
        return i + 2;
    }
    if (c == QLatin1Char('&')) {
        // Enough of what follows to see whether it has a reference's shape.
        const std::u32string ahead = CodePoints(text.mid(i, 24));
        AppendCp1251(out, ahead, 0);
        return i + 1;
    }
    const char32_t cp = c.unicode();
    AppendCp1251(out, std::u32string_view(&cp, 1), 0);
    return i + 1;
}

} // namespace kelvo
