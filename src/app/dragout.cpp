/*
 * Turns dragged rows into copies under their new names and offers those copies to the drop target
 * as a text/uri-list. plan() gathers the rows and their listed parent folders and orders them
 * parents first. It resolves each new name under the fixed root kRoot, so a name that escapes the
 * root refuses the drag. DragOutData defers the real work until the target first asks: makeCopies
 * empties a fresh drag folder with freshFolder and copies the plan into it. The result is kept in
 * m_copies, and a failure is reported once through the failed callback.
 */
#include "dragout.h"

#include "session.h"

#include "core/filename.h"
#include "core/language.h"
#include "core/textformat.h"
#include "engine/execution.h"
#include "engine/renamebase.h"
#include "engine/renameitem.h"

#include <QHash>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <cerrno>

namespace DragOut {

namespace {

enum : int {
    TextCopyFailed = 133,
};

// Stands for the drag folder while the targets are resolved: what leaves it leaves Temp.
const QString kRoot = QStringLiteral("/drag");

// Counts ancestors: an item with no parent has depth 0, and one inside two nested folders has
// depth 2.
int depth(const CRenameItem *item)
{
    int depth = 0;
    for (const CRenameItem *parent = item->parent(); parent; parent = parent->parent())
        ++depth;
    return depth;
}

QString copyFailed(const QString &path)
{
    return TextFormat::format(LoadMUIStr(TextCopyFailed), {path});
}

} // namespace

Plan plan(CRenameBase &page, const QList<int> &rows, Platform::FileSystem &fileSystem)
{
    Plan result;
    // The listed folders above a dragged row go with it, so the copy keeps its place in them.
    QList<CRenameItem *> items;
    QSet<const CRenameItem *> taken;
    QHash<const CRenameItem *, int> rowOf;
    bool parents = false;
    // Rows out of range are dropped, and a row repeated in the list is planned once; rowOf keeps
    // the row that newName needs.
    for (const int row : rows) {
        if (row < 0 || row >= page.rowCount())
            continue;
        CRenameItem *item = page.item(row);
        if (taken.contains(item))
            continue;
        taken.insert(item);
        items.append(item);
        rowOf.insert(item, row);
        parents = parents || item->parent();
    }
    // The table of every row is built only when some dragged item has a parent, since only then
    // can a parent be added.
    if (parents) {
        QHash<const CRenameItem *, int> everyRow; // only when a parent's new name is needed
        for (int row = 0; row < page.rowCount(); ++row)
            everyRow.insert(page.item(row), row);
        // items grows during the loop and size() is read on each pass, so an appended parent gets
        // its own parent added in turn. Example: dragging c inside listed b inside listed a
        // appends b on c's pass, then a on b's pass.
        for (qsizetype i = 0; i < items.size(); ++i) {
            CRenameItem *parent = items.at(i)->parent();
            if (parent && !taken.contains(parent) && everyRow.contains(parent)) {
                taken.insert(parent);
                items.append(parent);
                rowOf.insert(parent, everyRow.value(parent));
            }
        }
    }
    // Parents must come before children, so that relative already holds a parent's target when its
    // child is resolved; the sort is stable, so equal depths keep the drag order.
    std::stable_sort(items.begin(), items.end(), [](const CRenameItem *a, const CRenameItem *b) {
        return depth(a) < depth(b);
    });

    QHash<const CRenameItem *, QString> relative; // below the drag folder, without kRoot
    QSet<QString> targets;
    for (const CRenameItem *item : items) {
        const QString newName = page.newName(rowOf.value(item));
        // An empty new name gives an empty plan with no refusal, so the drag simply does not
        // start.
        if (newName.isEmpty())
            return {};
        // An item whose parent is not in the plan goes to the top under its new name alone;
        // otherwise its path is built from the parent's target, then the item's unlistedPath, then
        // its new name.
        const bool top = !item->parent() || !relative.contains(item->parent());
        const QString name =
            top ? newName : relative.value(item->parent()) + u'/' + item->unlistedPath() + newName;
        const QString resolved = Execution::resolveTarget(kRoot, name);
        // The resolved path must lie strictly below kRoot: a result equal to "/drag" itself, or to
        // "/drag/" (size 6 or 7 against 6 + 1), is refused just like one outside it.
        if (!resolved.startsWith(kRoot + u'/') || resolved.size() <= kRoot.size() + 1) {
            result.refusal =
                TextFormat::format(GetMUIStr(QStringLiteral("Resource"),
                                             QStringLiteral("%s cannot be dragged out: its new "
                                                            "name \"%s\" leads outside the "
                                                            "folder of the copies.")),
                                   {item->fullPath(), newName});
            result.entries.clear();
            return result;
        }
        const QString target = resolved.mid(kRoot.size() + 1);
        // Two items meeting on one target give no drag and no message.
        if (targets.contains(target))
            return {};
        targets.insert(target);
        const QString source = item->fullPath();
        // A source whose status cannot be read refuses the whole drag with the copy-failed text.
        if (!fileSystem.status(source)) {
            result.refusal = copyFailed(source);
            result.entries.clear();
            return result;
        }
        relative.insert(item, target);
        result.entries.append({source, target, item->m_bFolder, top});
    }
    return result;
}

namespace {

/// Makes the folders of target below folder, refusing anything that is not a real folder on
/// the way: a link there could lead the copy elsewhere.
Result<void> makeParents(const QString &folder, const QString &target,
                         Platform::FileSystem &fileSystem)
{
    // Every part but the last is a folder to check or make: for "a/b/c.txt" the loop visits
    // folder/a and then folder/a/b.
    const QStringList parts = target.split(u'/');
    QString path = folder;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        path += u'/' + parts.at(i);
        const Result<Platform::FileStatus> status = fileSystem.status(path);
        if (status) {
            // An existing entry that is no folder, or is a link, stops the copy with ENOTDIR and
            // that path.
            if (!status->isFolder || status->isSymLink)
                return Error{ENOTDIR, path};
            continue;
        }
        if (const Result<void> made = fileSystem.makeFolder(path); !made)
            return made;
    }
    return {};
}

} // namespace

// Entries are handled in plan order, so a parent folder exists before its children. The first
// failure returns at once, and copies already made stay on disk.
Result<QStringList> copy(const Plan &plan, const QString &folder, Platform::FileSystem &fileSystem)
{
    QStringList tops;
    for (const Entry &entry : plan.entries) {
        const QString target = folder + u'/' + entry.target;
        Result<void> done = makeParents(folder, entry.target, fileSystem);
        if (done) {
            if (entry.folder) {
                done = fileSystem.makeFolder(target);
                // A folder an earlier entry's path has made already is the one wanted.
                if (!done) {
                    const Result<Platform::FileStatus> status = fileSystem.status(target);
                    if (status && status->isFolder && !status->isSymLink)
                        done = {};
                }
            } else {
                done = fileSystem.copy(entry.source, target);
            }
        }
        // The error keeps the file system's code; its message names the source first, with the
        // file system's reason on the next line.
        if (!done)
            return Error{done.error().code,
                         copyFailed(entry.source) + u'\n' + done.error().message};
        if (entry.top)
            tops.append(target);
    }
    return tops;
}

Result<QString> freshFolder(const QString &scratch)
{
    // With no scratch folder nothing is made, and the error carries ENOENT.
    if (scratch.isEmpty())
        return Error{ENOENT, QStringLiteral("no folder for the copies")};
    const QString folder = scratch + QStringLiteral("/drag");
    // Whatever an earlier drag left in the drag folder is removed before it is made again.
    if (Platform::realFileSystem().exists(folder) && !Session::removeTree(folder))
        return Error{EIO, QStringLiteral("cannot empty ") + folder};
    if (const Result<void> made = Platform::realFileSystem().makeFolder(folder); !made)
        return Error{made.error().code, folder + QStringLiteral(": ") + made.error().message};
    return folder;
}

} // namespace DragOut

namespace {

const QString kUriList = QStringLiteral("text/uri-list");

QUrl localUrl(const QString &path)
{
    // From the bytes: QUrl::fromLocalFile would spoil names that are not UTF-8.
    return QUrl::fromEncoded(QByteArray("file://") + FileName::encode(path).toPercentEncoding("/"));
}

} // namespace

DragOutData::DragOutData(DragOut::Plan plan, std::function<QString()> scratch,
                         std::function<void(const QString &)> failed,
                         Platform::FileSystem *fileSystem)
    : m_plan(std::move(plan))
    , m_scratch(std::move(scratch))
    , m_failed(std::move(failed))
    , m_fileSystem(fileSystem ? fileSystem : &Platform::realFileSystem())
{
}

QStringList DragOutData::formats() const
{
    return {kUriList};
}

bool DragOutData::hasFormat(const QString &mimeType) const
{
    return mimeType == kUriList;
}

void DragOutData::makeCopies() const
{
    // m_tried limits the copying to one attempt: a failure is reported once, and later requests
    // return nothing.
    if (m_tried)
        return;
    m_tried = true;
    Result<QString> folder = DragOut::freshFolder(m_scratch ? m_scratch() : QString());
    Result<QStringList> copies = folder ? DragOut::copy(m_plan, *folder, *m_fileSystem)
                                        : Result<QStringList>(folder.error());
    if (copies) {
        m_copies = *copies;
        return;
    }
    if (m_failed)
        m_failed(copies.error().message);
}

QVariant DragOutData::retrieveData(const QString &mimeType, QMetaType type) const
{
    if (mimeType != kUriList)
        return {};
    makeCopies();
    if (!m_copies)
        return {};
    // A request for a QVariantList or a QUrl gets the URLs themselves; any other type gets the
    // encoded URIs, each ending in CRLF as text/uri-list lines do.
    if (type.id() == QMetaType::QVariantList || type.id() == QMetaType::QUrl) {
        QVariantList urls;
        for (const QString &path : *m_copies)
            urls.append(localUrl(path));
        return urls;
    }
    QByteArray list;
    for (const QString &path : *m_copies)
        list += localUrl(path).toEncoded() + "\r\n";
    return list;
}
