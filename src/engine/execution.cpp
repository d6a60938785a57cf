#include "execution.h"

#include "renameitem.h"

#include "core/filename.h"
#include "core/path.h"

#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <cerrno>

namespace {

// QString::compare ignoring case, with the answer for nearly every item found without it: Qt
// folds case unit by unit, so two lengths never match, and two plain ASCII units that differ
// other than in case decide at the first place the paths differ.
bool sameIgnoringCase(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    const auto lower = [](char16_t u) { return u >= 'A' && u <= 'Z' ? char16_t(u + 32) : u; };
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x == y)
            continue;
        if (x < 0x80 && y < 0x80 && lower(x) != lower(y))
            return false;
        return a.compare(b, Qt::CaseInsensitive) == 0;
    }
    return true;
}

// The bytes of a name in a buffer kept from name to name.
const QByteArray &encoded(QByteArray &buffer, QStringView name)
{
    buffer.resize(0);
    FileName::appendEncoded(buffer, name);
    return buffer;
}

QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// The rows of a list of entries.
class EntryRows final : public ExecutionRows
{
public:
    explicit EntryRows(const QList<ExecutionEntry> &entries)
        : m_entries(entries)
    {
    }
    int count() const override { return int(m_entries.size()); }
    const QString &name(int row) const override { return m_entries.at(row).name; }
    const QString &newName(int row) const override { return m_entries.at(row).newName; }
    const QString &baseFolder(int row) const override { return m_entries.at(row).baseFolder; }
    const QString &subPath(int row) const override { return m_entries.at(row).subPath; }
    bool isFolder(int row) const override { return m_entries.at(row).folder; }
    int parent(int row) const override { return m_entries.at(row).parent; }
    bool isProcessed(int row) const override { return m_entries.at(row).process; }

private:
    const QList<ExecutionEntry> &m_entries;
};

} // namespace

QString ItemOutcome::sourcePath() const
{
    return folder.isEmpty() ? source : Path::join(folder, name);
}

QString ItemOutcome::targetPath() const
{
    return folder.isEmpty() ? target : Path::join(folder, newName);
}

bool isDestinationMode(OperationMode mode)
{
    return mode == OperationMode::Move || mode == OperationMode::Copy ||
           mode == OperationMode::Shortcut || mode == OperationMode::HardLink;
}

bool isCopyLikeMode(OperationMode mode)
{
    return mode == OperationMode::Copy || mode == OperationMode::Trash ||
           mode == OperationMode::Shortcut || mode == OperationMode::HardLink;
}

bool isLoggedMode(OperationMode mode)
{
    return mode == OperationMode::Rename || mode == OperationMode::Move;
}

Execution::Execution(Platform::FileSystem &fs, ExecutionOptions options)
    : m_fs(fs)
    , m_options(std::move(options))
{
    m_log.setDeviceFilter(m_options.logDevice);
}

QString Execution::resolveTarget(const QString &base, const QString &relativeName)
{
    if (!relativeName.contains(u'/'))
        return Path::join(base, relativeName);
    const QString full = relativeName.startsWith(u'/') ? relativeName : base + u'/' + relativeName;
    QStringList parts;
    for (const QStringView part : QStringView(full).split(u'/')) {
        if (part.isEmpty() || part == u".")
            continue;
        if (part == u"..") {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part.toString());
    }
    return u'/' + parts.join(u'/');
}

Result<void> Execution::check(const ExecutionRows &rows) const
{
    const bool logged = isLoggedMode(m_options.mode);
    const auto refuse = [](const QString &what, const QString &text) {
        QString shown = text;
        shown.replace(u'\n', QStringLiteral("\\n"));
        shown.replace(QChar(u'\0'), QStringLiteral("\\0"));
        return Error{EINVAL, QStringLiteral("%1 cannot be carried out: \"%2\". Nothing was "
                                            "changed.")
                                 .arg(what, shown)};
    };
    for (int row = 0; row < rows.count(); ++row) {
        if (!rows.isProcessed(row))
            continue;
        for (const QString *text :
             {&rows.newName(row), &rows.name(row), &rows.baseFolder(row), &rows.subPath(row)}) {
            // One pass finds both, for nearly every name: neither is there.
            if (std::none_of(text->cbegin(), text->cend(),
                             [](QChar c) { return c.unicode() == u'\0' || c.unicode() == u'\n'; }))
                continue;
            if (text->contains(QChar(u'\0')))
                return refuse(QStringLiteral("A name holding a NUL character"), *text);
            if (logged && !UndoLog::canHold(*text))
                return refuse(QStringLiteral("A name holding a line break (which the undo log "
                                             "cannot record)"),
                              *text);
        }
    }
    if (logged && !UndoLog::canHold(m_options.destination))
        return refuse(QStringLiteral("A destination holding a line break"), m_options.destination);
    if (isDestinationMode(m_options.mode) && !m_options.destination.startsWith(u'/'))
        return Error{EINVAL, QStringLiteral("The destination folder must be an absolute path.")};
    return {};
}

const QString &Execution::noted(int index, QString RowNote::*field) const
{
    static const QString none;
    const auto note = m_notes.constFind(index);
    return note == m_notes.cend() ? none : (*note).*field;
}

QString Execution::currentFolder(int index) const
{
    const ExecutionRows &rows = *m_rows;
    const int parent = rows.parent(index);
    if (parent < 0) {
        // Rows come folder by folder: the path is built once for each.
        const QString &base = rows.baseFolder(index);
        const QString &subPath = rows.subPath(index);
        if (base == m_lastFolder.base && subPath == m_lastFolder.subPath &&
            !m_lastFolder.path.isEmpty())
            return m_lastFolder.path;
        const QString sub = withoutTrailingSlash(subPath);
        m_lastFolder = {base, subPath,
                        withoutTrailingSlash(sub.isEmpty() ? base : Path::join(base, sub))};
        return m_lastFolder.path;
    }
    const QString &parentMoved = noted(parent, &RowNote::currentPath);
    const QString parentPath =
        parentMoved.isEmpty() ? Path::join(currentFolder(parent), rows.name(parent)) : parentMoved;
    const QString unlisted = withoutTrailingSlash(CRenameItem::belowParent(rows.subPath(index)));
    return unlisted.isEmpty() ? parentPath : Path::join(parentPath, unlisted);
}

ItemStatus Execution::statusOf(int row) const
{
    return size_t(row) < m_status.size() ? m_status[size_t(row)] : ItemStatus::Pending;
}

QString Execution::reasonOf(int row) const
{
    return noted(row, &RowNote::reason);
}

QString Execution::chosenNameOf(int row) const
{
    if (statusOf(row) != ItemStatus::Done)
        return QString();
    const QString &numbered = noted(row, &RowNote::chosenName);
    return numbered.isNull() ? m_rows->newName(row) : numbered;
}

QString Execution::currentPathOf(int row) const
{
    const QString &moved = noted(row, &RowNote::currentPath);
    // A file renamed within its folder is found there under its chosen name.
    if (!moved.isEmpty() || statusOf(row) != ItemStatus::Done ||
        m_options.mode != OperationMode::Rename || m_rows->isFolder(row))
        return moved;
    return Path::join(currentFolder(row), chosenNameOf(row));
}

QString Execution::finalName(int index) const
{
    return statusOf(index) == ItemStatus::Done ? chosenNameOf(index) : m_rows->newName(index);
}

QString Execution::targetRelativePath(int index) const
{
    if (!m_options.createSubfolders)
        return QString();
    const int parent = m_rows->parent(index);
    if (parent < 0)
        return m_rows->subPath(index);
    return targetRelativePath(parent) + finalName(parent) + u'/' +
           CRenameItem::belowParent(m_rows->subPath(index));
}

// The record goes to the log before the operation and is taken back when it fails, so a
// process killed at any instant leaves no renamed object without its record. An undo of a
// record whose operation never ran finds the source name still taken and changes nothing.
template<typename Operation>
Result<void> Execution::recordedAhead(const QString &source, const QString &target,
                                      Operation operation)
{
    return recordedAheadBy([&] { return record(source, target); }, operation);
}

template<typename Record, typename Operation>
Result<void> Execution::recordedAheadBy(Record writeRecord, Operation operation)
{
    if (!isLoggedMode(m_options.mode))
        return operation();
    if (!openLog())
        return Error{EIO, m_logProblem};
    const qint64 mark = m_log.size();
    if (!writeRecord())
        return Error{EIO, m_logProblem};
    Result<void> r = operation();
    if (!r && !m_log.forget(mark)) {
        m_logProblem = QStringLiteral("Cannot write the undo log %1").arg(m_log.path());
        m_aborted = true;
    }
    return r;
}

// Made on the first change rather than at the start, so that a run that changes nothing
// leaves the older log (and its undo) alone.
bool Execution::openLog()
{
    if (m_log.isOpen())
        return true;
    if (m_logError)
        return false;
    Result<void> made = m_log.create(m_options.logPath);
    if (made) {
        made = m_options.writeLogHeader ? m_options.writeLogHeader(&m_log)
                                        : m_log.writeHeader(QString());
        if (!made)
            (void)m_log.discard(); // the older log is worth more than a headless one
    }
    if (!made) {
        m_logError = made.error();
        m_logProblem = made.error().message;
        m_aborted = true;
        return false;
    }
    m_logStart = m_log.size();
    return true;
}

void Execution::finishLog()
{
    if (!m_log.isOpen()) {
        // The histories move up even when nothing was logged.
        if (m_options.writeLogHeader && !m_logError)
            (void)m_options.writeLogHeader(nullptr);
        return;
    }
    if (m_log.size() == m_logStart) {
        // Every attempt failed and took its record back: the older log is still the one to undo,
        // unless it could not be put back.
        if (Result<void> dropped = m_log.discard(); !dropped && m_logProblem.isEmpty())
            m_logProblem = dropped.error().message;
        return;
    }
    // An aborted run is complete as far as it went; a run whose log failed is not.
    Result<void> finished;
    if (m_logProblem.isEmpty() && (!m_errorOccurred || m_aborted))
        finished = m_log.appendCompletion();
    // A log that did not reach the disk may not undo the run after a power cut: say so.
    if (Result<void> closed = m_log.close(); !closed && finished)
        finished = closed;
    if (!finished && m_logProblem.isEmpty())
        m_logProblem = finished.error().message;
}

Result<void> Execution::applyMode(const QString &source, const QString &target)
{
    switch (m_options.mode) {
    case OperationMode::Rename:
    case OperationMode::Move:
        return recordedAhead(source, target, [&] { return m_fs.move(source, target); });
    case OperationMode::Copy:
        return m_fs.copy(source, target);
    case OperationMode::Shortcut:
        return m_fs.symbolicLink(source, target);
    case OperationMode::HardLink:
        return m_fs.hardLink(source, target);
    case OperationMode::Trash:
        return m_fs.moveToTrash(source);
    }
    return Error{EINVAL, QStringLiteral("Unknown operation mode")};
}

Result<void> Execution::makeFolders(const QString &path)
{
    if (!isLoggedMode(m_options.mode)) {
        const Result<QStringList> made = m_fs.makeFolders(path);
        return made ? Result<void>() : Result<void>(made.error());
    }
    if (!openLog())
        return Error{EIO, m_logProblem};
    // The folders about to be created are recorded ahead too (see recordedAhead); a record of
    // a folder that was never made only fails to remove it.
    QStringList missing;
    for (QString folder = path; folder.size() > 1 && !m_fs.exists(folder);
         folder = Path::folderOf(folder))
        missing.prepend(folder);
    const qint64 mark = m_log.size();
    const auto write = [this](const QStringList &folders) {
        for (const QString &folder : folders) {
            if (!m_log.appendFolderRecord(folder)) {
                m_logProblem = QStringLiteral("Cannot write the undo log %1").arg(m_log.path());
                m_aborted = true;
                return false;
            }
        }
        return true;
    };
    if (!write(missing))
        return Error{EIO, m_logProblem};
    const Result<QStringList> made = m_fs.makeFolders(path);
    if (!made) {
        (void)m_log.forget(mark); // nothing was made (makeFolders removes what it made)
        return made.error();
    }
    if (*made != missing && m_log.forget(mark))
        write(*made);
    return {};
}

Result<void> Execution::applyMakingFolder(const QString &source, const QString &target)
{
    Result<void> r = applyMode(source, target);
    if (r)
        return r;
    const QString folder = Path::folderOf(target);
    // Only folders that the new name brings in are made: while the object exists its own
    // folder does too, so a folder deleted since the preview is never made again.
    if (m_fs.exists(folder) || !m_fs.exists(source))
        return r;
    if (const Result<void> made = makeFolders(folder); !made)
        return r;
    return applyMode(source, target);
}

Execution::Identity Execution::identityOf(const QString &source, const QString &target)
{
    const Result<Platform::FileStatus> object = m_fs.status(source);
    const Result<Platform::FileStatus> existing = m_fs.status(target);
    if (!object || !existing)
        return Identity::Distinct;
    if (object->device != existing->device || object->inode != existing->inode) {
        // A file system that ignores case may give "a" and "A" two inodes for one entry.
        return source.compare(target, Qt::CaseInsensitive) == 0 && m_fs.sameObject(source, target)
                   ? Identity::SameEntry
                   : Identity::Distinct;
    }
    // One inode under two paths is one entry seen through a symbolic link or a bind mount, or
    // two hard links of one file; a file with a single link is the object itself either way.
    if (!object->isFolder && object->links >= 2 && !m_fs.sameObject(source, target))
        return Identity::HardLinks;
    return Identity::SameEntry;
}

void Execution::noteProduced(const Plan &plan)
{
    // Only an overwrite asks, so a run that cannot overwrite keeps none.
    if (!m_mayOverwrite)
        return;
    // Hashed only once an overwrite asks: most runs never do. A rename within its folder keeps
    // the folder (shared by its rows) and the new name, not a path made for each.
    if (plan.pathsMade)
        m_producedUnread.push_back({plan.target, QString()});
    else
        m_producedUnread.push_back({plan.folder, plan.newName});
}

bool Execution::producedByThisRun(const QString &target)
{
    // Devices and inodes are read only once an overwrite asks, not for every object made: a
    // rename keeps the inode, and an object this run moved on is found under its later target.
    for (const auto &[path, name] : m_producedUnread) {
        const QString made = name.isNull() ? path : Path::join(path, name);
        m_producedPaths.insert(made);
        if (const Result<Platform::FileStatus> st = m_fs.status(made))
            m_producedObjects.insert({st->device, st->inode});
    }
    m_producedUnread.clear();
    if (m_producedPaths.contains(target))
        return true;
    const Result<Platform::FileStatus> existing = m_fs.status(target);
    return existing && m_producedObjects.contains({existing->device, existing->inode});
}

Result<void> Execution::overwriteExisting(const QString &source, const QString &target)
{
    const Result<Platform::FileStatus> existing = m_fs.status(target);
    if (existing && existing->isFolder)
        return Error{EISDIR,
                     QStringLiteral("%1 is a folder and cannot be overwritten").arg(target)};
    const bool logged = isLoggedMode(m_options.mode);
    switch (identityOf(source, target)) {
    case Identity::Distinct:
        break;
    case Identity::HardLinks:
        // Renaming a over its twin b leaves b; removing the name a is what that takes.
        if (logged)
            return recordedAhead(source, target, [&] { return dropTwinName(source, target); });
        [[fallthrough]];
    case Identity::SameEntry:
        return Error{
            EINVAL,
            QStringLiteral("%1 and %2 are the same file; nothing was removed").arg(source, target)};
    }
    switch (m_options.mode) {
    case OperationMode::Rename:
    case OperationMode::Move:
        return recordedAhead(source, target, [&] { return m_fs.moveReplacing(source, target); });
    case OperationMode::Copy:
        // The old target stays until the copy is complete.
        return m_fs.copyReplacing(source, target);
    default:
        break;
    }
    if (const Result<void> removed = m_fs.removeFile(target); !removed)
        return removed;
    return applyMode(source, target);
}

Result<void> Execution::dropTwinName(const QString &source, const QString &target)
{
    // Checked again at the last moment: the name goes only while its file stays under target.
    if (identityOf(source, target) != Identity::HardLinks)
        return Error{EAGAIN, QStringLiteral("%1 changed meanwhile").arg(target)};
    return m_fs.removeFile(source);
}

bool Execution::record(const QString &source, const QString &target)
{
    if (!isLoggedMode(m_options.mode))
        return true;
    return m_log.appendRecord(source, target) || stopForLog(source);
}

bool Execution::recordInFolder(const Plan &plan)
{
    return m_log.appendRecordInFolder(plan.folder, plan.name, plan.newName) ||
           stopForLog(Path::join(plan.folder, plan.name));
}

bool Execution::stopForLog(const QString &source)
{
    m_logProblem = QStringLiteral("Cannot write the undo log %1; the run was stopped after %2")
                       .arg(m_log.path(), source);
    m_aborted = true;
    return false;
}

QString Execution::targetFor(const Plan &plan, const QString &name) const
{
    return resolveTarget(plan.targetBase, plan.relative.isEmpty() ? name : plan.relative + name);
}

Execution::Plan Execution::planItem(int index) const
{
    const OperationMode mode = m_options.mode;
    const ExecutionRows &rows = *m_rows;
    const bool folder = rows.isFolder(index);
    Plan plan;
    plan.folder = currentFolder(index);
    plan.name = rows.name(index);
    plan.newName = rows.newName(index);
    // Mode Rename keeps each object in its folder; the others target the destination base,
    // below it the relative path rebuilt from the ancestors' new names with create-subfolders.
    plan.destBase = isDestinationMode(mode) ? m_options.destination : rows.baseFolder(index);
    plan.targetBase = mode == OperationMode::Rename ? plan.folder : plan.destBase;
    if (mode != OperationMode::Rename)
        plan.relative = targetRelativePath(index);
    const QStringView leaf = QStringView(plan.newName).mid(plan.newName.lastIndexOf(u'/') + 1);
    plan.badName =
        mode != OperationMode::Trash && (leaf.isEmpty() || leaf == u"." || leaf == u"..");
    plan.folderItem = folder;
    plan.inFolder = mode == OperationMode::Rename && !plan.badName &&
                    !plan.newName.contains(u'/') && !m_parked.contains(index);
    if (plan.inFolder) {
        // Source and target differ in their names only: compared without making the paths,
        // which wait for whoever needs them (makePaths).
        plan.createFolder = folder && m_options.createSubfolders;
        plan.unchanged = !plan.createFolder && plan.newName == plan.name;
        plan.caseOnly = plan.newName != plan.name && sameIgnoringCase(plan.newName, plan.name);
        return plan;
    }
    plan.pathsMade = true;
    plan.source = m_parked.value(index, Path::join(plan.folder, plan.name));
    plan.target = plan.badName ? QString() : targetFor(plan, plan.newName);
    if (plan.badName || mode == OperationMode::Trash)
        return plan;
    plan.createFolder = folder && (m_options.createSubfolders || isCopyLikeMode(mode));
    // A copy or link onto the object itself is no "unchanged name": it cannot be carried out.
    plan.unchanged = !plan.createFolder && isLoggedMode(mode) && plan.target == plan.source;
    plan.caseOnly = plan.target != plan.source && sameIgnoringCase(plan.target, plan.source);
    return plan;
}

void Execution::makePaths(Plan &plan) const
{
    if (plan.pathsMade)
        return;
    plan.source = Path::join(plan.folder, plan.name);
    plan.target = Path::join(plan.folder, plan.newName);
    plan.pathsMade = true;
}

ItemStatus Execution::process(int index, int done, int total)
{
    Plan plan = planItem(index);
    m_outcome = ItemOutcome{};
    if (m_progress && m_progress->showsStepPath())
        makePaths(plan);
    if (plan.pathsMade) {
        m_outcome.source =
            m_parked.contains(index) ? Path::join(plan.folder, plan.name) : plan.source;
        m_outcome.target = plan.target;
    } else {
        m_outcome.folder = plan.folder;
        m_outcome.name = plan.name;
        m_outcome.newName = plan.newName;
    }
    const bool operation = !plan.badName && !plan.unchanged && !plan.createFolder &&
                           m_options.mode != OperationMode::Trash;
    for (;;) {
        if (m_progress)
            m_progress->step(plan.source, total > 0 ? done * 100 / total : 100);
        Result<void> r = carryOut(plan);
        if (!r) {
            // Every question, message and retry below names whole paths.
            makePaths(plan);
            if (operation) {
                if (const std::optional<ItemStatus> settled = settleFailure(plan, r))
                    return *settled;
            }
        }
        if (r && plan.unchanged)
            return m_outcome.status = ItemStatus::Unchanged;
        if (r)
            return markDone(index, plan);
        if (m_aborted)
            m_outcome.reason = r.error().message;
        else if (askAfterError(plan, r))
            continue;
        return m_outcome.status = ItemStatus::Failed;
    }
}

// The item's first attempt, as its mode and kind ask.
Result<void> Execution::carryOut(const Plan &plan)
{
    if (plan.badName)
        return Error{EINVAL, QStringLiteral("\"%1\" is not a valid new name").arg(plan.newName)};
    if (m_options.mode == OperationMode::Trash)
        return m_fs.moveToTrash(plan.source);
    if (plan.unchanged || plan.createFolder) {
        const QString source = plan.pathsMade ? plan.source : Path::join(plan.folder, plan.name);
        if (!m_fs.exists(source))
            return Error{ENOENT, QStringLiteral("%1 no longer exists").arg(source)};
        return plan.unchanged ? Result<void>()
                              : makeFolders(plan.pathsMade ? plan.target
                                                           : Path::join(plan.folder, plan.newName));
    }
    if (plan.inFolder) {
        // Nearly every rename: the log takes whole paths, written from the folder and the two
        // names; the kernel takes the two names from the folder held open.
        return recordedAheadBy([&] { return recordInFolder(plan); },
                               [&] {
                                   return m_fs.moveAt(heldFolder(plan.folder),
                                                      encoded(m_nameBytes, plan.name),
                                                      encoded(m_newNameBytes, plan.newName));
                               });
    }
    return applyMakingFolder(plan.source, plan.target);
}

const Platform::OpenFolder &Execution::heldFolder(const QString &folder)
{
    if (m_heldFolder.path() != folder || folder.isEmpty())
        m_heldFolder = m_fs.openFolder(folder, false);
    return m_heldFolder;
}

// Why the operation failed: a vanished object or a missing target is an error; a case-only
// rename goes on through a temporary name; an existing target is a name conflict. Returns the
// step when the item is settled without a result (skipped, or the run cancelled).
std::optional<ItemStatus> Execution::settleFailure(Plan &plan, Result<void> &r)
{
    const bool logged = isLoggedMode(m_options.mode);
    bool retriedUnasked = false;
    while (!r && !m_aborted) {
        if (!m_fs.exists(plan.source)) {
            r = Error{
                r.error().code,
                QStringLiteral("%1 no longer exists (%2)").arg(plan.source, r.error().message)};
            return std::nullopt;
        }
        if (!m_fs.exists(plan.target))
            return std::nullopt;
        // On a file system that keeps case, "A.txt" may be another file: a conflict.
        if (logged && plan.caseOnly && m_fs.sameObject(plan.source, plan.target)) {
            r = recordedAhead(plan.source, plan.target,
                              [&] { return m_fs.renameCaseOnly(plan.source, plan.target); });
            return std::nullopt;
        }
        if (identityOf(plan.source, plan.target) == Identity::SameEntry) {
            r = Error{EINVAL, QStringLiteral("%1 is %2 itself").arg(plan.target, plan.source)};
            return std::nullopt;
        }

        const std::optional<ConflictChoice> choice = chooseTreatment(plan, r.error().message);
        if (!choice) {
            m_aborted = true;
            m_outcome.reason = QStringLiteral("cancelled");
            return ItemStatus::Pending;
        }
        if (*choice == ConflictChoice::Retry) {
            // Without a question a persistent conflict would be retried for ever.
            if (m_conflicts.askAgainOff() && retriedUnasked)
                return std::nullopt;
            retriedUnasked = m_conflicts.askAgainOff();
            r = applyMakingFolder(plan.source, plan.target);
            continue;
        }
        return settleConflict(plan, *choice, r);
    }
    return std::nullopt;
}

// The remembered treatment, or the user's answer; none: the user cancelled the run.
std::optional<ConflictChoice> Execution::chooseTreatment(const Plan &plan, const QString &reason)
{
    if (m_conflicts.askAgainOff() && m_conflicts.remembered())
        return m_conflicts.remembered();
    if (!m_conflictQuestion)
        return ConflictChoice::Skip;
    ItemQuestion question;
    question.folder = plan.relative.isEmpty() ? plan.targetBase
                                              : resolveTarget(plan.destBase, plan.relative + u'.');
    question.sourceName = Path::nameOf(plan.source);
    question.destinationName = plan.newName;
    question.reason = reason;
    const ConflictQuestion::Answer answer = m_conflictQuestion->askConflict(
        question, m_conflicts.remembered(), m_conflicts.numbering());
    if (answer.choice) {
        m_conflicts.choose(*answer.choice, answer.numbering);
        if (*answer.choice == ConflictChoice::AutoNumbering)
            m_conflictQuestion->saveNumbering(answer.numbering);
    }
    return answer.choice;
}

std::optional<ItemStatus> Execution::settleConflict(Plan &plan, ConflictChoice choice,
                                                    Result<void> &r)
{
    switch (choice) {
    case ConflictChoice::Skip:
    case ConflictChoice::SkipAll:
        m_outcome.reason = QStringLiteral("%1 exists").arg(plan.target);
        return m_outcome.status = ItemStatus::Skipped;
    case ConflictChoice::Overwrite:
    case ConflictChoice::OverwriteAll:
        // Overwriting means objects that were there before the run: rows sharing a new name
        // must not replace one another.
        if (producedByThisRun(plan.target)) {
            m_outcome.reason =
                QStringLiteral("%1 exists (made by this run, so not overwritten)").arg(plan.target);
            return m_outcome.status = ItemStatus::Skipped;
        }
        r = overwriteExisting(plan.source, plan.target);
        m_outcome.overwrote = bool(r);
        return std::nullopt;
    case ConflictChoice::AutoNumbering:
        r = numberTarget(plan);
        return std::nullopt;
    case ConflictChoice::Retry:
        break;
    }
    return std::nullopt;
}

Result<void> Execution::numberTarget(Plan &plan)
{
    QString chosen;
    const QString numbered = m_conflicts.numberedTarget(
        plan.target, plan.newName, [&](const QString &name) { return targetFor(plan, name); },
        [this](const QString &p) { return m_fs.exists(p); }, &chosen);
    if (numbered.isEmpty())
        return Error{EEXIST, QStringLiteral("No free numbered name for %1").arg(plan.target)};
    plan.target = numbered;
    plan.newName = chosen;
    plan.renumbered = true;
    m_outcome.source = m_outcome.sourcePath();
    m_outcome.target = plan.target;
    m_outcome.folder.clear();
    m_outcome.numbered = true;
    return applyMakingFolder(plan.source, plan.target);
}

ItemStatus Execution::markDone(int index, const Plan &plan)
{
    m_outcome.status = ItemStatus::Done;
    if (plan.pathsMade)
        m_outcome.target = plan.target;
    m_outcome.madeFolder = plan.createFolder;
    if (plan.renumbered)
        m_notes[index].chosenName = plan.newName;
    if (isLoggedMode(m_options.mode)) {
        // A file renamed within its folder is found there under its chosen name (currentPathOf);
        // a folder's path is kept, as the rows below it follow it.
        if (!plan.createFolder && ((plan.pathsMade && !plan.inFolder) || plan.folderItem))
            m_notes[index].currentPath =
                plan.pathsMade ? plan.target : Path::join(plan.folder, plan.newName);
    }
    if (m_options.mode != OperationMode::Trash)
        noteProduced(plan);
    if (plan.folderItem && !plan.createFolder)
        m_heldFolder = Platform::OpenFolder();
    return ItemStatus::Done;
}

// A rename error: the user decides. Returns whether to try the item again.
bool Execution::askAfterError(const Plan &plan, const Result<void> &r)
{
    m_errorOccurred = true;
    m_outcome.reason = r.error().message;
    if (m_skipAllErrors || !m_errorQuestion)
        return false;
    ItemQuestion question;
    question.folder = plan.folder;
    question.sourceName = Path::nameOf(plan.source);
    question.destinationName = plan.newName;
    question.reason = r.error().message;
    switch (m_errorQuestion->askError(question)) {
    case ErrorChoice::Retry:
        return true;
    case ErrorChoice::Skip:
        return false;
    case ErrorChoice::SkipAll:
        m_skipAllErrors = true;
        return false;
    case ErrorChoice::Cancel:
        m_aborted = true;
        return false;
    }
    return false;
}

// Display order, or with ordering each row after the one whose name it takes. Names are
// compared case-folded: where case matters that only adds a needless step aside, never a
// collision.
QList<ChainOrder::Step> Execution::chainOrder() const
{
    const ExecutionRows &rows = *m_rows;
    const int n = rows.count();
    std::vector<bool> moving(size_t(n), false);
    std::vector<QString> targets(static_cast<size_t>(n));
    QHash<QString, int> bySource;
    bySource.reserve(n);
    for (int i = 0; i < n; ++i) {
        if (!rows.isProcessed(i))
            continue;
        Plan plan = planItem(i);
        makePaths(plan);
        if (plan.badName || plan.unchanged || plan.createFolder)
            continue;
        moving[size_t(i)] = true;
        targets[size_t(i)] = plan.target.toCaseFolded();
        bySource.insert(plan.source.toCaseFolded(), i);
    }
    std::vector<int> next(static_cast<size_t>(n), -1);
    for (int i = 0; i < n; ++i) {
        if (!moving[size_t(i)])
            continue;
        const int other = bySource.value(targets[size_t(i)], -1);
        if (other != i)
            next[size_t(i)] = other;
    }
    std::vector<bool> process(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        process[size_t(i)] = rows.isProcessed(i);
    return ChainOrder::order(next, process);
}

// Moves a ring's row to an unused hidden name in its own folder, logged like any rename, so
// that undo and an interrupted run find it.
void Execution::park(int index)
{
    Plan plan = planItem(index);
    makePaths(plan);
    m_heldFolder = Platform::OpenFolder(); // the row may be a folder
    static const char16_t kLetters[] = u"abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = QStringLiteral(".vexmoor-");
        for (int k = 0; k < 8; ++k)
            name += QChar(kLetters[QRandomGenerator::global()->bounded(36)]);
        const QString temporary = Path::join(plan.folder, name);
        if (m_fs.exists(temporary))
            continue;
        const Result<void> moved = recordedAhead(plan.source, temporary,
                                                 [&] { return m_fs.move(plan.source, temporary); });
        if (moved)
            m_parked.insert(index, temporary);
        // Not parked: the row meets its ring's conflict later and is settled as any conflict.
        if (moved || moved.error().code != EEXIST)
            return;
    }
}

// A parked row that did not reach its new name goes back to its own name where that is free;
// otherwise it stays parked, recorded in the log for undo.
void Execution::unpark(int index)
{
    const QString temporary = m_parked.take(index);
    m_heldFolder = Platform::OpenFolder();
    const QString original = Path::join(currentFolder(index), m_rows->name(index));
    const Result<void> back =
        recordedAhead(temporary, original, [&] { return m_fs.move(temporary, original); });
    if (!back) {
        m_notes[index].currentPath = temporary;
        const QString note = QStringLiteral("left as %1; undo restores it").arg(temporary);
        m_outcome.reason =
            m_outcome.reason.isEmpty() ? note : m_outcome.reason + QStringLiteral("; ") + note;
    }
}

void Execution::count(ExecutionSummary &summary, ItemStatus status)
{
    switch (status) {
    case ItemStatus::Done:
        ++summary.done;
        break;
    case ItemStatus::Unchanged:
        ++summary.unchanged;
        break;
    case ItemStatus::Skipped:
        ++summary.skipped;
        break;
    case ItemStatus::Failed:
        ++summary.failed;
        break;
    case ItemStatus::Pending:
        ++summary.notReached;
        break;
    }
}

Result<ExecutionSummary> Execution::run(QList<ExecutionEntry> &entries)
{
    const EntryRows rows(entries);
    Result<ExecutionSummary> summary = run(rows);
    for (int i = 0; i < entries.size() && m_status.size() == size_t(entries.size()); ++i) {
        ExecutionEntry &e = entries[i];
        if (!e.process)
            continue;
        e.outcome = RowOutcome{statusOf(i), reasonOf(i)};
        if (e.outcome.status == ItemStatus::Done)
            e.chosenName = chosenNameOf(i);
        if (const QString &moved = noted(i, &RowNote::currentPath); !moved.isEmpty())
            e.currentPath = moved;
    }
    m_rows = nullptr; // the results above are all the entries keep
    return summary;
}

void Execution::runStep(int i, ChainOrder::Step::Kind kind, int &done, int total,
                        ExecutionSummary &summary)
{
    if (kind == ChainOrder::Step::Kind::ToTemporary) {
        if (!m_aborted)
            park(i);
        return;
    }
    if (m_aborted) {
        if (m_parked.contains(i))
            unpark(i);
        m_status[size_t(i)] = ItemStatus::Pending;
        if (const auto note = m_notes.find(i); note != m_notes.end())
            note->reason.clear();
        ++summary.notReached;
        return;
    }
    const ItemStatus status = process(i, done, total);
    if (m_parked.contains(i) && status != ItemStatus::Done)
        unpark(i);
    ++done;
    count(summary, status);
    // The row keeps its status and reason; the paths are told once.
    m_status[size_t(i)] = m_outcome.status;
    if (!m_outcome.reason.isEmpty())
        m_notes[i].reason = m_outcome.reason;
    if (m_progress) {
        m_progress->itemFinished(m_outcome);
        if (!m_aborted && m_progress->cancelRequested())
            m_aborted = true;
    }
}

Result<ExecutionSummary> Execution::run(const ExecutionRows &rows)
{
    m_rows = &rows;
    m_status.clear();
    m_notes.clear();
    if (const Result<void> ok = check(rows); !ok)
        return ok.error();
    ExecutionSummary summary;
    m_conflicts.beginRun(m_options.numbering, m_options.autoNumberingMode,
                         m_options.programNumbering);
    if (m_options.conflictPreset)
        m_conflicts.preset(*m_options.conflictPreset);
    m_skipAllErrors = m_options.skipAllErrors;
    m_errorOccurred = false;
    m_aborted = false;
    m_logProblem.clear();

    const int n = rows.count();
    int total = 0;
    for (int i = 0; i < n; ++i)
        total += rows.isProcessed(i) ? 1 : 0;
    if (m_confirmation && !m_confirmation->confirmExecution(m_options.selectedOnly, total))
        return summary;
    summary.confirmed = true;

    const bool logged = isLoggedMode(m_options.mode);
    m_logStart = 0;
    m_logError.reset();
    m_producedPaths.clear();
    m_producedObjects.clear();
    m_producedUnread.clear();
    m_mayOverwrite =
        m_conflictQuestion ||
        (m_options.conflictPreset && (*m_options.conflictPreset == ConflictChoice::Overwrite ||
                                      *m_options.conflictPreset == ConflictChoice::OverwriteAll));
    if (!logged && m_options.writeLogHeader)
        (void)m_options.writeLogHeader(nullptr); // the histories only

    if (m_progress)
        m_progress->begin(total);
    m_parked.clear();
    m_heldFolder = Platform::OpenFolder();
    m_status.assign(size_t(n), ItemStatus::Pending);
    int done = 0;
    if (m_options.orderChains && logged) {
        for (const ChainOrder::Step &planned : chainOrder())
            runStep(planned.row, planned.kind, done, total, summary);
    } else {
        // Display order.
        for (int i = 0; i < n; ++i) {
            if (rows.isProcessed(i))
                runStep(i, ChainOrder::Step::Kind::Direct, done, total, summary);
        }
    }

    m_heldFolder = Platform::OpenFolder();
    if (logged)
        finishLog();
    if (m_progress)
        m_progress->end();
    if (m_logError)
        return *m_logError; // made before the first change: nothing was changed
    summary.aborted = m_aborted;
    summary.errorOccurred = m_errorOccurred;
    summary.logProblem = m_logProblem;
    return summary;
}
