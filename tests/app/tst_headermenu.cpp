/*
 * Checks the list header's context menu that MainWindow::headerMenu fills. Its grouping entries
 * set the page's group mode and show it checked, its shuffle entry drops the sort arrow, and its
 * column entries hide and show header sections. Each test fills a fresh QMenu, triggers one action
 * and often builds a second menu to see whether the new state is read back. Every test lists one
 * folder of three files, made once in initTestCase. init gives each test an empty settings home,
 * so no window inherits another's choices.
 */
#include "app/mainwindow.h"
#include "app/renamelistmodel.h"

#include "core/folders.h"
#include "search/renamepage.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

QAction *find(QMenu &menu, const QString &name)
{
    return menu.findChild<QAction *>(name);
}

// Looks up a grouping entry by the command stored in its data, searching only the submenu named
// groupMenu. It returns null when that submenu or a matching entry is absent, so callers must
// check the result before triggering it.
QAction *groupAction(QMenu &menu, int command)
{
    auto *groups = menu.findChild<QMenu *>("groupMenu");
    if (!groups)
        return nullptr;
    for (QAction *action : groups->actions()) {
        if (action->data().toInt() == command)
            return action;
    }
    return nullptr;
}

} // namespace

class tst_HeaderMenu : public QObject
{
    Q_OBJECT

private:
    // Replaced in init for each test, which deletes the previous directory, so settings one window
    // writes never reach the next.
    std::unique_ptr<QTemporaryDir> m_home;
    QTemporaryDir m_folder;

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        for (const char *name : {"b.txt", "a.jpg", "c.txt"}) {
            QFile file(m_folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }

    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        Folders::setHome(m_home->path());
    }

    void groupModeIsChosenAndChecked_data()
    {
        QTest::addColumn<int>("command");
        QTest::newRow("in folder") << int(CRenameBase::GroupInFolder);
        QTest::newRow("date") << int(CRenameBase::GroupDate);
        QTest::newRow("type") << int(CRenameBase::GroupType);
        QTest::newRow("extension") << int(CRenameBase::GroupExtension);
        QTest::newRow("back to none") << int(CRenameBase::GroupNone);
    }

    void groupModeIsChosenAndChecked()
    {
        QFETCH(int, command);
        MainWindow window;
        window.renamePage()->setSynchronous(true);
        window.openFolder(m_folder.path());
        QMenu menu;
        window.headerMenu(menu);
        QAction *action = groupAction(menu, command);
        QVERIFY(action);
        action->trigger();
        QCOMPARE(window.renamePage()->GetGroupMode(), command);
        // A second menu is built after the change, to see whether the chosen mode is read back as
        // checked.
        QMenu again;
        window.headerMenu(again);
        QVERIFY(groupAction(again, command)->isChecked());
    }

    void shuffleClearsTheSortArrow()
    {
        MainWindow window;
        window.renamePage()->setSynchronous(true);
        window.openFolder(m_folder.path());
        window.listModel()->sortByHeaderClick(CRenameBase::ColumnName);
        QVERIFY(window.listView()->horizontalHeader()->isSortIndicatorShown());
        QMenu menu;
        window.headerMenu(menu);
        find(menu, "shuffle")->trigger();
        // Shuffling records kShuffleColumn as the sort column. The header then shows no arrow, and
        // all three rows stay listed.
        QCOMPARE(window.renamePage()->sortColumn(), int(CRenameBase::kShuffleColumn));
        QVERIFY(!window.listView()->horizontalHeader()->isSortIndicatorShown());
        QCOMPARE(window.listModel()->rowCount(), 3);
    }

    void columnsHideAndShowButTheNameStays()
    {
        MainWindow window;
        QMenu menu;
        window.headerMenu(menu);
        // The name column has no entry at all, so it cannot be hidden. The folder column starts
        // visible and therefore checked.
        QVERIFY(!find(menu, QStringLiteral("column%1").arg(CRenameBase::ColumnName)));
        QAction *folder = find(menu, QStringLiteral("column%1").arg(CRenameBase::ColumnFolder));
        QVERIFY(folder && folder->isChecked());
        folder->toggle();
        QVERIFY(window.listView()->horizontalHeader()->isSectionHidden(CRenameBase::ColumnFolder));
        QMenu again;
        window.headerMenu(again);
        QAction *shown = find(again, QStringLiteral("column%1").arg(CRenameBase::ColumnFolder));
        // The rebuilt menu reflects the hidden section as unchecked, and toggling it again shows
        // the section.
        QVERIFY(!shown->isChecked());
        shown->toggle();
        QVERIFY(!window.listView()->horizontalHeader()->isSectionHidden(CRenameBase::ColumnFolder));
    }
};

QTEST_MAIN(tst_HeaderMenu)
#include "tst_headermenu.moc"
