// The IPTC reader on any bytes, whole and cut short at every length: every offered tag gives
// text, a failed read leaves nothing behind, and a clone answers as the reader does.
#include "mediainfo/iptcinfo.h"

#include <cstdint>
#include <cstdlib>

using namespace MediaInfo;

static void readOnce(const QByteArray &bytes)
{
    static const char *const tags[] = {"<IPTC.Caption>",
                                       "<IPTC.CaptionWriter>",
                                       "<IPTC.Headline>",
                                       "<IPTC.Category>",
                                       "<IPTC.Byline>",
                                       "<IPTC.BylineTitle>",
                                       "<IPTC.Credits>",
                                       "<IPTC.ObjectName>",
                                       "<IPTC.DateCreated>",
                                       "<IPTC.City>",
                                       "<IPTC.State>",
                                       "<IPTC.Country>",
                                       "<IPTC.OriginalTransmissionReference>",
                                       "<IPTC.CopyrightNotice>"};
    CIptcInfo iptc;
    const int ok = iptc.ReadFrom(MemorySource(bytes));
    const auto clone = iptc.Clone();
    for (const char *tag : tags) {
        const QString name = QLatin1String(tag);
        const QString value = iptc.GetTagValue(name);
        if (value != clone->GetTagValue(name))
            std::abort();
        if (!ok && !value.isEmpty())
            std::abort();
    }
    // The resource search and the data-set parser on the raw bytes too.
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const qint64 block = CIptcInfo::findIptcResource(p, bytes.size());
    if (block >= 0) {
        if (block + 2 > bytes.size())
            std::abort();
        iptc.parseDataSets(p + block, bytes.size() - block);
    }
    iptc.parseDataSets(p, bytes.size());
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
