#include "commands.h"
#include "pageoption.h"

#include "engine/undolog.h"

#include "core/filename.h"
#include "core/stringtable.h"
#include "core/textformat.h"

#include <cstdio>

namespace {

const char kCheckLogUsage[] =
    "Usage: vexmoor-cli check-log [--page SECTION]\n"
    "\n"
    "Reports whether the last run of a page (default: Rename) was interrupted, i.e. its undo\n"
    "log lacks the completion line. Exit 0: nothing to report, 1: interrupted.\n";

} // namespace

int runCheckLog(const QStringList &args)
{
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(kCheckLogUsage, stdout);
        return ExitSuccess;
    }
    startUp();
    QString page = QStringLiteral("Rename");
    QStringList given;
    if (!parsePageOptions(args, {}, page, given, "check-log")) {
        std::fputs(kCheckLogUsage, stderr);
        return ExitUsage;
    }
    const QString path = UndoLog::pathForSection(page);
    if (!UndoLog::isInterrupted(path)) {
        std::puts("The last run ended normally.");
        return ExitSuccess;
    }
    const QByteArray text = FileName::encode(TextFormat::format(StringTable::text(110), {path}));
    std::printf("%s\nRun 'vexmoor-cli undo --page %s' to undo it.\n", text.constData(),
                FileName::encode(page).constData());
    return ExitSomeFailed;
}
