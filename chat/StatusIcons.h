#pragma once
// The picture of each status code in the program's image list. The image
// list, the user list, the status button and the status menu share it.

#include "net/PeerStatus.h"

namespace kelvo {

// -1 for a status that has no picture.
constexpr int StatusIconIndex(PeerStatus status) {
    switch (status) {
    case PeerStatus::Active: return 3;   // small white figure
    case PeerStatus::Away: return 83;  // grey head
    case PeerStatus::ScreenSaver: return 0;   // tilted white slab
    case PeerStatus::DoNotDisturb: return 1;   // red disc with a white cross
    case PeerStatus::Offline: return 2;   // grey head crossed in red
    default: return -1;
    }
}

} // namespace kelvo
