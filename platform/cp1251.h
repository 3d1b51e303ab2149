#pragma once
// Windows-1251, the 8-bit code page of every text on the wire, in chat.ini
// and in the language files. The program keeps texts 8-bit inside and
// converts only at its edges: to the screen (Unicode) and the terminal
// (UTF-8).
//
// Every character still gets through: one that Windows-1251 lacks is
// written as a decimal character reference of its code point, "&#128512;",
// which a peer that knows only the code page shows as readable text, and
// which the edges here turn back into the character. An '&' that starts
// text of that shape ("&#65;" typed as it stands) is itself written as
// "&#38;", so such text arrives as it was typed. Only references to
// characters the code page lacks (and "&#38;") are read back: what a peer
// sends as a reference never becomes a line break, a control character, a
// change of writing direction or markup.

#include <string>
#include <string_view>

namespace kelvo {

// The Unicode code point of one Windows-1251 byte (0x98, which the code
// page leaves unassigned, maps to U+0098 so every byte round-trips).
char32_t Cp1251ToCodePoint(unsigned char byte);
// The Windows-1251 byte of a code point, or '?' when it has none.
char CodePointToCp1251(char32_t codePoint);

// Whether "&#N;" with this code point is read back as the character.
bool ReadsAsReference(char32_t codePoint);
// The code points of a Windows-1251 text, references read back.
std::u32string DecodeCp1251(std::string_view cp1251);
// Appends the Windows-1251 form of text[i] (a byte, or a reference) and
// returns the index after it. An '&' is looked at with what follows it.
size_t AppendCp1251(std::string& out, std::u32string_view text, size_t i);
std::string EncodeCp1251(std::u32string_view text);

std::string Cp1251ToUtf8(std::string_view cp1251);
// Malformed UTF-8 sequences become '?'.
std::string Utf8ToCp1251(std::string_view utf8);

// Upper case in Windows-1251: ASCII and Cyrillic letters (with Ё, Ђ ... Џ).
char Cp1251Upper(char c);
std::string Cp1251Upper(std::string_view text);
// Equal without regard to letter case, in Windows-1251.
bool Cp1251EqualNoCase(std::string_view a, std::string_view b);
// Whether text begins with prefix, letter case ignored as above.
bool Cp1251StartsWithNoCase(std::string_view text, std::string_view prefix);

} // namespace kelvo
