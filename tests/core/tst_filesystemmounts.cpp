// The file-system layer on real mounts: across file systems, on a full disk, on read-only and
// immutable destinations, on a file system that ignores case, and the trash of other mounts.
// Mounts need root; where one is refused the row is skipped and says why.

#include "filesystemfixture.h"

#include "core/platform/filesystem.h"

#include <QTest>

#include <linux/fiemap.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

using Platform::FileSystem;

using namespace Fixture;

namespace {

using Operation = std::function<Result<void>(FileSystem &fs)>;

// Reports whether a target ever showed up incomplete while an operation ran.
class PartialWatcher
{
public:
    // The thread member is declared last, so m_target, m_complete and both atomics are already
    // built when the thread starts running watch() from this initializer list. If m_thread were
    // moved above them, watch() could read fields that are not constructed yet.
    PartialWatcher(const QString &target, std::function<bool()> complete)
        : m_target(bytes(target))
        , m_complete(std::move(complete))
        , m_thread([this] { watch(); })
    {
    }
    // A failing QVERIFY returns from the test while the watcher is still alive. Joining here
    // prevents the std::thread destructor from running on a joinable thread, which would call
    // std::terminate.
    ~PartialWatcher() { stop(); }
    // Stops the polling, joins the thread and reports whether an incomplete target was ever seen.
    // A second call finds the thread no longer joinable and returns the same flag.
    bool stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_sawPartial;
    }

private:
    void watch()
    {
        // Polls without sleeping, so short-lived intermediate states of the target have the best
        // chance of being caught before the operation finishes.
        while (!m_stop) {
            struct stat st;
            // A target that does not exist yet is not counted as partial; only a target that
            // exists while the predicate says it is incomplete counts. lstat inspects the entry
            // itself and does not follow a link.
            if (::lstat(m_target.constData(), &st) == 0 && !m_complete())
                m_sawPartial = true;
        }
    }

    QByteArray m_target;
    std::function<bool()> m_complete;
    // Both flags are atomic because the test thread writes m_stop and reads m_sawPartial while the
    // watcher thread does the reverse.
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_sawPartial{false};
    std::thread m_thread;
};

} // namespace

// Rows run in fresh numbered folders. The btrfs and exfat images are mounted once for the whole
// run, while the ext4, tmpfs, bind and bindfs mounts are made per row in a local Mount, and a row
// is skipped with the refusal text when its mount cannot be made.
class tst_FileSystemMounts : public QObject
{
    Q_OBJECT

    FileSystem &fs = Platform::realFileSystem();
    TemporaryFolder m_disk;
    // Lives under /dev/shm, so rows using "shm" against "disk" cross a file-system boundary.
    TemporaryFolder m_shm{QStringLiteral("/dev/shm/vexmoor-test-XXXXXX")};
    Mount m_btrfs;
    // Empty when the btrfs image was mounted; otherwise it holds the reason, which btrfs rows pass
    // to QSKIP.
    QString m_btrfsRefused;
    Mount m_exfat;
    QString m_exfatRefused;
    // Holds the caller's XDG_DATA_HOME so that cleanupTestCase can put it back.
    QByteArray m_dataHome;
    // Shared across every test, so row folders never collide even when two tests use the same
    // place.
    int m_serial = 0;

    // A fresh folder for one row on the given place ("disk", "shm", "btrfs", "exfat").
    QString folderOn(const QString &place)
    {
        // "btrfs" and "exfat" fall through to <disk>/<place>, which is where initTestCase mounts
        // the two images. For example, folderOn("btrfs") on the third call yields
        // <disk>/btrfs/row3.
        QString root = m_disk.path() + "/" + place;
        if (place == "disk")
            root = m_disk.path();
        else if (place == "shm")
            root = m_shm.path();
        // Pre-increment, so the first folder made in a run is row1.
        const QString folder = root + "/row" + QString::number(++m_serial);
        QDir().mkpath(folder);
        return folder;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_disk.isValid());
        QVERIFY(m_shm.isValid());
        // The refusal text is kept instead of failing, so a run without root still executes the
        // rows that need no image.
        m_btrfsRefused =
            m_btrfs.image(m_disk.path() + "/btrfs", "btrfs", {"-q", "--mixed", "-f"}, 16384);
        m_exfatRefused = m_exfat.image(m_disk.path() + "/exfat", "exfat", {}, 4096, true);
        m_dataHome = qgetenv("XDG_DATA_HOME");
        // Redirects the home trash into the temporary disk, so trashOnOtherMount can check that
        // <disk>/data/Trash/files is left alone.
        qputenv("XDG_DATA_HOME", bytes(m_disk.path() + "/data"));
    }

    void cleanupTestCase()
    {
        qputenv("XDG_DATA_HOME", m_dataHome);
        // Released in the reverse order of the mounts made in initTestCase.
        m_exfat.release();
        m_btrfs.release();
    }

    // Each pair of places sits on different file systems, so fs.move cannot be a plain rename in
    // any of these rows.
    void moveAcrossFileSystems_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("folder");
        QTest::newRow("file disk -> shm") << "disk"
                                          << "shm" << false;
        QTest::newRow("file shm -> disk") << "shm"
                                          << "disk" << false;
        QTest::newRow("folder disk -> shm") << "disk"
                                            << "shm" << true;
        QTest::newRow("folder shm -> disk") << "shm"
                                            << "disk" << true;
        QTest::newRow("file disk -> btrfs") << "disk"
                                            << "btrfs" << false;
        QTest::newRow("folder btrfs -> shm") << "btrfs"
                                             << "shm" << true;
        QTest::newRow("folder disk -> btrfs") << "disk"
                                              << "btrfs" << true;
    }

    void moveAcrossFileSystems()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, folder);
        // Only rows touching btrfs depend on the shared image; the disk and shm rows still run
        // when it was refused.
        if ((from == "btrfs" || to == "btrfs") && !m_btrfsRefused.isEmpty())
            QSKIP(qPrintable("no loop-mounted btrfs: " + m_btrfsRefused));
        // Source and target live in separate row folders on their own places, so the move really
        // crosses mounts.
        const QString source = folderOn(from) + "/source";
        const QString targetFolder = folderOn(to);
        // The target is the only name expected in targetFolder afterwards, which lets the entries
        // check catch leftover temporary names.
        const QString target = targetFolder + "/moved";
        QVERIFY(makeSample(source, folder, /*foreignOwner=*/true));
        // Taken before the move, because the source is gone afterwards; the target must match it
        // exactly.
        const QStringList before = snapshot(source);

        // The watcher is started before the move and counts the target as complete only at 3
        // entries for a folder, or 300000 bytes for a file. Any other visible state during the
        // move is recorded as partial.
        PartialWatcher watcher(target, [&] {
            return folder ? entries(target).size() == 3 : linkStatus(target).st_size == 300000;
        });
        const Result<void> moved = fs.move(source, target);
        // stop() joins the watcher before the result is inspected, so no polling overlaps the
        // checks that follow.
        QVERIFY2(!watcher.stop(), "a partial target was visible");
        QVERIFY2(moved, qPrintable(moved.error().message));
        QCOMPARE(snapshot(target), before);
        QVERIFY(!fs.exists(source));
        // Apart from "moved", no staging file or folder may remain in the destination folder.
        QCOMPARE(entries(targetFolder), QStringList{"moved"});
    }

    void copyOnBtrfsSharesExtents()
    {
        // This test has no meaning without the shared btrfs mount, so the whole test is skipped
        // rather than single rows.
        if (!m_btrfsRefused.isEmpty())
            QSKIP(qPrintable("no loop-mounted btrfs: " + m_btrfsRefused));
        const QString folder = folderOn("btrfs");
        QVERIFY(makeSample(folder + "/source", true));
        const QStringList before = snapshot(folder + "/source");
        QVERIFY(fs.copy(folder + "/source", folder + "/copy"));
        // Equal content alone does not prove a reflink; the extent flags checked below do.
        QCOMPARE(snapshot(folder + "/copy"), before);

        // A reflink: the copy's data extents are shared with the source.
        const int fd = ::open(bytes(folder + "/copy/photo.jpg").constData(), O_RDONLY);
        QVERIFY(fd >= 0);
        // Room for the fiemap header plus 8 extent records. Zero-initialising it leaves fm_start
        // at 0 and the reserved fields clear, as the ioctl expects.
        alignas(fiemap) char buffer[sizeof(fiemap) + 8 * sizeof(fiemap_extent)] = {};
        auto *map = reinterpret_cast<fiemap *>(buffer);
        // Asks for the mapping from offset 0 to the end of the file.
        map->fm_length = FIEMAP_MAX_OFFSET;
        // FIEMAP_FLAG_SYNC flushes dirty data first, so extents that are not yet allocated still
        // show up in the map.
        map->fm_flags = FIEMAP_FLAG_SYNC;
        map->fm_extent_count = 8;
        // The descriptor is closed before any QVERIFY, so a failing check cannot leak it.
        const bool mapped = ::ioctl(fd, FS_IOC_FIEMAP, map) == 0;
        ::close(fd);
        QVERIFY(mapped);
        QVERIFY(map->fm_mapped_extents > 0);
        // Only the first extent is required to carry FIEMAP_EXTENT_SHARED.
        QVERIFY(map->fm_extents[0].fe_flags & FIEMAP_EXTENT_SHARED);
    }

    void moveAcrossSurvivesPowerCut_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("file") << false;
        QTest::newRow("folder") << true;
    }

    void moveAcrossSurvivesPowerCut()
    {
        // The shutdown ioctl of ext4 and xfs; NOLOGFLUSH drops what the journal has not got yet,
        // as a power cut would.
        constexpr unsigned long shutdownRequest = _IOR('X', 125, __u32);
        // Passed by address to the ioctl as its flag word.
        constexpr __u32 noLogFlush = 2;
        QFETCH(bool, folder);
        // The ext4 image is mounted on a disk folder, while the source sits in a different disk
        // folder, so the move goes from the host file system into the image.
        const QString point = folderOn("disk") + "/ext4";
        Mount mount;
        if (const QString refused = mount.image(point, "ext4", {"-q"}, 8192); !refused.isEmpty())
            QSKIP(qPrintable(refused));
        const QString source = folderOn("disk") + "/source";
        QVERIFY(makeSample(source, folder));
        const QStringList before = snapshot(source);

        // The move has returned before the cut, so whatever it did not make durable by then is
        // lost, just as after a real power failure.
        QVERIFY(fs.move(source, point + "/moved"));
        const int fd = ::open(bytes(point).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(fd >= 0);
        // The shutdown is issued through a descriptor on the mount point itself, so it affects
        // only that file system.
        const bool cut = ::ioctl(fd, shutdownRequest, &noLogFlush) == 0;
        ::close(fd);
        // Some kernels or file systems refuse this ioctl; that is an environment limit, not a
        // failure of the code under test.
        if (!cut)
            QSKIP("the shutdown ioctl was refused");
        // Mounting again replays the journal. A refusal here is a failure, because the same image
        // mounted fine at the start of the row.
        if (const QString refused = mount.mountAgain(); !refused.isEmpty())
            QFAIL(qPrintable(refused));
        // The moved data must survive the dropped journal tail. This holds only if the move
        // flushed its writes before returning.
        QCOMPARE(snapshot(point + "/moved"), before);
        // The source was on the host disk, which the cut did not touch, so its removal is already
        // permanent.
        QVERIFY(!fs.exists(source));
    }

    // Covers a move in each direction across disk and shm, plus a copy within one file system.
    void holesStay_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("copy");
        QTest::newRow("move disk -> shm") << "disk"
                                          << "shm" << false;
        QTest::newRow("move shm -> disk") << "shm"
                                          << "disk" << false;
        QTest::newRow("copy on disk") << "disk"
                                      << "disk" << true;
    }

    void holesStay()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, copy);
        // The size is 8 MiB, which is 8388608 bytes.
        constexpr off_t size = off_t(8) << 20;
        const QString source = folderOn(from) + "/sparse";
        const QString target = folderOn(to) + "/sparse";
        // O_EXCL makes the row fail instead of reusing a file that already exists.
        const int fd = ::open(bytes(source).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        // Writes "middle" at 4 MiB and "x" at 0, then extends to 8 MiB with ftruncate. That leaves
        // two unwritten ranges, and only 7 non-zero bytes, in the whole file.
        const bool made = ::pwrite(fd, "middle", 6, size / 2) == 6 &&
                          ::pwrite(fd, "x", 1, 0) == 1 && ::ftruncate(fd, size) == 0;
        ::close(fd);
        QVERIFY(made);

        QVERIFY(copy ? fs.copy(source, target) : fs.move(source, target));
        const struct stat st = linkStatus(target);
        QCOMPARE(st.st_size, size);
        // st_blocks counts 512-byte units. The copy must occupy less than 2097152 bytes, so a
        // target with its 8 MiB written out densely fails.
        QVERIFY2(st.st_blocks * 512 < size / 4, "the holes were filled");
        const QByteArray content = readFile(target);
        QCOMPARE(content.mid(size / 2, 6), "middle");
        QCOMPARE(content.at(0), 'x');
        // Every byte except the 7 written ones must read as zero: 8388608 - 7 = 8388601.
        QCOMPARE(content.count('\0'), size - 7);
    }

    // The source is on disk and the target on shm, so the no-replace rule is checked on the
    // cross-mount path.
    void moveAcrossNeverReplaces()
    {
        const QString source = folderOn("disk") + "/a";
        const QString target = folderOn("shm") + "/a";
        QVERIFY(writeFile(source, "source"));
        QVERIFY(writeFile(target, "target"));
        // Both move and copy must refuse an existing target with EEXIST and leave both files as
        // they were.
        QCOMPARE(fs.move(source, target).error().code, EEXIST);
        QCOMPARE(fs.copy(source, target).error().code, EEXIST);
        QCOMPARE(readFile(source), "source");
        QCOMPARE(readFile(target), "target");
        // No staging file may remain beside the target after the refusals.
        QCOMPARE(entries(QFileInfo(target).path()), QStringList{"a"});

        // moveReplacing is the only call here allowed to overwrite, and it also removes the
        // source.
        QVERIFY(fs.moveReplacing(source, target));
        QCOMPARE(readFile(target), "source");
        QVERIFY(!fs.exists(source));
    }

    void moveReplacingOntoItselfThroughBindMount()
    {
        const QString root = folderOn("disk");
        QVERIFY(QDir().mkpath(root + "/backing"));
        QVERIFY(writeFile(root + "/backing/photo", "photo"));
        Mount mount;
        if (const QString refused = mount.bind(root + "/backing", root + "/view", false);
            !refused.isEmpty())
            QSKIP(qPrintable(refused));
        // Through the bind mount, both paths name the same inode.
        const Result<void> result = fs.moveReplacing(root + "/backing/photo", root + "/view/photo");
        // Replacing a file with itself is refused with EINVAL. The next check shows the file still
        // exists and is shared under both paths.
        QCOMPARE(result.error().code, EINVAL);
        QVERIFY(fs.sameObject(root + "/backing/photo", root + "/view/photo"));
        QCOMPARE(fs.copyReplacing(root + "/backing/photo", root + "/view/photo").error().code,
                 EINVAL);
        // Neither the move nor the copy attempt may have truncated or removed the one file.
        QCOMPARE(readFile(root + "/backing/photo"), "photo");
        QCOMPARE(entries(root + "/backing"), QStringList{"photo"});
    }

    void fullDisk_data()
    {
        QTest::addColumn<QString>("fileSystem"); // a tmpfs with options, or ext4 of 256 KiB
        QTest::addColumn<QByteArray>("options");
        QTest::addColumn<QString>("sourcePlace"); // "disk", or "full" for the full one itself
        QTest::addColumn<bool>("folder");
        QTest::addColumn<bool>("copy");
        QTest::newRow("move file into a full tmpfs")
            << "tmpfs" << QByteArray("size=128k") << "disk" << false << false;
        QTest::newRow("move folder into a full tmpfs")
            << "tmpfs" << QByteArray("size=128k") << "disk" << true << false;
        // The size is ample, but only 4 inodes are allowed, so the folder runs out of inodes
        // rather than bytes; this must still be reported as ENOSPC.
        QTest::newRow("move folder into a tmpfs without inodes")
            << "tmpfs" << QByteArray("size=8m,nr_inodes=4") << "disk" << true << false;
        // Here the source is created inside the mount itself, so the copy competes with it for the
        // same space.
        QTest::newRow("copy file on a full tmpfs")
            << "tmpfs" << QByteArray("size=512k") << "full" << false << true;
        QTest::newRow("copy folder on a full tmpfs")
            << "tmpfs" << QByteArray("size=512k") << "full" << true << true;
        QTest::newRow("move file into a full ext4")
            << "ext4" << QByteArray() << "disk" << false << false;
        QTest::newRow("move folder into a full ext4")
            << "ext4" << QByteArray() << "disk" << true << false;
        QTest::newRow("copy file from another disk into a full ext4")
            << "ext4" << QByteArray() << "disk" << false << true;
    }

    void fullDisk()
    {
        QFETCH(QString, fileSystem);
        QFETCH(QByteArray, options);
        QFETCH(QString, sourcePlace);
        QFETCH(bool, folder);
        QFETCH(bool, copy);
        const QString point = folderOn("disk") + "/full";
        Mount mount;
        const QString refused =
            fileSystem == "tmpfs"
                ? mount.tmpfs(point, options)
                : mount.image(point, "ext4", {"-q", "-b", "1024", "-N", "16", "-m", "0"}, 256);
        if (!refused.isEmpty())
            QSKIP(qPrintable(refused));
        // For the "full" rows, the source is created on the mount itself rather than in a disk
        // folder.
        const QString source = (sourcePlace == "disk" ? folderOn("disk") : point) + "/source";
        QVERIFY(makeSample(source, folder));
        const QStringList before = snapshot(source);
        // The listing of the mount before the call; any partial target or staging file left behind
        // would change it.
        const QStringList present = entries(point);

        const Result<void> result =
            copy ? fs.copy(source, point + "/target") : fs.move(source, point + "/target");
        QVERIFY(!result);
        QCOMPARE(result.error().code, ENOSPC);
        // The error message must name the target path, shown in full if the check fails.
        QVERIFY2(result.error().message.contains(point + "/target"),
                 qPrintable(result.error().message));
        // A failed move must leave the source complete, not half-removed.
        QCOMPARE(snapshot(source), before);
        QCOMPARE(entries(point), present);
    }

    // A replacing copy that runs out of space must keep the old target intact.
    void copyReplacingOnFullDisk()
    {
        const QString point = folderOn("disk") + "/full";
        Mount mount;
        if (const QString refused = mount.tmpfs(point, "size=512k"); !refused.isEmpty())
            QSKIP(qPrintable(refused));
        QVERIFY(makeSample(point + "/source", false));
        QVERIFY(writeFile(point + "/target", "old"));
        const Result<void> result = fs.copyReplacing(point + "/source", point + "/target");
        QCOMPARE(result.error().code, ENOSPC);
        QCOMPARE(readFile(point + "/target"), "old");
        // Besides the unchanged content, no staging file may be left beside source and target.
        QCOMPARE(entries(point), QStringList({"source", "target"}));
    }

    // The paths are relative; readOnlyDestination runs each operation with the row folder as the
    // current directory, and "shm" there is a link into a shm folder.
    void readOnlyDestination_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<int>("code");
        // ro: a read-only bind mount holding "existing"; src: a writable folder with "source".
        QTest::newRow("move into a read-only mount")
            << Operation([](FileSystem &fs) { return fs.move("src/source", "ro/new"); }) << EROFS;
        QTest::newRow("copy into a read-only mount")
            << Operation([](FileSystem &fs) { return fs.copy("src/source", "ro/new"); }) << EROFS;
        QTest::newRow("rename inside a read-only mount")
            << Operation([](FileSystem &fs) { return fs.move("ro/existing", "ro/new"); }) << EROFS;
        QTest::newRow("case-only rename inside a read-only mount") << Operation([](FileSystem &fs) {
            return fs.renameCaseOnly("ro/existing", "ro/EXISTING");
        }) << EROFS;
        // The copy to shm could succeed, but the source cannot be removed. The test therefore also
        // requires shm to stay empty.
        QTest::newRow("move out of a read-only mount")
            << Operation([](FileSystem &fs) { return fs.move("ro/existing", "shm/new"); }) << EROFS;
        QTest::newRow("hard link into a read-only mount")
            << Operation([](FileSystem &fs) { return fs.hardLink("src/source", "ro/new"); })
            << EROFS;
        QTest::newRow("symbolic link into a read-only mount")
            << Operation([](FileSystem &fs) { return fs.symbolicLink("src/source", "ro/new"); })
            << EROFS;
        // makeFolders returns the folders it made; only its error matters here, so it is reduced
        // to Result<void>.
        QTest::newRow("folders in a read-only mount") << Operation([](FileSystem &fs) {
            const Result<QStringList> made = fs.makeFolders("ro/a/b");
            return made ? Result<void>() : Result<void>(made.error());
        }) << EROFS;
        QTest::newRow("trash from a read-only mount")
            << Operation([](FileSystem &fs) { return fs.moveToTrash("ro/existing"); }) << EROFS;
    }

    void readOnlyDestination()
    {
        QFETCH(Operation, operation);
        QFETCH(int, code);
        const QString root = folderOn("disk");
        QVERIFY(QDir().mkpath(root + "/backing") && QDir().mkpath(root + "/src"));
        QVERIFY(writeFile(root + "/backing/existing", "existing"));
        QVERIFY(writeFile(root + "/src/source", "source"));
        // The link lets the relative path "shm/new" reach another file system from inside the row
        // folder.
        QVERIFY(::symlink(bytes(folderOn("shm")).constData(), bytes(root + "/shm").constData()) ==
                0);
        Mount mount;
        if (const QString refused = mount.bind(root + "/backing", root + "/ro", true);
            !refused.isEmpty())
            QSKIP(qPrintable(refused));
        // Taken after the mount, so the listing includes the read-only view.
        const QStringList before = snapshot(root, false);

        // The current directory is restored before any check, so a failing QVERIFY cannot leave
        // later tests resolving paths against this row folder.
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(root);
        const Result<void> result = operation(fs);
        QDir::setCurrent(cwd);
        QVERIFY(!result);
        QCOMPARE(result.error().code, code);
        QCOMPARE(snapshot(root, false), before);
        // Nothing may be left on the shm side, not even a copy made before the failure.
        QCOMPARE(entries(root + "/shm"), QStringList());
    }

    // Each row names the path that is made immutable, relative to the row folder, and the
    // operation that must then fail.
    void immutable_data()
    {
        QTest::addColumn<QString>("protect"); // made immutable (chattr +i) during the call
        QTest::addColumn<Operation>("operation");
        QTest::newRow("move into an immutable folder")
            << "disk/locked"
            << Operation([](FileSystem &fs) { return fs.move("disk/source", "disk/locked/new"); });
        QTest::newRow("move an immutable file")
            << "disk/source"
            << Operation([](FileSystem &fs) { return fs.move("disk/source", "disk/new"); });
        QTest::newRow("move an immutable file across file systems")
            << "disk/source"
            << Operation([](FileSystem &fs) { return fs.move("disk/source", "shm/new"); });
        QTest::newRow("move out of an immutable folder across file systems")
            << "disk/locked"
            << Operation([](FileSystem &fs) { return fs.move("disk/locked/inner", "shm/new"); });
        // Only the inner file is immutable. Copying the folder out is possible, but removing it is
        // not, and the test expects nothing to change on either side.
        QTest::newRow("move a folder holding an immutable file across file systems")
            << "disk/locked/inner"
            << Operation([](FileSystem &fs) { return fs.move("disk/locked", "shm/new"); });
        QTest::newRow("move across file systems into an immutable folder")
            << "disk/locked"
            << Operation([](FileSystem &fs) { return fs.move("shm/source", "disk/locked/new"); });
        QTest::newRow("copy into an immutable folder")
            << "disk/locked"
            << Operation([](FileSystem &fs) { return fs.copy("disk/source", "disk/locked/new"); });
        QTest::newRow("case-only rename of an immutable file")
            << "disk/source" << Operation([](FileSystem &fs) {
                   return fs.renameCaseOnly("disk/source", "disk/SOURCE");
               });
        QTest::newRow("trash an immutable file")
            << "disk/source"
            << Operation([](FileSystem &fs) { return fs.moveToTrash("disk/source"); });
    }

    void immutable()
    {
        QFETCH(QString, protect);
        QFETCH(Operation, operation);
        const QString root = folderOn("disk");
        const QString disk = root + "/disk";
        QVERIFY(QDir().mkpath(disk + "/locked"));
        // As in readOnlyDestination, "shm" is a link into a folder on /dev/shm.
        QVERIFY(::symlink(bytes(folderOn("shm")).constData(), bytes(root + "/shm").constData()) ==
                0);
        QVERIFY(writeFile(disk + "/source", "source"));
        QVERIFY(writeFile(disk + "/locked/inner", "inner"));
        QVERIFY(writeFile(root + "/shm/source", "shm source"));
        const QStringList before = snapshot(root, false);
        // The root snapshot sees shm only as a link. The trailing slash makes the path resolve
        // through the link, so the linked folder's contents are captured separately.
        const QStringList shmBefore = snapshot(root + "/shm/", false);

        const QString cwd = QDir::currentPath();
        QDir::setCurrent(root);
        Result<void> result;
        {
            // The inner block bounds the InodeFlags lifetime to the operation, so the snapshot
            // comparisons below run after its scope has ended.
            InodeFlags flags(root + "/" + protect, FS_IMMUTABLE_FL);
            if (!flags.isSet()) {
                // QSKIP returns from the test, so the current directory must be restored first.
                QDir::setCurrent(cwd);
                QSKIP("chattr +i is not possible here");
            }
            result = operation(fs);
        }
        QDir::setCurrent(cwd);
        QVERIFY(!result);
        // The kernel reports operations on immutable inodes as EPERM, on both the direct and the
        // cross-mount paths.
        QCOMPARE(result.error().code, EPERM);
        QCOMPARE(snapshot(root, false), before);
        QCOMPARE(snapshot(root + "/shm/", false), shmBefore);
    }

    // Run on bindfs. The row names give the path each case is expected to take there: link then
    // unlink for a file, check then rename for a folder. Each "after" entry is name=content as
    // read from the backing folder.
    void withoutNoReplace_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("after");
        // In a folder on bindfs holding the files a and b and the folder f (with f/x).
        QTest::newRow("file to a free name: link and unlink")
            << Operation([](FileSystem &fs) { return fs.move("a", "c"); }) << 0
            << QStringList{"b=b", "c=a", "f/x=x"};
        QTest::newRow("file onto a file")
            << Operation([](FileSystem &fs) { return fs.move("a", "b"); }) << EEXIST
            << QStringList{"a=a", "b=b", "f/x=x"};
        QTest::newRow("file onto a folder")
            << Operation([](FileSystem &fs) { return fs.move("a", "f"); }) << EEXIST
            << QStringList{"a=a", "b=b", "f/x=x"};
        QTest::newRow("folder to a free name: check, then rename")
            << Operation([](FileSystem &fs) { return fs.move("f", "g"); }) << 0
            << QStringList{"a=a", "b=b", "g/x=x"};
        QTest::newRow("folder onto a file")
            << Operation([](FileSystem &fs) { return fs.move("f", "a"); }) << EEXIST
            << QStringList{"a=a", "b=b", "f/x=x"};
        // Moving a folder into its own subtree must fail with EINVAL and change nothing.
        QTest::newRow("folder into itself")
            << Operation([](FileSystem &fs) { return fs.move("f", "f/g"); }) << EINVAL
            << QStringList{"a=a", "b=b", "f/x=x"};
        QTest::newRow("case-only rename")
            << Operation([](FileSystem &fs) { return fs.renameCaseOnly("a", "A"); }) << 0
            << QStringList{"A=a", "b=b", "f/x=x"};
        QTest::newRow("copy onto a file")
            << Operation([](FileSystem &fs) { return fs.copy("a", "b"); }) << EEXIST
            << QStringList{"a=a", "b=b", "f/x=x"};
        QTest::newRow("copy to a free name")
            << Operation([](FileSystem &fs) { return fs.copy("f", "g"); }) << 0
            << QStringList{"a=a", "b=b", "f/x=x", "g/x=x"};
    }

    void withoutNoReplace()
    {
        QFETCH(Operation, operation);
        QFETCH(int, code);
        QFETCH(QStringList, after);
        const QString backing = folderOn("disk");
        QVERIFY(writeFile(backing + "/a", "a") && writeFile(backing + "/b", "b"));
        QVERIFY(QDir().mkpath(backing + "/f") && writeFile(backing + "/f/x", "x"));
        // Operations run through the bindfs view, while the results are read from the backing
        // folder, bypassing the mount.
        const QString view = folderOn("disk") + "/view";
        Mount mount;
        if (const QString refused = mount.bindfs(backing, view); !refused.isEmpty())
            QSKIP(qPrintable("no bindfs: " + refused));
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(view);
        const Result<void> result = operation(fs);
        QDir::setCurrent(cwd);
        // Success is mapped to 0, so one comparison covers both success rows and error rows.
        QCOMPARE(result ? 0 : result.error().code, code);
        QStringList found;
        // The walk goes one level into folders, which is enough for the single f/x file. found is
        // not sorted, so the expected lists follow the order entries returns.
        for (const QString &name : entries(backing)) {
            if (S_ISDIR(linkStatus(backing + "/" + name).st_mode)) {
                for (const QString &inner : entries(backing + "/" + name))
                    found.append(name + "/" + inner + "=" +
                                 QString::fromLatin1(readFile(backing + "/" + name + "/" + inner)));
            } else {
                found.append(name + "=" + QString::fromLatin1(readFile(backing + "/" + name)));
            }
        }
        QCOMPARE(found, after);
    }

    // In "present", a trailing "/" makes a folder; any other entry becomes a file whose content is
    // its own file name. For example, "Books/page" holds "page".
    void caseInsensitive_data()
    {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("after");
        // Paths are relative to a fresh folder on exfat; "disk/" stands for a folder on another
        // mount, reached as "../../side/".
        QTest::newRow("case-only a.txt -> A.txt")
            << QStringList{"a.txt"}
            << Operation([](FileSystem &fs) { return fs.renameCaseOnly("a.txt", "A.txt"); }) << 0
            << QStringList{"A.txt=a.txt"};
        QTest::newRow("case-only Books -> books with contents")
            << QStringList{"Books/", "Books/page"}
            << Operation([](FileSystem &fs) { return fs.renameCaseOnly("Books", "books"); }) << 0
            << QStringList{"books/", "books/page=page"};
        QTest::newRow("move a.txt -> A.txt finds it taken")
            << QStringList{"a.txt"}
            << Operation([](FileSystem &fs) { return fs.move("a.txt", "A.txt"); }) << EEXIST
            << QStringList{"a.txt=a.txt"};
        QTest::newRow("move a.txt -> B.TXT while b.txt exists")
            << QStringList{"a.txt", "b.txt"}
            << Operation([](FileSystem &fs) { return fs.move("a.txt", "B.TXT"); }) << EEXIST
            << QStringList{"a.txt=a.txt", "b.txt=b.txt"};
        QTest::newRow("case-only a.txt -> B.TXT while b.txt exists")
            << QStringList{"a.txt", "b.txt"}
            << Operation([](FileSystem &fs) { return fs.renameCaseOnly("a.txt", "B.TXT"); })
            << EEXIST << QStringList{"a.txt=a.txt", "b.txt=b.txt"};
        // On exfat there are no hard links, so the move cannot use link-then-unlink and must take
        // another path.
        QTest::newRow("move to a free name without NOREPLACE and link")
            << QStringList{"a.txt"}
            << Operation([](FileSystem &fs) { return fs.move("a.txt", "c.txt"); }) << 0
            << QStringList{"c.txt=a.txt"};
        QTest::newRow("move a folder to a free name")
            << QStringList{"Books/", "Books/page"}
            << Operation([](FileSystem &fs) { return fs.move("Books", "Shelf"); }) << 0
            << QStringList{"Shelf/", "Shelf/page=page"};
        QTest::newRow("copy a.txt -> A.TXT finds it taken")
            << QStringList{"a.txt"}
            << Operation([](FileSystem &fs) { return fs.copy("a.txt", "A.TXT"); }) << EEXIST
            << QStringList{"a.txt=a.txt"};
        QTest::newRow("copy a.txt -> c.txt")
            << QStringList{"a.txt"}
            << Operation([](FileSystem &fs) { return fs.copy("a.txt", "c.txt"); }) << 0
            << QStringList{"a.txt=a.txt", "c.txt=a.txt"};
        // exfat cannot hold hard links, and the call must report EPERM without creating anything.
        QTest::newRow("hard link is refused")
            << QStringList{"a.txt"}
            << Operation([](FileSystem &fs) { return fs.hardLink("a.txt", "c.txt"); }) << EPERM
            << QStringList{"a.txt=a.txt"};
        QTest::newRow("move in from another file system")
            << QStringList{"disk/x.txt"}
            << Operation([](FileSystem &fs) { return fs.move("../../side/x.txt", "X.txt"); }) << 0
            << QStringList{"X.txt=x.txt"};
        // B.TXT already names b.txt on this file system, so the move must refuse and leave x.txt
        // on the side folder.
        QTest::newRow("move in from another file system onto b.txt as B.TXT")
            << QStringList{"b.txt", "disk/x.txt"}
            << Operation([](FileSystem &fs) { return fs.move("../../side/x.txt", "B.TXT"); })
            << EEXIST << QStringList{"b.txt=b.txt", "disk/x.txt=x.txt"};
    }

    void caseInsensitive()
    {
        QFETCH(QStringList, present);
        QFETCH(Operation, operation);
        QFETCH(int, code);
        QFETCH(QStringList, after);
        if (!m_exfatRefused.isEmpty())
            QSKIP(qPrintable("no exfat-fuse over a loop device: " + m_exfatRefused));
        const QString root = folderOn("exfat");
        // The side folder is shared by all rows, so it is emptied and remade for each one.
        const QString side = m_disk.path() + "/side";
        QDir(side).removeRecursively();
        QVERIFY(QDir().mkpath(side));
        const auto place = [&](const QString &each) {
            // mid(4) keeps the slash: "disk/x.txt" becomes <disk>/side/x.txt.
            return each.startsWith("disk/") ? side + each.mid(4) : root + "/" + each;
        };
        for (const QString &each : present) {
            if (each.endsWith('/'))
                QVERIFY(QDir().mkpath(place(each)));
            else
                QVERIFY(writeFile(place(each), QFileInfo(each).fileName().toLatin1()));
        }
        const QString cwd = QDir::currentPath();
        // root is <disk>/exfat/rowN, so "../../side" from here reaches <disk>/side.
        QDir::setCurrent(root);
        const Result<void> result = operation(fs);
        QDir::setCurrent(cwd);
        QCOMPARE(result ? 0 : result.error().code, code);

        // What is there now; each file's content is the name it was made with.
        QStringList found;
        // Declared as std::function so that the lambda can call itself for nested folders.
        std::function<void(const QString &)> walk = [&](const QString &relative) {
            for (const QString &name : entries(root + "/" + relative)) {
                const QString path = relative.isEmpty() ? name : relative + "/" + name;
                if (S_ISDIR(linkStatus(root + "/" + path).st_mode)) {
                    found.append(path + "/");
                    walk(path);
                } else {
                    found.append(path + "=" + QString::fromLatin1(readFile(root + "/" + path)));
                }
            }
        };
        walk({});
        // Files left on the side folder are listed with the "disk/" prefix, matching the spelling
        // used in the rows.
        for (const QString &inner : entries(side))
            found.append("disk/" + inner + "=" + QString::fromLatin1(readFile(side + "/" + inner)));
        // Sorted, so the comparison does not depend on the order in which exfat lists entries.
        found.sort();
        QCOMPARE(found, after);
    }

    void caseInsensitiveSameObject()
    {
        if (!m_exfatRefused.isEmpty())
            QSKIP(qPrintable("no exfat-fuse over a loop device: " + m_exfatRefused));
        const QString root = folderOn("exfat");
        QVERIFY(writeFile(root + "/b.txt", "b"));
        QVERIFY(writeFile(root + "/c.txt", "c"));
        // Spellings that differ only in case resolve to the same file on exfat.
        QVERIFY(fs.sameObject(root + "/b.txt", root + "/B.TXT"));
        QVERIFY(fs.sameObject(root + "/B.txt", root + "/b.TXT"));
        QVERIFY(!fs.sameObject(root + "/b.txt", root + "/c.txt"));
        // A name that does not exist must yield false rather than match another file.
        QVERIFY(!fs.sameObject(root + "/b.txt", root + "/d.txt"));
    }

    // The rows follow the freedesktop trash rules for a top directory. $top/.Trash/$uid is used
    // only when .Trash is a real folder with the sticky bit; otherwise $top/.Trash-$uid is used.
    void trashOnOtherMount_data()
    {
        QTest::addColumn<std::function<void(const QString &)>>("setup");
        QTest::addColumn<QString>("trash");
        using Setup = std::function<void(const QString &)>;
        const QString uid = QString::number(::getuid());
        QTest::newRow("no .Trash") << Setup([](const QString &) {}) << ".Trash-" + uid;
        QTest::newRow(".Trash with the sticky bit") << Setup([](const QString &top) {
            QDir().mkdir(top + "/.Trash");
            ::chmod(bytes(top + "/.Trash").constData(), 01777);
        }) << ".Trash/" + uid;
        QTest::newRow(".Trash without the sticky bit") << Setup([](const QString &top) {
            QDir().mkdir(top + "/.Trash");
            ::chmod(bytes(top + "/.Trash").constData(), 0777);
        }) << ".Trash-" + uid;
        // The link points at a sticky folder, yet it must still be rejected because .Trash itself
        // is a link.
        QTest::newRow(".Trash is a link") << Setup([](const QString &top) {
            QDir().mkdir(top + "/elsewhere");
            ::chmod(bytes(top + "/elsewhere").constData(), 01777);
            ::symlink("elsewhere", bytes(top + "/.Trash").constData());
        }) << ".Trash-" + uid;
    }

    void trashOnOtherMount()
    {
        using Setup = std::function<void(const QString &)>;
        QFETCH(Setup, setup);
        QFETCH(QString, trash);
        // A tmpfs of its own makes the album sit on a mount other than the one holding the home
        // trash.
        const QString top = folderOn("disk") + "/mount";
        Mount mount;
        if (const QString refused = mount.tmpfs(top, "size=1m"); !refused.isEmpty())
            QSKIP(qPrintable(refused));
        setup(top);
        QVERIFY(QDir().mkpath(top + "/album"));
        // The space and percent sign check how the name is encoded in the info file.
        QVERIFY(writeFile(top + "/album/a b%.jpg", "photo"));
        // The home trash listing before the call; it must be unchanged afterwards.
        const QStringList home = entries(m_disk.path() + "/data/Trash/files");

        const Result<void> result = fs.moveToTrash(top + "/album/a b%.jpg");
        QVERIFY2(result, qPrintable(result.error().message));
        QCOMPARE(readFile(top + "/" + trash + "/files/a b%.jpg"), "photo");
        const QList<QByteArray> info =
            readFile(top + "/" + trash + "/info/a b%.jpg.trashinfo").split('\n');
        // The line after the header must hold the path relative to the top directory,
        // percent-encoded: a space becomes %20 and % becomes %25.
        QCOMPARE(info.value(1), "Path=album/a%20b%25.jpg");
        QCOMPARE(entries(top + "/album"), QStringList());
        QCOMPARE(entries(m_disk.path() + "/data/Trash/files"), home);
    }
};

// Starts the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(tst_FileSystemMounts)
#include "tst_filesystemmounts.moc"
