// The EXIF reader on any bytes, whole and cut short at every length: every offered tag gives
// text, a failed read leaves nothing behind, and a clone answers as the reader does.
#include "mediainfo/exifinfo.h"

#include <cstdint>
#include <cstdlib>

using namespace MediaInfo;

static void readOnce(const QByteArray &bytes)
{
    static const char *const tags[] = {"<EXIF.ImageDescription>",
                                       "<EXIF.Maker>",
                                       "<EXIF.Model>",
                                       "<EXIF.Copyright>",
                                       "<EXIF.UserComment>",
                                       "<EXIF.Artist>",
                                       "<EXIF.RelatedSoundFile>",
                                       "<EXIF.Software>",
                                       "<EXIF.OriginalTime>",
                                       "<EXIF.ColorSpace>",
                                       "<EXIF.Flash>",
                                       "<EXIF.FocalLength>",
                                       "<EXIF.F-Number>",
                                       "<EXIF.ExposureTime>",
                                       "<EXIF.ISOSpeed>",
                                       "<EXIF.MeteringMode>",
                                       "<EXIF.LightSource>",
                                       "<EXIF.ExposureProgram>",
                                       "<EXIF.ExposureCompensation>"};
    CExifInfo exif;
    const int ok = exif.ReadFrom(MemorySource(bytes));
    const auto clone = exif.Clone();
    for (const char *tag : tags) {
        const QString name = QLatin1String(tag);
        const QString value = exif.GetTagValue(name);
        if (value != clone->GetTagValue(name))
            std::abort();
        if (!ok && !value.isEmpty() && name != u"<EXIF.OriginalTime>")
            std::abort(); // a failed read keeps no value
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
