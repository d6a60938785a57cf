/*
 * Checks NameList::read, which turns the bytes of an edited name list into one new name for each
 * listed row. Plain lines are matched to rows by position, while tab-separated lines are matched
 * by current name and, when given, by folder. Each data row gives the input bytes and either the
 * expected names or, when that list is empty, a piece of the message the refusal must carry.
 */
#include "engine/namelist.h"

#include <QTest>

class tst_NameList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void read_data();
    void read();
};

void tst_NameList::read_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected"); // empty: refused
    QTest::addColumn<QString>("error");        // a part of the message

    const QStringList none;
    // Rows: a, b, c in /d and a in /e.
    QTest::newRow("one line per row")
        << QByteArray("w\nx\ny\nz\n") << QStringList{"w", "x", "y", "z"} << QString();
    QTest::newRow("last line without its end, CR LF ends")
        << QByteArray("w\r\nx\r\ny\r\nz") << QStringList{"w", "x", "y", "z"} << QString();
    QTest::newRow("byte-order mark of UTF-8 is dropped")
        << QByteArray("\xEF\xBB\xBFw\nx\ny\nz\n") << QStringList{"w", "x", "y", "z"} << QString();
    QTest::newRow("empty line keeps the row")
        << QByteArray("w\n\ny\nz\n") << QStringList{"w", "", "y", "z"} << QString();
    // The stray byte 0xff comes back as the code unit 0xdcff, so the name can be written back byte
    // for byte.
    QTest::newRow("name that is not UTF-8 keeps its bytes")
        << QByteArray("w\xff\nx\ny\nz\n")
        << QStringList{QStringLiteral("w") + QChar(0xdcff), "x", "y", "z"} << QString();
    // Two lines for four rows is refused, and the message carries both counts.
    QTest::newRow("too few lines (truncated)") << QByteArray("w\nx\n") << none << "2 lines for 4";
    // Forty lines against four rows is ten times too many, so the list is refused because of its
    // line count.
    QTest::newRow("ten times the rows") << QByteArray("n\n").repeated(40) << none << "40 lines";
    QTest::newRow("NUL byte") << QByteArray("w\nx\0\ny\nz\n", 10) << none << "line 2 holds a NUL";
    QTest::newRow("UTF-16 text") << QByteArray("\xFF\xFEw\0\n\0", 6) << none << "UTF-16";
    QTest::newRow("tsv matched by name, others kept")
        << QByteArray("c\tC\nb\tB\n") << QStringList{"", "B", "C", ""} << QString();
    QTest::newRow("tsv escapes as the listing writes them")
        << QByteArray("b\tx\\ty\\\\z\n") << QStringList{"", "x\ty\\z", "", ""} << QString();
    // Name a lies in both /d and /e, so the third column picks the row; every row the file does
    // not name gets an empty new name.
    QTest::newRow("tsv with folders tells same names apart")
        << QByteArray("a\tA1\t/d\na\tA2\t/e\n") << QStringList{"A1", "", "", "A2"} << QString();
    QTest::newRow("tsv name in two folders without a folder")
        << QByteArray("a\tA\n") << none << "several folders";
    QTest::newRow("tsv unknown current name") << QByteArray("q\tQ\n") << none << "no listed row";
    QTest::newRow("tsv row named twice") << QByteArray("b\tX\nb\tY\n") << none << "named twice";
    QTest::newRow("tsv unknown escape") << QByteArray("b\tx\\q\n") << none << "unknown escape";
}

void tst_NameList::read()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    QFETCH(QString, error);

    const QList<NameList::Row> rows{{"a", "/d"}, {"b", "/d"}, {"c", "/d"}, {"a", "/e"}};
    const Result<QStringList> names = NameList::read(bytes, rows);
    if (expected.isEmpty()) {
        QVERIFY(!names);
        QVERIFY2(names.error().message.contains(error), qPrintable(names.error().message));
        return;
    }
    // The failure message is built only when the read failed, because error() is read only on that
    // branch.
    QVERIFY2(names, names ? "" : qPrintable(names.error().message));
    QCOMPARE(*names, expected);
}

QTEST_GUILESS_MAIN(tst_NameList)
#include "tst_namelist.moc"
