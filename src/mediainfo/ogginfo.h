#pragma once

#include "mediainfo/mp3info.h"

namespace MediaInfo {

/// The Vorbis comments of Ogg Vorbis files (libogg, libvorbis), stored in the shared audio
/// records; the frame map stays empty.
class COggInfo : public virtual CMp3Info
{
public:
    COggInfo();

    ClassList &GetExtensions() const override;
    int Read(const QString &path) override;

    /// Reads the three Vorbis headers of source; nonzero when all three were taken.
    int ReadOgg(const ByteSource &source);

    /// Most bytes fed to the Ogg layer while looking for the headers (comment packets with
    /// cover art run to megabytes; a stream that needs more is not a tag worth reading).
    static constexpr qint64 kMaxHeaderBytes = 16 * 1024 * 1024;
};

} // namespace MediaInfo
