#pragma once
// The send path: one UDP socket with broadcast permission, kept open for
// the program's life (receivers ignore the source port, so a fresh socket
// per datagram buys nothing).

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo {

class UdpSendSocket {
public:
    UdpSendSocket() = default;
    ~UdpSendSocket();
    UdpSendSocket(const UdpSendSocket&) = delete;
    UdpSendSocket& operator=(const UdpSendSocket&) = delete;

    // One datagram to address:port. The address must be dotted IPv4 text
    // ("255.255.255.255" is the broadcast); anything else is a failed
    // send, never a name look-up. False when nothing was sent.
    bool Send(const std::string& address, uint16_t port, std::string_view bytes);

private:
    bool EnsureOpen();
    int fd_ = -1;
};

} // namespace kelvo
