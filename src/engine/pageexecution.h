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
/// Undo: reverses the page's log, deletes it and (with reload) reloads the list.
UndoRun::Report Undo(CRenameBase &page, Platform::FileSystem *fileSystem = nullptr,
                     UndoProgress *progress = nullptr, bool reload = true);
/// CheckLogOnStart: message 110 with the log's path when the last run was interrupted, else
/// empty.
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

/// The destination history of a page (section <page section>Destination), most recent first.
QStringList loadDestinations(const CIniFile &ini, const QString &section);
/// Puts folder at the top of the history (removing an equal entry) and rewrites the section,
/// keeping "CopyFolderStructure".
Result<void> pushDestination(CIniFile &ini, const QString &section, const QString &folder);

} // namespace PageExecution
