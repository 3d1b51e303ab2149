/*
 * Formats interface records as numbered name=value lines; AppendLine gives each line its shape and
 * its "\n\r" ending.
 */
#include "platform/InterfaceListText.h"

#include <algorithm>

namespace kelvo {

std::string DottedAddress(uint32_t address) {
    return std::to_string((address >> 24) & 0xFF) + "." + std::to_string((address >> 16) & 0xFF) +
           "." + std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

namespace {

const char* TypeText(uint32_t flags) {
    // Loopback wins over point-to-point when a system sets both.
    if (flags & kInterfaceLoopback) return "LOOPBACK";
    if (flags & kInterfacePointToPoint) return "POINTTOPOINT";
    // Also the answer for an interface with no flags at all, since up and broadcast do not affect
    // the type.
    return "NORMAL";
}

void AppendLine(std::string& out, const char* name, const std::string& k, const std::string& value) {
    out += name;
    out += k;
    out += '=';
    out += value;
    out += "\n\r";
}

} // namespace

std::string FormatInterfaceList(const std::vector<InterfaceRecord>& interfaces) {
    std::string out;
    // With 15 records only 0 to 12 are written; with fewer than 13, all of them.
    const size_t count = std::min(interfaces.size(), kMaxListedInterfaces);
    for (size_t i = 0; i < count; ++i) {
        const InterfaceRecord& r = interfaces[i];
        const std::string k = std::to_string(i);
        AppendLine(out, "IP", k, DottedAddress(r.Address));
        AppendLine(out, "Mask", k, DottedAddress(r.Mask));
        AppendLine(out, "Broadcast", k, DottedAddress(r.Broadcast));
        AppendLine(out, "IfUP", k, (r.Flags & kInterfaceUp) ? "1" : "0");
        AppendLine(out, "Broadcasts", k, (r.Flags & kInterfaceBroadcast) ? "1" : "0");
        AppendLine(out, "Type", k, TypeText(r.Flags));
    }
    return out;
}

} // namespace kelvo
