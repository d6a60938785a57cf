/*
 * Checks the JSON form of a saved plan. A plan written by toJson must read back through fromJson
 * with its mode, its text and its 64-bit fields intact. A set of broken byte strings must be
 * refused, and text laid out in another writer's style must be accepted. changedRows must find the
 * rows whose stored file status no longer matches the disk. The bad inputs are made by editing the
 * bytes of one good plan, so they depend on how toJson spaces and orders its output; the last test
 * builds rows from real files in a temporary folder and then changes those files behind the plan's
 * back.
 */
#include "engine/savedplan.h"

#include "core/filename.h"
#include "core/platform/realfilesystem.h"

#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds one row with fixed status values; parent -1 marks a row with no parent, and tests that
// compare against the disk overwrite the status fields with real ones.
SavedPlan::Row row(const QString &base, const QString &name, const QString &newName,
                   int parent = -1, const QString &subPath = QString(), bool folder = false)
{
    SavedPlan::Row r;
    r.entry.name = name;
    r.entry.newName = newName;
    r.entry.baseFolder = base;
    r.entry.subPath = subPath;
    r.entry.parent = parent;
    r.entry.folder = folder;
    r.size = 18446744073709551615ull; // beyond a double's exact integers
    // Also kept outside what a double holds exactly, so a reader that parsed it as a
    // floating-point number would give a different inode back.
    r.inode = 9007199254740993ull;
    r.device = 66306;
    r.modifiedSeconds = 1700000000;
    r.modifiedNanoseconds = 123456789;
    return r;
}

} // namespace

class tst_SavedPlan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip();
    void refusesBadPlans_data();
    void refusesBadPlans();
    void readsWhatOtherWritersWrite();
    void changedSourcesAreFound();
};

void tst_SavedPlan::roundTrip()
{
    SavedPlan plan;
    plan.mode = OperationMode::Move;
    plan.destination = QStringLiteral("/dest");
    plan.folder = QStringLiteral("/d");
    // A quote, a question mark and a backslash make the writer's escaping of the replace text part
    // of the round trip.
    plan.replace = QStringLiteral("x\"?\\");
    // A lone surrogate, which cannot be encoded as UTF-8, then a non-ASCII letter and a tab: the
    // writer has to escape all three and the reader turn them back into the same code units.
    const QString notUtf8 = QStringLiteral("a") + QChar(0xdcff) + QStringLiteral("\u00e9\t");
    // The second row names the first as its parent by index 0, has a subPath ending in a slash and
    // a line break in its new name.
    plan.rows = {row("/d", "f", "F", -1, QString(), true), row("/d", notUtf8, "g\n", 0, "f/x/")};
    const Result<SavedPlan> back = SavedPlan::fromJson(plan.toJson());
    QVERIFY2(back, back ? "" : qPrintable(back.error().message));
    QCOMPARE(back->mode, OperationMode::Move);
    QCOMPARE(back->destination, plan.destination);
    QCOMPARE(back->replace, plan.replace);
    QCOMPARE(back->rows.size(), 2);
    const SavedPlan::Row &r = back->rows[1];
    QCOMPARE(r.entry.name, notUtf8);
    QCOMPARE(r.entry.newName, QStringLiteral("g\n"));
    QCOMPARE(r.entry.parent, 0);
    QCOMPARE(r.entry.subPath, QStringLiteral("f/x/"));
    // These compare exact 64-bit values, which would drift if they passed through a double.
    QCOMPARE(r.size, plan.rows[1].size);
    QCOMPARE(r.inode, plan.rows[1].inode);
    QCOMPARE(r.modifiedNanoseconds, plan.rows[1].modifiedNanoseconds);
}

void tst_SavedPlan::refusesBadPlans_data()
{
    QTest::addColumn<QByteArray>("bytes");
    SavedPlan plan;
    plan.rows = {row("/d", "a", "b"), row("/d", "c", "d")};
    // Every bad row below edits these bytes, so each pattern has to match text toJson really
    // writes, such as the space after the colon in parent; if a pattern stopped matching, that row
    // would stay a good plan and the test would fail. QByteArray::replace changes every match, so
    // both rows are edited wherever both hold the pattern.
    const QByteArray good = plan.toJson();
    QTest::newRow("truncated") << good.left(good.size() / 2);
    QTest::newRow("UTF-16") << QByteArray("\xFF\xFE{\0}\0", 6);
    QTest::newRow("NUL in a name") << QByteArray(good).replace("\"a\"", QByteArray("\"a\0\"", 4));
    QTest::newRow("not a plan") << QByteArray("[1, 2]");
    // A default plan writes its mode as rename, so this swaps in a mode the reader does not know.
    QTest::newRow("unknown mode") << QByteArray(good).replace("\"rename\"", "\"shred\"");
    // With both names a under the same base folder, the two rows point at one source.
    QTest::newRow("row listed twice") << QByteArray(good).replace("\"c\"", "\"a\"");
    QTest::newRow("name with a slash") << QByteArray(good).replace("\"c\"", "\"x/c\"");
    QTest::newRow("relative folder") << QByteArray(good).replace("\"/d\"", "\"d\"");
    // Both rows get parent 1, so the first names a row that comes after it and the second names
    // itself.
    QTest::newRow("parent after its child")
        << QByteArray(good).replace("\"parent\": -1", "\"parent\": 1");
    // Renaming the key leaves each row without its size, which must be refused rather than read as
    // zero.
    QTest::newRow("size lost") << QByteArray(good).replace("\"size\"", "\"sighs\"");
    QTest::newRow("name not UTF-8") << QByteArray(good).replace("\"a\"", "\"a\xC3\"");
    QTest::newRow("raw line break in a name") << QByteArray(good).replace("\"a\"", "\"a\n\"");
    QTest::newRow("unknown escape") << QByteArray(good).replace("\"a\"", "\"a\\q\"");
    QTest::newRow("short unicode escape") << QByteArray(good).replace("\"a\"", "\"\\u12\"");
    // Trailing whitespace is accepted, as readsWhatOtherWritersWrite shows, but a second value
    // after the plan is not.
    QTest::newRow("text after the plan") << good + "{}";
    QTest::newRow("unknown value nested past any use") << QByteArray(good).replace(
        "\"mode\"", QByteArray(100, '[') + QByteArray(100, ']') + ", \"mode\"");
    // mtime is written as seconds then nanoseconds; dropping the nanoseconds leaves a one-element
    // array.
    QTest::newRow("mtime of one part") << QByteArray(good).replace(", 123456789]", "]");
    // Unlike size, device and inode, which another writer may give as strings, parent has to be a
    // number.
    QTest::newRow("parent as text")
        << QByteArray(good).replace("\"parent\": -1", "\"parent\": \"-1\"");
}

void tst_SavedPlan::readsWhatOtherWritersWrite()
{
    // Another tool may write the plan with other spacing, escapes and keys of its own.
    const QByteArray bytes =
        "\t{ \"comment\" : {\"nested\": [1.5e3, true, null, \"x\"]}, \"vexmoorPlan\":1.0,"
        "\"mode\":\"rename\",\"rows\":[{\"name\":\"\\u00e9\\ud800b\",\"newName\":\"n\xC3\xA9\","
        "\"baseFolder\":\"\\/d\",\"subPath\":\"\",\"parent\":-1,\"size\":\"1\",\"device\":\"2\","
        "\"inode\":\"3\",\"mtime\":[4,5],\"extra\":{}}]}\r\n";
    // The bytes carry unknown keys at both levels, a version written as 1.0, a name in raw UTF-8,
    // an escaped slash, an escaped lone high surrogate and CRLF after the object; all must be
    // accepted and the unknown parts ignored.
    const Result<SavedPlan> plan = SavedPlan::fromJson(bytes);
    QVERIFY2(plan, plan ? "" : qPrintable(plan.error().message));
    QCOMPARE(plan->rows.size(), 1);
    const ExecutionEntry &e = plan->rows[0].entry;
    // The escaped lone surrogate stays one code unit in the name instead of being replaced.
    QCOMPARE(e.name, QStringLiteral("\u00e9") + QChar(0xd800) + u'b');
    QCOMPARE(e.baseFolder, QStringLiteral("/d"));
    QCOMPARE(e.newName, QStringLiteral("n\u00e9"));
    // The second element of mtime is the nanoseconds.
    QCOMPARE(plan->rows[0].modifiedNanoseconds, 5);
    // Without a key of its own for it, a row read in is marked to be processed.
    QVERIFY(e.process);
}

void tst_SavedPlan::refusesBadPlans()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!SavedPlan::fromJson(bytes));
}

void tst_SavedPlan::changedSourcesAreFound()
{
    QTemporaryDir dir;
    Platform::RealFileSystem fs;
    SavedPlan plan;
    // Each file is created empty and its real status copied into its row, so at first every row
    // matches the disk.
    for (const char *name : {"same", "grown", "replaced", "gone"}) {
        const QString path = dir.filePath(QLatin1String(name));
        const int fd = ::open(FileName::encode(path).constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        const Result<Platform::FileStatus> st = fs.status(path);
        QVERIFY(st);
        SavedPlan::Row r = row(dir.path(), QLatin1String(name), QStringLiteral("n"));
        r.size = st->size;
        r.device = st->device;
        r.inode = st->inode;
        r.modifiedSeconds = st->modified.tv_sec;
        r.modifiedNanoseconds = st->modified.tv_nsec;
        plan.rows.append(r);
    }
    // Row 1: the file gains a byte, so its size no longer matches.
    QFile grown(dir.filePath(QStringLiteral("grown")));
    QVERIFY(grown.open(QIODevice::Append));
    grown.write("x");
    grown.close();
    // Another file under the old name: same size, maybe even the same time, another inode.
    const QString keep = dir.filePath(QStringLiteral("keep"));
    // Row 2: a hard link to same is renamed over replaced, so that name now points at a file with
    // the same size but another inode. Linking leaves same with its stored size, inode and
    // modification time, and the test needs row 0 not to be flagged.
    QVERIFY(::link(FileName::encode(dir.filePath(QStringLiteral("same"))).constData(),
                   FileName::encode(keep).constData()) == 0);
    QVERIFY(::unlink(FileName::encode(dir.filePath(QStringLiteral("replaced"))).constData()) == 0);
    QVERIFY(::rename(FileName::encode(keep).constData(),
                     FileName::encode(dir.filePath(QStringLiteral("replaced"))).constData()) == 0);
    // Row 3: the file no longer exists.
    QVERIFY(::unlink(FileName::encode(dir.filePath(QStringLiteral("gone"))).constData()) == 0);
    QList<int> changed;
    // changedRows yields index and reason pairs; only the indices are compared, in row order.
    for (const auto &[index, why] : plan.changedRows(fs))
        changed.append(index);
    QCOMPARE(changed, (QList<int>{1, 2, 3}));
}

QTEST_GUILESS_MAIN(tst_SavedPlan)
#include "tst_savedplan.moc"
