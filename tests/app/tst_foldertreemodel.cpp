/*
 * Qt Test cases for FolderTreeModel, a lazily read tree of folders under a list of roots, and for
 * how MainWindow uses it. Each test builds a small tree under the temporary folder: two visible
 * folders, one of them with a name that is not UTF-8, a dot folder, a folder hidden through a
 * ".hidden" file, and a plain file. Tests open nodes with fetchMore() or indexOfPath(), change the
 * disk, then call refresh(), refreshAll() or readInBackground() and compare child names.
 * QAbstractItemModelTester watches the model's signals in several tests. Other tests cover
 * mount-table parsing, volume roots, links, and the window's tree view, F5 action and Ctrl+Tab
 * focus.
 */
#include "app/foldertreemodel.h"
#include "app/mainwindow.h"

#include "core/filename.h"
#include "search/renamepage.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <memory>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder name holding a byte that is not valid UTF-8 by itself, so paths must be kept as raw
// bytes.
const QByteArray kLatin1Name("caf\xe9");

// Uses mkdir and symlink on raw bytes, since QString paths would re-encode a name that is not
// UTF-8.
void makeFolder(const QByteArray &path)
{
    QVERIFY2(::mkdir(path.constData(), 0755) == 0, path.constData());
}

void makeLink(const QByteArray &target, const QByteArray &path)
{
    QVERIFY2(::symlink(target.constData(), path.constData()) == 0, path.constData());
}

// Lists the display text of column 0 for every row that is already loaded under parent; it does
// not fetch.
QStringList childNames(const QAbstractItemModel &model, const QModelIndex &parent)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(parent); ++row)
        names.append(model.index(row, 0, parent).data().toString());
    return names;
}

// QDir cannot remove names that are not UTF-8.
void removeTree(const QByteArray &path)
{
    ::nftw(
        path.constData(),
        [](const char *entry, const struct stat *, int, struct FTW *) { return ::remove(entry); },
        16, FTW_DEPTH | FTW_PHYS);
}

/// Expands everything below index like a user opening every node; returns the depth reached.
int expandAll(FolderTreeModel &model, const QModelIndex &index, int depth = 0)
{
    // Stops at depth 40, so a tree that kept opening through links could not recurse without end;
    // callers compare the returned depth against a bound.
    if (depth > 40)
        return depth;
    if (model.canFetchMore(index))
        model.fetchMore(index);
    int deepest = depth;
    for (int row = 0; row < model.rowCount(index); ++row)
        deepest = std::max(deepest, expandAll(model, model.index(row, 0, index), depth + 1));
    return deepest;
}

} // namespace

class tst_FolderTreeModel : public QObject
{
    Q_OBJECT

private:
    // Lives for the whole test object, while init() and cleanup() build and remove only the "tree"
    // folder inside it.
    QTemporaryDir m_dir;
    // Path of the test tree as encoded file name bytes, used to build every other path in the
    // tests.
    QByteArray m_base;

    // A model with a single root of kind Home at the test tree, shown as "Home".
    std::unique_ptr<FolderTreeModel> modelOverBase()
    {
        return std::make_unique<FolderTreeModel>(QList<FolderTreeModel::Root>{
            {FolderTreeModel::RootKind::Home, m_base, QStringLiteral("Home")}});
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The tree is rebuilt before each test because cleanup() removes it and tests add, remove and
    // link folders.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_base = QFile::encodeName(m_dir.path()) + "/tree";
        makeFolder(m_base);
        makeFolder(m_base + "/alpha");
        makeFolder(m_base + "/alpha/inner");
        makeFolder(m_base + "/" + kLatin1Name);
        makeFolder(m_base + "/.secret");
        makeFolder(m_base + "/listed");
        // The ".hidden" file names "listed", so that folder is hidden like a dot folder until
        // hidden folders are shown.
        QFile hidden(QString::fromUtf8(m_base + "/.hidden"));
        QVERIFY(hidden.open(QIODevice::WriteOnly));
        hidden.write("listed\n");
        hidden.close();
        QFile file(QString::fromUtf8(m_base + "/file.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    // Uses the nftw-based removal, since the tree holds names that are not UTF-8 and links that
    // must not be followed.
    void cleanup() { removeTree(m_base); }

    // Drives the model through opening every node, both hidden-folder states, and a refreshAll()
    // after a folder is added and one removed on disk, while the tester checks every change
    // signal.
    void passesTheModelTester()
    {
        auto model = modelOverBase();
        QAbstractItemModelTester tester(model.get(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        expandAll(*model, {});
        model->setShowHidden(true);
        model->setShowHidden(false);
        makeFolder(m_base + "/beta");
        QVERIFY(::rmdir((m_base + "/alpha/inner").constData()) == 0);
        model->refreshAll();
    }

    // A root reports children before it is read, yet has zero rows until fetchMore(); the file and
    // the hidden folders are left out.
    void listsFoldersOnly()
    {
        auto model = modelOverBase();
        const QModelIndex root = model->index(0, 0);
        QCOMPARE(root.data().toString(), QString("Home"));
        QVERIFY(model->hasChildren(root));
        QCOMPARE(model->rowCount(root), 0); // nothing read before the node is opened
        QVERIFY(model->canFetchMore(root));
        model->fetchMore(root);
        QCOMPARE(childNames(*model, root), QStringList({"alpha", FileName::decode(kLatin1Name)}));
    }

    // A folder whose name is not UTF-8 must be chosen with its own bytes, not a lookalike.
    void nameThatIsNotUtf8KeepsItsBytes()
    {
        auto model = modelOverBase();
        const QModelIndex root = model->index(0, 0);
        model->fetchMore(root);
        const QModelIndex latin1 = model->index(1, 0, root);
        QCOMPARE(model->pathBytes(latin1), m_base + "/" + kLatin1Name);
        QCOMPARE(FileName::encode(model->path(latin1)), m_base + "/" + kLatin1Name);
        // The path string must map back to the same node and, re-encoded, open the real folder on
        // disk.
        QCOMPARE(model->indexOfPath(model->path(latin1)), latin1);
        struct stat status = {};
        QCOMPARE(::stat(FileName::encode(model->path(latin1)).constData(), &status), 0);
    }

    // Showing hidden folders inserts ".secret" and "listed" in sorted place; hiding removes them
    // again.
    void hiddenFoldersFollowTheToggle()
    {
        auto model = modelOverBase();
        const QModelIndex root = model->index(0, 0);
        model->fetchMore(root);
        QVERIFY(!childNames(*model, root).contains(".secret"));
        QVERIFY(!childNames(*model, root).contains("listed"));
        model->setShowHidden(true);
        QCOMPARE(childNames(*model, root),
                 QStringList({".secret", "alpha", FileName::decode(kLatin1Name), "listed"}));
        model->setShowHidden(false);
        QCOMPARE(childNames(*model, root), QStringList({"alpha", FileName::decode(kLatin1Name)}));
    }

    // A link back up the tree would otherwise open without end.
    void linkedLoopsEnd()
    {
        // Three links are added: one to the tree root, one to its own folder, and one to a path
        // that does not exist.
        makeLink(m_base, m_base + "/alpha/up");
        makeLink(".", m_base + "/alpha/inner/self");
        makeLink("/no/such/target", m_base + "/dangling");
        auto model = modelOverBase();
        QAbstractItemModelTester tester(model.get(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Opening every node must end within a few levels, which only holds if links back into the
        // tree are not opened.
        QVERIFY(expandAll(*model, {}) < 6);
        const QModelIndex up = model->indexOfPath(QString::fromUtf8(m_base + "/alpha/up"));
        QCOMPARE(up.data().toString(), QString("up"));
        // The link to the root is shown but cannot be opened.
        QVERIFY(!model->hasChildren(up));
        QVERIFY(!model->canFetchMore(up));
        // A link whose target does not exist is not listed.
        QVERIFY(!childNames(*model, model->index(0, 0)).contains("dangling"));
    }

    // A link to a folder elsewhere in the tree can be walked through by path, reaching "deep"
    // below it.
    void linkedFolderElsewhereOpens()
    {
        makeFolder(m_base + "/alpha/inner/deep");
        makeLink(m_base + "/alpha/inner", m_base + "/shortcut");
        auto model = modelOverBase();
        const QModelIndex shortcut =
            model->indexOfPath(QString::fromUtf8(m_base + "/shortcut/deep"));
        QCOMPARE(shortcut.data().toString(), QString("deep"));
    }

    // indexOfPath() loads alpha and inner on the way; refresh() of the root then takes Aardvark
    // and zulu, drops the removed folder, sorts without regard to case, and keeps alpha's node and
    // its loaded child.
    void refreshKeepsWhatWasRead()
    {
        auto model = modelOverBase();
        QAbstractItemModelTester tester(model.get(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QModelIndex inner = model->indexOfPath(QString::fromUtf8(m_base + "/alpha/inner"));
        QCOMPARE(inner.data().toString(), QString("inner"));
        const QPersistentModelIndex alpha = inner.parent();
        makeFolder(m_base + "/Aardvark");
        makeFolder(m_base + "/zulu");
        QVERIFY(::rmdir((m_base + "/" + kLatin1Name).constData()) == 0);
        model->refresh(model->index(0, 0));
        QCOMPARE(childNames(*model, model->index(0, 0)),
                 QStringList({"Aardvark", "alpha", "zulu"}));
        QVERIFY(alpha.isValid());
        QCOMPARE(alpha.data().toString(), QString("alpha"));
        // The persistent index stays valid, so the alpha node was kept rather than rebuilt.
        QCOMPARE(model->rowCount(alpha), 1); // read before, still there
    }

    // The window reads the current folder off its own thread: the result must be what a
    // fetch or a refresh gives, and a node that left the tree meanwhile must not be touched.
    void backgroundReadFetchesThenRefreshes()
    {
        // indexOfPath() creates the alpha node without reading its children.
        auto model = modelOverBase();
        const QModelIndex alpha = model->indexOfPath(QString::fromUtf8(m_base + "/alpha"));
        QCOMPARE(model->rowCount(alpha), 0); // not read yet
        QStringList seen;
        model->readInBackground(alpha,
                                [&](const QModelIndex &read) { seen = childNames(*model, read); });
        QTRY_COMPARE(seen, QStringList({"inner"}));
        QVERIFY(!model->canFetchMore(alpha));

        makeFolder(m_base + "/alpha/Another");
        seen.clear();
        model->readInBackground(alpha,
                                [&](const QModelIndex &read) { seen = childNames(*model, read); });
        QTRY_COMPARE(seen, QStringList({"Another", "inner"}));

        bool called = false;
        const QModelIndex inner = model->indexOfPath(QString::fromUtf8(m_base + "/alpha/inner"));
        // The callback for inner must not run, because inner is removed and its parent refreshed
        // before the read can report.
        model->readInBackground(inner, [&](const QModelIndex &) { called = true; });
        QVERIFY(::rmdir((m_base + "/alpha/inner").constData()) == 0);
        model->refresh(alpha);
        // Gives a late background result time to arrive before checking that the callback was not
        // called.
        QTest::qWait(200);
        QVERIFY(!called);
        QCOMPARE(childNames(*model, alpha), QStringList({"Another"}));
    }

    // A path outside every root gives an invalid index; a missing path inside a root gives its
    // deepest existing node, here alpha.
    void pathOutsideTheRootsHasNoNode()
    {
        auto model = modelOverBase();
        QVERIFY(!model->indexOfPath(QStringLiteral("/elsewhere/entirely")).isValid());
        const QModelIndex nearest =
            model->indexOfPath(QString::fromUtf8(m_base + "/alpha/missing/deeper"));
        QCOMPARE(nearest.data().toString(), QString("alpha"));
    }

    // Volume roots follow the Home root in the order given, named by the last part of their path;
    // a volume missing from a later update is removed.
    void volumesComeAndGo()
    {
        auto model = modelOverBase();
        QAbstractItemModelTester tester(model.get(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model->updateVolumes({"/media/u/USB STICK", "/mnt/data"});
        QCOMPARE(childNames(*model, {}), QStringList({"Home", "USB STICK", "data"}));
        model->updateVolumes({"/mnt/data"});
        QCOMPARE(childNames(*model, {}), QStringList({"Home", "data"}));
        QCOMPARE(model->path(model->index(1, 0)), QString("/mnt/data"));
    }

    // Mount lines for the system's own file systems give no volumes; /media, /mnt, /run/media and
    // a partition mounted at /data do.
    void volumesOfMountTable_data()
    {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QList<QByteArray>>("volumes");
        QTest::newRow("system file systems are no volumes")
            << QByteArray("/dev/sda2 / ext4 rw 0 0\nproc /proc proc rw 0 0\n"
                          "/dev/sda1 /boot/efi vfat rw 0 0\ntmpfs /run tmpfs rw 0 0\n"
                          "/dev/sda3 /home ext4 rw 0 0\n")
            << QList<QByteArray>{};
        // In the mount table a space is written as the octal escape \040, which must be decoded to
        // a space.
        QTest::newRow("a stick with a space in its label")
            << QByteArray("/dev/sdb1 /media/u/USB\\040STICK vfat rw 0 0\n")
            << QList<QByteArray>{"/media/u/USB STICK"};
        QTest::newRow("a data partition and a network share under /mnt")
            << QByteArray("/dev/nvme0n1p4 /data ext4 rw 0 0\n"
                          "server:/share /mnt/share nfs4 rw 0 0\n"
                          "/dev/sdc1 /run/media/u/Camera exfat rw 0 0\n")
            << QList<QByteArray>{"/data", "/mnt/share", "/run/media/u/Camera"};
        // A mount point that appears twice yields one volume.
        QTest::newRow("a volume mounted twice is listed once")
            << QByteArray("/dev/sdb1 /media/u/X vfat rw 0 0\n/dev/sdb1 /media/u/X vfat rw 0 0\n")
            << QList<QByteArray>{"/media/u/X"};
    }

    void volumesOfMountTable()
    {
        QFETCH(QByteArray, table);
        QFETCH(QList<QByteArray>, volumes);
        QCOMPARE(FolderTreeModel::volumesOfMountTable(table), volumes);
    }

    // The default model lists the standard roots, the last of them "/", then the volumes of the
    // running system's mount table, in the table's order.
    void standardModelListsTheMountedVolumes()
    {
        QFile mounts(QStringLiteral("/proc/self/mounts"));
        QVERIFY(mounts.open(QIODevice::ReadOnly));
        const QList<QByteArray> volumes = FolderTreeModel::volumesOfMountTable(mounts.readAll());
        // No model tester here: it would read the whole file system.
        FolderTreeModel model;
        const int fixed = int(FolderTreeModel::standardRoots().size());
        QCOMPARE(model.rowCount(), fixed + int(volumes.size()));
        for (int i = 0; i < volumes.size(); ++i)
            QCOMPARE(model.pathBytes(model.index(fixed + i, 0)), volumes[i]);
        QCOMPARE(model.path(model.index(fixed - 1, 0)), QString("/"));
    }

    // Opening a folder makes it the tree's current node; choosing a node in the tree makes the
    // rename page and the window open that folder with its exact bytes.
    void treeChoosesTheWindowsFolder()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString start = QString::fromUtf8(m_base + "/alpha");
        window.openFolder(start);
        window.renamePage()->waitForIdle();
        QTreeView *tree = window.folderTree();
        QCOMPARE(window.folderTreeModel()->path(tree->currentIndex()), start);

        const QModelIndex latin1 =
            window.folderTreeModel()->indexOfPath(FileName::decode(m_base + "/" + kLatin1Name));
        QVERIFY(latin1.isValid());
        tree->setCurrentIndex(latin1);
        window.renamePage()->waitForIdle();
        QCOMPARE(FileName::encode(window.renamePage()->currentFolder()),
                 m_base + "/" + kLatin1Name);
        QCOMPARE(window.currentFolder(), FileName::decode(m_base + "/" + kLatin1Name));
    }

    // Ctrl+Tab from the list view moves keyboard focus to the folder tree.
    void ctrlTabGoesToTheTree()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        window.listView()->setFocus();
        QTest::keyClick(window.listView(), Qt::Key_Tab, Qt::ControlModifier);
        QTRY_VERIFY(window.folderTree()->hasFocus());
    }

    // The "refreshTree" action, bound to F5, re-reads the current node, so a folder made on disk
    // afterward shows up sorted before "inner".
    void f5ReadsTheTreeAgain()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.openFolder(QString::fromUtf8(m_base + "/alpha"));
        window.renamePage()->waitForIdle();
        makeFolder(m_base + "/alpha/fresh");
        // Looked up by object name.
        QAction *refresh = window.findChild<QAction *>(QStringLiteral("refreshTree"));
        QVERIFY(refresh);
        QCOMPARE(refresh->shortcut(), QKeySequence(Qt::Key_F5));
        refresh->trigger();
        const QModelIndex alpha = window.folderTree()->currentIndex();
        QCOMPARE(childNames(*window.folderTreeModel(), alpha), QStringList({"fresh", "inner"}));
    }
};

// Creates a QApplication, since several tests build a MainWindow.
QTEST_MAIN(tst_FolderTreeModel)
#include "tst_foldertreemodel.moc"
