/*
 * Implements the command-line rename command: it checks the options, builds an ExecutionRequest,
 * then either carries out a saved plan or builds a rule page from the target options and runs it
 * through PageExecution. The request only holds pointers to helper objects that live on
 * runRename's stack: a Report that prints each finished item, an optional Confirmation, a
 * ConflictPrompt or preset choice, and an error prompt or policy. Option parsing must finish
 * before startUp and any settings reads, and bad options return exit 2 before anything changes.
 * finishRun turns the execution summary into a summary line and the exit code for both the page
 * run and the plan run.
 */
#include "commands.h"
#include "errorprompt.h"
#include "prompt.h"
#include "targetoptions.h"

#include "engine/execution.h"
#include "engine/pageexecution.h"
#include "engine/savedplan.h"

#include "core/filename.h"
#include "core/folders.h"
#include "core/inifile.h"
#include "core/stringtable.h"
#include "core/textformat.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

// The help output prints this first, then the shared target options, kRenameOptionsHelp, the
// rename language help and kRenameExitCodes.
const char kRenameUsage[] =
    "Usage: vexmoor-cli rename [OPTIONS...] FOLDER\n"
    "       vexmoor-cli rename [OPTIONS...] --files PATH...\n"
    "\n"
    "Applies the new names that 'preview' shows. Existing objects are never replaced unless\n"
    "overwriting is chosen. Renames and moves are written to the undo log of the Rename page\n"
    "('vexmoor-cli undo' reverses them).\n"
    "\n";

const char kRenameOptionsHelp[] =
    "Execution:\n"
    "  --mode MODE             rename (default), move, copy, trash, shortcut or hardlink\n"
    "  --dest DIR              destination folder (move, copy, shortcut, hardlink); a\n"
    "                          relative DIR is taken from the current folder\n"
    "  --subfolders            with --dest, --recursive and --targets both: recreate the\n"
    "                          searched folders below the destination\n"
    "  --on-conflict WHAT      ask, retry, skip, skip-all, overwrite, overwrite-all or number\n"
    "                          (default: ask on a terminal, skip otherwise)\n"
    "  --number-format TEXT    numbered names: each run of ? is the number (default \"(?)\")\n"
    "  --number-at WHERE       end (of the title, default) or start (of the name)\n"
    "  --number-start N        first number tried (default 1)\n"
    "  --number-step N         step between tries (default 1; 0 counts as 1)\n"
    "  --on-error WHAT         ask, skip or abort (default: ask on a terminal, skip otherwise)\n"
    "  --order-chains          rows taking each other's names run tail first, and a ring of\n"
    "                          them through one temporary name \".vexmoor-...\" in its folder\n"
    "                          (default: the setting Rename/OrderChains, else display order)\n"
    "  --from-list FILE        new names from FILE (see 'preview --help'); a wrong list exits\n"
    "                          2 before anything changes\n"
    "  --companions EXTS       also rename the files beside each row that share its stem and\n"
    "                          have one of these extensions (\"xmp;thm;jpg\") to its new\n"
    "                          stem (default: the setting Rename/Companions)\n"
    "  --plan FILE             carry out a plan written by 'preview --save-plan FILE' (no\n"
    "                          folder or rule): rows whose object changed since are skipped\n"
    "                          and named (exit 1); a plan that cannot be read exits 2\n"
    "  --yes                   do not ask for confirmation\n"
    "  --quiet                 print only the summary and problems\n";

const char kRenameExitCodes[] =
    "Exit codes: 0 every item done or unchanged; 1 nothing to rename (\"No Target File\"), a\n"
    "--files path missing, an item skipped, failed or not reached, the confirmation declined,\n"
    "or the run refused; 2 usage error.\n";

// Kept index-aligned with kModeValues: the position of a --mode name picks its OperationMode, so
// "move" at index 1 gives OperationMode::Move.
const QStringList kModes{QStringLiteral("rename"),   QStringLiteral("move"),
                         QStringLiteral("copy"),     QStringLiteral("trash"),
                         QStringLiteral("shortcut"), QStringLiteral("hardlink")};
const OperationMode kModeValues[] = {OperationMode::Rename,   OperationMode::Move,
                                     OperationMode::Copy,     OperationMode::Trash,
                                     OperationMode::Shortcut, OperationMode::HardLink};

// Past-tense word for a Done line in the report; any value outside the listed cases falls through
// to "done".
const char *verbOf(OperationMode mode)
{
    switch (mode) {
    case OperationMode::Rename:
        return "renamed";
    case OperationMode::Move:
        return "moved";
    case OperationMode::Copy:
        return "copied";
    case OperationMode::Trash:
        return "trashed";
    case OperationMode::Shortcut:
        return "linked";
    case OperationMode::HardLink:
        return "hard-linked";
    }
    return "done";
}

/// Prints every item as it finishes; stdout is fully buffered, flushed before any question.
class Report : public ExecutionProgress
{
public:
    Report(OperationMode mode, bool quiet)
        : m_mode(mode)
        , m_quiet(quiet)
    {
    }

    void step(const QString &, int) override {}
    bool showsStepPath() const override { return false; }
    // Builds one output line per reported outcome. Pending items are never printed, and --quiet
    // hides Done and Unchanged items, so only skips and failures remain.
    void itemFinished(const ItemOutcome &o) override
    {
        // Once a write to stdout has failed, no more lines are written, but the run itself is not
        // stopped.
        if (std::ferror(stdout))
            return; // the reader has gone; the run goes on
        if (o.status == ItemStatus::Pending ||
            (m_quiet && (o.status == ItemStatus::Done || o.status == ItemStatus::Unchanged)))
            return;
        // The folder's encoded bytes are cached with a trailing "/" and rebuilt only when an
        // outcome names a different, non-empty folder, so a run of rows in one folder encodes it
        // once.
        if (!o.folder.isEmpty() && o.folder != m_folder) {
            m_folder = o.folder;
            m_folderBytes = FileName::encode(o.folder);
            if (!m_folderBytes.endsWith('/'))
                m_folderBytes += '/';
        }
        // The line is built in a buffer kept from line to line (resize keeps its room) and given
        // to stdout in one piece.
        m_line.resize(0);
        switch (o.status) {
        case ItemStatus::Done:
            // A created folder is reported with its target alone, before any mode verb or markers.
            if (o.madeFolder) {
                m_line.append("created ");
                putPath(o, o.target, o.newName);
                break;
            }
            m_line.append(verbOf(m_mode));
            m_line.append(' ');
            putPath(o, o.source, o.name);
            // Trash has no destination, so its line ends after the source path.
            if (m_mode != OperationMode::Trash) {
                m_line.append(" -> ");
                putPath(o, o.target, o.newName);
            }
            if (o.numbered)
                m_line.append(" (numbered)");
            if (o.overwrote)
                m_line.append(" (overwrote)");
            break;
        case ItemStatus::Unchanged:
            m_line.append("unchanged ");
            putPath(o, o.source, o.name);
            break;
        case ItemStatus::Skipped:
        case ItemStatus::Failed:
            m_line.append(o.status == ItemStatus::Skipped ? "skipped " : "failed ");
            putPath(o, o.source, o.name);
            m_line.append(": ");
            FileName::appendEncoded(m_line, o.reason);
            break;
        case ItemStatus::Pending:
            return;
        }
        // The line gets exactly one final newline, even when an encoded name or reason already
        // ends in one.
        if (!m_line.endsWith('\n'))
            m_line.append('\n');
        // The whole line goes to stdout in a single write, so lines are not interleaved piece by
        // piece.
        std::fwrite(m_line.constData(), 1, size_t(m_line.size()), stdout);
    }

private:
    // A rename within one folder comes as the folder and two names: the folder is encoded once
    // for all its rows.
    void putPath(const ItemOutcome &o, const QString &path, const QString &name)
    {
        // An outcome without a folder carries full paths. Otherwise the cached folder bytes are
        // joined to the bare name, e.g. folder "/photos" and name "a.jpg" give "/photos/a.jpg".
        if (o.folder.isEmpty()) {
            FileName::appendEncoded(m_line, path);
            return;
        }
        m_line.append(m_folderBytes);
        FileName::appendEncoded(m_line, name);
    }

    OperationMode m_mode;
    bool m_quiet;
    QByteArray m_line; // the line being written
    QString m_folder;  // the folder of the latest line, and its bytes with a "/"
    QByteArray m_folderBytes;
};

class Confirmation : public ExecutionConfirmation
{
public:
    // Asks once before execution. selectedOnly picks between two string-table texts, and the item
    // count is appended, giving "<text> (12 items)?".
    bool confirmExecution(bool selectedOnly, int count) override
    {
        const QString text = StringTable::text(selectedOnly ? 227 : 228);
        return Prompt::yesNo(QStringLiteral("%1 (%2 items)?").arg(text).arg(count));
    }
};

class ConflictPrompt : public ConflictQuestion
{
public:
    // Offers the conflict choices as one-letter keys, with a preset choice, if any, as the
    // fallback answer.
    Answer askConflict(const ItemQuestion &q, std::optional<ConflictChoice> preselected,
                       const NumberingSettings &numbering) override
    {
        const QString text =
            TextFormat::format(StringTable::text(107), {q.folder, q.sourceName, q.destinationName});
        const QList<Prompt::Choice> choices{
            {u'r', QStringLiteral("retry")},         {u's', QStringLiteral("skip")},
            {u'a', QStringLiteral("skip all")},      {u'o', QStringLiteral("overwrite")},
            {u'w', QStringLiteral("overwrite all")}, {u'n', QStringLiteral("number")},
            {u'c', QStringLiteral("cancel")},
        };
        // Key positions must match the ConflictChoice order used by conflictNames in runRename
        // (retry, skip, skip-all, overwrite, overwrite-all, number), because the index is cast
        // straight to ConflictChoice.
        const QString keys = QStringLiteral("rsaown");
        // A preset of overwrite (index 3) makes 'o' the fallback key. Without a preset an empty
        // QChar is passed.
        const QChar fallback = preselected ? keys.at(int(*preselected)) : QChar();
        const QChar key = Prompt::choose(text, choices, fallback);
        const qsizetype index = keys.indexOf(key);
        // 'c' (cancel), or any key not in the list, gives no choice; the numbering settings are
        // handed back unchanged either way.
        if (index < 0)
            return Answer{std::nullopt, numbering};
        return Answer{ConflictChoice(index), numbering};
    }
    // Stores the numbering in the Rename page's section of the main settings file. A failed save
    // is only reported on stderr and does not change the run's outcome.
    void saveNumbering(const NumberingSettings &numbering) override
    {
        CIniFile ini(Folders::mainSettingsPath());
        const Result<void> saved =
            PageExecution::savePageNumbering(ini, QStringLiteral("Rename"), numbering);
        if (!saved)
            std::fprintf(stderr, "vexmoor-cli rename: %s\n",
                         FileName::encode(saved.error().message).constData());
    }
};

// Returns whether the whole text is an int, via QString::toInt; "12a" or an empty text gives
// false. value is written either way, but callers only use it on success.
bool parseNumber(const QString &text, int &value)
{
    bool ok = false;
    value = text.toInt(&ok);
    return ok;
}

// Declared ahead so runRename can call them while their bodies follow it.
int finishRun(const Result<ExecutionSummary> &summary, bool listedAll);
int runPlan(const QString &file, ExecutionRequest &request, bool quiet);

} // namespace

// Returns ExitSuccess, ExitSomeFailed or ExitUsage. Every usage error is returned before startUp
// or any file change.
int runRename(const QStringList &args)
{
    const auto usage = [](const QString &message) {
        std::fprintf(stderr, "vexmoor-cli rename: %s\n", message.toLocal8Bit().constData());
        return int(ExitUsage);
    };

    TargetOptions options;
    QMap<QString, QString> own;
    QString error;
    const QList<CommandOption> ownOptions{
        {QStringLiteral("--mode"), true},          {QStringLiteral("--dest"), true},
        {QStringLiteral("--subfolders"), false},   {QStringLiteral("--on-conflict"), true},
        {QStringLiteral("--number-format"), true}, {QStringLiteral("--number-at"), true},
        {QStringLiteral("--number-start"), true},  {QStringLiteral("--number-step"), true},
        {QStringLiteral("--on-error"), true},      {QStringLiteral("--yes"), false},
        {QStringLiteral("--quiet"), false},        {QStringLiteral("--order-chains"), false},
        {QStringLiteral("--from-list"), true},     {QStringLiteral("--plan"), true},
        {QStringLiteral("--companions"), true},
    };
    // A saved plan names its own objects: the folder argument is not asked for.
    const bool planned = std::any_of(args.begin(), args.end(), [](const QString &a) {
        return a == u"--plan" || a.startsWith(QStringLiteral("--plan="));
    });
    QStringList parsed = args;
    // A plan supplies its own objects, so a placeholder folder "/" is appended for the
    // target-option parser. Help requests skip it so that "--plan X --help" still prints help.
    if (planned && !args.contains(QStringLiteral("--help")) && !args.contains(QStringLiteral("-h")))
        parsed.append(QStringLiteral("/"));
    if (!parseTargetOptions(parsed, ownOptions, options, own, error))
        return usage(planned
                         ? QStringLiteral("--plan takes no folder, paths or rule (%1)").arg(error)
                         : error);
    // Anything other than the placeholder "/" and a search of "*" means the user also gave a
    // folder, paths or a rule, which a plan does not accept, and neither does a list, mode or
    // destination.
    if (planned &&
        (options.fileMode || options.folder != u"/" || options.search != u"*" ||
         !options.replace.isEmpty() || options.recursive ||
         own.contains(QStringLiteral("--from-list")) || own.contains(QStringLiteral("--mode")) ||
         own.contains(QStringLiteral("--dest"))))
        return usage(
            QStringLiteral("--plan takes no folder, paths, rule, list, mode or destination"));
    if (options.help) {
        std::fputs(kRenameUsage, stdout);
        std::fputs(qPrintable(targetOptionsHelp()), stdout);
        std::fputs(kRenameOptionsHelp, stdout);
        std::fputs(qPrintable(renameLanguageHelp()), stdout);
        std::fputs(kRenameExitCodes, stdout);
        return ExitSuccess;
    }

    const QString modeName = own.value(QStringLiteral("--mode"), QStringLiteral("rename"));
    const qsizetype modeIndex = kModes.indexOf(modeName);
    if (modeIndex < 0)
        return usage(QStringLiteral("--mode must be one of: ") + kModes.join(QStringLiteral(", ")));
    // modeIndex is known to be valid here, so it indexes the parallel array directly.
    const OperationMode mode = kModeValues[modeIndex];

    QString destination = own.value(QStringLiteral("--dest"));
    if (isDestinationMode(mode) && destination.isEmpty())
        return usage(QStringLiteral("--mode %1 needs --dest DIR").arg(modeName));
    if (!isDestinationMode(mode) && !destination.isEmpty())
        return usage(QStringLiteral("--dest is only for move, copy, shortcut and hardlink"));
    // Recreating the searched folders needs a destination, a recursive search and both kinds of
    // target together.
    if (own.contains(QStringLiteral("--subfolders")) &&
        (!isDestinationMode(mode) || !options.recursive ||
         options.targets != TargetOptions::Targets::Both))
        return usage(QStringLiteral("--subfolders needs --dest, --recursive and --targets both"));
    startUp();
    // A relative --dest is resolved against the current folder. If getcwd fails, "/" is used as
    // the base.
    if (!destination.isEmpty()) {
        char cwd[4096];
        const QString here =
            ::getcwd(cwd, sizeof cwd) ? FileName::decode(QByteArray(cwd)) : QStringLiteral("/");
        destination = Execution::resolveTarget(here, destination + QStringLiteral("/."));
    }

    // Whether stdin is a terminal picks the defaults for --on-conflict and --on-error: ask on a
    // terminal, skip otherwise.
    const bool interactive = ::isatty(STDIN_FILENO);
    ExecutionRequest request;
    request.destination = destination;

    const QString onConflict =
        own.value(QStringLiteral("--on-conflict"),
                  interactive ? QStringLiteral("ask") : QStringLiteral("skip"));
    const QStringList conflictNames{QStringLiteral("retry"),         QStringLiteral("skip"),
                                    QStringLiteral("skip-all"),      QStringLiteral("overwrite"),
                                    QStringLiteral("overwrite-all"), QStringLiteral("number")};
    // Declared outside the branches because the request keeps a raw pointer to it, which must stay
    // valid until Execute or runPlan returns.
    ConflictPrompt conflictPrompt;
    if (onConflict == u"ask") {
        request.conflictQuestion = &conflictPrompt;
    } else if (const qsizetype c = conflictNames.indexOf(onConflict); c >= 0) {
        // The index into conflictNames becomes the ConflictChoice, so "overwrite-all" at index 4
        // sets that preset.
        request.conflictPreset = ConflictChoice(c);
    } else {
        return usage(QStringLiteral("--on-conflict must be one of: ask, ") +
                     conflictNames.join(QStringLiteral(", ")));
    }

    CIniFile ini(Folders::mainSettingsPath());
    PageExecution::NumberingChoice numbering;
    // Tells applyNumbering whether the conflict handling came from the command line.
    numbering.conflictTreatmentChosen = own.contains(QStringLiteral("--on-conflict"));
    if (own.contains(QStringLiteral("--number-format")))
        numbering.format = own.value(QStringLiteral("--number-format"));
    if (own.contains(QStringLiteral("--number-at"))) {
        const QString at = own.value(QStringLiteral("--number-at"));
        if (at != u"end" && at != u"start")
            return usage(QStringLiteral("--number-at must be end or start"));
        numbering.atEnd = at == u"end";
    }
    int number = 0;
    if (own.contains(QStringLiteral("--number-start"))) {
        if (!parseNumber(own.value(QStringLiteral("--number-start")), number))
            return usage(QStringLiteral("--number-start needs a number"));
        numbering.start = number;
    }
    if (own.contains(QStringLiteral("--number-step"))) {
        if (!parseNumber(own.value(QStringLiteral("--number-step")), number))
            return usage(QStringLiteral("--number-step needs a number"));
        numbering.step = number;
    }
    // Command-line numbering values are passed along with the settings file for the Rename page.
    // Only the options actually given are set in numbering.
    PageExecution::applyNumbering(request, ini, QStringLiteral("Rename"), numbering);
    // The flag can only switch chain ordering on; when it is absent, the stored setting decides.
    request.orderChains =
        own.contains(QStringLiteral("--order-chains")) || PageExecution::loadOrderChains(ini);
    // A given --companions value replaces the stored setting outright.
    request.companions =
        own.value(QStringLiteral("--companions"), PageExecution::loadCompanions(ini));

    const QString onError = own.value(QStringLiteral("--on-error"),
                                      interactive ? QStringLiteral("ask") : QStringLiteral("skip"));
    // Both handlers live here for the same pointer-lifetime reason as conflictPrompt, though at
    // most one is used.
    ErrorPrompt errorPrompt;
    AbortOnError abortOnError;
    if (onError == u"ask")
        request.errorQuestion = &errorPrompt;
    else if (onError == u"skip")
        request.skipAllErrors = true;
    else if (onError == u"abort")
        request.errorQuestion = &abortOnError;
    else
        return usage(QStringLiteral("--on-error must be one of: ask, skip, abort"));

    Confirmation confirmation;
    // With --yes the confirmation pointer stays unset, so no question is asked.
    if (!own.contains(QStringLiteral("--yes")))
        request.confirmation = &confirmation;
    Report report(mode, own.contains(QStringLiteral("--quiet")));
    request.progress = &report;
    request.reload = false;
    request.updateRows = false; // the page goes with the command

    // Plan mode stops here, before any rule page is built. runPlan installs its own Report using
    // the plan's mode.
    if (planned)
        return runPlan(own.value(QStringLiteral("--plan")), request,
                       own.contains(QStringLiteral("--quiet")));
    std::unique_ptr<CRenameBase> page = createRulePage(options, error);
    if (!page)
        return usage(error);
    CRenameBase::Settings settings = page->settings();
    // Already validated above: this is only true with a destination mode, --recursive and
    // --targets both.
    settings.copyFolderStructure = own.contains(QStringLiteral("--subfolders"));
    page->setSettings(settings);
    // Script load errors stop the run before targets are gathered; the exit code is 1, not a usage
    // error.
    if (reportScriptLoadErrors(*page, "rename")) {
        std::fputs("Nothing was changed.\n", stdout);
        return ExitSomeFailed;
    }
    // missing counts --files paths that were not found. It does not stop the run, but it keeps the
    // exit code at 1.
    const int missing = gatherTargets(*page, options, "rename");
    // A list that cannot be applied exits 2, and nothing has run yet.
    if (own.contains(QStringLiteral("--from-list")) &&
        !applyNameListFile(*page, own.value(QStringLiteral("--from-list")), "rename")) {
        std::fputs("Nothing was changed.\n", stdout);
        return ExitUsage;
    }
    // Named before anything changes, so that a user asked to confirm can still decline; the
    // rows that are fine are carried out, and the exit code tells that something was left.
    const QList<CRenameBase::Problem> problems = page->problems();
    for (const CRenameBase::Problem &p : problems)
        std::fprintf(stderr, "vexmoor-cli rename: %s: %s\n", FileName::encode(p.path).constData(),
                     FileName::encode(p.reason).constData());
    // An empty page prints the string-table message and exits 1 without calling Execute.
    if (page->rowCount() == 0) {
        std::fprintf(stderr, "vexmoor-cli rename: %s\n", qPrintable(StringTable::text(166)));
        return ExitSomeFailed;
    }

    // Static, so the 64 KiB buffer outlives this function for as long as stdout may still use it.
    // Full buffering means Report lines reach stdout in large blocks.
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    const Result<ExecutionSummary> summary = PageExecution::Execute(*page, mode, request);
    return finishRun(summary, missing == 0 && problems.isEmpty());
}

namespace {

// Shared by page and plan runs. listedAll is false when some requested target was missing or a
// page problem was printed.
int finishRun(const Result<ExecutionSummary> &summary, bool listedAll)
{
    // Pending item lines are flushed before the summary and any stderr message, so they appear in
    // order.
    std::fflush(stdout);
    if (!summary) {
        std::fprintf(stderr, "vexmoor-cli rename: %s\n",
                     FileName::encode(summary.error().message).constData());
        return ExitSomeFailed;
    }
    // A declined confirmation counts as not done, so the exit code is 1.
    if (!summary->confirmed) {
        std::fputs("Cancelled; nothing was changed.\n", stdout);
        return ExitSomeFailed;
    }
    // For example, "3 done, 1 unchanged, 0 skipped, 1 failed"; the not-reached part is added only
    // when above zero.
    std::printf("%d done, %d unchanged, %d skipped, %d failed", summary->done, summary->unchanged,
                summary->skipped, summary->failed);
    if (summary->notReached > 0)
        std::printf(", %d not reached (cancelled)", summary->notReached);
    std::printf("\n");
    if (!summary->logProblem.isEmpty())
        std::fprintf(stderr, "vexmoor-cli rename: %s\n",
                     FileName::encode(summary->logProblem).constData());
    // Unchanged items do not count against success. A log problem or a missing target turns an
    // otherwise complete run into exit 1.
    const bool allDone = summary->skipped == 0 && summary->failed == 0 &&
                         summary->notReached == 0 && summary->logProblem.isEmpty() && listedAll;
    return allDone ? ExitSuccess : ExitSomeFailed;
}

// A plan file that cannot be opened or parsed exits 2, before any item is touched.
int runPlan(const QString &file, ExecutionRequest &request, bool quiet)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "vexmoor-cli rename: cannot read %s: %s\n",
                     FileName::encode(file).constData(), qPrintable(in.errorString()));
        return ExitUsage;
    }
    const Result<SavedPlan> plan = SavedPlan::fromJson(in.readAll());
    if (!plan) {
        std::fprintf(stderr, "vexmoor-cli rename: %s: %s\n", FileName::encode(file).constData(),
                     FileName::encode(plan.error().message).constData());
        std::fputs("Nothing was changed.\n", stdout);
        return ExitUsage;
    }
    // The Report uses the mode stored in the plan, since --mode is rejected together with --plan.
    Report report(plan->mode, quiet);
    request.progress = &report;
    // The same full buffering as the page run; runRename returns before setting its own buffer, so
    // this is the only setvbuf call on this path.
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    QList<ExecutionEntry> entries;
    // listedAll is true because no targets were gathered here, so none can have gone missing
    // beforehand.
    return finishRun(plan->carryOut(request, entries), true);
}

} // namespace
