#pragma once
// Reading the host's IPv4 interfaces from getifaddrs, in the order the
// system gives them. FormatInterfaceList (platform/InterfaceListText.h) formats what this reads.

#include <vector>

#include "platform/InterfaceListText.h"

struct ifaddrs;

namespace kelvo {

// The IPv4 entries of a getifaddrs list, in list order. Entries of other
// families and entries without an address are skipped. The broadcast
// address is the one the system reports for a broadcast-capable interface,
// 0.0.0.0 for any other (a point-to-point peer address is not a broadcast).
std::vector<InterfaceRecord> InterfaceRecordsFrom(const ifaddrs* list);

} // namespace kelvo
