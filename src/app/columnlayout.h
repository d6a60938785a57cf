#pragma once

#include <QString>

class QHeaderView;

/// A list's column layout as the page's "ListCtrl-<id>-0-<set>" value holds it: per column its
/// width (0 while hidden), its entry in the display order and 0 (no extra column), then the
/// signed sort column + 1.
namespace ColumnLayout {

/// The value of header as it is now, with the list's sort state.
QString capture(const QHeaderView &header, int sortColumn, bool ascending);

/// Applies value to header: widths, order and hidden columns. False, leaving header as it was,
/// when the value is malformed or was written for another set of columns. On success the saved
/// sort state goes to sortColumn (CRenameBase::kUnsorted when none) and ascending.
bool apply(QHeaderView &header, const QString &value, int &sortColumn, bool &ascending);

} // namespace ColumnLayout
