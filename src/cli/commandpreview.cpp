/*
 * Handles the preview command. It builds a rename rule page, gathers targets, optionally takes new
 * names from a list file and saves a plan, then writes each row's current name, new name and
 * folder as a table, tsv or json, without touching the disk. Companion files are listed after
 * their row, and a FateTable over rows and companions supplies fates and conflicts when json,
 * --fates or --check need them. Output goes through one buffer whose first write error decides the
 * exit code.
 */
#include "commands.h"
#include "displaywidth.h"
#include "outputtext.h"
#include "targetoptions.h"

#include "engine/companions.h"
#include "engine/pageexecution.h"
#include "engine/rowfate.h"
#include "engine/savedplan.h"

#include "core/filename.h"
#include "core/folders.h"
#include "core/inifile.h"
#include "core/platform/realfilesystem.h"
#include "core/stringtable.h"
#include "core/textformat.h"
#include "tagrename/tagrenamepage.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace {

enum class Format { Table, Tsv, Json };

const char kPreviewUsage[] =
    "Usage: vexmoor-cli preview [OPTIONS...] FOLDER\n"
    "       vexmoor-cli preview [OPTIONS...] --files PATH...\n"
    "\n"
    "Shows every target with its current and new name; nothing on disk changes.\n"
    "\n";

const char kPreviewExitCodes[] =
    "Exit codes: 0 listed; 1 nothing to list (\"No Target File\"), a --files path missing,\n"
    "the output could not be written, or with --check a row that cannot be carried out; 2\n"
    "usage error.\n";

const char kPreviewOutputHelp[] =
    "Output:\n"
    "  --format KIND           table (default), tsv or json; json rows carry each row's fate\n"
    "                          and the rows it conflicts with (indexes from 0)\n"
    "  --fates                 add a Fate column to table and tsv: unchanged, ok, existing,\n"
    "                          duplicate, chain, cycle, invalid or creates\n"
    "  --check                 exit 1 when a row is existing, duplicate, cycle or invalid,\n"
    "                          naming those rows on stderr\n"
    "  --from-list FILE        new names from FILE instead of the rule: one line per row in\n"
    "                          display order, or tsv lines CURRENT<TAB>NEW[<TAB>FOLDER] (as\n"
    "                          --format tsv writes them); a wrong count, an unknown or twice\n"
    "                          named row exits 2\n"
    "  --companions EXTS       show the files renamed with each row (same stem, one of these\n"
    "                          extensions, \"xmp;thm;jpg\") as \"+ name\" lines of the table\n"
    "                          and \"companions\" of json rows (default: Rename/Companions)\n"
    "  --save-plan FILE        also write the plan to FILE (json: every source with its size,\n"
    "                          time and inode, its new name); 'rename --plan FILE' carries\n"
    "                          out exactly that plan\n";

// "duplicate: 3,7" (the rows it meets, from 0).
QString fateText(const FateTable &fates, int row)
{
    // With no conflicts the text is the fate name alone; the first conflict is preceded by ": "
    // and each later one by ",".
    QString text = fateName(fates.fate(row));
    const QList<int> &others = fates.conflictsWith(row);
    for (qsizetype i = 0; i < others.size(); ++i)
        text += (i ? QStringLiteral(",") : QStringLiteral(": ")) + QString::number(others[i]);
    return text;
}

/// Writes bytes to stdout through one large buffer.
class Output
{
public:
    // Room for a full buffer and the line that passes the mark, kept from flush to flush.
    Output() { m_buffer.reserve(kFlushAt + (64 << 10)); }
    // The destructor flushes too, but only finish reports whether a write failed.
    ~Output() { flush(); }
    void add(const QByteArray &bytes)
    {
        // The buffer passes kFlushAt by at most one piece before it is written; for example, a
        // buffer just under 1 MiB plus a 300-byte line goes out in a single fwrite.
        m_buffer += bytes;
        if (m_buffer.size() > kFlushAt)
            flush();
    }
    void add(const char *text) { add(QByteArray(text)); }
    /// The buffer itself, for a line appended piece by piece; added() after each line.
    QByteArray &buffer() { return m_buffer; }
    // The same threshold check that add makes, for callers that append straight into buffer(); it
    // is called once the line is complete.
    void added()
    {
        if (m_buffer.size() > kFlushAt)
            flush();
    }
    /// Writes what is buffered; after a failed write (a closed pipe, a full disk) nothing more.
    void flush()
    {
        // After the first failed or short write, later data is dropped instead of written, so the
        // output never resumes after a gap; the errno of that write is kept.
        if (!m_buffer.isEmpty() && m_error == 0 &&
            std::fwrite(m_buffer.constData(), 1, size_t(m_buffer.size()), stdout) !=
                size_t(m_buffer.size()))
            m_error = errno;
        // The buffer is emptied whether or not the write succeeded.
        m_buffer.resize(0);
    }
    /// Flushes everything through to stdout; returns the errno of the first failed write, 0
    /// when none failed.
    int finish()
    {
        flush();
        // A failed final fflush is recorded only when no earlier write failed, so the first error
        // is the one returned.
        if (m_error == 0 && std::fflush(stdout) != 0)
            m_error = errno;
        return m_error;
    }

private:
    // A threshold of 1 MiB; the constructor reserves this plus 64 KiB.
    static constexpr qsizetype kFlushAt = 1 << 20;
    QByteArray m_buffer;
    int m_error = 0;
};

} // namespace

int runPreview(const QStringList &args)
{
    TargetOptions options;
    QMap<QString, QString> own;
    QString error;
    const QList<CommandOption> ownOptions{
        {QStringLiteral("--format"), true},    {QStringLiteral("--fates"), false},
        {QStringLiteral("--check"), false},    {QStringLiteral("--from-list"), true},
        {QStringLiteral("--save-plan"), true}, {QStringLiteral("--companions"), true}};
    // The target options are shared with other commands; preview's own options are collected in
    // own by name.
    if (!parseTargetOptions(args, ownOptions, options, own, error)) {
        std::fprintf(stderr, "vexmoor-cli preview: %s\n%s", qPrintable(error), kPreviewUsage);
        return ExitUsage;
    }
    if (options.help) {
        std::fputs(kPreviewUsage, stdout);
        std::fputs(qPrintable(targetOptionsHelp()), stdout);
        std::fputs(kPreviewOutputHelp, stdout);
        std::fputs(qPrintable(renameLanguageHelp()), stdout);
        std::fputs(kPreviewExitCodes, stdout);
        return ExitSuccess;
    }
    // Set-up runs after the help text, so --help needs none, and --format is checked only
    // afterwards.
    startUp();
    Format format = Format::Table;
    if (own.contains(QStringLiteral("--format"))) {
        const QString f = own.value(QStringLiteral("--format"));
        if (f == u"tsv")
            format = Format::Tsv;
        else if (f == u"json")
            format = Format::Json;
        else if (f != u"table") {
            std::fputs("vexmoor-cli preview: --format must be one of: table, tsv, json\n", stderr);
            return ExitUsage;
        }
    }
    // A null page means the rule options could not make one, which is a usage error.
    std::unique_ptr<CRenameBase> page = createRulePage(options, error);
    if (!page) {
        std::fprintf(stderr, "vexmoor-cli preview: %s\n", qPrintable(error));
        return ExitUsage;
    }
    // Every json row carries its size: read while listing, relative to the open folder.
    if (format == Format::Json)
        page->setStatusOnDemand(false);
    // A script load failure is reported here once and remembered: it suppresses the page's problem
    // list later and makes the exit 1.
    const bool scriptFailed = reportScriptLoadErrors(*page, "preview");
    // The number of --files paths that were missing; any such path makes the exit 1, but the rows
    // that were found are still listed.
    const int missing = gatherTargets(*page, options, "preview");
    if (own.contains(QStringLiteral("--from-list")) &&
        !applyNameListFile(*page, own.value(QStringLiteral("--from-list")), "preview"))
        return ExitUsage;
    // An empty listing is reported but not fatal: the header or [] is still written, and the exit
    // becomes 1.
    if (page->rowCount() == 0)
        std::fprintf(stderr, "vexmoor-cli preview: %s\n", qPrintable(StringTable::text(166)));

    if (own.contains(QStringLiteral("--save-plan"))) {
        const QString file = own.value(QStringLiteral("--save-plan"));
        Platform::RealFileSystem planFs;
        // The plan is written before the listing, and failing to build or write it exits 1 with no
        // listing. The message uses the file's error when the plan was built, and the plan's error
        // otherwise.
        const Result<SavedPlan> plan =
            SavedPlan::fromPage(*page, planFs, options.search, options.replace);
        QFile out(file);
        if (!plan || !out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            out.write(plan->toJson()) < 0 || !out.flush()) {
            std::fprintf(
                stderr, "vexmoor-cli preview: cannot write the plan %s: %s\n",
                FileName::encode(file).constData(),
                FileName::encode(plan ? out.errorString() : plan.error().message).constData());
            return ExitSomeFailed;
        }
    }
    const int rows = page->rowCount();
    const bool showFates = own.contains(QStringLiteral("--fates"));
    const bool check = own.contains(QStringLiteral("--check"));
    // Companion files, each with its row; their fates follow the rows' (indexes from rows on).
    QList<Companions::Companion> companions;
    // Indexes from the rows' side, made only when there are companions: an empty list per row
    // costs 24 bytes a row.
    QList<QList<int>> companionsOf;
    {
        // Without --companions, the extensions come from the settings file; an empty list finds no
        // companions and leaves companionsOf empty.
        const CIniFile ini(Folders::mainSettingsPath());
        const QStringList extensions = Companions::parseExtensions(
            own.value(QStringLiteral("--companions"), PageExecution::loadCompanions(ini)));
        if (!extensions.isEmpty()) {
            QList<Companions::Row> listed;
            for (int r = 0; r < rows; ++r)
                listed.append(Companions::Row{page->item(r)->folderDisplay(),
                                              page->item(r)->m_strName, page->newName(r),
                                              page->item(r)->m_bFolder});
            // Companion c is numbered rows + c, so with 10 rows the first companion is 10, and
            // companionsOf lists those numbers under each owning row.
            companions = Companions::find(listed, extensions);
            if (!companions.isEmpty())
                companionsOf.resize(rows);
            for (qsizetype c = 0; c < companions.size(); ++c)
                companionsOf[companions[c].row].append(rows + int(c));
        }
    }
    const QList<int> noCompanions;
    const auto companionsOfRow = [&](int r) -> const QList<int> & {
        // Rows beyond companionsOf's size, which is every row when no companion was found, get the
        // one shared empty list.
        return r < companionsOf.size() ? companionsOf.at(r) : noCompanions;
    };
    std::optional<FateTable> fates;
    Platform::RealFileSystem fileSystem;
    RealFateDisk disk(fileSystem);
    // The FateTable is built only when something reads it; json always does, so fates is set
    // whenever the json branch dereferences it.
    if (format == Format::Json || showFates || check) {
        fates.emplace(disk, OperationMode::Rename);
        std::vector<FateTable::Row> fateRows =
            fateRowsOf(*page, OperationMode::Rename, QString(), {});
        // Each companion's fate row is a copy of its owner's row with the companion's names,
        // appended in companion order, so its index is rows + c as used everywhere below.
        for (const Companions::Companion &c : std::as_const(companions)) {
            FateTable::Row row = fateRows[size_t(c.row)];
            row.name = c.name;
            row.newName = c.newName;
            fateRows.push_back(std::move(row));
        }
        fates->setRows(std::move(fateRows));
    }

    Output out;
    if (format == Format::Tsv) {
        // Rows of one folder share their folder strings: encode the folder once per run.
        const CRenameItem *previous = nullptr;
        QByteArray folderField;
        for (int r = 0; r < rows; ++r) {
            const CRenameItem *item = page->item(r);
            // Empty strings share no data: compared as empty.
            const auto same = [](const QString &a, const QString &b) {
                return a.isSharedWith(b) || (a.isEmpty() && b.isEmpty());
            };
            // The folder field is re-encoded only when the parent, base folder or sub path changes
            // from the previous row; strings sharing data, or both empty, count as the same.
            if (!previous || previous->parent() != item->parent() ||
                !same(previous->baseFolder(), item->baseFolder()) ||
                !same(previous->subPath(), item->subPath()))
                folderField = tsvField(item->folderDisplay());
            previous = item;
            QByteArray &line = out.buffer();
            const QString newName = page->newName(r);
            if (!showFates) {
                // Names of plain ASCII with nothing to escape, most of them: the line is
                // written in one piece.
                const qsizetype start = line.size();
                // This is exactly enough room when both names are written plainly at one byte per
                // character: the two names, the folder field, two tabs and the newline.
                line.resize(start + item->m_strName.size() + newName.size() + folderField.size() +
                            3);
                // writePlainTsvField returns null for a name it cannot write plainly. In that case
                // the line is cut back to start and rebuilt through the escaping path below.
                char *o = TextFormat::writePlainTsvField(line.data() + start, item->m_strName);
                if (o) {
                    *o++ = '\t';
                    o = TextFormat::writePlainTsvField(o, newName);
                }
                if (o) {
                    *o++ = '\t';
                    std::memcpy(o, folderField.constData(), size_t(folderField.size()));
                    o[folderField.size()] = '\n';
                    out.added();
                    continue;
                }
                line.truncate(start);
            }
            TextFormat::appendTsvField(line, item->m_strName);
            line += '\t';
            TextFormat::appendTsvField(line, newName);
            line += '\t';
            line += folderField;
            if (showFates) {
                line += '\t';
                line += tsvField(fateText(*fates, r));
            }
            line += '\n';
            out.added();
        }
    } else if (format == Format::Json) {
        // TagRename rows carry their tag values (the extra columns, in tag list order).
        QStringList tagNames;
        // Tag names come only from a TagRename page with a current category; other pages write no
        // tags object.
        if (const auto *tagPage = qobject_cast<const CTagRenamePage *>(page.get());
            tagPage && tagPage->currentCategory())
            tagNames = tagPage->currentCategory()->m_pInfo->GetTagList().get();
        out.add("[");
        for (int r = 0; r < rows; ++r) {
            const CRenameItem *item = page->item(r);
            const QString newName = page->newName(r);
            // Each object starts on its own line, after a comma for every object but the first.
            QByteArray obj = r ? ",\n {" : "\n {";
            obj += "\"name\": " + jsonString(item->m_strName);
            obj += ", \"newName\": " + jsonString(newName);
            obj += ", \"folder\": " + jsonString(item->folderDisplay());
            obj += ", \"isFolder\": ";
            obj += item->m_bFolder ? "true" : "false";
            obj += ", \"size\": " + QByteArray::number(item->size());
            obj += ", \"changed\": ";
            obj += page->newNameUnchanged(r) ? "false" : "true";
            // fates is always set for json, so every row carries its fate and its conflicting
            // rows, counting companions from rows on.
            obj += ", \"fate\": " + jsonString(fateName(fates->fate(r)));
            obj += ", \"conflictsWith\": [";
            const QList<int> &others = fates->conflictsWith(r);
            for (qsizetype i = 0; i < others.size(); ++i)
                obj += (i ? ", " : "") + QByteArray::number(others[i]);
            obj += "]";
            if (!item->scriptError().isEmpty())
                obj += ", \"scriptError\": " + jsonString(item->scriptError());
            // Each companion carries its own row number (rows + c) and its own fate, the same
            // numbering that conflictsWith uses.
            if (const QList<int> &rowCompanions = companionsOfRow(r); !rowCompanions.isEmpty()) {
                obj += ", \"companions\": [";
                for (qsizetype k = 0; k < rowCompanions.size(); ++k) {
                    const int c = rowCompanions.at(k);
                    const Companions::Companion &companion = companions[c - rows];
                    obj += k ? ", {" : "{";
                    obj += "\"row\": " + QByteArray::number(c);
                    obj += ", \"name\": " + jsonString(companion.name);
                    obj += ", \"newName\": " + jsonString(companion.newName);
                    obj += ", \"fate\": " + jsonString(fateName(fates->fate(c)));
                    obj += ", \"conflictsWith\": [";
                    const QList<int> &others = fates->conflictsWith(c);
                    for (qsizetype i = 0; i < others.size(); ++i)
                        obj += (i ? ", " : "") + QByteArray::number(others[i]);
                    obj += "]}";
                }
                obj += "]";
            }
            if (!tagNames.isEmpty()) {
                obj += ", \"tags\": {";
                bool first = true;
                for (qsizetype t = 0; t < tagNames.size(); ++t) {
                    const QString value = page->extraColumnText(item, int(t));
                    // Empty tag values are left out, so a row may carry "tags": {}.
                    if (value.isEmpty())
                        continue;
                    obj += (first ? "" : ", ") + jsonString(tagNames[t]) + ": " + jsonString(value);
                    first = false;
                }
                obj += "}";
            }
            obj += "}";
            out.add(obj);
        }
        out.add(rows ? "\n]\n" : "]\n");
    } else {
        // Unchanged new names are dimmed only when stdout is a terminal and NO_COLOR is unset.
        const bool terminal = ::isatty(STDOUT_FILENO) && !std::getenv("NO_COLOR");
        const QString h0 = QStringLiteral("Current Name"), h1 = QStringLiteral("New Name"),
                      h2 = QStringLiteral("In Folder");
        constexpr int kMaxWidth = 60; // longer names overflow their column
        // Widths start at the header widths and grow to the widest name, capped at 60 columns; a
        // 75-column name sets the width to 60 and pushes the rest of its own line to the right.
        int w0 = displayWidth(h0), w1 = displayWidth(h1);
        for (int r = 0; r < rows; ++r) {
            w0 = std::max(w0,
                          std::min(kMaxWidth, displayWidth(tableText(page->item(r)->m_strName))));
            w1 = std::max(w1, std::min(kMaxWidth, displayWidth(tableText(page->newName(r)))));
        }
        // A cell is padded with spaces to the display width; text as wide as the width or wider is
        // written as it is.
        auto cell = [](const QString &text, int width) {
            QByteArray b = FileName::encode(text);
            if (const int w = displayWidth(text); w < width)
                b += QByteArray(width - w, ' ');
            return b;
        };
        int w2 = displayWidth(h2);
        // The folder column is measured and padded only when a Fate column follows it; otherwise
        // it is last and written unpadded.
        if (showFates) {
            for (int r = 0; r < rows; ++r)
                w2 =
                    std::max(w2, std::min(kMaxWidth,
                                          displayWidth(tableText(page->item(r)->folderDisplay()))));
        }
        QByteArray header = cell(h0, w0) + "  " + cell(h1, w1) + "  ";
        header += showFates ? cell(h2, w2) + "  Fate" : FileName::encode(h2);
        out.add(header + "\n");
        for (int r = 0; r < rows; ++r) {
            const CRenameItem *item = page->item(r);
            const QString name = tableText(item->m_strName);
            const QString newName = tableText(page->newName(r));
            QByteArray line = cell(name, w0) + "  ";
            const bool dim = terminal && page->newNameUnchanged(r);
            if (dim)
                line += "\x1b[2m";
            line += cell(newName, w1);
            if (dim)
                line += "\x1b[0m";
            line += "  ";
            if (showFates)
                line += cell(tableText(item->folderDisplay()), w2) + "  " +
                        FileName::encode(fateText(*fates, r));
            else
                line += FileName::encode(tableText(item->folderDisplay()));
            line += "\n";
            // Companion lines follow their row, prefixed "+ ", and show the owning row's folder.
            for (const int c : companionsOfRow(r)) {
                const Companions::Companion &companion = companions[c - rows];
                line += cell(QStringLiteral("+ ") + tableText(companion.name), w0) + "  " +
                        cell(tableText(companion.newName), w1) + "  ";
                if (showFates)
                    line += cell(tableText(item->folderDisplay()), w2) + "  " +
                            FileName::encode(fateText(*fates, c));
                else
                    line += FileName::encode(tableText(item->folderDisplay()));
                line += "\n";
            }
            out.add(line);
        }
    }
    // The listing is fully flushed before the problems and --check lines go to stderr.
    const int writeError = out.finish();
    // The process ends soon: its rows go back to the system with it, not one by one.
    page->keepRowsUntilExit();
    // Objects left out because a folder or a name could not be handled: never silently.
    // A script that did not load was named above; its rows would only repeat it.
    const QList<CRenameBase::Problem> problems =
        scriptFailed ? QList<CRenameBase::Problem>() : page->problems();
    for (const CRenameBase::Problem &p : problems)
        std::fprintf(stderr, "vexmoor-cli preview: %s: %s\n", FileName::encode(p.path).constData(),
                     FileName::encode(p.reason).constData());
    int blocked = 0;
    if (check) {
        // --check covers rows and companions alike, so a blocking row number of rows or above is a
        // companion.
        for (int r = 0; r < fates->rowCount(); ++r) {
            if (!isBlockingFate(fates->fate(r)))
                continue;
            ++blocked;
            QString why = fateText(*fates, r);
            // An invalid row also names the reason the fate table gives for it.
            if (fates->fate(r) == RowFate::Invalid)
                why += QStringLiteral(" (%1)").arg(fates->invalidReason(r));
            std::fprintf(stderr, "vexmoor-cli preview: row %d: %s -> %s: %s\n", r,
                         FileName::encode(tableText(fates->row(r).name)).constData(),
                         FileName::encode(tableText(fates->row(r).newName)).constData(),
                         FileName::encode(why).constData());
        }
    }
    // A reader that went away needs no message, but the listing did not reach it.
    if (writeError != 0) {
        if (writeError != EPIPE)
            std::fprintf(stderr, "vexmoor-cli preview: cannot write the output: %s\n",
                         std::strerror(writeError));
        return ExitSomeFailed;
    }
    // A missing path, an empty listing, any page problem, a script failure or a blocked row makes
    // the exit 1; a write error has already returned 1 above.
    return missing > 0 || rows == 0 || !problems.isEmpty() || scriptFailed || blocked > 0
               ? ExitSomeFailed
               : ExitSuccess;
}
