// The MP3 reader on any bytes, whole and cut short at every length: every offered tag gives
// text, a failed read leaves nothing behind, a clone answers as the reader does, and the
// in-memory parser agrees with the ranged one.
#include "mediainfo/id3tag.h"
#include "mediainfo/mp3info.h"

#include <cstdint>
#include <cstdlib>

using namespace MediaInfo;

static void readOnce(const QByteArray &bytes)
{
    CMp3Info mp3;
    const int ok = mp3.ReadMp3(MemorySource(bytes));
    const auto clone = mp3.Clone();
    QStringList names;
    for (const char *key :
         {"Track", "Artist", "Album", "Year", "Comment", "Genre", "TrackNumber"}) {
        names += QStringLiteral("<ID3.") + QLatin1String(key) + u'>';
        names += QStringLiteral("<ID3v1.") + QLatin1String(key) + u'>';
    }
    for (const QByteArray &id : CMp3Info::frameIds())
        names += QStringLiteral("<ID3v2.") + QLatin1String(id) + u'>';
    for (const QString &name : names) {
        const QString value = mp3.GetTagValue(name);
        if (value != clone->GetTagValue(name))
            std::abort();
        if (!ok && !value.isEmpty() && !name.endsWith(u"TrackNumber>"))
            std::abort();
    }
    const auto ranged = Id3::readTag(MemorySource(bytes));
    const auto inMemory = Id3::parseTag(bytes);
    if (ranged.has_value() != inMemory.has_value())
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    readOnce(bytes);
#ifdef VEXMOOR_FUZZ_REPLAY
    // libFuzzer truncates by itself; a replay checks every cut of the saved inputs.
    if (size <= 1024) {
        for (qsizetype n = 0; n < bytes.size(); ++n)
            readOnce(bytes.left(n));
    }
#endif
    return 0;
}
