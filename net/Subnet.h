#pragma once
// IPv4 addresses and subnets as the engine's addressing needs them: dotted
// text in and out, a subnet's directed broadcast, whether it holds an
// address. An address alone is the subnet of prefix 32.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo {

// Four decimal parts 0..255 separated by dots, nothing else: no names, no
// leading zeros (which some readers take as octal), no spaces.
std::optional<uint32_t> ParseIpv4(std::string_view text);
std::string Ipv4Text(uint32_t address);

struct Subnet {
    uint32_t Network = 0; // the address with its host bits cleared
    int Prefix = 32;

    uint32_t Mask() const { return Prefix == 0 ? 0 : ~uint32_t{0} << (32 - Prefix); }
    bool Contains(uint32_t address) const { return (address & Mask()) == Network; }
    // The address a datagram for every host of the subnet goes to; the
    // address itself for a single address.
    uint32_t Broadcast() const { return Network | ~Mask(); }
    bool IsAddress() const { return Prefix == 32; }
    // "a.b.c.d" for a single address, else "a.b.c.d/p".
    std::string Text() const;
    bool operator==(const Subnet&) const = default;
};

// "a.b.c.d" or "a.b.c.d/p" (p from 0 to 32, in decimal); host bits the
// text sets are cleared.
std::optional<Subnet> ParseSubnet(std::string_view text);
// The subnet of an interface's address and mask; nothing when the mask is
// not a run of ones followed by zeros.
std::optional<Subnet> SubnetOfMask(uint32_t address, uint32_t mask);

} // namespace kelvo
