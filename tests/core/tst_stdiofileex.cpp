/*
 * Tests CStdioFileEx, which writes and reads lines of text as UTF-16 little endian, UTF-8 or a
 * given code page, chosen by typeUnicode and SetCodePage before Open. The write tests check that a
 * byte order mark is written once at the start of a new file and not when appending. The read
 * tests check how the mark is detected, how lines are split and decoded, and that seeking back to
 * the start skips the mark again. Each test uses a new file from path() in one temporary
 * directory, prepared or read back with QFile.
 */
#include "core/stdiofileex.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_StdioFileEx : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_count = 0;

    // A new name on every call keeps the tests from reading one another's files.
    QString path() { return m_dir.filePath(QStringLiteral("t%1.txt").arg(++m_count)); }
    static QByteArray read(const QString &p)
    {
        QFile f(p);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    // Returns the path, so a test can write a file and pass it to Open in one expression.
    static QString write(const QString &p, const QByteArray &bytes)
    {
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return p;
    }

private Q_SLOTS:
    void writeMarks_data()
    {
        QTest::addColumn<unsigned>("flags");
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QByteArray>("expected");
        const unsigned create = CStdioFileEx::modeCreate | CStdioFileEx::modeWrite;
        // UTF-16 output: the mark, then é, CR, LF and x as two-byte little-endian units; the
        // second WriteString does not repeat the mark.
        QTest::newRow("unicode gets FF FE once") << (create | CStdioFileEx::typeUnicode) << -1
                                                 << QByteArray("\xFF\xFE\xE9\0\r\0\n\0x\0", 10);
        // Code page 65001 writes a UTF-8 mark before the first text only.
        QTest::newRow("utf-8 gets EF BB BF once")
            << create << 65001 << QByteArray("\xEF\xBB\xBF\xC3\xA9\r\nx");
        // With no code page and no typeUnicode, the text is written as UTF-8 without a mark.
        QTest::newRow("ansi: no mark, UTF-8") << create << -1 << QByteArray("\xC3\xA9\r\nx");
        // Code page 1252 stores é as a single byte.
        QTest::newRow("code page 1252") << create << 1252 << QByteArray("\xE9\r\nx");
    }
    void writeMarks()
    {
        QFETCH(unsigned, flags);
        QFETCH(int, codePage);
        QFETCH(QByteArray, expected);
        const QString p = path();
        CStdioFileEx file;
        file.SetCodePage(codePage);
        QVERIFY(file.Open(p, flags));
        // The \r\n is written as given; the expected bytes show no further change to line ends.
        QVERIFY(file.WriteString(QStringLiteral("\u00e9\r\n")));
        QVERIFY(file.WriteString(QStringLiteral("x")));
        file.Close();
        QCOMPARE(read(p), expected);
    }

    void substitute()
    {
        const QString p = path();
        CStdioFileEx file;
        file.SetCodePage(1252);
        QVERIFY(file.Open(p, CStdioFileEx::modeCreate | CStdioFileEx::modeWrite));
        // A character that code page 1252 cannot hold is written as '#'.
        QVERIFY(file.WriteString(QStringLiteral("a\u4e2db")));
        file.Close();
        QCOMPARE(read(p), QByteArray("a#b"));
    }

    void appendWritesNoMark()
    {
        // The file already starts with a mark and one unit; modeNoTruncate keeps that content when
        // it is opened.
        const QString p = write(path(), QByteArray("\xFF\xFE"
                                                   "a\0",
                                                   4));
        CStdioFileEx file;
        QVERIFY(file.Open(p, CStdioFileEx::modeWrite | CStdioFileEx::modeCreate |
                                 CStdioFileEx::modeNoTruncate | CStdioFileEx::typeUnicode));
        QVERIFY(file.Seek(0, SEEK_END));
        // Writing after a seek to the end adds only the new unit, not a second mark.
        QVERIFY(file.WriteString(QStringLiteral("b")));
        file.Close();
        QCOMPARE(read(p), QByteArray("\xFF\xFE"
                                     "a\0b\0",
                                     6));
    }

    void readLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("codePage");
        QTest::addColumn<QStringList>("lines");
        // The FF FE mark selects UTF-16 even with no code page set, and CR LF ends a line.
        QTest::newRow("unicode detected by mark")
            << QByteArray("\xFF\xFE"
                          "a\0\r\0\n\0\xE9\0",
                          10)
            << -1 << QStringList{"a", QStringLiteral("\u00e9")};
        // Only a mark at the very start of the file is skipped; the same bytes at the start of the
        // second line stay in the text as U+FEFF.
        QTest::newRow("utf-8 mark skipped once")
            << QByteArray("\xEF\xBB\xBFone\n\xEF\xBB\xBFtwo\n") << 65001
            << QStringList{"one", QStringLiteral("\uFEFFtwo")};
        // With no code page, valid UTF-8 is decoded as UTF-8; the next row shows that bytes that
        // are not valid UTF-8 fall back to a one-byte decoding and give the same text.
        QTest::newRow("ansi utf-8 line")
            << QByteArray("caf\xC3\xA9\r\n") << -1 << QStringList{QStringLiteral("caf\u00e9")};
        QTest::newRow("ansi legacy line")
            << QByteArray("caf\xE9\r\n") << -1 << QStringList{QStringLiteral("caf\u00e9")};
        QTest::newRow("code page 1252")
            << QByteArray("\x80\n") << 1252 << QStringList{QStringLiteral("\u20ac")};
        // Only the single CR right before LF is removed; an earlier CR stays in the line.
        QTest::newRow("only one CR dropped")
            << QByteArray("a\r\r\nb") << -1 << QStringList{"a\r", "b"};
        // Code page 65001 with no mark in the file skips nothing.
        QTest::newRow("no mark: nothing skipped")
            << QByteArray("abc\n") << 65001 << QStringList{"abc"};
        // A trailing odd byte cannot form a UTF-16 unit and is dropped.
        QTest::newRow("unicode odd byte dropped") << QByteArray("\xFF\xFE"
                                                                "a\0b",
                                                                5)
                                                  << -1 << QStringList{"a"};
        // A lone FF is too short to be a mark and is read as one byte of text.
        QTest::newRow("half a mark")
            << QByteArray("\xFF") << -1 << QStringList{QStringLiteral("\u00ff")};
        // NUL bytes do not end a line.
        QTest::newRow("NUL bytes")
            << QByteArray("a\0b\n", 4) << -1 << QStringList{QString::fromUtf8("a\0b", 3)};
        QTest::newRow("empty file") << QByteArray() << -1 << QStringList{};
        // A 1 MiB line comes back whole, followed by a last line that has no line break.
        QTest::newRow("1 MB line")
            << QByteArray(1 << 20, 'x') + "\ny" << -1 << QStringList{QString(1 << 20, u'x'), "y"};
    }
    void readLines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, codePage);
        QFETCH(QStringList, lines);
        CStdioFileEx file;
        file.SetCodePage(codePage);
        QVERIFY(file.Open(write(path(), bytes), CStdioFileEx::modeRead));
        QStringList got;
        QString line;
        while (file.ReadString(line))
            got.append(line);
        // When ReadString returns false at the end of the file, it also leaves the line empty.
        QVERIFY(line.isEmpty());
        QCOMPARE(got, lines);
    }

    void seekToStartSkipsMarkAgain()
    {
        CStdioFileEx file;
        QVERIFY(file.Open(write(path(), QByteArray("\xFF\xFE"
                                                   "a\0\n\0b\0",
                                                   8)),
                          CStdioFileEx::modeRead));
        QString line;
        QVERIFY(file.ReadString(line));
        QVERIFY(file.ReadString(line));
        QCOMPARE(line, QStringLiteral("b"));
        // Seek(0) returns to the start, and the next read skips the mark again instead of
        // returning it as text.
        QVERIFY(file.Seek(0));
        QVERIFY(file.ReadString(line));
        QCOMPARE(line, QStringLiteral("a"));
    }

    void openFailure()
    {
        CStdioFileEx file;
        const Result<void> r =
            file.Open(m_dir.filePath(QStringLiteral("missing")), CStdioFileEx::modeRead);
        QVERIFY(!r);
        // The failure carries the errno value, and a file that failed to open reads nothing.
        QCOMPARE(r.error().code, ENOENT);
        QString line;
        QVERIFY(!file.ReadString(line));
    }
};

QTEST_GUILESS_MAIN(tst_StdioFileEx)
#include "tst_stdiofileex.moc"
