#include "platform/UdpReceiveSocket.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace kelvo {

namespace {

// Sets a flag for the life of a scope and puts its old value back after.
struct FlagMark {
    bool& flag;
    bool was;
    explicit FlagMark(bool& f) : flag(f), was(f) { flag = true; }
    ~FlagMark() { flag = was; }
};

} // namespace

UdpReceiveSocket::UdpReceiveSocket() : buffers_(static_cast<size_t>(kBatch) * kMaxDatagram) {}

UdpReceiveSocket::~UdpReceiveSocket() { Close(); }

bool UdpReceiveSocket::Open(uint16_t port, Handler handler, BatchEnd batchEnd) {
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
    // A larger buffer holds a burst (every peer confirming an announce at
    // once) until the event loop comes round. The kernel quietly grants
    // less when net.core.rmem_max is lower; the default buffer stays when
    // it refuses.
    const int request = kReceiveBufferRequest;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &request, sizeof request);
    int granted = 0;
    socklen_t grantedLength = sizeof granted;
    receiveBuffer_ = ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &grantedLength) == 0 ? granted : 0;
    fd_ = fd;
    ++generation_;
    handler_ = std::move(handler);
    batchEnd_ = std::move(batchEnd);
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
    receiveBuffer_ = 0;
    handler_ = nullptr;
    batchEnd_ = nullptr;
}

int UdpReceiveSocket::ReadPending() {
    // The buffers hold the batch being handed on: a nested call (from an
    // event loop run inside a handler) leaves the rest to this one.
    if (draining_) return 0;
    const uint64_t generation = generation_;
    FlagMark reading(reading_);
    // Taken now: what was handed on is followed by its batch end even when
    // a handler closes the socket meanwhile.
    const BatchEnd batchEnd = batchEnd_;
    int handed = 0;
    {
        FlagMark draining(draining_);
        mmsghdr messages[kBatch];
        iovec pieces[kBatch];
        sockaddr_in sources[kBatch];
        while (handed < kReadsPerWakeUp) {
            // A handler may close or reopen the socket; stop reading the old one.
            if (fd_ < 0 || generation != generation_) break;
            for (int i = 0; i < kBatch; ++i) {
                pieces[i] = {buffers_.data() + static_cast<size_t>(i) * kMaxDatagram, kMaxDatagram};
                sources[i] = {};
                messages[i] = {};
                messages[i].msg_hdr.msg_name = &sources[i];
                messages[i].msg_hdr.msg_namelen = sizeof sources[i];
                messages[i].msg_hdr.msg_iov = &pieces[i];
                messages[i].msg_hdr.msg_iovlen = 1;
            }
            const int count = ::recvmmsg(fd_, messages, kBatch, MSG_DONTWAIT, nullptr);
            if (count <= 0) break; // EAGAIN: nothing more waiting (or an error to retry later)
            for (int i = 0; i < count; ++i) {
                if (fd_ < 0 || generation != generation_) break;
                if (sources[i].sin_family != AF_INET) continue;
                char source[INET_ADDRSTRLEN] = {};
                ::inet_ntop(AF_INET, &sources[i].sin_addr, source, sizeof source);
                Handler handler = handler_; // survives a Close() from inside the call
                if (!handler) continue;
                ++handed;
                handler(std::string_view(static_cast<const char*>(pieces[i].iov_base), messages[i].msg_len),
                        std::string(source));
            }
            if (count < kBatch) break; // drained
        }
    }
    if (handed > 0 && batchEnd) batchEnd();
    return handed;
}

} // namespace kelvo
