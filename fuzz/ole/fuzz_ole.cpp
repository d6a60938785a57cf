// The Office reader on compound files: the header, FAT, DIFAT, MiniFAT, directory and both
// summary streams, whole and cut short at every length.
#include "mediainfo/olefile.h"
#include "officecheck.h"

#include <cstdint>

using namespace MediaInfo;

static void readOnce(const QByteArray &bytes)
{
    checkOfficeRead(bytes);
    const MemorySource source(bytes);
    QString error;
    const auto ole = OleFile::open(source, &error);
    if (!ole) {
        if (error.isEmpty())
            std::abort();
        return;
    }
    for (const char *name : {"\x05SummaryInformation", "WordDocument", "EncryptedPackage"}) {
        const auto stream = ole->readStream(QString::fromLatin1(name), 1 << 20, &error);
        if (stream && stream->size() > source.size())
            std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    readOnce(bytes);
#ifdef VEXMOOR_FUZZ_REPLAY
    // libFuzzer truncates by itself; a replay checks the cuts of the saved inputs.
    if (size <= 16384) {
        for (qsizetype n = 0; n < bytes.size(); n += n < 1024 ? 1 : 61)
            readOnce(bytes.left(n));
    }
#endif
    return 0;
}
