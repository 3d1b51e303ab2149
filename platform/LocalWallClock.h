#pragma once
// The real clock for the engine: the local date and time read as if they
// were UTC, in milliseconds since 1970 (time stamps on the wire are local
// wall-clock seconds; peers translate them by the sender's clock).

#include "net/Ports.h"

namespace kelvo {

class LocalWallClock : public Clock {
public:
    int64_t LocalMillis() const override;
    // CLOCK_MONOTONIC, the clock Qt's timers run on.
    int64_t MonotonicMillis() const override;
};

} // namespace kelvo
