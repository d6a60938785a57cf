/*
 * Checks that the main window keeps a separate header layout (widths, column order, hidden columns
 * and sort) for the folder list and for the file list in the "Rename" section of the settings. It
 * also checks that a list without a layout of its own falls back to the control's shared key, and
 * that a value that does not fit is dropped in favour of the defaults. init gives every test a new
 * temporary home through Folders::setHome, so nothing one test writes reaches the next. The tests
 * build a window, change its header, let the window go, and read the result back through a second
 * window or mainSettings().
 */
#include "app/mainwindow.h"
#include "app/renamelistmodel.h"

#include "core/application.h"
#include "core/folders.h"
#include "search/renamepage.h"

#include <QFile>
#include <QHeaderView>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString kSection = QStringLiteral("Rename");
// The per-list keys of the folder list and the file list. The shared key of the control is the
// same text without the last "-0", as sharedLayoutServesAListWithoutItsOwn writes it.
const QString kFolderKey = QStringLiteral("ListCtrl-1000-0-0");
const QString kFileKey = QStringLiteral("ListCtrl-1001-0-0");

} // namespace

class tst_ColumnLayout : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_folder;

    // Creates an empty file in the test folder and returns its path. qFatal stops the whole run if
    // the file cannot be made, because later row counts rely on it.
    QString touched(const QString &name)
    {
        const QString path = m_folder->filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot create %s", qPrintable(path));
        return path;
    }

private Q_SLOTS:
    // Test mode sends QStandardPaths to test locations, so the user's own configuration is left
    // alone.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Runs before each test. Replacing the pointers removes the previous test's directories.
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid() && m_folder->isValid());
        Folders::setHome(m_home->path());
    }

    // Each list keeps its own widths, order, shown columns and sort across a restart.
    void layoutsComeBackPerList()
    {
        const QString file = touched(QStringLiteral("b.txt"));
        touched(QStringLiteral("a.txt"));
        {
            MainWindow window;
            window.openFolder(m_folder->path());
            QHeaderView *header = window.listView()->horizontalHeader();
            header->resizeSection(CRenameBase::ColumnFolder, 123);
            header->moveSection(header->visualIndex(CRenameBase::ColumnSize), 0);
            header->setSectionHidden(CRenameBase::ColumnType, true);
            // Two clicks on the same header must leave the list sorted descending, as the next
            // line checks.
            window.listModel()->sortByHeaderClick(CRenameBase::ColumnName);
            window.listModel()->sortByHeaderClick(CRenameBase::ColumnName);
            QCOMPARE(window.renamePage()->sortAscending(), false);

            // The file list has no layout yet. The check below shows that it copies the folder
            // list's width of 123.
            window.openTargets({file});
            QCOMPARE(window.listModel()->list(), CRenameBase::TargetMode::File);
            // A list shown for the first time looks like the one before it.
            QCOMPARE(header->sectionSize(CRenameBase::ColumnFolder), 123);
            // These changes belong to the file list only. After the restart the folder list must
            // still show 123 and its Type column hidden, while the file list shows 77 with Type
            // visible.
            header->resizeSection(CRenameBase::ColumnFolder, 77);
            header->setSectionHidden(CRenameBase::ColumnType, false);
            // The target mode is kept too: the next start lists the folder again.
            window.setTargetMode(CRenameBase::TargetMode::Folder);
        }
        // The inner scope has ended the first window, so both list keys must be in the settings by
        // now.
        const CIniFile &ini = mainSettings();
        QVERIFY(!ini.GetString(kSection, kFolderKey).isEmpty());
        QVERIFY(!ini.GetString(kSection, kFileKey).isEmpty());

        // No folder is open yet, yet the folder list's layout is already in place. That comes from
        // the saved Folder target mode.
        MainWindow window;
        QHeaderView *header = window.listView()->horizontalHeader();
        QCOMPARE(header->sectionSize(CRenameBase::ColumnFolder), 123);
        QCOMPARE(header->logicalIndex(0), int(CRenameBase::ColumnSize));
        QVERIFY(header->isSectionHidden(CRenameBase::ColumnType));
        QCOMPARE(window.renamePage()->sortColumn(), int(CRenameBase::ColumnName));
        QCOMPARE(window.renamePage()->sortAscending(), false);
        QVERIFY(header->isSortIndicatorShown());
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        window.openFolder(m_folder->path());
        // QTRY_COMPARE polls, so rows that arrive after openFolder returns are still counted.
        QTRY_COMPARE(window.listModel()->rowCount(), 2);
        // Descending by name puts b.txt before a.txt, which shows the saved sort order was applied
        // to the rows.
        QCOMPARE(window.listModel()->index(0, CRenameBase::ColumnName).data().toString(),
                 QStringLiteral("b.txt"));

        window.openTargets({file});
        QCOMPARE(header->sectionSize(CRenameBase::ColumnFolder), 77);
        QVERIFY(!header->isSectionHidden(CRenameBase::ColumnType));
    }

    // Without a layout of its own a list takes the shared one of its control.
    void sharedLayoutServesAListWithoutItsOwn()
    {
        // Only the control's shared key is written; the fresh home has no folder-list key. The
        // window must therefore take width 155 and column order from this value, and it still
        // reports no sort.
        QVERIFY(mainSettings().WriteString(
            kSection, QStringLiteral("ListCtrl-1000-0"),
            QStringLiteral("10,0,20,1,155,2,30,4,40,3,50,5,60,6,70,7,")));
        MainWindow window;
        QHeaderView *header = window.listView()->horizontalHeader();
        QCOMPARE(header->sectionSize(CRenameBase::ColumnFolder), 155);
        QCOMPARE(header->logicalIndex(3), int(CRenameBase::ColumnType));
        QCOMPARE(window.renamePage()->sortColumn(), int(CRenameBase::kUnsorted));
    }

    void layoutThatDoesNotFitIsIgnored_data()
    {
        // Values in the per-list form, three fields per column and one closing field. The last row
        // shows the closing field is read as the sort column, since 12 is refused.
        QTest::addColumn<QString>("value");
        // Eight columns: the page's seven and the fate column.
        QTest::newRow("written for a column fewer")
            << QStringLiteral("10,0,0,20,1,0,55,2,0,30,3,0,40,4,0,50,5,0,60,6,0,0");
        QTest::newRow("a column shown twice")
            << QStringLiteral("10,0,0,20,0,0,55,2,0,30,3,0,40,4,0,50,5,0,60,6,0,70,7,0,0");
        QTest::newRow("the name hidden")
            << QStringLiteral("0,0,0,20,1,0,55,2,0,30,3,0,40,4,0,50,5,0,60,6,0,70,7,0,0");
        QTest::newRow("a word for a number")
            << QStringLiteral("10,0,0,wide,1,0,55,2,0,30,3,0,40,4,0,50,5,0,60,6,0,70,7,0,0");
        QTest::newRow("a negative width")
            << QStringLiteral("10,0,0,-20,1,0,55,2,0,30,3,0,40,4,0,50,5,0,60,6,0,70,7,0,0");
        QTest::newRow("sorted by a column that is not there")
            << QStringLiteral("10,0,0,20,1,0,55,2,0,30,3,0,40,4,0,50,5,0,60,6,0,70,7,0,12");
        QTest::newRow("an extra column the page has not")
            << QStringLiteral("10,0,0,20,1,0,55,2,3,30,3,0,40,4,0,50,5,0,60,6,0,70,7,0,0");
    }

    // Any refused value leaves the defaults: Folder width 300, columns in logical order, none
    // hidden, and no sort.
    void layoutThatDoesNotFitIsIgnored()
    {
        QFETCH(QString, value);
        QVERIFY(mainSettings().WriteString(kSection, kFolderKey, value));
        MainWindow window;
        QHeaderView *header = window.listView()->horizontalHeader();
        QCOMPARE(header->sectionSize(CRenameBase::ColumnFolder), 300); // the default
        for (int column = 0; column < header->count(); ++column) {
            QCOMPARE(header->logicalIndex(column), column);
            QVERIFY(!header->isSectionHidden(column));
        }
        QCOMPARE(window.renamePage()->sortColumn(), int(CRenameBase::kUnsorted));
    }
};

QTEST_MAIN(tst_ColumnLayout)
#include "tst_columnlayout.moc"
