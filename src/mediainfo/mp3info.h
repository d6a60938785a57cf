#pragma once

#include "mediainfo/bytesource.h"
#include "mediainfo/mediainfo.h"

#include <QHash>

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
    QHash<QString, QString> m_frames;
};

} // namespace MediaInfo
