#pragma once
// The receive side: a UDP socket bound to 0.0.0.0 on the chat port with
// SO_REUSEADDR, so several copies on one host all hear the broadcasts.
// Datagrams are read on the event loop's thread (QSocketNotifier) in
// batches (recvmmsg), at most 2048 bytes of each, and handed on one by one
// with the source as dotted text; after the batch the owner hears once
// that it ended, so what it does per pass happens after the socket was
// drained, not between datagrams. The socket asks the kernel for a large
// receive buffer, so a burst waits there instead of being dropped; the
// kernel caps the request at net.core.rmem_max.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QSocketNotifier;

namespace kelvo {

class UdpReceiveSocket {
public:
    using Handler = std::function<void(std::string_view bytes, const std::string& source)>;
    using BatchEnd = std::function<void()>;

    // The part of a datagram the program reads; the rest is cut off.
    static constexpr size_t kMaxDatagram = 2048;
    // Datagrams taken from the kernel in one call.
    static constexpr int kBatch = 64;
    // Datagrams handled per notification; the rest wait for the next round
    // of the event loop, so timers and input keep running under a flood.
    static constexpr int kReadsPerWakeUp = 4 * kBatch;
    // The receive buffer asked for; the kernel grants at most
    // net.core.rmem_max (and counts its own bookkeeping in it).
    static constexpr int kReceiveBufferRequest = 4 * 1024 * 1024;

    UdpReceiveSocket();
    ~UdpReceiveSocket();
    UdpReceiveSocket(const UdpReceiveSocket&) = delete;
    UdpReceiveSocket& operator=(const UdpReceiveSocket&) = delete;

    // Closes any socket already open, then binds a new one. False when the
    // socket cannot be opened or bound; nothing is listening then. After
    // every drain that handed on at least one datagram, `batchEnd` runs
    // once (also when the handler closed the socket meanwhile).
    bool Open(uint16_t port, Handler handler, BatchEnd batchEnd = nullptr);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // The receive buffer the kernel granted, in bytes as it reports it
    // (0 while closed).
    int ReceiveBufferBytes() const { return receiveBuffer_; }

    // Reads what is waiting (bounded, so a flood cannot starve the event
    // loop) and hands each datagram to the handler, then ends the batch.
    // Called by the notifier; public so a caller without an event loop can
    // poll. Returns the number of datagrams handed on.
    int ReadPending();

private:
    int fd_ = -1;
    int receiveBuffer_ = 0;
    uint64_t generation_ = 0;
    bool reading_ = false;
    bool draining_ = false;
    Handler handler_;
    BatchEnd batchEnd_;
    std::unique_ptr<QSocketNotifier> notifier_;
    // kBatch buffers of kMaxDatagram bytes, kept for the socket's life.
    std::vector<char> buffers_;
};

} // namespace kelvo
