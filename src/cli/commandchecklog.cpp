#include "commands.h"
#include "pageoption.h"

#include "engine/undolog.h"

#include "core/filename.h"
#include "core/stringtable.h"
#include "core/textformat.h"

#include <cerrno>
#include <cstdio>

namespace {

const char kCheckLogUsage[] =
    "Usage: vexmoor-cli check-log [--page SECTION]\n"
    "\n"
    "Reports whether the last rename or move run of a page (default: Rename) was cut off:\n"
    "its undo log holds records but no completion line, as a crash or a kill leaves it.\n"
    "Copy, trash and link runs keep no undo log and are not reported.\n"
    "\n"
    "Exit codes: 0 no undo log, or the logged run ran to its end; 1 the run was cut off, or\n"
    "the log cannot be read; 2 usage error.\n";

void printLine(const QString &text)
{
    const QByteArray bytes = FileName::encode(text) + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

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
    const Result<UndoLog::Contents> contents = UndoLog::read(path);
    if (!contents && contents.error().code == ENOENT) {
        printLine(QStringLiteral("No undo log %1: no rename or move run to report (none ran, or "
                                 "it was undone).")
                      .arg(path));
        return ExitSuccess;
    }
    if (!contents) {
        // Unknown is not fine: a log that cannot be read may be a cut-off run.
        std::fprintf(stderr, "vexmoor-cli check-log: %s\n",
                     FileName::encode(contents.error().message).constData());
        return ExitSomeFailed;
    }
    if (contents->complete) {
        printLine(QStringLiteral("The run logged in %1 ran to its end.").arg(path));
        return ExitSuccess;
    }
    printLine(TextFormat::format(StringTable::text(110), {path}));
    printLine(QStringLiteral("Run 'vexmoor-cli undo --page %1' to undo it.").arg(page));
    return ExitSomeFailed;
}
