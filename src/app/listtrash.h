#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class CRenameBase;

namespace Platform {
class FileSystem;
}

/// "Move to Trash" of the list's menu: the objects of chosen rows go to the user's trash the way
/// a run in trash mode sends them, and the rows of what went leave the list.
namespace ListTrash {

struct Target
{
    QString path;
    bool folder = false;
};

struct Outcome
{
    QList<Target> trashed; // now in the trash
    QStringList failures;  // per object left in place: the system's reason
};

/// The objects of rows of the page's current list, each once, in row order. Taken before the
/// user is asked, since the list may be reloaded while the question waits.
QList<Target> targets(const CRenameBase &page, const QList<int> &rows);
/// The question asked before anything moves (names the object, or counts them).
QString question(const QList<Target> &targets);
/// Moves each target to the trash on its own: one failure leaves the others going. A target
/// below a folder trashed before it went with that folder.
Outcome moveToTrash(const QList<Target> &targets, Platform::FileSystem &fs);
/// The rows of the page's current list whose object went: a trashed one, or one below a
/// trashed folder (one pass over the list).
QList<int> goneRows(const CRenameBase &page, const QList<Target> &trashed);

} // namespace ListTrash
