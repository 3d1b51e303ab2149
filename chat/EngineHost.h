#pragma once
// What a session runs on in the program: the real sockets, the local wall
// clock, a seeded random source, the engine's two timers and the network
// watch's timer as QTimers on the event loop. It creates the engine and
// frees it; datagrams and ticks reach the engine only in between.

#include <QTimer>

#include <functional>
#include <memory>

#include "chat/SessionHost.h"
#include "net/ports.h"
#include "platform/LocalWallClock.h"
#include "platform/SystemRandom.h"
#include "platform/UdpReceiveSocket.h"
#include "platform/UdpSendSocket.h"

namespace kelvo {

class TKelvo;

class EngineHost : public SessionHost, public DatagramPort {
public:
    EngineHost();
    ~EngineHost() override;

    // SessionHost
    TKelvo& CreateEngine(std::uint16_t port) override;
    void DestroyEngine() override;
    const Clock& WallClock() const override { return clock_; }
    std::string InterfaceList() const override;
    void SetWatchTimer(bool on, int intervalMs, std::function<void()> tick) override;

    RandomSource& Random() { return random_; }

    // For an engine made elsewhere: received datagrams go to its Dispatch,
    // and its timers are armed from its TimerState now and on every
    // OnTimersChanged. Detach before that engine goes away.
    void Attach(TKelvo& engine);
    void Detach();

    // DatagramPort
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
    QTimer watchTimer_;
    std::function<void()> watchTick_;
    TKelvo* engine_ = nullptr;
    std::unique_ptr<TKelvo> ownEngine_;
};

} // namespace kelvo
