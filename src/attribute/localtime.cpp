/*
 * Converts between instants and local or UTC calendar fields through mktime, timegm and
 * localtime_r, and formats and reads text. toInstant and toInstantUtc check the fields with
 * plausible and QDate before building a tm with brokenDown. fromInstant goes the other way and
 * also reports the offset, which isoText appends to its text. parse passes fields without a zone
 * to toInstant; otherwise it calls toInstantUtc and then applies the written offset.
 */
#include "localtime.h"

#include <QDate>
#include <QRegularExpression>

#include <cerrno>
#include <ctime>

namespace LocalTime {

namespace {

constexpr qint64 kNsPerSec = 1000000000;

std::tm brokenDown(const DateTime &d)
{
    std::tm tm{};
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    tm.tm_hour = d.hour;
    tm.tm_min = d.minute;
    tm.tm_sec = d.second;
    // The -1 leaves daylight saving for mktime to decide; toInstantUtc overrides it with 0.
    tm.tm_isdst = -1;
    return tm;
}

FileTime instantOf(time_t seconds, long nanosecond)
{
    timespec ts{};
    ts.tv_sec = seconds;
    ts.tv_nsec = nanosecond;
    return FileTime::fromTimespec(ts);
}

// Each field is checked only against its own range, so day 31 passes for every month; that is why
// both callers also ask QDate::isValid.
bool plausible(const DateTime &d)
{
    return d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31 && d.hour >= 0 &&
           d.hour <= 23 && d.minute >= 0 && d.minute <= 59 && d.second >= 0 && d.second <= 59 &&
           d.nanosecond >= 0 && d.nanosecond < kNsPerSec;
}

} // namespace

FileTime toInstant(const DateTime &local)
{
    // 31 April is not a date the user named, though mktime would make 1 May of it.
    if (!plausible(local) || !QDate::isValid(local.year, local.month, local.day))
        return {};
    std::tm tm = brokenDown(local);
    errno = 0;
    // errno is cleared first because -1 is also a real result, one second before the epoch; only
    // -1 together with EOVERFLOW counts as failure.
    const time_t seconds = std::mktime(&tm);
    if (seconds == time_t(-1) && errno == EOVERFLOW)
        return {};
    return instantOf(seconds, local.nanosecond);
}

FileTime toInstantUtc(const DateTime &utc)
{
    if (!plausible(utc) || !QDate::isValid(utc.year, utc.month, utc.day))
        return {};
    std::tm tm = brokenDown(utc);
    tm.tm_isdst = 0;
    // timegm reads the fields as UTC, so no zone rule applies.
    const time_t seconds = ::timegm(&tm);
    return instantOf(seconds, utc.nanosecond);
}

std::optional<DateTime> fromInstant(FileTime instant, int *offsetSeconds)
{
    if (!instant.isValid())
        return std::nullopt;
    const timespec ts = instant.toTimespec();
    std::tm tm{};
    if (!::localtime_r(&ts.tv_sec, &tm))
        return std::nullopt;
    if (offsetSeconds)
        *offsetSeconds = int(tm.tm_gmtoff);
    DateTime d;
    d.year = tm.tm_year + 1900;
    d.month = tm.tm_mon + 1;
    d.day = tm.tm_mday;
    d.hour = tm.tm_hour;
    d.minute = tm.tm_min;
    d.second = tm.tm_sec;
    // The nanosecond comes from the timespec because a tm holds only whole seconds.
    d.nanosecond = ts.tv_nsec;
    return d;
}

QString isoText(FileTime instant)
{
    int offset = 0;
    const std::optional<DateTime> d = fromInstant(instant, &offset);
    if (!d)
        return {};
    QString text = QStringLiteral("%1-%2-%3T%4:%5:%6")
                       .arg(d->year, 4, 10, QLatin1Char('0'))
                       .arg(d->month, 2, 10, QLatin1Char('0'))
                       .arg(d->day, 2, 10, QLatin1Char('0'))
                       .arg(d->hour, 2, 10, QLatin1Char('0'))
                       .arg(d->minute, 2, 10, QLatin1Char('0'))
                       .arg(d->second, 2, 10, QLatin1Char('0'));
    if (d->nanosecond) {
        // Padded to nine digits and then stripped of trailing zeros: 500000000 gives ".5" and 120
        // gives ".00000012".
        QString fraction = QStringLiteral("%1").arg(d->nanosecond, 9, 10, QLatin1Char('0'));
        while (fraction.endsWith(QLatin1Char('0')))
            fraction.chop(1);
        text += QLatin1Char('.') + fraction;
    }
    // The sign is printed separately from the absolute value; for example, -16200 s is 270 minutes
    // and prints as "-04:30".
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    text += QStringLiteral("%1%2:%3")
                .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    return text;
}

FileTime parse(const QString &text)
{
    // The seconds and the zone are optional, and the date and time may be separated by a space or
    // a T; the pattern is static so it is compiled once.
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})[ T](\\d{2}):(\\d{2})(?::(\\d{2}))?(Z|[+-]\\d{2}:\\d{2})?$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return {};
    DateTime d;
    d.year = m.captured(1).toInt();
    d.month = m.captured(2).toInt();
    d.day = m.captured(3).toInt();
    d.hour = m.captured(4).toInt();
    d.minute = m.captured(5).toInt();
    // Missing seconds mean :00.
    d.second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    const QString zone = m.captured(7);
    if (zone.isEmpty())
        return toInstant(d);
    const FileTime utc = toInstantUtc(d);
    // "Z" means the fields are already UTC; an invalid result is returned unchanged.
    if (zone == QLatin1String("Z") || !utc.isValid())
        return utc;
    const int hours = zone.mid(1, 2).toInt();
    const int minutes = zone.mid(4, 2).toInt();
    // The pattern accepts any two digits, so an hour above 23 or a minute above 59 is refused
    // here.
    if (hours > 23 || minutes > 59)
        return {};
    // For example, +02:00 is 7200 s; a clock ahead of UTC shows a later time, so the offset is
    // subtracted to reach UTC.
    const qint64 offset = (hours * 3600 + minutes * 60) * kNsPerSec;
    const qint64 ns =
        utc.nsecsSinceEpoch() + (zone.startsWith(QLatin1Char('+')) ? -offset : offset);
    timespec ts{};
    ts.tv_sec = time_t(ns / kNsPerSec);
    ts.tv_nsec = long(ns % kNsPerSec);
    // Division truncates toward zero, so a negative total gives a negative remainder; a second is
    // borrowed to keep tv_nsec in 0..999999999. For example, -1 ns becomes second -1 and 999999999
    // ns.
    if (ts.tv_nsec < 0) {
        ts.tv_nsec += kNsPerSec;
        --ts.tv_sec;
    }
    return FileTime::fromTimespec(ts);
}

std::optional<int> parseTimeOfDay(const QString &text)
{
    // The hour may have one or two digits, so "7:05:00" is accepted, while minutes and seconds
    // need two.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,2}):(\\d{2}):(\\d{2})$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int h = m.captured(1).toInt();
    const int mi = m.captured(2).toInt();
    const int s = m.captured(3).toInt();
    if (h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    return h * 3600 + mi * 60 + s;
}

} // namespace LocalTime
