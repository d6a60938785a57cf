/*
 * Tests for dragging listed objects out under their new names. DragOut::plan checks the chosen
 * rows and returns either copy entries or a refusal text. DragOutData wraps a plan as mime data
 * and copies into a drag folder below a scratch folder only when urls are first asked for. init
 * builds a work folder holding a listed folder (a.txt, b.txt), a numbered scratch folder below
 * Temp, and a Documents folder with a report. Each case checks that no name, link or stale folder
 * leads a copy outside the drag folder. The write, read and tree helpers let cases compare file
 * bytes and whole folder listings.
 */
#include "app/dragout.h"
#include "app/renamelistmodel.h"

#include "core/folders.h"
#include "engine/renameitem.h"
#include "search/renamepage.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

#include <unistd.h>

namespace {

// A failed open marks the test failed, but QVERIFY returns only from this helper, so the caller
// carries on.
void write(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray read(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file yields the marker text, so a comparison fails showing that
    // marker rather than empty bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

/// Every path below folder, relative and sorted, links not followed.
QStringList tree(const QString &folder)
{
    // Paths are relative to folder. Subfolder entries get the subfolder name and a slash as
    // prefix, e.g. "sub/c.txt".
    QStringList paths;
    const QDir dir(folder);
    // System is included so broken links are listed too, and Hidden so dot files are listed as
    // well.
    for (const QFileInfo &info :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System)) {
        paths.append(info.fileName());
        // A link to a folder is listed by name but not entered, so a link pointing at Documents
        // does not pull that tree into the result.
        if (info.isDir() && !info.isSymLink()) {
            for (const QString &below : tree(info.filePath()))
                paths.append(info.fileName() + u'/' + below);
        }
    }
    // Sorting gives a fixed order to compare against, e.g. {"drag", "drag/sub", "drag/sub/c.txt"}.
    paths.sort();
    return paths;
}

} // namespace

class tst_DragOut : public QObject
{
    Q_OBJECT

private:
    // Recreated for every case. All folders below are paths inside it, so deleting it cleans up
    // everything.
    std::unique_ptr<QTemporaryDir> m_work;
    QString m_folder;  // the listed objects
    QString m_scratch; // the process's Temp folder
    QString m_outside; // a user folder beside them

    // Lists m_folder synchronously with the wildcard * and an empty replace text, then sorts by
    // name, so row 0 is a.txt and b.txt follows.
    void list(CRenamePage &page)
    {
        // Synchronous so Reload has finished before list returns and rowCount can be checked at
        // once.
        page.setSynchronous(true);
        page.setCurrentFolder(m_folder);
        page.setMethod(CRenamePage::WildCard);
        page.setSearchText("*");
        page.setReplaceText("");
        page.Reload(true);
        page.sortItems(CRenameBase::ColumnName, true);
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_work = std::make_unique<QTemporaryDir>();
        QVERIFY(m_work->isValid());
        Folders::setHome(m_work->filePath("home"));
        m_folder = m_work->filePath("listed");
        // A numbered folder below Temp. The parent Temp lets
        // earlierDragIsClearedOnlyInItsOwnFolder place a file beside it.
        m_scratch = m_work->filePath("Temp/4242");
        m_outside = m_work->filePath("Documents");
        for (const QString &folder : {m_folder, m_scratch, m_outside})
            QVERIFY(QDir().mkpath(folder));
        write(m_folder + "/a.txt", "a");
        write(m_folder + "/b.txt", "b");
        // The report is the file the escape and link cases check was never overwritten.
        write(m_outside + "/report.odt", "the user's report");
    }

    // Each row gives a's new name and, if not empty, b's. It also gives the tree expected below
    // the drag folder and the relative paths of the urls handed over.
    void newNamesBecomeCopiesBelowTheDragFolder_data()
    {
        QTest::addColumn<QString>("newNameOfA");
        QTest::addColumn<QString>("newNameOfB"); // empty: b is not dragged
        QTest::addColumn<QStringList>("copies"); // below the drag folder
        QTest::addColumn<QStringList>("handedOver");
        QTest::newRow("renamed copy") << "c.txt"
                                      << "" << QStringList{"c.txt"} << QStringList{"c.txt"};
        QTest::newRow("subfolder in a new name stays below")
            << "sub/c.txt"
            << "" << QStringList{"sub", "sub/c.txt"} << QStringList{"sub/c.txt"};
        // "x/../c.txt" collapses to c.txt, which stays inside the drag folder and is accepted.
        QTest::newRow("dot-dot that stays inside")
            << "x/../c.txt"
            << "" << QStringList{"c.txt"} << QStringList{"c.txt"};
        QTest::newRow("two rows") << "one"
                                  << "two" << QStringList{"one", "two"}
                                  << QStringList{"one", "two"};
    }

    void newNamesBecomeCopiesBelowTheDragFolder()
    {
        QFETCH(QString, newNameOfA);
        QFETCH(QString, newNameOfB);
        QFETCH(QStringList, copies);
        QFETCH(QStringList, handedOver);
        CRenamePage page;
        list(page);
        QCOMPARE(page.rowCount(), 2);
        QVERIFY(page.setTypedNewName(0, newNameOfA));
        QList<int> rows{0};
        if (!newNameOfB.isEmpty()) {
            QVERIFY(page.setTypedNewName(1, newNameOfB));
            rows.append(1);
        }
        // An empty refusal means the plan was accepted.
        const DragOut::Plan plan = DragOut::plan(page, rows, Platform::realFileSystem());
        QCOMPARE(plan.refusal, QString());
        QString failure;
        // The first function names the scratch folder. The second receives a failure text, so
        // failure stays empty when copying works.
        DragOutData data(
            plan, [this] { return m_scratch; }, [&failure](const QString &why) { failure = why; });
        // Nothing is copied until the drop target asks.
        QCOMPARE(tree(m_scratch), QStringList());
        // hasUrls must answer without copying, so the scratch tree is checked empty again
        // afterwards.
        QVERIFY(data.hasUrls());
        QCOMPARE(tree(m_scratch), QStringList());
        // The first urls call is what performs the copies.
        const QList<QUrl> urls = data.urls();
        QCOMPARE(failure, QString());
        QStringList expected;
        for (const QString &copy : copies)
            expected.append("drag/" + copy);
        // The drag folder sorts first, followed by every copy under drag/.
        QCOMPARE(tree(m_scratch), QStringList{"drag"} + expected);
        QStringList given;
        for (const QUrl &url : urls)
            given.append(url.toLocalFile().mid(m_scratch.size() + 6));
        QCOMPARE(given, handedOver);
        // The first copy holds a.txt's bytes, so content was copied under the new name.
        QCOMPARE(read(m_scratch + "/drag/" + handedOver.first()), QByteArray("a"));
        // The listed objects stay as they were; asking again copies nothing more.
        QCOMPARE(tree(m_folder), (QStringList{"a.txt", "b.txt"}));
        // A second urls call returns the same list.
        QCOMPARE(data.urls(), urls);
    }

    void newNameLeadingOutOfTheDragFolderRefusesTheDrag_data()
    {
        QTest::addColumn<QString>("newName");
        QTest::newRow("dot-dot to the user's file") << "../../../Documents/report.odt";
        // %1 is filled in below with m_outside, giving an absolute path to the report.
        QTest::newRow("absolute path to the user's file") << "%1/report.odt";
        // "x/../.." resolves to the drag folder's parent, and "/" is absolute, so both leave the
        // drag folder.
        QTest::newRow("dot-dot to the drag folder itself") << "x/../..";
        QTest::newRow("only a slash") << "/";
    }

    // Every new name here resolves outside the drag folder. The plan keeps no entries, and its
    // refusal names both the source path and the new name. The report keeps its bytes.
    void newNameLeadingOutOfTheDragFolderRefusesTheDrag()
    {
        QFETCH(QString, newName);
        if (newName.contains("%1"))
            newName = newName.arg(m_outside);
        CRenamePage page;
        list(page);
        QVERIFY(page.setTypedNewName(0, newName));
        const DragOut::Plan plan = DragOut::plan(page, {0}, Platform::realFileSystem());
        QVERIFY(plan.entries.isEmpty());
        QVERIFY2(plan.refusal.contains(m_folder + "/a.txt"), qPrintable(plan.refusal));
        QVERIFY(plan.refusal.contains(newName));
        QCOMPARE(read(m_outside + "/report.odt"), QByteArray("the user's report"));
    }

    // "same" and "x/../same" resolve to one path, which gives no entries and also no refusal text.
    void namesMeetingOnOnePathGiveNoDrag()
    {
        CRenamePage page;
        list(page);
        QVERIFY(page.setTypedNewName(0, "same"));
        QVERIFY(page.setTypedNewName(1, "x/../same"));
        const DragOut::Plan plan = DragOut::plan(page, {0, 1}, Platform::realFileSystem());
        QVERIFY(plan.entries.isEmpty());
        QCOMPARE(plan.refusal, QString());
    }

    // b.txt is deleted after listing, so the plan refuses with a text that starts with the
    // copy-failure message and names that path.
    void goneObjectIsNamed()
    {
        CRenamePage page;
        list(page);
        QVERIFY(QFile::remove(m_folder + "/b.txt"));
        const DragOut::Plan plan = DragOut::plan(page, {0, 1}, Platform::realFileSystem());
        QVERIFY(plan.entries.isEmpty());
        QVERIFY2(plan.refusal.contains(m_folder + "/b.txt"), qPrintable(plan.refusal));
        QVERIFY(plan.refusal.startsWith("Failured to File Copy!"));
    }

    // With drag already a link to Documents, the copy must replace it with a real folder and write
    // the new report.odt only there.
    void linkInTheScratchFolderIsNotFollowed()
    {
        // A link where the drag folder goes: emptying it must not empty the folder it names.
        QVERIFY(QFile::link(m_outside, m_scratch + "/drag"));
        CRenamePage page;
        list(page);
        QVERIFY(page.setTypedNewName(0, "report.odt"));
        const DragOut::Plan plan = DragOut::plan(page, {0}, Platform::realFileSystem());
        DragOutData data(plan, [this] { return m_scratch; }, {});
        const QList<QUrl> urls = data.urls();
        // One url for the one dragged row.
        QCOMPARE(urls.size(), 1);
        QCOMPARE(read(m_outside + "/report.odt"), QByteArray("the user's report"));
        QVERIFY(!QFileInfo(m_scratch + "/drag").isSymLink());
        QCOMPARE(read(m_scratch + "/drag/report.odt"), QByteArray("a"));
    }

    void linkInsideTheDragFolderIsNotFollowed()
    {
        // A dragged link is copied as a link; another copy must not go through it.
        QVERIFY(QFile::link(m_outside, m_folder + "/c-link"));
        CRenamePage page;
        list(page);
        QCOMPARE(page.rowCount(), 3);
        QVERIFY(page.setTypedNewName(0, "sub/x.txt")); // a.txt
        QVERIFY(page.setTypedNewName(2, "sub"));       // the link
        DragOut::Plan plan;
        // Built by hand with the link first, so the later copy of a.txt to sub/x.txt would land in
        // Documents if the copied link were followed.
        plan.entries = {{m_folder + "/c-link", "sub", false, true},
                        {m_folder + "/a.txt", "sub/x.txt", false, true}};
        // Result converts to true on success and is dereferenced for the folder path.
        const Result<QString> folder = DragOut::freshFolder(m_scratch);
        QVERIFY(folder);
        const Result<QStringList> copies = DragOut::copy(plan, *folder, Platform::realFileSystem());
        // The copy reports failure as a whole, and nothing named x.txt appears in Documents.
        QVERIFY(!copies);
        QVERIFY(!QFile::exists(m_outside + "/x.txt"));
    }

    // A stale drag/old is emptied by freshFolder, while a file in the parent folder beside the
    // scratch folder keeps its content.
    void earlierDragIsClearedOnlyInItsOwnFolder()
    {
        write(m_scratch + "/../other-process-file", "other");
        QVERIFY(QDir().mkpath(m_scratch + "/drag/old"));
        const Result<QString> folder = DragOut::freshFolder(m_scratch);
        QVERIFY(folder);
        QCOMPARE(tree(*folder), QStringList());
        QCOMPARE(read(m_scratch + "/../other-process-file"), QByteArray("other"));
    }

    void listRefusesItsOwnRowsDroppedBack()
    {
        CRenamePage page;
        list(page);
        // The model shows the page's rows. setDragSource gives it a factory that builds
        // DragOutData for the dragged rows.
        RenameListModel model(&page, CRenameBase::TargetMode::Folder);
        model.setDragSource([&page, this](const QList<int> &rows) -> QMimeData * {
            return new DragOutData(DragOut::plan(page, rows, Platform::realFileSystem()),
                                   [this] { return m_scratch; }, {});
        });
        QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsDragEnabled);
        // Two columns of row 0 give mime data for that row. The unique_ptr owns the new object
        // mimeData returns.
        std::unique_ptr<QMimeData> data(model.mimeData({model.index(0, 0), model.index(0, 1)}));
        QVERIFY(data);
        // The model refuses a drop of its own drag data, and asking does not start any copy into
        // the scratch folder.
        QVERIFY(!model.canDropMimeData(data.get(), Qt::CopyAction, -1, -1, {}));
        QCOMPARE(tree(m_scratch), QStringList());
        QMimeData outside;
        outside.setUrls({QUrl::fromLocalFile(m_outside + "/report.odt")});
        // Urls from elsewhere are still accepted.
        QVERIFY(model.canDropMimeData(&outside, Qt::CopyAction, -1, -1, {}));
    }
};

QTEST_MAIN(tst_DragOut)
#include "tst_dragout.moc"
