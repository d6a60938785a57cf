/*
 * Handles the numbered command, which creates a run of empty or copied files or folders in one
 * folder through CNumberedObjectPage. Options are parsed into a map, checked against each other,
 * and handed to the page as text. The page's validate has the last word before anything is
 * created. With --dry-run the page's preview rows are printed; otherwise, after an optional yes/no
 * prompt, Create runs with the chosen error question, and each outcome is printed as a table, tsv
 * or json, followed by a count summary.
 */
#include "commands.h"
#include "errorprompt.h"
#include "optionsyntax.h"
#include "outputtext.h"
#include "prompt.h"

#include "numbered/numberedobjectpage.h"

#include "core/filename.h"

#include <QMap>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace {

const char kNumberedUsage[] =
    "Usage: vexmoor-cli numbered [OPTIONS...] --name PATTERN FOLDER\n"
    "\n"
    "Creates a series of new objects in FOLDER, named from PATTERN: each run of ? is the\n"
    "object's number, zero-padded to the run's length (without ?, the number goes before the\n"
    "last dot; with --amount 1 every ? is dropped). Existing names are skipped, never replaced\n"
    "or merged into.\n"
    "\n"
    "  --kind KIND             empty-file (default), copied-file, empty-folder, copied-folder\n"
    "  --size SIZE             empty files: bytes, with K, M or G (\"1.5K\", \"2,048\")\n"
    "  --source PATH           the file or folder to copy\n"
    "  --amount N              how many (1 to 10000000, default 10)\n"
    "  --start N, --step N     the first number (default 0) and the step (default 1)\n"
    "  --dry-run               show the names; create nothing\n"
    "  --format KIND           table (default), tsv or json\n"
    "  --on-error WHAT         ask, skip or abort (default: ask on a terminal, skip otherwise)\n"
    "  --yes                   do not ask for confirmation\n"
    "  --quiet                 print only the summary and problems\n"
    "\n"
    "Exit codes: 0 every object created; 1 an object skipped, failed or not reached, or the\n"
    "confirmation declined; 2 usage error.\n";

// Makes a relative path absolute under the current working folder, falling back to / when getcwd
// fails, for example on a path longer than the 4096-byte buffer. With a cwd of /home/a, "x" gives
// /home/a/x; an empty path gives /home/a/.
QString absolutePath(const QString &path)
{
    if (path.startsWith(u'/'))
        return path;
    char cwd[4096];
    const QString here =
        ::getcwd(cwd, sizeof cwd) ? FileName::decode(QByteArray(cwd)) : QStringLiteral("/");
    return here.endsWith(u'/') ? here + path : here + u'/' + path;
}

void printBytes(const QString &text)
{
    // Encodes the text as file names are encoded, rather than through qPrintable, so printed paths
    // match the names on disk.
    const QByteArray bytes = FileName::encode(text);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

} // namespace

int runNumbered(const QStringList &args)
{
    // Usage errors here print only the message, not the whole help text, and return ExitUsage (2).
    const auto usage = [](const QString &message) {
        std::fprintf(stderr, "vexmoor-cli numbered: %s\n", FileName::encode(message).constData());
        return int(ExitUsage);
    };
    OptionSyntax syntax;
    syntax.words = OptionSyntax::Words::Dash;
    syntax.help = true;
    syntax.endMarker = true;
    for (const char *name : {"--dry-run", "--yes", "--quiet"})
        syntax.options.append({QLatin1String(name), false});
    for (const char *name : {"--name", "--kind", "--size", "--source", "--amount", "--start",
                             "--step", "--format", "--on-error"})
        syntax.options.append({QLatin1String(name), true});
    const Result<ParsedOptions> parsed = parseOptions(args, syntax);
    if (!parsed)
        return usage(parsed.error().message);
    if (parsed->help) {
        std::fputs(kNumberedUsage, stdout);
        return ExitSuccess;
    }
    const QStringList &positional = parsed->positional;
    QMap<QString, QString> values;
    // QMap::insert replaces an earlier value, so when an option is repeated the last one given
    // wins.
    for (const auto &[name, value] : parsed->given)
        values.insert(name, value);
    if (positional.size() != 1)
        return usage(QStringLiteral("give one FOLDER"));
    if (!values.contains(QStringLiteral("--name")))
        return usage(QStringLiteral("--name PATTERN is needed"));

    CNumberedObjectPage page;
    const QStringList kinds{QStringLiteral("empty-file"), QStringLiteral("copied-file"),
                            QStringLiteral("empty-folder"), QStringLiteral("copied-folder")};
    // The word's position in kinds becomes the NumberedKind passed to the page: 0 empty-file, 1
    // copied-file, 2 empty-folder, 3 copied-folder. Without --kind, the first word is used.
    const qsizetype kind = kinds.indexOf(values.value(QStringLiteral("--kind"), kinds.first()));
    if (kind < 0)
        return usage(QStringLiteral("--kind must be one of: ") + kinds.join(QStringLiteral(", ")));
    page.setKind(NumberedKind(kind));
    if (values.contains(QStringLiteral("--size")) && kind != 0)
        return usage(QStringLiteral("--size is only for --kind empty-file"));
    const bool copies = kind == 1 || kind == 3;
    // --source must be present exactly when the kind copies. A copied kind without it, or an empty
    // kind with it, is a usage error.
    if (values.contains(QStringLiteral("--source")) != copies)
        return usage(copies ? QStringLiteral("--kind %1 needs --source PATH").arg(kinds.at(kind))
                            : QStringLiteral("--source is only for the copied kinds"));
    // With no --source this turns an empty string into a path, but the page receives it only for
    // kinds 1 and 3, which have required --source above.
    const QString source = absolutePath(values.value(QStringLiteral("--source")));
    page.setSourceFile(kind == 1 ? source : QString());
    page.setSourceFolder(kind == 3 ? source : QString());
    page.setSizeText(values.value(QStringLiteral("--size"), QStringLiteral("0")));
    page.setAmountText(values.value(QStringLiteral("--amount"), QStringLiteral("10")));
    // --start and --step are checked here as 64-bit whole numbers only when given; the defaults 0
    // and 1 are passed to the page as text below.
    for (const char *name : {"--start", "--step"}) {
        const QString text = values.value(QLatin1String(name));
        bool ok = true;
        if (values.contains(QLatin1String(name)))
            text.toLongLong(&ok);
        if (!ok)
            return usage(QStringLiteral("%1 needs a whole number").arg(QLatin1String(name)));
    }
    page.setStartText(values.value(QStringLiteral("--start"), QStringLiteral("0")));
    page.setStepText(values.value(QStringLiteral("--step"), QStringLiteral("1")));
    page.setName(values.value(QStringLiteral("--name")));
    QString folder = absolutePath(positional.first());
    // Trailing slashes are cut, but a lone / stays, so /data// becomes /data and / stays /.
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    page.setTargetFolder(folder);

    const QString format = values.value(QStringLiteral("--format"), QStringLiteral("table"));
    if (format != u"table" && format != u"tsv" && format != u"json")
        return usage(QStringLiteral("--format must be one of: table, tsv, json"));
    // Without --on-error, a terminal on stdin means ask and anything else means skip. Skip leaves
    // question null, and Create receives that null.
    const bool interactive = ::isatty(STDIN_FILENO);
    const QString onError = values.value(
        QStringLiteral("--on-error"), interactive ? QStringLiteral("ask") : QStringLiteral("skip"));
    ErrorPrompt errorPrompt;
    AbortOnError abortOnError;
    ErrorQuestion *question = nullptr;
    if (onError == u"ask")
        question = &errorPrompt;
    else if (onError == u"abort")
        question = &abortOnError;
    else if (onError != u"skip")
        return usage(QStringLiteral("--on-error must be one of: ask, skip, abort"));

    struct stat st;
    // The folder must exist and be a directory before validate runs. stat follows symbolic links,
    // so a link to a folder is accepted.
    if (::stat(FileName::encode(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return usage(QStringLiteral("%1 is not a folder").arg(folder));
    if (const std::optional<CNumberedObjectPage::Refusal> refused = page.validate())
        return usage(refused->text);
    startUp();

    static char buffer[1 << 16];
    // A 64 KiB buffer makes stdout fully buffered for the many short lines. It is static because
    // stdout keeps using it after this function returns.
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    if (values.contains(QStringLiteral("--dry-run"))) {
        // Dry-run json is an array with each element on its own line after a comma; an amount of 0
        // gives [].
        if (format == u"json")
            std::fputs("[", stdout);
        for (qint64 i = 0; i < page.amount(); ++i) {
            const CNumberedObjectPage::PreviewRow row = page.previewRow(i);
            // A row without a size shows an empty size field in tsv, null in json and nothing in
            // the table.
            const QString size = row.size ? QString::number(*row.size) : QString();
            QByteArray line;
            if (format == u"json") {
                line = (i ? ",\n  {" : "\n  {") + QByteArray("\"name\": ") + jsonString(row.name) +
                       ", \"size\": " + (row.size ? size.toUtf8() : QByteArray("null")) +
                       ", \"exists\": " + (row.exists ? "true" : "false") + "}";
            } else if (format == u"tsv") {
                line = tsvField(row.name) + '\t' + size.toUtf8() + '\t' +
                       (row.exists ? "exists" : "new") + '\n';
            } else {
                line = FileName::encode(row.name) +
                       (row.size ? QByteArray("  ") + size.toUtf8() + " B" : QByteArray()) +
                       (row.exists ? "  (exists)" : "") + '\n';
            }
            std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        }
        if (format == u"json")
            std::fputs(page.amount() ? "\n]\n" : "]\n", stdout);
        std::fflush(stdout);
        return ExitSuccess;
    }

    // Declining the prompt creates nothing and exits 1; --yes skips the prompt altogether.
    if (!values.contains(QStringLiteral("--yes")) &&
        !Prompt::yesNo(QStringLiteral("Create %1 objects in %2?").arg(page.amount()).arg(folder))) {
        std::fputs("Cancelled; nothing was created.\n", stdout);
        return ExitSomeFailed;
    }
    // Create receives a null first argument and the question chosen above, or null for skip.
    const QList<NumberedOutcome> outcomes = page.Create(nullptr, question);
    const bool quiet = values.contains(QStringLiteral("--quiet"));
    int created = 0, skipped = 0, failed = 0, notReached = 0;
    // Names are looked up by the status's integer value, so their order follows NumberedStatus.
    const char *statusNames[] = {"not reached", "created", "skipped", "failed"};
    if (format == u"json")
        std::fputs("[", stdout);
    bool first = true;
    for (const NumberedOutcome &o : outcomes) {
        switch (o.status) {
        case NumberedStatus::Created:
            ++created;
            break;
        case NumberedStatus::Skipped:
            ++skipped;
            break;
        case NumberedStatus::Failed:
            ++failed;
            break;
        case NumberedStatus::NotReached:
            ++notReached;
            break;
        }
        const char *status = statusNames[int(o.status)];
        if (format == u"json") {
            QByteArray line =
                (first ? "\n  {" : ",\n  {") + QByteArray("\"path\": ") + jsonString(o.path) +
                ", \"status\": \"" + status + "\", \"reason\": " +
                (o.reason.isEmpty() ? QByteArray("null") : jsonString(o.reason)) + "}";
            first = false;
            std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        } else if (format == u"tsv") {
            const QByteArray line =
                tsvField(o.path) + '\t' + status + '\t' + tsvField(o.reason) + '\n';
            std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        } else if (o.status == NumberedStatus::Created) {
            if (!quiet)
                printBytes(QStringLiteral("created ") + o.path + u'\n');
        } else if (o.status != NumberedStatus::NotReached) {
            printBytes(QLatin1String(status) + u' ' + o.path + QStringLiteral(": ") + o.reason +
                       u'\n');
        }
    }
    if (format == u"json")
        std::fputs(first ? "]\n" : "\n]\n", stdout);
    std::fflush(stdout);
    // The table puts the summary on stdout after the list; tsv and json send it to stderr, so
    // stdout holds only the data.
    FILE *summaryTo = format == u"table" ? stdout : stderr;
    std::fprintf(summaryTo, "%d created, %d skipped, %d failed", created, skipped, failed);
    if (notReached)
        std::fprintf(summaryTo, ", %d not reached (cancelled)", notReached);
    std::fputs("\n", summaryTo);
    // Any skipped, failed or not-reached object makes the exit 1; for example, 9 created and 1
    // skipped gives 1.
    return skipped + failed + notReached == 0 ? ExitSuccess : ExitSomeFailed;
}
