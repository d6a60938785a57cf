#pragma once

#include "mediainfo/mp3info.h"

namespace MediaInfo {

/// APE tags (Monkey's Audio, Musepack) and the ID3v1 tag that may end such files.
class CApeInfo : public virtual CMp3Info
{
public:
    CApeInfo();

    ClassList &GetExtensions() const override;
    int Read(const QString &path) override;

    /// Reads the APE or ID3v1 tag at the end of source; nonzero when it gave an item.
    int ReadApe(const ByteSource &source);

    /// Largest tag accepted (items and footer).
    static constexpr qint64 kMaxTagSize = 16 * 1024 * 1024;
};

} // namespace MediaInfo
