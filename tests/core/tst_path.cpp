/*
 * Table-driven tests for Path. split checks that folderOf and nameOf break a path into its folder
 * and last entry, and that folderView and nameView give the same text. join checks that joining a
 * folder and a name puts exactly one slash between them. Each test slot reads the columns of its
 * matching _data slot with QFETCH.
 */
#include "core/path.h"

#include <QTest>

class tst_Path : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void split_data();
    void split();
    void join_data();
    void join();
};

void tst_Path::split_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::newRow("nested") << "/a/b/c.txt"
                            << "/a/b"
                            << "c.txt";
    // Splitting "/c.txt" must not cut the folder down to an empty string; the root stays "/".
    QTest::newRow("top-level entry keeps the root") << "/c.txt"
                                                    << "/"
                                                    << "c.txt";
    // A path with no slash is treated as an entry of the root, so folderOf yields "/" and not an
    // empty string.
    QTest::newRow("bare name lies in the root") << "c.txt"
                                                << "/"
                                                << "c.txt";
    QTest::newRow("name with no dot") << "/a/Makefile"
                                      << "/a"
                                      << "Makefile";
}

void tst_Path::split()
{
    // QFETCH names and types must match the addColumn calls in split_data, or the test aborts when
    // it runs.
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QCOMPARE(Path::folderOf(path), folder);
    QCOMPARE(Path::nameOf(path), name);
    // The views agree with the copies.
    QCOMPARE(Path::folderView(path).toString(), folder);
    QCOMPARE(Path::nameView(path).toString(), name);
}

void tst_Path::join_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::newRow("plain") << "/a"
                           << "b"
                           << "/a/b";
    // A folder that already ends in a slash, including the root itself, gets no second separator:
    // "/" plus "b" gives "/b", not "//b".
    QTest::newRow("root is not doubled") << "/"
                                         << "b"
                                         << "/b";
    QTest::newRow("trailing slash is not doubled") << "/a/"
                                                   << "b"
                                                   << "/a/b";
}

void tst_Path::join()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, path);
    QCOMPARE(Path::join(folder, name), path);
}

// Runs the slots without a GUI application object; the moc include below supplies the meta-object
// code for this file's Q_OBJECT class.
QTEST_GUILESS_MAIN(tst_Path)
#include "tst_path.moc"
