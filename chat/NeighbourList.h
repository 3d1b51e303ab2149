#pragma once
// The neighbours: hosts and subnets beyond a router that Kelvo also talks
// to (chat.ini [Network] Neighbours, a comma list of addresses and subnets
// in CIDR form, empty by default). Each entry is checked before the engine
// gets it; an entry that fails the check is kept in the list, as the user
// wrote it, but never sent to.

#include <string>
#include <string_view>
#include <vector>

#include "net/Subnet.h"

namespace kelvo {

enum class NeighbourVerdict {
    Usable,
    NotAnAddress,    // a name, or not dotted decimal
    TooWide,         // a prefix below /8: no router forwards to that
    NoBroadcast,     // a /31: two addresses, no broadcast address
    NotUnicast,      // 0.x, loopback, multicast, reserved or the broadcast itself
    OwnSegment,      // on the own segment, or holding it: the broadcast reaches it
    AlreadyListed,   // an earlier entry holds it
};

struct NeighbourCheck {
    std::string Entry; // as written
    NeighbourVerdict Verdict = NeighbourVerdict::NotAnAddress;
    Subnet Net; // when usable: the entry with its host bits cleared
};

// Checks every entry in order against the own segment (the subnets of the
// host's interfaces) and the entries before it.
std::vector<NeighbourCheck> CheckNeighbours(const std::vector<std::string>& entries,
                                            const std::vector<Subnet>& ownSegment);
// The usable entries, for the engine.
std::vector<Subnet> UsableNeighbours(const std::vector<std::string>& entries, const std::vector<Subnet>& ownSegment);
// The catalogue key of the text that explains a verdict.
std::string_view VerdictKey(NeighbourVerdict verdict);

// The subnets of the interfaces in an interface list text that are up and
// not the loopback.
std::vector<Subnet> InterfaceSubnets(const std::string& interfaceList);

} // namespace kelvo
