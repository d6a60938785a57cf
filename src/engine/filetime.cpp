/*
 * Converts between timespecs, milliseconds, QDateTimes and FileTime's single nanosecond count.
 * Every conversion into a FileTime ends in fromTimespec, which alone checks the range, and
 * anything out of range comes back as the default invalid value.
 */
#include "filetime.h"

#include <QTimeZone>

namespace {
constexpr qint64 kNsPerSec = 1000000000;
}

FileTime FileTime::fromTimespec(const timespec &ts)
{
    FileTime t;
    const qint64 sec = qint64(ts.tv_sec);
    // Stay clear of the sentinel and of overflow: about +-292 years around 1970.
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / kNsPerSec - 1;
    // A nanosecond field outside 0..999999999 is refused, not carried over into the seconds.
    if (sec > limit || sec < -limit || ts.tv_nsec < 0 || ts.tv_nsec >= kNsPerSec)
        return t;
    t.m_nsec = sec * kNsPerSec + ts.tv_nsec;
    return t;
}

FileTime FileTime::fromDateTime(const QDateTime &dt)
{
    if (!dt.isValid())
        return {};
    return fromMSecsSinceEpoch(dt.toMSecsSinceEpoch());
}

FileTime FileTime::fromMSecsSinceEpoch(qint64 msecs)
{
    timespec ts{};
    ts.tv_sec = time_t(msecs / 1000);
    // Division truncates toward zero, so a negative remainder borrows a second: -1500 ms gives sec
    // -1 and rest -500, which becomes sec -2 and rest 500.
    qint64 rest = msecs % 1000;
    if (rest < 0) {
        rest += 1000;
        ts.tv_sec -= 1;
    }
    ts.tv_nsec = long(rest * 1000000);
    return fromTimespec(ts);
}

timespec FileTime::toTimespec() const
{
    timespec ts{};
    if (!isValid())
        return ts;
    qint64 sec = m_nsec / kNsPerSec;
    qint64 ns = m_nsec % kNsPerSec;
    // The same borrow keeps tv_nsec within 0..999999999 for times before 1970.
    if (ns < 0) {
        ns += kNsPerSec;
        --sec;
    }
    ts.tv_sec = time_t(sec);
    ts.tv_nsec = long(ns);
    return ts;
}

QDateTime FileTime::toLocalDateTime() const
{
    if (!isValid())
        return {};
    const timespec ts = toTimespec();
    // Nanoseconds below a whole millisecond are dropped here.
    return QDateTime::fromMSecsSinceEpoch(qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000,
                                          QTimeZone::systemTimeZone());
}
