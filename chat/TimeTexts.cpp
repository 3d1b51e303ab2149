#include "chat/TimeTexts.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include "platform/cp1251_qt.h"

namespace kelvo {
namespace {

// Qt's long time format names the time zone ("t"); the chat shows wall-clock
// times only (topic times are wall-clock seconds with no zone at all), so
// the zone and the blanks before it are dropped. Quoted literals stay.
QString LongTimeWithoutZone(const QLocale& locale) {
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'\'') quoted = !quoted;
        if (!quoted && c == u't') {
            while (!out.isEmpty() && out.back().isSpace()) out.chop(1);
            continue;
        }
        out.append(c);
    }
    const QString trimmed = out.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("HH:mm:ss") : trimmed;
}

// Newer locale data separates "PM" with a narrow no-break blank, which
// Windows-1251 lacks; every kind of blank becomes a plain one.
std::string PlainBlanks(QString text) {
    for (QChar& c : text)
        if (c.isSpace()) c = u' ';
    return ToCp1251(text);
}

std::string TimeText(const QLocale& locale, const QString& timeFormat, const QTime& time) {
    return PlainBlanks(locale.toString(time, timeFormat));
}

std::string DateTimeText(const QLocale& locale, const QString& timeFormat, const QDateTime& at) {
    std::string text = PlainBlanks(locale.toString(at.date(), QLocale::ShortFormat));
    const QTime time = at.time();
    if (time.hour() != 0 || time.minute() != 0 || time.second() != 0)
        text += " " + TimeText(locale, timeFormat, time);
    return text;
}

} // namespace

TimeTexts TimeTexts::SystemLocale() { return ForLocale(QLocale::system()); }

TimeTexts TimeTexts::ForLocale(const QLocale& locale) {
    TimeTexts texts;
    const QString timeFormat = LongTimeWithoutZone(locale);
    texts.Now = [locale, timeFormat] { return TimeText(locale, timeFormat, QTime::currentTime()); };
    // Topic times count the local wall clock's seconds as if it were UTC.
    texts.DateTime = [locale, timeFormat](std::uint32_t unixSeconds) {
        return DateTimeText(locale, timeFormat, QDateTime::fromSecsSinceEpoch(unixSeconds, QTimeZone::utc()));
    };
    texts.TimeOfDay = [locale, timeFormat](std::int64_t localMillis) {
        return TimeText(locale, timeFormat, QDateTime::fromMSecsSinceEpoch(localMillis, QTimeZone::utc()).time());
    };
    texts.DateTimeNow = [locale, timeFormat] {
        return DateTimeText(locale, timeFormat, QDateTime::currentDateTime());
    };
    return texts;
}

} // namespace kelvo
