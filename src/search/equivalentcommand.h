#pragma once

#include <QString>
#include <QStringList>

class CRenamePage;

/// The `vexmoor-cli` command lines that do what the Rename page shows: the same targets, rule,
/// numbering, grouping and order, so that `preview` lists the new names the list shows and
/// `rename` carries them out. Options come in the order the CLI documents them, only those
/// that differ from the CLI's defaults; every argument is quoted for a POSIX shell.
namespace EquivalentCommand {

/// What the page's window adds to the page's own state.
struct Context
{
    QString home;         ///< the settings folder given to the window (--home); empty: none
    int selectedRows = 0; ///< rows selected in the list: a run takes only those
    /// The destination of the modes that need one (the folder the run would be offered);
    /// empty when none is known yet.
    QString destination;
    /// File mode: the paths dropped on the list, in order, and whether rows were deleted
    /// from it since.
    QStringList droppedPaths;
    bool droppedRowsDeleted = false;
};

/// A command line, or the string-table id of the reason why the CLI cannot say it.
struct Line
{
    QString text;   ///< quoted for sh; empty when reason is set
    int reason = 0; ///< a Reason, 0 when text is set
};

/// String-table ids of what the CLI cannot express.
enum Reason : int {
    ReasonTypedNames = 970,
    ReasonDeletedRows = 971,
    ReasonShuffle = 972,
    ReasonSelectedRows = 973,
    ReasonNoTargetKind = 974,
    ReasonNoDestination = 975,
    ReasonGroupKind = 976,
};

/// `vexmoor-cli preview` of the page's current list.
Line preview(const CRenamePage &page, const Context &context);
/// `vexmoor-cli rename` of the page's current list with the page's operation mode.
Line rename(const CRenamePage &page, const Context &context);

/// One argument quoted for sh: bare when it holds only characters no shell treats specially,
/// else in single quotes, else (control characters, bytes that are not UTF-8) as $'...' with
/// \xNN escapes, so that the shell hands the program the very bytes of the name.
QString shellQuote(const QString &argument);

} // namespace EquivalentCommand
