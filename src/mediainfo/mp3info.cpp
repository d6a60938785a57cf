/*
 * Reads ID3 tags from MP3 files into CMp3Info's three views. Read checks the extension and opens
 * the file, then ReadMp3 clears every value and asks Id3::readTag for an ID3v2 tag. When there is
 * one, chosen frames fill the combined CID3v1 base record, and each frame whose id is in frameIds
 * goes into the frame map under "<ID3v2.id>". Only when there is no ID3v2 tag are the last 128
 * bytes checked for an ID3v1 "TAG" block, which fills m_id3v1 and then the combined record.
 * GetTagValue serves "<ID3.x>" from the combined record, "<ID3v1.x>" from m_id3v1, and any other
 * name from the frame map.
 */
#include "mp3info.h"

#include "core/platform/readonlyfile.h"
#include "core/textcodec.h"
#include "mediainfo/id3tag.h"

#include <QHash>

#include <optional>
#include <vector>

namespace MediaInfo {

namespace {

// Only 0 to 9 get a leading zero: 7 gives "07", 12 gives "12", and the unset track -1 stays "-1".
QString trackText(int track)
{
    // "%02d" without the cost of a printf: every item's column asks for it.
    const QString digits = QString::number(track);
    return track >= 0 && track < 10 ? u'0' + digits : digits;
}

/// An ID3v1 slot: its bytes up to the first zero byte, trailing blanks removed.
QString slotText(const QByteArray &tag, int offset, int size)
{
    const char *p = tag.constData() + offset;
    // qstrnlen stops at the first zero byte or after size bytes, so a slot filled to its end
    // without a terminator stays within the slot.
    const qsizetype length = qsizetype(qstrnlen(p, size_t(size)));
    QString text = TextCodec::decode8Bit(p, length);
    while (text.endsWith(u' '))
        text.chop(1);
    return text;
}

// TLEN holds milliseconds as text; text that does not parse gives 0 and so "00:00". For example,
// "185000" gives 185 s, which is "03:05", and "3725000" gives 3725 s, which is "01:02:05".
QString lengthText(const QString &milliseconds)
{
    const qint64 total = milliseconds.trimmed().toLongLong() / 1000;
    const qint64 hours = total / 3600, minutes = total / 60 % 60, seconds = total % 60;
    if (hours == 0)
        return QString::asprintf("%02lld:%02lld", minutes, seconds);
    return QString::asprintf("%02lld:%02lld:%02lld", hours, minutes, seconds);
}

} // namespace

void FrameMap::insert(const QString &name, const QString &value)
{
    // Linear search, which is cheap for the few frames a file has; a repeated name keeps its first
    // position but takes the later value.
    for (auto &entry : m_entries) {
        if (entry.first == name) {
            entry.second = value;
            return;
        }
    }
    m_entries.emplace_back(name, value);
}

QString FrameMap::value(const QString &name) const
{
    for (const auto &entry : m_entries) {
        if (entry.first == name)
            return entry.second;
    }
    return QString();
}

// setIfEmpty leaves an extension list that is already set untouched, so a later instance does not
// reset it; Clear sets the track to -1.
CMp3Info::CMp3Info()
{
    GetExtensions().setIfEmpty({QStringLiteral("mp3")});
    Clear();
}

ClassList &CMp3Info::GetExtensions() const
{
    static ClassList list;
    return list;
}

ClassList &CMp3Info::GetTagList() const
{
    static ClassList list; // shared by every audio reader
    return list;
}

const QList<QByteArray> &CMp3Info::frameIds()
{
    // TDRC is read for the year but is not in this list, so it never reaches the frame map.
    static const QList<QByteArray> ids = {
        "COMM", "TALB", "TBPM", "TCOM", "TCON", "TCOP", "TDEN", "TDLY", "TENC",
        "TEXT", "TIT1", "TIT2", "TIT3", "TKEY", "TLAN", "TLEN", "TMOO", "TOAL",
        "TOFN", "TOLY", "TOPE", "TORY", "TPE1", "TPE2", "TPE3", "TPE4", "TPOS",
        "TPUB", "TRCK", "TRSN", "TRSO", "TSIZ", "TSOA", "TSOP", "TSOT", "TSRC",
        "TSSE", "TSST", "TXXX", "TYER", "WCOP", "WOAF", "WOAR", "WOAS", "WXXX"};
    return ids;
}

void CMp3Info::Clear()
{
    CMediaInfo::Clear();
    CID3v1::clear();
    m_id3v1.clear();
    m_bHasV1 = m_bHasV2 = m_bHasTag = false;
    m_frames.clear();
}

int CMp3Info::Read(const QString &path)
{
    // IsSupported also clears the values, so a path that is turned away leaves the reader empty.
    if (!IsSupported(path, GetExtensions().get()))
        return 0;
    auto file = openFile(path);
    if (!file)
        return 0;
    return ReadMp3(FileSource(std::move(*file)));
}

int CMp3Info::ReadMp3(const ByteSource &source)
{
    // Cleared first so that no value of the previous file survives a read that finds less.
    Clear();
    const auto tag = Id3::readTag(source);
    m_bHasV2 = tag.has_value();
    if (tag) {
        // Each frame's text is decoded once, for the fields and the frame map alike.
        std::vector<std::optional<QString>> decoded(size_t(tag->frames.size()));
        // Decodes a frame only on its first use and caches the text by frame index.
        const auto textAt = [&](qsizetype i) {
            auto &slot = decoded[size_t(i)];
            if (!slot)
                slot = Id3::frameText(tag->frames[i]);
            return *slot;
        };
        const auto text = [&](const char *id) {
            const Id3::Frame *frame = Id3::find(*tag, id);
            // The index is the frame's offset in the frames array, so it matches the decoded
            // cache.
            return frame ? textAt(frame - tag->frames.constData()) : QString();
        };
        m_strTitle = text("TIT2");
        // The first of these frames present wins, even when its text is empty.
        for (const char *id : {"TPE1", "TPE2", "TPE3", "TCOM"}) {
            if (Id3::find(*tag, id)) {
                m_strArtist = text(id);
                break;
            }
        }
        m_strAlbum = text("TALB");
        m_strYear = text("TYER");
        // For example, a TDRC of "2019-05-03" gives "2019"; text without four leading digits
        // leaves the year empty.
        if (m_strYear.isEmpty()) {
            // v2.4 keeps the year in the recording time.
            const QString recorded = text("TDRC");
            if (recorded.size() >= 4 && std::all_of(recorded.begin(), recorded.begin() + 4,
                                                    [](QChar c) { return c.isDigit(); }))
                m_strYear = recorded.left(4);
        }
        const Id3::Frame *comment = nullptr;
        // Takes the first COMM frame that is not described as "ID3v1 Comment"; when every COMM
        // frame has that description, the last one is kept.
        for (const Id3::Frame &frame : tag->frames) {
            if (frame.id != "COMM")
                continue;
            if (!comment || Id3::frameDescription(*comment) == u"ID3v1 Comment")
                comment = &frame;
        }
        if (comment)
            m_strComment = textAt(comment - tag->frames.constData());
        m_nTrack = Id3::trackNumber(text("TRCK"));
        m_strGenre = Id3::genreName(Id3::genreNumber(text("TCON")));
        // The map's names, made once: every file has the same few frames.
        static const QHash<QByteArray, QString> names = [] {
            QHash<QByteArray, QString> map;
            for (const QByteArray &id : frameIds())
                map.insert(id, QStringLiteral("<ID3v2.") + QLatin1String(id) + u'>');
            return map;
        }();
        m_frames.reserve(tag->frames.size());
        for (qsizetype i = 0; i < tag->frames.size(); ++i) {
            const Id3::Frame &frame = tag->frames[i];
            const auto name = names.constFind(frame.id);
            if (name == names.constEnd())
                continue;
            QString value = textAt(i);
            if (frame.id == "TCON") {
                const int number = Id3::genreNumber(value);
                // A 255 from genreNumber replaces the text only when the text itself says 255;
                // otherwise the frame's own genre text is kept.
                if (number != 255 || value.trimmed() == u"255" || value.startsWith(u"(255"))
                    value = Id3::genreName(number);
            } else if (frame.id == "TLEN") {
                value = lengthText(value);
            }
            m_frames.insert(*name, value);
        }
    } else if (source.size() >= 128) {
        const auto last = source.read(source.size() - 128, 128);
        if (last && last->size() == 128 && last->startsWith("TAG")) {
            m_bHasV1 = true;
            m_id3v1.m_strTitle = slotText(*last, 3, 30);
            m_id3v1.m_strArtist = slotText(*last, 33, 30);
            m_id3v1.m_strAlbum = slotText(*last, 63, 30);
            m_id3v1.m_strYear = slotText(*last, 93, 4);
            m_id3v1.m_strComment = slotText(*last, 97, 29);
            // The ID3v1 record keeps byte 126 as the track whatever the version; only the combined
            // record below tells v1.0 from v1.1.
            m_id3v1.m_nTrack = uchar(last->at(126));
            m_id3v1.m_strGenre = Id3::genreName(uchar(last->at(127)));
            // The combined view reads ID3v1.1: a track only behind a zero byte, so a 30-byte
            // ID3v1.0 comment is not taken for one.
            static_cast<CID3v1 &>(*this) = m_id3v1;
            const bool v11 = last->at(125) == 0 && last->at(126) != 0;
            // A v1.1 comment is 28 bytes, ahead of the zero byte and the track; a v1.0 comment
            // takes all 30, track bytes included.
            m_strComment = slotText(*last, 97, v11 ? 28 : 30);
            m_nTrack = v11 ? uchar(last->at(126)) : 0;
        }
    }
    m_bHasTag = m_bHasV1 || m_bHasV2;
    // No tag of either kind: the partly filled state is cleared and 0 returned.
    if (!m_bHasTag)
        Clear();
    return m_bHasTag ? 1 : 0;
}

QString CMp3Info::GetTagValue(const QString &name) const
{
    // "Track" is the title and "TrackNumber" is the number; an unknown key gives nullopt, so the
    // name falls through to the frame map.
    const auto field = [&](const CID3v1 &record, QStringView key) -> std::optional<QString> {
        if (key == u"Track")
            return record.m_strTitle;
        if (key == u"Artist")
            return record.m_strArtist;
        if (key == u"Album")
            return record.m_strAlbum;
        if (key == u"Year")
            return record.m_strYear;
        if (key == u"Comment")
            return record.m_strComment;
        if (key == u"Genre")
            return record.m_strGenre;
        if (key == u"TrackNumber")
            return trackText(record.m_nTrack);
        return std::nullopt;
    };
    // For example, "<ID3.Artist>" gives the key "Artist", and "<ID3v1.Year>" gives "Year".
    if (name.startsWith(u"<ID3.") && name.endsWith(u'>')) {
        if (auto value = field(*this, QStringView(name).mid(5, name.size() - 6)))
            return *value;
    } else if (name.startsWith(u"<ID3v1.") && name.endsWith(u'>')) {
        if (auto value = field(m_id3v1, QStringView(name).mid(7, name.size() - 8)))
            return *value;
    }
    // Names that fit neither group, and unknown keys, are looked up in the frame map and give
    // empty text when absent.
    return m_frames.value(name);
}

QString CMp3Info::GetSummary() const
{
    QStringList lines;
    // The "Track" line shows the title, as field maps "Track" to it.
    for (const char *key : {"Track", "Artist", "Album", "Year", "Comment", "Genre", "TrackNumber"})
        lines += QLatin1String(key) + QStringLiteral(": ") +
                 GetTagValue(QStringLiteral("<ID3.") + QLatin1String(key) + u'>');
    return lines.join(QStringLiteral("\r\n"));
}

std::unique_ptr<CMediaInfo> CMp3Info::Clone() const
{
    // Every audio reader clones into its shared MP3 part.
    return std::make_unique<CMp3Info>(static_cast<const CMp3Info &>(*this));
}

} // namespace MediaInfo
