#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/// Companion files: files beside a row that share its stem (IMG_1.CR2 with IMG_1.xmp and
/// IMG_1.JPG), renamed with the row to its new stem ("Rename"/"Companions", `--companions`).
namespace Companions {

/// The extensions of a setting such as "xmp;thm;aae;jpg" (also ".xmp", ","), lower case.
QStringList parseExtensions(const QString &text);

/// One listed row as companions are looked for.
struct Row
{
    QString folder; // no trailing "/"
    QString name;
    QString newName;
    bool isFolder = false;
};

struct Companion
{
    int row = -1;    // the row it goes with
    QString name;    // in the row's folder
    QString newName; // the row's new stem (and path) with the companion's own extension
};

/// The companions of rows, in row order: files in a row's folder named its stem, ".", and one
/// of extensions (letter case aside), that are not listed rows themselves; none for a folder,
/// a row keeping its stem, or a row without a stem.
QList<Companion> find(const QList<Row> &rows, const QStringList &extensions);

} // namespace Companions
