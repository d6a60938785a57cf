#include "columnlayout.h"

#include "engine/renamebase.h"

#include <QHeaderView>

namespace ColumnLayout {

QString capture(const QHeaderView &header, int sortColumn, bool ascending)
{
    QList<CRenameBase::ColumnLayout> columns;
    for (int column = 0; column < header.count(); ++column) {
        CRenameBase::ColumnLayout c;
        c.width = header.isSectionHidden(column) ? 0 : header.sectionSize(column);
        // The display-order array: which column is shown at this position.
        c.order = header.logicalIndex(column);
        columns.append(c);
    }
    return CRenameBase::formatColumnLayout(columns, sortColumn, ascending);
}

bool apply(QHeaderView &header, const QString &value, int &sortColumn, bool &ascending)
{
    QList<CRenameBase::ColumnLayout> columns;
    int sort = CRenameBase::kUnsorted;
    bool up = true;
    if (value.isEmpty() || !CRenameBase::parseColumnLayout(value, columns, sort, up))
        return false;
    const int count = header.count();
    // A layout of another column set, or one that would lose a column, is no layout of this list.
    if (columns.size() != count || sort < CRenameBase::kUnsorted || sort >= count)
        return false;
    QList<bool> seen(count, false);
    for (const CRenameBase::ColumnLayout &c : columns) {
        if (c.width < 0 || c.order < 0 || c.order >= count || seen[c.order] || c.extra != 0)
            return false;
        seen[c.order] = true;
    }
    // The rows are known by their name: it is never hidden.
    if (columns[CRenameBase::ColumnName].width == 0)
        return false;
    for (int position = 0; position < count; ++position)
        header.moveSection(header.visualIndex(columns[position].order), position);
    for (int column = 0; column < count; ++column) {
        const int width = columns[column].width;
        header.setSectionHidden(column, width == 0);
        if (width > 0)
            header.resizeSection(column, width);
    }
    sortColumn = sort;
    ascending = up;
    return true;
}

} // namespace ColumnLayout
