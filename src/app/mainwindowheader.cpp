// The list header's menu: grouping, Shuffle and the columns shown.

#include "mainwindow.h"

#include "renamelistmodel.h"
#include "renamepagewidget.h"

#include "core/language.h"
#include "search/renamepage.h"

#include <QActionGroup>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>

namespace {

QString ui(const QString &text)
{
    return GetMUIStr(QStringLiteral("Resource"), text);
}

} // namespace

// Each right click on the header builds a new menu on the stack through fillHeaderMenu, so its
// checks and enabled states show the page as it is at that moment. The menu opens where the click
// was.
void MainWindow::buildHeaderMenu()
{
    QHeaderView *header = m_view->horizontalHeader();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        QMenu menu(this);
        fillHeaderMenu(menu);
        menu.exec(m_view->horizontalHeader()->mapToGlobal(position));
    });
}

// Fills three parts: a submenu of group modes where only one can be checked, Shuffle, and one
// check entry for each column. Grouping and Shuffle are enabled only when no run is going on and
// the model shows the page's target mode; the column entries are always enabled.
void MainWindow::fillHeaderMenu(QMenu &menu)
{
    menu.setObjectName(QStringLiteral("headerMenu"));
    const bool idle = !m_pageWidget->isRunning() && m_model->list() == m_page->targetMode();
    QMenu *groups = menu.addMenu(ui(QStringLiteral("Show in &groups")));
    groups->setObjectName(QStringLiteral("groupMenu"));
    // Parented to the submenu, the group unchecks the other modes when one is checked and is
    // deleted with the menu.
    auto *exclusive = new QActionGroup(groups);
    const int current = m_page->GetGroupMode();
    // Each mode's entry is checked when its command equals the page's current group mode, and
    // choosing it sets that mode on the page.
    const auto addGroup = [&](int command, const QString &text) {
        QAction *action = groups->addAction(text);
        action->setCheckable(true);
        action->setChecked(command == current);
        action->setData(command);
        action->setEnabled(idle);
        exclusive->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, command] { m_page->SetGroupMode(command); });
    };
    addGroup(CRenameBase::GroupNone, ui(QStringLiteral("&None")));
    groups->addSeparator();
    addGroup(CRenameBase::GroupInFolder, ui(QStringLiteral("In &Folder")));
    addGroup(CRenameBase::GroupDate, ui(QStringLiteral("&Date")));
    addGroup(CRenameBase::GroupType, ui(QStringLiteral("&Type")));
    addGroup(CRenameBase::GroupExtension, ui(QStringLiteral("&Extension")));
    QList<CRenameBase::MenuEntry> kinds;
    // The page adds further group entries numbered from GroupExtension + 1; only a count above
    // zero adds the separator and those entries.
    if (m_page->AddGroupMenuItems(kinds, CRenameBase::GroupExtension + 1) > 0) {
        groups->addSeparator();
        for (const CRenameBase::MenuEntry &kind : kinds)
            addGroup(kind.command, kind.text);
    }

    menu.addSeparator();
    QAction *shuffle = menu.addAction(ui(QStringLiteral("&Shuffle")));
    shuffle->setObjectName(QStringLiteral("shuffle"));
    shuffle->setEnabled(idle);
    connect(shuffle, &QAction::triggered, this, [this] {
        m_page->shuffle();
        onSortChanged(-1, true); // no column is sorted now
    });

    // Which columns show: every one but the name, which the rows are known by.
    menu.addSeparator();
    QHeaderView *header = m_view->horizontalHeader();
    // Each entry's text is the model's header text, and its check mark shows whether the header
    // section is visible. Toggling it hides or shows the section on the header directly, without
    // going through the page.
    for (int column = 0; column < m_model->columnCount(); ++column) {
        if (column == CRenameBase::ColumnName)
            continue;
        QAction *action = menu.addAction(m_model->headerData(column, Qt::Horizontal).toString());
        action->setObjectName(QStringLiteral("column%1").arg(column));
        action->setCheckable(true);
        action->setChecked(!header->isSectionHidden(column));
        connect(action, &QAction::toggled, this,
                [header, column](bool shown) { header->setSectionHidden(column, !shown); });
    }
}
