/*
 * Turns the Attribute page's settings into what a run acts on, and keeps part of them in the
 * "Attribute" section of an ini file. stampsToWrite, changesAttributes, stepNanoseconds and
 * newAttributes work out the run's choices from the fields alone. load and save read and write the
 * keys, with times held as the locale's "%c" text and the shift time as HH:MM:SS. load takes the
 * current time so it can fill the random range when the stored one does not parse.
 */
#include "attributesettings.h"

#include "core/inifile.h"

#include <ctime>

namespace {

const QString kSection = QStringLiteral("Attribute");

// The locale's "%c", as the pickers' settings are stored.
QString localeText(FileTime t)
{
    // An invalid time is written as an empty value.
    if (!t.isValid())
        return {};
    // Only whole seconds are kept: tv_nsec is dropped because "%c" has no fraction.
    const timespec ts = t.toTimespec();
    std::tm tm{};
    // localtime_r applies the zone rules in force at that instant; when it fails, the stored text
    // is empty.
    if (!::localtime_r(&ts.tv_sec, &tm))
        return {};
    char buffer[128];
    // strftime returns 0 when the text does not fit in the 128 bytes, so the result is then empty
    // rather than cut short.
    const size_t n = std::strftime(buffer, sizeof buffer, "%c", &tm);
    return QString::fromLocal8Bit(buffer, qsizetype(n));
}

FileTime fromLocaleText(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::tm tm{};
    // The whole text must be used up, so any characters left after the "%c" form make the value
    // invalid.
    const char *end = ::strptime(bytes.constData(), "%c", &tm);
    if (!end || *end != '\0')
        return {};
    // With tm_isdst = -1, mktime decides from the date whether daylight saving applies, instead of
    // assuming it does or does not.
    tm.tm_isdst = -1;
    const time_t seconds = std::mktime(&tm);
    timespec ts{};
    ts.tv_sec = seconds;
    return FileTime::fromTimespec(ts);
}

QString timeOfDayText(int seconds)
{
    // For example, 3725 seconds gives "01:02:05".
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Reverses timeOfDayText; any text that is not three numbers within a day's range reads as 0,
// midnight, instead of failing.
int timeOfDay(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 3)
        return 0;
    bool ok[3];
    const int h = parts.at(0).toInt(&ok[0]);
    const int m = parts.at(1).toInt(&ok[1]);
    const int s = parts.at(2).toInt(&ok[2]);
    if (!ok[0] || !ok[1] || !ok[2] || h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59)
        return 0;
    // For example, "01:02:05" gives 3600 + 120 + 5 = 3725.
    return h * 3600 + m * 60 + s;
}

} // namespace

Stamps AttributeSettings::stampsToWrite() const
{
    // In Specify DateTime the pickers holding a value decide, and the apply boxes are ignored.
    if (mode == TimestampMode::SpecifyDateTime)
        return {created.has_value(), updated.has_value(), accessed.has_value()};
    Stamps s{applyCreated, applyUpdated, applyAccessed};
    if (mode == TimestampMode::MakeTheSame) {
        // The base's own box is disabled: copying a stamp onto itself writes nothing.
        s.created = s.created && base != BaseDate::Created;
        s.updated = s.updated && base != BaseDate::Updated;
        s.accessed = s.accessed && base != BaseDate::Accessed;
    }
    return s;
}

bool AttributeSettings::changesAttributes() const
{
    return readOnly != AttributeChoice::Keep || hidden != AttributeChoice::Keep ||
           system != AttributeChoice::Keep || archive != AttributeChoice::Keep;
}

WideNanoseconds AttributeSettings::stepNanoseconds() const
{
    // Each product is formed in the 128-bit type; for example, 1 day and 01:00:00 give (86400 +
    // 3600) × 1000000000 = 90000000000000 ns, negated when the direction is earlier.
    const WideNanoseconds span = (WideNanoseconds(shiftDays) * 86400 + shiftSeconds) * 1000000000;
    return later ? span : -span;
}

std::uint32_t AttributeSettings::newAttributes(std::uint32_t bits) const
{
    // Keep leaves a bit as it was passed in, Set ORs it in and Clear masks it off; for example,
    // 0x21 with hidden Set and archive Clear becomes 0x03.
    const auto apply = [&bits](AttributeChoice choice, std::uint32_t bit) {
        if (choice == AttributeChoice::Set)
            bits |= bit;
        else if (choice == AttributeChoice::Clear)
            bits &= ~bit;
    };
    apply(readOnly, AttributeReadOnly);
    apply(hidden, AttributeHidden);
    apply(system, AttributeSystem);
    apply(archive, AttributeArchive);
    return bits;
}

void AttributeSettings::load(CIniFile &ini, FileTime now)
{
    const int storedMode = ini.GetInt(kSection, QStringLiteral("Mode"), 0);
    // A stored value outside 0..4 falls back to Specify DateTime, so the enum never holds a value
    // without a name.
    mode = storedMode >= 0 && storedMode <= 4 ? TimestampMode(storedMode)
                                              : TimestampMode::SpecifyDateTime;
    // A negative stored count is clamped to 0.
    shiftDays = qBound(0, ini.GetInt(kSection, QStringLiteral("ShiftDate"), 0), 2147483647);
    shiftSeconds =
        timeOfDay(ini.GetString(kSection, QStringLiteral("ShiftTime"), QStringLiteral("00:00:00")));
    // Only a stored 1 means later; any other value means earlier.
    later = ini.GetInt(kSection, QStringLiteral("Shift"), 0) == 1;
    const int storedBase = ini.GetInt(kSection, QStringLiteral("Same"), 0);
    // As with the mode, a value outside 0..3 falls back to Created.
    base = storedBase >= 0 && storedBase <= 3 ? BaseDate(storedBase) : BaseDate::Created;
    minimum = fromLocaleText(ini.GetString(kSection, QStringLiteral("RandomMin"), {}));
    maximum = fromLocaleText(ini.GetString(kSection, QStringLiteral("RandomMax"), {}));
    // Both bounds are replaced together, so a parsed bound is never paired with a default one.
    if (!minimum.isValid() || !maximum.isValid()) {
        maximum = now;
        // Dividing by 1000000 gives milliseconds; subtracting 86400000 ms moves the minimum one
        // day before now.
        minimum = FileTime::fromMSecsSinceEpoch(now.nsecsSinceEpoch() / 1000000 - 86400000);
    }
    // With the keys absent, files and recursion are on and folders are off.
    targetFiles = ini.GetInt(kSection, QStringLiteral("SelectFile"), 1) != 0;
    targetFolders = ini.GetInt(kSection, QStringLiteral("SelectFolder"), 0) != 0;
    recursive = ini.GetInt(kSection, QStringLiteral("EnableSub"), 1) != 0;
}

Result<void> AttributeSettings::save(CIniFile &ini) const
{
    // The pickers, the apply and attribute boxes and folderTimes are not in this list, and load
    // does not read them either.
    const QList<std::pair<QString, QString>> values = {
        {QStringLiteral("ShiftDate"), QString::number(shiftDays)},
        {QStringLiteral("ShiftTime"), timeOfDayText(shiftSeconds)},
        {QStringLiteral("RandomMin"), localeText(minimum)},
        {QStringLiteral("RandomMax"), localeText(maximum)},
        {QStringLiteral("Same"), QString::number(int(base))},
        {QStringLiteral("Shift"), QString::number(later ? 1 : 0)},
        {QStringLiteral("Mode"), QString::number(int(mode))},
        {QStringLiteral("SelectFile"), QString::number(targetFiles ? 1 : 0)},
        {QStringLiteral("SelectFolder"), QString::number(targetFolders ? 1 : 0)},
        {QStringLiteral("EnableSub"), QString::number(recursive ? 1 : 0)},
    };
    // Keys are written in list order; the first failure is returned, and the keys already written
    // stay written.
    for (const auto &[key, value] : values) {
        if (Result<void> written = ini.WriteString(kSection, key, value); !written)
            return written;
    }
    return {};
}
