#pragma once

#include "core/result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class CRenameBase;

/// New names given as text: one line per row in display order, or tab-separated lines
/// "current<TAB>new[<TAB>folder]" matched by current name (and folder), escaped as the tsv
/// listing escapes them. What "Edit New Names as Text" and `--from-list` read.
namespace NameList {

/// A listed row as a list is matched against it.
struct Row
{
    QString name;
    QString folder; // without trailing "/"
};

/// The new name of every row (an empty one: the row keeps its name). Fails, naming the line,
/// on a NUL byte or UTF-16 text, a count that differs from the rows, an unknown or ambiguous
/// current name, or a row named twice.
Result<QStringList> read(const QByteArray &bytes, const QList<Row> &rows);

/// The rows of the page's list (display order) for read().
QList<Row> rowsOf(const CRenameBase &page);
/// The page's new names one a line, for editing as text.
QByteArray text(CRenameBase &page);
/// Reads bytes against the page's rows and sets every row's new name as typed; on failure
/// nothing is set.
Result<void> apply(CRenameBase &page, const QByteArray &bytes);

} // namespace NameList
