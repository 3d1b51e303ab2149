/*
 * Sorts the user's neighbour entries into usable subnets and rejected ones, and derives the host's
 * own subnets from the interface list text. Entries are judged in order, since a later one may be
 * covered by an earlier one. UsableNeighbours filters the result of CheckNeighbours, so the
 * explained verdicts and the list of usable subnets follow the same rules.
 */
#include "chat/NeighbourList.h"

#include <algorithm>

#include "chat/AddressPick.h"

namespace kelvo {
namespace {

constexpr int kWidestPrefix = 8;

bool Unicast(uint32_t address) {
    const uint32_t first = address >> 24;
    return first != 0 && first != 127 && first < 224;
}

// The first test that fails decides the verdict, so the order of the tests sets which reason is
// given. A /32, a single host, passes the prefix tests.
NeighbourVerdict Judge(const Subnet& net, const std::vector<Subnet>& ownSegment,
                       const std::vector<NeighbourCheck>& before) {
    if (net.Prefix < kWidestPrefix) return NeighbourVerdict::TooWide;
    if (net.Prefix == 31) return NeighbourVerdict::NoBroadcast;
    if (!Unicast(net.Network) || !Unicast(net.Broadcast())) return NeighbourVerdict::NotUnicast;
    for (const Subnet& own : ownSegment)
        if (own.Contains(net.Network) || net.Contains(own.Network)) return NeighbourVerdict::OwnSegment;
    for (const NeighbourCheck& earlier : before)
        if (earlier.Verdict == NeighbourVerdict::Usable && earlier.Net.Prefix <= net.Prefix &&
            earlier.Net.Contains(net.Network))
            return NeighbourVerdict::AlreadyListed;
    return NeighbourVerdict::Usable;
}

} // namespace

std::vector<NeighbourCheck> CheckNeighbours(const std::vector<std::string>& entries,
                                            const std::vector<Subnet>& ownSegment) {
    std::vector<NeighbourCheck> checks;
    for (const std::string& entry : entries) {
        if (entry.empty()) continue;
        NeighbourCheck check{entry, NeighbourVerdict::NotAnAddress, {}};
        if (const std::optional<Subnet> net = ParseSubnet(entry)) {
            check.Net = *net;
            // The entry joins checks only after this call, so it is never compared with itself.
            check.Verdict = Judge(*net, ownSegment, checks);
        }
        checks.push_back(std::move(check));
    }
    return checks;
}

std::vector<Subnet> UsableNeighbours(const std::vector<std::string>& entries, const std::vector<Subnet>& ownSegment) {
    std::vector<Subnet> usable;
    for (const NeighbourCheck& c : CheckNeighbours(entries, ownSegment))
        if (c.Verdict == NeighbourVerdict::Usable) usable.push_back(c.Net);
    return usable;
}

std::string_view VerdictKey(NeighbourVerdict verdict) {
    switch (verdict) {
    case NeighbourVerdict::Usable: return "NeighbourUsable";
    case NeighbourVerdict::NotAnAddress: return "NeighbourNotAddress";
    case NeighbourVerdict::TooWide: return "NeighbourTooWide";
    case NeighbourVerdict::NoBroadcast: return "NeighbourNoBroadcast";
    case NeighbourVerdict::NotUnicast: return "NeighbourNotUnicast";
    case NeighbourVerdict::OwnSegment: return "NeighbourOwnSegment";
    case NeighbourVerdict::AlreadyListed: return "NeighbourListed";
    }
    return "NeighbourNotAddress";
}

std::vector<Subnet> InterfaceSubnets(const std::string& list) {
    std::vector<Subnet> subnets;
    for (int n = 0;; ++n) {
        const std::string k = std::to_string(n);
        std::string ip, mask, up, type;
        // Interfaces must be numbered from 0 without gaps: the first missing IP ends the list.
        if (!InterfaceListValue(list, "IP" + k, ip)) break;
        InterfaceListValue(list, "Mask" + k, mask);
        InterfaceListValue(list, "IfUP" + k, up);
        InterfaceListValue(list, "Type" + k, type);
        if (up != "1" || type == "LOOPBACK") continue;
        const std::optional<uint32_t> a = ParseIpv4(ip);
        const std::optional<uint32_t> m = ParseIpv4(mask);
        if (!a || !m) continue;
        // A /0 would contain every address and make Judge reject every neighbour as own segment.
        if (const std::optional<Subnet> net = SubnetOfMask(*a, *m); net && net->Prefix > 0) subnets.push_back(*net);
    }
    return subnets;
}

} // namespace kelvo
