#include "mediainfo.h"

#include "core/tracelog.h"
#include "engine/renamebase.h"

#include <QLocale>

#include <algorithm>
#include <ctime>
#include <optional>

namespace MediaInfo {

CMediaInfo::~CMediaInfo() = default;

int CMediaInfo::Read(const QString &)
{
    return 0;
}

void CMediaInfo::Clear()
{
    m_strText.clear();
}

bool CMediaInfo::extensionMatches(const QString &path, const QStringList &extensions)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0 || dot < path.lastIndexOf(u'/'))
        return false;
    const QStringView extension = QStringView(path).mid(dot + 1);
    const bool ascii =
        std::all_of(extension.begin(), extension.end(), [](QChar c) { return c.unicode() < 128; });
    if (!ascii) {
        const QString lower = extension.toString().toLower();
        for (const QString &entry : extensions) {
            if (lower.startsWith(entry))
                return true;
        }
        return false;
    }
    // Every path a preview lists comes here: no copies for the common ASCII extension.
    for (const QString &entry : extensions) {
        if (entry.size() > extension.size())
            continue;
        qsizetype i = 0;
        while (i < entry.size()) {
            char16_t c = extension[i].unicode();
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c + (u'a' - u'A'));
            if (c != entry[i].unicode())
                break;
            ++i;
        }
        if (i == entry.size())
            return true;
    }
    return false;
}

int CMediaInfo::IsSupported(const QString &path, const QStringList &extensions)
{
    Clear();
    return extensionMatches(path, extensions) ? 1 : 0;
}

namespace {

// The nine characters of kInvalidChars as bits of their codes (0-63 and 64-127).
constexpr quint64 invalidBits(bool high)
{
    quint64 bits = 0;
    for (const char16_t c : kInvalidChars) {
        if (c != 0 && (c >= 64) == high)
            bits |= quint64(1) << (high ? c - 64 : c);
    }
    return bits;
}
constexpr quint64 kInvalidLow = invalidBits(false);
constexpr quint64 kInvalidHigh = invalidBits(true);

} // namespace

QString CMediaInfo::ConvertInvalidChars(const QString &value, const QStringList &conversion)
{
    // Most values hold none of the ten characters: one pass instead of eleven.
    const bool plain = std::none_of(value.cbegin(), value.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return u < 128 &&
               (u == 0 || (u < 64 ? kInvalidLow >> u & 1 : kInvalidHigh >> (u - 64) & 1));
    });
    if (plain)
        return value;
    QString text = value;
    const qsizetype steps = std::min<qsizetype>(conversion.size(), 9);
    for (qsizetype i = 0; i < steps; ++i)
        text.replace(QChar(kInvalidChars[i]), conversion[i]);
    // A tag value is the file's text: whatever the table, it must not make a name a path.
    text.replace(u'/', u'%');
    text.remove(QChar(u'\0'));
    return text;
}

QString CMediaInfo::ReplaceTags(const QString &format, const QStringList &conversion) const
{
    if (!format.contains(u'<'))
        return format;
    const QStringList tags = GetTagList().get();
    if (invalidConversionEntry(conversion) >= 0) {
        // A table that may leave "<" in a value: names are replaced in the list's order, as
        // a value may then hold a later name.
        QString text = format;
        for (const QString &name : tags) {
            if (text.isEmpty() || !text.contains(u'<'))
                break;
            if (text.contains(name))
                text.replace(name, ConvertInvalidChars(GetTagValue(name), conversion));
        }
        return text;
    }
    // A sound table turns every "<" of a value into something else, so one pass over the
    // format's own brackets gives what replacing name after name would, without searching
    // the format for each of some sixty names.
    QString text;
    qsizetype pos = 0;
    for (qsizetype open = format.indexOf(u'<'); open >= 0; open = format.indexOf(u'<', open + 1)) {
        const qsizetype close = format.indexOf(u'>', open + 1);
        if (close < 0)
            break;
        const QStringView candidate = QStringView(format).mid(open, close - open + 1);
        const auto name = std::find(tags.cbegin(), tags.cend(), candidate);
        if (name == tags.cend())
            continue;
        text += QStringView(format).mid(pos, open - pos);
        text += ConvertInvalidChars(GetTagValue(*name), conversion);
        pos = close + 1;
        open = close;
    }
    if (pos == 0)
        return format;
    text += QStringView(format).mid(pos);
    return text;
}

QString CMediaInfo::RemoveTags(const QString &format) const
{
    QString text = format;
    const QStringList tags = GetTagList().get();
    for (const QString &name : tags) {
        if (text.isEmpty() || !text.contains(u'<'))
            break;
        text.remove(name);
    }
    return text;
}

QStringList defaultConversionTable()
{
    return {QStringLiteral("$"), QStringLiteral("%"), QStringLiteral(";"),
            QStringLiteral("#"), QStringLiteral("@"), QStringLiteral("''"),
            QStringLiteral("["), QStringLiteral("]"), QStringLiteral("!")};
}

QString joinConversionTable(const QStringList &table)
{
    QString stored;
    for (const QString &entry : table)
        stored += entry + u'/';
    return stored;
}

int invalidConversionEntry(const QStringList &table)
{
    for (int i = 0; i < 9; ++i) {
        if (i >= table.size())
            return i;
        for (const QChar c : table[i]) {
            if (c == u'\0' || QStringView(kInvalidChars).contains(c))
                return i;
        }
    }
    return -1;
}

QStringList parseConversionTable(const QString &stored)
{
    // Entries cannot hold "/", so splitting at it is exact.
    QStringList table = stored.split(u'/');
    if (table.size() > 9)
        table = table.mid(0, 9);
    if (invalidConversionEntry(table) >= 0) {
        TRACE_ERROR(u"Conversion table is not usable, using the default:\t%s", stored);
        return defaultConversionTable();
    }
    return table;
}

namespace {

std::mutex g_dateFormatMutex;
QString g_dateFormat = QStringLiteral("\\Y\\m\\d\\H\\M\\S"); // guarded by g_dateFormatMutex

} // namespace

QString tagDateFormat()
{
    std::lock_guard lock(g_dateFormatMutex);
    return g_dateFormat;
}

void setTagDateFormat(const QString &format)
{
    std::lock_guard lock(g_dateFormatMutex);
    g_dateFormat = format;
}

namespace {

/// The offset from UTC in force at an instant, from the zone the C library has loaded
/// (localtime_r, unlike mktime, does not look at the zone file again).
long offsetAt(qint64 seconds, int *dst = nullptr)
{
    const time_t t = time_t(seconds);
    std::tm tm{};
    if (!localtime_r(&t, &tm))
        return 0;
    if (dst)
        *dst = tm.tm_isdst;
    return tm.tm_gmtoff;
}

} // namespace

TagDate TagDate::local(const QDate &date, const QTime &time)
{
    TagDate result;
    if (!date.isValid() || !time.isValid())
        return result;
    constexpr qint64 kUnixEpochDay = 2440588;
    constexpr qint64 kDay = 86400;
    const qint64 wall = (date.toJulianDay() - kUnixEpochDay) * kDay + time.hour() * 3600 +
                        time.minute() * 60 + time.second();
    // Offsets never reach a day, so the offsets in force a day either side are the only
    // candidates; a candidate holds when its instant has that offset.
    const long seen[2] = {offsetAt(wall - kDay), offsetAt(wall + kDay)};
    std::optional<qint64> instant;
    if (seen[0] == seen[1]) {
        // No change of the clocks near: the one offset holds, unless two changes fall
        // within the two days.
        if (offsetAt(wall - seen[0]) == seen[0]) {
            result.value =
                QDateTime::fromSecsSinceEpoch(wall - seen[0], Qt::OffsetFromUTC, int(seen[0]));
            result.state = State::Valid;
            return result;
        }
    }
    for (const long offset : seen) {
        const qint64 candidate = wall - offset;
        if (offsetAt(candidate) == offset && (!instant || candidate < *instant))
            instant = candidate; // the earlier of a repeated hour
    }
    if (!instant) {
        // Skipped by the change: standard time's offset, else the one before the change.
        const qint64 early = std::min(wall - seen[0], wall - seen[1]);
        const qint64 late = std::max(wall - seen[0], wall - seen[1]);
        int dstBefore = 0, dstAfter = 0;
        const long before = offsetAt(early, &dstBefore);
        const long after = offsetAt(late, &dstAfter);
        instant = wall - (dstBefore > 0 && dstAfter == 0 ? after : before);
    }
    // The reading's fields stay as read; a skipped time is named by its instant.
    const int offset = int(offsetAt(*instant));
    result.value = QDateTime::fromSecsSinceEpoch(*instant, Qt::OffsetFromUTC, offset);
    result.state = State::Valid;
    return result;
}

QString FormatTagDate(const TagDate &date)
{
    switch (date.state) {
    case TagDate::State::Null:
        return QString();
    case TagDate::State::Invalid:
        return QStringLiteral("Invalid DateTime");
    case TagDate::State::Valid:
        break;
    }
    const QString format = tagDateFormat();
    if (format.isEmpty())
        return QLocale().toString(date.value, QLocale::ShortFormat);
    return CRenameBase::ExpandDateMeta(format, date.value);
}

QString formatText(const QString &format, const QList<FormatArgument> &arguments)
{
    QString out;
    qsizetype next = 0;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format[i];
        if (c != u'%') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == u'%') {
            out += u'%';
            i += 2;
            continue;
        }
        // %[flags][width][.precision][length]conversion, width and precision at most 2 digits
        // so that no conversion can ask for a huge buffer.
        QByteArray spec("%");
        qsizetype j = i + 1;
        while (j < format.size() && QStringView(u"-+ #0").contains(format[j]))
            spec += char(format[j++].unicode());
        int digits = 0;
        while (j < format.size() && format[j].isDigit() && format[j].unicode() < 128) {
            if (++digits <= 2)
                spec += char(format[j].unicode());
            ++j;
        }
        if (j < format.size() && format[j] == u'.') {
            spec += '.';
            ++j;
            digits = 0;
            while (j < format.size() && format[j].isDigit() && format[j].unicode() < 128) {
                if (++digits <= 2)
                    spec += char(format[j].unicode());
                ++j;
            }
        }
        while (j < format.size() && QStringView(u"hlLqjzt").contains(format[j]))
            ++j; // lengths are ours to choose
        if (j >= format.size()) {
            out += format.mid(i);
            break;
        }
        const char conversion = format[j].unicode() < 128 ? char(format[j].unicode()) : '?';
        i = j + 1;
        const bool integer = QByteArrayView("diuxXoc").contains(conversion);
        const bool real = QByteArrayView("fFeEgG").contains(conversion);
        if (!integer && !real) {
            out += format.mid(j, 1);
            continue;
        }
        if (next >= arguments.size())
            continue;
        const FormatArgument &argument = arguments[next++];
        if (integer) {
            const qint64 value = argument.isFloat ? qint64(argument.real) : argument.integer;
            if (conversion == 'c') {
                out += QChar(char16_t(value));
                continue;
            }
            spec += "ll";
            spec += conversion;
            out += QString::asprintf(spec.constData(), static_cast<long long>(value));
        } else {
            spec += conversion;
            const double value = argument.isFloat ? argument.real : double(argument.integer);
            out += QString::asprintf(spec.constData(), value);
        }
    }
    return out;
}

} // namespace MediaInfo
