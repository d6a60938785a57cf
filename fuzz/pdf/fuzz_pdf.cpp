// The PDF reader on any bytes: a read either gives every value or none, the reason is given
// exactly when it fails, a clone answers as the reader does, and reading the same bytes again
// gives the same answer.
#include "mediainfo/pdfinfo.h"

#include <cstdint>
#include <cstdlib>

using namespace MediaInfo;

static const char *const kNames[] = {"<DOC.Title>",    "<DOC.Subject>",  "<DOC.Author>",
                                     "<DOC.Keywords>", "<DOC.Comments>", "<DOC.AppName>",
                                     "<DOC.Company>",  "<DOC.Created>",  "<DOC.LastSaved>"};

static void readOnce(const QByteArray &bytes)
{
    CPdfInfo pdf;
    const int ok = pdf.ReadFrom(MemorySource(bytes));
    if (bool(ok) == !pdf.GetReadFailure().isEmpty())
        std::abort();
    const auto clone = pdf.Clone();
    CPdfInfo again;
    if (again.ReadFrom(MemorySource(bytes)) != ok)
        std::abort();
    for (const char *name : kNames) {
        const QString value = pdf.GetTagValue(QLatin1String(name));
        if (value != clone->GetTagValue(QLatin1String(name)) ||
            value != again.GetTagValue(QLatin1String(name)))
            std::abort();
        const bool date =
            QByteArray(name).contains("Created") || QByteArray(name).contains("Saved");
        if (!ok && !(date ? value == u"Invalid DateTime" : value.isEmpty()))
            std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    readOnce(bytes);
#ifdef VEXMOOR_FUZZ_REPLAY
    // Cuts from the end: the reader starts at the tail, so these reach its every stage.
    if (size <= 4096) {
        for (qsizetype n = 1; n < 64 && n < bytes.size(); ++n)
            readOnce(bytes.left(bytes.size() - n));
    }
#endif
    return 0;
}
