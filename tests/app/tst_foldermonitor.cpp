/*
 * Qt Test cases for FolderMonitor, which watches a folder, or with the subtree flag a folder and
 * every folder below it, and emits folderChanged for changes to folders. Each test builds real
 * directories under a QTemporaryDir, starts the monitor, changes the file system, then calls
 * waitUntilQuiet() before counting signals with QSignalSpy. The tests cover which changes count,
 * how bursts, pauses and a live OperationIdle::Guard hold reports back, how the number of watches
 * follows folders that come and go, and what happens when the watched folder disappears.
 */
#include "app/foldermonitor.h"
#include "engine/operationidle.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Each helper fails the test if its file system call fails; the path is printed with the failure.
void makeFolder(const QString &path)
{
    QVERIFY2(QDir().mkdir(path), qPrintable(path));
}

void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// QFile::rename is used for moves, so moving in and out of the watched folder is a rename rather
// than a copy.
void move(const QString &from, const QString &to)
{
    QVERIFY2(QFile::rename(from, to), qPrintable(from));
}

using Change = std::function<void(const QString &watched, const QString &outside)>;

} // namespace

class tst_FolderMonitor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Only folder entries directly in the watched folder count: creating, deleting, renaming or
    // moving a folder in or out gives one report, while file changes and a folder made inside a
    // subfolder give none, since the monitor is started without its subtree.
    void reportsFolderChangesOnly_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<int>("reports");
        QTest::newRow("a created subfolder")
            << Change([](const QString &w, const QString &) { makeFolder(w + "/new"); }) << 1;
        QTest::newRow("a deleted subfolder")
            << Change([](const QString &w, const QString &) { QDir(w).rmdir("old"); }) << 1;
        QTest::newRow("a renamed subfolder")
            << Change([](const QString &w, const QString &) { move(w + "/old", w + "/renamed"); })
            << 1;
        QTest::newRow("a folder moved in") << Change([](const QString &w, const QString &o) {
            makeFolder(o + "/incoming");
            move(o + "/incoming", w + "/incoming");
        }) << 1;
        QTest::newRow("a folder moved out")
            << Change([](const QString &w, const QString &o) { move(w + "/old", o + "/old"); })
            << 1;
        QTest::newRow("a created file")
            << Change([](const QString &w, const QString &) { touch(w + "/new.txt"); }) << 0;
        QTest::newRow("a deleted file")
            << Change([](const QString &w, const QString &) { QFile::remove(w + "/file.txt"); })
            << 0;
        QTest::newRow("a renamed file") << Change([](const QString &w, const QString &) {
            move(w + "/file.txt", w + "/other.txt");
        }) << 0;
        QTest::newRow("a folder created below a subfolder")
            << Change([](const QString &w, const QString &) { makeFolder(w + "/old/deeper"); })
            << 0;
    }

    // The "old" subfolder and "file.txt" exist before the monitor starts, so the delete, rename
    // and move-out cases have something to act on and their creation is never counted.
    void reportsFolderChangesOnly()
    {
        QFETCH(Change, change);
        QFETCH(int, reports);
        QTemporaryDir dir;
        const QString watched = dir.filePath("watched");
        const QString outside = dir.filePath("outside");
        makeFolder(watched);
        makeFolder(outside);
        makeFolder(watched + "/old");
        touch(watched + "/file.txt");

        FolderMonitor monitor;
        QSignalSpy changed(&monitor, &FolderMonitor::folderChanged);
        QVERIFY(monitor.start(watched, false));
        change(watched, outside);
        // Waits for the monitor to settle before counting; the monitor must also still be running
        // afterward, since none of these changes removes the watched folder.
        QVERIFY(monitor.waitUntilQuiet());
        QCOMPARE(changed.count(), reports);
        QVERIFY(monitor.isRunning());
    }

    // Fifty folders made while paused give no report; resuming gives exactly one report for the
    // whole burst, not fifty.
    void burstWhilePausedIsReportedOnceOnResume()
    {
        QTemporaryDir dir;
        FolderMonitor monitor;
        QSignalSpy changed(&monitor, &FolderMonitor::folderChanged);
        QVERIFY(monitor.start(dir.path(), false));
        monitor.setPaused(true);
        for (int i = 0; i < 50; ++i)
            makeFolder(dir.filePath(QStringLiteral("f%1").arg(i)));
        QVERIFY(monitor.waitUntilQuiet());
        QCOMPARE(changed.count(), 0);
        monitor.setPaused(false);
        QVERIFY(monitor.waitUntilQuiet());
        QCOMPARE(changed.count(), 1);
    }

    // While an OperationIdle::Guard exists, changes are held back; the extra 200 ms wait shows
    // they are not merely delayed by the quiet time.
    void nothingIsReportedWhileARunIsGoingOn()
    {
        QTemporaryDir dir;
        FolderMonitor monitor;
        QSignalSpy changed(&monitor, &FolderMonitor::folderChanged);
        QVERIFY(monitor.start(dir.path(), false));
        auto running = std::make_unique<OperationIdle::Guard>();
        makeFolder(dir.filePath("made-by-the-run"));
        QVERIFY(monitor.waitUntilQuiet());
        QTest::qWait(200); // longer than the quiet time: still nothing
        QVERIFY(monitor.waitUntilQuiet());
        QCOMPARE(changed.count(), 0);
        // Dropping the guard releases exactly one report, and no second one follows after
        // settling.
        running.reset();
        QTRY_COMPARE(changed.count(), 1);
        QVERIFY(monitor.waitUntilQuiet());
        QCOMPARE(changed.count(), 1);
    }

    // Pausing before start still holds reports once started, so the paused state is not reset by
    // start().
    void pauseHoldsAcrossRestart()
    {
        QTemporaryDir dir;
        FolderMonitor monitor;
        QSignalSpy changed(&monitor, &FolderMonitor::folderChanged);
        monitor.setPaused(true);
        QVERIFY(monitor.start(dir.path(), false));
        makeFolder(dir.filePath("a"));
        QVERIFY(monitor.waitUntilQuiet());
        QCOMPARE(changed.count(), 0);
        monitor.setPaused(false);
        QVERIFY(monitor.waitUntilQuiet());
        QCOMPARE(changed.count(), 1);
    }

    // With the subtree flag the three existing folders (root, a, a/b) are watched; a/b/c and then
    // a/b/c/d raise the count to 5, and removing a/b/c with its child gives one report and brings
    // it back to 3.
    void subtreeWatchesNewFoldersToo()
    {
        QTemporaryDir dir;
        makeFolder(dir.filePath("a"));
        makeFolder(dir.filePath("a/b"));
        FolderMonitor monitor;
        QSignalSpy changed(&monitor, &FolderMonitor::folderChanged);
        QVERIFY(monitor.start(dir.path(), true));
        QVERIFY(monitor.waitUntilQuiet());
        QCOMPARE(monitor.watchCount(), 3);
        makeFolder(dir.filePath("a/b/c"));
        QVERIFY(monitor.waitUntilQuiet());
        QCOMPARE(changed.count(), 1);
        // The folder that just came is watched as well.
        makeFolder(dir.filePath("a/b/c/d"));
        QVERIFY(monitor.waitUntilQuiet());
        QCOMPARE(changed.count(), 2);
        QCOMPARE(monitor.watchCount(), 5);
        QVERIFY(QDir(dir.filePath("a/b/c")).removeRecursively());
        QVERIFY(monitor.waitUntilQuiet());
        QCOMPARE(changed.count(), 3);
        QCOMPARE(monitor.watchCount(), 3);
    }

    // Moving a folder into the subtree adds watches for it and for the folder inside it: 1 plus
    // box plus box/inner is 3, and a change deep inside it is reported.
    void subtreeTakesAFolderMovedInWithItsContent()
    {
        QTemporaryDir dir;
        makeFolder(dir.filePath("watched"));
        makeFolder(dir.filePath("box"));
        makeFolder(dir.filePath("box/inner"));
        FolderMonitor monitor;
        QSignalSpy changed(&monitor, &FolderMonitor::folderChanged);
        QVERIFY(monitor.start(dir.filePath("watched"), true));
        move(dir.filePath("box"), dir.filePath("watched/box"));
        QVERIFY(monitor.waitUntilQuiet());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(monitor.watchCount(), 3);
        makeFolder(dir.filePath("watched/box/inner/new"));
        QVERIFY(monitor.waitUntilQuiet());
        QCOMPARE(changed.count(), 2);
    }

    // A folder moved elsewhere keeps its inotify watch unless it is dropped.
    void folderMovedOutStopsReporting()
    {
        QTemporaryDir dir;
        makeFolder(dir.filePath("watched"));
        makeFolder(dir.filePath("watched/a"));
        FolderMonitor monitor;
        QSignalSpy changed(&monitor, &FolderMonitor::folderChanged);
        QVERIFY(monitor.start(dir.filePath("watched"), true));
        QVERIFY(monitor.waitUntilQuiet());
        move(dir.filePath("watched/a"), dir.filePath("a"));
        QVERIFY(monitor.waitUntilQuiet());
        QCOMPARE(changed.count(), 1);
        // After a/ is moved out only the root watch remains, and a folder made in the moved folder
        // is not reported.
        QCOMPARE(monitor.watchCount(), 1);
        makeFolder(dir.filePath("a/elsewhere"));
        QVERIFY(monitor.waitUntilQuiet());
        QCOMPARE(changed.count(), 1);
    }

    // Two symbolic links, one pointing back up to the root and one to a, are not followed, so only
    // the root and a are watched.
    void subtreeNeverFollowsLinks()
    {
        QTemporaryDir dir;
        makeFolder(dir.filePath("a"));
        QVERIFY(QFile::link(dir.path(), dir.filePath("a/up")));
        QVERIFY(QFile::link(dir.filePath("a"), dir.filePath("again")));
        FolderMonitor monitor;
        QVERIFY(monitor.start(dir.path(), true));
        QVERIFY(monitor.waitUntilQuiet());
        QCOMPARE(monitor.watchCount(), 2);
    }

    // The watched folder is either removed or renamed away; both cases must emit folderGone once
    // and leave the monitor stopped.
    void folderGoneEndsTheWatch_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("deleted") << true;
        QTest::newRow("moved away") << false;
    }

    void folderGoneEndsTheWatch()
    {
        QFETCH(bool, deleted);
        QTemporaryDir dir;
        const QString watched = dir.filePath("watched");
        makeFolder(watched);
        FolderMonitor monitor;
        QSignalSpy gone(&monitor, &FolderMonitor::folderGone);
        QVERIFY(monitor.start(watched, false));
        if (deleted)
            QVERIFY(QDir(dir.path()).rmdir("watched"));
        else
            move(watched, dir.filePath("elsewhere"));
        QVERIFY(monitor.waitUntilQuiet());
        QCOMPARE(gone.count(), 1);
        QVERIFY(!monitor.isRunning());
    }

    // start() returns false for a path that does not exist and for a regular file, and the monitor
    // is not running after a failed start.
    void missingFolderCannotBeWatched()
    {
        QTemporaryDir dir;
        FolderMonitor monitor;
        QVERIFY(!monitor.start(dir.filePath("missing"), false));
        QVERIFY(!monitor.isRunning());
        touch(dir.filePath("file"));
        QVERIFY(!monitor.start(dir.filePath("file"), false));
    }

    // A second start() replaces the first watch, so only the change in the second folder is
    // reported.
    void restartWatchesTheNewFolderOnly()
    {
        QTemporaryDir first;
        QTemporaryDir second;
        FolderMonitor monitor;
        QSignalSpy changed(&monitor, &FolderMonitor::folderChanged);
        QVERIFY(monitor.start(first.path(), false));
        QVERIFY(monitor.start(second.path(), false));
        QCOMPARE(monitor.folder(), second.path());
        makeFolder(first.filePath("x"));
        makeFolder(second.filePath("y"));
        QVERIFY(monitor.waitUntilQuiet());
        QCOMPARE(changed.count(), 1);
    }

    // The limit is computed as the kernel's per-user inotify watch maximum divided by 4, using
    // integer division; for 8192 it is 2048.
    void limitIsAQuarterOfTheUsersWatches()
    {
        QFile file(QStringLiteral("/proc/sys/fs/inotify/max_user_watches"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(FolderMonitor::watchLimit(), file.readAll().trimmed().toInt() / 4);
    }
};

// Runs without a GUI, since FolderMonitor needs only an event loop.
QTEST_GUILESS_MAIN(tst_FolderMonitor)
#include "tst_foldermonitor.moc"
