#pragma once
// Small string operations of the chat markup: case-insensitive replace-all,
// hexadecimal and RGB parsing, colour markers. Texts are Windows-1251.
// (The "/n" escape of multi-line texts in chat.ini is chat/SettingsValues.h.)

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/ColourValue.h"

namespace kelvo {

// Replaces every non-overlapping occurrence of find, scanning left to
// right, letters compared without regard to case. An empty text or an
// empty find gives the text back unchanged.
std::string ReplaceAllNoCase(std::string_view text, std::string_view find, std::string_view replacement);

// The value of hexadecimal digits in either case; "" gives 0. Throws
// std::invalid_argument("Invalid hex character X") for any other character.
// Digits past the sixteenth shift the older ones out.
std::int64_t ParseHex(std::string_view text);

// Six digits RRGGBB, optionally after "#", as the colour value 0x00BBGGRR.
// Throws std::invalid_argument("Not a valid RGB value") for another length
// and as ParseHex for a bad digit.
ColourValue ParseRgb(std::string_view text);

// True when text is six hexadecimal digits (either case).
bool IsHexCode(std::string_view text);

// "#^" and the colour as six upper-case digits RRGGBB.
std::string ColourMarker(ColourValue colour);

} // namespace kelvo
