#pragma once
// What the engine runs on in the program: the real sockets, the local wall
// clock, a seeded random source, and its two timers fired by QTimers on the
// event loop. Create the host, create the engine on it, then Attach:
//
//   EngineHost host;
//   TKelvo engine(kKelvoPort, host, host.WallClock(), host.Random());
//   host.Attach(engine);

#include <QTimer>

#include "net/ports.h"
#include "platform/LocalWallClock.h"
#include "platform/SystemRandom.h"
#include "platform/UdpReceiveSocket.h"
#include "platform/UdpSendSocket.h"

namespace kelvo {

class TKelvo;

class EngineHost : public DatagramPort {
public:
    EngineHost();
    ~EngineHost() override;

    const Clock& WallClock() const { return clock_; }
    RandomSource& Random() { return random_; }

    // Received datagrams go to the engine's Dispatch, and its timers are
    // armed from its TimerState now and on every OnTimersChanged.
    void Attach(TKelvo& engine);
    // Before the engine goes away: no more datagrams or ticks reach it.
    void Detach();

    bool SendDatagram(const std::string& address, uint16_t port, std::string_view bytes) override;
    bool Listen(uint16_t port) override;
    void StopListening() override;

    bool IsListening() const { return receiver_.IsOpen(); }

private:
    void ArmTimers();
    void Arm(QTimer& timer, const TimerState& state);

    LocalWallClock clock_;
    SystemRandom random_;
    UdpSendSocket sender_;
    UdpReceiveSocket receiver_;
    QTimer resendTimer_;
    QTimer announceTimer_;
    TKelvo* engine_ = nullptr;
};

} // namespace kelvo
