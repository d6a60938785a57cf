/*
 * Tests RenameListModel, the item model over a CRenamePage. It covers row counts through search,
 * preview and sort, in-place editing of the new name, uri-list drops, display roles, the status
 * column computed on either thread, the three-step header sort, selection through a sort, shared
 * icons, and models with different target modes over one page. m_dir is filled once in
 * initTestCase with four files and an "album" folder. Most tests run the page synchronously, so
 * Reload has filled the model when it returns.
 */
#include "app/renamelistmodel.h"
#include "core/filename.h"

#include "engine/renameitem.h"
#include "search/renamepage.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QPalette>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Opening for writing creates an empty file; QFile closes it when it goes out of scope.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// Returns the display texts of one column from top to bottom.
QStringList column(const QAbstractItemModel &model, int column)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts.append(model.index(row, column).data().toString());
    return texts;
}

} // namespace

class tst_RenameListModel : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests and never changed by them; the test that renames files uses a folder of
    // its own.
    QTemporaryDir m_dir;

    // Synchronous by default, so Reload returns with the model filled. The wildcard "*" matches
    // every entry in the folder.
    void startPage(CRenamePage &page, bool synchronous = true)
    {
        page.setSynchronous(synchronous);
        page.setMethod(CRenamePage::WildCard);
        page.setSearchText(QStringLiteral("*"));
        page.setCurrentFolder(m_dir.path());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        // The numbers 2, 9 and 10 show natural order, where 9 sorts before 10; photo.jpg adds a
        // second extension. "album" is listed only when folders are targeted.
        for (const char *name : {"file10.txt", "file9.txt", "File2.txt", "photo.jpg"})
            touch(m_dir.filePath(QString::fromLatin1(name)));
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("album")));
    }

    // The page runs asynchronously here, and QAbstractItemModelTester checks every signal the
    // model sends. Without folder targeting, "*" lists the four files, not album, and "*.txt"
    // lists three. Three header clicks go through ascending, descending and unsorted. deleteRows
    // only drops a row from the list, since reading the folder again brings the file back.
    void passesTheModelTesterThroughSearchPreviewAndSort()
    {
        CRenamePage page;
        RenameListModel model(&page, CRenameBase::TargetMode::Folder);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        startPage(page, false);
        page.Reload(true);
        page.waitForIdle();
        QCOMPARE(model.rowCount(), 4);
        page.OnSearchChanged(QStringLiteral("*.txt"));
        page.waitForIdle();
        QCOMPARE(model.rowCount(), 3);
        page.OnReplaceChanged(QStringLiteral("x_\\1.txt"));
        page.waitForIdle();
        model.sortByHeaderClick(CRenameBase::ColumnName);
        model.sortByHeaderClick(CRenameBase::ColumnName);
        model.sortByHeaderClick(CRenameBase::ColumnName);
        QVERIFY(page.deleteRows({0}));
        QCOMPARE(model.rowCount(), 2);
        page.Reload(true);
        page.waitForIdle();
        QCOMPARE(model.rowCount(), 3);
    }

    // Only the new-name column is editable. An empty name and a write to the current-name column
    // are refused. A typed name reaches the page and emits dataChanged, and the next
    // RefreshPreview under a changed rule replaces it.
    void newNameIsEditedInPlace()
    {
        CRenamePage page;
        RenameListModel model(&page, CRenameBase::TargetMode::Folder);
        startPage(page);
        page.setSearchText(QStringLiteral("photo.*"));
        page.setReplaceText(QStringLiteral("picture.\\1"));
        page.Reload(true);
        QCOMPARE(model.rowCount(), 1);
        const QModelIndex name = model.index(0, CRenameBase::ColumnName);
        const QModelIndex newName = model.index(0, CRenameBase::ColumnNewName);
        QVERIFY(!(model.flags(name) & Qt::ItemIsEditable));
        QVERIFY(model.flags(newName) & Qt::ItemIsEditable);
        QCOMPARE(newName.data(Qt::EditRole).toString(), QString("picture.jpg"));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QVERIFY(!model.setData(newName, QString()));         // an empty name is no name
        QVERIFY(!model.setData(name, QString("typed.jpg"))); // the current name stays
        QVERIFY(model.setData(newName, QString("typed.jpg")));
        QCOMPARE(newName.data().toString(), QString("typed.jpg"));
        QCOMPARE(page.newName(0), QString("typed.jpg"));
        QVERIFY(changed.count() >= 1);
        // The next recomputation makes the names from the rule again.
        page.setReplaceText(QStringLiteral("other.\\1"));
        page.RefreshPreview();
        QCOMPARE(newName.data().toString(), QString("other.jpg"));
    }

    void dropsAnnounceTheirPathsByteExact_data()
    {
        QTest::addColumn<QByteArray>("uriList");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<int>("refused");
        QTest::newRow("one file") << QByteArray("file:///tmp/a.txt\r\n")
                                  << QStringList{"/tmp/a.txt"} << 0;
        QTest::newRow("percent-encoded space and hash")
            << QByteArray("file:///tmp/a%20b%23c\r\n") << QStringList{"/tmp/a b#c"} << 0;
        QTest::newRow("name that is not UTF-8 keeps its byte")
            << QByteArray("file:///tmp/caf%E9\r\n")
            << QStringList{FileName::decode(QByteArray("/tmp/caf\xE9"))} << 0;
        QTest::newRow("comments and blank lines are skipped")
            << QByteArray("# from a file manager\r\n\r\nfile:///a\r\nfile:///b")
            << QStringList{"/a", "/b"} << 0;
        QTest::newRow("remote URI is refused, the local one kept")
            << QByteArray("sftp://host/x\r\nfile://localhost/y\r\n") << QStringList{"/y"} << 1;
        QTest::newRow("other host is refused")
            << QByteArray("file://elsewhere/z\r\n") << QStringList() << 1;
    }

    // A uri-list can be dropped. dropMimeData returns false but still emits pathsDropped once,
    // carrying the accepted paths and the refused URIs. Plain text is not accepted for dropping.
    void dropsAnnounceTheirPathsByteExact()
    {
        QFETCH(QByteArray, uriList);
        QFETCH(QStringList, paths);
        QFETCH(int, refused);
        CRenamePage page;
        RenameListModel model(&page, CRenameBase::TargetMode::File);
        QSignalSpy dropped(&model, &RenameListModel::pathsDropped);
        QMimeData data;
        data.setData(QStringLiteral("text/uri-list"), uriList);
        QVERIFY(model.canDropMimeData(&data, Qt::CopyAction, -1, -1, QModelIndex()));
        // Nothing moves into the list: a source asked to move must not delete its objects.
        QVERIFY(!model.dropMimeData(&data, Qt::MoveAction, -1, -1, QModelIndex()));
        QCOMPARE(dropped.count(), 1);
        QCOMPARE(dropped.first().at(0).toStringList(), paths);
        QCOMPARE(dropped.first().at(1).toStringList().size(), refused);
        QMimeData text;
        text.setText(QStringLiteral("/tmp/a"));
        QVERIFY(!model.canDropMimeData(&text, Qt::CopyAction, -1, -1, QModelIndex()));
    }

    void showsTheEngineTexts()
    {
        CRenamePage page;
        RenameListModel model(&page, CRenameBase::TargetMode::Folder);
        startPage(page);
        page.setSearchText(QStringLiteral("photo.*"));
        page.setReplaceText(QStringLiteral("picture.\\1"));
        page.Reload(true);
        QCOMPARE(model.rowCount(), 1);
        // The size reads "0 B" because touch leaves every file empty, and the size column is
        // right-aligned.
        QCOMPARE(model.columnCount(), 8); // the page's seven and the status column
        QCOMPARE(model.index(0, CRenameBase::ColumnName).data().toString(), QString("photo.jpg"));
        QCOMPARE(model.index(0, CRenameBase::ColumnNewName).data().toString(),
                 QString("picture.jpg"));
        QCOMPARE(model.index(0, CRenameBase::ColumnFolder).data().toString(), m_dir.path());
        QCOMPARE(model.index(0, CRenameBase::ColumnSize).data().toString(), QString("0 B"));
        QCOMPARE(model.headerData(CRenameBase::ColumnNewName, Qt::Horizontal).toString(),
                 QString("New Name"));
        QVERIFY(model.index(0, CRenameBase::ColumnSize).data(Qt::TextAlignmentRole).toInt() &
                Qt::AlignRight);
    }

    // backgroundRows is the row threshold: 1000000 is far above three rows and keeps the check on
    // the window's thread, while 0 sends it to another thread.
    void statusColumnShowsFatesAndTheRowsTheyMeet_data()
    {
        QTest::addColumn<int>("backgroundRows");
        QTest::newRow("checked on the window's thread") << 1000000;
        QTest::newRow("checked on a thread of their own") << 0;
    }

    // All three .txt files get "same.txt" and so are each a "duplicate", with the tooltip naming a
    // row they collide with. QTRY allows for a result computed later on another thread. Renaming
    // row 0 to photo.jpg, which exists but is not listed under "*.txt", makes it "existing", while
    // rows 1 and 2 still collide. A unique name gives "ok".
    void statusColumnShowsFatesAndTheRowsTheyMeet()
    {
        QFETCH(int, backgroundRows);
        CRenamePage page;
        RenameListModel model(&page, CRenameBase::TargetMode::Folder);
        model.setBackgroundFateRows(backgroundRows);
        startPage(page);
        page.setSearchText(QStringLiteral("*.txt"));
        page.setReplaceText(QStringLiteral("same.txt"));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        page.Reload(true);
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.headerData(RenameListModel::ColumnFate, Qt::Horizontal).toString(),
                 QString("Status"));
        const QModelIndex first = model.index(0, RenameListModel::ColumnFate);
        QTRY_COMPARE(first.data().toString(), QString("duplicate"));
        const QString second = model.index(1, CRenameBase::ColumnName).data().toString();
        QVERIFY2(first.data(Qt::ToolTipRole).toString().contains(second),
                 qPrintable(first.data(Qt::ToolTipRole).toString()));
        QVERIFY(first.data(Qt::ForegroundRole).isValid());
        // A typed name onto an unlisted file meets that file; the others still collide.
        changed.clear();
        QVERIFY(model.setData(model.index(0, CRenameBase::ColumnNewName), QString("photo.jpg")));
        QTRY_COMPARE(first.data().toString(), QString("existing"));
        QCOMPARE(model.index(1, RenameListModel::ColumnFate).data().toString(),
                 QString("duplicate"));
        bool fateColumnChanged = false;
        // Some dataChanged range must span ColumnFate, otherwise views would not repaint the
        // status.
        for (const QList<QVariant> &signal : std::as_const(changed))
            fateColumnChanged |=
                signal.at(0).toModelIndex().column() <= RenameListModel::ColumnFate &&
                signal.at(1).toModelIndex().column() >= RenameListModel::ColumnFate;
        QVERIFY(fateColumnChanged);
        // A name of its own is free.
        QVERIFY(model.setData(model.index(0, CRenameBase::ColumnNewName), QString("free.txt")));
        QTRY_COMPARE(first.data().toString(), QString("ok"));
        // A change while the rows are checked is checked after them, never lost.
        QVERIFY(model.setData(model.index(0, CRenameBase::ColumnNewName), QString("same.txt")));
        // Lets the check started by "same.txt" begin, so the next change arrives while rows are
        // being checked.
        QCoreApplication::processEvents();
        QVERIFY(model.setData(model.index(0, CRenameBase::ColumnNewName), QString("photo.jpg")));
        QTRY_COMPARE(first.data().toString(), QString("existing"));
        QTRY_VERIFY(!model.fatesPending());
        QCOMPARE(first.data().toString(), QString("existing"));
    }

    // A list read again gets new items, which may take the places of the freed ones: the
    // status column must not take the new rows for the old.
    void statusColumnFollowsAListReadAgain()
    {
        QTemporaryDir dir;
        for (const char *name : {"a.txt", "b.txt"})
            touch(dir.filePath(QString::fromLatin1(name)));
        CRenamePage page;
        RenameListModel model(&page, CRenameBase::TargetMode::Folder);
        page.setSynchronous(true);
        page.setMethod(CRenamePage::WildCard);
        page.setSearchText(QStringLiteral("*"));
        page.setReplaceText(QStringLiteral("c.txt"));
        page.setCurrentFolder(dir.path());
        page.Reload(true);
        QTRY_COMPARE(model.index(0, RenameListModel::ColumnFate).data().toString(),
                     QString("duplicate"));
        // Outside, one of them takes the name: read again, one row is left to become c.txt,
        // which now exists.
        QVERIFY(QFile::rename(dir.filePath(QStringLiteral("a.txt")),
                              dir.filePath(QStringLiteral("c.txt"))));
        QVERIFY(QFile::remove(dir.filePath(QStringLiteral("b.txt"))));
        touch(dir.filePath(QStringLiteral("d.txt")));
        page.Reload(true);
        QCOMPARE(model.rowCount(), 2);
        QTRY_VERIFY(!model.fatesPending());
        // The row order of the new list is not assumed, so d.txt's row is found by its name.
        const int d = model.index(0, CRenameBase::ColumnName).data().toString() == "d.txt" ? 0 : 1;
        QCOMPARE(model.index(d, RenameListModel::ColumnFate).data().toString(),
                 QString("existing"));
        QCOMPARE(model.index(1 - d, RenameListModel::ColumnFate).data().toString(), QString());
    }

    // Replacing with photo.\1 yields photo.jpg again, an unchanged name, which is shown grey.
    void newNameIsGreyOnlyWhenUnchanged_data()
    {
        QTest::addColumn<QString>("replace");
        QTest::addColumn<bool>("grey");
        QTest::newRow("same name dimmed") << QString("photo.\\1") << true;
        QTest::newRow("changed name in window text") << QString("picture.\\1") << false;
    }

    // For an unchanged name, the foreground is the disabled text colour of the application
    // palette. For a changed name there is no foreground, so the view's default applies. The
    // current-name column never sets one.
    void newNameIsGreyOnlyWhenUnchanged()
    {
        QFETCH(QString, replace);
        QFETCH(bool, grey);
        CRenamePage page;
        RenameListModel model(&page, CRenameBase::TargetMode::Folder);
        startPage(page);
        page.setSearchText(QStringLiteral("photo.*"));
        page.setReplaceText(replace);
        page.Reload(true);
        QCOMPARE(model.rowCount(), 1);
        const QVariant foreground =
            model.index(0, CRenameBase::ColumnNewName).data(Qt::ForegroundRole);
        QCOMPARE(foreground.isValid(), grey);
        if (grey)
            QCOMPARE(foreground.value<QBrush>().color(),
                     QApplication::palette().color(QPalette::Disabled, QPalette::Text));
        QVERIFY(!model.index(0, CRenameBase::ColumnName).data(Qt::ForegroundRole).isValid());
    }

    // Ascending is natural order. The third click drops the sort but keeps the descending rows
    // where they are. Clicking another column after descending sorts it descending.
    void headerClicksCycleAscendingDescendingUnsorted_data()
    {
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<int>("sortColumn");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QStringList>("names");
        const QStringList ascending{"File2.txt", "file9.txt", "file10.txt"};
        const QStringList descending{"file10.txt", "file9.txt", "File2.txt"};
        QTest::newRow("first click sorts ascending, naturally")
            << QList<int>{0} << 0 << true << ascending;
        QTest::newRow("second click sorts descending")
            << QList<int>{0, 0} << 0 << false << descending;
        QTest::newRow("third click unsorts and keeps the order")
            << QList<int>{0, 0, 0} << int(CRenameBase::kUnsorted) << true << descending;
        QTest::newRow("fourth click sorts ascending again")
            << QList<int>{0, 0, 0, 0} << 0 << true << ascending;
        QTest::newRow("other column keeps the direction")
            << QList<int>{0, 0, 1} << 1 << false << descending;
    }

    // sortChanged fires once per click, and the last one carries the resulting sort column, which
    // is kUnsorted after three clicks on one column.
    void headerClicksCycleAscendingDescendingUnsorted()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(int, sortColumn);
        QFETCH(bool, ascending);
        QFETCH(QStringList, names);
        CRenamePage page;
        RenameListModel model(&page, CRenameBase::TargetMode::Folder);
        QSignalSpy sortChanges(&model, &RenameListModel::sortChanged);
        startPage(page);
        page.setSearchText(QStringLiteral("*.txt"));
        page.Reload(true);
        for (int column : clicks)
            model.sortByHeaderClick(column);
        QCOMPARE(model.sortColumn(), sortColumn);
        QCOMPARE(model.sortAscending(), ascending);
        QCOMPARE(column(model, CRenameBase::ColumnName), names);
        QCOMPARE(sortChanges.size(), clicks.size());
        QCOMPARE(sortChanges.last().at(0).toInt(), sortColumn);
    }

    // After the ascending sort, File2.txt in row 0 is selected and file10.txt in row 2 is made
    // current. After the descending sort, both the selection and the current index must still
    // point at the same files.
    void selectionFollowsItsRowsThroughASort()
    {
        CRenamePage page;
        RenameListModel model(&page, CRenameBase::TargetMode::Folder);
        QItemSelectionModel selection(&model);
        startPage(page);
        page.setSearchText(QStringLiteral("*.txt"));
        page.Reload(true);
        model.sortByHeaderClick(CRenameBase::ColumnName);
        QCOMPARE(model.index(0, 0).data().toString(), QString("File2.txt"));
        selection.select(model.index(0, 0),
                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
        selection.setCurrentIndex(model.index(2, 0), QItemSelectionModel::NoUpdate);
        model.sortByHeaderClick(CRenameBase::ColumnName); // descending
        QCOMPARE(selection.selectedRows().size(), 1);
        QCOMPARE(selection.selectedRows().first().data().toString(), QString("File2.txt"));
        QCOMPARE(selection.currentIndex().data().toString(), QString("file10.txt"));
    }

    // With folders targeted, "album" makes five rows, and each has an icon in column 0 only. Rows
    // with the same lowercase extension, or all folders under the key "/", must share one icon
    // cache key.
    void iconsComeOncePerExtension()
    {
        CRenamePage page;
        RenameListModel model(&page, CRenameBase::TargetMode::Folder);
        startPage(page);
        page.setTargetFoldersState(true);
        page.Reload(true);
        QCOMPARE(model.rowCount(), 5);
        QHash<QString, qint64> keyOf;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QIcon icon = model.index(row, 0).data(Qt::DecorationRole).value<QIcon>();
            QVERIFY2(!icon.isNull(), qPrintable(model.index(row, 0).data().toString()));
            const CRenameItem *item = model.itemAt(row);
            const QString key = item->m_bFolder ? QStringLiteral("/") : item->extensionLower();
            if (keyOf.contains(key))
                QCOMPARE(icon.cacheKey(), keyOf.value(key));
            keyOf.insert(key, icon.cacheKey());
        }
        QVERIFY(!model.index(0, 1).data(Qt::DecorationRole).isValid());
    }

    // Two models over one page each show only their own target mode's rows. A path dropped after
    // the page switches to File mode adds one row to the file model. The folder model keeps its
    // four rows, but its folder column then reads empty.
    void otherListShowsOnlyItsOwnRows()
    {
        CRenamePage page;
        RenameListModel folders(&page, CRenameBase::TargetMode::Folder);
        RenameListModel files(&page, CRenameBase::TargetMode::File);
        QAbstractItemModelTester tester(&files,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        startPage(page);
        page.Reload(true);
        QCOMPARE(folders.rowCount(), 4);
        QCOMPARE(files.rowCount(), 0);
        page.setTargetMode(CRenameBase::TargetMode::File);
        QCOMPARE(page.addDroppedPaths({m_dir.filePath(QStringLiteral("photo.jpg"))}), 1);
        QCOMPARE(files.rowCount(), 1);
        QCOMPARE(folders.rowCount(), 4);
        QCOMPARE(folders.index(0, CRenameBase::ColumnFolder).data().toString(), QString());
        QCOMPARE(files.index(0, 0).data().toString(), QString("photo.jpg"));
    }
};

QTEST_MAIN(tst_RenameListModel)
#include "tst_renamelistmodel.moc"
