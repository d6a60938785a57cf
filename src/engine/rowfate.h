#pragma once

#include "execution.h"

#include "core/platform/filesystem.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

/// What a row's new name would meet if the run started now.
enum class RowFate : std::uint8_t {
    Unchanged, // the new name is the current one, or the row is not selected
    Ok,
    Existing,  // the target exists and is no source of this run
    Duplicate, // other rows want the same target
    Chain,     // the target is another row's source, which moves away first once ordered
    Cycle,     // the row is part of a ring of rows taking each other's names
    Invalid,   // a name that cannot be carried out
    Creates,   // a folder on the way to the target is missing and will be made
};

/// The fate's word in reports and JSON ("unchanged", "ok", ...).
QString fateName(RowFate fate);
/// Whether a fate means the row cannot be carried out as planned (existing, duplicate, cycle,
/// invalid): what a check before a scripted run refuses.
bool isBlockingFate(RowFate fate);

/// What the fates read from the disk: which names a folder holds, and whether its file system
/// ignores letter case. Abstract so that a test can pose a folder that ignores case.
class FateDisk
{
public:
    struct Folder
    {
        bool exists = false;
        bool ignoresCase = false;
        QSet<QString> names;      // case-folded where the folder ignores case
        QSet<QString> subfolders; // those of the names that are folders
    };
    virtual ~FateDisk() = default;
    /// Reads one folder (each folder is asked once per table until forgotten).
    virtual Folder read(const QString &folder) = 0;
};

/// The real disk: a folder is listed once; whether it ignores case is probed on one of its
/// names with the letter case swapped.
class RealFateDisk : public FateDisk
{
public:
    explicit RealFateDisk(Platform::FileSystem &fs)
        : m_fs(fs)
    {
    }
    Folder read(const QString &folder) override;
    /// A stop ends the reading of a folder early (the facts are then incomplete).
    void setStopFlag(const std::atomic<bool> *stop) { m_stop = stop; }

private:
    Platform::FileSystem &m_fs;
    const std::atomic<bool> *m_stop = nullptr;
};

/// The fates of every row of a list, kept current as single new names change: a change
/// re-checks only the rows whose targets or sources meet the changed row's, and the rings and
/// chains through it. Names are keyed by a folder number and the name as the folder's file
/// system compares it, so no path is built for a name that stays in its folder.
class FateTable
{
public:
    /// One row as the run would see it.
    struct Row
    {
        QString folder;     // where the object is now, no trailing "/"
        QString name;       // its current name
        QString targetBase; // where new names are resolved: its folder, or the destination
        QString relative;   // below targetBase: the recreated subfolders ("" or ending in "/")
        QString newName;    // may hold "/"
        bool selected = true;
        bool madeAtTarget = false; // a folder made at its target rather than moved there
    };

    FateTable(FateDisk &disk, OperationMode mode);

    /// Replaces all rows and computes every fate.
    void setRows(std::vector<Row> rows);
    /// Changes the new name of rows; returns the rows whose fate or conflicts changed.
    QList<int> setNewNames(const QList<std::pair<int, QString>> &changes);
    /// Takes a whole list of new names (one per row) and re-checks only the rows that differ.
    QList<int> setAllNewNames(const QStringList &newNames);
    /// Changes whether rows are selected; returns the rows whose fate or conflicts changed.
    QList<int> setSelected(const QList<std::pair<int, bool>> &changes);
    /// Reads the folders again on the next change (after the disk changed).
    void forgetDisk();
    /// Once set, a computation ends early and leaves the table incomplete: for a table about
    /// to be thrown away (a window closing during a long check).
    void setStopFlag(const std::atomic<bool> *stop) { m_stop = stop; }

    int rowCount() const { return int(m_rows.size()); }
    const Row &row(int index) const { return m_rows[size_t(index)].input; }
    RowFate fate(int index) const { return m_rows[size_t(index)].fate; }
    /// The rows this one meets: the other claimants of a duplicate target, the row whose
    /// source a chain or cycle takes, the staying row whose name an existing target is.
    const QList<int> &conflictsWith(int index) const { return m_rows[size_t(index)].conflicts; }
    /// The resolved target of a row (empty for an invalid name).
    QString target(int index) const;
    /// Why a row is invalid (empty otherwise).
    QString invalidReason(int index) const;

private:
    enum class Invalidity : std::uint8_t { None, Empty, Dot, TooLong, Nul, LineBreak, Leaves };

    /// A name in a folder as the folder's file system compares names, and what is known of
    /// it: the row whose source it is, whether it is on the disk, and the row claiming it as
    /// a target (valid in the claims' generation only).
    struct Name
    {
        int folder = -1;
        QString name;
        int source = -1;
        int claimant = -1;
        quint32 generation = 0;
        bool onDisk = false;
        bool folderOnDisk = false;
    };

    struct FolderFacts
    {
        QString path;
        bool exists = false;
        bool ignoresCase = false;
    };

    struct State
    {
        Row input;
        int folder = -1;     // the source's folder
        int base = -1;       // the folder of new names without "/"
        int sourceName = -1; // into m_names
        int targetFolder = -1;
        QString targetLeaf;
        QString targetCompared; // the leaf as the target's folder compares names
        quint32 targetHash = 0;
        int targetName = -1; // into m_names; -1: a name nobody else has
        int owner = -1;      // the row whose source the target is
        RowFate fate = RowFate::Unchanged;
        QList<int> conflicts;
        Invalidity invalid = Invalidity::None;
        bool claims = false; // selected, valid and not staying: its target is wanted
        bool onCycle = false;
        bool duplicate = false;
        bool onDisk = false;
        bool folderOnDisk = false;
    };

    int folderId(const QString &path);
    static quint32 hashOf(int folder, QStringView name);
    /// Where a name's open-addressing probe ends: its slot, and its entry (-1 when absent).
    struct Probe
    {
        size_t at;
        int index;
    };
    Probe probe(int folder, const QString &name, quint32 hash) const;
    int findName(int folder, const QString &name, quint32 hash) const;
    int placeName(int folder, const QString &name, quint32 hash);
    void growIndex();
    void dropUnknownNames();
    void prepareSource(int index);
    void prepareTarget(int index);
    void resolveTarget(int index);
    void placeTarget(int index);
    void claim(int index);
    void release(int index);
    QList<int> claimants(int name) const;
    int next(int index) const;
    QList<int> ringThrough(int index) const;
    bool evaluate(int index);
    void readSources();
    QList<int> computeAll();
    QList<int> recheck(const QList<int> &changed, const std::function<void()> &apply);

    FateDisk &m_disk;
    OperationMode m_mode;
    std::vector<State> m_rows;
    std::vector<FolderFacts> m_folders;
    QHash<QString, int> m_folderIds;
    int m_lastFolder = -1; // rows of one folder come together
    // Names in one flat list, found through an open-addressing index of their hashes: a
    // probe compares the stored hash before it looks at a name.
    std::vector<Name> m_names;
    std::vector<quint64> m_nameIndex; // hash << 32 | (name + 1); 0: free. Size a power of 2.
    size_t m_knownNames = 0;          // sources and names on disk, which a clean-up keeps
    // The targets claimed by several rows, with every claimant.
    QHash<int, QList<int>> m_shared;
    quint32 m_generation = 0;
    bool m_diskStale = false;
    const std::atomic<bool> *m_stop = nullptr;
    // Asked every 1,024 rows: a million-row check ends within milliseconds of a stop.
    bool stopped(size_t row) const
    {
        return (row & 1023) == 0 && m_stop && m_stop->load(std::memory_order_relaxed);
    }
};

class CRenameBase;

/// The fate row of one row of a page's current list, its number assigned, for a mode that
/// recreates no folders below the destination (what fateRowsOf gives for that row then).
FateTable::Row fateRowOf(CRenameBase &page, int row, OperationMode mode,
                         const QString &destination);
/// The fate rows of a page's current list for mode, every new name made current first (numbers
/// in display order, as a run makes them); selectedRows empty: every row. Where the run would
/// recreate the searched folders below the destination, each row's relative path says where.
std::vector<FateTable::Row> fateRowsOf(CRenameBase &page, OperationMode mode,
                                       const QString &destination, const QList<int> &selectedRows);
