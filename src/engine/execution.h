#pragma once

#include "chainorder.h"
#include "conflicttreatment.h"
#include "executionfeedback.h"
#include "undolog.h"

#include "core/platform/filesystem.h"
#include "core/result.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

/// The six operation modes, valued as stored in "ModeExec".
enum class OperationMode : int {
    Rename = 0,
    Move = 1,
    Copy = 2,
    Trash = 3,
    Shortcut = 4,
    HardLink = 5,
};

/// Whether a mode needs a destination folder (Move, Copy, Shortcut, HardLink).
bool isDestinationMode(OperationMode mode);
/// Whether a mode leaves the listed objects' names alone (Copy, Trash, Shortcut, HardLink).
bool isCopyLikeMode(OperationMode mode);
/// Whether a mode writes the undo log (Rename, Move).
bool isLoggedMode(OperationMode mode);

/// What became of a row, kept after the run (its paths are told to the progress only).
struct RowOutcome
{
    ItemStatus status = ItemStatus::Pending;
    QString reason; // why a Failed or Skipped row was not done
};

/// One row of the list as execution sees it: the item's names and folders, and its results.
struct ExecutionEntry
{
    QString name;       // m_strName
    QString newName;    // the current new name; may hold "/"
    QString baseFolder; // CRenameItem::baseFolder()
    QString
        subPath; // CRenameItem::subPath(): empty or ending in "/"; with a parent, its name first
    bool folder = false; // m_bFolder
    int parent = -1;     // index of the nearest listed folder's entry above it, or -1
    bool process = true; // selected (or nothing selected)

    // Results, written as the run goes. A row that is done went to chosenName in its own
    // folder unless currentPath says where it went (see Execution::currentPathOf).
    QString currentPath; // a folder moved, a row moved out of its folder, or left parked
    QString chosenName;  // the new name carried out (numbered after a conflict)
    RowOutcome outcome;
};

/// The rows of a run, read where the list keeps them: a run makes no copy of its rows.
class ExecutionRows
{
public:
    virtual ~ExecutionRows() = default;
    virtual int count() const = 0;
    virtual const QString &name(int row) const = 0;
    /// The new name to carry out; may hold "/".
    virtual const QString &newName(int row) const = 0;
    virtual const QString &baseFolder(int row) const = 0;
    /// Empty or ending in "/"; with a parent, the parent's name first.
    virtual const QString &subPath(int row) const = 0;
    virtual bool isFolder(int row) const = 0;
    /// The row of the nearest listed folder above it, or -1.
    virtual int parent(int row) const = 0;
    /// Selected (or nothing selected).
    virtual bool isProcessed(int row) const = 0;
};

/// What the run did, for the summary.
struct ExecutionSummary
{
    bool confirmed = false; // false: cancelled at the confirmation, nothing changed
    bool aborted = false;   // cancelled by the user during the run
    bool errorOccurred = false;
    int done = 0;
    int unchanged = 0;
    int skipped = 0;
    int failed = 0;
    int notReached = 0; // left after an abort
    QString logProblem; // the undo log could not be written (the run stopped there)
};

/// The settings of one run.
struct ExecutionOptions
{
    OperationMode mode = OperationMode::Rename;
    QString destination;            // modes Move, Copy, Shortcut, HardLink
    bool createSubfolders = false;  // a destination mode, recursion, "CopyFolderStructure", folders
    NumberingSettings numbering;    // the page's "Duplicate..." settings
    bool autoNumberingMode = false; // "RenameOption" "ConflictionMode" = 1
    NumberingSettings programNumbering;           // "RenameOption" numbering
    std::optional<ConflictChoice> conflictPreset; // answer every conflict without asking
    bool skipAllErrors = false;                   // skip failing items without asking
    bool selectedOnly = false;                    // for the confirmation text
    QString logPath;                              // the page's undo log (Rename, Move)
    /// Rename, Move: rows taking each other's names run tail first, rings through a temporary
    /// name ("Rename"/"OrderChains"); off, rows run in display order.
    bool orderChains = false;
    /// Writes lines 1 and 2 (WriteLogHeader); called with null in the unlogged modes.
    std::function<Result<void>(UndoLog *)> writeLogHeader;
    /// Wraps the undo log's device (tests fail its writes).
    UndoLogDeviceFilter logDevice;
};

/// Applies the new names of a list to the file system in one operation mode: items in list
/// order, each through the file-system layer (which never replaces a target), name conflicts
/// through the conflict treatment, other failures through the error question, every rename or
/// move and every created folder into the undo log.
class Execution
{
public:
    Execution(Platform::FileSystem &fs, ExecutionOptions options);

    void setConfirmation(ExecutionConfirmation *confirmation) { m_confirmation = confirmation; }
    void setProgress(ExecutionProgress *progress) { m_progress = progress; }
    void setConflictQuestion(ConflictQuestion *question) { m_conflictQuestion = question; }
    void setErrorQuestion(ErrorQuestion *question) { m_errorQuestion = question; }

    /// Checks that the names can be carried out and logged: a failure here changed nothing.
    Result<void> check(const ExecutionRows &rows) const;
    /// Runs over rows; fails only when nothing was changed because the names cannot be logged
    /// or the log cannot be created. The log is made when the first object is about to change;
    /// a run that changed nothing leaves the older log as it was. The rows are read until the
    /// results below have been read.
    Result<ExecutionSummary> run(const ExecutionRows &rows);
    /// run() over entries, their results written into them.
    Result<ExecutionSummary> run(QList<ExecutionEntry> &entries);

    /// What became of a row in the run.
    ItemStatus statusOf(int row) const;
    /// Why a Failed or Skipped row was not done.
    QString reasonOf(int row) const;
    /// The new name a Done row was given (numbered after a conflict).
    QString chosenNameOf(int row) const;
    /// Where the object of a row is after run() when a logged mode moved it there; empty where
    /// it was found.
    QString currentPathOf(int row) const;

    /// The target of a new name: a name starting with "/" is absolute, a relative path holding
    /// "/" is resolved against base ("." dropped, ".." removes the folder before it).
    static QString resolveTarget(const QString &base, const QString &relativeName);

private:
    /// How a target relates to the object about to be carried there.
    enum class Identity {
        Distinct,  // another object
        SameEntry, // the object itself, reached through another path
        HardLinks, // another name of the same file
    };

    /// One item's paths while it is carried out.
    struct Plan
    {
        QString folder;     // where the object is now
        QString name;       // its name there (unless parked)
        QString source;     // folder + name (see pathsMade)
        QString destBase;   // the destination, or the item's base folder
        QString targetBase; // the folder new names are resolved against
        QString relative;   // below targetBase, with create-subfolders
        QString newName;    // numbered after a conflict
        QString target;
        /// source and target are made; a rename within the folder leaves them to makePaths.
        bool pathsMade = false;
        bool badName = false;
        bool unchanged = false;    // the target is the source: nothing to do
        bool createFolder = false; // a folder made at the target instead of moved
        bool caseOnly = false;
        bool inFolder = false; // a rename to a plain name in the object's own folder
        bool folderItem = false;
        bool renumbered = false; // newName is a numbered one, not the row's
    };

    /// What a run noted for the few rows that need more than a status.
    struct RowNote
    {
        QString reason;
        QString chosenName;  // where a conflict was numbered
        QString currentPath; // a folder moved, a row moved out of its folder, or left parked
    };

    QString currentFolder(int index) const;
    QString targetRelativePath(int index) const;
    QString finalName(int index) const;
    const QString &noted(int index, QString RowNote::*field) const;
    QString targetFor(const Plan &plan, const QString &name) const;
    Plan planItem(int index) const;
    void makePaths(Plan &plan) const;

    /// One item from its first attempt to its settled status (Pending: the run was cancelled).
    ItemStatus process(int index, int done, int total);
    /// Runs a row's step and keeps what became of it.
    void runStep(int index, ChainOrder::Step::Kind kind, int &done, int total,
                 ExecutionSummary &summary);
    static void count(ExecutionSummary &summary, ItemStatus status);
    /// Each row after the one whose name it takes (only with orderChains).
    QList<ChainOrder::Step> chainOrder() const;
    void park(int index);
    void unpark(int index);
    /// The item's first attempt; a rename within its folder changes the disk right here.
    Result<void> carryOut(const Plan &plan);
    const Platform::OpenFolder &heldFolder(const QString &folder);
    std::optional<ItemStatus> settleFailure(Plan &plan, Result<void> &result);
    std::optional<ConflictChoice> chooseTreatment(const Plan &plan, const QString &reason);
    std::optional<ItemStatus> settleConflict(Plan &plan, ConflictChoice choice,
                                             Result<void> &result);
    Result<void> numberTarget(Plan &plan);
    Result<void> overwriteExisting(const QString &source, const QString &target);
    Result<void> dropTwinName(const QString &source, const QString &target);
    ItemStatus markDone(int index, const Plan &plan);
    bool askAfterError(const Plan &plan, const Result<void> &result);

    Identity identityOf(const QString &source, const QString &target);
    void noteProduced(const Plan &plan);
    bool producedByThisRun(const QString &target);

    /// One operation of the run's mode from source to target: where objects change on disk.
    Result<void> applyMode(const QString &source, const QString &target);
    /// applyMode, making the target's folder first when the new name brings one in.
    Result<void> applyMakingFolder(const QString &source, const QString &target);
    Result<void> makeFolders(const QString &path);
    bool openLog();
    void finishLog();
    bool record(const QString &source, const QString &target);
    bool recordInFolder(const Plan &plan);
    bool stopForLog(const QString &source);
    template<typename Operation>
    Result<void> recordedAhead(const QString &source, const QString &target, Operation operation);
    template<typename Record, typename Operation>
    Result<void> recordedAheadBy(Record writeRecord, Operation operation);

    Platform::FileSystem &m_fs;
    ExecutionOptions m_options;
    ExecutionConfirmation *m_confirmation = nullptr;
    ExecutionProgress *m_progress = nullptr;
    ConflictQuestion *m_conflictQuestion = nullptr;
    ErrorQuestion *m_errorQuestion = nullptr;

    const ExecutionRows *m_rows = nullptr; // of the latest run
    std::vector<ItemStatus> m_status;      // one per row
    QHash<int, RowNote> m_notes;
    ConflictTreatment m_conflicts;
    ItemOutcome m_outcome; // of the row under way
    UndoLog m_log;
    qint64 m_logStart = 0;           // the log's size after its header
    std::optional<Error> m_logError; // the log could not be created: nothing was changed
    bool m_mayOverwrite = false;     // a question or the preset may choose to overwrite
    QSet<QString> m_producedPaths;   // targets this run made, which it never overwrites
    QSet<std::pair<quint64, quint64>> m_producedObjects; // and their devices and inodes
    /// Produced targets whose inode is not yet in m_producedObjects: a path and a null name,
    /// or a folder and a name in it.
    std::vector<std::pair<QString, QString>> m_producedUnread;
    QHash<int, QString> m_parked; // rows moved out of a ring's way, and their temporary paths
    /// The folder of the latest in-folder rename, kept open for the rows after it in the same
    /// folder; let go when a folder moves, as it may be this one or above it.
    Platform::OpenFolder m_heldFolder;
    struct FolderPath
    {
        QString base;
        QString subPath;
        QString path;
    };
    mutable FolderPath m_lastFolder; // the folder of the latest top-level row, by its fields
    QByteArray m_nameBytes;          // the names of the rename under way, in buffers kept
    QByteArray m_newNameBytes;
    bool m_skipAllErrors = false;
    bool m_errorOccurred = false;
    bool m_aborted = false;
    QString m_logProblem;
};
