/*
 * Converts IPv4 addresses and subnets between dotted text and integers that hold the first part in
 * the top byte. Malformed text or a mask with holes gives nullopt, never a partial value. Both
 * functions that build a Subnet clear its host bits, because Contains compares the masked address
 * with Network.
 */
#include "net/Subnet.h"

namespace kelvo {

std::optional<uint32_t> ParseIpv4(std::string_view text) {
    uint32_t address = 0;
    int parts = 0;
    std::size_t i = 0;
    while (parts < 4) {
        const std::size_t start = i;
        // At most three digits are read, so the part cannot overflow; a fourth fails the check for
        // a dot or the end.
        uint32_t part = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3) part = part * 10 + (text[i++] - '0');
        const std::size_t digits = i - start;
        if (digits == 0 || part > 255 || (digits > 1 && text[start] == '0')) return std::nullopt;
        address = address << 8 | part;
        if (++parts < 4) {
            if (i >= text.size() || text[i] != '.') return std::nullopt;
            ++i;
        }
    }
    if (i != text.size()) return std::nullopt;
    return address;
}

std::string Ipv4Text(uint32_t a) {
    return std::to_string(a >> 24) + '.' + std::to_string(a >> 16 & 255) + '.' + std::to_string(a >> 8 & 255) + '.' +
           std::to_string(a & 255);
}

std::string Subnet::Text() const {
    return IsAddress() ? Ipv4Text(Network) : Ipv4Text(Network) + '/' + std::to_string(Prefix);
}

std::optional<Subnet> ParseSubnet(std::string_view text) {
    const std::size_t slash = text.find('/');
    // Without a slash, npos makes substr take the whole text.
    const std::optional<uint32_t> address = ParseIpv4(text.substr(0, slash));
    if (!address) return std::nullopt;
    int prefix = 32;
    if (slash != std::string_view::npos) {
        const std::string_view digits = text.substr(slash + 1);
        if (digits.empty() || digits.size() > 2 || (digits.size() == 2 && digits[0] == '0')) return std::nullopt;
        prefix = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return std::nullopt;
            prefix = prefix * 10 + (c - '0');
        }
        if (prefix > 32) return std::nullopt;
    }
    Subnet net{0, prefix};
    net.Network = *address & net.Mask();
    return net;
}

std::optional<Subnet> SubnetOfMask(uint32_t address, uint32_t mask) {
    int prefix = 0;
    while (prefix < 32 && (mask & (uint32_t{1} << (31 - prefix)))) ++prefix;
    Subnet net{0, prefix};
    if (net.Mask() != mask) return std::nullopt;
    net.Network = address & mask;
    return net;
}

} // namespace kelvo
