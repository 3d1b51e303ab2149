#pragma once
// Windows-1251 <-> QString, for the window's edge.

#include <QString>
#include <string>
#include <string_view>

#include "platform/cp1251.h"

namespace kelvo {

inline QString FromCp1251(std::string_view cp1251) {
    QString out;
    out.reserve(static_cast<qsizetype>(cp1251.size()));
    for (unsigned char c : cp1251) out.append(QChar(static_cast<char16_t>(Cp1251ToCodePoint(c))));
    return out;
}

inline std::string ToCp1251(const QString& text) {
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (char32_t cp : text.toUcs4()) out.push_back(CodePointToCp1251(cp));
    return out;
}

} // namespace kelvo
