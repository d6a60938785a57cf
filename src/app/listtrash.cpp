/*
 * Turns chosen rows into trash targets, moves them, and tells which rows went. targets() drops
 * repeated rows and repeated paths; moveToTrash() takes the targets in that order and skips any
 * that lies below a folder it has already trashed; goneRows() then matches the page's list as it
 * stands, by exact path or by folder prefix. Rows are looked up again at the end because the list
 * may differ from the one the targets came from.
 */
#include "listtrash.h"

#include "core/platform/filesystem.h"
#include "engine/renamebase.h"
#include "engine/renameitem.h"

#include <QSet>

#include <algorithm>

namespace ListTrash {

namespace {

bool below(const QString &path, const QStringList &folders)
{
    // Folders carry a trailing "/", so "/a/bc" is not below "/a/b/" while "/a/b/c" is.
    return std::any_of(folders.cbegin(), folders.cend(),
                       [&path](const QString &folder) { return path.startsWith(folder); });
}

} // namespace

QList<Target> targets(const CRenameBase &page, const QList<int> &rows)
{
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QList<Target> result;
    QSet<QString> seen; // a row listed twice (two matching wildcards) names one object
    for (const int row : sorted) {
        // Rows outside the current list are skipped.
        if (row < 0 || row >= page.rowCount())
            continue;
        const CRenameItem *item = page.item(row);
        Target target{item->fullPath(), item->m_bFolder};
        if (!seen.contains(target.path)) {
            seen.insert(target.path);
            result.append(target);
        }
    }
    return result;
}

QString question(const QList<Target> &targets)
{
    if (targets.size() == 1)
        return QStringLiteral("Move \"%1\" to the Trash?").arg(targets.first().path);
    return QStringLiteral("Move these %1 objects to the Trash?").arg(targets.size());
}

Outcome moveToTrash(const QList<Target> &targets, Platform::FileSystem &fs)
{
    Outcome outcome;
    QStringList goneFolders; // with a trailing "/"
    for (const Target &target : targets) {
        // Skipped without a failure: it is not counted as trashed, yet goneRows still removes its
        // row through the trashed folder.
        if (below(target.path, goneFolders))
            continue;
        if (const Result<void> moved = fs.moveToTrash(target.path); !moved) {
            outcome.failures.append(moved.error().message);
            continue;
        }
        outcome.trashed.append(target);
        if (target.folder)
            goneFolders.append(target.path + u'/');
    }
    return outcome;
}

QList<int> goneRows(const CRenameBase &page, const QList<Target> &trashed)
{
    QSet<QString> paths;
    QStringList folders;
    for (const Target &target : trashed) {
        paths.insert(target.path);
        if (target.folder)
            folders.append(target.path + u'/');
    }
    QList<int> rows;
    if (paths.isEmpty())
        return rows;
    for (int row = 0; row < page.rowCount(); ++row) {
        const QString path = page.item(row)->fullPath();
        if (paths.contains(path) || below(path, folders))
            rows.append(row);
    }
    return rows;
}

} // namespace ListTrash
