#pragma once
// The picture of each status code in the program's image list. The image
// list, the user list, the status button and the status menu share it.

namespace kelvo {

// -1 for a code that has no picture.
constexpr int StatusIconIndex(char status) {
    switch (status) {
    case '1': return 3;   // small white figure
    case '2': return 83;  // grey head
    case '3': return 0;   // tilted white slab
    case '4': return 1;   // red disc with a white cross
    case '5': return 2;   // grey head crossed in red
    default: return -1;
    }
}

} // namespace kelvo
