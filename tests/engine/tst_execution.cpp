/*
 * Drives Execution end to end on real temporary folders. Each test builds a tree of files whose
 * content is their own relative name, turns "path>newName" lines into ExecutionEntry rows, runs a
 * rename, move, copy, shortcut or hard-link pass and compares the resulting tree; logged runs are
 * then undone with UndoRun to check that the start comes back. FaultyFileSystem and
 * FaultyLogDevice wrap the real file system and log device to fail chosen calls. Forked children
 * end the process at each step in turn to test the log after a crash. Scripted objects answer the
 * error, conflict and confirmation prompts from prepared lists.
 */
#include "engine/execution.h"
#include "engine/undolog.h"
#include "engine/undorun.h"

#include "core/filename.h"
#include "core/platform/realfilesystem.h"
#include "support/faultyfilesystem.h"
#include "support/faultylogdevice.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <numeric>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using Platform::FaultyFileSystem;
using Platform::RealFileSystem;

namespace {

// Encodes a path into the bytes the POSIX calls take, with the same FileName encoding the program
// uses, so names that are not valid UTF-8 reach the disk as the tests intend.
QByteArray native(const QString &path)
{
    return FileName::encode(path);
}

// Builds a tree from lines: "name" is a file holding its own name, "name/" a folder.
void makeTree(const QString &root, const QStringList &lines)
{
    for (const QString &line : lines) {
        const QString path = root + u'/' + line;
        if (line.endsWith(u'/')) {
            // A trailing slash marks a folder. mkdir creates no parents, so a table must list
            // every folder before anything inside it.
            QCOMPARE(::mkdir(native(path.chopped(1)).constData(), 0755), 0);
            continue;
        }
        // O_EXCL turns a duplicate line into a test failure. Each file's content is its own line,
        // so after a move or rename the content still tells which file it was, which the
        // path:content listings rely on.
        const int fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY2(fd >= 0, qPrintable(path));
        const QByteArray content = native(line);
        QCOMPARE(::write(fd, content.constData(), size_t(content.size())), content.size());
        ::close(fd);
    }
}

// Lists a tree as "path:content" for files, "path/" for folders and "path@link" for links.
void listTree(const QString &root, const QString &relative, QStringList &out)
{
    // A folder that cannot be opened adds nothing, and the comparison then shows its entries as
    // missing.
    DIR *dir = ::opendir(native(root + relative).constData());
    if (!dir)
        return;
    while (dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..")
            continue;
        const QString rel = relative + u'/' + FileName::decode(name);
        const QByteArray full = native(root + rel);
        struct stat st;
        ::lstat(full.constData(), &st);
        if (S_ISDIR(st.st_mode)) {
            // rel always starts with a slash, which mid(1) removes for the listing.
            out.append(rel.mid(1) + u'/');
            listTree(root, rel, out);
        } else if (S_ISLNK(st.st_mode)) {
            char target[4096];
            // readlink does not terminate the text it fills; its returned length cuts the buffer,
            // and a failure of -1 is clamped to an empty target.
            const ssize_t n = ::readlink(full.constData(), target, sizeof target);
            out.append(rel.mid(1) + u'@' +
                       FileName::decode(QByteArray(target, int(qMax<ssize_t>(0, n)))));
        } else {
            // A short read is shown as the content ?, so the comparison fails instead of showing
            // partial bytes.
            QByteArray content(int(st.st_size), '\0');
            const int fd = ::open(full.constData(), O_RDONLY);
            if (::read(fd, content.data(), size_t(content.size())) != st.st_size)
                content = "?";
            ::close(fd);
            out.append(rel.mid(1) + u':' + FileName::decode(content));
        }
    }
    ::closedir(dir);
}

QStringList tree(const QString &root)
{
    QStringList out;
    listTree(root, QString(), out);
    // Sorting makes the listing independent of readdir order; for example b(1).txt:x sorts before
    // b.txt:b.txt because ( comes before the dot.
    out.sort();
    return out;
}

// Entries from lines "path>newName": path may hold a sub path ("s/x"), ends with "/" for a
// folder, and starts with "^k " for an object below entry k (its sub path then holds the
// unlisted folders between them). "$ROOT" in a new name is the root.
QList<ExecutionEntry> makeEntries(const QString &root, const QStringList &lines)
{
    QList<ExecutionEntry> entries;
    for (QString line : lines) {
        ExecutionEntry e;
        if (line.startsWith(u'^')) {
            const qsizetype space = line.indexOf(u' ');
            // For ^k the text between the caret and the first space is the parent index: ^0 x>y
            // gives parent 0 and leaves x>y to parse.
            e.parent = line.mid(1, space - 1).toInt();
            line = line.mid(space + 1);
        }
        const qsizetype arrow = line.indexOf(u'>');
        QString path = line.left(arrow);
        // Everything after the first > is the new name, so new names may hold slashes, and $ROOT
        // is replaced by the absolute root.
        e.newName = line.mid(arrow + 1).replace(QStringLiteral("$ROOT"), root);
        if (path.endsWith(u'/')) {
            e.folder = true;
            path.chop(1);
        }
        // For s/x the name is x and subPath is s/. For a top-level path lastIndexOf returns -1, so
        // the name is the whole path and subPath is empty.
        const qsizetype slash = path.lastIndexOf(u'/');
        e.name = path.mid(slash + 1);
        e.baseFolder = root;
        e.subPath = path.left(slash + 1);
        entries.append(e);
    }
    // This runs as a second pass because a parent may come after its child in the list. The
    // child's subPath gets the parent's old name in front: ^1 x>y with parent d/ gives subPath d/.
    for (ExecutionEntry &e : entries) {
        if (e.parent >= 0)
            e.subPath = entries.at(e.parent).name + u'/' + e.subPath;
    }
    return entries;
}

// Answers error prompts from a list in order, falls back to Skip once the list is empty, and
// counts every question.
class ScriptedErrors : public ErrorQuestion
{
public:
    QList<ErrorChoice> answers;
    int asked = 0;
    ErrorChoice askError(const ItemQuestion &) override
    {
        ++asked;
        return answers.isEmpty() ? ErrorChoice::Skip : answers.takeFirst();
    }
};

// Records each conflict question and answers from a list, returning the numbering it was offered.
// An empty list or a nullopt entry gives no choice, which conflictQuestionAndCancel shows the run
// treats as cancel. saveNumbering only counts its calls.
class ScriptedConflicts : public ConflictQuestion
{
public:
    QList<std::optional<ConflictChoice>> answers;
    QList<ItemQuestion> questions;
    int saved = 0;
    Answer askConflict(const ItemQuestion &q, std::optional<ConflictChoice>,
                       const NumberingSettings &numbering) override
    {
        questions.append(q);
        return Answer{answers.isEmpty() ? std::nullopt : answers.takeFirst(), numbering};
    }
    void saveNumbering(const NumberingSettings &) override { ++saved; }
};

// Runs a function at the confirmation (the moment between preview and execution).
class ConfirmationHook : public ExecutionConfirmation
{
public:
    std::function<void()> hook;
    // Returns true after the hook, so the run always goes on, now facing whatever the hook changed
    // on disk.
    bool confirmExecution(bool, int) override
    {
        hook();
        return true;
    }
};

using Setup = std::function<void(const QString &root)>;

void symbolicLink(const QString &pointee, const QString &path)
{
    // The pointee is stored as given, so a relative pointee such as f resolves from the link's own
    // folder.
    QCOMPARE(::symlink(native(pointee).constData(), native(path).constData()), 0);
}

void hardLink(const QString &existing, const QString &path)
{
    QCOMPARE(::link(native(existing).constData(), native(path).constData()), 0);
}

QString longName(char c)
{
    // 255 copies of one ASCII letter encode to 255 bytes, the longest single name common Linux
    // file systems accept.
    return QString(255, QChar(c));
}

} // namespace

class tst_Execution : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runAndUndo_data();
    void runAndUndo();
    void resolveTarget_data();
    void resolveTarget();
    void lineBreakIsRefusedBeforeAnything();
    void errorTreatment_data();
    void errorTreatment();
    void conflictQuestionAndCancel();
    void failAtItemThenUndo();
    void logThatCannotBeWrittenStopsTheRun_data();
    void logThatCannotBeWrittenStopsTheRun();
    void crashPointSweep();
    void unloggedModesKeepThePreviousLog();
    void overwriteNeverDestroys_data();
    void overwriteNeverDestroys();
    void twinOverwriteSurvivesACrash();
    void runWithoutChangeKeepsThePreviousLog();
    void logThatCannotBeMadeChangesNothing();
    void olderLogComesBackWhenNothingWasDone_data();
    void olderLogComesBackWhenNothingWasDone();
    void vanishedFolderIsNotMadeAgain_data();
    void vanishedFolderIsNotMadeAgain();
    void orderedChains_data();
    void orderedChains();
    void orderedRunEndsWithThePlannedNames();
    void bigRotationParksOneRow();
    void crashPointSweepOverARing();
    void failureInARingPutsTheParkedRowBack();
};

void tst_Execution::runAndUndo_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("conflict"); // -1: no preset (nobody asked: skip)
    QTest::addColumn<bool>("subfolders");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("done");

    const QString esc = QStringLiteral("caf") + QChar(char16_t(0xDCE9)); // the byte 0xE9 alone
    // The table stores conflict choices as ints, and runAndUndo casts them back; -1 leaves the
    // preset unset.
    const int skip = int(ConflictChoice::Skip);
    const int number = int(ConflictChoice::AutoNumbering);
    const int overwrite = int(ConflictChoice::OverwriteAll);

    QTest::newRow("plain rename") << QStringList{"a"} << QStringList{"a>b"} << 0 << -1 << false
                                  << QStringList{"b:a"} << 1;
    // Each target exists when its row runs, so both rows hit a conflict, both are skipped, and
    // nothing is done.
    QTest::newRow("swap with skip loses nothing")
        << QStringList{"a", "b"} << QStringList{"a>b", "b>a"} << 0 << skip << false
        << QStringList{"a:a", "b:b"} << 0;
    // a cannot take b, so it becomes b(1). Then b finds a free and takes it, so a now holds b's
    // content and b(1) holds a's.
    QTest::newRow("swap with numbering loses nothing")
        << QStringList{"a", "b"} << QStringList{"a>b", "b>a"} << 0 << number << false
        << QStringList{"a:b", "b(1):a"} << 2;
    // Shifting down works in list order because each target was freed by the row before it.
    QTest::newRow("chain shifting down")
        << QStringList{"01", "02", "03"} << QStringList{"01>00", "02>01", "03>02"} << 0 << skip
        << false << QStringList{"00:01", "01:02", "02:03"} << 3;
    // Shifting up in list order, 00>01 and 01>02 meet existing files and are skipped, and only
    // 02>03 succeeds.
    QTest::newRow("chain shifting up collides and skips")
        << QStringList{"00", "01", "02"} << QStringList{"00>01", "01>02", "02>03"} << 0 << skip
        << false << QStringList{"00:00", "01:01", "03:02"} << 1;
    // Both rows collide on b.txt. Numbering keeps counting per target, so x becomes b(1).txt and y
    // becomes b(2).txt.
    QTest::newRow("two sources to one target, numbered")
        << QStringList{"b.txt", "x", "y"} << QStringList{"x>b.txt", "y>b.txt"} << 0 << number
        << false << QStringList{"b(1).txt:x", "b(2).txt:y", "b.txt:b.txt"} << 2;
    QTest::newRow("overwrite as chosen") << QStringList{"a", "b"} << QStringList{"a>b"} << 0
                                         << overwrite << false << QStringList{"b:a"} << 1;
    // Slashes in the new name create n and n/m, which the listing shows as entries of their own.
    QTest::newRow("slash moves into a created folder")
        << QStringList{"a"} << QStringList{"a>n/m/b"} << 0 << -1 << false
        << QStringList{"n/", "n/m/", "n/m/b:a"} << 1;
    // ../b resolves against the entry's folder s, so a lands in the root as b.
    QTest::newRow("dot-dot moves up") << QStringList{"s/", "s/a"} << QStringList{"s/a>../b"} << 0
                                      << -1 << false << QStringList{"b:s/a", "s/"} << 1;
    // $ROOT makes the new name absolute, and ./ is dropped when it is resolved.
    QTest::newRow("absolute new name") << QStringList{"s/", "a"} << QStringList{"a>$ROOT/s/./b"}
                                       << 0 << -1 << false << QStringList{"s/", "s/b:a"} << 1;
    // A child row names its parent by index, so it is found whether the folder has already been
    // renamed or not; both orders must end with e/y.
    QTest::newRow("folder renamed before its contents")
        << QStringList{"d/", "d/x"} << QStringList{"d/>e", "^0 x>y"} << 0 << -1 << false
        << QStringList{"e/", "e/y:d/x"} << 2;
    QTest::newRow("contents renamed before their folder")
        << QStringList{"d/", "d/x"} << QStringList{"^1 x>y", "d/>e"} << 0 << -1 << false
        << QStringList{"e/", "e/y:d/x"} << 2;
    // Rows given by path do not follow a folder renamed between them. When its row runs, d/y no
    // longer exists, so only two rows succeed and y keeps its name inside e.
    QTest::newRow("files listed by path in a folder renamed between them")
        << QStringList{"d/", "d/x", "d/y"} << QStringList{"d/x>x2", "d/>e", "d/y>y2"} << 0 << -1
        << false << QStringList{"e/", "e/x2:d/x", "e/y:d/y"} << 2;
    QTest::newRow("files listed by path in a folder moved up between them")
        << QStringList{"d/", "d/s/", "d/s/x", "d/s/y"}
        << QStringList{"d/s/x>x2", "d/s/>../s2", "d/s/y>y2"} << 0 << -1 << false
        << QStringList{"d/", "s2/", "s2/x2:d/s/x", "s2/y:d/s/y"} << 2;
    // The ^0 row's sub path x/ holds an unlisted folder between d and f, and that folder goes
    // along with d.
    QTest::newRow("renamed folder above an unlisted one")
        << QStringList{"d/", "d/x/", "d/x/f"} << QStringList{"d/>e", "^0 x/f>g"} << 0 << -1 << false
        << QStringList{"e/", "e/x/", "e/x/g:d/x/f"} << 2;
    QTest::newRow("renamed folder above two unlisted ones, contents first")
        << QStringList{"d/", "d/x/", "d/x/y/", "d/x/y/f"} << QStringList{"^1 x/y/f>g", "d/>e"} << 0
        << -1 << false << QStringList{"e/", "e/x/", "e/x/y/", "e/x/y/g:d/x/y/f"} << 2;
    // Moving without create-subfolders takes d into dest as e, with x inside it, while f's own row
    // moves it directly into dest as g.
    QTest::newRow("move a folder above an unlisted one")
        << QStringList{"d/", "d/x/", "d/x/f", "dest/"} << QStringList{"d/>e", "^0 x/f>g"} << 1 << -1
        << false << QStringList{"dest/", "dest/e/", "dest/e/x/", "dest/g:d/x/f"} << 2;
    // With create-subfolders, folder rows are made again in the destination instead of moved. d
    // and an empty x stay behind, and g arrives under dest/e/x.
    QTest::newRow("move with create-subfolders through an unlisted folder")
        << QStringList{"d/", "d/x/", "d/x/f", "dest/"} << QStringList{"d/>e", "^0 x/f>g"} << 1 << -1
        << true << QStringList{"d/", "d/x/", "dest/", "dest/e/", "dest/e/x/", "dest/e/x/g:d/x/f"}
        << 2;
    // Copy builds the same structure in dest and leaves every source as it was.
    QTest::newRow("copy with create-subfolders through an unlisted folder")
        << QStringList{"d/", "d/x/", "d/x/f", "dest/"} << QStringList{"d/>e", "^0 x/f>g"} << 2 << -1
        << true << QStringList{"d/",      "d/x/",      "d/x/f:d/x/f",     "dest/",
                               "dest/e/", "dest/e/x/", "dest/e/x/g:d/x/f"}
        << 2;
    QTest::newRow("unchanged folder is left alone")
        << QStringList{"d/"} << QStringList{"d/>d"} << 0 << -1 << false << QStringList{"d/"} << 0;
    // A change of case alone is a real rename and counts as done.
    QTest::newRow("case only") << QStringList{"a.txt"} << QStringList{"a.txt>A.txt"} << 0 << -1
                               << false << QStringList{"A.txt:a.txt"} << 1;
    // Commas and percent signs pass through untouched, and c,/d%s, also creates the folder c,
    // first.
    QTest::newRow("comma and percent")
        << QStringList{"a,b%d.txt", "x,"} << QStringList{"a,b%d.txt>c,/d%s,", "x,>y,z"} << 0 << -1
        << false << QStringList{"c,/", "c,/d%s,:a,b%d.txt", "y,z:x,"} << 2;
    QTest::newRow("255 bytes") << QStringList{longName('a')}
                               << QStringList{longName('a') + ">" + longName('b')} << 0 << -1
                               << false << QStringList{longName('b') + ":" + longName('a')} << 1;
    QTest::newRow("not UTF-8") << QStringList{esc} << QStringList{esc + ">" + esc + "2"} << 0 << -1
                               << false << QStringList{esc + "2:" + esc} << 1;
    // Mode 1 moves into options.destination, which runAndUndo always sets to root/dest.
    QTest::newRow("move to destination") << QStringList{"a", "dest/"} << QStringList{"a>b"} << 1
                                         << -1 << false << QStringList{"dest/", "dest/b:a"} << 1;
    // Without create-subfolders every row lands directly in the destination, so y sits beside e,
    // not inside it.
    QTest::newRow("move a folder with its listed child")
        << QStringList{"d/", "d/x", "dest/"} << QStringList{"d/>e", "^0 x>y"} << 1 << -1 << false
        << QStringList{"dest/", "dest/e/", "dest/y:d/x"} << 2;
    QTest::newRow("move with create-subfolders")
        << QStringList{"d/", "d/x", "dest/"} << QStringList{"d/>e", "^0 x>y"} << 1 << -1 << true
        << QStringList{"d/", "dest/", "dest/e/", "dest/e/y:d/x"} << 2;
    QTest::newRow("copy with create-subfolders")
        << QStringList{"d/", "d/e/", "d/e/x", "dest/"} << QStringList{"d/>D", "^0 e/>E", "^1 x>y"}
        << 2 << -1 << true << QStringList{"d/",      "d/e/",      "d/e/x:d/e/x",     "dest/",
                                          "dest/D/", "dest/D/E/", "dest/D/E/y:d/e/x"}
        << 3;
    // With no conflict preset a collision is skipped, so an existing dest/b is never replaced;
    // copy still copies the row that has a free target.
    QTest::newRow("move never replaces")
        << QStringList{"a", "dest/", "dest/b"} << QStringList{"a>b"} << 1 << -1 << false
        << QStringList{"a:a", "dest/", "dest/b:dest/b"} << 0;
    QTest::newRow("copy never replaces")
        << QStringList{"a", "c", "dest/", "dest/b"} << QStringList{"a>b", "c>d"} << 2 << -1 << false
        << QStringList{"a:a", "c:c", "dest/", "dest/b:dest/b", "dest/d:c"} << 1;
    // Copy with numbering writes b(1) beside the existing b.
    QTest::newRow("copy numbered")
        << QStringList{"a", "dest/", "dest/b"} << QStringList{"a>b"} << 2 << number << false
        << QStringList{"a:a", "dest/", "dest/b(1):a", "dest/b:dest/b"} << 1;
    // Mode 5 makes dest/b a second name for a's data, so the listing shows a's content under b and
    // a still in place.
    QTest::newRow("hard link") << QStringList{"a", "dest/"} << QStringList{"a>b"} << 5 << -1
                               << false << QStringList{"a:a", "dest/", "dest/b:a"} << 1;
    QTest::newRow("unchanged name is neither done nor logged")
        << QStringList{"a", "b"} << QStringList{"a>a", "b>c"} << 0 << -1 << false
        << QStringList{"a:a", "c:b"} << 1;
    // A new name of .. and a new name ending in a slash are both refused, so both rows fail and
    // the tree stays unchanged.
    QTest::newRow("bad new names fail") << QStringList{"a", "b"} << QStringList{"a>..", "b>x/"} << 0
                                        << -1 << false << QStringList{"a:a", "b:b"} << 0;
}

void tst_Execution::runAndUndo()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, entries);
    QFETCH(int, mode);
    QFETCH(int, conflict);
    QFETCH(bool, subfolders);
    QFETCH(QStringList, after);
    QFETCH(int, done);

    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/t");
    // The tree lives in a t subfolder, so the log written into dir never appears in the listings.
    QVERIFY(::mkdir(native(root).constData(), 0755) == 0);
    makeTree(root, files);
    QStringList before = tree(root);

    RealFileSystem fs;
    ExecutionOptions options;
    options.mode = OperationMode(mode);
    options.destination = root + QStringLiteral("/dest");
    options.createSubfolders = subfolders;
    if (conflict >= 0)
        options.conflictPreset = ConflictChoice(conflict);
    options.logPath = dir.filePath(QStringLiteral("Rename.log"));
    QList<ExecutionEntry> list = makeEntries(root, entries);
    Execution run(fs, options);
    const Result<ExecutionSummary> summary = run.run(list);
    QVERIFY2(summary, summary ? "" : qPrintable(summary.error().message));
    QCOMPARE(tree(root), after);
    QCOMPARE(summary->done, done);
    // Copy and shortcut runs keep no undo log, as later tests show, so only logged modes are
    // checked against the log and undone.
    if (isLoggedMode(options.mode)) {
        // A run that changed nothing writes no log.
        QCOMPARE(QFile::exists(options.logPath), done > 0);
        if (done == 0) {
            QCOMPARE(tree(root), before);
            return;
        }
        // A log counts as interrupted exactly when the summary reports an error; a clean run ends
        // with the completion line.
        QCOMPARE(UndoLog::isInterrupted(options.logPath), summary->errorOccurred);
        // Records are written ahead of each operation and taken back when it fails.
        const Result<UndoLog::Contents> log = UndoLog::read(options.logPath);
        QVERIFY(log);
        // Records ending in a slash are not counted as moves, and the comparison with done is made
        // only when no subfolders are created.
        if (!subfolders) {
            const auto moves = std::count_if(log->records.cbegin(), log->records.cend(),
                                             [](const QString &r) { return !r.endsWith(u'/'); });
            QCOMPARE(int(moves), done);
        }
        UndoRun undo(fs);
        const UndoRun::Report report = undo.run(options.logPath);
        QVERIFY(report.logFound);
        QVERIFY2(report.failures.isEmpty(), qPrintable(report.failures.join(u'\n')));
        // An overwritten target is gone for good, as the user chose.
        if (conflict == int(ConflictChoice::OverwriteAll))
            before.removeAll(QStringLiteral("b:b"));
        QCOMPARE(tree(root), before);
        // After a fully successful undo the log is gone.
        QVERIFY(!QFile::exists(options.logPath));
    }
}

void tst_Execution::resolveTarget_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("target");
    QTest::newRow("plain") << "b"
                           << "/base/b";
    QTest::newRow("subfolder") << "a/b"
                               << "/base/a/b";
    QTest::newRow("dot") << "./a/./b"
                         << "/base/a/b";
    QTest::newRow("dot-dot") << "../b"
                             << "/b";
    // dot-dot segments beyond the root stop at /, and repeated slashes collapse, as the absolute
    // row also shows.
    QTest::newRow("dot-dot beyond the root") << "../../../b"
                                             << "/b";
    QTest::newRow("absolute") << "/x//y/../z"
                              << "/x/z";
}

void tst_Execution::resolveTarget()
{
    QFETCH(QString, name);
    QFETCH(QString, target);
    QCOMPARE(Execution::resolveTarget(QStringLiteral("/base"), name), target);
}

// A line break in any new name stops a logged run before it changes anything. The earlier a>c row
// is not done either, and no log file appears.
void tst_Execution::lineBreakIsRefusedBeforeAnything()
{
    QTemporaryDir dir;
    makeTree(dir.path(), {"a", "b"});
    RealFileSystem fs;
    ExecutionOptions options;
    options.logPath = dir.filePath(QStringLiteral("Rename.log"));
    QList<ExecutionEntry> list = makeEntries(dir.path(), {"a>c", "b>x\ny"});
    const Result<ExecutionSummary> summary = Execution(fs, options).run(list);
    QVERIFY(!summary);
    QVERIFY(summary.error().message.contains(QStringLiteral("line break")));
    QCOMPARE(tree(dir.path()), (QStringList{"a:a", "b:b"}));
    QVERIFY(!QFile::exists(options.logPath));
    // Copies keep no log, so there a line break is only a name.
    options.mode = OperationMode::Copy;
    options.destination = dir.path();
    list = makeEntries(dir.path(), {"b>x\ny"});
    QVERIFY(Execution(fs, options).run(list));
    QCOMPARE(tree(dir.path()), (QStringList{"a:a", "b:b", "x\ny:b"}));
}

void tst_Execution::errorTreatment_data()
{
    QTest::addColumn<QList<ErrorChoice>>("answers");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("asked");
    QTest::addColumn<bool>("complete"); // the log got its completion line
    // The fault on b fires only once, so the retry works. Even so the log stays interrupted,
    // because an error occurred during the run.
    QTest::newRow("retry succeeds")
        << QList<ErrorChoice>{ErrorChoice::Retry} << QStringList{"A:a", "B:b", "C:c"} << 1 << false;
    QTest::newRow("skip goes on") << QList<ErrorChoice>{ErrorChoice::Skip}
                                  << QStringList{"A:a", "C:c", "b:b"} << 1 << false;
    // Skip All answers the second fault on c without asking, so only one question is counted.
    QTest::newRow("skip all stops asking") << QList<ErrorChoice>{ErrorChoice::SkipAll}
                                           << QStringList{"A:a", "b:b", "c:c"} << 1 << false;
    // Cancel ends the run cleanly: a stays renamed, c is not reached, and the log gets its
    // completion line.
    QTest::newRow("cancel keeps what was done")
        << QList<ErrorChoice>{ErrorChoice::Cancel} << QStringList{"A:a", "b:b", "c:c"} << 1 << true;
}

void tst_Execution::errorTreatment()
{
    QFETCH(QList<ErrorChoice>, answers);
    QFETCH(QStringList, after);
    QFETCH(int, asked);
    QFETCH(bool, complete);
    QTemporaryDir dir;
    makeTree(dir.path(), {"a", "b", "c"});
    RealFileSystem real;
    FaultyFileSystem fs(real);
    // b fails once; with Skip All, c fails as well and is skipped silently.
    fs.addFault({0, QStringLiteral("/b"), FaultyFileSystem::Call::Move, EIO, 1});
    if (answers.first() == ErrorChoice::SkipAll)
        fs.addFault({0, QStringLiteral("/c"), FaultyFileSystem::Call::Move, EIO, 1});
    ScriptedErrors errors;
    errors.answers = answers;
    ExecutionOptions options;
    options.logPath = dir.filePath(QStringLiteral("Rename.log"));
    QList<ExecutionEntry> list = makeEntries(dir.path(), {"a>A", "b>B", "c>C"});
    Execution run(fs, options);
    run.setErrorQuestion(&errors);
    const Result<ExecutionSummary> summary = run.run(list);
    QVERIFY(summary);
    // The pattern ^[^R] drops Rename.log from the listing; none of the test names begin with R.
    QCOMPARE(tree(dir.path()).filter(QRegularExpression(QStringLiteral("^[^R]"))), after);
    QCOMPARE(errors.asked, asked);
    QCOMPARE(!UndoLog::isInterrupted(options.logPath), complete);
}

void tst_Execution::conflictQuestionAndCancel()
{
    QTemporaryDir dir;
    makeTree(dir.path(), {"a", "b", "c", "d"});
    RealFileSystem fs;
    ScriptedConflicts conflicts;
    conflicts.answers = {ConflictChoice::AutoNumbering, std::nullopt};
    ExecutionOptions options;
    options.logPath = dir.filePath(QStringLiteral("Rename.log"));
    // a collides (numbered, and numbering stays on without asking for c); then nothing asks.
    QList<ExecutionEntry> list = makeEntries(dir.path(), {"a>b", "c>b", "d>e"});
    Execution run(fs, options);
    run.setConflictQuestion(&conflicts);
    const Result<ExecutionSummary> summary = run.run(list);
    QVERIFY(summary);
    QCOMPARE(conflicts.questions.size(), 1);
    QCOMPARE(conflicts.questions.first().sourceName, QStringLiteral("a"));
    QCOMPARE(conflicts.questions.first().destinationName, QStringLiteral("b"));
    // The folder reported is the one holding the collision, here the temporary folder itself.
    QCOMPARE(conflicts.questions.first().folder, dir.path());
    // Choosing numbering at the question saves its settings once through saveNumbering.
    QCOMPARE(conflicts.saved, 1);
    QCOMPARE(summary->done, 3);

    // Cancel at the question aborts: the rest is not reached, the log is complete.
    QTemporaryDir dir2;
    makeTree(dir2.path(), {"a", "b", "c"});
    conflicts.answers = {std::nullopt};
    conflicts.questions.clear();
    options.logPath = dir2.filePath(QStringLiteral("Rename.log"));
    list = makeEntries(dir2.path(), {"a>b", "c>d"});
    Execution run2(fs, options);
    run2.setConflictQuestion(&conflicts);
    const Result<ExecutionSummary> summary2 = run2.run(list);
    QVERIFY(summary2);
    QVERIFY(summary2->aborted);
    // Both rows count as not reached, including a, whose own question was cancelled.
    QCOMPARE(summary2->notReached, 2);
    QVERIFY(!UndoLog::isInterrupted(options.logPath));
    QCOMPARE(tree(dir2.path()).filter(QRegularExpression(QStringLiteral("^[^R]"))),
             (QStringList{"a:a", "b:b", "c:c"}));
}

void tst_Execution::failAtItemThenUndo()
{
    // For each k the k-th file-system step fails with ENOSPC. With skipAllErrors set exactly one
    // row fails, the log stays interrupted, and undo through the real file system must give back
    // the start.
    for (const int k : {1, 2, 3, 5, 6}) {
        QTemporaryDir dir;
        const QString root = dir.path() + QStringLiteral("/t");
        ::mkdir(native(root).constData(), 0755);
        makeTree(root, {"01", "02", "03", "x"});
        const QStringList before = tree(root);
        RealFileSystem real;
        FaultyFileSystem fs(real);
        fs.failStep(k, ENOSPC);
        ExecutionOptions options;
        options.logPath = dir.filePath(QStringLiteral("Rename.log"));
        options.skipAllErrors = true;
        QList<ExecutionEntry> list = makeEntries(root, {"01>00", "02>01", "03>02", "x>n/x"});
        const Result<ExecutionSummary> summary = Execution(fs, options).run(list);
        QVERIFY(summary);
        QCOMPARE(summary->failed, 1);
        QVERIFY(UndoLog::isInterrupted(options.logPath));
        UndoRun(real).run(options.logPath);
        QCOMPARE(tree(root), before);
    }
}

void tst_Execution::crashPointSweep()
{
    // A plan with a chain, a created folder, a folder renamed before its content and a move
    // across folders; the process ends before step k (for every k), then undo runs.
    const QStringList files{"01", "02", "03", "x", "d/", "d/f", "dest/"};
    const QStringList plan{"01>00", "02>01", "03>02", "x>new/sub/x", "d/>e", "^4 f>g"};
    int steps = 0;
    // k goes up until a child finishes without the hook firing. 100 is only a ceiling, and the
    // loop breaks as soon as that happens.
    for (int k = 1; k < 100; ++k) {
        QTemporaryDir dir;
        const QString root = dir.path() + QStringLiteral("/t");
        ::mkdir(native(root).constData(), 0755);
        makeTree(root, files);
        const QStringList before = tree(root);
        const QString logPath = dir.filePath(QStringLiteral("Rename.log"));
        // Each attempt forks. The child ends with _exit partway through the run, which skips
        // destructors and buffered writes as a crash would, while the parent keeps its test state
        // and checks the disk afterwards.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            RealFileSystem real;
            FaultyFileSystem fs(real);
            // The hook runs before each file-system step, and at step k it ends the child with
            // code 3.
            fs.setStepHook([k](int step, FaultyFileSystem::Call, const QString &, const QString &) {
                if (step == k)
                    ::_exit(3);
            });
            ExecutionOptions options;
            options.logPath = logPath;
            QList<ExecutionEntry> list = makeEntries(root, plan);
            const Result<ExecutionSummary> summary = Execution(fs, options).run(list);
            ::_exit(summary && summary->done == 6 ? 100 + fs.steps() : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        QVERIFY(WIFEXITED(status));
        const int code = WEXITSTATUS(status);
        // A code of 100 or more means the run finished, with the step count added to 100; that
        // fits in an exit status while the count stays below 156.
        if (code >= 100) {
            steps = code - 100; // ran to the end: k was past the last step
            QVERIFY(!UndoLog::isInterrupted(logPath));
        } else {
            QCOMPARE(code, 3);
            // At k == 1 nothing had been done yet, so an interrupted log is only required when the
            // crash came later.
            QVERIFY2(k == 1 || UndoLog::isInterrupted(logPath), qPrintable(QString::number(k)));
        }
        RealFileSystem real;
        const UndoRun::Report report = UndoRun(real).run(logPath);
        QVERIFY2(report.failures.isEmpty(), qPrintable(report.failures.join(u'\n')));
        QCOMPARE(tree(root), before);
        if (code >= 100)
            break;
    }
    // Six rows need at least six steps, so reaching the end shows the sweep passed every step.
    QVERIFY(steps >= 6);
}

// A logged rename first writes Rename.log. A later shortcut run must leave those bytes as they are
// and must call the header callback with a null log, because it keeps none.
void tst_Execution::unloggedModesKeepThePreviousLog()
{
    QTemporaryDir dir;
    makeTree(dir.path(), {"a", "c", "dest/"});
    RealFileSystem fs;
    ExecutionOptions options;
    options.logPath = dir.filePath(QStringLiteral("Rename.log"));
    QList<ExecutionEntry> list = makeEntries(dir.path(), {"a>b"});
    QVERIFY(Execution(fs, options).run(list));
    const QByteArray log = [&] {
        QFile f(options.logPath);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    bool headerCalled = false;
    options.mode = OperationMode::Shortcut;
    options.destination = dir.filePath(QStringLiteral("dest"));
    options.writeLogHeader = [&](UndoLog *file) {
        headerCalled = file == nullptr;
        return Result<void>();
    };
    list = makeEntries(dir.path(), {"c>l"});
    QVERIFY(Execution(fs, options).run(list));
    QVERIFY(headerCalled);
    QFile f(options.logPath);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), log);
    // The shortcut is a symbolic link in dest to the absolute path of c.
    QCOMPARE(tree(dir.filePath(QStringLiteral("dest"))), QStringList{"l@" + dir.filePath("c")});
}

void tst_Execution::overwriteNeverDestroys_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("destination"); // below the root
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QList<ItemStatus>>("statuses");
    QTest::addColumn<QStringList>("undone"); // the tree after an undo (logged modes)

    // l is a relative link to the folder f, so f/a reached through l is the same file as the
    // source.
    const Setup linkedFolder = [](const QString &root) {
        makeTree(root, {"f/", "f/a"});
        symbolicLink(QStringLiteral("f"), root + QStringLiteral("/l"));
    };
    const QStringList linkedAfter{"f/", "f/a:f/a", "l@f"};
    const QList<ItemStatus> failed{ItemStatus::Failed};
    const struct
    {
        const char *name;
        OperationMode mode;
    } modes[] = {{"move", OperationMode::Move},
                 {"copy", OperationMode::Copy},
                 {"shortcut", OperationMode::Shortcut},
                 {"hard link", OperationMode::HardLink}};
    // In every mode, sending f/a through the link l under its own name would land on itself. The
    // row must fail, the tree must stay as it was, and there is nothing to undo.
    for (const auto &m : modes) {
        QTest::addRow("%s through a linked destination onto itself", m.name)
            << linkedFolder << QStringList{"f/a>a"} << int(m.mode) << "l" << linkedAfter << failed
            << QStringList();
    }
    QTest::newRow("rename through a linked folder onto itself")
        << linkedFolder << QStringList{"f/a>$ROOT/l/a"} << int(OperationMode::Rename) << QString()
        << linkedAfter << failed << QStringList();
    // Hard-linking or copying a into its own folder under the same name is also the same file and
    // must fail.
    QTest::newRow("hard link into its own folder is no success")
        << linkedFolder << QStringList{"f/a>a"} << int(OperationMode::HardLink) << "f"
        << linkedAfter << failed << QStringList();
    QTest::newRow("copy into its own folder is no success")
        << linkedFolder << QStringList{"f/a>a"} << int(OperationMode::Copy) << "f" << linkedAfter
        << failed << QStringList();

    const Setup threeFiles = [](const QString &root) {
        makeTree(root, {"a.txt", "b.txt", "c.txt", "dest/"});
    };
    const QStringList sameName{"a.txt>same.txt", "b.txt>same.txt", "c.txt>same.txt"};
    // The first row takes same.txt and the later ones are skipped, even with Overwrite All in
    // effect.
    const QList<ItemStatus> firstOnly{ItemStatus::Done, ItemStatus::Skipped, ItemStatus::Skipped};
    QTest::newRow("rows sharing a new name do not overwrite each other")
        << threeFiles << sameName << int(OperationMode::Rename) << QString()
        << QStringList{"b.txt:b.txt", "c.txt:c.txt", "dest/", "same.txt:a.txt"} << firstOnly
        << QStringList{"a.txt:a.txt", "b.txt:b.txt", "c.txt:c.txt", "dest/"};
    QTest::newRow("copies sharing a new name do not overwrite each other")
        << threeFiles << sameName << int(OperationMode::Copy) << "dest"
        << QStringList{"a.txt:a.txt", "b.txt:b.txt", "c.txt:c.txt", "dest/", "dest/same.txt:a.txt"}
        << firstOnly << QStringList();
    // Overwrite All does replace c, which existed before the run, and b then takes the name a
    // freed. Undo restores a and b, but c's old content is gone.
    QTest::newRow("an object that was there before the run is overwritten")
        << Setup([](const QString &root) {
               makeTree(root, {"a", "b", "c"});
           })
        << QStringList{"a>c", "b>a"} << int(OperationMode::Rename) << QString()
        << QStringList{"a:b", "c:a"} << QList<ItemStatus>{ItemStatus::Done, ItemStatus::Done}
        << QStringList{"a:a", "b:b"};

    // a and b are two names of one file, so replacing one with the other must not delete the data.
    const Setup twins = [](const QString &root) {
        makeTree(root, {"a", "dest/"});
        hardLink(root + QStringLiteral("/a"), root + QStringLiteral("/b"));
    };
    // Renaming a over b leaves a single name b, and undo moves it back to a.
    QTest::newRow("renaming a hard link over its twin leaves the twin")
        << twins << QStringList{"a>b"} << int(OperationMode::Rename) << QString()
        << QStringList{"b:a", "dest/"} << QList<ItemStatus>{ItemStatus::Done}
        << QStringList{"a:a", "dest/"};
    // Linking a onto b, which is already the same file, counts as failed and changes nothing.
    QTest::newRow("hard link onto its own twin is no success")
        << twins << QStringList{"a>b"} << int(OperationMode::HardLink) << QString()
        << QStringList{"a:a", "b:a", "dest/"} << failed << QStringList();
}

void tst_Execution::overwriteNeverDestroys()
{
    QFETCH(Setup, setup);
    QFETCH(QStringList, entries);
    QFETCH(int, mode);
    QFETCH(QString, destination);
    QFETCH(QStringList, after);
    QFETCH(QList<ItemStatus>, statuses);
    QFETCH(QStringList, undone);

    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/t");
    QVERIFY(::mkdir(native(root).constData(), 0755) == 0);
    setup(root);
    RealFileSystem fs;
    ExecutionOptions options;
    options.mode = OperationMode(mode);
    // An empty destination column means the root itself.
    options.destination = destination.isEmpty() ? root : root + u'/' + destination;
    options.conflictPreset = ConflictChoice::OverwriteAll;
    options.skipAllErrors = true;
    options.logPath = dir.filePath(QStringLiteral("Rename.log"));
    QList<ExecutionEntry> list = makeEntries(root, entries);
    const Result<ExecutionSummary> summary = Execution(fs, options).run(list);
    QVERIFY(summary);
    QCOMPARE(tree(root), after);
    QList<ItemStatus> got;
    // The run fills each entry's outcome, read here in the list's own order.
    for (const ExecutionEntry &e : std::as_const(list))
        got.append(e.outcome.status);
    QCOMPARE(got, statuses);
    if (!undone.isEmpty()) {
        const UndoRun::Report report = UndoRun(fs).run(options.logPath);
        QVERIFY2(report.failures.isEmpty(), qPrintable(report.failures.join(u'\n')));
        QCOMPARE(tree(root), undone);
    }
}

void tst_Execution::twinOverwriteSurvivesACrash()
{
    // a and b are hard links of one file; a goes over b. The process ends before step k.
    for (int k = 1; k < 10; ++k) {
        QTemporaryDir dir;
        const QString root = dir.path() + QStringLiteral("/t");
        ::mkdir(native(root).constData(), 0755);
        makeTree(root, {"a"});
        hardLink(root + QStringLiteral("/a"), root + QStringLiteral("/b"));
        const QString logPath = dir.filePath(QStringLiteral("Rename.log"));
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            RealFileSystem real;
            FaultyFileSystem fs(real);
            fs.setStepHook([k](int step, FaultyFileSystem::Call, const QString &, const QString &) {
                if (step == k)
                    ::_exit(3);
            });
            ExecutionOptions options;
            options.logPath = logPath;
            options.conflictPreset = ConflictChoice::Overwrite;
            QList<ExecutionEntry> list = makeEntries(root, {"a>b"});
            const Result<ExecutionSummary> summary = Execution(fs, options).run(list);
            ::_exit(summary && summary->done == 1 ? 100 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        QVERIFY(WIFEXITED(status));
        const int code = WEXITSTATUS(status);
        // 3 means the hook ended the child and 100 a complete run; any other code fails the test.
        QVERIFY2(code == 3 || code == 100, qPrintable(QString::number(code)));
        RealFileSystem real;
        const UndoRun::Report report = UndoRun(real).run(logPath);
        QVERIFY2(report.failures.isEmpty(), qPrintable(report.failures.join(u'\n')));
        // Ended before the name a went: both names are left; after: b is moved back to a.
        const QStringList left = tree(root);
        QVERIFY2(left == (QStringList{"a:a", "b:a"}) || left == QStringList{"a:a"},
                 qPrintable(left.join(u' ')));
        // Once a run finishes without the hook firing, no later k can stop it, so the loop ends.
        if (code == 100) {
            QCOMPARE(left, QStringList{"a:a"});
            break;
        }
    }
}

void tst_Execution::runWithoutChangeKeepsThePreviousLog()
{
    QTemporaryDir dir;
    makeTree(dir.path(), {"a", "c"});
    RealFileSystem fs;
    ExecutionOptions options;
    options.logPath = dir.filePath(QStringLiteral("Rename.log"));
    QList<ExecutionEntry> list = makeEntries(dir.path(), {"a>b"});
    QVERIFY(Execution(fs, options).run(list));
    const auto logBytes = [&] {
        QFile f(options.logPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray log = logBytes();
    // The first run renames a to b and leaves a log whose bytes the later runs are compared with.
    QVERIFY(!log.isEmpty());

    // Only unchanged names, then only a conflict that is skipped: nothing changes.
    const QList<QStringList> runs{{"b>b", "c>c"}, {"b>c"}};
    int histories = 0; // the header moves the histories up, with or without a log
    for (const QStringList &plan : runs) {
        list = makeEntries(dir.path(), plan);
        options.conflictPreset = ConflictChoice::Skip;
        histories = 0;
        // The callback counts its calls and writes a header only when a log file is offered; it
        // must run once per run even when no log is kept.
        options.writeLogHeader = [&](UndoLog *file) {
            ++histories;
            return file ? file->writeHeader(QStringLiteral("h")) : Result<void>();
        };
        const Result<ExecutionSummary> summary = Execution(fs, options).run(list);
        QVERIFY(summary);
        QCOMPARE(summary->done, 0);
        QCOMPARE(histories, 1);
        // Neither run changes anything, so the earlier log bytes must still be there.
        QCOMPARE(logBytes(), log);
        QCOMPARE(tree(dir.path()).filter(QRegularExpression(QStringLiteral("^[^R]"))),
                 (QStringList{"b:a", "c:c"}));
    }
    // The last plan, b>c, met the existing c and was skipped under the preset.
    QCOMPARE(list.first().outcome.status, ItemStatus::Skipped);
    list = makeEntries(dir.path(), {"b>b"});
    QVERIFY(Execution(fs, options).run(list));
    // A row keeping its own name reports Unchanged, not Skipped.
    QCOMPARE(list.first().outcome.status, ItemStatus::Unchanged);

    // Undo still finds the first run's log and restores a from b.
    const UndoRun::Report report = UndoRun(fs).run(options.logPath);
    QCOMPARE(report.restored, 1);
    QCOMPARE(tree(dir.path()), (QStringList{"a:a", "c:c"}));
}

void tst_Execution::logThatCannotBeWrittenStopsTheRun_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("failedAppend"); // from 1, the header being the first; 0: none
    QTest::addColumn<bool>("failTruncate");
    QTest::addColumn<bool>("failSync");
    QTest::addColumn<bool>("failMoveOfB");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("records");
    // Each run is stopped where its log fails; undo then puts back whatever it did.
    QTest::newRow("record of the second rename not written")
        << QStringList{"a>A", "b>B", "c>C"} << 3 << false << false << false
        << QStringList{"A:a", "b:b", "c:c"} << 1;
    // The move of b fails, and so does the truncate that should take back its record, so two
    // records remain: a's and the one for b.
    QTest::newRow("record of a failed rename not taken back")
        << QStringList{"a>A", "b>B", "c>C"} << 0 << true << false << true
        << QStringList{"A:a", "b:b", "c:c"} << 2;
    // The append that fails belongs to b's row, which would create n. The run stops with only a's
    // record, and no n is left behind.
    QTest::newRow("created folder not recorded")
        << QStringList{"a>A", "b>n/B", "c>C"} << 4 << false << false << false
        << QStringList{"A:a", "b:b", "c:c"} << 1;
    // Every rename succeeds and only the final sync fails. The completion line is written, yet
    // logProblem still reports the failure.
    QTest::newRow("final sync fails after a complete run")
        << QStringList{"a>A", "b>B", "c>C"} << 0 << false << true << false
        << QStringList{"A:a", "B:b", "C:c"} << 3;
}

void tst_Execution::logThatCannotBeWrittenStopsTheRun()
{
    QFETCH(QStringList, entries);
    QFETCH(int, failedAppend);
    QFETCH(bool, failTruncate);
    QFETCH(bool, failSync);
    QFETCH(bool, failMoveOfB);
    QFETCH(QStringList, after);
    QFETCH(int, records);
    QTemporaryDir dir;
    makeTree(dir.path(), {"a", "b", "c"});
    RealFileSystem real;
    FaultyFileSystem fs(real);
    if (failMoveOfB)
        fs.addFault({0, QStringLiteral("/b"), FaultyFileSystem::Call::Move, EIO, 1});
    // Append faults take the table's count, with the header as append 1; the truncate and sync
    // faults pass 0 there.
    QList<FaultyLogDevice::Fault> faults;
    if (failedAppend > 0)
        faults.append({FaultyLogDevice::Call::Append, failedAppend, ENOSPC});
    if (failTruncate)
        faults.append({FaultyLogDevice::Call::Truncate, 0, EIO});
    if (failSync)
        faults.append({FaultyLogDevice::Call::Sync, 0, EIO});
    ExecutionOptions options;
    options.logPath = dir.filePath(QStringLiteral("Rename.log"));
    options.skipAllErrors = true;
    // logDevice is a hook that receives the run's log device and returns the one to use, and
    // filter wraps it with these faults.
    options.logDevice = FaultyLogDevice::filter(faults);
    QList<ExecutionEntry> list = makeEntries(dir.path(), entries);
    const Result<ExecutionSummary> summary = Execution(fs, options).run(list);
    QVERIFY(summary);
    // A log failure does not fail the run: the summary succeeds and names the problem in
    // logProblem.
    QVERIFY2(summary->logProblem.contains(QStringLiteral("undo log")),
             qPrintable(summary->logProblem));
    QCOMPARE(tree(dir.path()).filter(QRegularExpression(QStringLiteral("^[^R]"))), after);
    const Result<UndoLog::Contents> log = UndoLog::read(options.logPath);
    QVERIFY(log);
    QCOMPARE(log->records.size(), records);
    // Only a run whose log was written to its end has the completion line.
    QCOMPARE(log->complete, failSync);

    // The records that reached the disk are enough for undo to restore all three names.
    const UndoRun::Report report = UndoRun(real).run(options.logPath);
    QVERIFY2(report.failures.isEmpty(), qPrintable(report.failures.join(u'\n')));
    QCOMPARE(tree(dir.path()).filter(QRegularExpression(QStringLiteral("^[^R]"))),
             (QStringList{"a:a", "b:b", "c:c"}));
}

void tst_Execution::olderLogComesBackWhenNothingWasDone_data()
{
    QTest::addColumn<bool>("olderLogLost");
    QTest::newRow("older log put back") << false;
    QTest::newRow("older log that cannot be put back is told") << true;
}

void tst_Execution::olderLogComesBackWhenNothingWasDone()
{
    QFETCH(bool, olderLogLost);
    QTemporaryDir dir;
    makeTree(dir.path(), {"a"});
    RealFileSystem real;
    FaultyFileSystem fs(real);
    // This fault makes the move of a fail, so the run records nothing.
    fs.addFault({0, QString(), FaultyFileSystem::Call::Move, EIO, -1});
    ExecutionOptions options;
    options.logPath = dir.filePath(QStringLiteral("Rename.log"));
    options.skipAllErrors = true;
    QFile older(options.logPath);
    // A previous log with known bytes is written first, so it can be recognised afterwards.
    QVERIFY(older.open(QIODevice::WriteOnly) && older.write("older") == 5);
    older.close();
    // The older log waits beside the new one until the run has recorded something.
    const QString aside = options.logPath + QStringLiteral(".previous");
    if (olderLogLost) {
        // Removing the set-aside copy as soon as the device is handed over loses the older log,
        // and the run must then report an undo log problem.
        options.logDevice = [aside](std::unique_ptr<UndoLogDevice> device) {
            QFile::remove(aside);
            return device;
        };
    }
    QList<ExecutionEntry> list = makeEntries(dir.path(), {"a>b"});
    const Result<ExecutionSummary> summary = Execution(fs, options).run(list);
    QVERIFY(summary);
    QCOMPARE(list.first().outcome.status, ItemStatus::Failed);
    if (olderLogLost) {
        QVERIFY2(summary->logProblem.contains(QStringLiteral("undo log")),
                 qPrintable(summary->logProblem));
    } else {
        QVERIFY2(summary->logProblem.isEmpty(), qPrintable(summary->logProblem));
        QVERIFY(older.open(QIODevice::ReadOnly));
        // With nothing done, the older log is back under its own name, byte for byte.
        QCOMPARE(older.readAll(), QByteArray("older"));
    }
}

void tst_Execution::logThatCannotBeMadeChangesNothing()
{
    QTemporaryDir dir;
    makeTree(dir.path(), {"a", "b"});
    RealFileSystem fs;
    ExecutionOptions options;
    // The log's folder does not exist, so no log can be made. The run fails before touching
    // anything, including the unchanged a>a row.
    options.logPath = dir.filePath(QStringLiteral("missing/Rename.log"));
    QList<ExecutionEntry> list = makeEntries(dir.path(), {"a>a", "b>c", "a>d"});
    const Result<ExecutionSummary> summary = Execution(fs, options).run(list);
    QVERIFY(!summary);
    QVERIFY2(summary.error().message.contains(QStringLiteral("undo log")),
             qPrintable(summary.error().message));
    QCOMPARE(tree(dir.path()), (QStringList{"a:a", "b:b"}));
}

// In every row the folder s is gone by the time the run starts, and nothing may create it again,
// so dest is the only entry left.
void tst_Execution::vanishedFolderIsNotMadeAgain_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("subfolders");
    // s/ holds x; between the preview and the confirmation s is deleted.
    QTest::newRow("rename") << QStringList{"s/x>y"} << int(OperationMode::Rename) << false;
    QTest::newRow("rename into a subfolder")
        << QStringList{"s/x>n/y"} << int(OperationMode::Rename) << false;
    QTest::newRow("unchanged name") << QStringList{"s/x>x"} << int(OperationMode::Rename) << false;
    QTest::newRow("move with create-subfolders")
        << QStringList{"s/>s", "^0 x>y"} << int(OperationMode::Move) << true;
    QTest::newRow("copy with create-subfolders")
        << QStringList{"s/>s", "^0 x>y"} << int(OperationMode::Copy) << true;
}

void tst_Execution::vanishedFolderIsNotMadeAgain()
{
    QFETCH(QStringList, entries);
    QFETCH(int, mode);
    QFETCH(bool, subfolders);
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/t");
    QVERIFY(::mkdir(native(root).constData(), 0755) == 0);
    makeTree(root, {"s/", "s/x", "dest/"});
    RealFileSystem fs;
    ExecutionOptions options;
    options.mode = OperationMode(mode);
    options.destination = root + QStringLiteral("/dest");
    options.createSubfolders = subfolders;
    options.skipAllErrors = true;
    options.logPath = dir.filePath(QStringLiteral("Rename.log"));
    ConfirmationHook confirmation;
    // The confirmation hook runs between preview and execution and deletes s with its content.
    confirmation.hook = [&] { QVERIFY(QDir(root + QStringLiteral("/s")).removeRecursively()); };
    QList<ExecutionEntry> list = makeEntries(root, entries);
    Execution run(fs, options);
    run.setConfirmation(&confirmation);
    const Result<ExecutionSummary> summary = run.run(list);
    QVERIFY(summary);
    QCOMPARE(tree(root), QStringList{"dest/"});
    // Every row fails with a reason saying the item no longer exists, the unchanged-name row
    // included.
    QCOMPARE(summary->failed, list.size());
    for (const ExecutionEntry &e : std::as_const(list))
        QVERIFY2(e.outcome.reason.contains(QStringLiteral("no longer exists")),
                 qPrintable(e.outcome.reason));
}

// Fails the test when a conflict is asked about: an ordered plan never meets one.
class NoConflictExpected : public ConflictQuestion
{
public:
    // Counts the question and warns, then answers Skip, so the run still ends and the count
    // reports the failure.
    Answer askConflict(const ItemQuestion &q, std::optional<ConflictChoice>,
                       const NumberingSettings &numbering) override
    {
        ++asked;
        qWarning("conflict asked: %s -> %s", qPrintable(q.sourceName),
                 qPrintable(q.destinationName));
        return Answer{ConflictChoice::Skip, numbering};
    }
    void saveNumbering(const NumberingSettings &) override {}
    int asked = 0;
};

void tst_Execution::orderedChains_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("order");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("done");

    // Unordered, 1>2 and 2>3 meet existing targets and are skipped by the scripted answers, and
    // only 3>4 runs.
    QTest::newRow("without ordering a chain head first meets its own rows")
        << QStringList{"1", "2", "3"} << QStringList{"1>2", "2>3", "3>4"} << false
        << QStringList{"1:1", "2:2", "4:3"} << 1;
    // Ordered, the tail 3>4 runs first and frees each name for the row before it.
    QTest::newRow("ordered chain runs tail first")
        << QStringList{"1", "2", "3"} << QStringList{"1>2", "2>3", "3>4"} << true
        << QStringList{"2:1", "3:2", "4:3"} << 3;
    // A swap is a ring of two: one row steps aside to a temporary name, the other takes its name,
    // and the parked row then finishes.
    QTest::newRow("ordered swap goes through one temporary name")
        << QStringList{"a", "b"} << QStringList{"a>b", "b>a"} << true << QStringList{"a:b", "b:a"}
        << 2;
    QTest::newRow("ordered rotation of four")
        << QStringList{"a", "b", "c", "d"} << QStringList{"a>b", "b>c", "c>d", "d>a"} << true
        << QStringList{"a:d", "b:a", "c:b", "d:c"} << 4;
    // Where case matters, B and A are free names distinct from a and b, so neither row waits for
    // the other and both succeed.
    QTest::newRow("ring in other case where case matters")
        << QStringList{"a", "b"} << QStringList{"a>B", "b>A"} << true << QStringList{"A:b", "B:a"}
        << 2;
    // t and b both want a. a and b swap, while t's row is skipped and t keeps its own name.
    QTest::newRow("tail into a ring, a duplicate skipped and put back")
        << QStringList{"t", "a", "b"} << QStringList{"t>a", "a>b", "b>a"} << true
        << QStringList{"a:b", "b:a", "t:t"} << 2;
    // Rows given by paths in different folders still form a ring of two and swap.
    QTest::newRow("ring across folders by paths")
        << QStringList{"d/", "a", "d/b"} << QStringList{"a>d/b", "d/b>$ROOT/a"} << true
        << QStringList{"a:d/b", "d/", "d/b:a"} << 2;
    QTest::newRow("independent rows keep their order beside a chain")
        << QStringList{"x", "1", "2"} << QStringList{"x>y", "1>2", "2>3"} << true
        << QStringList{"2:1", "3:2", "y:x"} << 3;
}

void tst_Execution::orderedChains()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, entries);
    QFETCH(bool, order);
    QFETCH(QStringList, after);
    QFETCH(int, done);

    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/t");
    QVERIFY(::mkdir(native(root).constData(), 0755) == 0);
    makeTree(root, files);
    const QStringList before = tree(root);
    RealFileSystem fs;
    ExecutionOptions options;
    options.logPath = dir.filePath(QStringLiteral("Rename.log"));
    options.orderChains = order;
    options.skipAllErrors = true;
    QList<ExecutionEntry> list = makeEntries(root, entries);
    Execution run(fs, options);
    // Any conflict is answered with Skip, up to three times.
    ScriptedConflicts skip; // every conflict skipped
    skip.answers = {ConflictChoice::Skip, ConflictChoice::Skip, ConflictChoice::Skip};
    run.setConflictQuestion(&skip);
    const Result<ExecutionSummary> summary = run.run(list);
    QVERIFY(summary);
    QCOMPARE(tree(root), after);
    QCOMPARE(summary->done, done);
    // Every case is undone afterwards, the ordered ones included, so a parked row missing from the
    // log would show here.
    const UndoRun::Report report = UndoRun(fs).run(options.logPath);
    QVERIFY2(report.failures.isEmpty(), qPrintable(report.failures.join(u'\n')));
    QCOMPARE(tree(root), before);
}

void tst_Execution::orderedRunEndsWithThePlannedNames()
{
    // Random permutations and shifts of up to a thousand names, in shuffled display order.
    QRandomGenerator random(20261213);
    const QList<int> sizes{2, 3, 7, 50, 1000};
    for (int round = 0; round < 12; ++round) {
        // Sizes cycle with the round, so the twelve rounds cover each size at least twice.
        const int n = sizes[round % sizes.size()];
        QList<int> targets(n);
        std::iota(targets.begin(), targets.end(), 0);
        // Every third round is a shift by one, a single chain ending at the free name after the
        // last. The other rounds are random permutations, which form rings.
        const bool shift = round % 3 == 2;
        if (shift) {
            for (int &t : targets)
                t += 1; // the last one moves to a free name
        } else {
            std::shuffle(targets.begin(), targets.end(), std::mt19937(random.generate()));
        }
        QList<int> display(n);
        std::iota(display.begin(), display.end(), 0);
        // The rows are listed in a separately shuffled order, so the ordering cannot lean on the
        // list order.
        std::shuffle(display.begin(), display.end(), std::mt19937(random.generate()));

        QTemporaryDir dir;
        const QString root = dir.path() + QStringLiteral("/t");
        QVERIFY(::mkdir(native(root).constData(), 0755) == 0);
        // Names are zero-padded to six digits: 7 becomes IMG_000007.
        const auto name = [](int k) { return QStringLiteral("IMG_%1").arg(k, 6, 10, QChar(u'0')); };
        QStringList files, lines, expected;
        for (int k = 0; k < n; ++k)
            files.append(name(k));
        for (const int k : display)
            lines.append(name(k) + u'>' + name(targets[k]));
        // Each file's content is its old name, so the expectation pairs every new name with the
        // name it came from.
        for (int k = 0; k < n; ++k)
            expected.append(name(targets[k]) + u':' + name(k));
        expected.sort();
        makeTree(root, files);
        const QStringList before = tree(root);

        RealFileSystem fs;
        ExecutionOptions options;
        options.logPath = dir.filePath(QStringLiteral("Rename.log"));
        options.orderChains = true;
        QList<ExecutionEntry> list = makeEntries(root, lines);
        NoConflictExpected noConflict;
        Execution run(fs, options);
        run.setConflictQuestion(&noConflict);
        const Result<ExecutionSummary> summary = run.run(list);
        QVERIFY(summary);
        QCOMPARE(noConflict.asked, 0);
        QCOMPARE(tree(root), expected);
        const UndoRun::Report report = UndoRun(fs).run(options.logPath);
        QVERIFY2(report.failures.isEmpty(), qPrintable(report.failures.join(u'\n')));
        QCOMPARE(tree(root), before);
    }
}

void tst_Execution::bigRotationParksOneRow()
{
    // 100,000 rows taking each other's names in one ring: one row steps aside, once.
    const int n = 100000;
    std::vector<int> next(n);
    // next gives, for each row, the row whose name it takes: i takes the name of i + 1, and the
    // last row takes row 0's.
    for (int i = 0; i < n; ++i)
        next[size_t(i)] = (i + 1) % n;
    const QList<ChainOrder::Step> steps = ChainOrder::order(next, std::vector<bool>(n, true));
    // n rows plus one extra step: the parked row goes to a temporary name first and comes back
    // last.
    QCOMPARE(steps.size(), n + 1);
    QCOMPARE(steps.first().kind, ChainOrder::Step::Kind::ToTemporary);
    QCOMPARE(steps.last().kind, ChainOrder::Step::Kind::FromTemporary);
    QCOMPARE(steps.first().row, steps.last().row);
    int parked = 0;
    for (const ChainOrder::Step &s : steps)
        parked += s.kind == ChainOrder::Step::Kind::ToTemporary ? 1 : 0;
    QCOMPARE(parked, 1);
    // Each row runs after the row whose name it takes.
    std::vector<int> at(n, -1);
    // Starting at 1 leaves out the parking step, so at holds the final step of every row, the
    // parked one included.
    for (int k = 1; k < steps.size(); ++k)
        at[size_t(steps[k].row)] = k;
    for (int i = 0; i < n; ++i) {
        // Each row must run after the owner of the name it takes, except the row taking the parked
        // row's name, which is free from the start.
        if (i != steps.first().row)
            QVERIFY(at[size_t(i)] > at[size_t(next[size_t(i)])] ||
                    next[size_t(i)] == steps.first().row);
    }
}

void tst_Execution::crashPointSweepOverARing()
{
    // A rotation of three and a chain leading into a free name, ordered; the process ends
    // before step k (for every k), and undo gives back every name, the parked one too.
    const QStringList files{"a", "b", "c", "1", "2"};
    const QStringList plan{"a>b", "b>c", "c>a", "1>2", "2>3"};
    int steps = 0;
    for (int k = 1; k < 100; ++k) {
        QTemporaryDir dir;
        const QString root = dir.path() + QStringLiteral("/t");
        ::mkdir(native(root).constData(), 0755);
        makeTree(root, files);
        const QStringList before = tree(root);
        const QString logPath = dir.filePath(QStringLiteral("Rename.log"));
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            RealFileSystem real;
            FaultyFileSystem fs(real);
            fs.setStepHook([k](int step, FaultyFileSystem::Call, const QString &, const QString &) {
                if (step == k)
                    ::_exit(3);
            });
            ExecutionOptions options;
            options.logPath = logPath;
            options.orderChains = true;
            QList<ExecutionEntry> list = makeEntries(root, plan);
            const Result<ExecutionSummary> summary = Execution(fs, options).run(list);
            ::_exit(summary && summary->done == 5 ? 100 + fs.steps() : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        QVERIFY(WIFEXITED(status));
        const int code = WEXITSTATUS(status);
        if (code >= 100) {
            steps = code - 100;
            QVERIFY(!UndoLog::isInterrupted(logPath));
            // A finished run ends with the ring rotated and the chain shifted up to 3.
            QCOMPARE(tree(root), (QStringList{"2:1", "3:2", "a:c", "b:a", "c:b"}));
        } else {
            QCOMPARE(code, 3);
            QVERIFY2(k == 1 || UndoLog::isInterrupted(logPath), qPrintable(QString::number(k)));
        }
        RealFileSystem real;
        const UndoRun::Report report = UndoRun(real).run(logPath);
        QVERIFY2(report.failures.isEmpty(), qPrintable(report.failures.join(u'\n')));
        QCOMPARE(tree(root), before);
        if (code >= 100)
            break;
    }
    QVERIFY(steps >= 6); // five renames and the step aside
}

void tst_Execution::failureInARingPutsTheParkedRowBack()
{
    // Step k of a ring of three fails; the rest are skipped on their conflicts. The parked row
    // goes back to its own name where that is free, else its outcome says where it is; undo
    // restores the start either way.
    for (int k = 1; k <= 4; ++k) {
        QTemporaryDir dir;
        const QString root = dir.path() + QStringLiteral("/t");
        ::mkdir(native(root).constData(), 0755);
        makeTree(root, {"a", "b", "c"});
        const QStringList before = tree(root);
        RealFileSystem real;
        FaultyFileSystem fs(real);
        fs.failStep(k, EIO);
        ExecutionOptions options;
        options.logPath = dir.filePath(QStringLiteral("Rename.log"));
        options.orderChains = true;
        options.skipAllErrors = true;
        // With Skip All preset, the rows after the failure are skipped on their conflicts, so the
        // ring stays broken where step k failed.
        options.conflictPreset = ConflictChoice::SkipAll;
        QList<ExecutionEntry> list = makeEntries(root, {"a>b", "b>c", "c>a"});
        QVERIFY(Execution(fs, options).run(list));
        const QStringList after = tree(root);
        QCOMPARE(after.size(), 3);
        // A parked file left on disk is recognised by the temporary prefix the run gives it.
        const QStringList parked = after.filter(QStringLiteral(".vexmoor-"));
        if (!parked.isEmpty()) {
            const QString name = parked.first().section(u':', 0, 0);
            // The first row's outcome must name the full path where its file was left.
            QVERIFY2(
                list[0].outcome.reason.contains(QStringLiteral("left as ") + root + u'/' + name),
                qPrintable(list[0].outcome.reason));
        }
        const UndoRun::Report report = UndoRun(real).run(options.logPath);
        QVERIFY2(report.failures.isEmpty(), qPrintable(report.failures.join(u'\n')));
        // Undo must restore a, b and c from every one of these states.
        QCOMPARE(tree(root), before);
    }
}

QTEST_GUILESS_MAIN(tst_Execution)
#include "tst_execution.moc"
