/*
 * Reads the tags of ASF files into m_strTitle and its sibling fields, their m_id3v1 copies, and
 * m_frames keyed as "<ID3v2.XXXX>". ReadWma walks the objects inside the top-level header object.
 * It hands the content description, file properties and extended content objects, and metadata
 * library objects nested in a header extension, to their readers, each of which checks its own
 * bounds. storeValue gives each attribute its ID3v2 frame through attributeMap, and only extended
 * content fills the summary fields. ReadWma calls Clear first because the readers only insert.
 */
#include "wmainfo.h"

#include "core/platform/readonlyfile.h"
#include "mediainfo/id3tag.h"

#include <QLocale>

namespace MediaInfo {

namespace {

// GUIDs in their on-disk byte order.
const QByteArray kHeaderObject = QByteArray::fromHex("3026B2758E66CF11A6D900AA0062CE6C");
const QByteArray kContentDescription = QByteArray::fromHex("3326B2758E66CF11A6D900AA0062CE6C");
const QByteArray kFileProperties = QByteArray::fromHex("A1DCAB8C47A9CF118EE400C00C205365");
const QByteArray kExtendedContentDescription =
    QByteArray::fromHex("40A4D0D207E3D21197F000A0C95EA850");
const QByteArray kHeaderExtension = QByteArray::fromHex("B503BF5F2EA9CF118EE300C00C205365");
const QByteArray kMetadataLibrary = QByteArray::fromHex("94A9C44D8C4A8A4387E5D4C6F8A1EBFA");

// Value type numbers shared by extended content and metadata library entries. storeValue shows
// types 0 and 2 to 5 and drops type 1 and any other.
enum ValueType { Text = 0, Bytes = 1, Bool = 2, Dword = 3, Qword = 4, Word = 5 };

// Every object begins with a 16-byte GUID and an 8-byte little-endian size, and the size counts
// these 24 bytes too.
constexpr qint64 kObjectHeader = 24;

// Assembles size bytes from offset as little-endian, so bytes 34 12 give 0x1234, and size 0 gives
// 0. Nothing is bounds-checked, so callers must make sure the bytes exist.
quint64 le(const QByteArray &bytes, qsizetype offset, int size)
{
    quint64 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | uchar(bytes[offset + i]);
    return value;
}

/// A UTF-16LE string up to its first zero character, never past its stated byte length.
QString asfString(const QByteArray &bytes, qsizetype offset, qsizetype length)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData() + offset);
    QString text;
    text.reserve(length / 2);
    // length counts bytes, so an odd final byte is dropped.
    for (qsizetype i = 0; i + 1 < length; i += 2) {
        const char16_t c = char16_t(p[i] | p[i + 1] << 8);
        if (c == 0)
            break;
        text.append(QChar(c));
    }
    return text;
}

// Shows whole seconds only and leaves hours out under an hour. For example, 2000000000 units are
// 200 s, shown as "03:20"; 1234567890000 units are 123456 s, shown as "34:17:36".
QString durationText(qint64 hundredNanoseconds)
{
    const qint64 total = hundredNanoseconds / 10000000;
    const qint64 hours = total / 3600, minutes = total / 60 % 60, seconds = total % 60;
    if (hours == 0)
        return QString::asprintf("%02lld:%02lld", minutes, seconds);
    return QString::asprintf("%02lld:%02lld:%02lld", hours, minutes, seconds);
}

/// A file time (100 ns units since 1601) in the locale's short form, local time.
QString fileTimeText(quint64 fileTime)
{
    constexpr qint64 kUnixEpoch = 116444736000000000LL;
    // A value above the qint64 range would turn negative when cast, so it gives an empty text, as
    // does a date that Qt cannot hold.
    if (fileTime > quint64(std::numeric_limits<qint64>::max()))
        return QString();
    const qint64 msecs = (qint64(fileTime) - kUnixEpoch) / 10000;
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
    if (!utc.isValid())
        return QString();
    return QLocale().toString(utc.toLocalTime(), QLocale::ShortFormat);
}

} // namespace

CWmaInfo::CWmaInfo()
{
    GetExtensions().setIfEmpty(
        {QStringLiteral("wma"), QStringLiteral("wmv"), QStringLiteral("asf")});
}

ClassList &CWmaInfo::GetExtensions() const
{
    // A function-local static: one list is shared by all CWmaInfo objects.
    static ClassList list;
    return list;
}

// Maps attribute names, compared with case, to ID3v2 frame ids. For example, WM/AlbumTitle is
// stored as <ID3v2.TALB>.
const QHash<QString, QByteArray> &CWmaInfo::attributeMap()
{
    static const QHash<QString, QByteArray> map = {
        {QStringLiteral("Description"), "COMM"},
        {QStringLiteral("WM/AlbumTitle"), "TALB"},
        {QStringLiteral("WM/BeatsPerMinute"), "TBPM"},
        {QStringLiteral("WM/Composer"), "TCOM"},
        {QStringLiteral("WM/Genre"), "TCON"},
        {QStringLiteral("Copyright"), "TCOP"},
        {QStringLiteral("WM/EncodingTime"), "TDEN"},
        {QStringLiteral("WM/PlaylistDelay"), "TDLY"},
        {QStringLiteral("WM/EncodedBy"), "TENC"},
        {QStringLiteral("WM/Writer"), "TEXT"},
        {QStringLiteral("WM/ContentGroupDescription"), "TIT1"},
        {QStringLiteral("Title"), "TIT2"},
        {QStringLiteral("WM/SubTitle"), "TIT3"},
        {QStringLiteral("WM/InitialKey"), "TKEY"},
        {QStringLiteral("WM/Language"), "TLAN"},
        {QStringLiteral("Duration"), "TLEN"},
        {QStringLiteral("WM/Mood"), "TMOO"},
        {QStringLiteral("WM/OriginalAlbumTitle"), "TOAL"},
        {QStringLiteral("WM/OriginalFilename"), "TOFN"},
        {QStringLiteral("WM/OriginalLyricist"), "TOLY"},
        {QStringLiteral("WM/OriginalArtist"), "TOPE"},
        {QStringLiteral("WM/OriginalReleaseYear"), "TORY"},
        {QStringLiteral("Author"), "TPE1"},
        {QStringLiteral("WM/AlbumArtist"), "TPE2"},
        {QStringLiteral("WM/Conductor"), "TPE3"},
        {QStringLiteral("WM/ModifiedBy"), "TPE4"},
        {QStringLiteral("WM/PartOfSet"), "TPOS"},
        {QStringLiteral("WM/Publisher"), "TPUB"},
        {QStringLiteral("WM/TrackNumber"), "TRCK"},
        {QStringLiteral("WM/RadioStationName"), "TRSN"},
        {QStringLiteral("WM/RadioStationOwner"), "TRSO"},
        {QStringLiteral("FileSize"), "TSIZ"},
        {QStringLiteral("WM/AlbumSortOrder"), "TSOA"},
        {QStringLiteral("WM/ArtistSortOrder"), "TSOP"},
        {QStringLiteral("WM/TitleSortOrder"), "TSOT"},
        {QStringLiteral("WM/ISRC"), "TSRC"},
        {QStringLiteral("WM/EncodingSettings"), "TSSE"},
        {QStringLiteral("WM/SetSubTitle"), "TSST"},
        {QStringLiteral("WM/Text"), "TXXX"},
        {QStringLiteral("WM/Year"), "TYER"},
        {QStringLiteral("CopyrightURL"), "WCOP"},
        {QStringLiteral("WM/AudioFileURL"), "WOAF"},
        {QStringLiteral("WM/AuthorURL"), "WOAR"},
        {QStringLiteral("WM/AudioSourceURL"), "WOAS"},
        {QStringLiteral("WM/UserWebURL"), "WXXX"},
    };
    return map;
}

int CWmaInfo::Read(const QString &path)
{
    // Returns 0 when IsSupported rejects the path or the file cannot be opened; otherwise it
    // returns ReadWma's result.
    if (!IsSupported(path, GetExtensions().get()))
        return 0;
    auto file = Platform::ReadOnlyFile::open(path);
    if (!file)
        return 0;
    return ReadWma(FileSource(std::move(*file)));
}

int CWmaInfo::ReadWma(const ByteSource &source)
{
    Clear();
    // The first 30 bytes hold the header GUID, the 8-byte header size at 16, the 4-byte object
    // count at 24, and 2 bytes that are not read.
    const auto head = source.read(0, 30);
    if (!head || head->size() < 30 || !head->startsWith(kHeaderObject))
        return 0;
    const quint64 headerSize = le(*head, 16, 8);
    if (headerSize <= 30)
        return 0;
    const quint64 count = le(*head, 24, 4);
    // The walk stays inside both the stated header and the file: a header size larger than the
    // file is cut to the file size.
    const qint64 end = qint64(std::min<quint64>(headerSize, quint64(source.size())));
    qint64 start = 30;
    // The walk ends after count objects, or when no full object head fits before end. For example,
    // a count of 5 with only two objects present stops after two.
    for (quint64 i = 0; i < count && start + kObjectHeader <= end; ++i) {
        const auto objectHead = source.read(start, kObjectHeader);
        if (!objectHead || objectHead->size() < kObjectHeader)
            break;
        const quint64 size = le(*objectHead, 16, 8);
        // A size that cannot hold its own header, or runs past the header, ends the walk.
        if (size < quint64(kObjectHeader) || size > quint64(end - start))
            break;
        const QByteArray guid = objectHead->left(16);
        const qint64 contentStart = start + kObjectHeader;
        const qint64 contentSize = qint64(size) - kObjectHeader;
        // The header extension is read piece by piece from the source, so kMaxObjectSize does not
        // limit it. The other three known objects are read whole, and only up to that size.
        if (guid == kHeaderExtension) {
            readHeaderExtension(source, contentStart, start + qint64(size));
        } else if (contentSize <= kMaxObjectSize &&
                   (guid == kContentDescription || guid == kFileProperties ||
                    guid == kExtendedContentDescription)) {
            const auto content = source.read(contentStart, contentSize);
            // A short read skips the object, but the walk goes on to the next one.
            if (content && content->size() == contentSize) {
                if (guid == kContentDescription)
                    readContentDescription(*content);
                else if (guid == kFileProperties)
                    readFileProperties(*content);
                else
                    readExtendedContent(*content);
            }
        }
        start += qint64(size);
    }
    // Reached with any valid header, even when no known object was found.
    m_bHasTag = true;
    return 1;
}

void CWmaInfo::readContentDescription(const QByteArray &content)
{
    if (content.size() < 10)
        return;
    qint64 lengths[4];
    qint64 total = 10;
    for (int i = 0; i < 4; ++i) {
        lengths[i] = qint64(le(content, i * 2, 2));
        total += lengths[i];
    }
    // For example, lengths 10, 8, 0 and 4 give a total of 32, so content shorter than 32 bytes
    // sets nothing.
    if (total > content.size())
        return;
    QString strings[4];
    qsizetype offset = 10;
    for (int i = 0; i < 4; ++i) {
        strings[i] = asfString(content, offset, lengths[i]);
        offset += lengths[i];
    }
    m_strTitle = m_id3v1.m_strTitle = strings[0];
    m_strArtist = m_id3v1.m_strArtist = strings[1];
    m_strComment = m_id3v1.m_strComment = strings[3];
    m_frames.insert(QStringLiteral("<ID3v2.TIT2>"), strings[0]);
    m_frames.insert(QStringLiteral("<ID3v2.TPE1>"), strings[1]);
    m_frames.insert(QStringLiteral("<ID3v2.TCOP>"), strings[2]);
    m_frames.insert(QStringLiteral("<ID3v2.COMM>"), strings[3]);
}

void CWmaInfo::readFileProperties(const QByteArray &content)
{
    // file id 16, file size 8, creation date 8, packets 8, play 8, send 8, preroll 8, flags 4
    if (content.size() < 68)
        return;
    // play and the duration are in 100 ns units and preroll is in milliseconds, hence the factor
    // of 10000.
    const quint64 fileSize = le(content, 16, 8);
    const quint64 play = le(content, 40, 8);
    const quint64 preroll = le(content, 56, 8);
    const quint32 flags = quint32(le(content, 64, 4));
    qint64 duration = 0;
    // With bit 0 of flags set, or play not above the preroll, the duration stays 0 and is shown as
    // "00:00".
    if (!(flags & 1)) {
        // The clamp keeps preroll * 10000 from overflowing; a clamped preroll leaves no duration.
        const qint64 prerollUnits = preroll > quint64(std::numeric_limits<qint64>::max() / 10000)
                                        ? std::numeric_limits<qint64>::max()
                                        : qint64(preroll) * 10000;
        if (play <= quint64(std::numeric_limits<qint64>::max()) && qint64(play) > prerollUnits)
            duration = qint64(play) - prerollUnits;
    }
    m_frames.insert(QStringLiteral("<ID3v2.TLEN>"), durationText(duration));
    m_frames.insert(QStringLiteral("<ID3v2.TSIZ>"), QString::number(qint64(fileSize)));
}

void CWmaInfo::readExtendedContent(const QByteArray &content)
{
    if (content.size() < 2)
        return;
    // Each entry holds a 2-byte name length, the UTF-16LE name, a 2-byte type, a 2-byte value
    // length and the value. The first entry that runs past the content ends the list, keeping the
    // entries before it.
    const quint64 count = le(content, 0, 2);
    qsizetype pos = 2;
    for (quint64 i = 0; i < count; ++i) {
        if (content.size() - pos < 2)
            return;
        const qsizetype nameLength = qsizetype(le(content, pos, 2));
        // Checks the name together with the four bytes of type and value length.
        if (content.size() - pos - 2 < nameLength + 4)
            return;
        const QString name = asfString(content, pos + 2, nameLength);
        pos += 2 + nameLength;
        const int type = int(le(content, pos, 2));
        const qsizetype valueLength = qsizetype(le(content, pos + 2, 2));
        pos += 4;
        if (content.size() - pos < valueLength)
            return;
        storeValue(name, type, content.mid(pos, valueLength), true);
        pos += valueLength;
    }
}

void CWmaInfo::readHeaderExtension(const ByteSource &source, qint64 start, qint64 end)
{
    // reserved GUID 16, reserved 2, data size 4, then nested objects
    qint64 pos = start + 22;
    // Ends at the first nested object with a short head or a bad size; objects other than the
    // metadata library are stepped over.
    while (pos + kObjectHeader <= end) {
        const auto objectHead = source.read(pos, kObjectHeader);
        if (!objectHead || objectHead->size() < kObjectHeader)
            return;
        const quint64 size = le(*objectHead, 16, 8);
        if (size < quint64(kObjectHeader) || size > quint64(end - pos))
            return;
        const qint64 contentSize = qint64(size) - kObjectHeader;
        if (objectHead->startsWith(kMetadataLibrary) && contentSize <= kMaxObjectSize) {
            const auto content = source.read(pos + kObjectHeader, contentSize);
            if (content && content->size() == contentSize)
                readMetadataLibrary(*content);
        }
        pos += qint64(size);
    }
}

void CWmaInfo::readMetadataLibrary(const QByteArray &content)
{
    if (content.size() < 2)
        return;
    const quint64 count = le(content, 0, 2);
    qsizetype pos = 2;
    for (quint64 i = 0; i < count; ++i) {
        // language 2, stream 2, name length 2, type 2, data length 4
        if (content.size() - pos < 12)
            return;
        // Each record has a 12-byte head, then the name, then the data.
        const qint64 nameLength = qint64(le(content, pos + 4, 2));
        const int type = int(le(content, pos + 6, 2));
        // All 32 bits: cover art goes here precisely because it passes 64 KiB.
        const qint64 dataLength = qint64(le(content, pos + 8, 4));
        pos += 12;
        // One length comes from 16 bits and the other from 32, so their sum cannot overflow
        // qint64.
        if (content.size() - pos < nameLength + dataLength)
            return;
        const QString name = asfString(content, pos, qsizetype(nameLength));
        // false: these values reach m_frames only, never the summary fields.
        storeValue(name, type, content.mid(pos + qsizetype(nameLength), qsizetype(dataLength)),
                   false);
        pos += qsizetype(nameLength + dataLength);
    }
}

void CWmaInfo::storeValue(const QString &name, int type, const QByteArray &value, bool extended)
{
    // Reads at most size bytes, and fewer when the value is shorter, so a 2-byte boolean reads 2
    // bytes and an empty value reads as 0.
    const auto number = [&](int size) {
        return le(value, 0, int(std::min<qsizetype>(size, value.size())));
    };
    const auto mapped = attributeMap().constFind(name);
    QString text;
    bool stored = true;
    switch (type) {
    case Text:
        text = asfString(value, 0, value.size());
        break;
    case Bool:
        text = number(4) ? QStringLiteral("True") : QStringLiteral("False");
        break;
    case Dword:
        // Shown signed, so bytes FF FF FF FF give "-1".
        text = QString::number(qint32(quint32(number(4))));
        break;
    case Word:
        // Shown unsigned, so bytes FF FF give "65535".
        text = QString::number(qint32(quint16(number(2))));
        break;
    case Qword:
        text = QString::number(qint64(number(8)));
        // Only extended content shows WM/EncodingTime as a date; the same attribute from the
        // metadata library stays a number.
        if (name == u"WM/EncodingTime" && extended)
            text = fileTimeText(number(8));
        break;
    default:
        stored = false;
    }
    // Any other type stores no frame, and a name missing from attributeMap gets no frame but can
    // still fill the summary fields below.
    if (stored && mapped != attributeMap().constEnd())
        m_frames.insert(QStringLiteral("<ID3v2.") + QLatin1String(*mapped) + u'>', text);
    if (!extended)
        return;
    if (type == Text) {
        // Author and Title fill only empty fields, so a content description read earlier is kept;
        // album, genre and year always replace.
        if (name == u"Author" && m_strArtist.isEmpty()) {
            m_strArtist = m_id3v1.m_strArtist = text;
        } else if (name == u"Title" && m_strTitle.isEmpty()) {
            m_strTitle = m_id3v1.m_strTitle = text;
        } else if (name == u"WM/AlbumTitle") {
            m_strAlbum = m_id3v1.m_strAlbum = text;
        } else if (name == u"WM/Genre") {
            m_strGenre = m_id3v1.m_strGenre = text;
        } else if (name == u"WM/Year") {
            m_strYear = m_id3v1.m_strYear = text;
        } else if (name == u"WM/TrackNumber" || name == u"WM/Track") {
            // Most writers store the number as text ("1", "6/15"): its leading integer counts.
            bool digits = false;
            for (const QChar c : std::as_const(text)) {
                // Leading spaces are skipped and the first other character decides. "6/15" and "
                // 12" count, while "x5" or an empty text leaves the track unchanged.
                if (c.isSpace() && !digits)
                    continue;
                digits = c >= u'0' && c <= u'9';
                break;
            }
            if (digits) {
                // WM/Track is taken as one higher than its stored value, both as text here and as
                // a number below.
                const int track = Id3::trackNumber(text) + (name == u"WM/Track" ? 1 : 0);
                m_nTrack = m_id3v1.m_nTrack = track;
            }
        }
    } else if (type == Dword) {
        // Dword numbers need no parsing; types other than text and Dword set no track.
        const qint32 value32 = qint32(quint32(number(4)));
        if (name == u"WM/TrackNumber")
            m_nTrack = m_id3v1.m_nTrack = value32;
        else if (name == u"WM/Track")
            m_nTrack = m_id3v1.m_nTrack = value32 + 1;
    }
}

} // namespace MediaInfo
