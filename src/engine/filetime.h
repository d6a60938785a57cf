#pragma once

#include <QDateTime>
#include <QtGlobal>

#include <ctime>
#include <limits>

/// A file time with its validity, kept as nanoseconds since the epoch (UTC) in 8 bytes. It is
/// shown in local time; a time outside the representable range (about 1678-2262) is invalid.
class FileTime
{
public:
    FileTime() = default;

    /// A valid time from a timespec; invalid when it does not fit.
    static FileTime fromTimespec(const timespec &ts);
    /// A valid time from a QDateTime (any time spec); invalid when dt is invalid.
    static FileTime fromDateTime(const QDateTime &dt);
    /// A valid time from milliseconds since the epoch.
    static FileTime fromMSecsSinceEpoch(qint64 msecs);

    bool isValid() const { return m_nsec != kInvalid; }
    /// Nanoseconds since the epoch; meaningless when invalid.
    qint64 nsecsSinceEpoch() const { return m_nsec; }
    /// The time as a timespec; {0,0} when invalid.
    timespec toTimespec() const;
    /// The time in local time; an invalid QDateTime when invalid.
    QDateTime toLocalDateTime() const;

    friend bool operator==(FileTime a, FileTime b) { return a.m_nsec == b.m_nsec; }
    friend bool operator!=(FileTime a, FileTime b) { return a.m_nsec != b.m_nsec; }
    /// Orders invalid times before every valid one.
    friend bool operator<(FileTime a, FileTime b) { return a.m_nsec < b.m_nsec; }

private:
    static constexpr qint64 kInvalid = std::numeric_limits<qint64>::min();
    qint64 m_nsec = kInvalid;
};
