/*
 * Checks that the new-names dialog lists a rename page's computed names one per line and writes
 * edited lines back as the rows' new names. Each data row builds a wildcard rename over three
 * empty files in a temporary folder, opens the dialog on that page, optionally replaces the editor
 * text, then calls take. The test expects a line count that differs from the row count to be
 * refused with an error and to leave every name unchanged.
 */
#include "app/newnamesdialog.h"

#include "search/renamepage.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class tst_NewNamesDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode points standard paths at test locations, keeping the user's settings out of
        // the run.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        // Exactly three files give the page three rows, which the line-count cases rely on.
        for (const char *name : {"a.txt", "b.txt", "c.txt"}) {
            QFile file(m_dir.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }

    void editedNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QStringList>("names");
        const QStringList computed{"x_a.txt", "x_b.txt", "x_c.txt"};
        // A null text leaves the editor as shown, so the computed names come back unchanged.
        QTest::newRow("shown text taken back unchanged") << QString() << true << computed;
        QTest::newRow("each line a row's name")
            << QString("one\ntwo\nthree") << true << QStringList{"one", "two", "three"};
        // The empty second line keeps b.txt, and the trailing newline is not counted as a fourth
        // line.
        QTest::newRow("empty line keeps the current name")
            << QString("one\n\nthree\n") << true << QStringList{"one", "b.txt", "three"};
        QTest::newRow("a line too few changes nothing") << QString("one\ntwo") << false << computed;
        QTest::newRow("a line too many changes nothing")
            << QString("one\ntwo\nthree\nfour") << false << computed;
    }

    void editedNames()
    {
        QFETCH(QString, text);
        QFETCH(bool, taken);
        QFETCH(QStringList, names);
        CRenamePage page;
        page.setSynchronous(true);
        page.setMethod(CRenamePage::WildCard);
        page.setSearchText(QStringLiteral("*.txt"));
        // The part matched by * fills \1, so a.txt becomes x_a.txt.
        page.setReplaceText(QStringLiteral("x_\\1.txt"));
        page.setCurrentFolder(m_dir.path());
        page.Reload(true);
        QCOMPARE(page.rowCount(), 3);
        NewNamesDialog dialog(page);
        QCOMPARE(dialog.editor()->toPlainText(), QString("x_a.txt\nx_b.txt\nx_c.txt"));
        if (!text.isNull())
            dialog.editor()->setPlainText(text);
        const Result<void> result = dialog.take();
        QCOMPARE(bool(result), taken);
        if (!taken)
            QVERIFY(result.error().message.contains(QStringLiteral("lines for 3 rows")));
        QStringList after;
        for (int r = 0; r < page.rowCount(); ++r)
            after.append(page.newName(r));
        // Refused edits are expected to leave the computed names in place.
        QCOMPARE(after, names);
    }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(tst_NewNamesDialog)
#include "tst_newnamesdialog.moc"
