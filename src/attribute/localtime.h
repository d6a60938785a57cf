#pragma once

#include "engine/filetime.h"

#include <QString>

#include <optional>

/// Local calendar time and instants, each instant with the offset in force at that instant
/// (the TZ rules), never today's offset.
namespace LocalTime {

/// A calendar date and time of day as the user reads it.
struct DateTime
{
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    long nanosecond = 0;

    friend bool operator==(const DateTime &, const DateTime &) = default;
};

/// The instant a local date-time names. A time in the spring gap or the autumn overlap
/// resolves as mktime with tm_isdst = -1 does. Invalid when out of range.
FileTime toInstant(const DateTime &local);
/// The instant of a date-time given in UTC.
FileTime toInstantUtc(const DateTime &utc);
/// The local date-time of an instant and, in offsetSeconds, its offset from UTC.
std::optional<DateTime> fromInstant(FileTime instant, int *offsetSeconds = nullptr);
/// ISO 8601 local time with its offset ("2024-07-01T12:00:00+02:00", a fraction only when
/// there is one); empty when invalid.
QString isoText(FileTime instant);
/// Reads "YYYY-MM-DD HH:MM[:SS]" (or "T" between), local unless followed by "Z" or "+HH:MM"
/// / "-HH:MM". Invalid when the text is none of these or names no real date or time.
FileTime parse(const QString &text);
/// Reads "HH:MM:SS" as seconds of a day; none when it is not such a time.
std::optional<int> parseTimeOfDay(const QString &text);

} // namespace LocalTime
