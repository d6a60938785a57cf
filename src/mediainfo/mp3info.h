#pragma once

#include "mediainfo/bytesource.h"
#include "mediainfo/mediainfo.h"

#include <QList>

#include <utility>

namespace MediaInfo {

/// The seven ID3-style fields every audio reader fills.
struct CID3v1
{
    QString m_strTitle; ///< offered as "Track"
    QString m_strArtist;
    QString m_strAlbum;
    QString m_strYear;
    QString m_strComment;
    int m_nTrack = -1;
    QString m_strGenre;

    void clear() { *this = CID3v1(); }
};

/// The frame values a read keeps, by tag name ("<ID3v2.TPE1>"): a short list in the order
/// first seen, as a file has a handful of frames and every cached read keeps one.
class FrameMap
{
public:
    /// Sets name's value (a later frame of the same name replaces an earlier one).
    void insert(const QString &name, const QString &value);
    /// The value of name, empty when there is none.
    QString value(const QString &name) const;
    /// Lets go of the entries (a clone sharing them keeps them; no new block is made).
    void clear() { m_entries = {}; }
    void reserve(qsizetype count) { m_entries.reserve(count); }
    qsizetype size() const { return m_entries.size(); }

private:
    QList<std::pair<QString, QString>> m_entries;
};

/// ID3v1 and ID3v2 tags of MP3 files, and the shared core of every audio reader: the combined
/// record (tag group "ID3"), the ID3v1 record ("ID3v1") and the frame map ("ID3v2").
class CMp3Info
    : public CMediaInfo
    , public CID3v1
{
public:
    CMp3Info();

    ClassList &GetExtensions() const override;
    ClassList &GetTagList() const override;
    int Read(const QString &path) override;
    void Clear() override;
    QString GetSummary() const override;
    std::unique_ptr<CMediaInfo> Clone() const override;
    QString GetTagValue(const QString &name) const override;

    /// Reads the ID3 tags of source (Read after opening the file); the has-any-tag flag.
    int ReadMp3(const ByteSource &source);

    /// The frame ids the frame map keeps ("<ID3v2." + id + ">").
    static const QList<QByteArray> &frameIds();

protected:
    bool m_bHasV1 = false;
    bool m_bHasV2 = false;
    bool m_bHasTag = false;
    CID3v1 m_id3v1;
    FrameMap m_frames;
};

} // namespace MediaInfo
