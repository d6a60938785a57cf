#include "core/filename.h"
#include "core/platform/faultyfilesystem.h"
#include "core/platform/filesystem.h"

#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <functional>

using Platform::FaultyFileSystem;
using Platform::FileSystem;

namespace {

QByteArray bytes(const QString &path)
{
    return FileName::encode(path);
}

void writeFile(const QString &path, const QByteArray &content, mode_t mode = 0644)
{
    const int fd = ::open(bytes(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    QVERIFY2(fd >= 0, qPrintable(path));
    QCOMPARE(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
    ::close(fd);
    ::chmod(bytes(path).constData(), mode);
}

QByteArray readFile(const QString &path)
{
    QByteArray content;
    const int fd = ::open(bytes(path).constData(), O_RDONLY);
    if (fd < 0)
        return "<missing>";
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, n);
    ::close(fd);
    return content;
}

struct stat linkStatus(const QString &path)
{
    struct stat st
    {
    };
    ::lstat(bytes(path).constData(), &st);
    return st;
}

QStringList entries(const QString &folder)
{
    QStringList names;
    QDir dir(folder);
    for (const QString &name :
         dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        names.append(name);
    names.sort();
    return names;
}

// What is at path, as a short text a comparison shows readably.
QString describe(const QString &path)
{
    const struct stat st = linkStatus(path);
    if (st.st_mode == 0)
        return QStringLiteral("absent");
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        const ssize_t n = ::readlink(bytes(path).constData(), target, sizeof target);
        return QStringLiteral("link:") + FileName::decode(target, n > 0 ? n : 0);
    }
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("folder:") + entries(path).join(QLatin1Char(','));
    return QStringLiteral("file:") + QString::fromLatin1(readFile(path));
}

using Setup = std::function<void(const QString &dir)>;
using Operation = std::function<Result<void>(FileSystem &fs, const QString &dir)>;

} // namespace

class tst_FileSystem : public QObject
{
    Q_OBJECT

    FileSystem &fs = Platform::realFileSystem();

private Q_SLOTS:
    void neverReplaces_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<int>("code");

        const Setup files = [](const QString &d) {
            writeFile(d + "/source", "source");
            writeFile(d + "/target", "target");
        };
        const Setup fileOntoFolder = [](const QString &d) {
            writeFile(d + "/source", "source");
            QDir(d).mkdir("target");
            writeFile(d + "/target/inner", "inner");
        };
        const Setup folderOntoEmptyFolder = [](const QString &d) {
            QDir(d).mkpath("source/sub");
            QDir(d).mkdir("target");
        };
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

    void neverReplaces()
    {
        QFETCH(Setup, setup);
        QFETCH(Operation, operation);
        QFETCH(int, code);
        QTemporaryDir dir;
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
        QCOMPARE(entries(dir.path()), QStringList({"source", "target"}));
    }

    void moveRenames()
    {
        QTemporaryDir dir;
        const QString d = dir.path();
        writeFile(d + "/a", "a");
        QVERIFY(fs.move(d + "/a", d + "/b"));
        QCOMPARE(entries(d), QStringList{"b"});
        QCOMPARE(readFile(d + "/b"), QByteArray("a"));

        QVERIFY2(fs.move(d + "/b", d + "/b"), "a move onto itself changes nothing");
        QCOMPARE(entries(d), QStringList{"b"});

        const Result<void> missingFolder = fs.move(d + "/b", d + "/no/b");
        QCOMPARE(missingFolder.error().code, ENOENT);
        const Result<void> missingSource = fs.move(d + "/x", d + "/y");
        QCOMPARE(missingSource.error().code, ENOENT);
        QVERIFY(missingSource.error().message.contains(d + "/x"));

        QDir(d).mkpath("f/g");
        const Result<void> intoItself = fs.move(d + "/f", d + "/f/g/f");
        QCOMPARE(intoItself.error().code, EINVAL);
        QVERIFY(fs.move(d + "/f", d + "/h"));
        QVERIFY(QFileInfo(d + "/h/g").isDir());
    }

    void moveReplacingReplaces()
    {
        QTemporaryDir dir;
        const QString d = dir.path();
        writeFile(d + "/a", "a");
        writeFile(d + "/b", "b");
        QVERIFY(fs.moveReplacing(d + "/a", d + "/b"));
        QCOMPARE(entries(d), QStringList{"b"});
        QCOMPARE(readFile(d + "/b"), QByteArray("a"));
    }

    void renameCaseOnly_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("file a.txt -> A.txt") << false;
        QTest::newRow("folder Books -> books with contents") << true;
    }

    void renameCaseOnly()
    {
        QFETCH(bool, folder);
        QTemporaryDir dir;
        const QString d = dir.path();
        const QString from = d + (folder ? "/Books" : "/a.txt");
        const QString to = d + (folder ? "/books" : "/A.txt");
        if (folder) {
            QDir(d).mkpath("Books/inner");
            writeFile(from + "/inner/page", "page");
        } else {
            writeFile(from, "a", 0444);
        }
        const mode_t mode = linkStatus(from).st_mode;
        QVERIFY(fs.renameCaseOnly(from, to));
        QCOMPARE(entries(d), QStringList{QFileInfo(to).fileName()});
        QCOMPARE(linkStatus(to).st_mode, mode);
        if (folder)
            QCOMPARE(readFile(to + "/inner/page"), QByteArray("page"));
    }

    void sameObject()
    {
        QTemporaryDir dir;
        const QString d = dir.path();
        writeFile(d + "/a", "a");
        writeFile(d + "/A", "A");
        QVERIFY(::link(bytes(d + "/a").constData(), bytes(d + "/hard").constData()) == 0);
        QDir(d).mkdir("sub");
        QVERIFY(fs.sameObject(d + "/a", d + "/a"));
        QVERIFY(fs.sameObject(d + "/a", d + "/sub/../a"));
        QVERIFY2(!fs.sameObject(d + "/a", d + "/A"), "case-sensitive: two files");
        QVERIFY2(!fs.sameObject(d + "/a", d + "/hard"), "hard links are two entries");
        QVERIFY(!fs.sameObject(d + "/a", d + "/missing"));
    }

    void statusAndExists()
    {
        QTemporaryDir dir;
        const QString d = dir.path();
        writeFile(d + "/file", "12345", 0640);
        const timespec times[2] = {{1000, 123456789}, {2000, 987654321}};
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

        const Result<Platform::FileStatus> link = fs.status(d + "/dangling");
        QVERIFY(link && link->isSymLink);
        QVERIFY(fs.exists(d + "/dangling"));
        QVERIFY(!fs.exists(d + "/missing"));
        QVERIFY(!fs.exists(d + "/file/below"));
        QCOMPARE(fs.status(d + "/missing").error().code, ENOENT);
        QVERIFY(fs.status(d)->isFolder);
    }

    void makeFolders()
    {
        QTemporaryDir dir;
        const QString d = dir.path();
        const Result<QStringList> created = fs.makeFolders(d + "/a/b/c/");
        QVERIFY(created);
        QCOMPARE(*created, QStringList({d + "/a", d + "/a/b", d + "/a/b/c"}));
        QCOMPARE(fs.makeFolders(d + "/a/b")->size(), 0);

        writeFile(d + "/a/file", "x");
        const Result<QStringList> blocked = fs.makeFolders(d + "/a/file/x/y");
        QCOMPARE(blocked.error().code, ENOTDIR);
    }

    void faultyFileSystem()
    {
        QTemporaryDir dir;
        const QString d = dir.path();
        writeFile(d + "/a", "a");
        writeFile(d + "/b", "b");
        FaultyFileSystem faulty(fs);
        faulty.failStep(2, ENOSPC);
        faulty.failPath("/b", EACCES);
        QList<int> hooked;
        faulty.setStepHook([&](int step, FaultyFileSystem::Call, const QString &, const QString &) {
            hooked.append(step);
        });

        QVERIFY(faulty.move(d + "/a", d + "/a2"));
        const Result<void> second = faulty.move(d + "/a2", d + "/a3");
        QCOMPARE(second.error().code, ENOSPC);
        QVERIFY(second.error().message.contains(d + "/a2"));
        QVERIFY(faulty.move(d + "/a2", d + "/a3"));
        QCOMPARE(faulty.copy(d + "/b", d + "/c").error().code, EACCES);
        QCOMPARE(faulty.status(d + "/b").error().code, EACCES);
        QVERIFY(faulty.status(d + "/a3"));
        QVERIFY(faulty.makeFolders(d + "/x/y"));

        QCOMPARE(faulty.steps(), 5);
        QCOMPARE(hooked, QList<int>({1, 2, 3, 4, 5}));
        QCOMPARE(faulty.journal(), QStringList({
                                       "move " + d + "/a -> " + d + "/a2",
                                       "move " + d + "/a2 -> " + d + "/a3 FAILED",
                                       "move " + d + "/a2 -> " + d + "/a3",
                                       "copy " + d + "/b -> " + d + "/c FAILED",
                                       "makeFolders " + d + "/x/y",
                                   }));
        QCOMPARE(entries(d), QStringList({"a3", "b", "x"}));
    }
};

QTEST_GUILESS_MAIN(tst_FileSystem)
#include "tst_filesystem.moc"
