/*
 * Reads ID3v2 tags of major versions 2 to 4 from a byte source and turns their frames into text.
 * readTag reads the first 64 KiB, checks the header and works out where the tag ends. A tag
 * unsynchronised as a whole (v2.2 and v2.3) is rebuilt in memory and handed to parseTag; any other
 * tag is wrapped in TagBytes and walked by parseFrames. parseFrames keeps only frames whose names
 * start with T or W and COMM frames, undoing per-frame unsynchronisation and zlib compression.
 * find, frameText and frameDescription then decode a kept frame, and the remaining functions turn
 * track and genre texts and numbers into values and names.
 */
#include "id3tag.h"

#include "core/textcodec.h"

#include <QHash>

#include <zlib.h>

#include <cstring>

namespace MediaInfo::Id3 {

namespace {

// Caps both a decompressed frame and the bytes read for a tag unsynchronised as a whole.
constexpr qint64 kMaxInflated = 16 * 1024 * 1024;
// Frames larger than this are pictures or blobs; their bytes are never read.
constexpr qint64 kMaxFrameRead = 1024 * 1024;
// Bytes read at once from the start of the file; frames inside are served from memory.
constexpr qint64 kHeadRead = 64 * 1024;

// Seven bits from each byte: bytes 00 00 02 01 give 2 << 7 | 1 = 257.
quint32 syncsafe(const uchar *p)
{
    return quint32(p[0] & 0x7F) << 21 | quint32(p[1] & 0x7F) << 14 | quint32(p[2] & 0x7F) << 7 |
           quint32(p[3] & 0x7F);
}

quint32 be32(const uchar *p)
{
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
}

// Drops a zero byte that follows 0xFF: FF 00 E0 becomes FF E0, while FF E0 stays as it is.
QByteArray removeUnsync(const QByteArray &in)
{
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        out += in[i];
        if (uchar(in[i]) == 0xFF && i + 1 < in.size() && in[i + 1] == 0)
            ++i;
    }
    return out;
}

std::optional<QByteArray> inflateCapped(const QByteArray &in, qint64 declared)
{
    // The declared size, if any, bounds the output but never beyond 16 MiB; the buffer starts at
    // the smaller of the cap and 64 KiB and doubles up to the cap. Example: declared 100 gives a
    // 100-byte buffer and at most 100 bytes out.
    const qint64 cap = std::min<qint64>(declared > 0 ? declared : kMaxInflated, kMaxInflated);
    QByteArray out(qsizetype(std::min<qint64>(cap, 64 * 1024)), Qt::Uninitialized);
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return std::nullopt;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    z.avail_in = uInt(in.size());
    qint64 done = 0;
    int rc = Z_OK;
    // Stops at the end of the stream, on an error, or once the cap is filled; reaching the cap
    // keeps the first cap bytes.
    while (rc == Z_OK && done < cap) {
        if (done == out.size())
            out.resize(qsizetype(std::min<qint64>(cap, qint64(out.size()) * 2)));
        z.next_out = reinterpret_cast<Bytef *>(out.data() + done);
        z.avail_out = uInt(out.size() - done);
        rc = inflate(&z, Z_NO_FLUSH);
        done = qint64(z.total_out);
        // Out of input before the stream's end: what was produced so far is kept.
        if (rc == Z_BUF_ERROR && z.avail_in == 0)
            break;
    }
    inflateEnd(&z);
    // Failing to initialise, or an error such as corrupt data, gives nullopt, and the caller drops
    // the frame.
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
        return std::nullopt;
    out.truncate(qsizetype(done));
    return out;
}

QByteArray v22Id(const QByteArray &id)
{
    // v2.2 frame names mapped to their four-character names; value gives an empty array for an
    // unknown name, which parseFrames skips.
    static const QHash<QByteArray, QByteArray> map = {
        {"TT1", "TIT1"}, {"TT2", "TIT2"}, {"TT3", "TIT3"}, {"TP1", "TPE1"}, {"TP2", "TPE2"},
        {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TAL", "TALB"}, {"TYE", "TYER"}, {"TCO", "TCON"},
        {"TRK", "TRCK"}, {"COM", "COMM"}, {"TCM", "TCOM"}, {"TCR", "TCOP"}, {"TEN", "TENC"},
        {"TXT", "TEXT"}, {"TKE", "TKEY"}, {"TLA", "TLAN"}, {"TLE", "TLEN"}, {"TBP", "TBPM"},
        {"TDY", "TDLY"}, {"TOT", "TOAL"}, {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOA", "TOPE"},
        {"TOR", "TORY"}, {"TPA", "TPOS"}, {"TPB", "TPUB"}, {"TRC", "TSRC"}, {"TSS", "TSSE"},
        {"TXX", "TXXX"}, {"TSI", "TSIZ"}, {"WCP", "WCOP"}, {"WAF", "WOAF"}, {"WAR", "WOAR"},
        {"WAS", "WOAS"}, {"WXX", "WXXX"}, {"TDA", "TDAT"}, {"TIM", "TIME"}, {"TRD", "TRDA"},
    };
    return map.value(id);
}

bool isIdByte(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

/// The bytes of the tag, read from the head where it holds them, else by ranged reads.
class TagBytes
{
public:
    // Keeps a reference to source, which must outlive this object; end bounds every range, whether
    // it is served from the head or from the source.
    TagBytes(const ByteSource &source, QByteArray head, qint64 end)
        : m_source(source)
        , m_head(std::move(head))
        , m_end(end)
    {
    }
    qint64 end() const { return m_end; }
    /// The bytes of a range the head holds, in place; nullptr otherwise.
    const uchar *peek(qint64 offset, qint64 length) const
    {
        // Every range that passes is inside the tag; the extra head check keeps the returned
        // pointer inside m_head.
        if (offset < 0 || length < 0 || offset > m_end || length > m_end - offset ||
            offset + length > m_head.size())
            return nullptr;
        return reinterpret_cast<const uchar *>(m_head.constData()) + offset;
    }
    std::optional<QByteArray> read(qint64 offset, qint64 length) const
    {
        if (offset < 0 || length < 0 || offset > m_end || length > m_end - offset)
            return std::nullopt;
        if (offset + length <= m_head.size())
            return m_head.mid(qsizetype(offset), qsizetype(length));
        auto bytes = m_source.read(offset, length);
        // A short read counts as failure, so callers never see fewer bytes than they asked for.
        if (!bytes || bytes->size() < length)
            return std::nullopt;
        return bytes;
    }

private:
    const ByteSource &m_source;
    QByteArray m_head;
    qint64 m_end;
};

/// Whether a frame header (or padding, or the tag's end) starts at position.
bool landsOnFrame(const TagBytes &bytes, qint64 position)
{
    // Landing exactly on the tag's end counts as a fit; fewer than four bytes left can only fit as
    // padding.
    if (position == bytes.end())
        return true;
    const qint64 length = std::min<qint64>(4, bytes.end() - position);
    if (const uchar *p = bytes.peek(position, length); p && length > 0) {
        if (p[0] == 0)
            return true;
        return length == 4 && isIdByte(char(p[0])) && isIdByte(char(p[1])) &&
               isIdByte(char(p[2])) && isIdByte(char(p[3]));
    }
    // Position is past the head: a ranged read decides, with the same rules as the in-place check.
    const auto id = bytes.read(position, length);
    if (!id || id->isEmpty())
        return false;
    if (id->at(0) == 0)
        return true; // padding
    if (id->size() < 4)
        return false;
    return isIdByte(id->at(0)) && isIdByte(id->at(1)) && isIdByte(id->at(2)) && isIdByte(id->at(3));
}

std::optional<Tag> parseFrames(const TagBytes &bytes, int major, qint64 start)
{
    Tag tag;
    tag.major = major;
    // Headers are 6 bytes in v2.2 (3-byte name, 3-byte size) and 10 bytes otherwise (4-byte name,
    // 4-byte size, 2 flag bytes).
    const int headerSize = major == 2 ? 6 : 10;
    qint64 pos = start;
    QByteArray headerCopy;
    while (pos + headerSize <= bytes.end()) {
        // Headers inside the head are looked at in place: a tag has dozens of frames.
        const uchar *h = bytes.peek(pos, headerSize);
        // headerCopy keeps the copied header alive, so h stays valid for the rest of this frame.
        if (!h) {
            const auto header = bytes.read(pos, headerSize);
            if (!header)
                break;
            headerCopy = *header;
            h = reinterpret_cast<const uchar *>(headerCopy.constData());
        }
        if (h[0] == 0)
            break; // padding
        const int idSize = major == 2 ? 3 : 4;
        for (int i = 0; i < idSize; ++i) {
            // A byte outside A–Z and 0–9 ends the walk; the frames found so far are returned.
            if (!isIdByte(char(h[i])))
                return tag;
        }
        QByteArray id;
        qint64 size = 0;
        quint16 flags = 0;
        if (major == 2) {
            size = qint64(h[3]) << 16 | qint64(h[4]) << 8 | h[5];
            id = v22Id(QByteArray(reinterpret_cast<const char *>(h), idSize));
        } else if (major == 3) {
            size = be32(h + 4);
            flags = quint16(h[8] << 8 | h[9]);
        } else {
            // The two readings differ when any size byte has its top bit set. Example: size bytes
            // 00 00 01 00 read as 128 syncsafe but 256 plain; when a frame starts at pos + 10 +
            // 256 and not at pos + 10 + 128, 256 is used.
            size = syncsafe(h + 4);
            const qint64 plain = be32(h + 4);
            // Some taggers write v2.4 sizes as plain numbers: take the one that lands on the
            // next frame.
            if (plain != size && !landsOnFrame(bytes, pos + 10 + size) &&
                landsOnFrame(bytes, pos + 10 + plain))
                size = plain;
            flags = quint16(h[8] << 8 | h[9]);
        }
        const qint64 body = pos + headerSize;
        // A frame running past the tag's end stops the walk.
        if (size > bytes.end() - body)
            break;
        // pos moves past every frame before it is filtered, so frames skipped below still advance
        // the walk.
        pos = body + size;
        if (major == 2 && id.isEmpty())
            continue; // a v2.2 frame without a v2.3 name
        const char *name = major == 2 ? id.constData() : reinterpret_cast<const char *>(h);
        // Only text (T…), URL (W…) and COMM frames are kept.
        const bool wanted = name[0] == 'T' || name[0] == 'W' || std::memcmp(name, "COMM", 4) == 0;
        if (!wanted)
            continue;
        if (major != 2)
            id = QByteArray(name, 4);
        bool compressed = false, encrypted = false, unsync = false;
        qint64 skip = 0, declared = 0;
        // skip counts the bytes that come before the frame's content, one or four for each flag
        // set; for v2.3 compression the four skipped bytes hold the decompressed size.
        if (major == 3) {
            compressed = flags & 0x0080;
            encrypted = flags & 0x0040;
            if (compressed)
                skip += 4;
            if (encrypted)
                skip += 1;
            if (flags & 0x0020)
                skip += 1;
        } else if (major == 4) {
            if (flags & 0x0040)
                skip += 1;
            compressed = flags & 0x0008;
            encrypted = flags & 0x0004;
            unsync = flags & 0x0002;
            if (flags & 0x0001)
                skip += 4;
        }
        // Encrypted frames, frames over 1 MiB and frames too short for their skipped bytes are
        // passed over, and the walk goes on.
        if (encrypted || size > kMaxFrameRead || skip > size)
            continue;
        auto data = bytes.read(body, size);
        // A failed read of a frame ends the walk, keeping the frames found so far.
        if (!data)
            break;
        if (major == 3 && compressed)
            declared = be32(reinterpret_cast<const uchar *>(data->constData()));
        // For v2.4 the four size bytes end where the skipped bytes end, after an optional one-byte
        // prefix.
        if (major == 4 && (flags & 0x0001))
            declared = syncsafe(reinterpret_cast<const uchar *>(data->constData() + skip - 4));
        QByteArray content = data->mid(qsizetype(skip));
        // Unsynchronisation is undone before decompressing, as the compressed bytes are what it
        // was applied to.
        if (unsync)
            content = removeUnsync(content);
        if (compressed) {
            // A frame that will not inflate is dropped; declared 0 lets it grow to the 16 MiB cap.
            auto inflated = inflateCapped(content, declared);
            if (!inflated)
                continue;
            content = *inflated;
        }
        tag.frames.append(Frame{id, content});
    }
    return tag;
}

/// A text of an encoding up to its terminator; pos moves past the terminator.
QString decodeString(const QByteArray &data, qsizetype &pos, int encoding)
{
    const bool wide = encoding == 1 || encoding == 2;
    qsizetype end = pos;
    if (wide) {
        // Encodings 1 and 2 end at a pair of zero bytes on an even step from pos; a last odd byte
        // with no terminator is left out of the text.
        while (end + 1 < data.size() && (data[end] != 0 || data[end + 1] != 0))
            end += 2;
    } else {
        while (end < data.size() && data[end] != 0)
            ++end;
    }
    const char *p = data.constData() + pos;
    // No terminator: the text runs to the end of data. Example: "ab\0cd" from pos 0 with encoding
    // 0 gives "ab" and moves pos to 3.
    const qsizetype length = std::max<qsizetype>(0, std::min(end, data.size()) - pos);
    QString text;
    switch (encoding) {
    case 1: {
        // A byte-order mark chooses the order; without one, little-endian as most writers do.
        if (length >= 2 && uchar(p[0]) == 0xFE && uchar(p[1]) == 0xFF)
            text = TextCodec::decodeUtf16Be(p + 2, length - 2);
        else if (length >= 2 && uchar(p[0]) == 0xFF && uchar(p[1]) == 0xFE)
            text = TextCodec::decodeUtf16Le(p + 2, length - 2);
        else
            text = TextCodec::decodeUtf16Le(p, length);
        break;
    }
    case 2:
        text = TextCodec::decodeUtf16Be(p, length);
        break;
    case 3:
        text = QString::fromUtf8(p, length);
        break;
    default:
        text = TextCodec::decode8Bit(p, length);
        break;
    }
    // pos never passes data.size(), so a following call decodes an empty text instead of reading
    // out of bounds.
    pos = std::min<qsizetype>(data.size(), end + (wide ? 2 : 1));
    return text;
}

} // namespace

std::optional<Tag> readTag(const ByteSource &source)
{
    const auto head = source.read(0, kHeadRead);
    if (!head || head->size() < 10 || !head->startsWith("ID3"))
        return std::nullopt;
    const auto *h = reinterpret_cast<const uchar *>(head->constData());
    const int major = h[3];
    const int flags = h[5];
    // Only major versions 2 to 4 are read, and each size byte must have its top bit clear.
    if (major < 2 || major > 4 || h[6] >= 0x80 || h[7] >= 0x80 || h[8] >= 0x80 || h[9] >= 0x80)
        return std::nullopt;
    const qint64 size = syncsafe(h + 6);
    // A tag larger than the file holds what the file has (the head's end tells that of most
    // tags without asking for the file's size).
    const qint64 end =
        10 + size <= head->size() ? 10 + size : std::min<qint64>(10 + size, source.size());
    // Compressed v2.2 tags give a tag with no frames rather than nullopt.
    if (major == 2 && (flags & 0x40))
        return Tag{major, {}}; // v2.2 compression has no defined scheme
    if ((flags & 0x80) && major < 4) {
        // Unsynchronised as a whole: only readable in one piece, so its size is capped.
        const auto whole = source.read(10, std::min<qint64>(end - 10, kMaxInflated));
        if (!whole)
            return std::nullopt;
        // The rebuilt tag keeps the original 10-byte header, followed by the body without its
        // unsynchronisation.
        QByteArray plain = QByteArray(reinterpret_cast<const char *>(h), 10) + removeUnsync(*whole);
        // The flag is cleared so parseTag does not send the tag back here; the size bytes become
        // 0x7F to pass the header check, and parseTag takes the array's length as the tag's end.
        plain[5] = char(flags & ~0x80);
        plain[6] = plain[7] = plain[8] = plain[9] = 0x7F;
        return parseTag(plain);
    }
    // The head as read, shared: ranges past the tag's end are refused by TagBytes anyway.
    TagBytes bytes(source, *head, end);
    qint64 start = 10;
    if (flags & 0x40) {
        const auto ext = bytes.read(10, 4);
        if (!ext)
            return Tag{major, {}};
        const auto *e = reinterpret_cast<const uchar *>(ext->constData());
        // v2.3 counts the extended header without its own 4 size bytes, hence 14; v2.4 counts
        // them, hence 10.
        start = major == 3 ? 14 + qint64(be32(e)) : 10 + qint64(syncsafe(e));
    }
    return parseFrames(bytes, major, start);
}

std::optional<Tag> parseTag(const QByteArray &bytes)
{
    if (bytes.size() < 10 || !bytes.startsWith("ID3"))
        return std::nullopt;
    const auto *h = reinterpret_cast<const uchar *>(bytes.constData());
    // A whole-tag unsynchronised v2.2 or v2.3 tag goes through readTag, which removes the
    // unsynchronisation and calls back here with the flag cleared, so the recursion ends.
    if (h[5] & 0x80 && h[3] < 4)
        return readTag(MemorySource(bytes));
    const int major = h[3];
    if (major < 2 || major > 4 || h[6] >= 0x80 || h[7] >= 0x80 || h[8] >= 0x80 || h[9] >= 0x80)
        return std::nullopt;
    // The end is the array's length and the head is the whole array, so every accepted range is
    // served from memory and the empty source is never read.
    const MemorySource none{QByteArray()};
    TagBytes tagBytes(none, bytes, bytes.size());
    qint64 start = 10;
    // A header shorter than 14 bytes ignores the extended-header flag and starts the frames at 10.
    if ((h[5] & 0x40) && bytes.size() >= 14)
        start = major == 3 ? 14 + qint64(be32(h + 10)) : 10 + qint64(syncsafe(h + 10));
    return parseFrames(tagBytes, major, start);
}

// First frame whose name matches exactly; the pointer points into tag.frames and is valid while
// tag is unchanged.
const Frame *find(const Tag &tag, const char *id)
{
    const qsizetype length = qsizetype(std::strlen(id));
    for (const Frame &frame : tag.frames) {
        if (frame.id.size() == length && std::memcmp(frame.id.constData(), id, size_t(length)) == 0)
            return &frame;
    }
    return nullptr;
}

QString frameText(const Frame &frame)
{
    const QByteArray &d = frame.data;
    // URL frames other than WXXX have no encoding byte: their text is the 8-bit bytes up to the
    // first zero.
    if (frame.id.startsWith('W') && frame.id != "WXXX") {
        qsizetype pos = 0;
        return decodeString(d, pos, 0);
    }
    if (d.isEmpty())
        return QString();
    // The first byte chooses the encoding; any value above 3 is read as 0.
    const int encoding = uchar(d[0]) <= 3 ? uchar(d[0]) : 0;
    qsizetype pos = 1;
    // COMM has three language bytes after the encoding byte.
    if (frame.id == "COMM")
        pos = 4; // language
    // These frames start with a description, which is skipped; the URL of WXXX is always 8-bit,
    // whatever its encoding byte says.
    if (frame.id == "COMM" || frame.id == "TXXX" || frame.id == "WXXX") {
        decodeString(d, pos, encoding);
        if (frame.id == "WXXX")
            return decodeString(d, pos, 0);
    }
    // A frame too short for its header bytes, e.g. a COMM of 2 bytes, gives an empty text.
    if (pos > d.size())
        return QString();
    return decodeString(d, pos, encoding);
}

QString frameDescription(const Frame &frame)
{
    const QByteArray &d = frame.data;
    // Only COMM, TXXX and WXXX have a description; every other frame, and an empty one, gives an
    // empty text.
    if (d.isEmpty() || (frame.id != "COMM" && frame.id != "TXXX" && frame.id != "WXXX"))
        return QString();
    const int encoding = uchar(d[0]) <= 3 ? uchar(d[0]) : 0;
    qsizetype pos = frame.id == "COMM" ? 4 : 1;
    if (pos > d.size())
        return QString();
    return decodeString(d, pos, encoding);
}

int trackNumber(const QString &text)
{
    // Leading spaces are skipped and digits are read up to the first other character, capped at
    // 1000000000: " 07/12" gives 7, and text without digits gives 0.
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    qint64 value = 0;
    bool any = false;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        value = std::min<qint64>(value * 10 + (text[i].unicode() - u'0'), 1000000000);
        ++i;
        any = true;
    }
    return any ? int(value) : 0;
}

int genreNumber(const QString &text)
{
    // 255 means no number. "(17)Rock" and "17" give 17, while "80s", "Rock" and "(" give 255;
    // digits are capped at 255, so "300" also gives 255.
    QStringView rest(text);
    bool bracket = false;
    if (rest.startsWith(u'(')) {
        rest = rest.mid(1);
        bracket = true;
    }
    qsizetype i = 0;
    qint64 value = 0;
    while (i < rest.size() && rest[i] >= u'0' && rest[i] <= u'9') {
        value = std::min<qint64>(value * 10 + (rest[i].unicode() - u'0'), 255);
        ++i;
    }
    if (i == 0)
        return 255;
    if (!bracket && i != rest.size())
        return 255; // a free text that starts with digits is not a number
    return int(value);
}

namespace {

// Genre names indexed by genre number: 0 is "Blues" and 17 is "Rock".
const char *const kGenres[kGenreCount] = {"Blues",
                                          "Classic Rock",
                                          "Country",
                                          "Dance",
                                          "Disco",
                                          "Funk",
                                          "Grunge",
                                          "Hip-Hop",
                                          "Jazz",
                                          "Metal",
                                          "New Age",
                                          "Oldies",
                                          "Other",
                                          "Pop",
                                          "R&B",
                                          "Rap",
                                          "Reggae",
                                          "Rock",
                                          "Techno",
                                          "Industrial",
                                          "Alternative",
                                          "Ska",
                                          "Death Metal",
                                          "Pranks",
                                          "Soundtrack",
                                          "Euro-Techno",
                                          "Ambient",
                                          "Trip-Hop",
                                          "Vocal",
                                          "Jazz+Funk",
                                          "Fusion",
                                          "Trance",
                                          "Classical",
                                          "Instrumental",
                                          "Acid",
                                          "House",
                                          "Game",
                                          "Sound Clip",
                                          "Gospel",
                                          "Noise",
                                          "AlternRock",
                                          "Bass",
                                          "Soul",
                                          "Punk",
                                          "Space",
                                          "Meditative",
                                          "Instrumental Pop",
                                          "Instrumental Rock",
                                          "Ethnic",
                                          "Gothic",
                                          "Darkwave",
                                          "Techno-Industrial",
                                          "Electronic",
                                          "Pop-Folk",
                                          "Eurodance",
                                          "Dream",
                                          "Southern Rock",
                                          "Comedy",
                                          "Cult",
                                          "Gangsta",
                                          "Top 40",
                                          "Christian Rap",
                                          "Pop/Funk",
                                          "Jungle",
                                          "Native American",
                                          "Cabaret",
                                          "New Wave",
                                          "Psychadelic",
                                          "Rave",
                                          "Showtunes",
                                          "Trailer",
                                          "Lo-Fi",
                                          "Tribal",
                                          "Acid Punk",
                                          "Acid Jazz",
                                          "Polka",
                                          "Retro",
                                          "Musical",
                                          "Rock & Roll",
                                          "Hard Rock",
                                          "Folk",
                                          "Folk/Rock",
                                          "National Folk",
                                          "Swing",
                                          "Fast-Fusion",
                                          "Bebob",
                                          "Latin",
                                          "Revival",
                                          "Celtic",
                                          "Bluegrass",
                                          "Avantgarde",
                                          "Gothic Rock",
                                          "Progressive Rock",
                                          "Psychedelic Rock",
                                          "Symphonic Rock",
                                          "Slow Rock",
                                          "Big Band",
                                          "Chorus",
                                          "Easy Listening",
                                          "Acoustic",
                                          "Humour",
                                          "Speech",
                                          "Chanson",
                                          "Opera",
                                          "Chamber Music",
                                          "Sonata",
                                          "Symphony",
                                          "Booty Bass",
                                          "Primus",
                                          "Porn Groove",
                                          "Satire",
                                          "Slow Jam",
                                          "Club",
                                          "Tango",
                                          "Samba",
                                          "Folklore",
                                          "Ballad",
                                          "Power Ballad",
                                          "Rhythmic Soul",
                                          "Freestyle",
                                          "Duet",
                                          "Punk Rock",
                                          "Drum Solo",
                                          "A Cappella",
                                          "Euro-House",
                                          "Dance Hall",
                                          "Goa",
                                          "Drum & Bass",
                                          "Club-House",
                                          "Hardcore",
                                          "Terror",
                                          "Indie",
                                          "BritPop",
                                          "Black Punk",
                                          "Polsk Punk",
                                          "Beat",
                                          "Christian Gangsta Rap",
                                          "Heavy Metal",
                                          "Black Metal",
                                          "Crossover",
                                          "Contemporary Christian",
                                          "Christian Rock",
                                          "Merengue",
                                          "Salsa",
                                          "Thrash Metal",
                                          "Anime",
                                          "JPop",
                                          "Synthpop"};

} // namespace

QString genreName(int number)
{
    // Numbers outside the table give "(Other)", not an empty text.
    if (number < 0 || number >= kGenreCount)
        return QStringLiteral("(Other)");
    return QString::fromLatin1(kGenres[number]);
}

QString apeGenreName(int number)
{
    // Outside the table this gives an empty text, unlike genreName; the listed numbers get other
    // spellings, e.g. 81 gives "Folk-Rock" where genreName gives "Folk/Rock".
    if (number < 0 || number >= kGenreCount)
        return QString();
    switch (number) {
    case 81:
        return QStringLiteral("Folk-Rock");
    case 84:
        return QStringLiteral("Fast Fusion");
    case 85:
        return QStringLiteral("Bebop");
    case 123:
        return QStringLiteral("Acapella");
    case 128:
        return QStringLiteral("Club House");
    case 133:
        return QStringLiteral("Black Punk");
    case 136:
        return QStringLiteral("Christian Gangsta");
    case 140:
        return QStringLiteral("Contemporary C");
    case 147:
        return QStringLiteral("SynthPop");
    default:
        return genreName(number);
    }
}

} // namespace MediaInfo::Id3
