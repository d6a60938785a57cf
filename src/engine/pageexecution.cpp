/*
 * Wraps a rename page for one run or one undo. Execute merges the page's settings and the request
 * into ExecutionOptions, makes every new name current, adds companion files as extra rows through
 * PageRows and hands them to an Execution. Afterwards it writes done names and destinations back
 * into the items and, for a file-target page, points each item at the path the run left it at
 * before reloading. Undo and checkLog work on the section's undo log under its lock and the
 * OperationIdle guard. The remaining functions read and write the numbering, destination history
 * and option keys of the ini file.
 */
#include "pageexecution.h"

#include "companions.h"
#include "operationidle.h"
#include "renamebase.h"
#include "undolog.h"
#include "undologlock.h"

#include "core/filename.h"
#include "core/inifile.h"
#include "core/language.h"
#include "core/path.h"
#include "core/platform/realfilesystem.h"
#include "core/stringtable.h"
#include "core/textformat.h"

#include <QHash>

#include <cerrno>
#include <utility>
#include <vector>

namespace PageExecution {

namespace {

// A null fs selects one function-static RealFileSystem shared by every call, so callers pass null
// for the real disk and any other FileSystem to redirect the run.
Platform::FileSystem &fileSystemOf(Platform::FileSystem *fs)
{
    static Platform::RealFileSystem real;
    return fs ? *fs : real;
}

// The page's histories move up in every mode; logged modes write its line 2.
Result<void> writeHeader(CRenameBase &page, UndoLog *log)
{
    // WriteLogHeader gets null in every mode; only a logged mode passes a log, whose header line
    // takes the page's description, and without a log the result is plain success.
    page.WriteLogHeader(nullptr);
    return log ? log->writeHeader(page.logDescription()) : Result<void>();
}

// The page's rows as a run reads them, then the companion files found for them, each in its
// row's folder.
class PageRows final : public ExecutionRows
{
public:
    // A companion file found for row, renamed from name to newName; every other property (folder,
    // sub path, parent, selection) is taken from row.
    struct Companion
    {
        int row;
        QString name;
        QString newName;
    };

    // An empty selection leaves m_selected empty, which isProcessed reads as every row; indices
    // outside the list are ignored rather than failing.
    PageRows(const CRenameBase::ItemList &items, const QList<int> &selectedRows)
        : m_items(items)
    {
        if (selectedRows.isEmpty())
            return;
        m_selected.assign(items.size(), false);
        for (const int row : selectedRows) {
            if (row >= 0 && size_t(row) < items.size())
                m_selected[size_t(row)] = true;
        }
    }

    void addCompanion(Companion companion) { m_companions.push_back(std::move(companion)); }

    // Companions are numbered after the items: with 5 items and 2 companions, rows 5 and 6 are
    // companions 0 and 1, and count is 7.
    int count() const override { return int(m_items.size() + m_companions.size()); }
    const QString &name(int row) const override
    {
        return isCompanion(row) ? companion(row).name : m_items[size_t(row)]->m_strName;
    }
    // Made current by Execute before the run.
    const QString &newName(int row) const override
    {
        return isCompanion(row) ? companion(row).newName : m_items[size_t(row)]->m_strNewName;
    }
    // These read the owning row's item, so a companion is placed in its row's folder and under its
    // row's parent.
    const QString &baseFolder(int row) const override { return item(row)->baseFolder(); }
    const QString &subPath(int row) const override { return item(row)->subPath(); }
    bool isFolder(int row) const override { return item(row)->m_bFolder; }
    int parent(int row) const override
    {
        const CRenameItem *parent = item(row)->parent();
        if (!parent)
            return -1;
        // Rows find their parents' rows by item; a flat list has none to find.
        if (m_parentRows.empty()) {
            // Built once, on the first call that meets a parent, and cached in the mutable
            // m_parentRows; a parent that is not itself in the list maps to -1.
            QHash<const CRenameItem *, int> indexOf;
            indexOf.reserve(qsizetype(m_items.size()));
            for (size_t i = 0; i < m_items.size(); ++i)
                indexOf.insert(m_items[i].get(), int(i));
            m_parentRows.resize(m_items.size());
            for (size_t i = 0; i < m_items.size(); ++i) {
                const CRenameItem *p = m_items[i]->parent();
                m_parentRows[i] = p ? indexOf.value(p, -1) : -1;
            }
        }
        // For a companion this is the parent of its row, not its row.
        return m_parentRows[size_t(ownRow(row))];
    }
    bool isProcessed(int row) const override
    {
        // A companion is processed exactly when its row is selected.
        return m_selected.empty() || m_selected[size_t(ownRow(row))];
    }

private:
    bool isCompanion(int row) const { return size_t(row) >= m_items.size(); }
    const Companion &companion(int row) const { return m_companions[size_t(row) - m_items.size()]; }
    int ownRow(int row) const { return isCompanion(row) ? companion(row).row : row; }
    const CRenameItem *item(int row) const { return m_items[size_t(ownRow(row))].get(); }

    // A reference: PageRows must not outlive the page's item list, which Execute ensures by
    // keeping it local.
    const CRenameBase::ItemList &m_items;
    std::vector<Companion> m_companions;
    std::vector<bool> m_selected; // empty: every row
    mutable std::vector<int> m_parentRows;
};

QString confirmUndoText(const UndoLog::Contents &contents)
{
    const UndoLog::Description d = UndoLog::splitDescription(contents.description);
    // Message 109 is filled with the date, folder, search and replace parts of the log's
    // description, in that order.
    return TextFormat::format(LoadMUIStr(109), {d.date, d.folder, d.search, d.replace});
}

} // namespace

QString undoLogPath(const CRenameBase &page)
{
    return undoLogPath(page.GetSection());
}

QString undoLogPath(const QString &section)
{
    return UndoLog::pathForSection(section);
}

Result<ExecutionSummary> Execute(CRenameBase &page, OperationMode mode,
                                 const ExecutionRequest &request)
{
    // An empty list fails with code 0 and message 166 before the guard is taken or any search or
    // preview is stopped.
    if (page.rowCount() == 0)
        return Error{0, LoadMUIStr(166)};
    // Held until return, including the reload, so folder watchers wait for the whole run and not
    // only the moves.
    const OperationIdle::Guard running;
    page.stopSearch();
    page.stopPreview();

    const CRenameBase::Settings &settings = page.settings();
    ExecutionOptions options;
    options.mode = mode;
    options.destination = request.destination;
    // Subfolders are created only outside Rename mode, and only when subfolders, folder-structure
    // copying and folder targets are all enabled on the page.
    options.createSubfolders = mode != OperationMode::Rename && settings.enableSub &&
                               settings.copyFolderStructure && page.TargetsFolders();
    // A numbering in the request replaces the page's Duplicate settings whole; otherwise atEnd is
    // true for any non-zero duplicateSuffix.
    if (request.numbering) {
        options.numbering = *request.numbering;
    } else {
        options.numbering.format = settings.duplicateFormat;
        options.numbering.atEnd = settings.duplicateSuffix != 0;
        options.numbering.start = settings.duplicateNumberingBase;
        options.numbering.step = settings.duplicateNumberingStep;
    }
    options.autoNumberingMode = request.autoNumberingMode;
    options.programNumbering = request.programNumbering;
    options.conflictPreset = request.conflictPreset;
    options.skipAllErrors = request.skipAllErrors;
    // True for any non-empty selection, even one whose rows PageRows drops as out of range.
    options.selectedOnly = !request.selectedRows.isEmpty();
    options.logPath = undoLogPath(page);
    options.orderChains = request.orderChains.value_or(settings.orderChains);
    // Captures the page by reference; Execution calls it during run, while Execute still holds the
    // page.
    options.writeLogHeader = [&page](UndoLog *log) { return writeHeader(page, log); };

    // Numbers follow the display order, so every new name is made current before anything
    // moves (the Recycle Bin needs none).
    if (mode != OperationMode::Trash)
        page.assignNumbers();

    const CRenameBase::ItemList &items = page.items();
    // The run reads each row's new name where the page keeps it.
    for (size_t row = 0; row < items.size() && mode != OperationMode::Trash; ++row)
        (void)page.newName(int(row));
    // Companions are added only when the extension list is non-empty and the mode is not Trash.
    PageRows rows(items, request.selectedRows);
    // Companions follow the rows, in the row's folder as the row reaches it.
    if (const QStringList extensions = Companions::parseExtensions(request.companions);
        !extensions.isEmpty() && mode != OperationMode::Trash) {
        // One Companions::Row per item, in item order, so each found c.row is an item index as
        // PageRows expects.
        QList<Companions::Row> found;
        found.reserve(qsizetype(items.size()));
        for (const auto &item : items)
            found.append(Companions::Row{item->folderDisplay(), item->m_strName, item->m_strNewName,
                                         item->m_bFolder});
        for (const Companions::Companion &c : Companions::find(found, extensions))
            rows.addCompanion({c.row, c.name, c.newName});
    }

    Execution execution(fileSystemOf(request.fileSystem), options);
    execution.setConfirmation(request.confirmation);
    execution.setProgress(request.progress);
    execution.setConflictQuestion(request.conflictQuestion);
    execution.setErrorQuestion(request.errorQuestion);
    // A failed run or one the user did not confirm is returned as it is, with no row updated and
    // no reload.
    Result<ExecutionSummary> summary = execution.run(rows);
    if (!summary || !summary->confirmed)
        return summary;

    // A row done has its new name and its destination (its own folder in mode Rename); a
    // caller that drops the page after the run spares a record per row.
    for (size_t i = 0; i < items.size() && request.updateRows; ++i) {
        if (execution.statusOf(int(i)) != ItemStatus::Done)
            continue;
        CRenameItem *item = items[i].get();
        // Only logged modes record a done name; every done row gets a destination,
        // options.destination in destination modes and otherwise its own base folder.
        if (isLoggedMode(mode))
            item->setDoneName(execution.chosenNameOf(int(i)));
        item->setDestFolder(isDestinationMode(mode) ? options.destination : item->baseFolder());
    }
    if (request.reload) {
        if (page.targetMode() == CRenameBase::TargetMode::File) {
            // Dropped objects cannot be searched again: the rows follow their objects. The
            // paths are all read before a row changes, as the rows below a folder read its name.
            std::vector<std::pair<size_t, QString>> moved;
            // First pass: collect the current paths of done rows in logged modes, skipping rows
            // for which Execution reports no path.
            for (size_t i = 0; i < items.size(); ++i) {
                if (execution.statusOf(int(i)) != ItemStatus::Done || !isLoggedMode(mode))
                    continue;
                if (QString currentPath = execution.currentPathOf(int(i)); !currentPath.isEmpty())
                    moved.emplace_back(i, std::move(currentPath));
            }
            for (const auto &[i, currentPath] : moved) {
                CRenameItem *item = items[i].get();
                // Done name and destination are saved before the name and place change and written
                // back afterwards, so they keep the run's values whatever setPlace does to them.
                const QString doneName = item->doneName();
                const QString destFolder = item->destFolder();
                item->m_strName = Path::nameOf(currentPath);
                // Only a top-level item takes the new folder and an empty sub path; children are
                // placed by the next loop.
                if (!item->parent())
                    item->setPlace(Path::folderOf(currentPath), QString(), nullptr);
                item->setDoneName(doneName);
                item->setDestFolder(destFolder);
            }
            // Each child's sub path is rebuilt from its parent's already updated name and its
            // unlisted path: parent now "B", unlisted path "x" gives "B/x".
            for (const auto &item : items) {
                if (item->parent())
                    item->setPlace(item->baseFolder(),
                                   item->parent()->m_strName + u'/' + item->unlistedPath(),
                                   item->parent());
            }
        }
        // Both target modes reload; only the file mode first repoints its items.
        page.Reload(true);
    }
    return summary;
}

QString ConfirmUndoText(const CRenameBase &page)
{
    return ConfirmUndoText(page.GetSection());
}

QString ConfirmUndoText(const QString &section)
{
    // Any read failure, including a missing log, yields empty text.
    const Result<UndoLog::Contents> contents = UndoLog::read(undoLogPath(section));
    return contents ? confirmUndoText(*contents) : QString();
}

UndoRun::Report Undo(CRenameBase &page, Platform::FileSystem *fileSystem, UndoProgress *progress,
                     bool reload, const UndoConfirmation &confirm)
{
    const OperationIdle::Guard running;
    page.stopSearch();
    page.stopPreview();
    // The section overload takes its own guard as well; guards may nest.
    const UndoRun::Report report = Undo(page.GetSection(), fileSystem, progress, confirm);
    // A declined or refused undo returns without reloading; only a folder-target page reloads
    // after an undo.
    if (report.declined || !report.refused.isEmpty())
        return report;
    if (reload && page.targetMode() == CRenameBase::TargetMode::Folder)
        page.Reload(true);
    return report;
}

QString CheckLogOnStart(const CRenameBase &page)
{
    const LogCheck check = checkLog(page.GetSection());
    // Only an interrupted log yields a message; None, Complete, InUse and Unreadable all give
    // empty text.
    return check.state == LogCheck::State::Interrupted ? check.message : QString();
}

LogCheck checkLog(const QString &section)
{
    LogCheck check;
    check.path = undoLogPath(section);
    // Locked first: a run going on has no completion line yet, and is not cut off.
    if (UndoLogLock::isHeld(check.path)) {
        check.state = LogCheck::State::InUse;
        check.message = UndoLogLock::inUseText(check.path);
        return check;
    }
    const Result<UndoLog::Contents> contents = UndoLog::read(check.path);
    if (!contents) {
        // A missing log (ENOENT) leaves State None with no message; any other read error is
        // Unreadable with its message.
        if (contents.error().code != ENOENT) {
            check.state = LogCheck::State::Unreadable;
            check.message = contents.error().message;
        }
        return check;
    }
    if (contents->complete) {
        check.state = LogCheck::State::Complete;
        return check;
    }
    check.state = LogCheck::State::Interrupted;
    // Message 110 receives the log's path.
    check.message = TextFormat::format(LoadMUIStr(110), {check.path});
    return check;
}

UndoRun::Report Undo(const QString &section, Platform::FileSystem *fileSystem,
                     UndoProgress *progress, const UndoConfirmation &confirm)
{
    const OperationIdle::Guard running;
    const QString path = undoLogPath(section);
    UndoRun::Report report;
    // The lock lives until return, covering the question and runHeld, so the run undone is the one
    // shown.
    Result<UndoLogLock> lock = UndoLogLock::acquire(path);
    // Only EWOULDBLOCK refuses; any other lock error falls through and the log is still read and
    // run.
    if (!lock && lock.error().code == EWOULDBLOCK) {
        report.logFound = true;
        report.refused = lock.error().message;
        return report;
    }
    const Result<UndoLog::Contents> contents = UndoLog::read(path);
    // A read failure returns the default report, with logFound false.
    if (!contents)
        return report;
    // Without a confirm function no question is asked and the undo proceeds.
    if (confirm && !confirm(confirmUndoText(*contents))) {
        report.logFound = true;
        report.declined = true;
        return report;
    }
    return UndoRun(fileSystemOf(fileSystem)).runHeld(path, *contents, progress);
}

void applyNumbering(ExecutionRequest &request, const CIniFile &ini, const QString &section,
                    const NumberingChoice &choice)
{
    // Each set member of choice overrides the page's saved value; unset ones keep it.
    NumberingSettings numbering = loadPageNumbering(ini, section);
    if (choice.format)
        numbering.format = *choice.format;
    if (choice.atEnd)
        numbering.atEnd = *choice.atEnd;
    if (choice.start)
        numbering.start = *choice.start;
    if (choice.step)
        numbering.step = *choice.step;
    request.numbering = numbering;
    bool autoNumbering = false;
    request.programNumbering = loadProgramNumbering(ini, &autoNumbering);
    // Example: ConflictionMode=1, no conflict treatment chosen and choice.format set gives auto
    // numbering first, then switches it off and presets AutoNumbering, so conflicts use the chosen
    // numbering.
    request.autoNumberingMode = autoNumbering && !choice.conflictTreatmentChosen;
    // A numbering asked for by name is meant to be used, not the program-wide one.
    if (request.autoNumberingMode && choice.any()) {
        request.autoNumberingMode = false;
        request.conflictPreset = ConflictChoice::AutoNumbering;
    }
}

Result<void> CompleteLogOnClose(const CRenameBase &page)
{
    return UndoLog::completeOnClose(undoLogPath(page));
}

NumberingSettings loadProgramNumbering(const CIniFile &ini, bool *autoNumberingMode)
{
    const QString section = QStringLiteral("RenameOption");
    // A null pointer skips reading the conflict mode.
    if (autoNumberingMode)
        *autoNumberingMode = ini.GetInt(section, QStringLiteral("ConflictionMode"), 0) == 1;
    NumberingSettings n;
    // Missing keys keep a default NumberingSettings' values, except atEnd, which defaults to true.
    n.format = ini.GetString(section, QStringLiteral("FormatSeqNum"), n.format);
    n.atEnd = ini.GetInt(section, QStringLiteral("SuffixSeqNum"), 1) != 0;
    n.start = ini.GetInt(section, QStringLiteral("NumberingBase"), n.start);
    n.step = ini.GetInt(section, QStringLiteral("NumberingStep"), n.step);
    return n;
}

NumberingSettings loadPageNumbering(const CIniFile &ini, const QString &section)
{
    NumberingSettings n;
    n.format = ini.GetString(section, QStringLiteral("DuplicateFormat"), n.format);
    n.atEnd = ini.GetInt(section, QStringLiteral("DuplicateSuffix"), 1) != 0;
    n.start = ini.GetInt(section, QStringLiteral("DuplicateNumberingBase"), n.start);
    n.step = ini.GetInt(section, QStringLiteral("DuplicateNumberingStep"), n.step);
    return n;
}

Result<void> savePageNumbering(CIniFile &ini, const QString &section,
                               const NumberingSettings &numbering)
{
    // DuplicateIndex is derived by passCount and is written but not read back by
    // loadPageNumbering.
    const std::pair<const char16_t *, int> numbers[] = {
        {u"DuplicateIndex", numbering.passCount()},
        {u"DuplicateSuffix", numbering.atEnd ? 1 : 0},
        {u"DuplicateNumberingBase", numbering.start},
        {u"DuplicateNumberingStep", numbering.step},
    };
    // The format goes first; the first failing write returns its error, leaving earlier keys
    // already written.
    if (Result<void> r =
            ini.WriteString(section, QStringLiteral("DuplicateFormat"), numbering.format);
        !r)
        return r;
    for (const auto &[key, value] : numbers) {
        if (Result<void> r = ini.WriteInt(section, QString::fromUtf16(key), value); !r)
            return r;
    }
    return {};
}

QStringList loadDestinations(const CIniFile &ini, const QString &section)
{
    QStringList lines;
    // The history lives in the page section's name with "Destination" appended.
    ini.ReadSection(section + QStringLiteral("Destination"), lines);
    QStringList history;
    const QString key = QStringLiteral("Destination=");
    for (const QString &line : std::as_const(lines)) {
        // Keys match case-insensitively; prepending reverses file order, so the file's last
        // Destination line comes first.
        if (line.startsWith(key, Qt::CaseInsensitive))
            history.prepend(line.mid(key.size()));
    }
    return history;
}

Result<void> pushDestination(CIniFile &ini, const QString &section, const QString &folder)
{
    const QString destinationSection = section + QStringLiteral("Destination");
    QStringList history = loadDestinations(ini, section);
    // Equal entries are removed by exact match, so the folder appears once, at the top.
    history.removeAll(folder);
    history.prepend(folder);
    const int copyStructure =
        ini.GetInt(destinationSection, QStringLiteral("CopyFolderStructure"), 1);
    QStringList entries{QStringLiteral("CopyFolderStructure=%1").arg(copyStructure)};
    // Written oldest first so that loading, which prepends, restores the order: history a, b, c is
    // written c, b, a and read back a, b, c.
    for (qsizetype i = history.size() - 1; i >= 0; --i)
        entries.append(QStringLiteral("Destination=") + history.at(i));
    return ini.WriteSection(destinationSection, entries);
}

QString loadCompanions(const CIniFile &ini)
{
    // A missing key gives an empty string: no companions.
    return ini.GetString(QStringLiteral("Rename"), QStringLiteral("Companions"), QString());
}

bool loadOrderChains(const CIniFile &ini)
{
    // Off unless the key holds a non-zero value.
    return ini.GetInt(QStringLiteral("Rename"), QStringLiteral("OrderChains"), 0) != 0;
}

} // namespace PageExecution
