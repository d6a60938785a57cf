// Target gathering and the preview pass of CRenameBase.
#include "renamebase.h"

#include "core/filename.h"
#include "core/path.h"
#include "core/platform/posix.h"
#include "engine/folderscan.h"
#include "script/scriptobject.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

// insertItem flushes a run's local rows once they reach this count, in synchronous and threaded
// runs alike, so one batch never holds more than 4096 rows.
constexpr size_t kBatchRows = 4096;         // rows per batch at most
// Also the least gap between two search status signals, two progress signals of addDroppedPaths
// and two progress posts of the preview thread.
constexpr qint64 kBatchMSecs = 50;          // a batch leaves at least this often
// RefreshPreview computes names inline only when no search runs and the list has at most this many
// rows: 2000 rows are done inline, 2001 go to a thread.
constexpr size_t kInlinePreviewRows = 2000; // smaller lists are previewed on the owner thread

// Lets createItem, insertItem and addingListedFile reach the run without a parameter; each also
// checks run->owner == this, so another CRenameBase adding items on the same thread takes the
// plain path. runSearch and addDroppedPaths save and restore the previous value around their work.
thread_local void *t_currentRun = nullptr; // the SearchRun inserting on this thread

// Reload uses this as the current folder in File mode, so its empty check only ever stops Folder
// mode without a folder, and m_strLastFolder still records a value.
const QString &fileModeFolder()
{
    static const QString text = QStringLiteral("Specify File");
    return text;
}

// Builds the message from an errno code through Platform::Posix::error, with "cannot read " put
// before the given object name.
QString unreadable(const char *what, int code)
{
    return Platform::Posix::error(code, QStringLiteral("cannot read ") + QLatin1String(what))
        .message;
}

} // namespace

// State of one gathering pass. Fields above the mutex belong to the inserting thread; only pending
// and batchPosted are shared with the owner thread.
struct CRenameBase::SearchRun
{
    CRenameBase *owner = nullptr;
    // onSearchBatch and onSearchFinished compare this with m_searchRun's, so queued calls of a
    // stopped or replaced run do nothing.
    quint64 generation = 0;
    TargetMode list = TargetMode::Folder;
    QString folder;
    QStringList filters;
    bool allFiles = false;
    bool recursive = false;
    int depthLimit = 0;
    bool hideSystem = true;
    bool targetsFolders = false;
    // When set, flush appends straight to the owner's list on the calling thread; otherwise rows
    // pass through pending and a queued onSearchBatch.
    bool synchronous = true;
    bool statusOnDemand = false;
    bool statusPending = false; // the item made next reads its size and dates when asked
    bool listedFile = false;    // the entry added next is a regular file by its folder entry
    // Sticky: once the owner's stop flag is seen this stays set, even after the flag is cleared
    // again, and onSearchFinished then skips completeList.
    bool stopped = false;
    // Rows inserted during the run; addDroppedPaths returns this count.
    int added = 0;
    QThread *thread = nullptr;
    QElapsedTimer flushTimer;
    QElapsedTimer statusTimer;
    ItemList local; // rows not yet handed over (the inserting thread only)

    std::mutex mutex;
    ItemList pending;         // guarded by mutex
    bool batchPosted = false; // guarded by mutex

    // Joining here, before the members go, means the thread never touches a freed run; stopSearch
    // relies on this after raising the stop flag.
    ~SearchRun()
    {
        if (thread) {
            thread->wait();
            delete thread;
        }
    }

    // A relaxed load is enough: only the flag's value is needed, and the join in the destructor
    // orders everything else.
    bool stopRequested()
    {
        if (owner->m_stopSearch.load(std::memory_order_relaxed))
            stopped = true;
        return stopped;
    }

    // The timer restarts even when nothing is queued, so insertItem's time check always measures
    // from the last attempt. At most one onSearchBatch is posted until it runs and clears
    // batchPosted; flushes before that only add to pending, and the queued call takes them all.
    void flush()
    {
        flushTimer.restart();
        if (local.empty())
            return;
        if (synchronous) {
            owner->appendRows(list, local);
            local.clear();
            return;
        }
        std::lock_guard lock(mutex);
        for (auto &p : local)
            pending.push_back(std::move(p));
        local.clear();
        if (!batchPosted) {
            batchPosted = true;
            CRenameBase *o = owner;
            const quint64 gen = generation;
            QMetaObject::invokeMethod(
                owner, [o, gen] { o->onSearchBatch(gen); }, Qt::QueuedConnection);
        }
    }

    // The first call always emits because the timer starts invalid; after that at most one signal
    // leaves per 50 ms and folders entered in between go unreported. In a threaded run the signal
    // is emitted from the search thread.
    void status(const QString &folderPath)
    {
        if (statusTimer.isValid() && statusTimer.elapsed() < kBatchMSecs)
            return;
        statusTimer.restart();
        Q_EMIT owner->statusChanged(StatusSearching, folderPath);
    }
};

// The rows are borrowed from the list's ItemList; the thread reads and fills them until it is
// joined, so those items must stay alive while the run exists.
class CRenameBase::PreviewRun
{
public:
    quint64 generation = 0;
    TargetMode list = TargetMode::Folder;
    std::vector<CRenameItem *> rows;
    QThread *thread = nullptr;

    // As with SearchRun, the join comes before the members are freed.
    ~PreviewRun()
    {
        if (thread) {
            thread->wait();
            delete thread;
        }
    }
};

CRenameBase::CRenameBase(const QString &section, QObject *parent)
    : QObject(parent)
    , m_strSection(section)
    , m_pScript(std::make_unique<CScriptObject>())
{
    // Registering the type lets signals carrying a TargetMode be delivered over queued
    // connections.
    qRegisterMetaType<CRenameBase::TargetMode>();
}

CRenameBase::~CRenameBase()
{
    // Both runs are joined here, before the members their threads use are destroyed.
    stopSearch();
    stopPreview();
}

// ---- items ----

CRenameItem *CRenameBase::createItem(CRenameItem *parent, const QString &baseFolder,
                                     const QString &subPath, const QString &name, bool isFolder,
                                     quint64 size, FileTime created, FileTime updated)
{
    auto *item = new CRenameItem;
    item->m_strName = name;
    item->setPlace(baseFolder, subPath, parent);
    item->m_bFolder = isFolder;
    item->m_nSize = size;
    item->m_dtCreated = created;
    item->m_dtUpdated = updated;
    // Only an item made during this object's run on this thread takes the pending flag, set by
    // statusOf for the entry being added; items made elsewhere keep their default.
    if (const auto *run = static_cast<const SearchRun *>(t_currentRun); run && run->owner == this)
        item->m_bStatusPending = run->statusPending;
    if (parent)
        parent->addChild(item);
    return item;
}

bool CRenameBase::addingListedFile() const
{
    const auto *run = static_cast<const SearchRun *>(t_currentRun);
    // True only while this object's run on this thread is adding an entry whose folder entry named
    // it a regular file.
    return run && run->owner == this && run->listedFile;
}

void CRenameBase::insertItem(TargetMode list, CRenameItem *item)
{
    auto *run = static_cast<SearchRun *>(t_currentRun);
    // During a run the row waits in the run's local list; outside one it is appended at once as a
    // batch of one.
    if (run && run->owner == this) {
        run->local.emplace_back(item);
        ++run->added;
        // A synchronous run hands rows over in batches of a size alone: nobody sees them
        // before it ends, and reading the clock per row costs more than the row's handing.
        if (run->local.size() >= kBatchRows ||
            (!run->synchronous && run->flushTimer.elapsed() >= kBatchMSecs))
            run->flush();
        return;
    }
    ItemList one;
    one.emplace_back(item);
    appendRows(list, one);
}

// Moves every row out of batch and leaves it empty. With 10 rows present and a batch of 3, the
// signals carry first 10 and last 12, and numberRows starts at row 10.
void CRenameBase::appendRows(TargetMode list, ItemList &batch)
{
    if (batch.empty())
        return;
    ItemList &rows = mutableItems(list);
    const int first = int(rows.size());
    const int last = first + int(batch.size()) - 1;
    Q_EMIT rowsAboutToBeInserted(list, first, last);
    // Growing to at least double keeps repeated batches from reallocating each time: size 4000 and
    // capacity 4096 plus a batch of 200 reserves 8192.
    if (rows.capacity() < rows.size() + batch.size())
        rows.reserve(std::max(rows.size() + batch.size(), rows.capacity() * 2));
    // Labels are made here, on the owner thread, where the group mode may change meanwhile.
    const bool grouped = m_nGroupMode != GroupNone;
    for (auto &p : batch) {
        if (grouped)
            p->setGroup(groupLabelOf(p.get()));
        rows.push_back(std::move(p));
    }
    batch.clear();
    numberRows(list, first);
    Q_EMIT rowsInserted(list, first, last);
}

// ---- reload and search ----

void CRenameBase::Reload(bool force)
{
    const QString current = m_mode == TargetMode::Folder ? m_strCurrentFolder : fileModeFolder();
    if (current.isEmpty())
        return;
    // Without force, the list is rebuilt only when NeedsRescan reports it is needed.
    if (!force && !NeedsRescan())
        return;
    m_strLastFolder = current;
    // Both runs are stopped before the list is cleared or edited, so no thread still writes to its
    // rows.
    stopSearch();
    stopPreview();
    if (m_mode == TargetMode::Folder) {
        clearList(TargetMode::Folder);
        startSearch();
        return;
    }
    // File mode keeps its rows and only resets each one's new name, destination, done name and
    // validity before naming again; a failing PrepareSearch just completes the list.
    if (PrepareSearch() == 0) {
        for (auto &p : mutableItems(TargetMode::File)) {
            p->m_strNewName.clear();
            p->setDestFolder(p->baseFolder());
            p->setDoneName(p->m_strName);
            p->m_bNewNameValid.store(0, std::memory_order_relaxed);
        }
        RefreshPreview();
        return;
    }
    completeList();
}

void CRenameBase::startSearch()
{
    clearProblems(false);
    // The expression used by this pass is recorded here; completeList compares it later and names
    // the list again if it changed meanwhile.
    m_strPassExpression = NewNameExpression();
    m_searching = true;
    setBusy();
    // A nonzero result aborts the search; busy is cleared again and the list completed as it is.
    if (PrepareSearch() != 0) {
        m_searching = false;
        setBusy();
        completeList();
        return;
    }
    auto run = std::make_unique<SearchRun>();
    run->owner = this;
    // Searches and previews draw from the same counter, so every run gets a distinct generation.
    run->generation = ++m_generation;
    run->list = TargetMode::Folder;
    run->folder = m_strCurrentFolder;
    // An empty filter list means "*"; "*" or "*.*" alone sets allFiles, which skips wildcard
    // matching entirely.
    run->filters = m_filterList.isEmpty() ? QStringList{QStringLiteral("*")} : m_filterList;
    run->allFiles = run->filters == QStringList{QStringLiteral("*")} ||
                    run->filters == QStringList{QStringLiteral("*.*")};
    run->recursive = m_settings.enableSub;
    // A negative depth becomes 0, which enumerateFolder treats as no limit.
    run->depthLimit = std::max(0, m_settings.recursiveDepth);
    run->hideSystem = m_settings.hideSystemFile;
    run->targetsFolders = TargetsFolders() != 0;
    run->synchronous = m_synchronous;
    // Reading status on demand is only used in synchronous runs.
    run->statusOnDemand = m_statusOnDemand && m_synchronous;
    SearchRun *r = run.get();
    m_searchRun = std::move(run);
    // m_searchRun is set before, so onSearchFinished's generation check passes for the synchronous
    // run too.
    if (m_synchronous) {
        runSearch(r);
        onSearchFinished(r->generation);
        return;
    }
    // The thread frees its own script engines before posting its finish by generation; a finish
    // arriving after a newer run began is ignored.
    r->thread = QThread::create([this, r] {
        runSearch(r);
        CScriptObject::releaseThreadEngines();
        const quint64 gen = r->generation;
        QMetaObject::invokeMethod(
            this, [this, gen] { onSearchFinished(gen); }, Qt::QueuedConnection);
    });
    // Not IdlePriority: on Linux that is SCHED_IDLE, which any other busy process starves, so
    // the list waited for the machine to go quiet. The window's own thread stays responsive
    // through batching, not through priorities.
    r->thread->start();
}

void CRenameBase::runSearch(SearchRun *run)
{
    void *saved = t_currentRun;
    t_currentRun = run;
    // The flush timer starts with the run; the last flush hands over whatever rows remain below a
    // batch size.
    run->flushTimer.start();
    enumerateFolder(run, run->folder, QString(), 0, nullptr, QString());
    run->flush();
    t_currentRun = saved;
}

void CRenameBase::enumerateFolder(SearchRun *run, const QString &baseFolder, const QString &relPath,
                                  int depth, CRenameItem *parent, const QString &subPath,
                                  const FolderScan *parentScan, qsizetype entryIndex)
{
    // Depth 0 is the start folder: with a limit of 2, depths 0 to 2 are read and depth 3 is
    // skipped.
    if (run->depthLimit != 0 && depth > run->depthLimit)
        return;
    if (run->stopRequested())
        return;
    // The problem paths below treat folderPath as ending in a separator: one character is chopped
    // for the folder itself and entry names are appended to it directly.
    const QString folderPath = CRenameItem::joinFolder(baseFolder, relPath);
    run->status(folderPath);
    FolderScan scan;
    // The shared stop flag lets a long folder read end early.
    scan.setStopFlag(&m_stopSearch);
    // The start folder may be reached through a link; below it, links are never followed.
    Result<void> read =
        parentScan ? scan.openChild(*parentScan, parentScan->entries()[size_t(entryIndex)])
                   : scan.open(FileName::encode(folderPath), depth > 0 || parent != nullptr);
    if (read)
        read = scan.readEntries();
    // A missing folder and a stopped run report nothing; any other failure is reported once per
    // path and reason.
    if (!read) {
        // A folder that went away meanwhile held nothing to list.
        if (read.error().code != ENOENT && !run->stopRequested())
            reportProblem(folderPath.size() > 1 ? folderPath.chopped(1) : folderPath,
                          unreadable("the folder", read.error().code));
        return;
    }
    // On demand, the entry's kind is all the listing needs and size and dates wait until asked
    // for. The first entry's status is still read: where it cannot be (a folder without search
    // permission), every entry's is read and reported as before.
    enum { Unknown, OnDemand, Read } statusMode = run->statusOnDemand ? Unknown : Read;
    // Sets the run flags that createItem and addingListedFile read for the AddItem that follows;
    // in OnDemand mode a status is built from the kind alone.
    const auto statusOf = [&](const FolderScan::Entry &e) {
        run->listedFile = e.kind == FolderScan::Kind::File;
        run->statusPending = statusMode == OnDemand && e.kind != FolderScan::Kind::Unknown;
        if (run->statusPending)
            return FolderScan::statusOfKind(e.kind);
        const FolderScan::Status st = scan.status(e);
        if (statusMode == Unknown && e.kind != FolderScan::Kind::Unknown)
            statusMode = st.ok ? OnDemand : Read;
        if (!st.ok && st.error != ENOENT)
            reportProblem(folderPath + e.name, unreadable("its status", st.error));
        return st;
    };
    // Subfolders are walked first, so rows from deeper folders come before the files of this
    // folder.
    if (run->recursive) {
        const qsizetype count = qsizetype(scan.entries().size());
        for (qsizetype index = 0; index < count; ++index) {
            const FolderScan::Entry &e = scan.entries()[size_t(index)];
            if (run->stopRequested())
                return;
            // Entries of unknown kind are read to learn whether they are folders.
            if (e.kind != FolderScan::Kind::Folder && e.kind != FolderScan::Kind::Unknown)
                continue;
            const FolderScan::Status st = statusOf(e);
            if (!st.ok || !st.isFolder)
                continue;
            if (run->hideSystem && scan.isSystem(e, st))
                continue;
            CRenameItem *item = nullptr;
            // When folders are not targeted, or AddItem returns no item, the children hang on
            // parent instead.
            if (run->targetsFolders)
                item = AddItem(run->list, parent, baseFolder, subPath, e.name, true, st.size,
                               st.created, st.updated);
            // Below an unlisted folder the objects still hang on the nearest listed one, so
            // they follow it when it is renamed or moved.
            const QString below = e.name + u'/';
            // With relPath "a/" and entry "b", the child reads "a/b/"; its subPath is "b/" below a
            // new item, or the parent's subPath plus "b/" otherwise.
            if (item)
                enumerateFolder(run, baseFolder, relPath + below, depth + 1, item, below, &scan,
                                index);
            else
                enumerateFolder(run, baseFolder, relPath + below, depth + 1, parent,
                                subPath + below, &scan, index);
        }
    }
    // An object matching several wildcards is taken up by the first only: a second row of
    // the same object could only fail once the first was renamed.
    std::vector<bool> taken(run->filters.size() > 1 ? scan.entries().size() : 0);
    // Wildcards form the outer loop, so rows come grouped by filter and, within a filter, in entry
    // order.
    for (const QString &wildcard : std::as_const(run->filters)) {
        for (size_t index = 0; index < scan.entries().size(); ++index) {
            const FolderScan::Entry &e = scan.entries()[index];
            if (run->stopRequested())
                return;
            if (!run->allFiles && !FolderScan::matchesFilter(wildcard, e.name))
                continue;
            // An entry is marked before the checks below; since those do not depend on the
            // wildcard, a later wildcard would skip it anyway.
            if (!taken.empty()) {
                if (taken[index])
                    continue;
                taken[index] = true;
            }
            // In recursive mode folders were handled by the first pass; entries of unknown kind
            // are settled by their status below.
            if (run->recursive && e.kind == FolderScan::Kind::Folder)
                continue;
            const FolderScan::Status st = statusOf(e);
            if (!st.ok)
                continue;
            if (run->recursive && st.isFolder)
                continue;
            if (run->hideSystem && scan.isSystem(e, st))
                continue;
            // Without recursion a folder matching the filters is added as a folder row whether or
            // not folders are targeted.
            AddItem(run->list, parent, baseFolder, subPath, e.name, st.isFolder, st.size,
                    st.created, st.updated);
        }
    }
}

void CRenameBase::onSearchBatch(quint64 generation)
{
    // A call from a stopped or replaced run does nothing.
    if (!m_searchRun || m_searchRun->generation != generation)
        return;
    ItemList batch;
    {
        // Only the swap happens under the lock, so the search thread is not held up while the
        // model signals run; clearing batchPosted lets its next flush post again.
        std::lock_guard lock(m_searchRun->mutex);
        batch.swap(m_searchRun->pending);
        m_searchRun->batchPosted = false;
    }
    appendRows(m_searchRun->list, batch);
}

void CRenameBase::onSearchFinished(quint64 generation)
{
    if (!m_searchRun || m_searchRun->generation != generation)
        return;
    // A batch still queued after this finds m_searchRun empty and returns, since its rows are
    // taken here.
    std::unique_ptr<SearchRun> run = std::move(m_searchRun);
    // The thread has posted this call as its last step, so the wait ends quickly.
    if (run->thread) {
        run->thread->wait();
        delete run->thread;
        run->thread = nullptr;
    }
    ItemList rest;
    {
        std::lock_guard lock(run->mutex);
        rest.swap(run->pending);
    }
    appendRows(run->list, rest);
    m_searching = false;
    // Read before the run is freed; a stopped run leaves the list as it is without completing it.
    const bool stopped = run->stopped;
    run.reset();
    if (!stopped)
        completeList();
    setBusy();
}

void CRenameBase::stopSearch()
{
    if (!m_searchRun)
        return;
    // The flag is raised before the join so the thread leaves its loops, and cleared after it so
    // the next run starts unstopped; queued calls of the old run then find no run.
    m_stopSearch = true;
    m_searchRun.reset(); // joins the thread; unposted rows are freed
    m_searching = false;
    m_stopSearch = false;
    setBusy();
}

// ---- dropped objects ----

int CRenameBase::addDroppedPaths(const QStringList &paths)
{
    // A stop requested before this call is discarded.
    clearProblems(false);
    m_stopSearch = false;
    if (PrepareSearch() != 0)
        return 0;
    // Runs synchronously on the calling thread with a run on the stack: generation 0, no thread,
    // and rows handed over through flush.
    SearchRun run;
    run.owner = this;
    run.list = TargetMode::File;
    run.filters = QStringList{QStringLiteral("*")};
    run.allFiles = true;
    run.recursive = m_settings.enableSub;
    run.depthLimit = std::max(0, m_settings.recursiveDepth);
    run.hideSystem = m_settings.hideSystemFile;
    run.targetsFolders = TargetsFolders() != 0;
    run.synchronous = true;
    void *saved = t_currentRun;
    t_currentRun = &run;
    run.flushTimer.start();
    QElapsedTimer told;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (run.stopRequested())
            break;
        // The first path always reports progress, later ones at most once per 50 ms; the stop flag
        // is checked again after the signal, whose handlers may have requested a stop.
        if (!told.isValid() || told.elapsed() >= kBatchMSecs) {
            told.restart();
            Q_EMIT addingProgress(int(i), int(paths.size()), paths.at(i));
            if (run.stopRequested())
                break;
        }
        addDropped(&run, paths.at(i));
    }
    run.flush();
    t_currentRun = saved;
    m_stopSearch = false;
    // The list is completed only when something was added; the count is returned either way.
    if (run.added > 0)
        completeList();
    return run.added;
}

void CRenameBase::addDropped(SearchRun *run, const QString &path)
{
    QString p = path;
    // Trailing separators go: "/a/b//" becomes "/a/b", while "/" stays.
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    if (!p.startsWith(u'/')) {
        reportProblem(p, QStringLiteral("not an absolute path"));
        return;
    }
    if (p == QStringLiteral("/"))
        return; // the root has no name to change
    const QString name = Path::nameOf(p);
    const QString folder = Path::folderOf(p);
    // A path given but not listed is never passed over in silence, a missing one included.
    const auto missing = [&] { reportProblem(p, qt_error_string(ENOENT)); };
    // The entry is read through its parent folder, with a name built by hand; nameBytes outlives
    // the status call that reads entry.data.
    FolderScan parentScan;
    if (const Result<void> opened = parentScan.open(FileName::encode(folder), false); !opened) {
        if (opened.error().code != ENOENT)
            reportProblem(p, unreadable("its folder", opened.error().code));
        else
            missing();
        return;
    }
    FolderScan::Entry entry;
    const QByteArray nameBytes = FileName::encode(name);
    entry.data = nameBytes.constData();
    entry.size = std::uint32_t(nameBytes.size());
    entry.name = name;
    const FolderScan::Status st = parentScan.status(entry);
    if (!st.ok) {
        if (st.error != ENOENT)
            reportProblem(p, unreadable("its status", st.error));
        else
            missing();
        return;
    }
    // Anything but a folder is added as a top-level file row, whatever the recursion setting.
    if (!st.isFolder) {
        AddItem(TargetMode::File, nullptr, folder, QString(), name, false, st.size, st.created,
                st.updated);
        return;
    }
    CRenameItem *item = nullptr;
    // Without folder targeting and without recursion a dropped folder adds nothing and reports
    // nothing.
    if (run->targetsFolders)
        item = AddItem(TargetMode::File, nullptr, folder, QString(), name, true, st.size,
                       st.created, st.updated);
    if (run->recursive)
        enumerateFolder(run, folder, name + u'/', 1, item, name + u'/');
}

// ---- preview ----

void CRenameBase::RefreshPreview()
{
    stopPreview();
    // Only naming problems are cleared; those found while gathering stay.
    clearProblems(true);
    m_scriptTimedOut = false;
    m_strPassExpression = NewNameExpression();
    ItemList &rows = mutableItems(m_mode);
    for (auto &p : rows)
        p->m_bNewNameValid.store(0, std::memory_order_relaxed);
    assignNumbers();
    const TargetMode list = m_mode;
    // Synchronous mode, or an idle list of at most 2000 rows, is named inline; while a search
    // runs, naming always goes to a thread unless synchronous.
    if (m_synchronous || (!isSearching() && rows.size() <= kInlinePreviewRows)) {
        for (auto &p : rows)
            GetNewName(p.get(), p->m_nNumber);
        if (!rows.empty())
            Q_EMIT newNamesChanged(list, 0, int(rows.size()) - 1);
        if (!isSearching())
            completeList();
        return;
    }
    auto run = std::make_unique<PreviewRun>();
    run->generation = ++m_generation;
    run->list = list;
    run->rows.reserve(rows.size());
    for (auto &p : rows)
        run->rows.push_back(p.get());
    m_previewing = true;
    setBusy();
    PreviewRun *r = run.get();
    m_previewRun = std::move(run);
    // Progress posts cover rows from reported to i: if the timer trips at i = 9, rows 0 to 9 are
    // posted and reported becomes 10. A stop at i = 15 then posts rows 10 to 14 and finishes with
    // completed false.
    r->thread = QThread::create([this, r] {
        QElapsedTimer timer;
        timer.start();
        int reported = 0;
        const int count = int(r->rows.size());
        int i = 0;
        for (; i < count; ++i) {
            if (m_stopPreview.load(std::memory_order_relaxed))
                break;
            CRenameItem *it = r->rows[size_t(i)];
            GetNewName(it, it->m_nNumber);
            if (timer.elapsed() >= kBatchMSecs) {
                timer.restart();
                const quint64 gen = r->generation;
                const int first = reported, last = i;
                QMetaObject::invokeMethod(
                    this, [this, gen, first, last] { onPreviewProgress(gen, first, last); },
                    Qt::QueuedConnection);
                reported = i + 1;
            }
        }
        // The thread frees its own script engines before the finish is posted.
        CScriptObject::releaseThreadEngines();
        const quint64 gen = r->generation;
        const bool completed = i == count;
        if (reported < i) {
            const int first = reported, last = i - 1;
            QMetaObject::invokeMethod(
                this, [this, gen, first, last] { onPreviewProgress(gen, first, last); },
                Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(
            this, [this, gen, completed] { onPreviewFinished(gen, completed); },
            Qt::QueuedConnection);
    });
    r->thread->start(); // not SCHED_IDLE, see startSearch
}

void CRenameBase::onPreviewProgress(quint64 generation, int first, int last)
{
    // Progress from a stopped or replaced preview is dropped.
    if (!m_previewRun || m_previewRun->generation != generation)
        return;
    Q_EMIT newNamesChanged(m_previewRun->list, first, last);
}

void CRenameBase::onPreviewFinished(quint64 generation, bool completed)
{
    if (!m_previewRun || m_previewRun->generation != generation)
        return;
    m_previewRun.reset();
    m_previewing = false;
    setBusy();
    // While a search runs, the list is completed when that search finishes instead.
    if (completed && !isSearching())
        completeList();
}

void CRenameBase::stopPreview()
{
    if (!m_previewRun)
        return;
    // Like stopSearch: the flag is raised before the join and cleared after it.
    m_stopPreview = true;
    m_previewRun.reset(); // joins the thread
    m_previewing = false;
    m_stopPreview = false;
    setBusy();
}

void CRenameBase::completeList()
{
    // A changed expression starts naming again; RefreshPreview records the new expression first
    // and completes the list itself when done, inline or through onPreviewFinished.
    if (NewNameExpression() != m_strPassExpression) {
        RefreshPreview();
        return;
    }
    Q_EMIT statusChanged(StatusSearchCompleted, QString());
    // Grouped rows are ordered by their group even without a sort column, so that every
    // group is numbered as one run.
    if (m_nSortColumn != kUnsorted || m_nGroupMode != GroupNone)
        sortItems(m_nSortColumn, m_bSortAscending);
    Q_EMIT listChanged();
}

void CRenameBase::setBusy()
{
    // busyChanged is emitted only when the combined state actually changes.
    const bool busy = isSearching() || isPreviewing();
    if (busy != m_wasBusy) {
        m_wasBusy = busy;
        Q_EMIT busyChanged(busy);
    }
}

// ---- problems ----

void CRenameBase::reportProblem(const QString &path, const QString &reason, bool naming)
{
    // Search and preview threads report here too, hence the lock; the key of path and reason keeps
    // only the first of duplicate reports.
    std::lock_guard lock(m_problemMutex);
    if (m_problemKeys.contains(path + u'\n' + reason))
        return;
    m_problemKeys.insert(path + u'\n' + reason);
    m_problems.append(ProblemRecord{Problem{path, reason}, naming});
}

void CRenameBase::clearProblems(bool namingOnly)
{
    std::lock_guard lock(m_problemMutex);
    if (!namingOnly) {
        m_problems.clear();
        m_problemKeys.clear();
        return;
    }
    // The keys are rebuilt from the records left, so gathering problems still block their
    // duplicates.
    m_problems.removeIf([](const ProblemRecord &r) { return r.naming; });
    m_problemKeys.clear();
    for (const ProblemRecord &r : std::as_const(m_problems))
        m_problemKeys.insert(r.problem.path + u'\n' + r.problem.reason);
}

QList<CRenameBase::Problem> CRenameBase::problems() const
{
    // The copy is taken under the lock, since threads may be appending meanwhile.
    std::lock_guard lock(m_problemMutex);
    QList<Problem> out;
    out.reserve(m_problems.size());
    for (const ProblemRecord &r : m_problems)
        out.append(r.problem);
    return out;
}

void CRenameBase::waitForIdle()
{
    // Pumping events runs the queued finish calls, which clear the runs; this only drains when
    // called on the object's own thread.
    while (m_searchRun || m_previewRun) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (m_searchRun || m_previewRun)
            QThread::msleep(1);
    }
    // A last pass delivers anything posted just before the runs ended.
    QCoreApplication::processEvents();
}
