/*
 * Exercises Platform::FileSystem on the real disk, each test inside its own TemporaryFolder. It
 * covers operations that must never replace an existing target, moves and renames with their errno
 * codes, the replacing variants and case-only renames. It also covers identity through links,
 * status, folder creation, attribute-keeping copies, byte-exact names and the XDG trash. Results
 * are checked through the fixture's describe, entries and snapshot, so any change on disk shows in
 * a comparison. The last test wraps the real file system in FaultyFileSystem to inject errors and
 * check its step count, hooks and journal.
 */
#include "filesystemfixture.h"

#include "core/filename.h"
#include "core/platform/filesystem.h"
#include "support/faultyfilesystem.h"

#include <QRegularExpression>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <functional>

using Platform::FaultyFileSystem;
using Platform::FileSystem;

using namespace Fixture;

namespace {

using Setup = std::function<void(const QString &dir)>;
using Operation = std::function<Result<void>(FileSystem &fs, const QString &dir)>;

} // namespace

// Every test runs against this one real file system; only faultyFileSystem wraps it.
class tst_FileSystem : public QObject
{
    Q_OBJECT

    FileSystem &fs = Platform::realFileSystem();

private Q_SLOTS:
    // Each row pairs a setup that makes "source" and "target" in a fresh folder with an operation
    // that would put something at "target"; code is the errno the refusal must carry.
    void neverReplaces_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<int>("code");

        const Setup files = [](const QString &d) {
            QVERIFY(writeFile(d + "/source", "source"));
            QVERIFY(writeFile(d + "/target", "target"));
        };
        // Here the target is a folder that holds a file.
        const Setup fileOntoFolder = [](const QString &d) {
            writeFile(d + "/source", "source");
            QDir(d).mkdir("target");
            writeFile(d + "/target/inner", "inner");
        };
        // Plain rename(2) would replace an empty target folder with the source folder, so this row
        // shows the operation refuses on its own.
        const Setup folderOntoEmptyFolder = [](const QString &d) {
            QDir(d).mkpath("source/sub");
            QDir(d).mkdir("target");
        };
        // The target link points nowhere, so a check that follows links would find nothing there;
        // the link itself must still count as taken.
        const Setup fileOntoDanglingLink = [](const QString &d) {
            writeFile(d + "/source", "source");
            QVERIFY(::symlink("nowhere", bytes(d + "/target").constData()) == 0);
        };
        const Operation move = [](FileSystem &fs, const QString &d) {
            return fs.move(d + "/source", d + "/target");
        };
        const Operation copy = [](FileSystem &fs, const QString &d) {
            return fs.copy(d + "/source", d + "/target");
        };
        const Operation hardLink = [](FileSystem &fs, const QString &d) {
            return fs.hardLink(d + "/source", d + "/target");
        };
        const Operation symbolicLink = [](FileSystem &fs, const QString &d) {
            return fs.symbolicLink(d + "/source", d + "/target");
        };
        // "source" and "target" differ in more than case, so the existing target is what the
        // rename must refuse over.
        const Operation caseOnly = [](FileSystem &fs, const QString &d) {
            return fs.renameCaseOnly(d + "/source", d + "/target");
        };
        const Operation makeFolder = [](FileSystem &fs, const QString &d) {
            return fs.makeFolder(d + "/target");
        };

        QTest::newRow("move file onto file") << files << move << EEXIST;
        QTest::newRow("move file onto folder") << fileOntoFolder << move << EEXIST;
        QTest::newRow("move folder onto empty folder") << folderOntoEmptyFolder << move << EEXIST;
        QTest::newRow("move file onto dangling link") << fileOntoDanglingLink << move << EEXIST;
        QTest::newRow("copy file onto file") << files << copy << EEXIST;
        QTest::newRow("copy folder onto empty folder") << folderOntoEmptyFolder << copy << EEXIST;
        QTest::newRow("copy file onto dangling link") << fileOntoDanglingLink << copy << EEXIST;
        QTest::newRow("hard link onto file") << files << hardLink << EEXIST;
        QTest::newRow("symbolic link onto file") << files << symbolicLink << EEXIST;
        QTest::newRow("symbolic link onto dangling link")
            << fileOntoDanglingLink << symbolicLink << EEXIST;
        QTest::newRow("case-only rename onto another file") << files << caseOnly << EEXIST;
        QTest::newRow("case-only rename onto folder") << fileOntoFolder << caseOnly << EEXIST;
        QTest::newRow("make folder onto file") << files << makeFolder << EEXIST;
    }

    // describe() of both names is taken before the call. Afterwards both must be unchanged and the
    // error message must name the target path.
    void neverReplaces()
    {
        QFETCH(Setup, setup);
        QFETCH(Operation, operation);
        QFETCH(int, code);
        TemporaryFolder dir;
        setup(dir.path());
        const QString source = describe(dir.path() + "/source");
        const QString target = describe(dir.path() + "/target");
        const Result<void> result = operation(fs, dir.path());
        QVERIFY(!result);
        QCOMPARE(result.error().code, code);
        QVERIFY2(result.error().message.contains(dir.path() + "/target"),
                 qPrintable(result.error().message));
        QCOMPARE(describe(dir.path() + "/source"), source);
        QCOMPARE(describe(dir.path() + "/target"), target);
        // An exact list of names means any temporary or partial entry left behind would show as a
        // third name.
        QCOMPARE(entries(dir.path()), QStringList({"source", "target"}));
    }

    void moveRenames()
    {
        TemporaryFolder dir;
        const QString d = dir.path();
        writeFile(d + "/a", "a");
        QVERIFY(fs.move(d + "/a", d + "/b"));
        QCOMPARE(entries(d), QStringList{"b"});
        QCOMPARE(readFile(d + "/b"), QByteArray("a"));

        // A move of a name onto itself succeeds and leaves the single entry in place.
        QVERIFY2(fs.move(d + "/b", d + "/b"), "a move onto itself changes nothing");
        QCOMPARE(entries(d), QStringList{"b"});

        // The target's parent "no" does not exist, so the error is ENOENT even though the source
        // exists.
        const Result<void> missingFolder = fs.move(d + "/b", d + "/no/b");
        QCOMPARE(missingFolder.error().code, ENOENT);
        const Result<void> missingSource = fs.move(d + "/x", d + "/y");
        QCOMPARE(missingSource.error().code, ENOENT);
        QVERIFY(missingSource.error().message.contains(d + "/x"));

        QDir(d).mkpath("f/g");
        // A folder cannot move into its own subtree; rename(2) gives EINVAL for this case too.
        const Result<void> intoItself = fs.move(d + "/f", d + "/f/g/f");
        QCOMPARE(intoItself.error().code, EINVAL);
        QVERIFY(fs.move(d + "/f", d + "/h"));
        // A folder move carries its contents with it.
        QVERIFY(QFileInfo(d + "/h/g").isDir());
    }

    void replacingCallsReplace()
    {
        TemporaryFolder dir;
        const QString d = dir.path();
        writeFile(d + "/a", "a");
        writeFile(d + "/b", "b");
        QVERIFY(fs.moveReplacing(d + "/a", d + "/b"));
        QCOMPARE(entries(d), QStringList{"b"});
        QCOMPARE(readFile(d + "/b"), QByteArray("a"));

        QVERIFY(writeFile(d + "/c", "c", 0600));
        // copyReplacing gives the target the source's content and its 0600 mode, not the mode b
        // already had.
        QVERIFY(fs.copyReplacing(d + "/c", d + "/b"));
        QCOMPARE(readFile(d + "/b"), QByteArray("c"));
        QCOMPARE(linkStatus(d + "/b").st_mode & 0777, 0600u);
        // Copying a file over itself is refused with EINVAL, and both files stay as they were.
        QCOMPARE(fs.copyReplacing(d + "/c", d + "/c").error().code, EINVAL);
        QCOMPARE(entries(d), QStringList({"b", "c"}));
    }

    void renameCaseOnly_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<bool>("folder");
        QTest::newRow("read-only file a.txt -> A.txt")
            << QByteArray("a.txt") << QByteArray("A.txt") << false;
        QTest::newRow("folder Books -> books with contents")
            << QByteArray("Books") << QByteArray("books") << true;
        // 2 + 253 = 255 bytes, the longest name Linux allows. The two leading 0xC3 bytes form no
        // valid UTF-8, so only the ASCII part changes case.
        QTest::newRow("255 bytes") << QByteArray(2, '\xc3') + QByteArray(253, 'a')
                                   << QByteArray(2, '\xc3') + QByteArray(253, 'A') << false;
    }

    void renameCaseOnly()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(bool, folder);
        TemporaryFolder dir;
        const QString d = dir.path();
        const QString source = d + "/" + FileName::decode(from);
        const QString target = d + "/" + FileName::decode(to);
        if (folder) {
            QVERIFY(QDir().mkpath(source + "/inner"));
            QVERIFY(writeFile(source + "/inner/page", "page"));
        } else {
            // The file is read-only (0444), since a rename depends on the folder's permissions,
            // not on the file's.
            QVERIFY(writeFile(source, "a", 0444));
        }
        const mode_t mode = linkStatus(source).st_mode;
        QVERIFY(fs.renameCaseOnly(source, target));
        // Only the new spelling remains; the mode and the content (read through the folder for the
        // folder row) must be unchanged.
        QCOMPARE(entries(d), QStringList{FileName::decode(to)});
        QCOMPARE(linkStatus(target).st_mode, mode);
        QCOMPARE(readFile(target + (folder ? "/inner/page" : "")), folder ? "page" : "a");
    }

    void sameObject()
    {
        TemporaryFolder dir;
        const QString d = dir.path();
        writeFile(d + "/a", "a");
        writeFile(d + "/A", "A");
        QVERIFY(::link(bytes(d + "/a").constData(), bytes(d + "/hard").constData()) == 0);
        QDir(d).mkdir("sub");
        // sameObject is true for two paths that reach the same entry, even by way of ".." or a
        // linked folder.
        QVERIFY(fs.sameObject(d + "/a", d + "/a"));
        QVERIFY(fs.sameObject(d + "/a", d + "/sub/../a"));
        QVERIFY2(!fs.sameObject(d + "/a", d + "/A"), "case-sensitive: two files");
        // A hard link shares the inode but is a second entry, so it is not the same object here.
        QVERIFY2(!fs.sameObject(d + "/a", d + "/hard"), "hard links are two entries");
        QVERIFY(!fs.sameObject(d + "/a", d + "/missing"));
        QVERIFY(::symlink("sub/..", bytes(d + "/up").constData()) == 0);
        QVERIFY2(fs.sameObject(d + "/a", d + "/up/a"), "a folder reached through a link");
        // Both paths go through the same link, yet "a" and "hard" are still two entries.
        QVERIFY(!fs.sameObject(d + "/up/a", d + "/up/hard"));
    }

    void replacingRefusesOneFile_data()
    {
        // "up" links to ".", so "up/a" reaches "a" itself.
        QTest::addColumn<QString>("target"); // beside "a", which is hard-linked as "hard"
        QTest::addColumn<bool>("copy");
        QTest::newRow("move over a hard link of itself") << "hard" << false;
        QTest::newRow("copy over a hard link of itself") << "hard" << true;
        QTest::newRow("move over itself through a linked folder") << "up/a" << false;
        QTest::newRow("copy over itself through a linked folder") << "up/a" << true;
    }

    void replacingRefusesOneFile()
    {
        QFETCH(QString, target);
        QFETCH(bool, copy);
        TemporaryFolder dir;
        const QString d = dir.path();
        writeFile(d + "/a", "a");
        QVERIFY(::link(bytes(d + "/a").constData(), bytes(d + "/hard").constData()) == 0);
        QVERIFY(::symlink(".", bytes(d + "/up").constData()) == 0);
        // Each row replaces "a" with an entry that is in fact "a"; this must fail with EINVAL.
        const Result<void> r = copy ? fs.copyReplacing(d + "/a", d + "/" + target)
                                    : fs.moveReplacing(d + "/a", d + "/" + target);
        QVERIFY(!r);
        QCOMPARE(r.error().code, EINVAL);
        QCOMPARE(entries(d), QStringList({"a", "hard", "up"}));
        QCOMPARE(readFile(d + "/a"), QByteArray("a"));
        // A link count of 2 shows that neither entry was unlinked, so the refusal came before any
        // change.
        QCOMPARE(linkStatus(d + "/a").st_nlink, nlink_t(2));
    }

    void statusAndExists()
    {
        TemporaryFolder dir;
        const QString d = dir.path();
        writeFile(d + "/file", "12345", 0640);
        const timespec times[2] = {{1000, 123456789}, {2000, 987654321}};
        // Flags 0 follows links; the fixed nanosecond times make it plain whether status reports
        // them exactly.
        QVERIFY(::utimensat(AT_FDCWD, bytes(d + "/file").constData(), times, 0) == 0);
        QVERIFY(::symlink("nowhere", bytes(d + "/dangling").constData()) == 0);

        const Result<Platform::FileStatus> file = fs.status(d + "/file");
        QVERIFY(file);
        QCOMPARE(file->size, 5u);
        QCOMPARE(file->mode & 07777, 0640u);
        QVERIFY(!file->isFolder && !file->isSymLink);
        QCOMPARE(file->accessed.tv_nsec, 123456789);
        QCOMPARE(file->modified.tv_sec, 2000);
        QCOMPARE(file->modified.tv_nsec, 987654321);

        // status does not follow links, so a dangling link reports itself as a link.
        const Result<Platform::FileStatus> link = fs.status(d + "/dangling");
        QVERIFY(link && link->isSymLink);
        // exists counts the dangling link as present, yet a path below a plain file is absent.
        QVERIFY(fs.exists(d + "/dangling"));
        QVERIFY(!fs.exists(d + "/missing"));
        QVERIFY(!fs.exists(d + "/file/below"));
        QCOMPARE(fs.status(d + "/missing").error().code, ENOENT);
        QVERIFY(fs.status(d)->isFolder);
    }

    void makeFolders()
    {
        TemporaryFolder dir;
        const QString d = dir.path();
        // The folders come back in the order made, outermost first; the trailing slash adds no
        // empty name.
        const Result<QStringList> created = fs.makeFolders(d + "/a/b/c/");
        QVERIFY(created);
        QCOMPARE(*created, QStringList({d + "/a", d + "/a/b", d + "/a/b/c"}));
        // When everything already exists, nothing is made and the list is empty.
        QCOMPARE(fs.makeFolders(d + "/a/b")->size(), 0);

        writeFile(d + "/a/file", "x");
        const Result<QStringList> blocked = fs.makeFolders(d + "/a/file/x/y");
        // A plain file in the way gives ENOTDIR.
        QCOMPARE(blocked.error().code, ENOTDIR);
    }

    void copyKeepsAttributes_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("file") << false;
        QTest::newRow("folder with link, hard link and fifo") << true;
    }

    void copyKeepsAttributes()
    {
        QFETCH(bool, folder);
        TemporaryFolder dir;
        const QString source = dir.path() + "/source";
        QVERIFY(makeSample(source, folder));
        // snapshot uses paths relative to its root, so the copy's lines can be compared with the
        // source's directly.
        const QStringList before = snapshot(source);
        QVERIFY(fs.copy(source, dir.path() + "/copy"));
        // Copying reads the source but must not change any of its times, modes or attributes.
        QCOMPARE(snapshot(source), before);
        QCOMPARE(snapshot(dir.path() + "/copy"), before);
        QCOMPARE(entries(dir.path()), QStringList({"copy", "source"}));

        // Copying into the source itself is refused (for the file row, because a file has no
        // inside), and no extra entry appears beside it.
        const Result<void> again = fs.copy(source, source + "/inside");
        QVERIFY(!again);
        QCOMPARE(entries(dir.path()), QStringList({"copy", "source"}));
    }

    void namesKeepEveryByte_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("trashed");
        QTest::newRow("comma") << QByteArray("a, b,c.txt") << QByteArray("a, b,c.txt");
        QTest::newRow("percent") << QByteArray("100%25 %1 %s.txt")
                                 << QByteArray("100%25 %1 %s.txt");
        QTest::newRow("not UTF-8")
            << QByteArray("caf\xe9 \xff\xfe.txt") << QByteArray("caf\xe9 \xff\xfe.txt");
        QTest::newRow("line break") << QByteArray("two\nlines") << QByteArray("two\nlines");
        // Its .trashinfo would pass 255 bytes: the trash keeps the extension and cuts the rest.
        QTest::newRow("255 bytes")
            << QByteArray(251, 'n') + ".txt" << QByteArray(241, 'n') + ".txt";
        // 1 + 125 × 2 + 4 = 255 bytes. Keeping 120 of the two-byte characters gives 245 bytes, cut
        // only between whole characters.
        QTest::newRow("255 bytes of UTF-8")
            << QByteArray("x") + QByteArray("\xc3\xa4").repeated(125) + ".txt"
            << QByteArray("x") + QByteArray("\xc3\xa4").repeated(120) + ".txt";
    }

    void namesKeepEveryByte()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, trashed);
        TemporaryFolder dir;
        const QString d = dir.path();
        const QString display = FileName::decode(name);
        const QString source = d + "/" + display;
        // Each file holds its own name as content, so every check on content also shows which file
        // it is.
        QVERIFY(writeFile(source, name));
        QVERIFY(fs.makeFolders(d + "/sub"));
        QVERIFY(fs.move(source, d + "/sub/" + display));
        QVERIFY(fs.copy(d + "/sub/" + display, source));
        // left(100) keeps the prefixed link names within the 255-byte limit for these rows.
        QVERIFY(fs.hardLink(source, d + "/sub/hard" + display.left(100)));
        QVERIFY(fs.symbolicLink(source, d + "/sub/link" + display.left(100)));
        // The symbolic link stores the absolute source path, byte for byte.
        QCOMPARE(bytes(describe(d + "/sub/link" + display.left(100))), "link:" + bytes(source));
        QCOMPARE(readFile(d + "/sub/" + display), name);
        QCOMPARE(readFile(source), name);

        // /dev/shm is normally a separate tmpfs mount, so the move there and back may cross file
        // systems. The step is skipped where the folder cannot be made.
        TemporaryFolder shm(QStringLiteral("/dev/shm/vexmoor-test-XXXXXX"));
        if (shm.isValid()) {
            QVERIFY(fs.move(source, shm.path() + "/" + display));
            QCOMPARE(readFile(shm.path() + "/" + display), name);
            QVERIFY(fs.move(shm.path() + "/" + display, source));
        }

        // Points the trash into the test folder, and restores the variable before any check that
        // could return early from the test.
        const QByteArray oldHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", bytes(d + "/data"));
        const Result<void> trash = fs.moveToTrash(source);
        qputenv("XDG_DATA_HOME", oldHome);
        QVERIFY2(trash, qPrintable(trash.error().message));
        QCOMPARE(readFile(d + "/data/Trash/files/" + FileName::decode(trashed)), name);
        const QByteArray info =
            readFile(d + "/data/Trash/info/" + FileName::decode(trashed) + ".trashinfo");
        // The second line is "Path=..."; mid(5) drops "Path=", and the decoded rest must be the
        // source's exact bytes.
        const QByteArray path = info.split('\n').value(1);
        QCOMPARE(QByteArray::fromPercentEncoding(path.mid(5)), bytes(source));
        // No raw comma or line break may remain, so those bytes must have been percent-encoded.
        QVERIFY2(!path.contains(',') && !path.contains('\n'), path.constData());
        QVERIFY(!fs.exists(source));
    }

    void trashKeepsEveryEntry()
    {
        TemporaryFolder dir;
        const QString d = dir.path();
        const QByteArray oldHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", bytes(d + "/data"));
        const QString files = d + "/data/Trash/files";
        QVERIFY(writeFile(d + "/photo.jpg", "1"));
        // Trashing the same name twice gives the second copy the name photo.2.jpg.
        QVERIFY(fs.moveToTrash(d + "/photo.jpg"));
        QVERIFY(writeFile(d + "/photo.jpg", "2"));
        QVERIFY(fs.moveToTrash(d + "/photo.jpg"));
        // A stale entry without its .trashinfo is never replaced.
        QVERIFY(writeFile(files + "/photo.3.jpg", "stale"));
        QVERIFY(writeFile(d + "/photo.jpg", "4"));
        // photo.3.jpg is taken by the stale entry, so this third copy goes to photo.4.jpg.
        QVERIFY(fs.moveToTrash(d + "/photo.jpg"));
        QVERIFY(fs.makeFolders(d + "/album/inner"));
        QVERIFY(writeFile(d + "/album/inner/x", "x"));
        // A folder goes to the trash whole, with its contents.
        QVERIFY(fs.moveToTrash(d + "/album"));
        const Result<void> missing = fs.moveToTrash(d + "/missing");
        // Restored before the checks below, since a failing QCOMPARE returns at once.
        qputenv("XDG_DATA_HOME", oldHome);

        QCOMPARE(missing.error().code, ENOENT);
        QVERIFY(missing.error().message.contains(d + "/missing"));
        QCOMPARE(entries(files),
                 QStringList({"album", "photo.2.jpg", "photo.3.jpg", "photo.4.jpg", "photo.jpg"}));
        QCOMPARE(readFile(files + "/photo.jpg"), "1");
        QCOMPARE(readFile(files + "/photo.2.jpg"), "2");
        QCOMPARE(readFile(files + "/photo.3.jpg"), "stale");
        QCOMPARE(readFile(files + "/photo.4.jpg"), "4");
        QCOMPARE(readFile(files + "/album/inner/x"), "x");
        // The stale entry got no .trashinfo; every item trashed here got exactly one.
        QCOMPARE(entries(d + "/data/Trash/info"),
                 QStringList({"album.trashinfo", "photo.2.jpg.trashinfo", "photo.4.jpg.trashinfo",
                              "photo.jpg.trashinfo"}));
        const QList<QByteArray> info =
            readFile(d + "/data/Trash/info/photo.4.jpg.trashinfo").split('\n');
        QCOMPARE(info.value(0), "[Trash Info]");
        // Path= holds the original path percent-encoded with '/' kept, and DeletionDate is a time
        // to the second without a zone.
        QCOMPARE(info.value(1), "Path=" + bytes(d + "/photo.jpg").toPercentEncoding("/"));
        QVERIFY2(QRegularExpression("^DeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$")
                     .match(QString::fromLatin1(info.value(2)))
                     .hasMatch(),
                 info.value(2).constData());
        // The trash folder is made with mode 0700.
        QCOMPARE(linkStatus(d + "/data/Trash").st_mode & 0777, 0700u);
        // Only "data" remains, so every file and folder trashed above left the test folder.
        QCOMPARE(entries(d), QStringList({"data"}));
    }

    // "Trash" is a link to another folder; trashing follows it and puts the file in
    // elsewhere/files.
    void trashHomeMayBeALink()
    {
        TemporaryFolder dir;
        const QString d = dir.path();
        QVERIFY(QDir().mkpath(d + "/data") && QDir().mkpath(d + "/elsewhere"));
        QVERIFY(::symlink("../elsewhere", bytes(d + "/data/Trash").constData()) == 0);
        QVERIFY(writeFile(d + "/photo.jpg", "1"));
        const QByteArray oldHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", bytes(d + "/data"));
        const Result<void> result = fs.moveToTrash(d + "/photo.jpg");
        qputenv("XDG_DATA_HOME", oldHome);
        QVERIFY2(result, qPrintable(result.error().message));
        QCOMPARE(readFile(d + "/elsewhere/files/photo.jpg"), "1");
    }

    void faultyFileSystem()
    {
        TemporaryFolder dir;
        const QString d = dir.path();
        writeFile(d + "/a", "a");
        writeFile(d + "/b", "b");
        FaultyFileSystem faulty(fs);
        // The second counted step fails with ENOSPC, and calls on d/b fail with EACCES.
        faulty.failStep(2, ENOSPC);
        faulty.failPath("/b", EACCES);
        QList<int> hooked;
        // The step hook runs before each step and the done hook after it, failed steps included.
        faulty.setStepHook([&](int step, FaultyFileSystem::Call, const QString &, const QString &) {
            hooked.append(step);
        });
        QStringList done;
        faulty.setStepDoneHook(
            [&](int step, FaultyFileSystem::Call call, const QString &source, const QString &) {
                // Runs once the step has changed the disk (or failed).
                done.append(QString::number(step) + " " + FaultyFileSystem::callName(call) + " " +
                            (fs.exists(source) ? "there" : "gone"));
            });

        QVERIFY(faulty.move(d + "/a", d + "/a2"));
        const Result<void> second = faulty.move(d + "/a2", d + "/a3");
        QCOMPARE(second.error().code, ENOSPC);
        QVERIFY(second.error().message.contains(d + "/a2"));
        // The same move run again is step 3; only step 2 was set to fail, so it succeeds.
        QVERIFY(faulty.move(d + "/a2", d + "/a3"));
        QCOMPARE(faulty.copy(d + "/b", d + "/c").error().code, EACCES);
        // status fails on d/b too, yet it appears in neither the step count nor the journal.
        QCOMPARE(faulty.status(d + "/b").error().code, EACCES);
        QVERIFY(faulty.status(d + "/a3"));
        QVERIFY(faulty.makeFolders(d + "/x/y"));

        // Five steps: three moves, the copy and makeFolders; the two status calls are not counted.
        QCOMPARE(faulty.steps(), 5);
        QCOMPARE(hooked, QList<int>({1, 2, 3, 4, 5}));
        // Step 2 is "there" because the failed move left a2 in place; step 4's source b was never
        // moved.
        QCOMPARE(done, QStringList({"1 move gone", "2 move there", "3 move gone", "4 copy there",
                                    "5 makeFolders there"}));
        QCOMPARE(faulty.journal(), QStringList({
                                       "move " + d + "/a -> " + d + "/a2",
                                       "move " + d + "/a2 -> " + d + "/a3 FAILED",
                                       "move " + d + "/a2 -> " + d + "/a3",
                                       "copy " + d + "/b -> " + d + "/c FAILED",
                                       "makeFolders " + d + "/x/y",
                                   }));
        // a reached a3 through two moves, the failed copy made no c, and x was made.
        QCOMPARE(entries(d), QStringList({"a3", "b", "x"}));
    }
};

QTEST_GUILESS_MAIN(tst_FileSystem)
#include "tst_filesystem.moc"
