// The column layouts of the two lists: one view shows both, each list keeps its own.

#include "mainwindow.h"

#include "columnlayout.h"
#include "renamelistmodel.h"

#include "core/application.h"
#include "core/listcolumnlayout.h"
#include "search/renamepage.h"

#include <QHeaderView>
#include <QTableView>

namespace {

int listIndex(CRenameBase::TargetMode list)
{
    return list == CRenameBase::TargetMode::File ? 1 : 0;
}

// The shared two-number layout "ListCtrl-<id>-0", for a list that has none of its own yet.
QString sharedLayout(const CIniFile &ini, const QString &section, CRenameBase::TargetMode list,
                     int columnCount)
{
    const int controlId = list == CRenameBase::TargetMode::File ? 1001 : 1000;
    const std::optional<ListColumnLayout> shared =
        LoadListColumns(ini, section, controlId, columnCount);
    if (!shared)
        return {};
    QList<CRenameBase::ColumnLayout> columns;
    for (qsizetype i = 0; i < shared->widths.size(); ++i)
        columns.append({shared->widths[i], shared->order[i], 0});
    return CRenameBase::formatColumnLayout(columns, CRenameBase::kUnsorted, true);
}

} // namespace

void MainWindow::restoreColumnLayouts()
{
    const CIniFile &ini = mainSettings();
    const QString section = m_page->GetSection();
    for (const auto list : {CRenameBase::TargetMode::Folder, CRenameBase::TargetMode::File}) {
        QString &value = m_columnLayouts[listIndex(list)];
        value = ini.GetString(section, m_page->columnLayoutKey(list));
        if (value.isEmpty())
            value = sharedLayout(ini, section, list, m_model->columnCount());
    }
    int column = CRenameBase::kUnsorted;
    bool ascending = true;
    if (!ColumnLayout::apply(*m_view->horizontalHeader(),
                             m_columnLayouts[listIndex(m_model->list())], column, ascending))
        return;
    // The list is still empty: the first listing comes sorted.
    if (column != CRenameBase::kUnsorted) {
        m_page->sortItems(column, ascending);
        onSortChanged(column, ascending);
    }
}

void MainWindow::keepColumnLayout()
{
    m_columnLayouts[listIndex(m_model->list())] = ColumnLayout::capture(
        *m_view->horizontalHeader(), m_page->sortColumn(), m_page->sortAscending());
}

void MainWindow::showColumnLayout(CRenameBase::TargetMode previous)
{
    // A new model resets the header: a list shown for the first time looks like the last one.
    // The sort is the page's, not the list's: it stays as it is.
    int column = CRenameBase::kUnsorted;
    bool ascending = true;
    QHeaderView &header = *m_view->horizontalHeader();
    if (!ColumnLayout::apply(header, m_columnLayouts[listIndex(m_model->list())], column,
                             ascending))
        (void)ColumnLayout::apply(header, m_columnLayouts[listIndex(previous)], column, ascending);
}

void MainWindow::saveColumnLayouts()
{
    keepColumnLayout();
    CIniFile &ini = mainSettings();
    for (const auto list : {CRenameBase::TargetMode::Folder, CRenameBase::TargetMode::File}) {
        const QString &value = m_columnLayouts[listIndex(list)];
        // A list never shown keeps what it had; one not saved comes back as it was before.
        if (!value.isEmpty())
            (void)ini.WriteString(m_page->GetSection(), m_page->columnLayoutKey(list), value);
    }
}
