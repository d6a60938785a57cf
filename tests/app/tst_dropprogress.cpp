/*
 * Tests how MainWindow adds many dropped or start-up paths. Above some size it shows a modal
 * progress dialog named addingProgress and keeps the event loop running, and a cancel, a close or
 * closeWhenIdle during the adding stops it. initTestCase makes one shared folder with big/ holding
 * kBigFolderFiles empty files and few/ holding three, and every case only reads it. init gives
 * each case a fresh home. Cases watch the page's rowsInserted to inspect or act on the dialog
 * mid-run. They route the page's inform messages into a list that must stay empty.
 */
#include "app/mainwindow.h"
#include "app/renamelistmodel.h"
#include "app/renamepagewidget.h"

#include "core/folders.h"
#include "core/stringtable.h"
#include "search/renamepage.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Big enough that the data rows expect the progress dialog, while few/ with 3 files expects none.
constexpr int kBigFolderFiles = 12000;

void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// Returns the active modal widget only if it is the adding dialog, so other modal windows are
// ignored; otherwise null.
QProgressDialog *addingDialog()
{
    auto *dialog = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
    return dialog && dialog->objectName() == u"addingProgress" ? dialog : nullptr;
}

} // namespace

class tst_DropProgress : public QObject
{
    Q_OBJECT

private:
    // Filled once in initTestCase and shared by all cases, which only read from it.
    QTemporaryDir m_folder; // big/ with many files, few/ with three
    std::unique_ptr<QTemporaryDir> m_home;

    // A window in file mode, the page's messages kept in messages.
    void start(MainWindow &window, bool recursive, QStringList *messages)
    {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.openTargets({});
        window.renamePage()->SetRecursive(recursive);
        RenamePageWidget::Questions questions;
        // Any message the page would show the user is appended to messages, so cases can require
        // that none appeared.
        questions.inform = [messages](const QString &text) { messages->append(text); };
        window.renamePageWidget()->setQuestions(questions);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_folder.isValid());
        QVERIFY(QDir(m_folder.path()).mkpath(QStringLiteral("big")));
        QVERIFY(QDir(m_folder.path()).mkpath(QStringLiteral("few")));
        // Files are named 0.txt through 11999.txt.
        for (int i = 0; i < kBigFolderFiles; ++i)
            touch(m_folder.filePath(QStringLiteral("big/%1.txt").arg(i)));
        for (int i = 0; i < 3; ++i)
            touch(m_folder.filePath(QStringLiteral("few/%1.txt").arg(i)));
    }

    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        Folders::setHome(m_home->path());
    }

    // While a big drop is read the window is drawn and shows "Adding to List..."; a small
    // one needs no window.
    void bigDropKeepsTheWindowAlive_data()
    {
        QTest::addColumn<QString>("what"); // a folder dropped recursively, or its files
        QTest::addColumn<bool>("recursive");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("atStart"); // given on the command line, not dropped
        // The recursive folder drop expects kBigFolderFiles + 1 rows, 12001, while the file drops
        // expect one row per file.
        QTest::newRow("dropped big folder froze the window")
            << "big" << true << true << kBigFolderFiles + 1 << false;
        QTest::newRow("many dropped files froze the window")
            << "big files" << false << true << kBigFolderFiles << false;
        QTest::newRow("few dropped files opened a window for nothing")
            << "few files" << false << false << 3 << false;
        QTest::newRow("many files given at start froze the window")
            << "big files" << false << true << kBigFolderFiles << true;
        QTest::newRow("few files given at start opened a window for nothing")
            << "few files" << false << false << 3 << true;
    }

    void bigDropKeepsTheWindowAlive()
    {
        QFETCH(QString, what);
        QFETCH(bool, recursive);
        QFETCH(bool, shown);
        QFETCH(int, rows);
        QFETCH(bool, atStart);
        MainWindow window;
        QStringList messages;
        start(window, recursive, &messages);
        QStringList paths;
        const QString folder = m_folder.filePath(what.section(u' ', 0, 0));
        // Rows ending in " files" add each file path; the others add the folder itself.
        if (what.endsWith(QStringLiteral(" files"))) {
            for (const QString &name : QDir(folder).entryList(QDir::Files))
                paths.append(folder + u'/' + name);
        } else {
            paths.append(folder);
        }
        bool timerRan = false;
        QString title;
        // On each insertion, the dialog title is captured if the adding dialog is up.
        const QMetaObject::Connection seen =
            connect(window.renamePage(), &CRenameBase::rowsInserted, this, [&] {
                if (QProgressDialog *dialog = addingDialog())
                    title = dialog->windowTitle();
            });
        // This zero-delay timer can only fire if events are processed before openTargets or
        // dropPaths returns, so timerRan shows whether the loop ran during the adding.
        QTimer::singleShot(0, this, [&] { timerRan = true; });
        if (atStart)
            window.openTargets(paths);
        else
            window.dropPaths(paths);
        disconnect(seen);
        QCOMPARE(timerRan, shown); // the event loop ran while the objects were read
        // The title must be text 266 when the dialog was expected, and stay empty otherwise.
        QCOMPARE(title, shown ? StringTable::text(266) : QString());
        // The dialog has closed by the time adding returns.
        QVERIFY(!addingDialog());
        window.renamePage()->waitForIdle();
        // After waitForIdle the full count is listed whether or not the dialog appeared.
        QCOMPARE(window.listModel()->rowCount(), rows);
        QCOMPARE(messages, QStringList());
    }

    // Cancel stops the adding: what was read stays listed, and nothing says none were added.
    void cancelStopsTheAdding()
    {
        MainWindow window;
        QStringList messages;
        start(window, true, &messages);
        bool canceled = false;
        const QMetaObject::Connection cancel =
            connect(window.renamePage(), &CRenameBase::rowsInserted, this, [&] {
                // Clicks the dialog's button only once, on the first insertion seen while the
                // dialog is up.
                if (QProgressDialog *dialog = addingDialog(); dialog && !canceled) {
                    canceled = true;
                    QTest::mouseClick(dialog->findChild<QPushButton *>(), Qt::LeftButton);
                }
            });
        window.dropPaths({m_folder.filePath(QStringLiteral("big"))});
        disconnect(cancel);
        QVERIFY(canceled);
        window.renamePage()->waitForIdle();
        // Rows read before the cancel stay listed: more than none, fewer than the folder holds.
        QVERIFY(window.listModel()->rowCount() > 0);
        QVERIFY(window.listModel()->rowCount() < kBigFolderFiles);
        QCOMPARE(messages, QStringList());
    }

    // Closing the window while a drop is read stops the reading; the window then goes.
    void closeDuringTheAddingStopsIt()
    {
        MainWindow window;
        QStringList messages;
        start(window, true, &messages);
        bool closed = false;
        const QMetaObject::Connection close =
            connect(window.renamePage(), &CRenameBase::rowsInserted, this, [&] {
                if (addingDialog() && !closed) {
                    closed = true;
                    // Closes the window from inside the adding, on the first insertion with the
                    // dialog up.
                    window.close();
                }
            });
        window.dropPaths({m_folder.filePath(QStringLiteral("big"))});
        disconnect(close);
        QVERIFY(closed);
        QVERIFY(window.listModel()->rowCount() < kBigFolderFiles);
        // The window may hide only after dropPaths returns, so QTRY keeps processing events until
        // it is gone.
        QTRY_VERIFY(!window.isVisible());
        QCOMPARE(messages, QStringList());
    }

    // A signal while the paths of a start are read, before the main loop runs: the reading
    // stops and the window still goes.
    void signalWhileStartPathsAreReadClosesTheWindow()
    {
        MainWindow window;
        QStringList messages;
        start(window, false, &messages);
        QStringList paths;
        const QString folder = m_folder.filePath(QStringLiteral("big"));
        for (const QString &name : QDir(folder).entryList(QDir::Files))
            paths.append(folder + u'/' + name);
        bool signalled = false;
        const QMetaObject::Connection signal =
            connect(window.renamePage(), &CRenameBase::rowsInserted, this, [&] {
                if (addingDialog() && !signalled) {
                    signalled = true;
                    // Asks the window to close while openTargets is still reading start paths. The
                    // reading stops short and the window hides afterwards.
                    window.closeWhenIdle();
                }
            });
        window.openTargets(paths);
        disconnect(signal);
        QVERIFY(signalled);
        QVERIFY(window.listModel()->rowCount() < kBigFolderFiles);
        QTRY_VERIFY(!window.isVisible());
    }
};

QTEST_MAIN(tst_DropProgress)
#include "tst_dropprogress.moc"
