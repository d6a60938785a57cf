/*
 * Finds files beside renamed rows that share a row's stem and carry one of the configured
 * extensions, and gives each the row's new stem. parseExtensions turns the setting text into the
 * extension list that find uses. Each folder is listed once and cached by lower-case stem. Files
 * that are rows themselves, or that an earlier row already took, are skipped.
 */
#include "companions.h"

#include "folderscan.h"
#include "renameitem.h"

#include "core/filename.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace Companions {

QStringList parseExtensions(const QString &text)
{
    QStringList out;
    // Splits on runs of ';', ',' and whitespace, strips leading dots, lower-cases, and drops empty
    // parts, parts containing '/' and duplicates: ".XMP, jpg;;xmp" gives ["xmp", "jpg"].
    for (QString part :
         text.split(QRegularExpression(QStringLiteral("[;,\\s]+")), Qt::SkipEmptyParts)) {
        while (part.startsWith(u'.'))
            part.remove(0, 1);
        part = part.toLower();
        if (!part.isEmpty() && !part.contains(u'/') && !out.contains(part))
            out.append(part);
    }
    return out;
}

QList<Companion> find(const QList<Row> &rows, const QStringList &extensions)
{
    QList<Companion> found;
    // With no extensions, no folder is read.
    if (extensions.isEmpty())
        return found;
    const QSet<QString> wanted(extensions.begin(), extensions.end());
    // Each folder is read once: its files by lower-case stem.
    QHash<QString, QHash<QString, QStringList>> byFolder;
    QSet<QString> listed;
    QSet<QString> taken;
    for (const Row &r : rows)
        listed.insert(r.folder + u'/' + r.name);
    // An unreadable folder is cached as empty, so it is not retried.
    const auto folderFiles = [&](const QString &folder) -> const QHash<QString, QStringList> & {
        auto it = byFolder.find(folder);
        if (it != byFolder.end())
            return *it;
        QHash<QString, QStringList> stems;
        FolderScan scan;
        if (scan.open(FileName::encode(folder), false) && scan.readEntries(false)) {
            for (const FolderScan::Entry &e : scan.entries()) {
                if (e.kind == FolderScan::Kind::Folder)
                    continue;
                // When dot >= the name's size there is no extension, and the file is skipped.
                const qsizetype dot = CRenameItem::titleLength(e.name);
                if (dot >= e.name.size() || !wanted.contains(e.name.mid(dot + 1).toLower()))
                    continue;
                stems[e.name.left(dot).toLower()].append(e.name);
            }
        }
        return *byFolder.insert(folder, stems);
    };
    for (int i = 0; i < rows.size(); ++i) {
        const Row &r = rows[i];
        if (r.isFolder)
            continue;
        // With a stem of "IMG_1" and newName "trip/a.CR2", slash is 4, leaf is "a.CR2" and newStem
        // is "trip/a". A companion "IMG_1.xmp" then becomes "trip/a.xmp".
        const QString stem = r.name.left(CRenameItem::titleLength(r.name));
        const qsizetype slash = r.newName.lastIndexOf(u'/');
        const QString leaf = r.newName.mid(slash + 1);
        const QString newStem =
            r.newName.left(slash + 1) + leaf.left(CRenameItem::titleLength(leaf));
        if (stem.isEmpty() || newStem == stem || leaf.isEmpty())
            continue;
        // The lookup ignores case, but the test below requires the stem to match exactly; only the
        // extension's case is ignored.
        for (const QString &name : folderFiles(r.folder).value(stem.toLower())) {
            const QString path = r.folder + u'/' + name;
            // A file goes with one row only: rows sharing a stem (a.CR2 and a.xmp) would
            // otherwise both carry it.
            if (name == r.name || name.left(stem.size()) != stem || listed.contains(path) ||
                taken.contains(path))
                continue;
            taken.insert(path);
            // The companion keeps its own extension text, dot included.
            found.append(Companion{i, name, newStem + name.mid(stem.size())});
        }
    }
    return found;
}

} // namespace Companions
