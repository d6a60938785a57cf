#include "execution.h"

#include "renameitem.h"

#include <QStringList>

#include <cerrno>

namespace {

QString joinPath(const QString &folder, const QString &name)
{
    if (folder.endsWith(u'/'))
        return folder + name;
    return folder + u'/' + name;
}

QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString lastSegment(const QString &path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace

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
}

QString Execution::resolveTarget(const QString &base, const QString &relativeName)
{
    if (!relativeName.contains(u'/'))
        return joinPath(base, relativeName);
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

Result<void> Execution::check(const QList<ExecutionEntry> &entries) const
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
    for (const ExecutionEntry &e : entries) {
        if (!e.process)
            continue;
        for (const QString *text : {&e.newName, &e.name, &e.baseFolder, &e.subPath}) {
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

QString Execution::currentFolder(const QList<ExecutionEntry> &entries, int index) const
{
    const ExecutionEntry &e = entries.at(index);
    if (e.parent < 0) {
        const QString sub = withoutTrailingSlash(e.subPath);
        return withoutTrailingSlash(sub.isEmpty() ? e.baseFolder : joinPath(e.baseFolder, sub));
    }
    const ExecutionEntry &p = entries.at(e.parent);
    const QString parentPath = p.currentPath.isEmpty()
                                   ? joinPath(currentFolder(entries, e.parent), p.name)
                                   : p.currentPath;
    const QString unlisted = withoutTrailingSlash(CRenameItem::belowParent(e.subPath));
    return unlisted.isEmpty() ? parentPath : joinPath(parentPath, unlisted);
}

QString Execution::finalName(const ExecutionEntry &entry) const
{
    return entry.outcome.status == ItemStatus::Done ? entry.chosenName : entry.newName;
}

QString Execution::targetRelativePath(const QList<ExecutionEntry> &entries, int index) const
{
    if (!m_options.createSubfolders)
        return QString();
    const ExecutionEntry &e = entries.at(index);
    if (e.parent < 0)
        return e.subPath;
    const ExecutionEntry &p = entries.at(e.parent);
    return targetRelativePath(entries, e.parent) + finalName(p) + u'/' +
           CRenameItem::belowParent(e.subPath);
}

// The record goes to the log before the operation and is taken back when it fails, so a
// process killed at any instant leaves no renamed object without its record. An undo of a
// record whose operation never ran finds the source name still taken and changes nothing.
template<typename Operation>
Result<void> Execution::recordedAhead(const QString &source, const QString &target,
                                      Operation operation)
{
    if (!isLoggedMode(m_options.mode))
        return operation();
    const qint64 mark = m_log.size();
    if (!record(source, target))
        return Error{EIO, m_logProblem};
    Result<void> r = operation();
    if (!r && !m_log.forget(mark)) {
        m_logProblem = QStringLiteral("Cannot write the undo log %1").arg(m_log.path());
        m_aborted = true;
    }
    return r;
}

Result<void> Execution::operate(const QString &source, const QString &target)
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
    // The folders about to be created are recorded ahead too (see recordedAhead); a record of
    // a folder that was never made only fails to remove it.
    QStringList missing;
    for (QString folder = path; folder.size() > 1 && !m_fs.exists(folder);
         folder = folderOf(folder))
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
    if (!made)
        return made.error();
    if (*made != missing && m_log.forget(mark))
        write(*made);
    return {};
}

Result<void> Execution::operateMakingFolder(const QString &source, const QString &target)
{
    Result<void> r = operate(source, target);
    if (r)
        return r;
    const QString folder = folderOf(target);
    if (m_fs.exists(folder))
        return r;
    if (const Result<void> made = makeFolders(folder); !made)
        return r;
    return operate(source, target);
}

Result<void> Execution::overwrite(const QString &source, const QString &target)
{
    const Result<Platform::FileStatus> existing = m_fs.status(target);
    if (existing && existing->isFolder)
        return Error{EISDIR,
                     QStringLiteral("%1 is a folder and cannot be overwritten").arg(target)};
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
    return operate(source, target);
}

bool Execution::record(const QString &source, const QString &target)
{
    if (!isLoggedMode(m_options.mode))
        return true;
    if (m_log.appendRecord(source, target))
        return true;
    m_logProblem = QStringLiteral("Cannot write the undo log %1; the run was stopped after %2")
                       .arg(m_log.path(), source);
    m_aborted = true;
    return false;
}

Execution::Step Execution::process(QList<ExecutionEntry> &entries, int index, int done, int total)
{
    const OperationMode mode = m_options.mode;
    const bool logged = isLoggedMode(mode);
    const QString folder = currentFolder(entries, index);
    ExecutionEntry &e = entries[index];
    const QString source = joinPath(folder, e.name);

    // Mode Rename keeps each object in its folder; the others target the destination base,
    // below it the relative path rebuilt from the ancestors' new names with create-subfolders.
    const QString destBase = isDestinationMode(mode) ? m_options.destination : e.baseFolder;
    const QString targetBase = mode == OperationMode::Rename ? folder : destBase;
    const QString relative =
        mode == OperationMode::Rename ? QString() : targetRelativePath(entries, index);
    const auto targetFor = [&](const QString &name) {
        return resolveTarget(targetBase, relative + name);
    };

    QString newName = e.newName;
    const QString leaf = lastSegment(newName);
    const bool badName =
        mode != OperationMode::Trash && (leaf.isEmpty() || leaf == u"." || leaf == u"..");
    QString target = badName ? QString() : targetFor(newName);
    e.outcome = ItemOutcome{};
    e.outcome.source = source;
    e.outcome.target = target;

    bool createFolder = false;
    if (e.folder && mode != OperationMode::Trash) {
        if (m_options.createSubfolders || isCopyLikeMode(mode)) {
            createFolder = true;
        } else if (target == source) {
            e.outcome.status = ItemStatus::Unchanged;
            return Step::Unchanged;
        }
    }
    const bool caseOnly =
        !badName && target != source && target.compare(source, Qt::CaseInsensitive) == 0;

    ItemQuestion question;
    question.folder = mode == OperationMode::Rename ? folder
                      : relative.isEmpty()          ? destBase
                                                    : resolveTarget(destBase, relative + u'.');
    question.sourceName = e.name;

    for (;;) {
        if (m_progress)
            m_progress->step(source, total > 0 ? done * 100 / total : 100);

        Result<void> r;
        bool analyse = false;
        if (badName) {
            r = Error{EINVAL, QStringLiteral("\"%1\" is not a valid new name").arg(newName)};
        } else if (createFolder) {
            r = makeFolders(target);
        } else if (mode == OperationMode::Trash) {
            r = m_fs.moveToTrash(source);
        } else if (target == source) {
            // An unchanged name: nothing to move, but the record keeps the run's account whole.
            r = m_fs.exists(source)
                    ? Result<void>()
                    : Result<void>(Error{ENOENT, QStringLiteral("%1 does not exist").arg(source)});
        } else {
            r = operateMakingFolder(source, target);
            analyse = true;
        }

        bool retriedUnasked = false;
        while (!r && analyse && !m_aborted) {
            if (!m_fs.exists(source)) {
                r = Error{
                    r.error().code,
                    QStringLiteral("%1 no longer exists (%2)").arg(source, r.error().message)};
                break;
            }
            if (!m_fs.exists(target))
                break;
            // On a file system that keeps case, "A.txt" may be another file: a conflict.
            if (caseOnly && m_fs.sameObject(source, target)) {
                r = logged ? recordedAhead(source, target,
                                           [&] { return m_fs.renameCaseOnly(source, target); })
                           : operate(source, target);
                break;
            }

            // A name conflict.
            std::optional<ConflictChoice> choice;
            if (m_conflicts.askAgainOff() && m_conflicts.remembered()) {
                choice = m_conflicts.remembered();
            } else if (!m_conflictQuestion) {
                choice = ConflictChoice::Skip;
            } else {
                question.destinationName = newName;
                question.reason = r.error().message;
                const ConflictQuestion::Answer answer = m_conflictQuestion->askConflict(
                    question, m_conflicts.remembered(), m_conflicts.numbering());
                choice = answer.choice;
                if (choice) {
                    m_conflicts.choose(*choice, answer.numbering);
                    if (*choice == ConflictChoice::AutoNumbering)
                        m_conflictQuestion->saveNumbering(answer.numbering);
                }
            }
            if (!choice) {
                m_aborted = true;
                e.outcome.reason = QStringLiteral("cancelled");
                return Step::NotReached;
            }
            switch (*choice) {
            case ConflictChoice::Skip:
            case ConflictChoice::SkipAll:
                e.outcome.status = ItemStatus::Skipped;
                e.outcome.reason = QStringLiteral("%1 exists").arg(target);
                return Step::Skipped;
            case ConflictChoice::Overwrite:
            case ConflictChoice::OverwriteAll:
                r = overwrite(source, target);
                e.outcome.overwrote = bool(r);
                analyse = false;
                break;
            case ConflictChoice::Retry:
                // Without a question a persistent conflict would be retried for ever.
                if (m_conflicts.askAgainOff() && retriedUnasked) {
                    analyse = false;
                    break;
                }
                retriedUnasked = m_conflicts.askAgainOff();
                r = operateMakingFolder(source, target);
                break;
            case ConflictChoice::AutoNumbering: {
                QString chosen;
                const QString numbered = m_conflicts.numberedTarget(
                    target, newName, targetFor, [this](const QString &p) { return m_fs.exists(p); },
                    &chosen);
                analyse = false;
                if (numbered.isEmpty()) {
                    r = Error{EEXIST, QStringLiteral("No free numbered name for %1").arg(target)};
                    break;
                }
                target = numbered;
                newName = chosen;
                e.outcome.target = target;
                e.outcome.numbered = true;
                r = operateMakingFolder(source, target);
                break;
            }
            }
        }

        if (r) {
            e.destFolder = destBase;
            e.outcome.status = ItemStatus::Done;
            e.outcome.target = target;
            e.outcome.madeFolder = createFolder;
            e.chosenName = newName;
            if (logged) {
                e.doneName = newName;
                if (!createFolder) {
                    e.currentPath = target;
                    // Operations were recorded ahead; an unchanged name has nothing to run.
                    if (target == source)
                        record(source, target);
                }
            }
            return Step::Done;
        }
        if (m_aborted) {
            e.outcome.reason = r.error().message;
            return Step::Failed;
        }

        // A rename error: the user decides.
        m_errorOccurred = true;
        e.outcome.reason = r.error().message;
        if (m_skipAllErrors || !m_errorQuestion)
            return Step::Failed;
        question.folder = folder;
        question.destinationName = newName;
        question.reason = r.error().message;
        switch (m_errorQuestion->askError(question)) {
        case ErrorChoice::Retry:
            continue;
        case ErrorChoice::Skip:
            return Step::Failed;
        case ErrorChoice::SkipAll:
            m_skipAllErrors = true;
            return Step::Failed;
        case ErrorChoice::Cancel:
            m_aborted = true;
            return Step::Failed;
        }
        return Step::Failed;
    }
}

Result<ExecutionSummary> Execution::run(QList<ExecutionEntry> &entries)
{
    if (const Result<void> ok = check(entries); !ok)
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

    int total = 0;
    for (const ExecutionEntry &e : std::as_const(entries))
        total += e.process ? 1 : 0;
    if (m_confirmation && !m_confirmation->confirmExecution(m_options.selectedOnly, total))
        return summary;
    summary.confirmed = true;

    const bool logged = isLoggedMode(m_options.mode);
    if (logged) {
        if (const Result<void> created = m_log.create(m_options.logPath); !created)
            return created.error();
        if (m_options.writeLogHeader) {
            if (const Result<void> header = m_options.writeLogHeader(&m_log); !header)
                return header.error();
        } else if (const Result<void> header = m_log.writeHeader(QString()); !header) {
            return header.error();
        }
    } else if (m_options.writeLogHeader) {
        m_options.writeLogHeader(nullptr);
    }

    if (m_progress)
        m_progress->begin(total);
    int done = 0;
    for (int i = 0; i < entries.size(); ++i) {
        ExecutionEntry &e = entries[i];
        if (!e.process)
            continue;
        if (m_aborted) {
            e.outcome = ItemOutcome{};
            ++summary.notReached;
            continue;
        }
        const Step step = process(entries, i, done, total);
        ++done;
        switch (step) {
        case Step::Done:
            ++summary.done;
            break;
        case Step::Unchanged:
            ++summary.unchanged;
            break;
        case Step::Skipped:
            ++summary.skipped;
            break;
        case Step::Failed:
            e.outcome.status = ItemStatus::Failed;
            ++summary.failed;
            break;
        case Step::NotReached:
            ++summary.notReached;
            break;
        }
        if (m_progress) {
            m_progress->itemFinished(e.outcome);
            if (!m_aborted && m_progress->cancelRequested())
                m_aborted = true;
        }
    }

    if (logged) {
        // An aborted run is complete as far as it went; a run whose log failed is not.
        if (m_logProblem.isEmpty() && (!m_errorOccurred || m_aborted))
            m_log.appendCompletion();
        m_log.close();
    }
    if (m_progress)
        m_progress->end();
    summary.aborted = m_aborted;
    summary.errorOccurred = m_errorOccurred;
    summary.logProblem = m_logProblem;
    return summary;
}
