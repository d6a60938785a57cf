/*
 * Implements the check-log command. After an optional help check it starts up and reads an
 * optional --page section, which defaults to Rename, through parsePageOptions. It then asks
 * PageExecution::checkLog about that page's undo log and maps the state it returns to a printed
 * line and an exit code. Only the Interrupted state falls out of the switch, so it alone prints
 * the log's message plus an undo hint and returns ExitSomeFailed. Unreadable also fails, but
 * writes to stderr instead.
 */
#include "commands.h"
#include "pageoption.h"

#include "engine/pageexecution.h"

#include "core/filename.h"

#include <cstdio>

namespace {

const char kCheckLogUsage[] =
    "Usage: vexmoor-cli check-log [--page SECTION]\n"
    "\n"
    "Reports whether the last rename or move run of a page (default: Rename) was cut off:\n"
    "its undo log holds records but no completion line, as a crash or a kill leaves it.\n"
    "Copy, trash and link runs keep no undo log and are not reported.\n"
    "\n"
    "A run that another Vexmoor is carrying out or undoing now is reported as going on.\n"
    "\n"
    "Exit codes: 0 no undo log, the logged run ran to its end, or it is going on; 1 the run\n"
    "was cut off, or the log cannot be read; 2 usage error.\n";

// Writes one line to stdout as the bytes FileName::encode makes of the text, with fwrite rather
// than printf formatting, so a percent sign in a path is written as it stands.
void printLine(const QString &text)
{
    const QByteArray bytes = FileName::encode(text) + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

} // namespace

int runCheckLog(const QStringList &args)
{
    // Help is checked before startUp and option parsing, so --help anywhere in the arguments wins
    // even beside otherwise bad options.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(kCheckLogUsage, stdout);
        return ExitSuccess;
    }
    startUp();
    QString page = QStringLiteral("Rename");
    QStringList given;
    // On any parse failure the usage goes to stderr with exit 2; page keeps Rename unless --page
    // was given.
    if (!parsePageOptions(args, {}, page, given, "check-log")) {
        std::fputs(kCheckLogUsage, stderr);
        return ExitUsage;
    }
    // Every state but Interrupted returns inside the switch.
    const PageExecution::LogCheck check = PageExecution::checkLog(page);
    switch (check.state) {
    case PageExecution::LogCheck::State::None:
        printLine(QStringLiteral("No undo log %1: no rename or move run to report (none ran, or "
                                 "it was undone).")
                      .arg(check.path));
        return ExitSuccess;
    case PageExecution::LogCheck::State::Unreadable:
        // Unknown is not fine: a log that cannot be read may be a cut-off run.
        std::fprintf(stderr, "vexmoor-cli check-log: %s\n",
                     FileName::encode(check.message).constData());
        return ExitSomeFailed;
    case PageExecution::LogCheck::State::Complete:
        printLine(QStringLiteral("The run logged in %1 ran to its end.").arg(check.path));
        return ExitSuccess;
    case PageExecution::LogCheck::State::InUse:
        // Going on is not cut off: nothing to undo yet.
        printLine(check.message);
        return ExitSuccess;
    // Breaking out rather than returning leaves the cut-off case as the only path to the lines
    // below.
    case PageExecution::LogCheck::State::Interrupted:
        break;
    }
    printLine(check.message);
    // The hint names the page that was checked, so with no --page it suggests 'vexmoor-cli undo
    // --page Rename'.
    printLine(QStringLiteral("Run 'vexmoor-cli undo --page %1' to undo it.").arg(page));
    return ExitSomeFailed;
}
