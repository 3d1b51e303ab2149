#pragma once
// What a chat session runs on. In the program: the real sockets, the local
// wall clock and one QTimer for the engine (chat/EngineHost.h); in tests:
// a host of the simulated LAN with its virtual clock.

#include <cstdint>
#include <functional>
#include <string>

#include "net/Ports.h"

namespace kelvo {

class ProtocolEngine;

class SessionHost {
public:
    virtual ~SessionHost() = default;

    // Creates the engine on the port. From then on the host hands it every
    // datagram that arrives and every timeout, each with the time it
    // happened, and calls `afterInput` after each timeout and after each
    // batch of datagrams read together (the program's host reads the
    // socket in batches; a test host may call it after every one). Throws
    // std::runtime_error when the port cannot be opened.
    virtual ProtocolEngine& CreateEngine(std::uint16_t port, std::function<void()> afterInput) = 0;
    // Stops datagrams and timeouts reaching the engine, then frees it.
    virtual void DestroyEngine() = 0;
    // A command may have moved the engine's next deadline: the host arms
    // its timer for it again.
    virtual void EngineDeadlineMoved() = 0;

    virtual Instant Now() const = 0;
    // The host's interface list in the text form of ListInterfaces.
    virtual std::string InterfaceList() const = 0;
    // Runs `tick` every `intervalMs` while on (the network watch's timer).
    virtual void SetWatchTimer(bool on, int intervalMs, std::function<void()> tick) = 0;
};

} // namespace kelvo
