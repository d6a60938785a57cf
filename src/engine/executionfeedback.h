#pragma once

#include "conflicttreatment.h"

#include <QString>
#include <QtGlobal>

#include <optional>

/// What became of one processed item.
enum class ItemStatus : quint8 {
    Pending,   // not processed (yet, or the run was cancelled before it)
    Done,      // renamed, moved, copied, trashed or linked
    Unchanged, // the new name is the current name; nothing to do (and nothing logged)
    Skipped,   // a name conflict the user chose to skip
    Failed,    // an error the user chose to skip (or the run was cancelled at it)
};

/// One item's outcome, reported as soon as the item is finished.
struct ItemOutcome
{
    QString source;
    QString target; // the final target (numbered when a conflict was numbered)
    // A rename within one folder may be told by the folder and the two names instead, source
    // and target left empty, so that no path is made for a progress that shows none.
    QString folder;
    QString name;
    QString newName;
    ItemStatus status = ItemStatus::Pending;
    bool numbered = false;   // the target was renumbered after a conflict
    bool overwrote = false;  // an existing target was replaced, as chosen
    bool madeFolder = false; // a folder item was created at the target instead of moved
    QString reason;          // why a Failed or Skipped item was not done

    /// The source path, made from the folder and the name where the outcome holds those.
    QString sourcePath() const;
    /// The target path, likewise.
    QString targetPath() const;
};

/// The confirmation before anything changes.
class ExecutionConfirmation
{
public:
    virtual ~ExecutionConfirmation() = default;
    /// Whether to go on; selectedOnly: only the selected rows are processed (else all rows).
    virtual bool confirmExecution(bool selectedOnly, int count) = 0;
};

/// Progress of a run, with cancel. A window is worth showing only above
/// kProgressWindowThreshold items.
class ExecutionProgress
{
public:
    static constexpr int kProgressWindowThreshold = 100;

    virtual ~ExecutionProgress() = default;
    /// The run starts with total items.
    virtual void begin(int total) { Q_UNUSED(total) }
    /// The item at sourcePath is processed next; percent of the items are done.
    virtual void step(const QString &sourcePath, int percent) = 0;
    /// Whether step() shows its path; without, a run passes an empty one and makes none.
    virtual bool showsStepPath() const { return true; }
    /// Polled after every item; true ends the run after the current item.
    virtual bool cancelRequested() { return false; }
    /// An item is finished.
    virtual void itemFinished(const ItemOutcome &outcome) { Q_UNUSED(outcome) }
    /// The run has ended.
    virtual void end() {}
};

/// The texts of a conflict or error question (string table messages 107 and 108).
struct ItemQuestion
{
    QString folder;          // the target folder (conflict) or the item's folder (error)
    QString sourceName;      // m_strName
    QString destinationName; // the new name
    QString reason;          // the system's error text (errors only)
};

/// The question asked on a name conflict when asking is on.
class ConflictQuestion
{
public:
    struct Answer
    {
        std::optional<ConflictChoice> choice; // none: Cancel, the run is aborted
        NumberingSettings numbering;          // used with AutoNumbering
    };

    virtual ~ConflictQuestion() = default;
    /// Asks for a treatment; preselected is the remembered one, numbering the page's settings.
    virtual Answer askConflict(const ItemQuestion &question,
                               std::optional<ConflictChoice> preselected,
                               const NumberingSettings &numbering) = 0;
    /// The user chose Auto Numbering: its settings become the page's and are saved at once.
    virtual void saveNumbering(const NumberingSettings &numbering) { Q_UNUSED(numbering) }
};

/// Answers of the error question, valued as the dialog's results.
enum class ErrorChoice : int {
    Retry = 6,
    Skip = 4,
    SkipAll = 5,
    Cancel = 2,
};

/// The question asked when an item fails for any reason but a name conflict.
class ErrorQuestion
{
public:
    virtual ~ErrorQuestion() = default;
    virtual ErrorChoice askError(const ItemQuestion &question) = 0;
};
