#pragma once
// A chat session's host on the simulated LAN: the engine is the sim host's
// own, the clock is its virtual clock, the interface list is what the test
// says, and the network watch's timer is only recorded (a test ticks it
// with ChatSession::WatchTick).

#include <functional>
#include <string>

#include "chat/SessionHost.h"
#include "chat/interface_text.h"
#include "sim_lan.h"

namespace kelvo::sim {

class SimSessionHost : public SessionHost {
public:
    explicit SimSessionHost(SimHost& host)
        : host_(host),
          Interfaces(Interface(0, "127.0.0.1", "0.0.0.0", "LOOPBACK") + Interface(1, host.Address(), "192.0.2.255")) {}

    ProtocolEngine& CreateEngine(std::uint16_t) override { return host_.Engine(); }
    // The sim host keeps its engine; switched off, nothing reaches it.
    void DestroyEngine() override { host_.Vanish(); }
    const Clock& WallClock() const override { return host_; }
    std::string InterfaceList() const override { return Interfaces; }
    void SetWatchTimer(bool on, int intervalMs, std::function<void()>) override {
        WatchOn = on;
        WatchIntervalMs = intervalMs;
    }

    SimHost& Host() { return host_; }

private:
    SimHost& host_;

public:
    std::string Interfaces;
    bool WatchOn = false;
    int WatchIntervalMs = 0;
};

} // namespace kelvo::sim
