// The saved-plan reader on any bytes: an accepted plan has sound rows (parents before their
// children, absolute folders, plain names) and reads back the same after writing it again.
#include "engine/savedplan.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const Result<SavedPlan> plan = SavedPlan::fromJson(bytes);
    if (!plan)
        return 0;
    for (qsizetype i = 0; i < plan->rows.size(); ++i) {
        const ExecutionEntry &e = plan->rows[i].entry;
        if (e.parent >= i || e.parent < -1 || e.name.contains(u'/') ||
            !e.baseFolder.startsWith(u'/'))
            std::abort();
    }
    const Result<SavedPlan> again = SavedPlan::fromJson(plan->toJson());
    if (!again || again->rows.size() != plan->rows.size() || again->toJson() != plan->toJson())
        std::abort();
    return 0;
}
