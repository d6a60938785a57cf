#pragma once

#include "rowfate.h"

#include <QList>
#include <QString>

#include <vector>

class CRenameBase;
class CRenameItem;

/// The fates of a page's current list as the window shows them: kept current as the list and
/// its new names change (a change of names re-checks only the rows whose targets moved).
class PageFates
{
public:
    PageFates(CRenameBase &page, Platform::FileSystem &fs);

    /// Follows the page after a change: the rows whose fate or conflicts changed (every row
    /// when the list itself changed). Call while no preview pass runs.
    QList<int> refresh();
    /// Reads the folders again on the next refresh (after the disk changed).
    void forgetDisk() { m_table.forgetDisk(); }

    int rowCount() const { return m_table.rowCount(); }
    RowFate fate(int row) const { return m_table.fate(row); }
    /// What the fate means for this row, naming the rows it meets by name (for a tooltip).
    QString explanation(int row) const;

private:
    CRenameBase &m_page;
    RealFateDisk m_disk;
    FateTable m_table;
    std::vector<const CRenameItem *> m_items; // the rows the table holds
};
