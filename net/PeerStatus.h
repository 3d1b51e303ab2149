#pragma once
// A peer's presence status. On the wire (and in chat.ini's MyState) it is
// one character, '1' to '5'.

#include <optional>

namespace kelvo {

enum class PeerStatus : char {
    Active = '1',
    Away = '2',        // the window lost the focus a while ago
    ScreenSaver = '3', // the screen saver runs
    DoNotDisturb = '4',
    Offline = '5',     // present but takes no messages
};

inline char StatusCode(PeerStatus status) { return static_cast<char>(status); }

// The status a character stands for; nothing for any other character.
inline std::optional<PeerStatus> StatusFromCode(char code) {
    if (code < '1' || code > '5') return std::nullopt;
    return static_cast<PeerStatus>(code);
}

} // namespace kelvo
