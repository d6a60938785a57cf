#pragma once

#include "execution.h"

#include "core/platform/filesystem.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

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
        QSet<QString> names; // case-folded where the folder ignores case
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

private:
    Platform::FileSystem &m_fs;
};

/// The fates of every row of a list, kept current as single new names change: a change
/// re-checks only the rows whose targets or sources meet the changed row's, and the rings and
/// chains through it. Targets are keyed by folder and name as the folder's file system
/// compares them.
class FateTable
{
public:
    /// One row as the run would see it.
    struct Row
    {
        QString folder;     // where the object is now, no trailing "/"
        QString name;       // its current name
        QString targetBase; // where new names are resolved: its folder, or the destination
        QString newName;    // may hold "/"
        bool selected = true;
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

    int rowCount() const { return int(m_rows.size()); }
    const Row &row(int index) const { return m_rows[size_t(index)].input; }
    RowFate fate(int index) const { return m_rows[size_t(index)].fate; }
    /// The rows this one meets: the other claimants of a duplicate target, the row whose
    /// source a chain or cycle takes, the staying row whose name an existing target is.
    const QList<int> &conflictsWith(int index) const { return m_rows[size_t(index)].conflicts; }
    /// The resolved target of a row (empty for an invalid name).
    const QString &target(int index) const { return m_rows[size_t(index)].target; }
    /// Why a row is invalid (empty otherwise).
    QString invalidReason(int index) const;

private:
    enum class Invalidity : std::uint8_t { None, Empty, Dot, TooLong, Nul, LineBreak, Leaves };

    struct State
    {
        Row input;
        QString source;    // folder + name
        QString sourceKey; // as the folder compares names
        QString target;
        QString targetKey;
        RowFate fate = RowFate::Unchanged;
        QList<int> conflicts;
        Invalidity invalid = Invalidity::None;
        bool claims = false; // selected, valid and not staying: its target is wanted
        bool onCycle = false;
    };

    const FateDisk::Folder &folderFacts(const QString &folder);
    QString keyOf(const QString &path);
    void prepare(int index);
    void claim(int index);
    void release(int index);
    int next(int index) const;
    QList<int> ringThrough(int index) const;
    void evaluate(int index);
    void computeAll();
    QList<int> recheck(const QList<int> &changed, const std::function<void()> &apply);

    FateDisk &m_disk;
    OperationMode m_mode;
    std::vector<State> m_rows;
    QHash<QString, int> m_bySource;
    QList<int> claimants(const QString &targetKey) const;
    // The row claiming each target; the targets claimed by several rows also list them all
    // (kept apart so that the usual single claim costs no list of its own).
    QHash<QString, int> m_byTarget;
    QHash<QString, QList<int>> m_shared;
    QHash<QString, FateDisk::Folder> m_folders;
    QString m_lastFolder;
    const FateDisk::Folder *m_lastFacts = nullptr; // into m_folders, which only grows
};

class CRenameBase;

/// The fate rows of a page's current list for mode, every new name made current first (numbers
/// in display order, as a run makes them); selectedRows empty: every row.
std::vector<FateTable::Row> fateRowsOf(CRenameBase &page, OperationMode mode,
                                       const QString &destination, const QList<int> &selectedRows);
