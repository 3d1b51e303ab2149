#include "platform/UdpSendSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kelvo {

UdpSendSocket::~UdpSendSocket() {
    if (fd_ >= 0) ::close(fd_);
}

bool UdpSendSocket::EnsureOpen() {
    if (fd_ >= 0) return true;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) return false;
    int on = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

bool UdpSendSocket::Send(const std::string& address, uint16_t port, std::string_view bytes) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    // inet_pton takes only the four-part dotted form; a text that is not an
    // address must not turn into some other destination.
    if (::inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) return false;
    if (!EnsureOpen()) return false;
    ssize_t sent = ::sendto(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL,
                            reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return sent == static_cast<ssize_t>(bytes.size());
}

} // namespace kelvo
