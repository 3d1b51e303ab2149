#include <gtest/gtest.h>

#include <QLocale>

#include "chat/TimeTexts.h"

namespace kelvo {
namespace {

// 2025-02-01 00:00:00 on the wall clock, in the seconds topics carry.
constexpr std::uint32_t kMidnight = 1738368000;

TEST(TimeTexts, date_time_leaves_the_time_out_at_midnight_only) {
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::Russian, QLocale::Russia), QLocale(QLocale::German, QLocale::Germany)}) {
        SCOPED_TRACE(locale.name().toStdString());
        const TimeTexts texts = TimeTexts::ForLocale(locale);
        const std::string date = texts.DateTime(kMidnight);
        EXPECT_EQ(date.find(':'), std::string::npos) << date;
        const std::string oneSecondLater = texts.DateTime(kMidnight + 1);
        EXPECT_EQ(oneSecondLater.substr(0, date.size() + 1), date + " ");
        EXPECT_NE(oneSecondLater.find(":00:01"), std::string::npos) << oneSecondLater;
    }
}

// Locales whose long format names the zone, or separates with a narrow
// blank, still give a plain wall-clock time in Windows-1251.
TEST(TimeTexts, long_time_has_seconds_and_no_time_zone) {
    const std::vector<std::pair<QLocale, std::string>> cases = {
        {QLocale::c(), "13:04:05"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "1:04:05 PM"},
        {QLocale(QLocale::German, QLocale::Germany), "13:04:05"},
    };
    for (const auto& [locale, time] : cases) {
        SCOPED_TRACE(locale.name().toStdString());
        const TimeTexts texts = TimeTexts::ForLocale(locale);
        const std::string date = texts.DateTime(kMidnight);
        EXPECT_EQ(texts.DateTime(kMidnight + 13 * 3600 + 4 * 60 + 5), date + " " + time);
    }
}

} // namespace
} // namespace kelvo
