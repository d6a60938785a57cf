#pragma once

#include "execution.h"

#include "core/platform/filesystem.h"
#include "core/result.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class CRenameBase;
struct ExecutionRequest;

/// A reviewed plan kept in a file: every row's source (with the size, modification time and
/// inode it had when planned), its new name, and the run's mode. Carried out later exactly as
/// saved: no rule is evaluated again, and a row whose source changed meanwhile is refused.
class SavedPlan
{
public:
    struct Row
    {
        ExecutionEntry entry; // name, newName, baseFolder, subPath, folder, parent, process
        quint64 size = 0;
        qint64 modifiedSeconds = 0;
        qint64 modifiedNanoseconds = 0;
        quint64 device = 0;
        quint64 inode = 0;
    };

    OperationMode mode = OperationMode::Rename;
    QString destination;
    QString folder;  // where the list came from (for the undo log's description)
    QString search;  // the rule, for the record
    QString replace; // and for the undo log's description
    QList<Row> rows;

    /// The page's list with every new name made current, each source's status read now. A
    /// source whose status cannot be read fails the whole plan.
    static Result<SavedPlan> fromPage(CRenameBase &page, Platform::FileSystem &fs,
                                      const QString &search, const QString &replace);

    /// The plan as JSON (names that are not UTF-8 keep their bytes as \udcXX escapes).
    QByteArray toJson() const;
    /// Reads a plan; fails, saying why, on anything but a well-formed plan of this version.
    static Result<SavedPlan> fromJson(const QByteArray &bytes);

    /// The rows whose source is no longer the object planned (gone, or another size, time or
    /// inode), with the reason for each.
    QList<std::pair<int, QString>> changedRows(Platform::FileSystem &fs) const;
    /// Carries the plan out: changed rows are left out (their outcome says why, as skipped);
    /// the rest run as Execute runs a page's rows. entries receives every row's result.
    Result<ExecutionSummary> carryOut(const ExecutionRequest &request,
                                      QList<ExecutionEntry> &entries) const;
};
