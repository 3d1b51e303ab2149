#pragma once
// Web, FTP and mail addresses in what peers write: "http://", "https://",
// "ftp://" and "mailto:" addresses, and bare "www." addresses. An address
// starts at the beginning of the text or after a character that cannot be
// part of a word or of another address (so "xhttp://" and
// "javascript://www.x" hold none), runs up to a blank, a control
// character or one of  " < > { } | \ ^ `  and leaves out what ends it
// as punctuation: a full stop, comma, colon, semicolon, '!', '?' or quote,
// and a closing bracket that no opening bracket in the address matches.
// Letters of any script belong to an address ("http://ru.wiki/Москва").

#include <QStringView>

#include <vector>

namespace kelvo {

struct TextSpan {
    int Start = 0;
    int Length = 0;
    bool operator==(const TextSpan&) const = default;
};

// The addresses in text, in text order, as UTF-16 positions.
std::vector<TextSpan> FindAddresses(QStringView text);

} // namespace kelvo
