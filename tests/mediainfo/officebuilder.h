/*
 * Builds the byte inputs for the compound-document and ZIP-based readers. Property values from
 * codePage(), lpstr(), lpwstr(), filetime() and int32() are serialized by propertySet() into a
 * one-section stream. compoundFile() then packs such streams into a minimal compound file whose
 * header, FAT and directory it writes itself. zip() packs entries into an archive, optionally with
 * zip64 records, and coreXml() and appXml() wrap XML fragments in their part roots. fatEntry() and
 * directoryEntry() give byte offsets into compoundFile()'s output, so a test can overwrite a field
 * there with put32().
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QtEndian>

#include <zlib.h>

// Builds compound files, property set streams and ZIP archives byte by byte for the Office
// reader tests. Layouts follow the published formats; offsets named below let a test damage
// one field on purpose.
namespace OfficeBuilder {

inline QByteArray le16(quint16 v)
{
    QByteArray b(2, 0);
    qToLittleEndian(v, b.data());
    return b;
}
inline QByteArray le32(quint32 v)
{
    QByteArray b(4, 0);
    qToLittleEndian(v, b.data());
    return b;
}
inline QByteArray le64(quint64 v)
{
    QByteArray b(8, 0);
    qToLittleEndian(v, b.data());
    return b;
}
// Writes straight through b.data(), so at plus 4 must lie within b's size.
inline void put32(QByteArray &b, qsizetype at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
}

inline const QByteArray kSummaryId =
    QByteArrayLiteral("\xE0\x85\x9F\xF2\xF9\x4F\x68\x10\xAB\x91\x08\x00\x2B\x27\xB3\xD9");
inline const QByteArray kDocumentSummaryId =
    QByteArrayLiteral("\x02\xD5\xCD\xD5\x9C\x2E\x1B\x10\x93\x97\x08\x00\x2B\x2C\xF9\xAE");

/// One property: id, type and the value bytes after the type (padded to 4 by the builder).
struct Property
{
    quint32 id;
    quint16 type;
    QByteArray value;
};

// Property id 1 with type 2: the 16-bit page padded to four bytes.
inline Property codePage(quint16 page)
{
    return {1, 2, le16(page) + QByteArray(2, 0)};
}
/// VT_LPSTR: byte count (with the NUL) and the bytes.
inline Property lpstr(quint32 id, const QByteArray &bytes)
{
    // bytes must not already end in a terminator; "abc" gives a count of 4.
    return {id, 30, le32(quint32(bytes.size() + 1)) + bytes + '\0'};
}
/// VT_LPWSTR: character count (with the NUL) and UTF-16LE.
inline Property lpwstr(quint32 id, const QString &text)
{
    QByteArray b;
    for (QChar c : text)
        b += le16(c.unicode());
    // text.size() counts UTF-16 units, which matches the two bytes written per unit.
    return {id, 31, le32(quint32(text.size() + 1)) + b + QByteArray(2, 0)};
}
inline Property filetime(quint32 id, quint64 ticks)
{
    return {id, 64, le64(ticks)};
}
inline Property int32(quint32 id, qint32 v)
{
    return {id, 3, le32(quint32(v))};
}

/// A property set stream of one section. The section starts at 48; its property list at 56.
inline QByteArray propertySet(const QByteArray &formatId, const QList<Property> &properties)
{
    QByteArray values;
    QByteArray list;
    // Offsets are measured from the section start. The section size, the count and eight bytes per
    // property come first, so with two properties the first value sits at 24.
    const quint32 listSize = 8 + 8 * quint32(properties.size());
    for (const Property &p : properties) {
        // The offset is the list size plus the values written so far, so it must be taken before
        // this property's value is appended.
        list += le32(p.id) + le32(listSize + quint32(values.size()));
        QByteArray v = le16(p.type) + le16(0) + p.value;
        // Pads to a multiple of four: lpstr "a" has a 6-byte value, which becomes 10 bytes with
        // type and padding field, then 12 after padding.
        while (v.size() % 4)
            v += '\0';
        values += v;
    }
    const QByteArray section =
        le32(listSize + quint32(values.size())) + le32(quint32(properties.size())) + list + values;
    // Writes the byte-order mark, version 0, a fixed 32-bit value, a 16-byte zero class ID and a
    // count of one section, then the format ID and the section offset 48 (28 + 16 + 4 header
    // bytes).
    return le16(0xFFFE) + le16(0) + le32(0x00020006) + QByteArray(16, 0) + le32(1) + formatId +
           le32(48) + section;
}

/// A version 3 compound file: sector 0 the FAT, sector 1 the directory (root, then one entry
/// per stream, linked through right siblings), then each stream in consecutive sectors. The
/// mini stream cutoff is 0, so every stream lives in regular sectors.
inline QByteArray compoundFile(const QList<QPair<QString, QByteArray>> &streams)
{
    constexpr quint32 kEnd = 0xFFFFFFFE;
    constexpr quint32 kFree = 0xFFFFFFFF;
    // Writes the header fields at their byte offsets: signature, minor and major version 3, byte
    // order, 512-byte sectors (shift 9), mini shift 6, one FAT sector, the directory at sector 1,
    // no mini FAT or DIFAT chains, and DIFAT slot 0 pointing at sector 0.
    QByteArray header(512, 0);
    header.replace(0, 8, QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"));
    header.replace(24, 2, le16(0x3E));
    header.replace(26, 2, le16(3));
    header.replace(28, 2, le16(0xFFFE));
    header.replace(30, 2, le16(9));
    header.replace(32, 2, le16(6));
    put32(header, 44, 1);
    put32(header, 48, 1);
    put32(header, 56, 0);
    put32(header, 60, kEnd);
    put32(header, 68, kEnd);
    put32(header, 76, 0);
    // The remaining 108 DIFAT slots in the header are marked free.
    for (int i = 1; i < 109; ++i)
        put32(header, 76 + 4 * i, kFree);
    // One FAT sector holds 128 entries, so data sectors 2 to 127 are the only ones addressable;
    // sector 0 is marked as a FAT sector, and sector 1 ends the one-sector directory chain.
    QList<quint32> fat(128, kFree);
    fat[0] = 0xFFFFFFFD;
    fat[1] = kEnd;
    // One directory sector holds four 128-byte entries, so the root and at most three streams fit.
    QByteArray directory(512, 0);
    // The name is cut to 31 UTF-16 units, and its byte length counts the terminator ("Root Entry"
    // gives 22). The left sibling is free, while right sibling, child, start and size come from
    // the arguments.
    auto entry = [&](int index, const QString &name, quint8 type, quint32 right, quint32 child,
                     quint32 start, quint32 size) {
        QByteArray e(128, 0);
        for (int i = 0; i < name.size() && i < 31; ++i)
            e.replace(2 * i, 2, le16(name[i].unicode()));
        e.replace(64, 2, le16(quint16(2 * (std::min<int>(int(name.size()), 31) + 1))));
        e[66] = char(type);
        put32(e, 68, kFree);
        put32(e, 72, right);
        put32(e, 76, child);
        put32(e, 116, start);
        put32(e, 120, size);
        directory.replace(128 * index, 128, e);
    };
    // When streams exist, the root's child is entry 1; the root owns no mini stream, so its start
    // is end-of-chain and its size is 0.
    entry(0, QStringLiteral("Root Entry"), 5, kFree, streams.isEmpty() ? kFree : 1, kEnd, 0);
    QByteArray data;
    quint32 next = 2;
    for (int i = 0; i < streams.size() && i < 3; ++i) {
        const QByteArray &bytes = streams[i].second;
        // The sector count rounds up: 513 bytes take two sectors, and an empty stream takes none
        // and gets end-of-chain as its start.
        const quint32 count = quint32((bytes.size() + 511) / 512);
        for (quint32 s = 0; s < count; ++s)
            fat[next + s] = s + 1 < count ? next + s + 1 : kEnd;
        entry(i + 1, streams[i].first, 2, i + 1 < streams.size() ? quint32(i + 2) : kFree, kFree,
              count ? next : kEnd, quint32(bytes.size()));
        QByteArray padded = bytes;
        // Zero-pads to a sector boundary so the next stream starts at the sector number recorded
        // for it.
        padded.append(QByteArray((512 - bytes.size() % 512) % 512, 0));
        data += padded;
        next += count;
    }
    QByteArray fatSector;
    for (quint32 v : fat)
        fatSector += le32(v);
    // The header sits at 0, the FAT at 512, the directory at 1024 and stream data from 1536;
    // fatEntry and directoryEntry depend on this order.
    return header + fatSector + directory + data;
}
/// Offsets into a compoundFile() result.
inline qsizetype fatEntry(int sector)
{
    return 512 + 4 * sector;
}
inline qsizetype directoryEntry(int index)
{
    return 1024 + 128 * index;
}

/// A ZIP archive of the given entries, deflated unless stored is set; zip64 writes every
/// size and offset in zip64 extra fields and a zip64 end record.
inline QByteArray zip(const QList<QPair<QString, QByteArray>> &entries, bool stored = false,
                      bool zip64 = false)
{
    QByteArray out;
    QByteArray central;
    for (const auto &[name, data] : entries) {
        QByteArray packed = data;
        if (!stored) {
            // Uses raw deflate (negative window bits, no zlib header), as ZIP method 8 expects;
            // the output is sized by deflateBound, so one Z_FINISH call completes.
            z_stream z{};
            deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
            packed.resize(qsizetype(deflateBound(&z, uLong(data.size()))));
            z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
            z.avail_in = uInt(data.size());
            z.next_out = reinterpret_cast<Bytef *>(packed.data());
            z.avail_out = uInt(packed.size());
            deflate(&z, Z_FINISH);
            packed.resize(qsizetype(z.total_out));
            deflateEnd(&z);
        }
        // The CRC covers the uncompressed data.
        const quint32 crc =
            quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
        const QByteArray utf8 = name.toUtf8();
        const quint16 method = stored ? 0 : 8;
        // The local header offset is taken before this entry's header is appended.
        const quint32 offset = quint32(out.size());
        // The zip64 extra field is tag 1 with 24 bytes (uncompressed size, compressed size,
        // offset) and goes only into the central record; the local header gets saturated sizes and
        // no extra field.
        const QByteArray extra = zip64 ? le16(1) + le16(24) + le64(quint64(data.size())) +
                                             le64(quint64(packed.size())) + le64(offset)
                                       : QByteArray();
        const quint32 saturated = 0xFFFFFFFF;
        // The local header needs version 45 under zip64 and 20 otherwise, and has zero flags and a
        // zero time and date.
        out += le32(0x04034b50) + le16(zip64 ? 45 : 20) + le16(0) + le16(method) + le32(0) +
               le32(crc) + le32(zip64 ? saturated : quint32(packed.size())) +
               le32(zip64 ? saturated : quint32(data.size())) + le16(quint16(utf8.size())) +
               le16(0) + utf8 + packed;
        // The central record adds version made by 45, zero comment, disk and attribute fields, and
        // the local offset, which is saturated under zip64.
        central += le32(0x02014b50) + le16(45) + le16(zip64 ? 45 : 20) + le16(0) + le16(method) +
                   le32(0) + le32(crc) + le32(zip64 ? saturated : quint32(packed.size())) +
                   le32(zip64 ? saturated : quint32(data.size())) + le16(quint16(utf8.size())) +
                   le16(quint16(extra.size())) + le16(0) + le16(0) + le16(0) + le32(0) +
                   le32(zip64 ? saturated : offset) + utf8 + extra;
    }
    const quint32 centralAt = quint32(out.size());
    out += central;
    if (zip64) {
        const quint64 recordAt = quint64(out.size());
        // Writes the zip64 end record, whose 44 counts the bytes after its size field, then a
        // locator holding its offset and one disk. The classic end record that follows saturates
        // its counts, size and offset.
        out += le32(0x06064b50) + le64(44) + le16(45) + le16(45) + le32(0) + le32(0) +
               le64(quint64(entries.size())) + le64(quint64(entries.size())) +
               le64(quint64(central.size())) + le64(centralAt);
        out += le32(0x07064b50) + le32(0) + le64(recordAt) + le32(1);
        out += le32(0x06054b50) + le16(0) + le16(0) + le16(0xFFFF) + le16(0xFFFF) +
               le32(0xFFFFFFFF) + le32(0xFFFFFFFF) + le16(0);
    } else {
        // Without zip64, entry counts and central size and offset go straight into the classic end
        // record.
        out += le32(0x06054b50) + le16(0) + le16(0) + le16(quint16(entries.size())) +
               le16(quint16(entries.size())) + le32(quint32(central.size())) + le32(centralAt) +
               le16(0);
    }
    return out;
}

// inner is inserted unescaped, so callers pass ready elements that use the declared prefixes.
inline QByteArray coreXml(const QByteArray &inner)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<cp:coreProperties "
           "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
           "xmlns:dcterms=\"http://purl.org/dc/terms/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">" +
           inner + "</cp:coreProperties>";
}
inline QByteArray appXml(const QByteArray &inner)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/"
           "extended-properties\">" +
           inner + "</Properties>";
}

} // namespace OfficeBuilder
