#pragma once
// The character properties of our own that the rich-text control gives its
// text. They travel with the text through the content buffer.

#include <QTextFormat>

namespace kelvo::richtext {

// Hidden text: kept, read and found, but drawn one pixel wide and clear.
constexpr int kHiddenProperty = QTextFormat::UserProperty + 1;
// Protected text: a user's change that touches it must be let through.
constexpr int kProtectedProperty = QTextFormat::UserProperty + 2;
// A picture's identity, as decimal text: the document hashes formats by a
// string's value but by the type alone for 64-bit numbers, which would make
// every picture's format collide with every other's.
constexpr int kObjectIdProperty = QTextFormat::UserProperty + 3;
// The text a picture stands for (Windows-1251 bytes): what it replaced.
constexpr int kPictureTextProperty = QTextFormat::UserProperty + 4;

} // namespace kelvo::richtext
