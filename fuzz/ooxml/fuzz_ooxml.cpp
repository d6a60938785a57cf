// The Office reader on ZIP archives: the central directory (zip64 too), inflating
// docProps/core.xml and app.xml and their XML, whole and cut short.
#include "../ole/officecheck.h"
#include "mediainfo/ziparchive.h"

#include <cstdint>

using namespace MediaInfo;

static void readOnce(const QByteArray &bytes)
{
    checkOfficeRead(bytes);
    const MemorySource source(bytes);
    QString error;
    const auto zip = ZipArchive::open(source, &error);
    if (!zip) {
        if (error.isEmpty())
            std::abort();
        return;
    }
    for (const char *name : {"docProps/core.xml", "docProps/app.xml", "[Content_Types].xml"}) {
        const auto entry = zip->read(QString::fromLatin1(name), &error);
        if (entry && entry->size() > ZipArchive::kMaxEntrySize)
            std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    readOnce(bytes);
#ifdef VEXMOOR_FUZZ_REPLAY
    if (size <= 32768) {
        for (qsizetype n = 0; n < bytes.size(); n += n < 1024 ? 1 : 37)
            readOnce(bytes.left(n));
    }
#endif
    return 0;
}
