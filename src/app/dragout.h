#pragma once

#include "core/platform/filesystem.h"
#include "core/result.h"

#include <QList>
#include <QMimeData>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class CRenameBase;

/// Rows dragged out of a list. The objects are offered as files under their new names: copies
/// made below the process's own Temp folder, and only once the drop target asks for them. The
/// listed objects themselves are never changed.
namespace DragOut {

struct Entry
{
    QString source; // the listed object
    QString target; // its copy's path below the drag folder ("a/b.txt")
    bool folder = false;
    bool top = false; // handed to the drop target (no dragged folder holds it)
};

struct Plan
{
    QList<Entry> entries; // parents before their children
    /// Why the drag does not start, for the user; empty with no entries: it just does not.
    QString refusal;
};

/// The copies that the rows (and their listed parent folders) of the page's current list
/// would become. A new name that leads out of the drag folder ("../x", "/home/u/x") refuses
/// the drag with a message naming the object, as does an object that is gone; an empty new
/// name or two objects meeting on one path give no drag.
Plan plan(CRenameBase &page, const QList<int> &rows, Platform::FileSystem &fileSystem);

/// Makes the plan's copies below folder (an empty folder of our own): folders are created,
/// files and links copied as they are, never through a link and never over anything.
/// Returns the paths of the top entries' copies.
Result<QStringList> copy(const Plan &plan, const QString &folder, Platform::FileSystem &fileSystem);

/// The drag folder inside the process's scratch folder, emptied: what an earlier drag of this
/// process left goes, nothing of another process.
Result<QString> freshFolder(const QString &scratch);

} // namespace DragOut

/// The data of a drag out of the list: "text/uri-list" of the copies, made when the drop
/// target first asks for it.
class DragOutData : public QMimeData
{
    Q_OBJECT

public:
    /// scratch gives the process's own Temp folder (empty: none); failed is told, later, why
    /// the copies could not be made.
    DragOutData(DragOut::Plan plan, std::function<QString()> scratch,
                std::function<void(const QString &)> failed,
                Platform::FileSystem *fileSystem = nullptr);

    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;
    /// Whether the copies were made (the target asked) and where.
    bool copied() const { return m_copies.has_value(); }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    void makeCopies() const;

    DragOut::Plan m_plan;
    std::function<QString()> m_scratch;
    std::function<void(const QString &)> m_failed;
    Platform::FileSystem *m_fileSystem;
    mutable std::optional<QStringList> m_copies;
    mutable bool m_tried = false;
};
