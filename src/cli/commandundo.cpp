#include "commands.h"
#include "pageoption.h"
#include "prompt.h"

#include "engine/undolog.h"
#include "engine/undorun.h"

#include "core/filename.h"
#include "core/platform/realfilesystem.h"
#include "core/stringtable.h"
#include "core/textformat.h"

#include <cstdio>

namespace {

const char kUndoUsage[] =
    "Usage: vexmoor-cli undo [--page SECTION] [--yes]\n"
    "\n"
    "Undoes the last rename or move run of a page (default: Rename, which 'vexmoor-cli\n"
    "rename' writes too), most recent operation first, and deletes its undo log. Records that\n"
    "could not be restored are named and stay in the log for another undo.\n"
    "\n"
    "  --page SECTION   the page whose log is undone (Rename, TagRename, ...)\n"
    "  --yes            do not ask for confirmation\n";

void printBytes(FILE *to, const QString &text)
{
    const QByteArray bytes = FileName::encode(text);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
}

} // namespace

int runUndo(const QStringList &args)
{
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(kUndoUsage, stdout);
        return ExitSuccess;
    }
    startUp();
    QString page = QStringLiteral("Rename");
    QStringList given;
    if (!parsePageOptions(args, {QStringLiteral("--yes")}, page, given, "undo")) {
        std::fputs(kUndoUsage, stderr);
        return ExitUsage;
    }
    const QString path = UndoLog::pathForSection(page);
    const Result<UndoLog::Contents> contents = UndoLog::read(path);
    if (!contents) {
        std::puts("Nothing to undo.");
        return ExitSuccess;
    }
    const UndoLog::Description d = UndoLog::splitDescription(contents->description);
    const QString text =
        TextFormat::format(StringTable::text(109), {d.date, d.folder, d.search, d.replace});
    const bool asked = !given.contains(QStringLiteral("--yes"));
    if (!asked) {
        printBytes(stdout, text + u'\n');
    } else if (!Prompt::yesNo(text)) {
        std::puts("Cancelled; nothing was changed.");
        return ExitSomeFailed;
    }
    Platform::RealFileSystem fs;
    // Read again only after a question: while it waited, another run may have written the log.
    const UndoRun::Report report = asked ? UndoRun(fs).run(path) : UndoRun(fs).run(path, *contents);
    for (const QString &failure : report.failures)
        printBytes(stdout, QStringLiteral("not restored: ") + failure + u'\n');
    for (const QString &folder : report.keptFolders)
        printBytes(stdout,
                   QStringLiteral("not removed: ") + folder + QStringLiteral(" (not empty)\n"));
    printBytes(stdout, report.text() + u'\n');
    std::printf("%d restored, %d folders removed, %d not restored, %d no longer there\n",
                report.restored, report.foldersRemoved, int(report.failures.size()), report.absent);
    return report.failures.isEmpty() ? ExitSuccess : ExitSomeFailed;
}
