/*
 * Tests ListTrash and MainWindow::moveRowsToTrash. ListTrash turns chosen list rows into trash
 * targets, moves them through a file-system object and reports what stayed; moveRowsToTrash asks
 * first and removes the trashed rows. Each test points XDG_DATA_HOME at a fresh temporary folder,
 * so the home trash lies there, beside a folder holding a.txt, b.txt, keep.txt and
 * album/inside.jpg. A FaultyFileSystem wraps the real one to make chosen paths fail with a given
 * errno. After a move, goneRows maps the trashed paths back to rows and deleteRows removes them,
 * so the list matches the disk.
 */
#include "app/listtrash.h"
#include "app/mainwindow.h"
#include "app/renamelistmodel.h"
#include "app/renamepagewidget.h"

#include "core/folders.h"
#include "core/platform/filesystem.h"
#include "search/renamepage.h"
#include "support/faultyfilesystem.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <memory>

namespace {

void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// Sorted so comparisons do not depend on the order in which the page lists its rows.
QStringList listedNames(const CRenameBase &page)
{
    QStringList names;
    for (int row = 0; row < page.rowCount(); ++row)
        names.append(page.item(row)->m_strName);
    names.sort();
    return names;
}

/// Answers the next message box with a key, as a user does.
void answerNextMessageBox(Qt::Key key, QString *text = nullptr)
{
    // Posted through the event loop so it runs once the modal box's own loop is spinning. If no
    // box is active yet it posts itself again until one appears. When text is given, it receives
    // the box's message before the key closes the box.
    QTimer::singleShot(0, [key, text] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return answerNextMessageBox(key, text);
        if (text)
            *text = box->text();
        QTest::keyClick(box, key);
    });
}

} // namespace

class tst_ListTrash : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_data;   // XDG_DATA_HOME: the home trash
    std::unique_ptr<QTemporaryDir> m_folder; // on the same file system as the trash
    std::unique_ptr<QTemporaryDir> m_home;
    // Restored in cleanupTestCase, because init overwrites XDG_DATA_HOME for every test.
    QByteArray m_savedDataHome;

    // The path where the home trash keeps a moved object: the Trash/files folder under the data
    // home.
    QString trashed(const QString &name) const
    {
        return m_data->path() + QStringLiteral("/Trash/files/") + name;
    }

    // Lists every folder and file of the test folder before returning: synchronous, wildcard *,
    // and going down into album only when recursive is true.
    void startPage(CRenamePage &page, bool recursive)
    {
        page.setSynchronous(true);
        page.setMethod(CRenamePage::WildCard);
        page.setSearchText(QStringLiteral("*"));
        page.SetTargetFolders(true);
        page.SetTargetFiles(true);
        page.setRecursion(recursive, 0);
        page.setCurrentFolder(m_folder->path());
        page.Reload(true);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        m_savedDataHome = qgetenv("XDG_DATA_HOME");
    }

    void cleanupTestCase() { qputenv("XDG_DATA_HOME", m_savedDataHome); }

    void init()
    {
        m_data = std::make_unique<QTemporaryDir>();
        m_folder = std::make_unique<QTemporaryDir>();
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_data->isValid() && m_folder->isValid() && m_home->isValid());
        // Set before any page or window is made, so the trash they resolve is this test's
        // temporary one.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data->path()));
        Folders::setHome(m_home->path());
        QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("album")));
        for (const char *name : {"a.txt", "b.txt", "keep.txt", "album/inside.jpg"})
            touch(m_folder->filePath(QString::fromLatin1(name)));
    }

    // One object that cannot go leaves the others going, and says why it stayed.
    void failureStopsNothingAndGivesTheReason_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("a refused object hid the system's reason") << EACCES;
        QTest::newRow("a busy object stopped the rest") << EBUSY;
    }

    void failureStopsNothingAndGivesTheReason()
    {
        QFETCH(int, code);
        CRenamePage page;
        startPage(page, false);
        QList<int> rows;
        for (int row = 0; row < page.rowCount(); ++row) {
            if (page.item(row)->m_strName != u"keep.txt")
                rows.append(row);
        }
        Platform::FaultyFileSystem fs(Platform::realFileSystem());
        // Only a.txt fails, with the given errno. b.txt and album must still reach the trash, and
        // the one failure text must carry the system message for that errno.
        fs.failPath(QStringLiteral("/a.txt"), code);
        const ListTrash::Outcome outcome =
            ListTrash::moveToTrash(ListTrash::targets(page, rows), fs);
        QCOMPARE(outcome.failures.size(), 1);
        QVERIFY2(outcome.failures.first().contains(QString::fromLocal8Bit(std::strerror(code))),
                 qPrintable(outcome.failures.first()));
        QVERIFY(QFile::exists(m_folder->filePath(QStringLiteral("a.txt"))));
        QVERIFY(QFile::exists(trashed(QStringLiteral("b.txt"))));
        QVERIFY(QFile::exists(trashed(QStringLiteral("album"))));
        // Only the trashed rows go; a.txt stays listed beside keep.txt, which was never chosen.
        QVERIFY(page.deleteRows(ListTrash::goneRows(page, outcome.trashed)));
        QCOMPARE(listedNames(page), (QStringList{"a.txt", "keep.txt"}));
    }

    // What was listed below a trashed folder went with it: its rows go too, and it is not
    // sent again on its own (that would fail and be reported as a fault).
    void rowsBelowATrashedFolderLeaveTheList()
    {
        CRenamePage page;
        startPage(page, true);
        // Recursive listing shows album and its inside.jpg as separate rows.
        QCOMPARE(listedNames(page),
                 (QStringList{"a.txt", "album", "b.txt", "inside.jpg", "keep.txt"}));
        QList<int> rows;
        for (int row = 0; row < page.rowCount(); ++row) {
            const QString name = page.item(row)->m_strName;
            if (name == u"album" || name == u"inside.jpg")
                rows.append(row);
        }
        const ListTrash::Outcome outcome =
            ListTrash::moveToTrash(ListTrash::targets(page, rows), Platform::realFileSystem());
        QCOMPARE(outcome.failures, QStringList());
        // Only album counts as trashed, because inside.jpg moved with it and is not sent a second
        // time.
        QCOMPARE(outcome.trashed.size(), 1);
        QVERIFY(QFile::exists(trashed(QStringLiteral("album/inside.jpg"))));
        QVERIFY(page.deleteRows(ListTrash::goneRows(page, outcome.trashed)));
        QCOMPARE(listedNames(page), (QStringList{"a.txt", "b.txt", "keep.txt"}));
    }

    // The list's menu: OK sends the rows' objects to the trash and takes their rows away;
    // Cancel changes nothing.
    void windowAsksThenTrashes_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("trash without the user's OK") << false;
        QTest::newRow("trashed rows stayed listed") << true;
    }

    void windowAsksThenTrashes()
    {
        QFETCH(bool, confirm);
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.openFolder(m_folder->path());
        window.renamePage()->waitForIdle();
        // This listing holds files only, so album is absent and three rows remain.
        QCOMPARE(window.listModel()->rowCount(), 3); // files only
        QStringList messages;
        RenamePageWidget::Questions questions;
        questions.inform = [&messages](const QString &text) { messages.append(text); };
        window.renamePageWidget()->setQuestions(questions);
        QList<int> rows;
        for (int row = 0; row < window.renamePage()->rowCount(); ++row) {
            const QString name = window.renamePage()->item(row)->m_strName;
            if (name == u"a.txt" || name == u"b.txt")
                rows.append(row);
        }
        QString question;
        // Return accepts the question and Escape declines it. The captured text must give the
        // count of chosen rows.
        answerNextMessageBox(confirm ? Qt::Key_Return : Qt::Key_Escape, &question);
        window.moveRowsToTrash(rows);
        QCOMPARE(question, QStringLiteral("Move these 2 objects to the Trash?"));
        QCOMPARE(QFile::exists(m_folder->filePath(QStringLiteral("a.txt"))), !confirm);
        QCOMPARE(QFile::exists(trashed(QStringLiteral("b.txt"))), confirm);
        // Confirmed: both chosen rows go and keep.txt remains. Declined: all three remain. Neither
        // case informs the user of anything.
        QCOMPARE(window.listModel()->rowCount(), confirm ? 1 : 3);
        QCOMPARE(messages, QStringList());
    }

    // A trash that cannot take the object: the row stays and the user reads why.
    void windowReportsWhatStayed()
    {
        // The trash's folder would have to be made inside a file.
        const QString blocker = m_data->filePath(QStringLiteral("file"));
        touch(blocker);
        // With the data home a plain file, the trash folder cannot be made beneath it, so the move
        // fails with ENOTDIR.
        qputenv("XDG_DATA_HOME", QFile::encodeName(blocker));
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.openFolder(m_folder->path());
        window.renamePage()->waitForIdle();
        QStringList messages;
        RenamePageWidget::Questions questions;
        questions.inform = [&messages](const QString &text) { messages.append(text); };
        window.renamePageWidget()->setQuestions(questions);
        int row = 0;
        // Finds a.txt's row by name, since row order is not fixed.
        while (window.renamePage()->item(row)->m_strName != u"a.txt")
            ++row;
        answerNextMessageBox(Qt::Key_Return);
        window.moveRowsToTrash({row});
        QVERIFY(QFile::exists(m_folder->filePath(QStringLiteral("a.txt"))));
        // The row stays, and exactly one message names the object together with the system's
        // reason.
        QCOMPARE(window.listModel()->rowCount(), 3);
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().contains(QStringLiteral("a.txt")) &&
                     messages.first().contains(QString::fromLocal8Bit(std::strerror(ENOTDIR))),
                 qPrintable(messages.first()));
    }
};

QTEST_MAIN(tst_ListTrash)
#include "tst_listtrash.moc"
