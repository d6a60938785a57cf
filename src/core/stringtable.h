#pragma once

#include <QList>
#include <QString>

/// The English user-interface texts by string resource number, in one place. Language files
/// translate these texts by their English wording (see Language).
namespace StringTable {

/// The English text of string `id`, or an empty string when the table has no such row.
QString text(int id);
/// Whether the table has a row for `id`.
bool contains(int id);
/// Every number of the table, ascending.
QList<int> ids();

} // namespace StringTable
