#pragma once
// The receive side: a UDP socket bound to 0.0.0.0 on the chat port with
// SO_REUSEADDR, so several copies on one host all hear the broadcasts.
// Datagrams are read on the event loop's thread (QSocketNotifier), at most
// 2048 bytes of each, and handed on with the source as dotted text.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QSocketNotifier;

namespace kelvo {

class UdpReceiveSocket {
public:
    using Handler = std::function<void(std::string_view bytes, const std::string& source)>;

    // The part of a datagram the program reads; the rest is cut off.
    static constexpr size_t kMaxDatagram = 2048;

    UdpReceiveSocket();
    ~UdpReceiveSocket();
    UdpReceiveSocket(const UdpReceiveSocket&) = delete;
    UdpReceiveSocket& operator=(const UdpReceiveSocket&) = delete;

    // Closes any socket already open, then binds a new one. False when the
    // socket cannot be opened or bound; nothing is listening then.
    bool Open(uint16_t port, Handler handler);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // Reads what is waiting (bounded, so a flood cannot starve the event
    // loop) and hands each datagram to the handler. Called by the notifier;
    // public so a caller without an event loop can poll.
    void ReadPending();

private:
    int fd_ = -1;
    uint64_t generation_ = 0;
    bool reading_ = false;
    Handler handler_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace kelvo
