/*
 * Works out what a planned rename, copy, link or trash would do to each row, before anything is
 * run. Each folder's names are read from disk once through FateDisk and kept with the rows' source
 * and target names in one list of (folder, name) entries, found through a linear-probing hash
 * index. Each selected row that moves claims its target entry, and evaluate() sorts the rows into
 * unchanged, ok, existing, duplicate, chain, cycle, invalid or creates. setRows() runs a full pass
 * (readSources, then computeAll). Later edits go through recheck(), which releases the changed
 * rows' claims, applies the change, places their targets again and evaluates only the rows that
 * share those names or rings; a stale disk or a large change falls back to a full pass. next()
 * links a row to the moving row whose source name it takes, and these links form the chains and
 * rings.
 */
#include "rowfate.h"

#include "folderscan.h"
#include "renamebase.h"
#include "renameitem.h"

#include "core/filename.h"
#include "core/path.h"

#include <QHash>

#include <algorithm>
#include <cerrno>

namespace {

QString withoutTrailingSlash(QString path)
{
    // "/a//" becomes "/a"; "/" stays as it is.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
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
    // Chain and Creates are not among these; neither are Ok and Unchanged.
    return fate == RowFate::Existing || fate == RowFate::Duplicate || fate == RowFate::Cycle ||
           fate == RowFate::Invalid;
}

FateDisk::Folder RealFateDisk::read(const QString &folder)
{
    Folder facts;
    FolderScan scan;
    scan.setStopFlag(m_stop);
    if (const Result<void> opened = scan.open(FileName::encode(folder), false); !opened) {
        // A folder that cannot be read is there as far as anyone can tell: no name is free.
        facts.exists = opened.error().code != ENOENT && opened.error().code != ENOTDIR;
        return facts;
    }
    facts.exists = true;
    // A failed listing leaves the folder existing with an empty name set.
    if (!scan.readEntries(false))
        return facts;
    const std::vector<FolderScan::Entry> &entries = scan.entries();
    // The first entry whose swapped-case name differs decides for the whole folder: case is
    // ignored when that other spelling exists and is the same object. With no cased name,
    // ignoresCase stays as Folder starts it.
    for (const FolderScan::Entry &e : entries) {
        const QString swapped = swappedCase(e.name);
        if (swapped == e.name)
            continue;
        const QString path = Path::join(folder, e.name);
        const QString other = Path::join(folder, swapped);
        facts.ignoresCase = m_fs.exists(other) && m_fs.sameObject(path, other);
        break;
    }
    facts.names.reserve(qsizetype(entries.size()));
    for (const FolderScan::Entry &e : entries) {
        // Names are case folded where case is ignored, to match the folded target keys from
        // resolveTarget().
        const QString name = facts.ignoresCase ? e.name.toCaseFolded() : e.name;
        facts.names.insert(name);
        // An entry of unknown kind is settled by a status call.
        if (e.kind == FolderScan::Kind::Folder ||
            (e.kind == FolderScan::Kind::Unknown && scan.status(e).isFolder))
            facts.subfolders.insert(name);
    }
    return facts;
}

FateTable::FateTable(FateDisk &disk, OperationMode mode)
    : m_disk(disk)
    , m_mode(mode)
{
}

int FateTable::folderId(const QString &path)
{
    // Consecutive rows mostly share a folder, so the last id is checked before the hash.
    if (m_lastFolder >= 0 && m_folders[size_t(m_lastFolder)].path == path)
        return m_lastFolder;
    if (const auto it = m_folderIds.constFind(path); it != m_folderIds.constEnd()) {
        m_lastFolder = *it;
        return *it;
    }
    // The first look at a folder reads the disk. Its names are placed with the disk flags, and
    // m_knownNames counts them so that dropUnknownNames() keeps them.
    const FateDisk::Folder facts = m_disk.read(path);
    const int id = int(m_folders.size());
    m_folders.push_back(FolderFacts{path, facts.exists, facts.ignoresCase});
    m_folderIds.insert(path, id);
    m_lastFolder = id;
    for (const QString &name : facts.names)
        m_names[size_t(placeName(id, name, hashOf(id, name)))].onDisk = true;
    for (const QString &name : facts.subfolders)
        m_names[size_t(placeName(id, name, hashOf(id, name)))].folderOnDisk = true;
    m_knownNames = m_names.size();
    return id;
}

quint32 FateTable::hashOf(int folder, QStringView name)
{
    // The folder id is the seed, so one name in two folders gets different hashes.
    return quint32(qHash(name, size_t(folder)));
}

FateTable::Probe FateTable::probe(int folder, const QString &name, quint32 hash) const
{
    // The index size is a power of two (1024, then doubling), so the mask wraps. A slot holds the
    // hash in its high 32 bits and the name index + 1 in its low bits, and 0 marks an empty slot.
    // The index is kept at most half full, so the loop meets an empty slot.
    const size_t mask = m_nameIndex.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const quint64 slot = m_nameIndex[at];
        if (slot == 0)
            return {at, -1};
        // A different hash skips the string comparison.
        if (quint32(slot >> 32) != hash)
            continue;
        const int index = int(quint32(slot)) - 1;
        const Name &n = m_names[size_t(index)];
        if (n.folder == folder && n.name == name)
            return {at, index};
    }
}

int FateTable::findName(int folder, const QString &name, quint32 hash) const
{
    // probe() needs a non-empty index; with no index there are no names yet.
    return m_nameIndex.empty() ? -1 : probe(folder, name, hash).index;
}

// The name's entry, added when it is new.
int FateTable::placeName(int folder, const QString &name, quint32 hash)
{
    // Grows before the index passes half full: from 0 to 1024 on the first name, and from 1024 to
    // 2048 when the 513th name arrives ((512 + 1) * 2 = 1026 > 1024).
    if ((m_names.size() + 1) * 2 > m_nameIndex.size())
        growIndex();
    const auto [at, found] = probe(folder, name, hash);
    if (found >= 0)
        return found;
    const int index = int(m_names.size());
    Name added;
    added.folder = folder;
    added.name = name;
    m_names.push_back(std::move(added));
    // index + 1, so a filled slot is never 0.
    m_nameIndex[at] = (quint64(hash) << 32) | quint64(index + 1);
    return index;
}

void FateTable::growIndex()
{
    // Rehashing reuses the hash stored in each slot, so no string is hashed again.
    const size_t size = std::max<size_t>(1024, m_nameIndex.size() * 2);
    std::vector<quint64> index(size, 0);
    const size_t mask = size - 1;
    for (const quint64 slot : m_nameIndex) {
        if (slot == 0)
            continue;
        size_t at = (slot >> 32) & mask;
        while (index[at] != 0)
            at = (at + 1) & mask;
        index[at] = slot;
    }
    m_nameIndex = std::move(index);
}

// Names that were only ever targets are dropped now and then, so that a long session of
// changes does not keep every name it tried. Targets are placed again afterwards.
void FateTable::dropUnknownNames()
{
    // moved maps each old entry to its new position, or -1 when it is dropped.
    std::vector<int> moved(m_names.size(), -1);
    std::vector<Name> kept;
    kept.reserve(m_knownNames);
    for (size_t i = 0; i < m_names.size(); ++i) {
        Name &n = m_names[i];
        // An entry no row has as its source and that is not on disk was only ever a target; it is
        // dropped. Claims are cleared because computeAll() places every target again.
        if (n.source < 0 && !n.onDisk && !n.folderOnDisk)
            continue;
        moved[i] = int(kept.size());
        n.claimant = -1;
        kept.push_back(std::move(n));
    }
    m_names = std::move(kept);
    m_knownNames = m_names.size();
    m_nameIndex.clear();
    growIndex();
    // Rebuilt with at least twice as many slots as names.
    while (m_names.size() * 2 > m_nameIndex.size())
        growIndex();
    const size_t mask = m_nameIndex.size() - 1;
    for (size_t i = 0; i < m_names.size(); ++i) {
        const quint32 hash = hashOf(m_names[i].folder, m_names[i].name);
        size_t at = hash & mask;
        while (m_nameIndex[at] != 0)
            at = (at + 1) & mask;
        m_nameIndex[at] = (quint64(hash) << 32) | quint64(i + 1);
    }
    for (State &s : m_rows) {
        // Every row's source entry has source >= 0 and so survives; targets are cleared and placed
        // again.
        s.sourceName = moved[size_t(s.sourceName)];
        s.targetName = -1;
    }
}

// The source's name and the folder of plain new names: fixed while the rows are.
void FateTable::prepareSource(int index)
{
    State &s = m_rows[size_t(index)];
    const Row &r = s.input;
    // The key has no trailing "/", so "/a/" and "/a" share one id.
    s.folder = folderId(withoutTrailingSlash(r.folder));
    const bool fold = m_folders[size_t(s.folder)].ignoresCase;
    const QString name = fold ? r.name.toCaseFolded() : r.name;
    s.sourceName = placeName(s.folder, name, hashOf(s.folder, name));
    m_names[size_t(s.sourceName)].source = index;
    // With no relative path, the base is the row's own folder or the target base (a destination).
    // With a relative path, it is that path with "." resolved against the target base.
    if (r.relative.isEmpty() && r.targetBase == r.folder)
        s.base = s.folder;
    else if (r.relative.isEmpty())
        s.base = folderId(withoutTrailingSlash(r.targetBase));
    else
        s.base = folderId(Execution::resolveTarget(r.targetBase, r.relative + u'.'));
}

void FateTable::prepareTarget(int index)
{
    // The target must be resolved before it is placed: placeTarget() uses the folder, key and hash
    // that resolveTarget() sets.
    resolveTarget(index);
    placeTarget(index);
}

// Checks the new name and finds its target. A name without "/" stays in the row's base
// folder, so its key is the name itself (folded only where the folder ignores case).
void FateTable::resolveTarget(int index)
{
    State &s = m_rows[size_t(index)];
    const Row &r = s.input;
    // The strings are kept until they are replaced: most rows get a name again.
    s.targetFolder = -1;
    s.targetName = -1;
    s.invalid = Invalidity::None;
    s.claims = false;
    s.duplicate = false;
    s.owner = -1;
    s.onDisk = false;
    s.folderOnDisk = false;
    // Trash has no target name.
    if (m_mode == OperationMode::Trash) {
        s.targetLeaf.clear();
        s.targetCompared.clear();
        return;
    }
    const QString &name = r.newName;
    qsizetype lastSlash = -1;
    bool nul = false;
    bool lineBreak = false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        // Only characters up to U+002F can be "/", NUL or a line break, so most characters skip
        // all three comparisons.
        if (c > u'/')
            continue;
        if (c == u'/')
            lastSlash = i;
        else if (c == u'\0')
            nul = true;
        else if (c == u'\n')
            lineBreak = true;
    }
    const QStringView leaf = QStringView(name).mid(lastSlash + 1);
    if (nul)
        s.invalid = Invalidity::Nul;
    else if (lineBreak && isLoggedMode(m_mode))
        s.invalid = Invalidity::LineBreak;
    else if (leaf.isEmpty())
        s.invalid = Invalidity::Empty;
    else if (leaf == u"." || leaf == u"..")
        s.invalid = Invalidity::Dot;
    // A UTF-16 unit takes at most three bytes: short names need no encoding to be measured.
    if (s.invalid == Invalidity::None && name.size() > 85) {
        // Each "/"-separated part is measured on its own against the 255-byte limit.
        for (const QStringView part : QStringView(name).split(u'/')) {
            if (FileName::encode(part.toString()).size() > 255) {
                s.invalid = Invalidity::TooLong;
                break;
            }
        }
    }
    if (s.invalid != Invalidity::None) {
        s.targetLeaf.clear();
        s.targetCompared.clear();
        return;
    }
    // A plain name goes into the base folder without resolving any path.
    if (lastSlash < 0 && r.relative.isEmpty()) {
        s.targetFolder = s.base;
        s.targetLeaf = name;
    } else {
        const QString target = Execution::resolveTarget(r.targetBase, r.relative + name);
        // Only Rename may carry an object out of its folder by a path in the new name.
        if (isDestinationMode(m_mode) && !target.startsWith(Path::join(r.targetBase, QString()))) {
            s.invalid = Invalidity::Leaves;
            s.targetLeaf.clear();
            s.targetCompared.clear();
            return;
        }
        s.targetFolder = folderId(Path::folderOf(target));
        s.targetLeaf = Path::nameOf(target);
    }
    s.targetCompared =
        m_folders[size_t(s.targetFolder)].ignoresCase ? s.targetLeaf.toCaseFolded() : s.targetLeaf;
    s.targetHash = hashOf(s.targetFolder, s.targetCompared);
    // A copy or link onto the object itself cannot be carried out: it wants a taken name.
    s.claims = r.selected &&
               (s.targetFolder != s.folder || s.targetLeaf != r.name || isCopyLikeMode(m_mode));
}

// Looks the target up and claims it.
void FateTable::placeTarget(int index)
{
    State &s = m_rows[size_t(index)];
    if (s.targetFolder < 0)
        return;
    // A name nobody claims is looked up, not kept.
    s.targetName = s.claims ? placeName(s.targetFolder, s.targetCompared, s.targetHash)
                            : findName(s.targetFolder, s.targetCompared, s.targetHash);
    if (s.targetName < 0)
        return;
    Name &target = m_names[size_t(s.targetName)];
    s.owner = target.source;
    s.onDisk = target.onDisk;
    s.folderOnDisk = target.folderOnDisk;
    if (!s.claims)
        return;
    // A claim from an earlier pass has an old generation and counts as free, so the first row of
    // this pass becomes the claimant.
    if (target.generation != m_generation || target.claimant < 0) {
        target.generation = m_generation;
        target.claimant = index;
        return;
    }
    const int first = target.claimant;
    s.duplicate = true;
    m_rows[size_t(first)].duplicate = true;
    // The shared list is started with the first claimant, then each later one is appended.
    QList<int> &all = m_shared[s.targetName];
    if (all.isEmpty())
        all.append(first);
    all.append(index);
}

void FateTable::release(int index)
{
    State &s = m_rows[size_t(index)];
    // Only a row that claimed a placed entry holds a claim.
    if (!s.claims || s.targetName < 0)
        return;
    Name &target = m_names[size_t(s.targetName)];
    const auto shared = m_shared.find(s.targetName);
    if (shared == m_shared.end()) {
        target.claimant = -1;
        return;
    }
    shared->removeOne(index);
    s.duplicate = false;
    // The first remaining row becomes the claimant. Once only one is left it is no longer a
    // duplicate, and the list goes.
    target.claimant = shared->first();
    if (shared->size() == 1) {
        m_rows[size_t(shared->first())].duplicate = false;
        m_shared.erase(shared);
    }
}

QList<int> FateTable::claimants(int name) const
{
    if (name < 0)
        return {};
    const auto shared = m_shared.constFind(name);
    if (shared != m_shared.constEnd())
        return *shared;
    const Name &n = m_names[size_t(name)];
    // A claim of an older generation is not a claim in this pass.
    if (n.generation != m_generation || n.claimant < 0)
        return {};
    return {n.claimant};
}

// The row whose name this one takes and which moves away itself: what has to run first.
int FateTable::next(int index) const
{
    const State &s = m_rows[size_t(index)];
    // -1 unless, in a logged mode, this row takes another row's source name and that row moves
    // too; an owner that stays gives Existing instead.
    if (!s.claims || s.owner < 0 || s.owner == index || !isLoggedMode(m_mode))
        return -1;
    return m_rows[size_t(s.owner)].claims ? s.owner : -1;
}

QList<int> FateTable::ringThrough(int index) const
{
    QList<int> ring{index};
    // The step bound ends a walk that falls into a ring not passing through index. 0→1→2→0 gives
    // {0, 1, 2}; 0→1→2→1 never returns to 0 and gives {}.
    for (int j = next(index), steps = 0; j >= 0 && steps <= rowCount(); j = next(j), ++steps) {
        if (j == index)
            return ring;
        ring.append(j);
    }
    return {};
}

// Returns whether the fate or the conflicts changed.
bool FateTable::evaluate(int index)
{
    State &s = m_rows[size_t(index)];
    RowFate fate = RowFate::Ok;
    QList<int> conflicts;
    // The order decides: unselected before trash, trash is always ok, then invalid, then
    // non-claiming rows, and a duplicate before any owner conflict.
    if (!s.input.selected) {
        fate = RowFate::Unchanged;
    } else if (m_mode == OperationMode::Trash) {
        fate = RowFate::Ok;
    } else if (s.invalid != Invalidity::None) {
        fate = RowFate::Invalid;
    } else if (!s.claims) {
        fate = RowFate::Unchanged;
    } else if (s.duplicate) {
        fate = RowFate::Duplicate;
        for (const int other : m_shared.value(s.targetName)) {
            if (other != index)
                conflicts.append(other);
        }
        std::sort(conflicts.begin(), conflicts.end());
    } else if (s.owner == index) {
        // Another case of its own name where case is ignored: the object itself.
        fate = isCopyLikeMode(m_mode) ? RowFate::Existing : RowFate::Ok;
    } else if (s.owner >= 0) {
        conflicts.append(s.owner);
        // Chain when the owner moves away first, Cycle when this row is on a ring, and Existing
        // when the owner stays put.
        fate = next(index) == s.owner ? (s.onCycle ? RowFate::Cycle : RowFate::Chain)
                                      : RowFate::Existing;
    } else if (!m_folders[size_t(s.targetFolder)].exists) {
        // The target folder is missing, so the run would create it.
        fate = RowFate::Creates;
    } else if (s.input.madeAtTarget) {
        // A folder already there is taken as it is; a file in its place stops it.
        fate = s.folderOnDisk ? RowFate::Ok : s.onDisk ? RowFate::Existing : RowFate::Creates;
    } else {
        fate = s.onDisk ? RowFate::Existing : RowFate::Ok;
    }
    // Callers repaint only the rows for which this returns true.
    if (fate == s.fate && conflicts == s.conflicts)
        return false;
    s.fate = fate;
    s.conflicts = std::move(conflicts);
    return true;
}

void FateTable::setRows(std::vector<Row> rows)
{
    m_rows.clear();
    m_rows.resize(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        m_rows[i].input = std::move(rows[i]);
    // The sources must be placed before computeAll() resolves any target against them.
    readSources();
    (void)computeAll(); // every row is new: there is nothing to compare with
}

void FateTable::readSources()
{
    m_folders.clear();
    m_folderIds.clear();
    m_names.clear();
    m_nameIndex.clear();
    m_shared.clear();
    m_lastFolder = -1;
    m_knownNames = 0;
    m_diskStale = false;
    m_names.reserve(m_rows.size() * 2);
    for (int i = 0; i < rowCount(); ++i) {
        // A stop leaves only some sources prepared.
        if (stopped(size_t(i)))
            return;
        prepareSource(i);
    }
    m_knownNames = m_names.size();
}

QList<int> FateTable::computeAll()
{
    // Drops the target-only entries once they outgrow the rest: with 1000 known names and 500
    // rows, more than 4024 entries trigger it.
    if (m_names.size() > 2 * (m_knownNames + m_rows.size()) + 1024)
        dropUnknownNames();
    // A new generation voids every claim at once, without walking the names.
    ++m_generation;
    m_shared.clear();
    const int n = rowCount();
    for (int i = 0; i < n; ++i) {
        if (stopped(size_t(i)))
            return {};
        m_rows[size_t(i)].onCycle = false;
        resolveTarget(i);
    }
    // The index is far larger than the caches: each look-up is fetched some rows ahead.
    if (m_names.size() + size_t(n) > m_nameIndex.size() / 2) {
        while ((m_names.size() + size_t(n)) * 2 > m_nameIndex.size())
            growIndex();
    }
    m_names.reserve(m_names.size() + size_t(n));
    const size_t mask = m_nameIndex.size() - 1;
    constexpr int ahead = 16;
    for (int i = 0; i < n; ++i) {
        if (stopped(size_t(i)))
            return {};
        if (i + ahead < n) {
            const State &later = m_rows[size_t(i + ahead)];
            // The GCC/Clang builtin fetches the first slot of the row 16 ahead; only that first
            // probe slot is fetched.
            __builtin_prefetch(&m_nameIndex[later.targetHash & mask]);
        }
        // Half-way there the index entry has come: fetch the name it points to.
        if (i + ahead / 2 < n) {
            const State &nearer = m_rows[size_t(i + ahead / 2)];
            const quint64 slot = m_nameIndex[nearer.targetHash & mask];
            if (slot != 0 && quint32(slot >> 32) == nearer.targetHash)
                __builtin_prefetch(&m_names[size_t(quint32(slot)) - 1]);
        }
        placeTarget(i);
    }
    // Rings in one pass: each walk stops at a row met before; meeting one of its own rows
    // closes a ring from there.
    std::vector<int> walk(size_t(n), -1); // the walk a row was met in
    QList<int> path;
    // A walk marks each row with its start and stops at a row already marked. If that row was
    // marked in this same walk, the path from it on is a ring: 0→1→2→1 gives path [0, 1, 2], so
    // rows 1 and 2 are on the cycle and 0 is a chain into it.
    for (int start = 0; start < n; ++start) {
        if (stopped(size_t(start)))
            return {};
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
    QList<int> differs;
    for (int i = 0; i < n; ++i) {
        if (stopped(size_t(i)))
            return {};
        if (evaluate(i))
            differs.append(i);
    }
    return differs;
}

QList<int> FateTable::recheck(const QList<int> &changed, const std::function<void()> &apply)
{
    // After forgetDisk() every folder is read again, so the change is applied before a full pass.
    if (m_diskStale) {
        apply();
        readSources();
        return computeAll();
    }
    // With 1000 rows, more than 250 changes take the full pass.
    if (changed.size() > rowCount() / 4) {
        // Most rows changed (a new replace text): one pass over all is cheaper than the
        // bookkeeping of each change.
        apply();
        return computeAll();
    }
    std::vector<int> affected;
    for (const int c : changed) {
        // Old relations are collected before release(), so the rows on the old ring and the old
        // co-claimants are evaluated again.
        if (m_rows[size_t(c)].onCycle) {
            for (const int r : ringThrough(c)) {
                affected.push_back(r);
                m_rows[size_t(r)].onCycle = false;
            }
        }
        affected.push_back(c);
        if (m_rows[size_t(c)].claims) {
            for (const int r : claimants(m_rows[size_t(c)].targetName))
                affected.push_back(r);
        }
        release(c);
    }
    // The new names or selections must be in place before the targets are prepared again.
    apply();
    for (const int c : changed)
        prepareTarget(c);
    for (const int c : changed) {
        if (m_rows[size_t(c)].claims) {
            for (const int r : claimants(m_rows[size_t(c)].targetName))
                affected.push_back(r);
        }
        // Rows that take this one's name: chain or existing depends on whether it moves.
        for (const int r : claimants(m_rows[size_t(c)].sourceName))
            affected.push_back(r);
        // The new ring is found after every changed row has been placed again.
        for (const int r : ringThrough(c)) {
            affected.push_back(r);
            m_rows[size_t(r)].onCycle = true;
        }
    }
    std::sort(affected.begin(), affected.end());
    // Sorted and made unique, so each row is evaluated once, in ascending order.
    affected.erase(std::unique(affected.begin(), affected.end()), affected.end());
    QList<int> differs;
    for (const int r : affected) {
        if (evaluate(r))
            differs.append(r);
    }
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
    const int n = std::min(rowCount(), int(newNames.size()));
    QList<int> rows;
    for (int i = 0; i < n; ++i) {
        // Only rows with a different name count; with none, nothing is computed.
        if (m_rows[size_t(i)].input.newName != newNames[i])
            rows.append(i);
    }
    if (rows.isEmpty())
        return rows;
    return recheck(rows, [&] {
        for (const int i : std::as_const(rows))
            m_rows[size_t(i)].input.newName = newNames[i];
    });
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
    // Only marks the disk facts stale; the next recheck() reads them again.
    m_diskStale = true;
}

QString FateTable::target(int index) const
{
    const State &s = m_rows[size_t(index)];
    if (s.targetFolder < 0)
        return QString();
    // The leaf as typed, not its case-folded key.
    return Path::join(m_folders[size_t(s.targetFolder)].path, s.targetLeaf);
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

FateTable::Row fateRowOf(CRenameBase &page, int r, OperationMode mode, const QString &destination)
{
    const CRenameItem *item = page.item(r);
    FateTable::Row row;
    row.folder = item->folderDisplay();
    row.name = item->m_strName;
    row.targetBase = isDestinationMode(mode) ? destination : row.folder;
    // In Trash the new name is the current one, so the name checks pass.
    row.newName = mode == OperationMode::Trash ? item->m_strName : page.newName(r);
    row.madeAtTarget = item->m_bFolder && isCopyLikeMode(mode) && mode != OperationMode::Trash;
    return row;
}

std::vector<FateTable::Row> fateRowsOf(CRenameBase &page, OperationMode mode,
                                       const QString &destination, const QList<int> &selectedRows)
{
    // Numbers are assigned before any new name is read, since "?" runs use them.
    page.assignNumbers();
    const CRenameBase::Settings &settings = page.settings();
    // As a run decides it: the searched folders recreated below the destination.
    const bool createSubfolders = isDestinationMode(mode) && settings.enableSub &&
                                  settings.copyFolderStructure && page.TargetsFolders();
    const int count = page.rowCount();
    QHash<const CRenameItem *, int> rowOf;
    if (createSubfolders) {
        for (int r = 0; r < count; ++r)
            rowOf.insert(page.item(r), r);
    }
    std::vector<FateTable::Row> rows;
    rows.reserve(size_t(count));
    for (int r = 0; r < count; ++r) {
        FateTable::Row row = fateRowOf(page, r, mode, destination);
        // An empty selection list selects every row; otherwise only the listed rows are selected
        // below.
        row.selected = selectedRows.isEmpty();
        // Set again because folders recreated below the destination also count as made at the
        // target.
        row.madeAtTarget = page.item(r)->m_bFolder && (createSubfolders || isCopyLikeMode(mode)) &&
                           mode != OperationMode::Trash;
        rows.push_back(std::move(row));
    }
    if (createSubfolders) {
        // Below a listed folder the path carries the folder's new name, as the run makes it.
        std::vector<int> done(size_t(count), 0);
        // Memoized recursion that fills the parent's path first. A parent with relative path ""
        // and new name "P2", with a child sub path of "p/x/", gives "P2/x/".
        const std::function<QString(int)> relativeOf = [&](int r) -> QString {
            FateTable::Row &row = rows[size_t(r)];
            if (done[size_t(r)])
                return row.relative;
            done[size_t(r)] = 1;
            const CRenameItem *item = page.item(r);
            const int parent = item->parent() ? rowOf.value(item->parent(), -1) : -1;
            row.relative = parent < 0 ? item->subPath()
                                      : relativeOf(parent) + rows[size_t(parent)].newName + u'/' +
                                            CRenameItem::belowParent(item->subPath());
            return row.relative;
        };
        for (int r = 0; r < count; ++r)
            (void)relativeOf(r);
    }
    for (const int r : selectedRows) {
        // Indices out of range are ignored.
        if (r >= 0 && r < int(rows.size()))
            rows[size_t(r)].selected = true;
    }
    return rows;
}
