/*
 * Checks the bytes of a proposed channel name; those above 0x7F pass, so Windows-1251 letters are
 * allowed.
 */
#include "chat/ChannelNames.h"

namespace kelvo {

bool IsChannelName(std::string_view name) {
    if (name.empty() || name.size() > kMaxChannelName || name == "#" || name == "~") return false;
    for (unsigned char c : name)
        if (c <= ' ' || c == ',' || c == '"' || c == 0x7F) return false;
    return true;
}

} // namespace kelvo
