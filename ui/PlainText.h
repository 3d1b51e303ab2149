#pragma once
// Texts that may come from a peer (nicks, topics), made safe for the places
// Qt would otherwise read as more than text: a tab's "&" marks a shortcut,
// a window title's "[*]" is the modified marker, and a title is no place
// for control characters or a page of text. (A tool tip that looks like
// HTML is shown as HTML: escape a peer's text with toHtmlEscaped.)

#include <QString>

#include <algorithm>

namespace kelvo {

// For QTabBar and button texts: every "&" shows as itself.
inline QString PlainMnemonicText(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('&'), QLatin1String("&&"));
    return out;
}

// The longest window title, in characters; a longer topic ends in "…".
inline constexpr qsizetype kMaxWindowTitle = 256;

// For a window title: "[*]" shows as itself (Qt shows a doubled one once),
// control characters (a peer's BEL or ESC, line breaks) are left out, and
// the title is cut to kMaxWindowTitle characters.
inline QString PlainWindowTitle(const QString& text) {
    QString out;
    out.reserve(std::min(text.size(), kMaxWindowTitle + 1));
    for (const QChar c : text)
        if (c.category() != QChar::Other_Control) out += c;
    if (out.size() > kMaxWindowTitle) {
        out.truncate(kMaxWindowTitle - 1);
        if (out.back().isHighSurrogate()) out.chop(1);
        out += QChar(0x2026);
    }
    out.replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
    return out;
}

} // namespace kelvo
