/*
 * Reads a ZIP archive through its central directory, including the zip64 forms, and extracts
 * single entries on request. open finds the end record in the file's tail, switches to the zip64
 * end record when any count, size or offset field is saturated, and then parses each central
 * directory entry into m_entries, taking 64-bit values from the zip64 extra field. read looks an
 * entry up by exact name, checks its flags, method and sizes against caps and the file size, finds
 * the data behind the local header, then stores or inflates it and checks the result against the
 * directory's size and CRC. Every failure returns nullopt with a reason written through the
 * optional error pointer.
 */
#include "ziparchive.h"
#include "littleendian.h"

#include <QtEndian>

#include <zlib.h>

namespace MediaInfo {

namespace {

constexpr quint32 kEndSignature = 0x06054b50;
constexpr quint32 kZip64EndSignature = 0x06064b50;
constexpr quint32 kZip64LocatorSignature = 0x07064b50;
constexpr quint32 kCentralSignature = 0x02014b50;
constexpr quint32 kLocalSignature = 0x04034b50;
constexpr int kEndSize = 22;
constexpr int kCentralSize = 46;
constexpr int kLocalSize = 30;
constexpr qint64 kMaxComment = 0xFFFF;

// error may be null; the reason is then dropped and only the nullopt tells of the failure.
void fail(QString *error, const char *reason)
{
    if (error)
        *error = QStringLiteral("damaged ZIP archive (%1)").arg(QLatin1String(reason));
}

} // namespace

bool ZipArchive::hasSignature(const QByteArray &head)
{
    return head.startsWith(QByteArrayLiteral("PK\x03\x04"));
}

std::optional<ZipArchive> ZipArchive::open(const ByteSource &source, QString *error)
{
    ZipArchive zip(source);
    const qint64 fileSize = source.size();
    // The end record sits in the last 22 bytes plus a comment of up to 0xFFFF bytes; for a
    // 100-byte file tailStart is max(0, 100 - 22 - 65535) = 0, so the whole file is read.
    const qint64 tailStart = std::max<qint64>(0, fileSize - kEndSize - kMaxComment);
    const auto tail = source.read(tailStart, fileSize - tailStart);
    if (!tail || tail->size() < kEndSize) {
        fail(error, "no end record");
        return std::nullopt;
    }
    qsizetype end = tail->size() - kEndSize;
    // The scan runs backwards from the latest position a full end record fits, so the last
    // signature in the tail wins over any earlier match.
    while (end >= 0 && u32(*tail, end) != kEndSignature)
        --end;
    if (end < 0) {
        fail(error, "no end record");
        return std::nullopt;
    }
    quint64 count = u16(*tail, end + 10);
    quint64 directorySize = u32(*tail, end + 12);
    quint64 directoryOffset = u32(*tail, end + 16);
    // Any field at its 16- or 32-bit maximum means the true value lives in the zip64 end record.
    if (count == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) {
        // zip64: a locator just before the end record points at the zip64 end record.
        const qint64 locatorAt = tailStart + end - 20;
        const auto locator = locatorAt >= 0 ? source.read(locatorAt, 20) : std::nullopt;
        if (!locator || locator->size() < 20 || u32(*locator, 0) != kZip64LocatorSignature) {
            fail(error, "zip64 locator");
            return std::nullopt;
        }
        // The locator's 64-bit offset of the zip64 end record is checked against the file size
        // before it is read.
        const quint64 recordAt = u64(*locator, 8);
        const auto record =
            recordAt < quint64(fileSize) ? source.read(qint64(recordAt), 56) : std::nullopt;
        if (!record || record->size() < 56 || u32(*record, 0) != kZip64EndSignature) {
            fail(error, "zip64 end record");
            return std::nullopt;
        }
        count = u64(*record, 32);
        directorySize = u64(*record, 40);
        directoryOffset = u64(*record, 48);
    }
    if (directoryOffset > quint64(fileSize) ||
        directorySize > quint64(fileSize) - directoryOffset ||
        count > directorySize / kCentralSize) {
        fail(error, "central directory size");
        return std::nullopt;
    }
    const auto directory = source.read(qint64(directoryOffset), qint64(directorySize));
    if (!directory || quint64(directory->size()) < directorySize) {
        fail(error, "central directory");
        return std::nullopt;
    }
    qsizetype at = 0;
    // Entries are walked back to back; every length used below is checked so no read passes the
    // directory's end.
    for (quint64 i = 0; i < count; ++i) {
        if (at + kCentralSize > directory->size() || u32(*directory, at) != kCentralSignature) {
            fail(error, "central directory entry");
            return std::nullopt;
        }
        Entry e;
        e.flags = u16(*directory, at + 8);
        e.method = u16(*directory, at + 10);
        e.crc = u32(*directory, at + 16);
        e.compressedSize = u32(*directory, at + 20);
        e.size = u32(*directory, at + 24);
        const qsizetype nameLength = u16(*directory, at + 28);
        const qsizetype extraLength = u16(*directory, at + 30);
        const qsizetype commentLength = u16(*directory, at + 32);
        e.localOffset = u32(*directory, at + 42);
        // The next entry starts after the fixed part, name, extra field and comment; the sum is
        // checked against the directory before the name is decoded.
        const qsizetype next = at + kCentralSize + nameLength + extraLength + commentLength;
        if (next > directory->size()) {
            fail(error, "central directory entry");
            return std::nullopt;
        }
        e.name = QString::fromUtf8(directory->constData() + at + kCentralSize, nameLength);
        // zip64 sizes and offset, in this order, for each field saturated above.
        for (qsizetype x = at + kCentralSize + nameLength;
             x + 4 <= at + kCentralSize + nameLength + extraLength;) {
            const quint16 id = u16(*directory, x);
            const qsizetype length = u16(*directory, x + 2);
            const qsizetype dataEnd = x + 4 + length;
            // A truncated extra block ends the walk, and the entry keeps the values already read.
            if (dataEnd > at + kCentralSize + nameLength + extraLength)
                break;
            if (id == 0x0001) {
                qsizetype p = x + 4;
                // Only fields left at 0xFFFFFFFF take a zip64 value, consuming 8 bytes each in
                // this fixed order; a block too short for the next one stops the loop.
                for (quint64 *field : {&e.size, &e.compressedSize, &e.localOffset}) {
                    if (*field != 0xFFFFFFFF)
                        continue;
                    if (p + 8 > dataEnd)
                        break;
                    *field = u64(*directory, p);
                    p += 8;
                }
            }
            x = dataEnd;
        }
        zip.m_entries.push_back(std::move(e));
        at = next;
    }
    return zip;
}

// Linear search by exact, case-sensitive name; with duplicate names the first entry in directory
// order is returned.
const ZipArchive::Entry *ZipArchive::find(const QString &name) const
{
    for (const Entry &e : m_entries) {
        if (e.name == name)
            return &e;
    }
    return nullptr;
}

bool ZipArchive::contains(const QString &name) const
{
    return find(name) != nullptr;
}

std::optional<QByteArray> ZipArchive::read(const QString &name, QString *error) const
{
    const Entry *e = find(name);
    if (!e) {
        fail(error, "missing entry");
        return std::nullopt;
    }
    // Bit 0 of the general-purpose flags marks an encrypted entry, which is refused before any
    // data is read.
    if (e->flags & 1) {
        if (error)
            *error = QStringLiteral("encrypted, password required");
        return std::nullopt;
    }
    if (e->size > quint64(kMaxEntrySize)) {
        fail(error, "entry over 16 MiB");
        return std::nullopt;
    }
    const qint64 fileSize = m_source->size();
    // The compressed cap is 1 MiB above the inflated cap, leaving room for deflate data slightly
    // larger than its output; a stored entry must have equal sizes.
    if (e->compressedSize > quint64(kMaxEntrySize) + 1024 * 1024 ||
        (e->method == 0 && e->compressedSize != e->size)) {
        fail(error, "entry size");
        return std::nullopt;
    }
    if (e->method != 0 && e->method != 8) {
        fail(error, "compression method");
        return std::nullopt;
    }
    const auto local = e->localOffset < quint64(fileSize)
                           ? m_source->read(qint64(e->localOffset), kLocalSize)
                           : std::nullopt;
    if (!local || local->size() < kLocalSize || u32(*local, 0) != kLocalSignature) {
        fail(error, "local header");
        return std::nullopt;
    }
    // The data follows the local header's own name and extra lengths, which can differ from the
    // central directory's, so they are read from the local header.
    const quint64 dataAt = e->localOffset + kLocalSize + u16(*local, 26) + u16(*local, 28);
    if (dataAt > quint64(fileSize) || e->compressedSize > quint64(fileSize) - dataAt) {
        fail(error, "entry past the end");
        return std::nullopt;
    }
    const auto packed = m_source->read(qint64(dataAt), qint64(e->compressedSize));
    if (!packed || quint64(packed->size()) < e->compressedSize) {
        fail(error, "entry past the end");
        return std::nullopt;
    }
    QByteArray out;
    if (e->method == 0) {
        out = *packed;
    } else {
        z_stream z{};
        // Negative window bits select raw deflate without a zlib header, which is how ZIP stores
        // method 8.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
            fail(error, "inflate");
            return std::nullopt;
        }
        // One byte more than the directory says, so that a lying size shows.
        out.resize(qsizetype(e->size) + 1);
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed->constData()));
        z.avail_in = uInt(packed->size());
        z.next_out = reinterpret_cast<Bytef *>(out.data());
        z.avail_out = uInt(out.size());
        // A single Z_FINISH call with all input and the whole output buffer; anything other than
        // Z_STREAM_END with exactly size bytes produced counts as damage.
        const int status = inflate(&z, Z_FINISH);
        const qsizetype produced = qsizetype(z.total_out);
        inflateEnd(&z);
        if (status != Z_STREAM_END || quint64(produced) != e->size) {
            fail(error, "deflate data");
            return std::nullopt;
        }
        out.truncate(produced);
    }
    if (quint64(out.size()) != e->size ||
        crc32(0, reinterpret_cast<const Bytef *>(out.constData()), uInt(out.size())) != e->crc) {
        fail(error, "checksum");
        return std::nullopt;
    }
    return out;
}

} // namespace MediaInfo
