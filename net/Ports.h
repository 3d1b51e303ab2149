#pragma once
// What the protocol engine needs from the world outside it. The engine opens
// no socket, reads no clock and draws no random number of its own: the
// program hands it the real socket and random source (platform/) and the
// time with every input; tests hand it a simulated LAN with a virtual clock
// (tests/sim/).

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
    // HandleDatagram (at most 2048 bytes of each). False when listening
    // cannot be set up.
    virtual bool Listen(uint16_t port) = 0;
    virtual void StopListening() = 0;
};

// The time of an input, on two clocks. The local wall clock: milliseconds since 1970-01-01 00:00 of
// the local date and time taken as if they were UTC (peers compare these
// across time zones by the sender's clock that travels with every time
// stamp); only what goes on the wire and what is shown uses it. It jumps at
// summer-time changes and clock corrections, so every interval (timers,
// how long a peer has been silent) is measured on the monotonic clock:
// milliseconds from an arbitrary origin that only ever run forward.
struct Instant {
    int64_t WallMs = 0;      // the local wall clock
    int64_t MonotonicMs = 0; // the monotonic clock
};

// The two clocks a host reads the time of each input from.
class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t LocalMillis() const = 0;
    virtual int64_t MonotonicMillis() const = 0;
    Instant Now() const { return {LocalMillis(), MonotonicMillis()}; }
};

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A whole number from 0 to bound - 1; 0 when bound is 0.
    virtual uint32_t Below(uint32_t bound) = 0;
};

// Local wall-clock milliseconds as the protocol's 32-bit Unix seconds:
// rounded to the nearest second, low 32 bits kept.
inline uint32_t UnixSeconds(int64_t localMillis) {
    int64_t s = localMillis >= 0 ? (localMillis + 500) / 1000 : -((-localMillis + 499) / 1000);
    return static_cast<uint32_t>(static_cast<uint64_t>(s));
}

} // namespace kelvo
