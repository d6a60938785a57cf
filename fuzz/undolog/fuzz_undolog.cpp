// Feeds arbitrary bytes to the undo-log reader, the record splitter and the header splitter.
#include "engine/undolog.h"
#include "engine/undorun.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const UndoLog::Contents contents = UndoLog::parse(bytes);
    UndoLog::splitDescription(contents.description);
    for (const QString &line : contents.records) {
        // Let the answer depend on the path so that every branch of the splitter is reached.
        const auto exists = [](const QString &p) { return (qHash(p) & 3) == 0; };
        if (const auto record = UndoRun::splitRecord(line, exists)) {
            if (!record->target.startsWith(u'/'))
                __builtin_trap();
        }
    }
    return 0;
}
