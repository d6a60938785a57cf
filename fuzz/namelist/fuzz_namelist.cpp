// The new-name list reader on any bytes, against a few rows with a name in two folders: it
// never fails to answer, and an accepted list gives exactly one name per row.
#include "engine/namelist.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<NameList::Row> rows{{QStringLiteral("a"), QStringLiteral("/d")},
                                    {QStringLiteral("b"), QStringLiteral("/d")},
                                    {QStringLiteral("a"), QStringLiteral("/e")}};
    const Result<QStringList> names = NameList::read(bytes, rows);
    if (names && names->size() != rows.size())
        std::abort();
    if (!names && names.error().message.isEmpty())
        std::abort();
    return 0;
}
