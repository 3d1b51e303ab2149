#include "platform/UdpReceiveSocket.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kelvo {

namespace {
// Datagrams handled per notification; the rest wait for the next round of
// the event loop, so timers and input keep running under a flood.
constexpr int kReadsPerWakeUp = 64;
} // namespace

UdpReceiveSocket::UdpReceiveSocket() = default;

UdpReceiveSocket::~UdpReceiveSocket() { Close(); }

bool UdpReceiveSocket::Open(uint16_t port, Handler handler) {
    Close();
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) return false;
    int on = 1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    ++generation_;
    handler_ = std::move(handler);
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { ReadPending(); });
    return true;
}

void UdpReceiveSocket::Close() {
    if (notifier_) {
        notifier_->setEnabled(false);
        // A handler may close the socket from inside the notifier's own
        // signal: then the event loop deletes the notifier afterwards.
        if (reading_) notifier_.release()->deleteLater();
        else notifier_.reset();
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    handler_ = nullptr;
}

void UdpReceiveSocket::ReadPending() {
    const uint64_t generation = generation_;
    struct ReadingMark {
        bool& flag;
        bool was;
        explicit ReadingMark(bool& f) : flag(f), was(f) { flag = true; }
        ~ReadingMark() { flag = was; }
    } mark(reading_);
    char buffer[kMaxDatagram];
    for (int i = 0; i < kReadsPerWakeUp; ++i) {
        // A handler may close or reopen the socket; stop reading the old one.
        if (fd_ < 0 || generation != generation_) return;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from),
                               &fromLength);
        if (n < 0) return; // EAGAIN: nothing more waiting (or an error to retry later)
        if (from.sin_family != AF_INET) continue;
        char source[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &from.sin_addr, source, sizeof source);
        Handler handler = handler_; // survives a Close() from inside the call
        if (handler) handler(std::string_view(buffer, static_cast<size_t>(n)), std::string(source));
    }
}

} // namespace kelvo
