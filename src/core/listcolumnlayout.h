#pragma once

#include "core/inifile.h"

#include <QList>
#include <QString>

#include <optional>

/// The saved layout of a list's columns: "ListCtrl-<id>-0" = "width,order," per column in
/// column index order, optionally followed by one extra number.
struct ListColumnLayout
{
    QList<int> widths;        // per column, in column index order
    QList<int> order;         // the display-order array
    std::optional<int> extra; // a number the caller keeps with the layout

    /// The key of a list with the dialog id `controlId`.
    static QString key(int controlId);
    /// The stored value, "%d,%d," per column, then "%d" of the extra number.
    QString format() const;
    /// Parses a value for a list of `columnCount` columns; nullopt when the count does not
    /// match (the list gained or lost a column), a number is bad, or the order is no
    /// permutation of the columns.
    static std::optional<ListColumnLayout> parse(QStringView value, int columnCount);
};

/// Writes `layout` to key "ListCtrl-<controlId>-0" of `section`.
Result<void> SaveListColumns(CIniFile &ini, const QString &section, int controlId,
                             const ListColumnLayout &layout);
/// Reads the layout of a list of `columnCount` columns; nullopt when missing or not matching.
std::optional<ListColumnLayout> LoadListColumns(const CIniFile &ini, const QString &section,
                                                int controlId, int columnCount);
