#pragma once
// Texts that may come from a peer (nicks, topics), made safe for the places
// Qt would otherwise read as more than text: a tab's "&" marks a shortcut,
// a window title's "[*]" is the modified marker. (A tool tip that looks
// like HTML is shown as HTML: escape a peer's text with toHtmlEscaped.)

#include <QString>

namespace kelvo {

// For QTabBar and button texts: every "&" shows as itself.
inline QString PlainMnemonicText(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('&'), QLatin1String("&&"));
    return out;
}

// For a window title: "[*]" shows as itself (Qt shows a doubled one once).
inline QString PlainWindowTitle(const QString& text) {
    QString out = text;
    out.replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
    return out;
}

} // namespace kelvo
