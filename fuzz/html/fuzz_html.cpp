// The HTML title reader on any bytes: it always reads, and a clone answers as the reader does.
#include "mediainfo/htmlinfo.h"

#include <cstdint>
#include <cstdlib>

using namespace MediaInfo;

static void readOnce(const QByteArray &bytes)
{
    CHtmlInfo html;
    if (!html.ReadHtml(MemorySource(bytes)))
        std::abort();
    const QString title = html.GetTagValue(QStringLiteral("<HTML.Title>"));
    if (title != html.Clone()->GetTagValue(QStringLiteral("<HTML.Title>")))
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    readOnce(bytes);
#ifdef VEXMOOR_FUZZ_REPLAY
    if (size <= 4096) {
        for (qsizetype n = 0; n < bytes.size(); ++n)
            readOnce(bytes.left(n));
    }
#endif
    return 0;
}
