#include "chat/EngineHost.h"

#include <algorithm>

#include "net/ProtocolEngine.h"
#include "platform/InterfaceListText.h"

namespace kelvo {

EngineHost::EngineHost() {
    engineTimer_.setSingleShot(true);
    engineTimer_.setTimerType(Qt::PreciseTimer);
    // The timer runs on the monotonic clock: the local wall clock jumps at
    // summer-time changes and would otherwise stall a deadline for an hour.
    QObject::connect(&engineTimer_, &QTimer::timeout, [this] {
        if (!engine_) return;
        engine_->HandleTimeout(clock_.Now());
        AfterInput();
    });
    QObject::connect(&watchTimer_, &QTimer::timeout, [this] {
        // The tick may switch the timer off, which drops watchTick_.
        if (auto tick = watchTick_) tick();
    });
}

EngineHost::~EngineHost() { DestroyEngine(); }

ProtocolEngine& EngineHost::CreateEngine(std::uint16_t port, std::function<void()> afterInput) {
    DestroyEngine();
    afterInput_ = std::move(afterInput);
    engine_ = std::make_unique<ProtocolEngine>(port, *this, random_, clock_.Now());
    ArmTimer();
    return *engine_;
}

void EngineHost::DestroyEngine() {
    SetWatchTimer(false, 0, nullptr);
    engineTimer_.stop();
    engine_.reset();
    afterInput_ = nullptr;
}

std::string EngineHost::InterfaceList() const { return ListInterfaces(); }

void EngineHost::SetWatchTimer(bool on, int intervalMs, std::function<void()> tick) {
    if (!on) {
        watchTimer_.stop();
        watchTick_ = nullptr;
        return;
    }
    watchTick_ = std::move(tick);
    watchTimer_.start(intervalMs);
}

void EngineHost::AfterInput() {
    ArmTimer();
    // A copy: what it runs may free the engine, which drops afterInput_.
    if (auto after = afterInput_) after();
}

void EngineHost::ArmTimer() {
    const std::optional<int64_t> deadline = engine_ ? engine_->NextDeadline() : std::nullopt;
    if (!deadline) {
        engineTimer_.stop();
        return;
    }
    // A deadline never lies further ahead than the longest interval, so a
    // clamp keeps a wrong clock from stalling the engine.
    const int64_t wait = std::clamp<int64_t>(*deadline - clock_.MonotonicMillis(), 0, 60'000);
    engineTimer_.start(static_cast<int>(wait));
}

bool EngineHost::SendDatagram(const std::string& address, uint16_t port, std::string_view bytes) {
    return sender_.Send(address, port, bytes);
}

// A batch read from the socket goes to the engine datagram by datagram;
// its events go up once, after the batch, so the window's work for them
// happens when the socket has been drained, not between datagrams.
bool EngineHost::Listen(uint16_t port) {
    return receiver_.Open(
        port,
        [this](std::string_view bytes, const std::string& source) {
            if (engine_) engine_->HandleDatagram(bytes, source, clock_.Now());
        },
        [this] {
            if (engine_) AfterInput();
        });
}

void EngineHost::StopListening() { receiver_.Close(); }

} // namespace kelvo
