/*
 * Tests how FateTable sorts rename, move and copy rows into fates such as unchanged, ok, existing,
 * duplicate, chain, cycle, invalid and creates, using real folders made in a temporary directory.
 * Helpers build the tree from short lines, turn "name>newName" lines into rows, and render each
 * row as its fate plus the indexes of the rows it conflicts with. PosedDisk wraps RealFateDisk to
 * count folder reads and to make a folder act as if it ignores case. The tests compare incremental
 * updates from setNewNames, setSelected and setAllNewNames with a table built from scratch, check
 * that reads stop early, and check rows built from a CRenameBase page by fateRowsOf.
 */
#include "engine/renamebase.h"
#include "engine/renameitem.h"
#include "engine/rowfate.h"

#include "core/filename.h"
#include "core/platform/realfilesystem.h"

#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Platform::RealFileSystem;

namespace {

// Files from lines: "name" a file, "name/" a folder.
void makeTree(const QString &root, const QStringList &lines)
{
    // Lines are handled in order, so a folder line such as "d/" must come before the files inside
    // it, or open fails.
    for (const QString &line : lines) {
        // The whole path is encoded to bytes once, because the POSIX calls below take byte
        // strings.
        const QByteArray path = FileName::encode(root + u'/' + line);
        if (line.endsWith(u'/')) {
            // chopped(1) drops the trailing slash. mkdir fails on an existing path, so a folder
            // listed twice fails the test.
            QCOMPARE(::mkdir(path.chopped(1).constData(), 0755), 0);
            continue;
        }
        // O_EXCL makes a file listed twice fail instead of being reused. QVERIFY returns from the
        // helper, so later lines are skipped.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
}

// The real folders, posed as ignoring case where asked (as exfat does).
class PosedDisk : public FateDisk
{
public:
    // The real disk is built on top of fs, and every fact this class returns comes from it.
    PosedDisk(Platform::FileSystem &fs, bool ignoresCase)
        : m_real(fs)
        , m_ignoresCase(ignoresCase)
    {
    }
    // Every call is counted, even one whose names are then folded, so tests can check how many
    // folders the table reads.
    Folder read(const QString &folder) override
    {
        ++reads;
        Folder facts = m_real.read(folder);
        // The names are folded only when case-ignoring is asked for and the real folder keeps
        // case. The stored names become their case-folded forms, so "B" is recorded as "b" and a
        // lookup must fold its name as well.
        if (m_ignoresCase && !facts.ignoresCase) {
            facts.ignoresCase = true;
            QSet<QString> folded;
            for (const QString &name : std::as_const(facts.names))
                folded.insert(name.toCaseFolded());
            facts.names = folded;
        }
        return facts;
    }
    // This is a public counter that the read tests compare with 0 or 1.
    int reads = 0;

private:
    RealFateDisk m_real;
    bool m_ignoresCase;
};

// Rows from lines "name>newName" in the root; a leading "-" leaves the row unselected, "d/x"
// is x in the folder d.
std::vector<FateTable::Row> makeRows(const QString &root, const QStringList &lines,
                                     const QString &destination = QString())
{
    // A line such as "d/b>c" becomes folder root/d, name "b" and newName "c". The text after '>'
    // is taken as it stands, so "a>" gives an empty new name.
    std::vector<FateTable::Row> rows;
    for (QString line : lines) {
        FateTable::Row row;
        // The '-' is stripped before parsing, so "-b>c" parses like "b>c" but leaves the row
        // unselected.
        if (line.startsWith(u'-')) {
            row.selected = false;
            line.remove(0, 1);
        }
        const qsizetype arrow = line.indexOf(u'>');
        const QString path = line.left(arrow);
        // With no slash, slash is -1, so the folder is the root and mid(0) keeps the whole path as
        // the name.
        const qsizetype slash = path.lastIndexOf(u'/');
        row.folder = slash < 0 ? root : root + u'/' + path.left(slash);
        row.name = path.mid(slash + 1);
        row.newName = line.mid(arrow + 1);
        // An empty destination targets each row's own folder, as a plain rename does. The value
        // "." targets the root, and any other value names a folder under the root: "dest" gives
        // root/dest.
        row.targetBase = destination.isEmpty() ? row.folder
                         : destination == u"." ? root
                                               : root + u'/' + destination;
        rows.push_back(row);
    }
    return rows;
}

// "fate" or "fate:1,2" per row.
QStringList describe(const FateTable &table)
{
    // A row with no conflicts is just its fate name. Otherwise the row indexes follow in the order
    // conflictsWith gives, for example "duplicate:0,2".
    QStringList out;
    for (int i = 0; i < table.rowCount(); ++i) {
        QString text = fateName(table.fate(i));
        QStringList others;
        for (const int o : table.conflictsWith(i))
            others.append(QString::number(o));
        if (!others.isEmpty())
            text += u':' + others.join(u',');
        out.append(text);
    }
    return out;
}

using Changes = QList<std::pair<int, QString>>;

// New names in capitals; folders are listed too.
class UpperPage : public CRenameBase
{
public:
    // The rule upper-cases each item's name, so "sub" becomes "SUB" and "x" becomes "X".
    // TargetsFolders returning 1 puts folder items in the rows too.
    UpperPage()
        : CRenameBase(QStringLiteral("Rename"))
    {
    }
    QString GetHintText() override { return {}; }
    void ApplyPreset(int, const QString &, const QString &, const QString &, bool) override {}
    QString ApplyRule(const CRenameItem *item) override { return item->m_strName.toUpper(); }
    QString NewNameExpression() const override { return QStringLiteral("upper"); }
    int TargetsFolders() override { return 1; }
};

} // namespace

// Each slot builds its own temporary tree, so no test sees another's files.
class tst_RowFate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fates_data();
    void fates();
    void incrementalMatchesFullCompute_data();
    void incrementalMatchesFullCompute();
    void changeReportsOnlyTouchedRows();
    void foldersAreReadOnce();
    void stoppedCheckReadsNothingMore();
    void longSessionOfChangesMatchesFreshTable();
    void recreatedSubfolders_data();
    void recreatedSubfolders();
    void pageRowsCarryTheRecreatedSubfolders();
};

// Each case has a file tree, rows in makeRows form, whether to pose case-ignoring, an operation
// mode stored as int, a destination for makeRows, and the expected describe() output per row.
void tst_RowFate::fates_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("ignoresCase");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QStringList>("expected");

    const int rename = int(OperationMode::Rename);
    // An empty destination makes every row target its own folder.
    const QString none;
    QTest::newRow("same name is unchanged") << QStringList{"a"} << QStringList{"a>a"} << false
                                            << rename << none << QStringList{"unchanged"};
    QTest::newRow("free name is ok")
        << QStringList{"a"} << QStringList{"a>b"} << false << rename << none << QStringList{"ok"};
    QTest::newRow("unlisted file in the way is existing")
        << QStringList{"a", "b"} << QStringList{"a>b"} << false << rename << none
        << QStringList{"existing"};
    QTest::newRow("two rows wanting one name are duplicates naming each other")
        << QStringList{"a", "b", "c"} << QStringList{"a>x", "b>x", "c>x"} << false << rename << none
        << QStringList{"duplicate:1,2", "duplicate:0,2", "duplicate:0,1"};
    // Row 0 wants "2", which row 1 is moving away from, so it depends on row 1. Row 2 wants the
    // free name "4" and is ok.
    QTest::newRow("shift by one is a chain")
        << QStringList{"1", "2", "3"} << QStringList{"1>2", "2>3", "3>4"} << false << rename << none
        << QStringList{"chain:1", "chain:2", "ok"};
    QTest::newRow("swap is a cycle") << QStringList{"a", "b"} << QStringList{"a>b", "b>a"} << false
                                     << rename << none << QStringList{"cycle:1", "cycle:0"};
    QTest::newRow("rotation of four is a cycle")
        << QStringList{"a", "b", "c", "d"} << QStringList{"a>b", "b>c", "c>d", "d>a"} << false
        << rename << none << QStringList{"cycle:1", "cycle:2", "cycle:3", "cycle:0"};
    // Rows 0 and 2 both want "a", so each is a duplicate of the other. The expectation shows that
    // fate winning over row 2's place in the a/b ring, while row 1 is reported as a cycle with row
    // 2.
    QTest::newRow("a tail leading into a ring is a chain, the ring a cycle")
        << QStringList{"t", "a", "b"} << QStringList{"t>a", "a>b", "b>a"} << false << rename << none
        << QStringList{"duplicate:2", "cycle:2", "duplicate:0"};
    // An unselected row keeps its file, so "b" stays taken. The conflict names row 1 as the owner
    // of that name.
    QTest::newRow("unselected row stays: its name is existing, not a chain")
        << QStringList{"a", "b"} << QStringList{"a>b", "-b>c"} << false << rename << none
        << QStringList{"existing:1", "unchanged"};
    QTest::newRow("unselected rows of a swap leave no cycle")
        << QStringList{"a", "b"} << QStringList{"a>b", "-b>a"} << false << rename << none
        << QStringList{"existing:1", "unchanged"};
    QTest::newRow("empty name is invalid") << QStringList{"a"} << QStringList{"a>"} << false
                                           << rename << none << QStringList{"invalid"};
    QTest::newRow("dot names are invalid")
        << QStringList{"a", "b"} << QStringList{"a>.", "b>x/.."} << false << rename << none
        << QStringList{"invalid", "invalid"};
    // Each U+00E9 takes two bytes in UTF-8, so 128 of them make 256 bytes, one over the limit. 255
    // ASCII 'x' characters make exactly 255 bytes and pass.
    QTest::newRow("name over 255 bytes is invalid")
        << QStringList{"a", "b"}
        << QStringList{"a>" + QString(128, QChar(0xe9)), "b>" + QString(255, u'x')} << false
        << rename << none << QStringList{"invalid", "ok"};
    QTest::newRow("NUL and line break are invalid")
        << QStringList{"a", "b"} << QStringList{QStringLiteral("a>x") + QChar(u'\0'), "b>x\ny"}
        << false << rename << none << QStringList{"invalid", "invalid"};
    QTest::newRow("missing folder on the way creates it")
        << QStringList{"a"} << QStringList{"a>new/sub/a"} << false << rename << none
        << QStringList{"creates"};
    // With destination "dest", "../a" resolves outside dest and is invalid, while "b" stays inside
    // it.
    QTest::newRow("move leaving the destination is invalid")
        << QStringList{"a", "b", "dest/"} << QStringList{"a>../a", "b>b"} << false
        << int(OperationMode::Move) << "dest" << QStringList{"invalid", "ok"};
    // A copy leaves its sources in place, so wanting "b" meets a file that stays. The result is
    // existing:1, not a chain as a rename would give.
    QTest::newRow("copy onto a listed source is existing, not a chain")
        << QStringList{"a", "b"} << QStringList{"a>b", "b>c"} << false << int(OperationMode::Copy)
        << "." << QStringList{"existing:1", "ok"};
    QTest::newRow("case-only rename where case is ignored is ok")
        << QStringList{"a.txt"} << QStringList{"a.txt>A.txt"} << true << rename << none
        << QStringList{"ok"};
    // With names folded, "B" matches the file "b", which no row frees.
    QTest::newRow("other case of an unlisted file where case is ignored is existing")
        << QStringList{"a", "b"} << QStringList{"a>B"} << true << rename << none
        << QStringList{"existing"};
    QTest::newRow("other case of an unlisted file where case is kept is ok")
        << QStringList{"a", "b"} << QStringList{"a>B"} << false << rename << none
        << QStringList{"ok"};
    QTest::newRow("names differing in case only are duplicates where case is ignored")
        << QStringList{"a", "b"} << QStringList{"a>X", "b>x"} << true << rename << none
        << QStringList{"duplicate:1", "duplicate:0"};
    QTest::newRow("swap in other case where case is ignored is a cycle")
        << QStringList{"a", "b"} << QStringList{"a>B", "b>A"} << true << rename << none
        << QStringList{"cycle:1", "cycle:0"};
    QTest::newRow("rows in other folders do not meet")
        << QStringList{"d/", "e/", "d/a", "e/b"} << QStringList{"d/a>x", "e/b>x"} << false << rename
        << none << QStringList{"ok", "ok"};
    // "d/b" from the root folder reaches row 1's folder and source name, so row 0 depends on row 1
    // moving away.
    QTest::newRow("a path into another folder meets its rows")
        << QStringList{"d/", "a", "d/b"} << QStringList{"a>d/b", "d/b>c"} << false << rename << none
        << QStringList{"chain:1", "ok"};
}

void tst_RowFate::fates()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, rows);
    QFETCH(bool, ignoresCase);
    QFETCH(int, mode);
    QFETCH(QString, destination);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    makeTree(dir.path(), files);
    RealFileSystem fs;
    PosedDisk disk(fs, ignoresCase);
    // The mode travels as an int in the data column and is cast back here.
    FateTable table(disk, OperationMode(mode));
    table.setRows(makeRows(dir.path(), rows, destination));
    QCOMPARE(describe(table), expected);
}

void tst_RowFate::incrementalMatchesFullCompute_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<Changes>("changes");
    // Setting row 3 to "a" turns the chain a>b>c>d into a ring a>b>c>d>a.
    QTest::newRow("closing a chain into a ring marks every member")
        << QStringList{"a>b", "b>c", "c>d", "d>x"} << Changes{{3, "a"}};
    QTest::newRow("breaking a ring turns the rest into a chain")
        << QStringList{"a>b", "b>c", "c>d", "d>a"} << Changes{{2, "y"}};
    // Row 1 now keeps "b", so row 0 meets a file that stays instead of one that moves away.
    QTest::newRow("a row staying frees its predecessor's chain into existing")
        << QStringList{"a>b", "b>c"} << Changes{{1, "b"}};
    QTest::newRow("leaving a duplicate group leaves the other ok")
        << QStringList{"a>x", "b>x"} << Changes{{1, "y"}};
    QTest::newRow("joining a duplicate group marks all three")
        << QStringList{"a>x", "b>x", "c>y"} << Changes{{2, "x"}};
    QTest::newRow("two changes at once, swapping into a ring")
        << QStringList{"a>q", "b>r", "c>s"} << Changes{{0, "b"}, {1, "a"}};
    QTest::newRow("a ring member becoming a duplicate keeps the ring")
        << QStringList{"a>b", "b>c", "c>a", "t>u"} << Changes{{3, "b"}};
}

void tst_RowFate::incrementalMatchesFullCompute()
{
    QFETCH(QStringList, rows);
    QFETCH(Changes, changes);

    // Only the sources exist on disk, taken as the text before each '>', so every target name
    // starts out free unless a row moves from it.
    QTemporaryDir dir;
    QStringList files;
    for (const QString &r : rows)
        files.append(r.left(r.indexOf(u'>')));
    makeTree(dir.path(), files);
    RealFileSystem fs;
    RealFateDisk disk(fs);
    FateTable incremental(disk, OperationMode::Rename);
    incremental.setRows(makeRows(dir.path(), rows));
    const QStringList before = describe(incremental);
    // The incremental table gets the changes after its full compute. A second table below is built
    // with the changed names from the start.
    const QList<int> reported = incremental.setNewNames(changes);

    std::vector<FateTable::Row> changed = makeRows(dir.path(), rows);
    for (const auto &[index, name] : changes)
        changed[size_t(index)].newName = name;
    FateTable full(disk, OperationMode::Rename);
    full.setRows(changed);
    QCOMPARE(describe(incremental), describe(full));
    // The reported rows must be exactly the rows whose description changed, in ascending order,
    // because differing is filled by index.
    QList<int> differing;
    for (int i = 0; i < full.rowCount(); ++i) {
        if (describe(full)[i] != before[i])
            differing.append(i);
    }
    QCOMPARE(reported, differing);
}

void tst_RowFate::changeReportsOnlyTouchedRows()
{
    // A thousand independent rows: one typed name touches only that row and its new neighbour.
    QTemporaryDir dir;
    QStringList files, rows;
    for (int i = 0; i < 1000; ++i) {
        files.append(QStringLiteral("f%1").arg(i));
        rows.append(QStringLiteral("f%1>g%1").arg(i));
    }
    makeTree(dir.path(), files);
    RealFileSystem fs;
    RealFateDisk disk(fs);
    FateTable table(disk, OperationMode::Rename);
    table.setRows(makeRows(dir.path(), rows));
    // Row 5 now wants g7, which row 7 also wants. Only these two rows change, and both become
    // duplicates.
    QCOMPARE(table.setNewNames({{5, QStringLiteral("g7")}}), (QList<int>{5, 7}));
    QCOMPARE(table.fate(7), RowFate::Duplicate);
    // Returning row 5 to g5 frees row 7, and the same two rows are reported.
    QCOMPARE(table.setNewNames({{5, QStringLiteral("g5")}}), (QList<int>{5, 7}));
    QCOMPARE(table.fate(7), RowFate::Ok);
    // Unselecting a row with no conflicts reports only that row.
    QCOMPARE(table.setSelected({{3, false}}), QList<int>{3});
    QCOMPARE(table.fate(3), RowFate::Unchanged);
    // An empty list reports no row.
    QCOMPARE(table.setAllNewNames(QStringList()), QList<int>());
}

void tst_RowFate::foldersAreReadOnce()
{
    QTemporaryDir dir;
    makeTree(dir.path(), {"a", "b", "c"});
    RealFileSystem fs;
    PosedDisk disk(fs, false);
    FateTable table(disk, OperationMode::Rename);
    // All three rows share one folder, so a full compute followed by an update must read it only
    // once.
    table.setRows(makeRows(dir.path(), {"a>x", "b>y", "c>z"}));
    (void)table.setNewNames({{0, QStringLiteral("w")}}); // the fates are not the point here
    QCOMPARE(disk.reads, 1);
}

void tst_RowFate::stoppedCheckReadsNothingMore()
{
    // A window closing during a million-row check waited for the whole check.
    QTemporaryDir dir;
    makeTree(dir.path(), {"a", "b", "c"});
    RealFileSystem fs;
    // The flag is already set before setRows, so no folder may be read. It is declared before the
    // table, so it is destroyed after it.
    const std::atomic<bool> stop{true};
    PosedDisk disk(fs, false);
    FateTable table(disk, OperationMode::Rename);
    table.setStopFlag(&stop);
    table.setRows(makeRows(dir.path(), {"a>x", "b>y", "c>z"}));
    QCOMPARE(disk.reads, 0);
}

void tst_RowFate::longSessionOfChangesMatchesFreshTable()
{
    // Hundreds of new replace texts leave many names that were only wanted once; dropping
    // them now and then must keep the sources, the names on disk and the claims right.
    QTemporaryDir dir;
    const QStringList files{"a", "b", "c", "d", "e", "f", "x"};
    makeTree(dir.path(), files);
    RealFileSystem fs;
    RealFateDisk disk(fs);
    FateTable table(disk, OperationMode::Rename);
    table.setRows(makeRows(dir.path(), {"a>a", "b>b", "c>c", "d>d", "e>e", "f>f"}));
    QStringList names;
    // Rows 0 and 3 get a new shared name each round, so 1500 names are each wanted once and then
    // dropped. The other rows keep the same wishes.
    for (int round = 0; round < 1500; ++round) {
        names = QStringList{QStringLiteral("n%1").arg(round),
                            "b" /* stays */,
                            "a",
                            QStringLiteral("n%1").arg(round),
                            "x",
                            "d"};
        (void)table.setAllNewNames(names); // the fates themselves are compared below
    }
    std::vector<FateTable::Row> rows = makeRows(dir.path(), {"a>", "b>", "c>", "d>", "e>", "f>"});
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].newName = names[qsizetype(i)];
    FateTable fresh(disk, OperationMode::Rename);
    fresh.setRows(rows);
    QCOMPARE(describe(table), describe(fresh));
    // The final names are n1499, b, a, n1499, x, d. Rows 0 and 3 share n1499 and are duplicates.
    // Row 1 keeps "b" and is unchanged. Row 2 wants "a", which row 0 moves away from, giving
    // chain:0. Row 4 meets the unlisted file "x" and is existing. Row 5 wants "d", which row 3
    // moves away from, giving chain:3.
    QCOMPARE(describe(fresh), (QStringList{"duplicate:3", "unchanged", "chain:0", "duplicate:0",
                                           "existing", "chain:3"}));
}

void tst_RowFate::recreatedSubfolders_data()
{
    // Rows "path>newName@relative", a trailing "/" on the path: a folder made at its target;
    // the destination is "dest".
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("expected");
    const int move = int(OperationMode::Move);
    const int copy = int(OperationMode::Copy);
    // With relative "a/", the target is dest/a/y. Since dest/a is missing, the row creates it.
    QTest::newRow("missing subfolder under the destination is created")
        << QStringList{"a/", "a/x", "dest/"} << QStringList{"a/x>y@a/"} << move
        << QStringList{"creates"};
    QTest::newRow("missing destination is created")
        << QStringList{"a/", "a/x"} << QStringList{"a/x>y@a/"} << copy << QStringList{"creates"};
    QTest::newRow("present subfolder with a free name is ok")
        << QStringList{"a/", "a/x", "dest/", "dest/a/"} << QStringList{"a/x>y@a/"} << move
        << QStringList{"ok"};
    QTest::newRow("taken name in the recreated subfolder is existing")
        << QStringList{"a/", "a/x", "dest/", "dest/a/", "dest/a/y"} << QStringList{"a/x>y@a/"}
        << copy << QStringList{"existing"};
    // The two rows want "y" under different relative folders, dest/a and dest/b, so they never
    // meet.
    QTest::newRow("one name from two subfolders does not collide")
        << QStringList{"a/", "b/", "a/x", "b/x", "dest/"} << QStringList{"a/x>y@a/", "b/x>y@b/"}
        << move << QStringList{"creates", "creates"};
    QTest::newRow("one name twice in one subfolder is a duplicate")
        << QStringList{"a/", "a/x", "a/z", "dest/", "dest/a/"}
        << QStringList{"a/x>y@a/", "a/z>y@a/"} << move << QStringList{"duplicate:1", "duplicate:0"};
    // "a/>b@" makes a folder named "b" with an empty relative path, so its target is dest/b.
    QTest::newRow("folder made at a missing target is created")
        << QStringList{"a/", "dest/"} << QStringList{"a/>b@"} << copy << QStringList{"creates"};
    QTest::newRow("folder made where a folder is takes that folder")
        << QStringList{"a/", "dest/", "dest/b/"} << QStringList{"a/>b@"} << copy
        << QStringList{"ok"};
    QTest::newRow("folder made where a file is meets the file")
        << QStringList{"a/", "dest/", "dest/b"} << QStringList{"a/>b@"} << move
        << QStringList{"existing"};
    // From dest/a, "../../x" climbs above dest and is invalid, while "../x" lands in dest itself
    // and is ok.
    QTest::newRow("path out of the recreated subfolders and the destination is invalid")
        << QStringList{"a/", "a/x", "dest/"} << QStringList{"a/x>../../x@a/", "a/x>../x@a/"} << move
        << QStringList{"invalid", "ok"};
}

void tst_RowFate::recreatedSubfolders()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, rows);
    QFETCH(int, mode);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    makeTree(dir.path(), files);
    std::vector<FateTable::Row> table;
    // The name is split at the last '@'. For "a/x>y@a/", arrow is 3 and at is 5, so newName is
    // mid(4, 1) = "y" and relative is "a/".
    for (const QString &line : rows) {
        const qsizetype arrow = line.indexOf(u'>');
        const qsizetype at = line.lastIndexOf(u'@');
        QString path = line.left(arrow);
        FateTable::Row row;
        // The trailing slash marks a folder made at its target. It is removed before the folder
        // and name are split, so "a/" gives folder root and name "a".
        row.madeAtTarget = path.endsWith(u'/');
        if (row.madeAtTarget)
            path.chop(1);
        const qsizetype slash = path.lastIndexOf(u'/');
        row.folder = slash < 0 ? dir.path() : dir.path() + u'/' + path.left(slash);
        row.name = path.mid(slash + 1);
        row.newName = line.mid(arrow + 1, at - arrow - 1);
        row.relative = line.mid(at + 1);
        // Every row in these cases targets root/dest, whatever its relative part.
        row.targetBase = dir.path() + QStringLiteral("/dest");
        table.push_back(row);
    }
    RealFileSystem fs;
    RealFateDisk disk(fs);
    FateTable fates(disk, OperationMode(mode));
    fates.setRows(table);
    QCOMPARE(describe(fates), expected);
}

void tst_RowFate::pageRowsCarryTheRecreatedSubfolders()
{
    // A copy recreating the searched folders puts a listed folder's files below its new name.
    QTemporaryDir dir;
    makeTree(dir.path(), {"sub/", "sub/x", "dest/"});
    UpperPage page;
    page.setSynchronous(true);
    page.setTargetMode(CRenameBase::TargetMode::File);
    CRenameBase::Settings settings = page.settings();
    // Listing subfolders and copying the folder structure together make fateRowsOf give the file
    // row a relative path.
    settings.enableSub = true;
    settings.copyFolderStructure = true;
    page.setSettings(settings);
    CRenameItem *folder =
        page.AddItem(CRenameBase::TargetMode::File, nullptr, dir.path() + u'/', QString(),
                     QStringLiteral("sub"), true, 0, FileTime(), FileTime());
    QVERIFY(folder);
    // The file x is added under the folder item, with "sub/" as its relative path.
    page.AddItem(CRenameBase::TargetMode::File, folder, dir.path() + u'/', QStringLiteral("sub/"),
                 QStringLiteral("x"), false, 0, FileTime(), FileTime());
    // The preview applies ApplyRule, giving new names "SUB" and "X".
    page.RefreshPreview();
    const QString destination = dir.path() + QStringLiteral("/dest");
    const std::vector<FateTable::Row> rows = fateRowsOf(page, OperationMode::Copy, destination, {});
    QCOMPARE(int(rows.size()), 2);
    QVERIFY(rows[0].madeAtTarget);
    QCOMPARE(rows[0].relative, QString());
    QVERIFY(!rows[1].madeAtTarget);
    // The file's relative path carries the folder's new name "SUB/", not the source name "sub/".
    QCOMPARE(rows[1].relative, QStringLiteral("SUB/"));
    RealFileSystem fs;
    RealFateDisk disk(fs);
    FateTable fates(disk, OperationMode::Copy);
    fates.setRows(rows);
    // dest/SUB does not exist yet, so the folder row creates it and the file row creates its place
    // below it.
    QCOMPARE(describe(fates), (QStringList{"creates", "creates"}));
    // The target joins the destination, the relative "SUB/" and the new name "X".
    QCOMPARE(fates.target(1), destination + QStringLiteral("/SUB/X"));
}

QTEST_GUILESS_MAIN(tst_RowFate)
#include "tst_rowfate.moc"
