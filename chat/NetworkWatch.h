#pragma once
// The network availability watch: while it is on, every 5 seconds
// it looks for a usable own address. Found: the engine listens again, sends
// its nick list and the watch stops. Not found: the engine stays deaf and
// the console says so. The start-up switches it on when the host has no
// address but the loopback one; a failed send switches it on too (the
// session switches it on when the engine reports a failed send).
//
// The timer itself is the host's: it follows OnWatchingChanged and calls
// CheckNetwork at every interval (a QTimer in the program, a virtual clock
// in tests).

#include <functional>
#include <string>

#include "chat/AddressPick.h"
#include "net/Ports.h"

namespace kelvo {

class ProtocolEngine;

class NetworkWatch {
public:
    static constexpr int kCheckIntervalMs = 5 * 1000;

    NetworkWatch(ProtocolEngine& engine, InterfaceListProvider interfaces, std::function<Instant()> now);

    bool Watching() const { return enabled_; }
    void SetWatching(bool on);

    // One tick of the watch.
    void CheckNetwork();

    // The host's timer follows this.
    std::function<void(bool on)> OnWatchingChanged;
    // A console line in chat markup (red, then the catalogue text).
    std::function<void(const std::string& line)> ConsoleAdd;
    // Switches the channel tabs to the console.
    std::function<void()> ActivateConsole;

    // Catalogue texts "ChatOn" and "ChatOff", handed in by the caller.
    std::string ChatOnText;
    std::string ChatOffText;

private:
    ProtocolEngine& engine_;
    InterfaceListProvider interfaces_;
    std::function<Instant()> now_;
    bool enabled_ = false;
};

} // namespace kelvo
