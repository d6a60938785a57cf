#include "rowfate.h"

#include "folderscan.h"
#include "renamebase.h"
#include "renameitem.h"

#include "core/filename.h"

#include <algorithm>
#include <cerrno>

namespace {

QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString joinPath(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

QString swappedCase(const QString &name)
{
    QString out = name;
    for (QChar &c : out)
        c = c.isUpper() ? c.toLower() : c.toUpper();
    return out;
}

} // namespace

QString fateName(RowFate fate)
{
    switch (fate) {
    case RowFate::Unchanged:
        return QStringLiteral("unchanged");
    case RowFate::Ok:
        return QStringLiteral("ok");
    case RowFate::Existing:
        return QStringLiteral("existing");
    case RowFate::Duplicate:
        return QStringLiteral("duplicate");
    case RowFate::Chain:
        return QStringLiteral("chain");
    case RowFate::Cycle:
        return QStringLiteral("cycle");
    case RowFate::Invalid:
        return QStringLiteral("invalid");
    case RowFate::Creates:
        return QStringLiteral("creates");
    }
    return QString();
}

bool isBlockingFate(RowFate fate)
{
    return fate == RowFate::Existing || fate == RowFate::Duplicate || fate == RowFate::Cycle ||
           fate == RowFate::Invalid;
}

FateDisk::Folder RealFateDisk::read(const QString &folder)
{
    Folder facts;
    FolderScan scan;
    if (const Result<void> opened = scan.open(FileName::encode(folder), false); !opened) {
        // A folder that cannot be read is there as far as anyone can tell: no name is free.
        facts.exists = opened.error().code != ENOENT && opened.error().code != ENOTDIR;
        return facts;
    }
    facts.exists = true;
    if (!scan.readEntries(false))
        return facts;
    const std::vector<FolderScan::Entry> &entries = scan.entries();
    for (const FolderScan::Entry &e : entries) {
        const QString swapped = swappedCase(e.name);
        if (swapped == e.name)
            continue;
        const QString path = joinPath(folder, e.name);
        const QString other = joinPath(folder, swapped);
        facts.ignoresCase = m_fs.exists(other) && m_fs.sameObject(path, other);
        break;
    }
    facts.names.reserve(qsizetype(entries.size()));
    for (const FolderScan::Entry &e : entries)
        facts.names.insert(facts.ignoresCase ? e.name.toCaseFolded() : e.name);
    return facts;
}

FateTable::FateTable(FateDisk &disk, OperationMode mode)
    : m_disk(disk)
    , m_mode(mode)
{
}

const FateDisk::Folder &FateTable::folderFacts(const QString &folder)
{
    // Rows of one folder come together: most lookups are the folder of the one before.
    if (m_lastFacts && folder == m_lastFolder)
        return *m_lastFacts;
    auto it = m_folders.find(folder);
    if (it == m_folders.end())
        it = m_folders.insert(folder, m_disk.read(folder));
    m_lastFolder = folder;
    m_lastFacts = &*it;
    return *it;
}

QString FateTable::keyOf(const QString &path)
{
    const QString folder = folderOf(path);
    if (!folderFacts(folder).ignoresCase)
        return path;
    return joinPath(folder, path.mid(path.lastIndexOf(u'/') + 1).toCaseFolded());
}

void FateTable::prepare(int index)
{
    State &s = m_rows[size_t(index)];
    const Row &r = s.input;
    s.source = joinPath(r.folder, r.name);
    s.sourceKey = keyOf(s.source);
    s.target.clear();
    s.targetKey.clear();
    s.invalid = Invalidity::None;
    s.claims = false;
    if (m_mode == OperationMode::Trash)
        return;
    const QString leaf = r.newName.mid(r.newName.lastIndexOf(u'/') + 1);
    if (r.newName.contains(QChar(u'\0')))
        s.invalid = Invalidity::Nul;
    else if (isLoggedMode(m_mode) && !UndoLog::canHold(r.newName))
        s.invalid = Invalidity::LineBreak;
    else if (leaf.isEmpty())
        s.invalid = Invalidity::Empty;
    else if (leaf == u"." || leaf == u"..")
        s.invalid = Invalidity::Dot;
    // A UTF-16 unit takes at most three bytes: short names need no encoding to be measured.
    if (s.invalid == Invalidity::None && r.newName.size() > 85) {
        for (const QStringView part : QStringView(r.newName).split(u'/')) {
            if (FileName::encode(part.toString()).size() > 255) {
                s.invalid = Invalidity::TooLong;
                break;
            }
        }
    }
    if (s.invalid == Invalidity::None) {
        s.target = Execution::resolveTarget(r.targetBase, r.newName);
        // Only Rename may carry an object out of its folder by a path in the new name.
        if (isDestinationMode(m_mode) && !s.target.startsWith(joinPath(r.targetBase, QString())))
            s.invalid = Invalidity::Leaves;
    }
    if (s.invalid != Invalidity::None) {
        s.target.clear();
        return;
    }
    s.targetKey = keyOf(s.target);
    // A copy or link onto the object itself cannot be carried out: it wants a taken name.
    s.claims = r.selected && (s.target != s.source || isCopyLikeMode(m_mode));
}

void FateTable::claim(int index)
{
    const State &s = m_rows[size_t(index)];
    if (!s.claims)
        return;
    const auto it = m_byTarget.constFind(s.targetKey);
    if (it == m_byTarget.constEnd()) {
        m_byTarget.insert(s.targetKey, index);
        return;
    }
    QList<int> &all = m_shared[s.targetKey];
    if (all.isEmpty())
        all.append(*it);
    all.append(index);
}

void FateTable::release(int index)
{
    const State &s = m_rows[size_t(index)];
    if (!s.claims)
        return;
    const auto shared = m_shared.find(s.targetKey);
    if (shared == m_shared.end()) {
        m_byTarget.remove(s.targetKey);
        return;
    }
    shared->removeOne(index);
    m_byTarget.insert(s.targetKey, shared->first());
    if (shared->size() == 1)
        m_shared.erase(shared);
}

QList<int> FateTable::claimants(const QString &targetKey) const
{
    const auto shared = m_shared.constFind(targetKey);
    if (shared != m_shared.constEnd())
        return *shared;
    const auto it = m_byTarget.constFind(targetKey);
    return it == m_byTarget.constEnd() ? QList<int>() : QList<int>{*it};
}

// The row whose name this one takes and which moves away itself: what has to run first.
int FateTable::next(int index) const
{
    const State &s = m_rows[size_t(index)];
    if (!s.claims || !isLoggedMode(m_mode))
        return -1;
    const int other = m_bySource.value(s.targetKey, -1);
    if (other < 0 || other == index || !m_rows[size_t(other)].claims)
        return -1;
    return other;
}

QList<int> FateTable::ringThrough(int index) const
{
    QList<int> ring{index};
    for (int j = next(index), steps = 0; j >= 0 && steps <= rowCount(); j = next(j), ++steps) {
        if (j == index)
            return ring;
        ring.append(j);
    }
    return {};
}

void FateTable::evaluate(int index)
{
    State &s = m_rows[size_t(index)];
    s.conflicts.clear();
    if (!s.input.selected) {
        s.fate = RowFate::Unchanged;
        return;
    }
    if (m_mode == OperationMode::Trash) {
        s.fate = RowFate::Ok;
        return;
    }
    if (s.invalid != Invalidity::None) {
        s.fate = RowFate::Invalid;
        return;
    }
    if (!s.claims) {
        s.fate = RowFate::Unchanged;
        return;
    }
    const auto shared = m_shared.constFind(s.targetKey);
    if (shared != m_shared.constEnd()) {
        const QList<int> &group = *shared;
        s.fate = RowFate::Duplicate;
        for (const int other : group) {
            if (other != index)
                s.conflicts.append(other);
        }
        std::sort(s.conflicts.begin(), s.conflicts.end());
        return;
    }
    const int owner = m_bySource.value(s.targetKey, -1);
    if (owner == index) {
        // Another case of its own name where case is ignored: the object itself.
        s.fate = isCopyLikeMode(m_mode) ? RowFate::Existing : RowFate::Ok;
        return;
    }
    if (owner >= 0) {
        s.conflicts.append(owner);
        s.fate = next(index) == owner ? (s.onCycle ? RowFate::Cycle : RowFate::Chain)
                                      : RowFate::Existing;
        return;
    }
    const QString folder = folderOf(s.target);
    const FateDisk::Folder &facts = folderFacts(folder);
    if (!facts.exists) {
        s.fate = RowFate::Creates;
        return;
    }
    const QString leaf = s.target.mid(s.target.lastIndexOf(u'/') + 1);
    s.fate = facts.names.contains(facts.ignoresCase ? leaf.toCaseFolded() : leaf)
                 ? RowFate::Existing
                 : RowFate::Ok;
}

void FateTable::setRows(std::vector<Row> rows)
{
    m_rows.clear();
    m_rows.resize(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        m_rows[i].input = std::move(rows[i]);
    computeAll();
}

void FateTable::computeAll()
{
    m_bySource.clear();
    m_byTarget.clear();
    m_shared.clear();
    m_bySource.reserve(qsizetype(m_rows.size()));
    m_byTarget.reserve(qsizetype(m_rows.size()));
    for (size_t i = 0; i < m_rows.size(); ++i) {
        m_rows[i].onCycle = false;
        prepare(int(i));
        m_bySource.insert(m_rows[i].sourceKey, int(i));
        claim(int(i));
    }
    // Rings in one pass: each walk stops at a row met before; meeting one of its own rows
    // closes a ring from there.
    const int n = rowCount();
    std::vector<int> walk(size_t(n), -1); // the walk a row was met in
    QList<int> path;
    for (int start = 0; start < n; ++start) {
        if (walk[size_t(start)] >= 0)
            continue;
        path.clear();
        int j = start;
        while (j >= 0 && walk[size_t(j)] < 0) {
            walk[size_t(j)] = start;
            path.append(j);
            j = next(j);
        }
        if (j >= 0 && walk[size_t(j)] == start) {
            for (qsizetype p = path.indexOf(j); p < path.size(); ++p)
                m_rows[size_t(path[p])].onCycle = true;
        }
    }
    for (int i = 0; i < n; ++i)
        evaluate(i);
}

QList<int> FateTable::recheck(const QList<int> &changed, const std::function<void()> &apply)
{
    if (changed.size() > rowCount() / 4) {
        // Most rows changed (a new replace text): one pass over all is cheaper than the
        // bookkeeping of each change.
        std::vector<std::pair<RowFate, QList<int>>> before;
        before.reserve(m_rows.size());
        for (const State &s : m_rows)
            before.emplace_back(s.fate, s.conflicts);
        apply();
        computeAll();
        QList<int> differs;
        for (size_t i = 0; i < m_rows.size(); ++i) {
            if (m_rows[i].fate != before[i].first || m_rows[i].conflicts != before[i].second)
                differs.append(int(i));
        }
        return differs;
    }
    QSet<int> affected;
    for (const int c : changed) {
        if (m_rows[size_t(c)].onCycle) {
            for (const int r : ringThrough(c)) {
                affected.insert(r);
                m_rows[size_t(r)].onCycle = false;
            }
        }
        m_rows[size_t(c)].onCycle = false;
        affected.insert(c);
        if (m_rows[size_t(c)].claims) {
            for (const int r : claimants(m_rows[size_t(c)].targetKey))
                affected.insert(r);
        }
        release(c);
    }
    apply();
    for (const int c : changed) {
        prepare(c);
        claim(c);
    }
    for (const int c : changed) {
        const State &s = m_rows[size_t(c)];
        if (s.claims) {
            for (const int r : claimants(s.targetKey))
                affected.insert(r);
        }
        // Rows that take this one's name: chain or existing depends on whether it moves.
        for (const int r : claimants(s.sourceKey))
            affected.insert(r);
        for (const int r : ringThrough(c)) {
            affected.insert(r);
            m_rows[size_t(r)].onCycle = true;
        }
    }
    QList<int> differs;
    for (const int r : std::as_const(affected)) {
        const RowFate before = m_rows[size_t(r)].fate;
        const QList<int> conflictsBefore = m_rows[size_t(r)].conflicts;
        evaluate(r);
        if (m_rows[size_t(r)].fate != before || m_rows[size_t(r)].conflicts != conflictsBefore)
            differs.append(r);
    }
    std::sort(differs.begin(), differs.end());
    return differs;
}

QList<int> FateTable::setNewNames(const QList<std::pair<int, QString>> &changes)
{
    QList<int> rows;
    for (const auto &change : changes)
        rows.append(change.first);
    return recheck(rows, [&] {
        for (const auto &[index, name] : changes)
            m_rows[size_t(index)].input.newName = name;
    });
}

QList<int> FateTable::setAllNewNames(const QStringList &newNames)
{
    QList<std::pair<int, QString>> changes;
    const int n = std::min(rowCount(), int(newNames.size()));
    for (int i = 0; i < n; ++i) {
        if (m_rows[size_t(i)].input.newName != newNames[i])
            changes.append({i, newNames[i]});
    }
    return changes.isEmpty() ? QList<int>() : setNewNames(changes);
}

QList<int> FateTable::setSelected(const QList<std::pair<int, bool>> &changes)
{
    QList<int> rows;
    for (const auto &change : changes)
        rows.append(change.first);
    return recheck(rows, [&] {
        for (const auto &[index, selected] : changes)
            m_rows[size_t(index)].input.selected = selected;
    });
}

void FateTable::forgetDisk()
{
    m_folders.clear();
    m_lastFacts = nullptr;
}

QString FateTable::invalidReason(int index) const
{
    switch (m_rows[size_t(index)].invalid) {
    case Invalidity::None:
        return QString();
    case Invalidity::Empty:
        return QStringLiteral("the new name is empty");
    case Invalidity::Dot:
        return QStringLiteral("\".\" and \"..\" are no names");
    case Invalidity::TooLong:
        return QStringLiteral("a name is longer than 255 bytes");
    case Invalidity::Nul:
        return QStringLiteral("the new name holds a NUL character");
    case Invalidity::LineBreak:
        return QStringLiteral("the new name holds a line break, which the undo log cannot record");
    case Invalidity::Leaves:
        return QStringLiteral("the new name leads out of the destination folder");
    }
    return QString();
}

std::vector<FateTable::Row> fateRowsOf(CRenameBase &page, OperationMode mode,
                                       const QString &destination, const QList<int> &selectedRows)
{
    page.assignNumbers();
    std::vector<FateTable::Row> rows;
    rows.reserve(size_t(page.rowCount()));
    for (int r = 0; r < page.rowCount(); ++r) {
        const CRenameItem *item = page.item(r);
        FateTable::Row row;
        row.folder = item->folderDisplay();
        row.name = item->m_strName;
        row.targetBase = isDestinationMode(mode) ? destination : row.folder;
        row.newName = mode == OperationMode::Trash ? item->m_strName : page.newName(r);
        row.selected = selectedRows.isEmpty();
        rows.push_back(std::move(row));
    }
    for (const int r : selectedRows) {
        if (r >= 0 && r < int(rows.size()))
            rows[size_t(r)].selected = true;
    }
    return rows;
}
