#pragma once

#include "mediainfo/bytesource.h"
#include "mediainfo/mediainfo.h"

#include <QByteArray>

namespace MediaInfo {

/// IPTC captions and credits of JPEG, Photoshop and TIFF files (the Image category). TIFF
/// directories are read one at a time, so memory never grows with the file.
class CIptcInfo : public CMediaInfo
{
public:
    CIptcInfo();

    ClassList &GetExtensions() const override;
    ClassList &GetTagList() const override;
    int Read(const QString &path) override;
    void Clear() override;
    QString GetSummary() const override;
    std::unique_ptr<CMediaInfo> Clone() const override;
    QString GetTagValue(const QString &name) const override;

    /// Reads the tags from source (Read after opening the file).
    int ReadFrom(const ByteSource &source);

    /// Position in range of the IPTC block (its 16-bit length) of the first "8BIM" IPTC
    /// resource, -1 when there is none.
    static qint64 findIptcResource(const uchar *range, qint64 length);
    /// Parses the data sets of the block at block (length bytes in memory).
    void parseDataSets(const uchar *block, qint64 length);

    QStringList keywords() const { return m_keywords; }

private:
    bool readJpeg(const ByteSource &source, const QByteArray &head);
    bool readTiff(const ByteSource &source);
    bool readResources(const QByteArray &range);

    QString m_strCaption;
    QString m_strCaptionWriter;
    QString m_strHeadline;
    QString m_strSpecialInstructions;
    QStringList m_keywords;
    QString m_strCategory;
    QStringList m_supplementalCategories;
    QString m_strByline;
    QString m_strBylineTitle;
    QString m_strCredits;
    QString m_strSource;
    QString m_strObjectName;
    QString m_strDateCreated;
    QString m_strCity;
    QString m_strState;
    QString m_strCountry;
    QString m_strOriginalTransmissionReference;
    QString m_strCopyrightNotice;
    qint64 m_nBlockPosition = -1;
    bool m_bFound = false;
};

} // namespace MediaInfo
