#include "engine/undolog.h"
#include "engine/undorun.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray utf16(const QString &text)
{
    QByteArray out;
    for (const QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

class tst_UndoLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesByteExact();
    void keepsEscapedBytes();
    void parse_data();
    void parse();
    void completeOnClose();
    void splitDescription_data();
    void splitDescription();
    void splitRecord_data();
    void splitRecord();
};

void tst_UndoLog::writesByteExact()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rename.log"));
    {
        UndoLog log;
        QVERIFY(log.create(path));
        QVERIFY(log.writeHeader(QStringLiteral("01/02/2026 10:11:12,/home/u,*.jpg,x\ny")));
        QVERIFY(log.appendFolderRecord(QStringLiteral("/home/u/new")));
        QVERIFY(log.appendRecord(QStringLiteral("/home/u/a,b.jpg"),
                                 QStringLiteral("/home/u/new/c%d.jpg")));
        QVERIFY(log.appendCompletion());
        QVERIFY(log.close());
    }
    QByteArray expected("\xFF\xFE", 2);
    expected += utf16(QStringLiteral("This file is used to UNDO, and Error recovery.\r\n"
                                     "01/02/2026 10:11:12,/home/u,*.jpg,x y\r\n"
                                     "/home/u/new/\r\n"
                                     "/home/u/a,b.jpg,/home/u/new/c%d.jpg\r\n"
                                     "Rename Completed Successfully!"));
    QCOMPARE(readAll(path), expected);
    QVERIFY(!UndoLog::isInterrupted(path));
}

void tst_UndoLog::keepsEscapedBytes()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rename.log"));
    // A name whose bytes are not UTF-8 (0xE9 alone) and one with a lone CR.
    const QString odd = QStringLiteral("/d/caf") + QChar(char16_t(0xDCE9)) + QStringLiteral("\r");
    {
        UndoLog log;
        QVERIFY(log.create(path));
        QVERIFY(log.writeHeader(QStringLiteral("h")));
        QVERIFY(log.appendRecord(odd, QStringLiteral("/d/new")));
    }
    const UndoLog::Contents c = UndoLog::parse(readAll(path));
    QCOMPARE(c.records, QStringList{odd + QStringLiteral(",/d/new")});
    QVERIFY(!c.complete);
    QVERIFY(UndoLog::isInterrupted(path));
}

void tst_UndoLog::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<bool>("complete");
    const QString head = QStringLiteral("title\r\ndesc\r\n");
    QTest::newRow("header only") << head << QStringList() << true;
    QTest::newRow("interrupted") << head + "/a,/b\r\n/c,/d\r\n"
                                 << QStringList{"/a,/b", "/c,/d"} << false;
    QTest::newRow("interrupted without last line end")
        << head + "/a,/b\r\n/c,/d" << QStringList{"/a,/b", "/c,/d"} << false;
    QTest::newRow("completed") << head + "/a,/b\r\nRename Completed Successfully!"
                               << QStringList{"/a,/b"} << true;
    QTest::newRow("completed on close after errors")
        << head + "/a,/b\r\n\r\nRename Completed Successfully!" << QStringList{"/a,/b", ""} << true;
    QTest::newRow("completed twice") << head + "/a,/b\r\nRename Completed Successfully!\r\n"
                                               "Rename Completed Successfully!"
                                     << QStringList{"/a,/b"} << true;
    QTest::newRow("records after completion are not undone")
        << head + "/a,/b\r\nRename Completed Successfully!\r\n/c,/d" << QStringList{"/a,/b"}
        << false;
    QTest::newRow("zeros after a power cut")
        << head + "/a,/b\r\n" + QString(8, QChar(0)) << QStringList{"/a,/b"} << false;
    QTest::newRow("lone LF is no line end") << head + "/a\n,/b\r\n"
                                            << QStringList{"/a\n,/b"} << false;
}

void tst_UndoLog::parse()
{
    QFETCH(QString, text);
    QFETCH(QStringList, records);
    QFETCH(bool, complete);
    const UndoLog::Contents c = UndoLog::parse(QByteArray("\xFF\xFE", 2) + utf16(text));
    QCOMPARE(c.title, QStringLiteral("title"));
    QCOMPARE(c.description, QStringLiteral("desc"));
    QCOMPARE(c.records, records);
    QCOMPARE(c.complete, complete);
}

void tst_UndoLog::completeOnClose()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rename.log"));
    QVERIFY(UndoLog::completeOnClose(path)); // no log: nothing happens
    QVERIFY(!QFile::exists(path));
    writeAll(path, QByteArray("\xFF\xFE", 2) + utf16(QStringLiteral("t\r\nd\r\n/a,/b\r\n")));
    QVERIFY(UndoLog::isInterrupted(path));
    QVERIFY(UndoLog::completeOnClose(path));
    QVERIFY(!UndoLog::isInterrupted(path));
    QCOMPARE(UndoLog::parse(readAll(path)).records, (QStringList{"/a,/b", ""}));
}

void tst_UndoLog::splitDescription_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("four fields") << "d,/f,s,r" << QStringList{"d", "/f", "s", "r"};
    QTest::newRow("commas in the last field") << "d,/f,s,r,x" << QStringList{"d", "/f", "s", "r,x"};
    QTest::newRow("base page: three fields") << "d,/f,r" << QStringList{"d", "/f", "r", ""};
    QTest::newRow("no comma") << "d" << QStringList{"d", "", "", ""};
}

void tst_UndoLog::splitDescription()
{
    QFETCH(QString, line);
    QFETCH(QStringList, fields);
    const UndoLog::Description d = UndoLog::splitDescription(line);
    QCOMPARE((QStringList{d.date, d.folder, d.search, d.replace}), fields);
}

void tst_UndoLog::splitRecord_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("onDisk");
    QTest::addColumn<QString>("source"); // "-" = refused
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("folder");
    QTest::newRow("plain") << "/d/a,/d/b" << QStringList() << "/d/a"
                           << "/d/b" << false;
    QTest::newRow("comma inside a name") << "/d/a,b,/d/c,d" << QStringList() << "/d/a,b"
                                         << "/d/c,d" << false;
    QTest::newRow("name ending in comma, target exists")
        << "/d/x,/y,/d/x,/z" << QStringList{"/d/x,/z"} << "/d/x,/y"
        << "/d/x,/z" << false;
    QTest::newRow("name ending in comma, other split exists")
        << "/d/x,/y,/d/x,/z" << QStringList{"/y,/d/x,/z"} << "/d/x"
        << "/y,/d/x,/z" << false;
    QTest::newRow("ambiguous, source taken decides")
        << "/a,/b,/c" << QStringList{"/b,/c", "/c", "/a,/b"} << "/a"
        << "/b,/c" << false;
    QTest::newRow("ambiguous and nothing decides") << "/a,/b,/c" << QStringList() << "-"
                                                   << "" << false;
    QTest::newRow("created folder") << "/d/new/" << QStringList() << ""
                                    << "/d/new" << true;
    QTest::newRow("created folder with comma") << "/d/a,/b/" << QStringList() << ""
                                               << "/d/a,/b" << true;
    QTest::newRow("relative garbage") << "a,b" << QStringList() << "-"
                                      << "" << false;
    QTest::newRow("root folder record") << "/" << QStringList() << "-"
                                        << "" << false;
}

void tst_UndoLog::splitRecord()
{
    QFETCH(QString, line);
    QFETCH(QStringList, onDisk);
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(bool, folder);
    const QSet<QString> disk(onDisk.cbegin(), onDisk.cend());
    const auto r = UndoRun::splitRecord(line, [&](const QString &p) { return disk.contains(p); });
    if (source == u"-") {
        QVERIFY(!r);
        return;
    }
    QVERIFY(r);
    QCOMPARE(r->source, source);
    QCOMPARE(r->target, target);
    QCOMPARE(r->folder, folder);
}

QTEST_GUILESS_MAIN(tst_UndoLog)
#include "tst_undolog.moc"
