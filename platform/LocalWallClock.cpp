#include "platform/LocalWallClock.h"

#include <ctime>

namespace kelvo {

int64_t LocalWallClock::LocalMillis() const {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    // tm_gmtoff is the zone's offset at this instant, summer time included.
    return (static_cast<int64_t>(now.tv_sec) + local.tm_gmtoff) * 1000 + now.tv_nsec / 1000000;
}

int64_t LocalWallClock::MonotonicMillis() const {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace kelvo
