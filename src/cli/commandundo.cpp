/*
 * Implements the undo command, which reverts a page's last rename or move run through
 * PageExecution::Undo on the real file system. runUndo answers help before startUp and then parses
 * --page and --yes. It passes Undo a confirmation callback that either asks through Prompt::yesNo
 * or prints the question and agrees. The Report that comes back decides the output and the exit
 * code: no log, declined, refused, or the counts of a finished undo.
 */
#include "commands.h"
#include "pageoption.h"
#include "prompt.h"

#include "engine/pageexecution.h"
#include "engine/undorun.h"

#include "core/filename.h"
#include "core/platform/realfilesystem.h"

#include <QFileInfo>

#include <cstdio>

namespace {

const char kUndoUsage[] =
    "Usage: vexmoor-cli undo [--page SECTION] [--yes]\n"
    "\n"
    "Undoes the last rename or move run of a page (default: Rename, which 'vexmoor-cli\n"
    "rename' writes too), most recent operation first, and deletes its undo log. Records that\n"
    "could not be restored are named and stay in the log for another undo. Refused (exit 1)\n"
    "while another Vexmoor runs or undoes that page's operation.\n"
    "\n"
    "  --page SECTION   the page whose log is undone (Rename, TagRename, ...)\n"
    "  --yes            do not ask for confirmation\n";

// The caller supplies any newline; nothing is added here.
void printBytes(FILE *to, const QString &text)
{
    const QByteArray bytes = FileName::encode(text);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
}

} // namespace

int runUndo(const QStringList &args)
{
    // Help is recognised anywhere in the arguments, even after other options, and is answered
    // before startUp so that it leaves no file.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(kUndoUsage, stdout);
        return ExitSuccess;
    }
    startUp();
    QString page = QStringLiteral("Rename");
    QStringList given;
    // A bad command line prints the usage text to stderr and exits 2.
    if (!parsePageOptions(args, {QStringLiteral("--yes")}, page, given, "undo")) {
        std::fputs(kUndoUsage, stderr);
        return ExitUsage;
    }
    // With --yes, the callback below prints the question text and answers yes, so the run is still
    // shown even though nobody is asked.
    const bool asked = !given.contains(QStringLiteral("--yes"));
    Platform::RealFileSystem fs;
    // The log stays locked from the question to the end: the run undone is the one shown.
    const UndoRun::Report report =
        PageExecution::Undo(page, &fs, nullptr, [asked](const QString &text) {
            if (asked)
                return Prompt::yesNo(text);
            printBytes(stdout, text + u'\n');
            return true;
        });
    // A missing log exits 0. If the page asked for was not TagRename and a TagRename log exists,
    // the command suggests undoing that page.
    if (!report.logFound) {
        std::puts("Nothing to undo.");
        // A run of the tag page is easily taken for one of the default page.
        const QString other = QStringLiteral("TagRename");
        if (page.compare(other, Qt::CaseInsensitive) != 0 &&
            QFileInfo::exists(PageExecution::undoLogPath(other)))
            printBytes(stdout, QStringLiteral("The %1 page has a run to undo: vexmoor-cli undo "
                                              "--page %1\n")
                                   .arg(other));
        return ExitSuccess;
    }
    // Declining exits 1 even though nothing failed, which sets a cancelled undo apart from a
    // finished one.
    if (report.declined) {
        std::puts("Cancelled; nothing was changed.");
        return ExitSomeFailed;
    }
    if (!report.refused.isEmpty()) {
        printBytes(stderr, QStringLiteral("vexmoor-cli undo: ") + report.refused + u'\n');
        return ExitSomeFailed;
    }
    for (const QString &failure : report.failures)
        printBytes(stdout, QStringLiteral("not restored: ") + failure + u'\n');
    for (const QString &folder : report.keptFolders)
        printBytes(stdout,
                   QStringLiteral("not removed: ") + folder + QStringLiteral(" (not empty)\n"));
    printBytes(stdout, report.text() + u'\n');
    std::printf("%d restored, %d folders removed, %d not restored, %d no longer there\n",
                report.restored, report.foldersRemoved, int(report.failures.size()), report.absent);
    // Folders kept because they were not empty, and records no longer there, leave the exit code
    // at 0. Only records that were not restored make it 1.
    return report.failures.isEmpty() ? ExitSuccess : ExitSomeFailed;
}
