/*
 * Walks the system's linked list of interface addresses and copies its IPv4 entries into records
 * with host-order addresses and the program's own flag bits, which ListInterfaces then has
 * formatted as text.
 */
#include "platform/InterfaceList.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace kelvo {

namespace {

uint32_t HostOrder(const sockaddr* address) {
    // A missing address or one of another family gives 0, so an entry without a netmask is listed
    // with 0.0.0.0.
    if (address == nullptr || address->sa_family != AF_INET) return 0;
    return ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
}

uint32_t ListFlags(unsigned int systemFlags) {
    uint32_t flags = 0;
    if (systemFlags & IFF_UP) flags |= kInterfaceUp;
    if (systemFlags & IFF_BROADCAST) flags |= kInterfaceBroadcast;
    if (systemFlags & IFF_LOOPBACK) flags |= kInterfaceLoopback;
    if (systemFlags & IFF_POINTOPOINT) flags |= kInterfacePointToPoint;
    return flags;
}

} // namespace

std::vector<InterfaceRecord> InterfaceRecordsFrom(const ifaddrs* list) {
    std::vector<InterfaceRecord> records;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        InterfaceRecord r;
        r.Address = HostOrder(entry->ifa_addr);
        r.Mask = HostOrder(entry->ifa_netmask);
        // ifa_broadaddr and ifa_dstaddr share one slot; only a broadcast
        // interface holds a broadcast address there.
        if (entry->ifa_flags & IFF_BROADCAST) r.Broadcast = HostOrder(entry->ifa_broadaddr);
        r.Flags = ListFlags(entry->ifa_flags);
        records.push_back(r);
    }
    return records;
}

std::string ListInterfaces() {
    ifaddrs* list = nullptr;
    // On failure there is no list to free, and the caller gets an empty text.
    if (getifaddrs(&list) != 0) return std::string();
    std::string text = FormatInterfaceList(InterfaceRecordsFrom(list));
    // The records hold plain numbers and no pointers into the list, so it can be freed once they
    // have been made.
    freeifaddrs(list);
    return text;
}

} // namespace kelvo
