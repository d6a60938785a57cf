/*
 * Parses one section of a property set stream into typed values keyed by property id.
 * readPropertySection finds the section by its 16-byte format id in the stream header, reads the
 * code page in a first pass and the values in a second, and reads only through bounds-checked
 * Reader windows. On any failure it returns nullopt and reports a reason through setError.
 * fileTimeToLocal later turns the kept FILETIME ticks into a local date.
 */
#include "propertyset.h"

#include "core/textcodec.h"

#include <QTimeZone>
#include <QtEndian>

namespace MediaInfo {

namespace {

// Stored property type numbers; only these types become values, and any other type is skipped.
constexpr quint16 kI2 = 2;
constexpr quint16 kI4 = 3;
constexpr quint16 kBool = 11;
constexpr quint16 kUI2 = 18;
constexpr quint16 kUI4 = 19;
constexpr quint16 kLpstr = 30;
constexpr quint16 kLpwstr = 31;
constexpr quint16 kFileTime = 64;
constexpr quint16 kClipboard = 71;
constexpr int kUtf16CodePage = 1200;

// A view of bytes [begin, end) of an array, with positions relative to begin. It holds a
// reference, so the array must outlive it. u16, u32, u64 and data check nothing, so each read
// needs a prior has() for its bytes.
class Reader
{
public:
    Reader(const QByteArray &bytes, qsizetype begin, qsizetype end)
        : m_bytes(bytes)
        , m_begin(begin)
        , m_end(end)
    {
    }
    bool has(qsizetype at, qsizetype length) const
    {
        // Written as subtractions so that a huge at or length cannot overflow. With a window of 10
        // bytes, has(8, 2) is true and has(8, 3) is false.
        return at >= 0 && length >= 0 && at <= m_end - m_begin && length <= m_end - m_begin - at;
    }
    quint16 u16(qsizetype at) const
    {
        return qFromLittleEndian<quint16>(m_bytes.constData() + m_begin + at);
    }
    quint32 u32(qsizetype at) const
    {
        return qFromLittleEndian<quint32>(m_bytes.constData() + m_begin + at);
    }
    quint64 u64(qsizetype at) const
    {
        return qFromLittleEndian<quint64>(m_bytes.constData() + m_begin + at);
    }
    const char *data(qsizetype at) const { return m_bytes.constData() + m_begin + at; }

private:
    const QByteArray &m_bytes;
    qsizetype m_begin;
    qsizetype m_end;
};

// Every branch stops at the first NUL. Code page 65001 goes to UTF-8 and any other positive page
// to its converter; page 0, a page without a converter, or a failed conversion falls back to 8-bit
// decoding.
QString decodeCodePage(int codePage, const char *bytes, qsizetype size)
{
    if (codePage == kUtf16CodePage) {
        QString text = TextCodec::decodeUtf16Le(bytes, size);
        // indexOf gives -1 when there is no NUL, and left(-1) keeps the whole text.
        return text.left(text.indexOf(QChar(0)));
    }
    const qsizetype end = qsizetype(std::find(bytes, bytes + size, '\0') - bytes);
    if (codePage == 65001)
        return QString::fromUtf8(bytes, end);
    if (codePage > 0) {
        const QByteArray converter = TextCodec::converterForCodePage(codePage);
        bool ok = false;
        if (!converter.isEmpty()) {
            const QString text = TextCodec::decodeWith(converter.constData(), bytes, end, &ok);
            if (ok)
                return text;
        }
    }
    return TextCodec::decode8Bit(bytes, end);
}

void setError(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
}

} // namespace

QByteArray summaryInformationId()
{
    return QByteArrayLiteral("\xE0\x85\x9F\xF2\xF9\x4F\x68\x10\xAB\x91\x08\x00\x2B\x27\xB3\xD9");
}

QByteArray documentSummaryInformationId()
{
    return QByteArrayLiteral("\x02\xD5\xCD\xD5\x9C\x2E\x1B\x10\x93\x97\x08\x00\x2B\x2C\xF9\xAE");
}

QDateTime fileTimeToLocal(quint64 ticks)
{
    // 1601-01-01 to 1970-01-01 in 100 ns ticks.
    constexpr qint64 kEpochDifference = 116444736000000000LL;
    constexpr quint64 kMaxTicks = 2650467743990000000ULL; // 9999-12-31
    if (ticks > kMaxTicks)
        return QDateTime();
    // For example, ticks of 116444736000000000 give 0 ms, which is 1970-01-01 00:00 UTC; smaller
    // ticks give negative milliseconds, that is, dates before 1970.
    const qint64 ms = (qint64(ticks) - kEpochDifference) / 10000;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toLocalTime();
}

std::optional<PropertySection> readPropertySection(const QByteArray &stream,
                                                   const QByteArray &formatId, QString *error)
{
    const QString damaged = QStringLiteral("damaged document properties");
    const Reader header(stream, 0, stream.size());
    // The 28-byte header holds the byte order mark 0xFFFE at 0 and the section count at 24.
    // Entries of 20 bytes follow: a 16-byte format id and a 4-byte offset from the stream start.
    if (!header.has(0, 28) || header.u16(0) != 0xFFFE) {
        setError(error, damaged);
        return std::nullopt;
    }
    const quint32 sectionCount = header.u32(24);
    qsizetype offset = -1;
    // The search stops at the first entry that runs past the stream, so an overstated section
    // count ends at the stream's end.
    for (quint32 i = 0; i < sectionCount && header.has(28 + 20 * qsizetype(i), 20); ++i) {
        const qsizetype at = 28 + 20 * qsizetype(i);
        if (QByteArray(header.data(at), 16) == formatId) {
            offset = qsizetype(header.u32(at + 16));
            break;
        }
    }
    if (offset < 0) {
        setError(error, QStringLiteral("no document properties"));
        return std::nullopt;
    }
    if (!header.has(offset, 8)) {
        setError(error, damaged);
        return std::nullopt;
    }
    // The section begins with its byte size and property count, then count pairs of property id
    // and value offset; the offsets are counted from the section start.
    const qsizetype sectionSize = qsizetype(header.u32(offset));
    if (sectionSize < 8 || !header.has(offset, sectionSize)) {
        setError(error, damaged);
        return std::nullopt;
    }
    // Values are read up to the stream's end: some writers state a section size that ends
    // inside the last value.
    const Reader section(stream, offset, stream.size());
    const quint32 count = section.u32(4);
    if (!section.has(8, qsizetype(count) * 8)) {
        setError(error, damaged);
        return std::nullopt;
    }
    PropertySection result;
    // The code page decides how every text of the section is read, wherever it is listed.
    for (quint32 i = 0; i < count; ++i) {
        const qsizetype at = qsizetype(section.u32(12 + 8 * i));
        // Only id 1 stored as a 2-byte integer counts, and it is read unsigned, so 65001 stays
        // 65001. When id 1 appears more than once, the last entry wins.
        if (section.u32(8 + 8 * i) == 1 && section.has(at, 6) && section.u16(at) == kI2)
            result.codePage = section.u16(at + 4);
    }
    for (quint32 i = 0; i < count; ++i) {
        const quint32 id = section.u32(8 + 8 * i);
        const qsizetype at = qsizetype(section.u32(12 + 8 * i));
        // Ids 0 and 1 never become values, and a bad offset on them is ignored. Any other id whose
        // type field lies outside the stream fails the whole section.
        if (id < 2 || !section.has(at, 4)) {
            if (id >= 2) {
                setError(error, damaged);
                return std::nullopt;
            }
            continue;
        }
        const quint16 type = section.u16(at);
        const qsizetype value = at + 4;
        auto need = [&](qsizetype length) { return section.has(value, length); };
        switch (type) {
        // Every case inserts into a QMap, so a repeated id keeps its last value. A case whose data
        // does not fit breaks out of the switch into the error below.
        case kI2:
        case kBool:
            if (!need(2))
                break;
            // Booleans are read as signed 16-bit numbers, so 0xFFFF gives -1.
            result.values.insert(id, qint64(qint16(section.u16(value))));
            continue;
        case kUI2:
            if (!need(2))
                break;
            result.values.insert(id, qint64(section.u16(value)));
            continue;
        case kI4:
            if (!need(4))
                break;
            result.values.insert(id, qint64(qint32(section.u32(value))));
            continue;
        case kUI4:
            if (!need(4))
                break;
            result.values.insert(id, qint64(section.u32(value)));
            continue;
        case kLpstr: {
            if (!need(4))
                break;
            const qsizetype length = qsizetype(section.u32(value));
            if (!section.has(value + 4, length))
                break;
            result.values.insert(id,
                                 decodeCodePage(result.codePage, section.data(value + 4), length));
            continue;
        }
        case kLpwstr: {
            if (!need(4))
                break;
            const qsizetype chars = qsizetype(section.u32(value));
            // The chars bound keeps chars * 2 within the section size before the window check.
            if (chars > sectionSize / 2 || !section.has(value + 4, chars * 2))
                break;
            result.values.insert(
                id, decodeCodePage(kUtf16CodePage, section.data(value + 4), chars * 2));
            continue;
        }
        case kFileTime:
            if (!need(8))
                break;
            result.values.insert(id, PropertySection::FileTime{section.u64(value)});
            continue;
        case kClipboard:
            if (!need(8))
                break;
            result.values.insert(id, PropertySection::Clipboard{qint32(section.u32(value + 4))});
            continue;
        default:
            continue; // a type no tag shows
        }
        // Reached only by a break above: a known type whose data runs past the stream fails the
        // whole section instead of dropping just that value.
        setError(error, damaged);
        return std::nullopt;
    }
    return result;
}

} // namespace MediaInfo
