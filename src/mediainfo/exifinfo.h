#pragma once

#include "mediainfo/bytesource.h"
#include "mediainfo/mediainfo.h"
#include "mediainfo/tiffifd.h"

#include <QByteArray>

namespace MediaInfo {

/// EXIF camera data of JPEG and TIFF files (the Picture category). Also gives the attribute
/// page the date a photo was taken (dateTaken after a successful Read).
class CExifInfo
    : public CMediaInfo
    , public CTiffIFD
{
public:
    CExifInfo();

    ClassList &GetExtensions() const override;
    ClassList &GetTagList() const override;
    int Read(const QString &path) override;
    void Clear() override;
    QString GetSummary() const override;
    std::unique_ptr<CMediaInfo> Clone() const override;
    QString GetTagValue(const QString &name) const override;

    /// Reads the tags from source (Read after opening the file).
    int ReadFrom(const ByteSource &source);

    /// The DateTimeOriginal of the last read.
    const TagDate &dateTaken() const { return m_dtOriginal; }
    int pixelWidth() const { return m_nWidth; }
    int pixelHeight() const { return m_nHeight; }

protected:
    int OnTag(int tag, int type, quint32 count, qint64 valuePosition) override;

private:
    /// Values given as numbers in the file; their text (through the language file) is made
    /// only when asked for, as a preview asks for one or two tags of each file.
    enum Coded {
        ColorSpace,
        Flash,
        FocalLength,
        FNumber,
        ExposureTime,
        ISOSpeed,
        MeteringMode,
        LightSource,
        ExposureProgram,
        ExposureCompensation,
        CodedCount
    };
    struct CodedValue
    {
        bool present = false;
        qint64 first = 0;  // the number, or a rational's numerator
        qint64 second = 0; // a rational's denominator
    };
    QString codedText(Coded which) const;
    QString cachedCodedText(Coded which) const;

    QString text(quint32 count, qint64 position) const;
    qint32 signed32(qint64 position) const { return qint32(read32(position)); }
    double numericValue(int type, qint64 position) const;

    QString m_strImageDescription;
    QString m_strMaker;
    QString m_strModel;
    TagDate m_dtOriginal;
    // A clone's date as text: a name and its column both ask, and formatting costs.
    QString m_originalFormat;
    QString m_originalText;
    QString m_strCopyright;
    QString m_strUserComment;
    QString m_strArtist;
    int m_nWidth = -1;
    int m_nHeight = -1;
    QString m_strRelatedSoundFile;
    QString m_strSoftware;
    CodedValue m_coded[CodedCount];
};

} // namespace MediaInfo
