/*
 * Tests the undo log. Its exact on-disk form is a UTF-16 little-endian byte order mark, a title
 * line, a description line, one record per rename or created folder, and a completion line, with
 * CRLF between lines. The tests also cover how parse reads logs that were completed, interrupted
 * or damaged, how description and record lines are split back into fields, and how an undo run
 * uses the log. Logs are written through UndoLog's create, writeHeader, append and close calls in
 * that order, then read back as bytes or parsed. The last test runs UndoRun on a real folder
 * through a file system wrapper that can refuse chosen moves, and checks which records stay in the
 * log for a second try.
 */
#include "engine/undolog.h"
#include "engine/undorun.h"

#include "core/platform/realfilesystem.h"
#include "support/faultyfilesystem.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Writes each UTF-16 code unit low byte first, with no byte order mark, so tests can build
// expected file bytes; surrogates are copied as single units.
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
    // Gives empty bytes when the file cannot be opened, which a comparison then shows as a
    // mismatch.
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
    void recordInFolderAsJoinedPaths_data();
    void recordInFolderAsJoinedPaths();
    void parse_data();
    void parse();
    void completeOnClose();
    void splitDescription_data();
    void splitDescription();
    void splitRecord_data();
    void splitRecord();
    void discardPutsTheOlderLogBack();
    void undoKeepsWhatItCouldNotRestore_data();
    void undoKeepsWhatItCouldNotRestore();
};

void tst_UndoLog::writesByteExact()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rename.log"));
    {
        UndoLog log;
        QVERIFY(log.create(path));
        // The line break inside the description is written as a space, as the expected bytes show,
        // so the description stays one line.
        QVERIFY(log.writeHeader(QStringLiteral("01/02/2026 10:11:12,/home/u,*.jpg,x\ny")));
        // A folder record is the path with a slash added at the end, which is how readers tell it
        // from a rename record.
        QVERIFY(log.appendFolderRecord(QStringLiteral("/home/u/new")));
        // The old and new paths are joined with a comma although the old name holds one;
        // splitRecord has to take them apart again.
        QVERIFY(log.appendRecord(QStringLiteral("/home/u/a,b.jpg"),
                                 QStringLiteral("/home/u/new/c%d.jpg")));
        QVERIFY(log.appendCompletion());
        QVERIFY(log.close());
    }
    // The file starts with the UTF-16 little-endian byte order mark, and the completion line has
    // no CRLF after it.
    QByteArray expected("\xFF\xFE", 2);
    expected += utf16(QStringLiteral("This file is used to UNDO, and Error recovery.\r\n"
                                     "01/02/2026 10:11:12,/home/u,*.jpg,x y\r\n"
                                     "/home/u/new/\r\n"
                                     "/home/u/a,b.jpg,/home/u/new/c%d.jpg\r\n"
                                     "Rename Completed Successfully!"));
    QCOMPARE(readAll(path), expected);
    // A log ending in the completion line is not interrupted.
    QVERIFY(!UndoLog::isInterrupted(path));
}

void tst_UndoLog::recordInFolderAsJoinedPaths_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("record");
    QTest::newRow("a folder") << QStringLiteral("/home/u") << QStringLiteral("a.jpg")
                              << QStringLiteral("b.jpg")
                              << QStringLiteral("/home/u/a.jpg,/home/u/b.jpg");
    // Joining / with a name gives /a, not //a.
    QTest::newRow("the root gets no second slash")
        << QStringLiteral("/") << QStringLiteral("a") << QStringLiteral("b")
        << QStringLiteral("/a,/b");
    QTest::newRow("names holding commas and non-ASCII")
        << QStringLiteral("/d/\u00e9t\u00e9") << QStringLiteral("a,b") << QStringLiteral("\u4e2d,c")
        << QStringLiteral("/d/\u00e9t\u00e9/a,b,/d/\u00e9t\u00e9/\u4e2d,c");
}

void tst_UndoLog::recordInFolderAsJoinedPaths()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, newName);
    QFETCH(QString, record);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rename.log"));
    {
        UndoLog log;
        QVERIFY(log.create(path));
        QVERIFY(log.writeHeader(QStringLiteral("h")));
        QVERIFY(log.appendRecordInFolder(folder, name, newName));
        QVERIFY(log.appendCompletion());
        QVERIFY(log.close());
    }
    QByteArray expected("\xFF\xFE", 2);
    expected += utf16(UndoLog::titleText() + QStringLiteral("\r\nh\r\n") + record +
                      QStringLiteral("\r\n") + UndoLog::completionText());
    QCOMPARE(readAll(path), expected);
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
        // The log is never closed or completed, as if the run stopped here.
        QVERIFY(log.appendRecord(odd, QStringLiteral("/d/new")));
    }
    const UndoLog::Contents c = UndoLog::parse(readAll(path));
    // The lone CR stays inside the name, since only CR followed by LF ends a line.
    QCOMPARE(c.records, QStringList{odd + QStringLiteral(",/d/new")});
    QVERIFY(!c.complete);
    QVERIFY(UndoLog::isInterrupted(path));
}

void tst_UndoLog::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<bool>("complete");
    // parse takes the first line as the title and the second as the description; the rest are
    // records.
    const QString head = QStringLiteral("title\r\ndesc\r\n");
    QTest::newRow("header only") << head << QStringList() << true;
    QTest::newRow("interrupted") << head + "/a,/b\r\n/c,/d\r\n"
                                 << QStringList{"/a,/b", "/c,/d"} << false;
    QTest::newRow("interrupted without last line end")
        << head + "/a,/b\r\n/c,/d" << QStringList{"/a,/b", "/c,/d"} << false;
    QTest::newRow("completed") << head + "/a,/b\r\nRename Completed Successfully!"
                               << QStringList{"/a,/b"} << true;
    // An empty line before the completion line is kept as an empty record; completeOnClose writes
    // this shape.
    QTest::newRow("completed on close after errors")
        << head + "/a,/b\r\n\r\nRename Completed Successfully!" << QStringList{"/a,/b", ""} << true;
    // A second completion line is neither a record nor a change to the result.
    QTest::newRow("completed twice") << head + "/a,/b\r\nRename Completed Successfully!\r\n"
                                               "Rename Completed Successfully!"
                                     << QStringList{"/a,/b"} << true;
    // Records after the first completion line make the log incomplete and are not returned.
    QTest::newRow("records after completion are not undone")
        << head + "/a,/b\r\nRename Completed Successfully!\r\n/c,/d" << QStringList{"/a,/b"}
        << false;
    // NUL characters after the last line end are dropped instead of being read as a record.
    QTest::newRow("zeros after a power cut")
        << head + "/a,/b\r\n" + QString(8, QChar(0)) << QStringList{"/a,/b"} << false;
    // Only CRLF ends a record, so the LF stays inside it.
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
    // With no log at path it reports success and creates nothing.
    QVERIFY(UndoLog::completeOnClose(path)); // no log: nothing happens
    QVERIFY(!QFile::exists(path));
    writeAll(path, QByteArray("\xFF\xFE", 2) + utf16(QStringLiteral("t\r\nd\r\n/a,/b\r\n")));
    QVERIFY(UndoLog::isInterrupted(path));
    // It appends an empty line and the completion line, so the records gain one empty entry.
    QVERIFY(UndoLog::completeOnClose(path));
    QVERIFY(!UndoLog::isInterrupted(path));
    QCOMPARE(UndoLog::parse(readAll(path)).records, (QStringList{"/a,/b", ""}));
}

void tst_UndoLog::splitDescription_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("four fields") << "d,/f,s,r" << QStringList{"d", "/f", "s", "r"};
    // Only the first three commas split; the replace field keeps any more.
    QTest::newRow("commas in the last field") << "d,/f,s,r,x" << QStringList{"d", "/f", "s", "r,x"};
    // With three fields the third becomes search and replace stays empty.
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
    // Candidate splits fall at commas followed by a slash: here /d/x,/y with /d/x,/z, or /d/x with
    // /y,/d/x,/z. The split whose target exists on disk wins.
    QTest::newRow("name ending in comma, target exists")
        << "/d/x,/y,/d/x,/z" << QStringList{"/d/x,/z"} << "/d/x,/y"
        << "/d/x,/z" << false;
    QTest::newRow("name ending in comma, other split exists")
        << "/d/x,/y,/d/x,/z" << QStringList{"/y,/d/x,/z"} << "/d/x"
        << "/y,/d/x,/z" << false;
    // Both /b,/c and /c exist, so the targets do not decide; /a,/b also exists, so that split's
    // former name is taken and /a wins.
    QTest::newRow("ambiguous, source taken decides")
        << "/a,/b,/c" << QStringList{"/b,/c", "/c", "/a,/b"} << "/a"
        << "/b,/c" << false;
    // With neither target on disk the record is refused, not guessed.
    QTest::newRow("ambiguous and nothing decides") << "/a,/b,/c" << QStringList() << "-"
                                                   << "" << false;
    // A trailing slash marks a created folder: no source, and the target without the slash.
    QTest::newRow("created folder") << "/d/new/" << QStringList() << ""
                                    << "/d/new" << true;
    QTest::newRow("created folder with comma") << "/d/a,/b/" << QStringList() << ""
                                               << "/d/a,/b" << true;
    // No part starts with a slash, so no split is possible.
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
    // The lambda stands for the file system: a path exists only if it is in onDisk.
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

void tst_UndoLog::discardPutsTheOlderLogBack()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Rename.log"));
    {
        UndoLog log;
        QVERIFY(log.create(path));
        QVERIFY(log.writeHeader(QStringLiteral("first")));
        QVERIFY(log.appendRecord(QStringLiteral("/a"), QStringLiteral("/b")));
        QVERIFY(log.close());
    }
    const QByteArray first = readAll(path);
    {
        UndoLog log;
        // create runs over an existing log; discard must give back the earlier log byte for byte.
        QVERIFY(log.create(path));
        QVERIFY(log.writeHeader(QStringLiteral("second")));
        QVERIFY(log.discard());
    }
    QCOMPARE(readAll(path), first);
    {
        UndoLog log;
        QVERIFY(log.create(path));
        QVERIFY(log.writeHeader(QStringLiteral("third")));
        QVERIFY(log.close());
    }
    QCOMPARE(UndoLog::parse(readAll(path)).description, QStringLiteral("third"));
    // No side copy of an earlier log is left in the folder after create, discard and close.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"Rename.log"});
}

void tst_UndoLog::undoKeepsWhatItCouldNotRestore_data()
{
    QTest::addColumn<QStringList>("files");   // on disk before the undo ("n/" a folder)
    QTest::addColumn<QStringList>("records"); // relative paths; "/" made absolute below
    QTest::addColumn<QString>("refused");     // moves of this name fail with EACCES
    QTest::addColumn<QStringList>("kept");    // records left in the log (none: log deleted)
    QTest::addColumn<int>("failures");
    QTest::addColumn<QStringList>("afterRetry"); // on disk after a second undo without faults

    // b no longer exists, so undoing a,b has nothing to do and counts as done; c goes back to d.
    // With no failures the log is deleted.
    QTest::newRow("object gone counts as done") << QStringList{"c"} << QStringList{"a,b", "d,c"}
                                                << QString() << QStringList() << 0 << QStringList();
    // a is occupied, so b cannot go back and that record stays; c,e is undone. With a still taken,
    // no retry is checked.
    QTest::newRow("former name taken is kept for another try")
        << QStringList{"a", "b", "e"} << QStringList{"a,b", "c,e"} << QString()
        << QStringList{"a,b"} << 1 << QStringList();
    // The move of b fails once with EACCES; the retry, without faults, renames b to a, leaving a
    // and c.
    QTest::newRow("refused move is kept for another try")
        << QStringList{"b", "e"} << QStringList{"a,b", "c,e"} << "/b" << QStringList{"a,b"} << 1
        << QStringList{"a", "c"};
    // The refused move leaves b inside n, so n cannot be removed and both records stay; the retry
    // moves b to a and then removes n.
    QTest::newRow("created folder stays with the record inside it")
        << QStringList{"n/", "n/b"} << QStringList{"n/", "a,n/b"} << "/n/b"
        << QStringList{"n/", "a,n/b"} << 1 << QStringList{"a"};
    // n holds a file the log does not mention; the undo must not count n as a failure, and the log
    // is deleted.
    QTest::newRow("folder holding other objects alone is only named")
        << QStringList{"n/", "n/other"} << QStringList{"n/"} << QString() << QStringList() << 0
        << QStringList();
}

void tst_UndoLog::undoKeepsWhatItCouldNotRestore()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, records);
    QFETCH(QString, refused);
    QFETCH(QStringList, kept);
    QFETCH(int, failures);
    QFETCH(QStringList, afterRetry);

    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("t"));
    QVERIFY(QDir().mkdir(root));
    for (const QString &f : files) {
        if (f.endsWith(u'/')) {
            QVERIFY(QDir().mkdir(root + u'/' + f));
        } else {
            QFile file(root + u'/' + f);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }
    // Splits on every comma and prefixes each part with the test root, so record names in the data
    // must not hold commas.
    const auto absolute = [&](const QStringList &lines) {
        QStringList out;
        for (const QString &line : lines) {
            QStringList parts = line.split(u',');
            for (QString &part : parts)
                part = root + u'/' + part;
            out.append(parts.join(u','));
        }
        return out;
    };
    const QString path = dir.filePath(QStringLiteral("Rename.log"));
    {
        UndoLog log;
        QVERIFY(log.create(path));
        QVERIFY(log.writeHeader(QStringLiteral("d,f,s,r")));
        for (const QString &record : absolute(records)) {
            // After the paths are made absolute, a trailing slash marks a folder record; other
            // records split at the first comma, which works here because no data name has a comma.
            if (record.endsWith(u'/'))
                QVERIFY(log.appendFolderRecord(record.chopped(1)));
            else
                QVERIFY(log.appendRecord(record.section(u',', 0, 0), record.section(u',', 1)));
        }
        // The log is completed, so the undo works from a finished run.
        QVERIFY(log.appendCompletion());
    }
    Platform::RealFileSystem real;
    Platform::FaultyFileSystem fs(real);
    if (!refused.isEmpty())
        fs.addFault({0, refused, Platform::FaultyFileSystem::Call::Move, EACCES, -1});
    const UndoRun::Report report = UndoRun(fs).run(path);
    QCOMPARE(report.failures.size(), failures);
    QCOMPARE(report.logKept, !kept.isEmpty());
    // The summary is exactly Undo Completed. when, and only when, nothing failed.
    QCOMPARE(report.text() == QStringLiteral("Undo Completed."), failures == 0);
    if (kept.isEmpty()) {
        QVERIFY(!QFile::exists(path));
        return;
    }
    // A kept log holds only the records still to undo, with the original description and a
    // completion line.
    const UndoLog::Contents contents = UndoLog::parse(readAll(path));
    QCOMPARE(contents.records, absolute(kept));
    QCOMPARE(contents.description, QStringLiteral("d,f,s,r"));
    QVERIFY(contents.complete);
    if (afterRetry.isEmpty())
        return;
    // The second run uses the real file system directly, so no move is refused and the kept log
    // must undo fully and be deleted.
    const UndoRun::Report retry = UndoRun(real).run(path);
    QVERIFY2(retry.failures.isEmpty(), qPrintable(retry.failures.join(u'\n')));
    QVERIFY(!QFile::exists(path));
    // entryList sorts by name, so the expected list is given in that order.
    QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), afterRetry);
}

QTEST_GUILESS_MAIN(tst_UndoLog)
#include "tst_undolog.moc"
