#pragma once

#include "conflicttreatment.h"
#include "execution.h"
#include "executionfeedback.h"
#include "undorun.h"

#include "core/platform/filesystem.h"
#include "core/result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class CIniFile;
class CRenameBase;

/// What a front end adds to the page's own settings for one execution.
struct ExecutionRequest
{
    QList<int> selectedRows;                    // rows to process; empty: all rows
    QString destination;                        // Move, Copy, Shortcut, HardLink
    Platform::FileSystem *fileSystem = nullptr; // null: the real file system
    ExecutionConfirmation *confirmation = nullptr;
    ExecutionProgress *progress = nullptr;
    ConflictQuestion *conflictQuestion = nullptr;
    ErrorQuestion *errorQuestion = nullptr;
    std::optional<ConflictChoice> conflictPreset; // answer every conflict so
    bool skipAllErrors = false;                   // skip failing items without asking
    std::optional<NumberingSettings> numbering;   // instead of the page's "Duplicate..." keys
    bool autoNumberingMode = false;               // "RenameOption" "ConflictionMode" = 1
    NumberingSettings programNumbering;           // the "RenameOption" numbering
    bool reload = true;                           // reload the list afterwards
    bool updateRows = true;                       // rows done take their done names, folders
    std::optional<bool> orderChains;              // null: the page's "OrderChains" setting
    QString companions; // extensions of companion files renamed with their rows ("xmp;thm")
};

/// The execution and undo operations of a rename page (CRenameBase): Execute, ConfirmUndo's
/// text, Undo, CheckLogOnStart and the completion on close, on the page's list and its undo
/// log <state folder>/<section>.log.
namespace PageExecution {

/// The undo log of the page.
QString undoLogPath(const CRenameBase &page);

/// Execute (mode): makes every new name current (numbers in display order), then applies the
/// selected rows (all rows when none is selected) and reloads the list. Fails, changing
/// nothing, when the list is empty ("No Target File") or the names cannot be logged.
Result<ExecutionSummary> Execute(CRenameBase &page, OperationMode mode,
                                 const ExecutionRequest &request);

/// The undo confirmation (message 109) for the page's log; empty when there is no log.
QString ConfirmUndoText(const CRenameBase &page);
/// Asked before an undo with the confirmation text (message 109); false leaves the log.
using UndoConfirmation = std::function<bool(const QString &text)>;
/// Undo: reverses the page's log, deletes it and (with reload) reloads the list. With confirm,
/// asks first; the log stays locked from the question to the end, so the run undone is the
/// one asked about.
UndoRun::Report Undo(CRenameBase &page, Platform::FileSystem *fileSystem = nullptr,
                     UndoProgress *progress = nullptr, bool reload = true,
                     const UndoConfirmation &confirm = {});
/// CheckLogOnStart: message 110 with the log's path when the last run was interrupted, else
/// empty (also while another run or undo holds the log: it is not cut off, only going on).
QString CheckLogOnStart(const CRenameBase &page);
/// The page closes: an existing log gets its completion line.
Result<void> CompleteLogOnClose(const CRenameBase &page);

/// The program-wide conflict option of the main settings ("RenameOption").
NumberingSettings loadProgramNumbering(const CIniFile &ini, bool *autoNumberingMode);
/// Whether runs order chains and rings ("Rename"/"OrderChains").
bool loadOrderChains(const CIniFile &ini);
/// The extensions of companion files ("Rename"/"Companions"; empty: none).
QString loadCompanions(const CIniFile &ini);
/// The page's numbering settings ("Duplicate..." keys of its section).
NumberingSettings loadPageNumbering(const CIniFile &ini, const QString &section);
/// Writes the page's numbering settings at once (after Auto Numbering was chosen).
Result<void> savePageNumbering(CIniFile &ini, const QString &section,
                               const NumberingSettings &numbering);

/// A numbering of conflicting names chosen for one run over the saved settings (options of a
/// command line); unset members keep the page's "Duplicate..." keys.
struct NumberingChoice
{
    std::optional<QString> format;
    std::optional<bool> atEnd;
    std::optional<int> start;
    std::optional<int> step;
    bool conflictTreatmentChosen = false; // the run names its own conflict treatment

    bool any() const { return format || atEnd || start || step; }
};

/// Which numbering settings a run of the page section uses, into request: the section's
/// "Duplicate..." keys with choice over them; the program-wide "RenameOption" auto numbering
/// unless the run chose a conflict treatment; a numbering chosen while auto numbering is in
/// force numbers every conflict with that numbering instead.
void applyNumbering(ExecutionRequest &request, const CIniFile &ini, const QString &section,
                    const NumberingChoice &choice = {});

/// The undo log of a page section.
QString undoLogPath(const QString &section);
/// The undo confirmation (message 109) for a section's log; empty when there is no log.
QString ConfirmUndoText(const QString &section);

/// The state of a section's undo log as the check at start sees it.
struct LogCheck
{
    enum class State {
        None,        // no log: nothing ran, or it was undone
        Complete,    // the logged run ran to its end
        Interrupted, // records without the completion line: a crash or a kill
        InUse,       // another run or undo holds the log now
        Unreadable,  // the log cannot be read (may be a cut-off run)
    };
    State state = State::None;
    QString path;
    QString message; // Interrupted: message 110; InUse: who holds it; Unreadable: why
};
LogCheck checkLog(const QString &section);
/// Undo of a section's log (no page needed), with the operation-idle gate held; refused while
/// another run or undo holds the log; logFound false when there is none to read.
UndoRun::Report Undo(const QString &section, Platform::FileSystem *fileSystem = nullptr,
                     UndoProgress *progress = nullptr, const UndoConfirmation &confirm = {});

/// The destination history of a page (section <page section>Destination), most recent first.
QStringList loadDestinations(const CIniFile &ini, const QString &section);
/// Puts folder at the top of the history (removing an equal entry) and rewrites the section,
/// keeping "CopyFolderStructure".
Result<void> pushDestination(CIniFile &ini, const QString &section, const QString &folder);

} // namespace PageExecution
