#pragma once
// What a chat session runs on. In the program: the real sockets, the local
// wall clock and QTimers (chat/EngineHost.h); in tests: a host of the
// simulated LAN with its virtual clock.

#include <cstdint>
#include <functional>
#include <string>

namespace kelvo {

class Clock;
class TKelvo;

class SessionHost {
public:
    virtual ~SessionHost() = default;

    // Creates the engine on the port and from then on hands it every
    // datagram that arrives and fires its timers. Throws
    // std::runtime_error when the port cannot be opened.
    virtual TKelvo& CreateEngine(std::uint16_t port) = 0;
    // Stops datagrams and ticks reaching the engine, then frees it.
    virtual void DestroyEngine() = 0;

    virtual const Clock& WallClock() const = 0;
    // The host's interface list in the text form of ListInterfaces.
    virtual std::string InterfaceList() const = 0;
    // Runs `tick` every `intervalMs` while on (the network watch's timer).
    virtual void SetWatchTimer(bool on, int intervalMs, std::function<void()> tick) = 0;
};

} // namespace kelvo
