// Property set streams as the compound files hold them: both format ids, whole and cut
// short at every length. A refused stream says why; every text stays inside the stream.
#include "mediainfo/propertyset.h"

#include <cstdint>
#include <cstdlib>

using namespace MediaInfo;

static void readOnce(const QByteArray &bytes)
{
    for (const QByteArray &id : {summaryInformationId(), documentSummaryInformationId()}) {
        QString error;
        const auto section = readPropertySection(bytes, id, &error);
        if (!section) {
            if (error.isEmpty())
                std::abort();
            continue;
        }
        for (const auto &value : section->values) {
            if (const auto *text = std::get_if<QString>(&value);
                text && text->size() > bytes.size())
                std::abort();
            if (const auto *time = std::get_if<PropertySection::FileTime>(&value))
                (void)fileTimeToLocal(time->ticks); // any tick count gives a date or none
        }
    }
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
