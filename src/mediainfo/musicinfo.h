#pragma once

#include "mediainfo/apeinfo.h"
#include "mediainfo/ogginfo.h"
#include "mediainfo/wmainfo.h"

namespace MediaInfo {

/// The Music category's reader: tries MP3, WMA, APE and Ogg in this order, each for the
/// extensions of its own list that the Music list also takes. All four share one MP3 part.
class CMusicInfo
    : public CWmaInfo
    , public CApeInfo
    , public COggInfo
{
public:
    CMusicInfo();

    ClassList &GetExtensions() const override;
    int Read(const QString &path) override;
    std::unique_ptr<CMediaInfo> Clone() const override;

    /// Reads source as the file path names (its extension chooses the formats tried).
    int ReadFrom(const QString &path, const ByteSource &source);

    static ClassList &mp3Extensions();
    static ClassList &wmaExtensions();
    static ClassList &apeExtensions();
    static ClassList &oggExtensions();
};

} // namespace MediaInfo
