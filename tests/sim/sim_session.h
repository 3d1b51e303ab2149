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

    // The sim host keeps its engine and feeds it; the session takes the
    // events after each input.
    ProtocolEngine& CreateEngine(std::uint16_t, std::function<void()> afterInput) override {
        host_.AfterInput = std::move(afterInput);
        return host_.Engine();
    }
    // Switched off, nothing reaches the engine.
    void DestroyEngine() override {
        host_.AfterInput = nullptr;
        host_.Vanish();
    }
    // The simulated LAN reads each engine's next deadline at every step.
    void EngineDeadlineMoved() override {}
    Instant Now() const override { return host_.Now(); }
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
