/*
 * Runs the "attribute" command: it reads the options, fills the AttributeSettings held by a
 * CAttributePage, lists one folder or the given paths, and then either previews the changes or
 * confirms and applies them. Every option is checked before startUp and before anything is listed,
 * and a bad option ends with the usage exit code. The page does the listing and the modifying;
 * this code supplies ExifPhotoTaken as the date-taken source, the seed and the error-question
 * policy. It then prints the outcomes as a table, TSV or JSON and turns the page's summary and any
 * missing paths into the exit code.
 */
#include "commands.h"
#include "errorprompt.h"
#include "optionsyntax.h"
#include "outputtext.h"
#include "prompt.h"

#include "attribute/attributepage.h"
#include "attribute/exifphototaken.h"
#include "attribute/localtime.h"

#include "core/filename.h"
#include "core/stringtable.h"

#include <QMap>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Printed as it stands for --help; the option names in it must match those registered in parse.
const char kAttributeUsage[] =
    "Usage: vexmoor-cli attribute [OPTIONS...] FOLDER\n"
    "       vexmoor-cli attribute [OPTIONS...] --files PATH...\n"
    "\n"
    "Changes the read-only, hidden, system and archive attributes and the creation, update\n"
    "and access times of a folder's objects (or of the given paths). Nothing is undone\n"
    "later: a run's report keeps the old values.\n"
    "\n"
    "Targets:\n"
    "  --targets WHICH         files (default), folders or both\n"
    "  --recursive             also every object below the listed folders, each folder's\n"
    "                          contents right after it\n"
    "  --folder-times          write the times of folders too (else folders get attributes)\n"
    "\n"
    "Attributes (each set, clear or keep; default keep):\n"
    "  --read-only X           no write permission for anybody (clear: the owner's back)\n"
    "  --hidden X              listed in the folder's .hidden file (dot names stay hidden)\n"
    "  --system X, --archive X the DOS bits (user.DOSATTRIB, or NTFS's own)\n"
    "\n"
    "Times (DATETIME: local \"YYYY-MM-DD HH:MM[:SS]\", also with T, Z or +HH:MM; 1980-2107):\n"
    "  --mode MODE             specify (default), shift, random, sequential or same\n"
    "  --created, --updated, --accessed DATETIME\n"
    "                          specify: the stamps to write\n"
    "  --days N, --time HH:MM:SS, --direction earlier|later\n"
    "                          shift: the span (default earlier); sequential: the step\n"
    "  --min, --max DATETIME   random: the range; --seed N repeats the same values\n"
    "  --start DATETIME        sequential: the first object's time\n"
    "  --base WHICH            same: created, updated, accessed or taken\n"
    "  --apply LIST            shift, random, sequential, same: the stamps to write, of\n"
    "                          created,updated,accessed\n"
    "\n"
    "Run:\n"
    "  --dry-run               show the old and new values; change nothing\n"
    "  --format KIND           table (default), tsv or json\n"
    "  --on-error WHAT         ask, skip or abort (default: ask on a terminal, skip otherwise)\n"
    "  --yes                   do not ask for confirmation\n"
    "  --quiet                 print only the summary and problems\n"
    "\n"
    "Exit codes: 0 every object done; 1 an object partly done, skipped, failed or not reached,\n"
    "or the confirmation declined; 2 usage error, also nothing to do.\n";

enum class Format { Table, Tsv, Json };

// The parsed command line: each given option by full name, the positional paths and the two modes
// that change how they are read.
struct Options
{
    // Flags land here as well, so has() tests for presence with contains and never looks at the
    // stored value.
    QMap<QString, QString> values;
    QStringList paths;
    bool fileMode = false;
    bool help = false;
};

// Returns false with error set for bad syntax or a wrong number of paths; when help is asked for,
// it returns true before the path checks.
bool parse(const QStringList &args, Options &o, QString &error)
{
    OptionSyntax syntax;
    syntax.words = OptionSyntax::Words::AnyDash;
    syntax.help = true;
    syntax.endMarker = true;
    // After --files every argument is a path, even one that looks like an option.
    syntax.options.append({QStringLiteral("--files"), false, true});
    // These flags take no value.
    for (const char *name : {"--recursive", "--folder-times", "--dry-run", "--yes", "--quiet"})
        syntax.options.append({QLatin1String(name), false});
    // These options take a value.
    for (const char *name : {"--targets", "--read-only", "--hidden",  "--system",   "--archive",
                             "--mode",    "--created",   "--updated", "--accessed", "--days",
                             "--time",    "--direction", "--min",     "--max",      "--seed",
                             "--start",   "--base",      "--apply",   "--format",   "--on-error"})
        syntax.options.append({QLatin1String(name), true});
    const Result<ParsedOptions> parsed = parseOptions(args, syntax);
    if (!parsed) {
        error = parsed.error().message;
        return false;
    }
    o.help = parsed->help;
    if (o.help)
        return true;
    o.paths = parsed->positional;
    // QMap::insert replaces an existing key, so a later entry for the same name wins.
    for (const auto &[name, value] : parsed->given) {
        if (name == u"--files")
            o.fileMode = true;
        else
            o.values.insert(name, value);
    }
    // With --files at least one path is needed; without it, exactly one folder.
    if (o.fileMode && o.paths.isEmpty()) {
        error = QStringLiteral("--files needs at least one path");
        return false;
    }
    if (!o.fileMode && o.paths.size() != 1) {
        error = QStringLiteral("give one FOLDER, or --files PATH...");
        return false;
    }
    return true;
}

// Makes a path absolute against the working directory without resolving links or "..", dropping
// trailing slashes and a final "/."; for example, "docs/" in "/home/u" gives "/home/u/docs", and
// "." gives "/home/u".
QString absolutePath(const QString &path)
{
    if (path.startsWith(u'/'))
        return path.size() > 1 && path.endsWith(u'/') ? path.chopped(1) : path;
    char cwd[4096];
    const QString here =
        ::getcwd(cwd, sizeof cwd) ? FileName::decode(QByteArray(cwd)) : QStringLiteral("/");
    QString joined = here.endsWith(u'/') ? here + path : here + u'/' + path;
    while (joined.size() > 1 && joined.endsWith(u'/'))
        joined.chop(1);
    // Handles "." and any path ending in "/.", which the slash loop above leaves in place.
    if (joined.endsWith(QLatin1String("/.")))
        joined.chop(2);
    return joined.isEmpty() ? QStringLiteral("/") : joined;
}

// The text is encoded with FileName::encode, the same call that turns paths into the bytes given
// to lstat, so a printed path matches those bytes.
void printBytes(FILE *to, const QString &text)
{
    const QByteArray bytes = FileName::encode(text);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
}

// An invalid old time prints as empty, which the table's change() shows as "-".
QString timeText(const FileTime &t)
{
    return t.isValid() ? LocalTime::isoText(t) : QString();
}

// Empty when the stamp gets no new value.
QString newTimeText(const std::optional<FileTime> &t)
{
    return t ? LocalTime::isoText(*t) : QString();
}

// JSON null stands for an invalid old time, and in jsonNewTime for a stamp left unchanged.
QByteArray jsonTime(const FileTime &t)
{
    return t.isValid() ? jsonString(LocalTime::isoText(t)) : QByteArray("null");
}

QByteArray jsonNewTime(const std::optional<FileTime> &t)
{
    return t ? jsonString(LocalTime::isoText(*t)) : QByteArray("null");
}

QString statusText(AttributeStatus status)
{
    switch (status) {
    case AttributeStatus::Done:
        return QStringLiteral("modified");
    case AttributeStatus::PartlyDone:
        return QStringLiteral("partly modified");
    case AttributeStatus::Skipped:
        return QStringLiteral("skipped");
    case AttributeStatus::Failed:
        return QStringLiteral("failed");
    case AttributeStatus::NotReached:
        // NotReached leaves the switch and reaches the final return, so every status has a text.
        break;
    }
    return QStringLiteral("not reached");
}

// withStatus is false for a dry run, so status and reason are left out; an empty list prints "[]".
void printJson(const QList<AttributeOutcome> &outcomes, bool withStatus)
{
    std::fputs("[", stdout);
    bool first = true;
    for (const AttributeOutcome &o : outcomes) {
        // Only the first object has no leading comma; each object goes on its own line.
        QByteArray obj = first ? "\n  {" : ",\n  {";
        first = false;
        obj += "\"path\": " + jsonString(o.path);
        obj += QByteArray(", \"isFolder\": ") + (o.isFolder ? "true" : "false");
        obj += ", \"attributes\": " + jsonString(AttributeOutcome::letters(o.attributes));
        obj += ", \"newAttributes\": " + jsonString(AttributeOutcome::letters(o.newAttributes));
        obj += ", \"updated\": " + jsonTime(o.updated);
        obj += ", \"newUpdated\": " + jsonNewTime(o.newUpdated);
        obj += ", \"created\": " + jsonTime(o.created);
        obj += ", \"newCreated\": " + jsonNewTime(o.newCreated);
        obj += ", \"accessed\": " + jsonTime(o.accessed);
        obj += ", \"newAccessed\": " + jsonNewTime(o.newAccessed);
        obj += ", \"problems\": [";
        for (qsizetype i = 0; i < o.problems.size(); ++i)
            obj += (i ? ", " : "") + jsonString(o.problems.at(i));
        obj += "]";
        if (withStatus) {
            obj += ", \"status\": " + jsonString(statusText(o.status));
            obj +=
                ", \"reason\": " + (o.reason.isEmpty() ? QByteArray("null") : jsonString(o.reason));
        }
        obj += "}";
        std::fwrite(obj.constData(), 1, size_t(obj.size()), stdout);
    }
    // When nothing was printed, the bracket closes on the same line.
    std::fputs(first ? "]\n" : "\n]\n", stdout);
}

// One line per object without a header: path, old and new attributes, old and new updated, created
// and accessed, and problems joined by "; "; a real run adds status and reason.
void printTsv(const QList<AttributeOutcome> &outcomes, bool withStatus)
{
    for (const AttributeOutcome &o : outcomes) {
        QByteArray line = tsvField(o.path);
        const QStringList fields{
            AttributeOutcome::letters(o.attributes),
            AttributeOutcome::letters(o.newAttributes),
            timeText(o.updated),
            newTimeText(o.newUpdated),
            timeText(o.created),
            newTimeText(o.newCreated),
            timeText(o.accessed),
            newTimeText(o.newAccessed),
            o.problems.join(QStringLiteral("; ")),
        };
        for (const QString &f : fields)
            line += '\t' + tsvField(f);
        if (withStatus)
            line += '\t' + tsvField(statusText(o.status)) + '\t' + tsvField(o.reason);
        line += '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    }
}

// Shows "-" for empty text; for example, change("A", "AH", true) gives "A -> AH", and with changes
// false only "A" appears.
QString change(const QString &old, const QString &next, bool changes)
{
    if (!changes)
        return old.isEmpty() ? QStringLiteral("-") : old;
    return (old.isEmpty() ? QStringLiteral("-") : old) + QStringLiteral(" -> ") +
           (next.isEmpty() ? QStringLiteral("-") : next);
}

void printTable(const QList<AttributeOutcome> &outcomes)
{
    for (const AttributeOutcome &o : outcomes) {
        // A trailing slash marks a folder.
        QString line = o.path + (o.isFolder ? QStringLiteral("/") : QString());
        line += QStringLiteral("\n  attributes: ") +
                change(AttributeOutcome::letters(o.attributes),
                       AttributeOutcome::letters(o.newAttributes), o.attributes != o.newAttributes);
        // Each time line appears only when that stamp gets a new value; the attribute line is
        // always shown.
        if (o.newUpdated)
            line += QStringLiteral("\n  updated:    ") +
                    change(timeText(o.updated), newTimeText(o.newUpdated), true);
        if (o.newCreated)
            line += QStringLiteral("\n  created:    ") +
                    change(timeText(o.created), newTimeText(o.newCreated), true);
        if (o.newAccessed)
            line += QStringLiteral("\n  accessed:   ") +
                    change(timeText(o.accessed), newTimeText(o.newAccessed), true);
        for (const QString &p : o.problems)
            line += QStringLiteral("\n  note:       ") + p;
        printBytes(stdout, line + u'\n');
    }
}

} // namespace

// Returns 0 when every object is done, 2 for a usage error or nothing to do, and 1 otherwise, as
// the usage text says.
int runAttribute(const QStringList &args)
{
    // Prints the message to stderr with the command's prefix and yields the usage exit code.
    const auto usage = [](const QString &message) {
        std::fprintf(stderr, "vexmoor-cli attribute: %s\n", FileName::encode(message).constData());
        return int(ExitUsage);
    };
    Options o;
    QString error;
    if (!parse(args, o, error))
        return usage(error);
    if (o.help) {
        std::fputs(kAttributeUsage, stdout);
        return ExitSuccess;
    }
    // value returns the fallback when the option is absent, so defaults are given at each call.
    const auto has = [&o](const char *name) { return o.values.contains(QLatin1String(name)); };
    const auto value = [&o](const char *name, const char *fallback = "") {
        return o.values.value(QLatin1String(name), QLatin1String(fallback));
    };

    // The page owns the settings that s refers to; photoTaken lives until this function returns,
    // which covers both StartModify calls below.
    CAttributePage page;
    ExifPhotoTaken photoTaken;
    page.setPhotoTakenSource(&photoTaken);
    AttributeSettings &s = page.settings();
    s.recursive = has("--recursive");
    s.folderTimes = has("--folder-times");
    // "files" selects files only, "folders" folders only, and "both" sets both flags.
    const QString targets = value("--targets", "files");
    if (targets != u"files" && targets != u"folders" && targets != u"both")
        return usage(QStringLiteral("--targets must be one of: files, folders, both"));
    s.targetFiles = targets != u"folders";
    s.targetFolders = targets != u"files";

    const QStringList choices{QStringLiteral("clear"), QStringLiteral("set"),
                              QStringLiteral("keep")};
    const std::pair<const char *, AttributeChoice *> boxes[] = {
        {"--read-only", &s.readOnly},
        {"--hidden", &s.hidden},
        {"--system", &s.system},
        {"--archive", &s.archive},
    };
    for (const auto &[name, choice] : boxes) {
        // The index in choices is the enum's value: clear 0, set 1 and keep 2, as in
        // AttributeChoice.
        const qsizetype index = choices.indexOf(value(name, "keep"));
        if (index < 0)
            return usage(QStringLiteral("%1 must be one of: set, clear, keep").arg(name));
        *choice = AttributeChoice(index);
    }

    const QStringList modes{QStringLiteral("specify"), QStringLiteral("shift"),
                            QStringLiteral("random"), QStringLiteral("sequential"),
                            QStringLiteral("same")};
    // The order of modes matches TimestampMode's values 0 to 4, so the index converts directly.
    const qsizetype modeIndex = modes.indexOf(value("--mode", "specify"));
    if (modeIndex < 0)
        return usage(QStringLiteral("--mode must be one of: ") + modes.join(QStringLiteral(", ")));
    s.mode = TimestampMode(modeIndex);

    // Only the options of the chosen mode: one given for another mode is surely a mistake.
    const QMap<QString, QList<TimestampMode>> belongs{
        {QStringLiteral("--created"), {TimestampMode::SpecifyDateTime}},
        {QStringLiteral("--updated"), {TimestampMode::SpecifyDateTime}},
        {QStringLiteral("--accessed"), {TimestampMode::SpecifyDateTime}},
        {QStringLiteral("--days"), {TimestampMode::Shift, TimestampMode::SequentialGenerate}},
        {QStringLiteral("--time"), {TimestampMode::Shift, TimestampMode::SequentialGenerate}},
        {QStringLiteral("--direction"), {TimestampMode::Shift, TimestampMode::SequentialGenerate}},
        {QStringLiteral("--min"), {TimestampMode::RandomGenerate}},
        {QStringLiteral("--max"), {TimestampMode::RandomGenerate}},
        {QStringLiteral("--seed"), {TimestampMode::RandomGenerate}},
        {QStringLiteral("--start"), {TimestampMode::SequentialGenerate}},
        {QStringLiteral("--base"), {TimestampMode::MakeTheSame}},
        {QStringLiteral("--apply"),
         {TimestampMode::Shift, TimestampMode::RandomGenerate, TimestampMode::SequentialGenerate,
          TimestampMode::MakeTheSame}},
    };
    // For example, --min with --mode shift is refused, naming both the option and the mode.
    for (auto it = belongs.cbegin(); it != belongs.cend(); ++it) {
        if (o.values.contains(it.key()) && !it.value().contains(s.mode))
            return usage(
                QStringLiteral("%1 does not go with --mode %2").arg(it.key(), modes.at(modeIndex)));
    }

    // The bounds are local instants, so the allowed range is checked in local time.
    const FileTime earliest = LocalTime::toInstant({1980, 1, 1, 0, 0, 0, 0});
    const FileTime latest = LocalTime::toInstant({2107, 12, 31, 23, 59, 59, 0});
    // Text that does not parse, or falls outside the bounds, is refused; both bounds themselves
    // are allowed.
    const auto dateTime = [&](const char *name, FileTime &target) {
        const FileTime t = LocalTime::parse(value(name));
        if (!t.isValid() || t < earliest || latest < t)
            return false;
        target = t;
        return true;
    };
    const std::pair<const char *, std::optional<FileTime> *> pickers[] = {
        {"--created", &s.created},
        {"--updated", &s.updated},
        {"--accessed", &s.accessed},
    };
    for (const auto &[name, picker] : pickers) {
        if (!has(name))
            continue;
        FileTime t;
        if (!dateTime(name, t))
            return usage(QStringLiteral("%1 needs a date and time from 1980-01-01 to 2107-12-31, "
                                        "\"YYYY-MM-DD HH:MM[:SS]\"")
                             .arg(name));
        *picker = t;
    }
    // --min and --start both fill s.minimum; they can never both be given, because the check above
    // allows --min only with random and --start only with sequential.
    for (const char *name : {"--min", "--max", "--start"}) {
        if (!has(name))
            continue;
        FileTime t;
        if (!dateTime(name, t))
            return usage(QStringLiteral("%1 needs a date and time from 1980-01-01 to 2107-12-31, "
                                        "\"YYYY-MM-DD HH:MM[:SS]\"")
                             .arg(name));
        (QLatin1String(name) == QLatin1String("--max") ? s.maximum : s.minimum) = t;
    }
    // Required options are checked only after the given ones have been read.
    if (s.mode == TimestampMode::RandomGenerate && (!has("--min") || !has("--max")))
        return usage(QStringLiteral("--mode random needs --min and --max"));
    if (s.mode == TimestampMode::SequentialGenerate && !has("--start"))
        return usage(QStringLiteral("--mode sequential needs --start"));
    // The same range that load clamps a stored count to.
    if (has("--days")) {
        bool ok = false;
        const qint64 days = value("--days").toLongLong(&ok);
        if (!ok || days < 0 || days > 2147483647)
            return usage(QStringLiteral("--days needs a number from 0 to 2147483647"));
        s.shiftDays = days;
    }
    if (has("--time")) {
        const std::optional<int> seconds = LocalTime::parseTimeOfDay(value("--time"));
        if (!seconds)
            return usage(QStringLiteral("--time needs HH:MM:SS"));
        s.shiftSeconds = *seconds;
    }
    // The direction is checked in every mode, defaulting to earlier; the check above already
    // refuses it for modes that do not use it.
    const QString direction = value("--direction", "earlier");
    if (direction != u"earlier" && direction != u"later")
        return usage(QStringLiteral("--direction must be earlier or later"));
    s.later = direction == u"later";
    if (has("--seed")) {
        bool ok = false;
        // toUInt fails for negative numbers, for values above 4294967295 and for text that is not
        // a number.
        const uint seed = value("--seed").toUInt(&ok);
        if (!ok)
            return usage(QStringLiteral("--seed needs a number from 0 to 4294967295"));
        page.setSeed(seed);
    }
    const QStringList bases{QStringLiteral("created"), QStringLiteral("updated"),
                            QStringLiteral("accessed"), QStringLiteral("taken")};
    // The order of bases matches BaseDate, with "taken" as PhotoTaken.
    const qsizetype baseIndex = bases.indexOf(value("--base", "created"));
    if (baseIndex < 0)
        return usage(QStringLiteral("--base must be one of: created, updated, accessed, taken"));
    s.base = BaseDate(baseIndex);
    if (has("--apply")) {
        // Names may be combined or repeated; an empty item, as in "created,", is refused like any
        // unknown name.
        for (const QString &stamp : value("--apply").split(u',')) {
            if (stamp == u"created")
                s.applyCreated = true;
            else if (stamp == u"updated")
                s.applyUpdated = true;
            else if (stamp == u"accessed")
                s.applyAccessed = true;
            else
                return usage(QStringLiteral("--apply takes created, updated and accessed"));
        }
    }

    Format format = Format::Table;
    const QString formatName = value("--format", "table");
    if (formatName == u"tsv")
        format = Format::Tsv;
    else if (formatName == u"json")
        format = Format::Json;
    else if (formatName != u"table")
        return usage(QStringLiteral("--format must be one of: table, tsv, json"));

    // Whether stdin is a terminal decides the default error policy.
    const bool interactive = ::isatty(STDIN_FILENO);
    const QString onError = value("--on-error", interactive ? "ask" : "skip");
    ErrorPrompt errorPrompt;
    AbortOnError abortOnError;
    // "skip" is the only choice that passes no question to StartModify.
    ErrorQuestion *question = nullptr;
    if (onError == u"ask")
        question = &errorPrompt;
    else if (onError == u"abort")
        question = &abortOnError;
    else if (onError != u"skip")
        return usage(QStringLiteral("--on-error must be one of: ask, skip, abort"));

    // Checked before startUp and the listing, so having nothing to do ends with the usage exit
    // code.
    if (!page.hasWork())
        return usage(StringTable::text(255));
    startUp();

    // Counts --files paths that lstat cannot find; each is reported and dropped, the run goes on,
    // and the exit code becomes 1.
    int missing = 0;
    if (o.fileMode) {
        QStringList paths;
        for (const QString &path : std::as_const(o.paths)) {
            paths.append(absolutePath(path));
            struct stat st;
            // lstat does not follow links, so a link counts as present even when its target is
            // not.
            if (::lstat(FileName::encode(paths.last()).constData(), &st) != 0) {
                std::fprintf(stderr, "vexmoor-cli attribute: %s: %s\n",
                             FileName::encode(paths.last()).constData(), std::strerror(errno));
                paths.removeLast();
                ++missing;
            }
        }
        page.addDropped(paths);
    } else {
        // The run reads each object itself; the listing only needs names and kinds.
        const Result<void> listed =
            page.loadFolder(absolutePath(o.paths.first()), nullptr, /*withValues=*/false);
        if (!listed) {
            std::fprintf(stderr, "vexmoor-cli attribute: %s\n",
                         FileName::encode(listed.error().message).constData());
            return ExitSomeFailed;
        }
    }
    // An empty listing, such as an empty folder or every given path missing, ends with exit code 1
    // before anything is printed on stdout.
    if (page.rows().isEmpty()) {
        std::fprintf(stderr, "vexmoor-cli attribute: %s\n", qPrintable(StringTable::text(166)));
        return ExitSomeFailed;
    }

    const bool dryRun = has("--dry-run");
    const bool quiet = has("--quiet");
    // A run's table names only what failed; the other reports show every object's letters.
    page.setReportsKeptDosBits(dryRun || format != Format::Table);
    // A static 64 KiB buffer gives stdout full buffering; setvbuf must come before any output on
    // the stream, and every earlier message went to stderr.
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    if (dryRun) {
        // A dry run prints outcomes without status or reason, and only missing paths make it exit
        // with 1.
        const QList<AttributeOutcome> planned = page.StartModify({}, nullptr, nullptr, true);
        if (format == Format::Json)
            printJson(planned, false);
        else if (format == Format::Tsv)
            printTsv(planned, false);
        else
            printTable(planned);
        std::fflush(stdout);
        return missing ? ExitSomeFailed : ExitSuccess;
    }

    // --yes skips the prompt; declining exits with 1 and nothing is changed.
    if (!has("--yes") &&
        !Prompt::yesNo(QStringLiteral("Modify the attributes and timestamps of %1 listed objects?")
                           .arg(page.rows().size()))) {
        std::fputs("Cancelled; nothing was changed.\n", stdout);
        return ExitSomeFailed;
    }
    const QList<AttributeOutcome> outcomes = page.StartModify({}, nullptr, question);
    if (format == Format::Json) {
        printJson(outcomes, true);
    } else if (format == Format::Tsv) {
        printTsv(outcomes, true);
    } else {
        // In the table form, done objects get one line unless --quiet is given, objects not
        // reached are left to the summary, and every other object gets its status and reason.
        for (const AttributeOutcome &outcome : outcomes) {
            if (outcome.status == AttributeStatus::Done) {
                if (!quiet)
                    printBytes(stdout, QStringLiteral("modified ") + outcome.path + u'\n');
                continue;
            }
            if (outcome.status == AttributeStatus::NotReached)
                continue;
            printBytes(stdout, statusText(outcome.status) + u' ' + outcome.path +
                                   QStringLiteral(": ") + outcome.reason + u'\n');
        }
    }
    const AttributeSummary &summary = page.summary();
    if (!summary.birthTimeNote.isEmpty())
        std::fprintf(stderr, "vexmoor-cli attribute: %s\n", qPrintable(summary.birthTimeNote));
    // Flushed before the summary so the outcome records come out ahead of it, even when the
    // summary goes to stderr.
    std::fflush(stdout);
    // For TSV and JSON the summary goes to stderr, so stdout holds only records.
    std::fprintf(format == Format::Table ? stdout : stderr,
                 "%d modified, %d partly modified, %d skipped, %d failed", summary.done,
                 summary.partlyDone, summary.skipped, summary.failed);
    if (summary.notReached > 0)
        std::fprintf(format == Format::Table ? stdout : stderr, ", %d not reached (cancelled)",
                     summary.notReached);
    std::fputs("\n", format == Format::Table ? stdout : stderr);
    // Exits 0 only when every listed object was done and no given path was missing.
    return summary.allDone() && missing == 0 ? ExitSuccess : ExitSomeFailed;
}
