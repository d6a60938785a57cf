#pragma once

#include "mediainfo/mp3info.h"

#include <QHash>

namespace MediaInfo {

/// Metadata of ASF files (WMA, WMV, ASF) from the objects of the ASF header, stored in the
/// shared audio records and frame map. A name held by several objects keeps the value of the
/// last object in the header.
class CWmaInfo : public virtual CMp3Info
{
public:
    CWmaInfo();

    ClassList &GetExtensions() const override;
    int Read(const QString &path) override;

    /// Reads the ASF header of source; nonzero when it starts with a usable Header Object.
    int ReadWma(const ByteSource &source);

    /// The ASF attribute names the frame map takes, with their frame ids.
    static const QHash<QString, QByteArray> &attributeMap();

    /// Largest header object read into memory; a larger one is skipped.
    static constexpr qint64 kMaxObjectSize = 64 * 1024 * 1024;

private:
    void readContentDescription(const QByteArray &content);
    void readFileProperties(const QByteArray &content);
    void readExtendedContent(const QByteArray &content);
    void readHeaderExtension(const ByteSource &source, qint64 start, qint64 end);
    void readMetadataLibrary(const QByteArray &content);
    void storeValue(const QString &name, int type, const QByteArray &value, bool extended);
};

} // namespace MediaInfo
