// Preset and typical operation lines from any bytes: every line is read in both forms; a
// preset that can be stored reads back equal from the line written for it; operations build
// their rules with parameters taken from the same bytes, and each loaded one is found again by
// its id.
#include "search/presetstore.h"
#include "search/typicaloperation.h"

#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    const QStringList lines = text.split(u'\n');

    TypicalParameters values;
    values.digits = int(size % 300);
    values.position = int(size % 17);
    values.start = -int(size);
    values.add = lines.value(0);
    values.source = lines.value(1);
    values.destination = lines.value(2);
    values.timeFormat = lines.value(3);

    TypicalCatalogue catalogue;
    for (const QString &line : lines.mid(0, 200)) {
        const Result<Preset> preset = ParsePreset(line);
        if (preset && presetStoreProblem(*preset).isEmpty()) {
            const Result<Preset> again = ParsePreset(presetLine(*preset));
            if (!again || !(*again == *preset))
                std::abort(); // the tab form must hold what it was given
            (void)presetMenuText(*preset);
        }
        if (const Result<TypicalOperation> op = parseTypicalOperation(line)) {
            const TypicalRule rule = buildTypicalRule(*op, values);
            if (rule.method != op->method || rule.force != bool(op->flags & TypicalNum))
                std::abort();
        }
        catalogue.addLine(line);
    }
    for (int group = 1; group <= TypicalCatalogue::kGroups; ++group) {
        const QList<TypicalOperation> &list = catalogue.operations(group);
        if (list.size() > TypicalCatalogue::kMaximumPerGroup)
            std::abort();
        for (int k = 0; k < list.size(); ++k) {
            const int id = group * 100 + k + 1;
            if (catalogue.operation(id) != &list[k])
                std::abort();
            if (catalogue.itemData(QStringLiteral("%1.%2").arg(group).arg(k + 1)) != id)
                std::abort();
        }
    }
    return 0;
}
