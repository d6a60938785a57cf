// The APE reader on any bytes, whole and cut short at every length: every offered tag gives
// text and a failed read leaves nothing behind.
#include "mediainfo/apeinfo.h"

#include <cstdint>
#include <cstdlib>

using namespace MediaInfo;

static void readOnce(const QByteArray &bytes)
{
    CApeInfo ape;
    const int ok = ape.ReadApe(MemorySource(bytes));
    for (const char *key : {"Track", "Artist", "Album", "Year", "Comment", "Genre"}) {
        const QString value = ape.GetTagValue(QStringLiteral("<ID3.") + QLatin1String(key) + u'>');
        if (!ok && !value.isEmpty())
            std::abort();
        if (value.size() > 2048)
            std::abort(); // values are capped
    }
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
