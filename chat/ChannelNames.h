#pragma once
// Which texts may name a channel joined from the window: not empty, not
// the console's "#", no blank, comma, double quote or control character
// (so the name is one item of the "Chanels" list and one word of
// "/join"), and at most kMaxChannelName bytes on the wire.

#include <cstddef>
#include <string_view>

namespace kelvo {

inline constexpr std::size_t kMaxChannelName = 64;

bool IsChannelName(std::string_view name);

} // namespace kelvo
