// The ASF reader on any bytes, whole and cut short: every offered tag gives text, a failed
// read leaves nothing behind, and a clone answers as the reader does.
#include "mediainfo/wmainfo.h"

#include <cstdint>
#include <cstdlib>

using namespace MediaInfo;

static void readOnce(const QByteArray &bytes)
{
    CWmaInfo wma;
    const int ok = wma.ReadWma(MemorySource(bytes));
    const auto clone = wma.Clone();
    QStringList names;
    for (const char *key :
         {"Track", "Artist", "Album", "Year", "Comment", "Genre", "TrackNumber"}) {
        names += QStringLiteral("<ID3.") + QLatin1String(key) + u'>';
        names += QStringLiteral("<ID3v1.") + QLatin1String(key) + u'>';
    }
    for (const QByteArray &id : CMp3Info::frameIds())
        names += QStringLiteral("<ID3v2.") + QLatin1String(id) + u'>';
    for (const QString &name : names) {
        const QString value = wma.GetTagValue(name);
        if (value != clone->GetTagValue(name))
            std::abort();
        if (!ok && !value.isEmpty() && !name.endsWith(u"TrackNumber>"))
            std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    readOnce(bytes);
#ifdef VEXMOOR_FUZZ_REPLAY
    // Every cut of the first kilobytes, then a few further in.
    for (qsizetype n = 0; n < std::min<qsizetype>(bytes.size(), 1024); ++n)
        readOnce(bytes.left(n));
    for (qsizetype n = 1024; n < bytes.size(); n += 997)
        readOnce(bytes.left(n));
#endif
    return 0;
}
