#pragma once
// Times as chat lines show them: the local time in the system locale's
// long time format, and date-time texts as its short date, a blank and the
// long time (the time left out at exactly midnight). Texts come out as
// Windows-1251.

#include <cstdint>
#include <functional>
#include <string>

class QLocale;

namespace kelvo {

struct TimeTexts {
    // The current local time.
    std::function<std::string()> Now;
    // A Unix time of the local wall clock (seconds, as topics carry them).
    std::function<std::string(std::uint32_t unixSeconds)> DateTime;
    // The current local date and time.
    std::function<std::string()> DateTimeNow;
    // The time of day of a local wall-clock time in milliseconds (as the
    // history keeps times), as Now writes it.
    std::function<std::string(std::int64_t localMillis)> TimeOfDay;

    // The system locale's formats on the local clock.
    static TimeTexts SystemLocale();
    // The same with a given locale's formats.
    static TimeTexts ForLocale(const QLocale& locale);
};

} // namespace kelvo
