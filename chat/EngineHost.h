#pragma once
// What a session runs on in the program: the real sockets, the local wall
// clock, a seeded random source, one QTimer for the engine's deadlines and
// one for the network watch, on the event loop. It creates the engine and
// frees it; datagrams and timeouts reach the engine only in between.

#include <QTimer>

#include <functional>
#include <memory>

#include "chat/SessionHost.h"
#include "net/Ports.h"
#include "platform/LocalWallClock.h"
#include "platform/SystemRandom.h"
#include "platform/UdpReceiveSocket.h"
#include "platform/UdpSendSocket.h"

namespace kelvo {

class EngineHost : public SessionHost, public DatagramPort {
public:
    EngineHost();
    ~EngineHost() override;

    // SessionHost
    ProtocolEngine& CreateEngine(std::uint16_t port, std::function<void()> afterInput) override;
    void DestroyEngine() override;
    void EngineDeadlineMoved() override { ArmTimer(); }
    Instant Now() const override { return clock_.Now(); }
    std::string InterfaceList() const override;
    void SetWatchTimer(bool on, int intervalMs, std::function<void()> tick) override;

    RandomSource& Random() { return random_; }
    bool TimerArmed() const { return engineTimer_.isActive(); }

    // DatagramPort
    bool SendDatagram(const std::string& address, uint16_t port, std::string_view bytes) override;
    bool Listen(uint16_t port) override;
    void StopListening() override;

    bool IsListening() const { return receiver_.IsOpen(); }
    // The socket's receive buffer as the kernel granted it.
    int ReceiveBufferBytes() const { return receiver_.ReceiveBufferBytes(); }

private:
    void ArmTimer();
    void AfterInput();

    LocalWallClock clock_;
    SystemRandom random_;
    UdpSendSocket sender_;
    UdpReceiveSocket receiver_;
    QTimer engineTimer_;
    QTimer watchTimer_;
    std::function<void()> watchTick_;
    std::function<void()> afterInput_;
    std::unique_ptr<ProtocolEngine> engine_;
};

} // namespace kelvo
