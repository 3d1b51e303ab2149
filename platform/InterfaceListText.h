#pragma once
// The host's interface list as the text the rest of the program reads:
// six name=value lines per IPv4 interface, numbered from 0 in the order the
// system gives them, every line ended by "\n\r" (line feed, then carriage
// return):
//
//   IP<k>=<address>         Mask<k>=<mask>        Broadcast<k>=<broadcast>
//   IfUP<k>=1|0             Broadcasts<k>=1|0     Type<k>=LOOPBACK|POINTTOPOINT|NORMAL
//
// The start-up picks the own and the broadcast address from it, and the
// console shows it as it stands.

#include <cstdint>
#include <string>
#include <vector>

namespace kelvo {

// Interface flag bits as the list reports them.
enum InterfaceFlag : uint32_t {
    kInterfaceUp = 1,
    kInterfaceBroadcast = 2,
    kInterfaceLoopback = 4,
    kInterfacePointToPoint = 8,
};

// One IPv4 interface. Addresses are host-order numbers: 0x7F000001 is
// 127.0.0.1.
struct InterfaceRecord {
    uint32_t Address = 0;
    uint32_t Mask = 0;
    uint32_t Broadcast = 0;
    uint32_t Flags = 0;
};

// The system's answer never held more than this many entries (a 1024-byte
// buffer of 76-byte records); later entries are left out of the text.
constexpr size_t kMaxListedInterfaces = 13;

// "a.b.c.d" of a host-order address.
std::string DottedAddress(uint32_t address);

// The text above for the given interfaces; empty for no interfaces.
std::string FormatInterfaceList(const std::vector<InterfaceRecord>& interfaces);

// The text for this host's interfaces, empty when the list cannot be read.
// Reads the system (platform/InterfaceList.cpp, library kelvo_platform_net).
std::string ListInterfaces();

} // namespace kelvo
