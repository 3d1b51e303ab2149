#pragma once
// Texts that may come from a peer (nicks, topics, descriptions), made safe
// for the places Qt would otherwise read as more than text: a tab's "&"
// marks a shortcut, a window title's "[*]" is the modified marker, and a
// tool tip that looks like HTML is shown as HTML.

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

// For a tool tip: always rich text, with the text escaped and its line
// breaks kept.
inline QString PlainToolTip(const QString& text) {
    if (text.isEmpty()) return text;
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    escaped.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    escaped.replace(QLatin1Char('\r'), QLatin1String("<br>"));
    return QLatin1String("<p style='white-space:pre'>") + escaped + QLatin1String("</p>");
}

} // namespace kelvo
