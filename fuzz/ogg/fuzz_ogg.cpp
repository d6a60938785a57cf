// The Ogg Vorbis reader on any bytes, whole and cut short: a failed read leaves nothing
// behind, and a clone answers as the reader does.
#include "mediainfo/ogginfo.h"

#include <cstdint>
#include <cstdlib>

using namespace MediaInfo;

static void readOnce(const QByteArray &bytes)
{
    COggInfo ogg;
    const int ok = ogg.ReadOgg(MemorySource(bytes));
    const auto clone = ogg.Clone();
    for (const char *key : {"Track", "Artist", "Album", "Year", "Comment", "Genre"}) {
        for (const char *group : {"<ID3.", "<ID3v1."}) {
            const QString name = QLatin1String(group) + QLatin1String(key) + u'>';
            const QString value = ogg.GetTagValue(name);
            if (value != clone->GetTagValue(name) || (!ok && !value.isEmpty()))
                std::abort();
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    readOnce(bytes);
#ifdef VEXMOOR_FUZZ_REPLAY
    for (qsizetype n = 0; n < bytes.size(); n += std::max<qsizetype>(1, bytes.size() / 200))
        readOnce(bytes.left(n));
#endif
    return 0;
}
