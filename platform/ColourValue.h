#pragma once
// A 24-bit Windows colour value held in 32 bits as 0x00BBGGRR (blue in the
// high byte), the form colours take in chat.ini and in the chat markup.

#include <cstdint>

namespace kelvo {

using ColourValue = std::uint32_t;

} // namespace kelvo
