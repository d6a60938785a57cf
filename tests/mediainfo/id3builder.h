/*
 * Produces raw tag bytes for the audio reader tests. be32, le32 and syncsafe write 32-bit fields.
 * frame22, frame23 and frame24 wrap a body in the frame header of each ID3v2 version, and tag()
 * prepends the ten-byte ID3v2 header to the frames. Bodies come from text(), utf16Text() or
 * comment() and may pass through compress() or unsynchronise() before framing. id3v1() and
 * apeTag() build the fixed-layout tags; apeTag writes its footer after the items.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <zlib.h>

// Builds ID3v1, ID3v2 and APE tags byte by byte for the audio reader tests and fuzz corpora.
namespace Id3Builder {

inline QByteArray be32(quint32 v)
{
    QByteArray b(4, 0);
    b[0] = char(v >> 24);
    b[1] = char(v >> 16);
    b[2] = char(v >> 8);
    b[3] = char(v);
    return b;
}
inline QByteArray le32(quint32 v)
{
    QByteArray b(4, 0);
    b[0] = char(v);
    b[1] = char(v >> 8);
    b[2] = char(v >> 16);
    b[3] = char(v >> 24);
    return b;
}
// Keeps 7 bits per byte, so only values below 2^28 survive; 200 becomes 00 00 01 48.
inline QByteArray syncsafe(quint32 v)
{
    QByteArray b(4, 0);
    b[0] = char((v >> 21) & 0x7F);
    b[1] = char((v >> 14) & 0x7F);
    b[2] = char((v >> 7) & 0x7F);
    b[3] = char(v & 0x7F);
    return b;
}
/// A text body in encoding 0 (bytes as given) or 3 (UTF-8).
inline QByteArray text(const QByteArray &bytes, char encoding = 0)
{
    return QByteArray(1, encoding) + bytes;
}
// No terminator is added, and the encoding byte is written as given, so a test can pair any
// encoding byte with either byte order, with or without a byte order mark.
inline QByteArray utf16Text(const QString &s, bool bigEndian, bool bom, char encoding)
{
    QByteArray out(1, encoding);
    if (bom)
        out += bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
    for (const QChar c : s) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        out += bigEndian ? QByteArray(1, hi) + lo : QByteArray(1, lo) + hi;
    }
    return out;
}
// Writes encoding byte 0 and a three-letter language, then the description with its own zero byte,
// then the value.
inline QByteArray comment(const QByteArray &description, const QByteArray &value)
{
    return QByteArray(1, 0) + "eng" + description + '\0' + value;
}
inline QByteArray frame23(const QByteArray &id, const QByteArray &body, quint16 flags = 0)
{
    return id + be32(quint32(body.size())) + char(flags >> 8) + char(flags & 0xFF) + body;
}
// plainSize writes the size as a plain big-endian number instead of syncsafe; the two forms differ
// once the body reaches 128 bytes.
inline QByteArray frame24(const QByteArray &id, const QByteArray &body, quint16 flags = 0,
                          bool plainSize = false)
{
    const quint32 n = quint32(body.size());
    return id + (plainSize ? be32(n) : syncsafe(n)) + char(flags >> 8) + char(flags & 0xFF) + body;
}
// The ID takes three bytes, followed by a 24-bit big-endian size and no flags.
inline QByteArray frame22(const QByteArray &id, const QByteArray &body)
{
    const int n = body.size();
    return id + char(n >> 16) + char(n >> 8) + char(n) + body;
}
// Writes the revision as 0 and the flags byte as given; a non-negative size replaces the frames'
// length in the syncsafe size field.
inline QByteArray tag(int major, const QByteArray &frames, char flags = 0, qint64 size = -1)
{
    return QByteArray("ID3") + char(major) + char(0) + flags +
           syncsafe(quint32(size >= 0 ? size : frames.size())) + frames;
}
// Produces a zlib stream at level 9 in a buffer sized by compressBound, then cuts it to the length
// compress2 reports.
inline QByteArray compress(const QByteArray &data)
{
    uLongf length = compressBound(uLong(data.size()));
    QByteArray out(int(length), 0);
    compress2(reinterpret_cast<Bytef *>(out.data()), &length,
              reinterpret_cast<const Bytef *>(data.constData()), uLong(data.size()), 9);
    out.truncate(int(length));
    return out;
}
// Inserts a zero after each 0xFF that is last, or that is followed by a byte of 0xE0 or more or by
// zero: FF E0 becomes FF 00 E0, while FF 41 stays unchanged.
inline QByteArray unsynchronise(const QByteArray &in)
{
    QByteArray out;
    for (int i = 0; i < in.size(); ++i) {
        out += in[i];
        if (uchar(in[i]) == 0xFF &&
            (i + 1 == in.size() || uchar(in[i + 1]) >= 0xE0 || in[i + 1] == 0))
            out += '\0';
    }
    return out;
}
// Cuts or zero-pads s to exactly size bytes.
inline QByteArray slot(const QByteArray &s, int size)
{
    return s.left(size) + QByteArray(std::max(0, size - int(s.size())), '\0');
}
// A track of 0 or more selects the layout with 28 comment bytes, a zero and the track byte; a
// negative track keeps 30 comment bytes. Both layouts total 128 bytes.
inline QByteArray id3v1(const QByteArray &title, const QByteArray &artist, const QByteArray &album,
                        const QByteArray &year, const QByteArray &comment, int track, int genre)
{
    QByteArray out = "TAG" + slot(title, 30) + slot(artist, 30) + slot(album, 30) + slot(year, 4);
    if (track >= 0)
        out += slot(comment, 28) + char(0) + char(track);
    else
        out += slot(comment, 30);
    return out + char(genre);
}
// Writes the value size and zero flags as little-endian 32-bit numbers, then the key with a
// terminator, then the value without one.
inline QByteArray apeItem(const QByteArray &name, const QByteArray &value)
{
    return le32(quint32(value.size())) + le32(0) + name + '\0' + value;
}
// The default size counts the items plus the 32-byte footer but no header; the overrides let a
// test write a size or count that disagrees with the items.
inline QByteArray apeTag(const QList<QByteArray> &items, qint64 sizeOverride = -1,
                         qint64 countOverride = -1)
{
    QByteArray body;
    for (const QByteArray &item : items)
        body += item;
    const qint64 size = sizeOverride >= 0 ? sizeOverride : body.size() + 32;
    const qint64 count = countOverride >= 0 ? countOverride : items.size();
    return body + "APETAGEX" + le32(2000) + le32(quint32(size)) + le32(quint32(count)) + le32(0) +
           QByteArray(8, 0);
}

} // namespace Id3Builder
