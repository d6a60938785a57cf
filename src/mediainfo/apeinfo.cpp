/*
 * Reads the tag at the end of an APE or Musepack file into the ID3v1-shaped fields: an ID3v1
 * record in the last 128 bytes if one is there, otherwise an APE tag whose 32-byte APETAGEX footer
 * ends the file. Either kind first fills one map of raw item bytes keyed by lower-case name, and a
 * single decoding step then turns Title, Artist, Album, Year, Comment, Track and Genre from that
 * map into a CID3v1 record.
 */
#include "apeinfo.h"

#include "core/platform/readonlyfile.h"
#include "core/textcodec.h"
#include "mediainfo/id3tag.h"

#include <QHash>

#include <cstring>

namespace MediaInfo {

namespace {

// Little-endian: bytes 20 00 00 00 give 32.
quint32 le32(const char *p)
{
    const auto *u = reinterpret_cast<const uchar *>(p);
    return quint32(u[3]) << 24 | quint32(u[2]) << 16 | quint32(u[1]) << 8 | u[0];
}

/// An ID3v1 slot for the APE reader: trailing blanks and zero bytes removed.
QByteArray slotBytes(const QByteArray &tag, int offset, int size)
{
    // Example: "Abc" followed by two blanks and two zero bytes becomes "Abc"; a slot of only
    // blanks and zeros becomes empty and is then dropped by setItem.
    QByteArray bytes = tag.mid(offset, size);
    while (!bytes.isEmpty() && (bytes.endsWith(' ') || bytes.endsWith('\0')))
        bytes.chop(1);
    return bytes;
}

} // namespace

CApeInfo::CApeInfo()
{
    // Sets the default extensions only while the shared list is empty.
    GetExtensions().setIfEmpty(
        {QStringLiteral("ape"), QStringLiteral("mpc"), QStringLiteral("mp")});
}

ClassList &CApeInfo::GetExtensions() const
{
    // One list shared by every instance.
    static ClassList list;
    return list;
}

int CApeInfo::Read(const QString &path)
{
    if (!IsSupported(path, GetExtensions().get()))
        return 0;
    // Read-only: opening for writing would tell every watcher the file changed.
    auto file = openFile(path);
    if (!file)
        return 0;
    return ReadApe(FileSource(std::move(*file)));
}

int CApeInfo::ReadApe(const ByteSource &source)
{
    // Clearing first means a failed read keeps no values from a previous file.
    Clear();
    const qint64 size = source.size();
    QHash<QString, QByteArray> items; // names in lower case
    // Empty values are skipped, so the map holds only items with content; a later item with the
    // same lower-case name replaces an earlier one.
    const auto setItem = [&](const char *name, const QByteArray &value) {
        if (!value.isEmpty())
            items.insert(QString::fromLatin1(name).toLower(), value);
    };
    bool id3v1 = false;
    // With at least 131 bytes the three bytes before the record are read too: "TAG" preceded by
    // "APE" is the middle of an APETAGEX marker starting 131 bytes from the end, not an ID3v1
    // record.
    if (size >= 131) {
        const auto tail = source.read(size - 131, 131);
        if (tail && tail->size() == 131 && tail->mid(3, 3) == "TAG" && !tail->startsWith("APE")) {
            id3v1 = true;
            // Drops those three bytes so the offsets below match the short-file branch: title at
            // 3, artist 33, album 63, year 93, comment 97, track byte 126, genre byte 127.
            const QByteArray tag = tail->mid(3);
            setItem("Title", slotBytes(tag, 3, 30));
            setItem("Artist", slotBytes(tag, 33, 30));
            setItem("Album", slotBytes(tag, 63, 30));
            setItem("Year", slotBytes(tag, 93, 4));
            setItem("Comment", slotBytes(tag, 97, 28));
            // The track is never empty: a zero byte is stored as "0".
            setItem("Track", QByteArray::number(uchar(tag[126])));
            const int genre = uchar(tag[127]);
            // Genre bytes past the known list become the text Undefined, which later matches no
            // name and so ends as genre 255.
            setItem("Genre", genre >= Id3::kGenreCount ? QByteArray("Undefined")
                                                       : Id3::apeGenreName(genre).toLatin1());
        }
    } else if (size >= 128) {
        // Files of 128 to 130 bytes can only hold the bare ID3v1 record.
        const auto tail = source.read(size - 128, 128);
        if (tail && tail->startsWith("TAG")) {
            id3v1 = true;
            setItem("Title", slotBytes(*tail, 3, 30));
            setItem("Artist", slotBytes(*tail, 33, 30));
            setItem("Album", slotBytes(*tail, 63, 30));
            setItem("Year", slotBytes(*tail, 93, 4));
            setItem("Comment", slotBytes(*tail, 97, 28));
            setItem("Track", QByteArray::number(uchar(tail->at(126))));
            const int genre = uchar(tail->at(127));
            setItem("Genre", genre >= Id3::kGenreCount ? QByteArray("Undefined")
                                                       : Id3::apeGenreName(genre).toLatin1());
        }
    }
    // The APE tag is looked for only when no ID3v1 record was found.
    if (!id3v1 && size >= 32) {
        const auto footer = source.read(size - 32, 32);
        if (footer && footer->size() == 32 && footer->startsWith("APETAGEX")) {
            // The size field at offset 12 counts the items and this footer; the item count is at
            // offset 16.
            const qint64 tagSize = le32(footer->constData() + 12);
            const qint64 count = le32(footer->constData() + 16);
            // The tag holds its own 32-byte footer and lies inside the file.
            if (count <= 65536 && tagSize >= 32 && tagSize <= kMaxTagSize && tagSize <= size) {
                // The items are the tagSize - 32 bytes just before the footer; a short read
                // abandons the whole APE tag.
                const auto body = source.read(size - tagSize, tagSize - 32);
                if (body && body->size() == tagSize - 32) {
                    const QByteArray &b = *body;
                    qint64 pos = 0;
                    // Each item is a 4-byte value length, 4 skipped bytes, a NUL-ended name and
                    // the value; a missing NUL or a value longer than what remains stops parsing
                    // but keeps the items already read.
                    for (qint64 i = 0; i < count && pos + 8 < b.size(); ++i) {
                        const qint64 valueSize = le32(b.constData() + pos);
                        const qint64 nameStart = pos + 8;
                        const qsizetype nameEnd = b.indexOf('\0', qsizetype(nameStart));
                        if (nameEnd < 0)
                            break;
                        const qint64 valueStart = nameEnd + 1;
                        if (valueSize > b.size() - valueStart)
                            break;
                        const QString name = QString::fromLatin1(b.constData() + nameStart,
                                                                 qsizetype(nameEnd - nameStart))
                                                 .toLower();
                        items.insert(name, b.mid(qsizetype(valueStart), qsizetype(valueSize)));
                        // Example: value length 5 at pos 0 with name "title" puts the NUL at 13,
                        // the value at bytes 14 to 18 and the next item at 19.
                        pos = valueStart + valueSize;
                    }
                }
            }
        }
    }
    // Nothing found clears again so the reader reports no tag at all.
    if (items.isEmpty()) {
        Clear();
        return 0;
    }
    const auto text = [&](const char *name) {
        // Each value is cut to 2048 bytes and at its first NUL before 8-bit decoding; a missing
        // item decodes to an empty string.
        const QByteArray value = items.value(QString::fromLatin1(name).toLower()).left(2048);
        return TextCodec::decode8Bit(value.constData(),
                                     qsizetype(qstrnlen(value.constData(), size_t(value.size()))));
    };
    // Only the low 8 bits of the parsed track are kept, the range an ID3v1 track byte holds.
    const int track = Id3::trackNumber(text("Track")) & 0xFF;
    int genre = 255;
    const QString genreText = text("Genre");
    // The genre text is matched case-insensitively against the known names; no match or no text
    // leaves 255.
    for (int i = 0; i < Id3::kGenreCount && !genreText.isEmpty(); ++i) {
        if (genreText.compare(Id3::apeGenreName(i), Qt::CaseInsensitive) == 0) {
            genre = i;
            break;
        }
    }
    CID3v1 record;
    record.m_strTitle = text("Title");
    record.m_strArtist = text("Artist");
    record.m_strAlbum = text("Album");
    record.m_strYear = text("Year");
    record.m_strComment = text("Comment");
    record.m_nTrack = track;
    record.m_strGenre = Id3::genreName(genre);
    // The record becomes both this object's own CID3v1 part and m_id3v1; m_bHasV1 tells whether it
    // came from an ID3v1 record rather than an APE tag.
    static_cast<CID3v1 &>(*this) = record;
    m_id3v1 = record;
    m_bHasV1 = id3v1;
    m_bHasTag = true;
    return 1;
}

} // namespace MediaInfo
