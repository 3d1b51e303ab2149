#pragma once
// What the protocol engine needs from the world outside it, as three small
// interfaces. The engine opens no socket, reads no clock and draws no random
// number of its own: the program hands it the real ones (platform/), tests
// hand it a simulated LAN with a virtual clock (tests/sim/).

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo {

// Datagrams in and out. Addresses are dotted IPv4 text; "255.255.255.255"
// is the network broadcast.
class DatagramPort {
public:
    virtual ~DatagramPort() = default;
    // One datagram to address:port. False when it could not be sent.
    virtual bool SendDatagram(const std::string& address, uint16_t port,
                              std::string_view bytes) = 0;
    // Start handing every datagram that arrives on the port to the engine's
    // Dispatch (at most 2048 bytes of each). False when listening cannot be
    // set up.
    virtual bool Listen(uint16_t port) = 0;
    virtual void StopListening() = 0;
};

// Two clocks. The local wall clock: milliseconds since 1970-01-01 00:00 of
// the local date and time taken as if they were UTC (peers compare these
// across time zones by the sender's clock that travels with every time
// stamp); only what goes on the wire and what is shown uses it. It jumps at
// summer-time changes and clock corrections, so every interval (timers,
// how long a peer has been silent) is measured on the monotonic clock:
// milliseconds from an arbitrary origin that only ever run forward.
class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t LocalMillis() const = 0;
    virtual int64_t MonotonicMillis() const = 0;
};

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A whole number from 0 to bound - 1; 0 when bound is 0.
    virtual uint32_t Below(uint32_t bound) = 0;
};

// A timer as data: the host fires the tick once the monotonic clock
// reaches the deadline of a running timer.
struct TimerState {
    int64_t intervalMs = 0;
    bool running = false;
    int64_t deadlineMs = 0; // Clock::MonotonicMillis
};

// Local wall-clock milliseconds as the protocol's 32-bit Unix seconds:
// rounded to the nearest second, low 32 bits kept.
inline uint32_t UnixSeconds(int64_t localMillis) {
    int64_t s = localMillis >= 0 ? (localMillis + 500) / 1000 : -((-localMillis + 499) / 1000);
    return static_cast<uint32_t>(static_cast<uint64_t>(s));
}

} // namespace kelvo
