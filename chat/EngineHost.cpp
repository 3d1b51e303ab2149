#include "chat/EngineHost.h"

#include <algorithm>

#include "net/USock.h"
#include "net/ukelvo.h"

namespace kelvo {

EngineHost::EngineHost() {
    for (QTimer* timer : {&resendTimer_, &announceTimer_}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    // A tick fires when its QTimer runs out, not by comparing the wall clock
    // with the deadline: the local wall clock jumps at summer-time changes
    // and would otherwise stall a timer for an hour.
    QObject::connect(&resendTimer_, &QTimer::timeout, [this] {
        if (engine_ && engine_->ResendTimer().running) engine_->ResendTick();
    });
    QObject::connect(&announceTimer_, &QTimer::timeout, [this] {
        if (engine_ && engine_->AnnounceTimer().running) engine_->AnnounceTick();
    });
    QObject::connect(&watchTimer_, &QTimer::timeout, [this] {
        // The tick may switch the timer off, which drops watchTick_.
        if (auto tick = watchTick_) tick();
    });
}

EngineHost::~EngineHost() { DestroyEngine(); }

TKelvo& EngineHost::CreateEngine(std::uint16_t port) {
    DestroyEngine();
    ownEngine_ = std::make_unique<TKelvo>(port, *this, clock_, random_);
    Attach(*ownEngine_);
    return *ownEngine_;
}

void EngineHost::DestroyEngine() {
    SetWatchTimer(false, 0, nullptr);
    Detach();
    ownEngine_.reset();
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

void EngineHost::Attach(TKelvo& engine) {
    engine_ = &engine;
    engine.OnTimersChanged = [this] { ArmTimers(); };
    ArmTimers();
}

void EngineHost::Detach() {
    if (engine_) engine_->OnTimersChanged = nullptr;
    engine_ = nullptr;
    resendTimer_.stop();
    announceTimer_.stop();
}

void EngineHost::ArmTimers() {
    if (!engine_) return;
    Arm(resendTimer_, engine_->ResendTimer());
    Arm(announceTimer_, engine_->AnnounceTimer());
}

void EngineHost::Arm(QTimer& timer, const TimerState& state) {
    if (!state.running) {
        timer.stop();
        return;
    }
    int64_t wait = std::clamp<int64_t>(state.deadlineMs - clock_.MonotonicMillis(), 0, state.intervalMs);
    timer.start(static_cast<int>(wait));
}

bool EngineHost::SendDatagram(const std::string& address, uint16_t port, std::string_view bytes) {
    return sender_.Send(address, port, bytes);
}

bool EngineHost::Listen(uint16_t port) {
    return receiver_.Open(port, [this](std::string_view bytes, const std::string& source) {
        if (engine_) engine_->Dispatch(bytes, source);
    });
}

void EngineHost::StopListening() { receiver_.Close(); }

} // namespace kelvo
