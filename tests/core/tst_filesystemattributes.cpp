/*
 * Tests the file system layer's attribute calls against real temporary directories: time stamps,
 * modes, birth time, DOS bits kept in a Samba extended-attribute record, a folder's hidden-name
 * list, exclusive sparse file creation and the entry calls of an open folder. Each slot makes its
 * own QTemporaryDir, acts through the shared `fs` and checks most outcomes with raw POSIX calls
 * such as utimensat, lgetxattr and linkStatus. Helpers in the anonymous namespace build exact
 * timespecs and little-endian Samba records. A FaultyFileSystem wrapped around the real one checks
 * that injected failures are returned, journalled and leave nothing done. Slots that need user
 * extended attributes skip when the file system holds none.
 */
#include "filesystemfixture.h"

#include "core/platform/dosattrib.h"
#include "core/platform/filesystem.h"
#include "support/faultyfilesystem.h"

#include <QDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using Platform::FaultyFileSystem;
using Platform::FileSystem;

using namespace Fixture;

namespace {

// Value-initialises the struct before setting both fields, so at(1500000000) is a whole second
// with zero nanoseconds.
timespec at(time_t seconds, long nanoseconds = 0)
{
    timespec t{};
    t.tv_sec = seconds;
    t.tv_nsec = nanoseconds;
    return t;
}

// Compares both fields because timespec has no equality operator; at(1000000000, 1) and
// at(1000000000) are therefore different.
bool same(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Low byte first: le16(0x1234) gives the bytes 34 12, and le16(4) gives 04 00.
QByteArray le16(quint16 v)
{
    return QByteArray(1, char(v & 0xff)) + char(v >> 8);
}

// Low half first, so le32(0x11) gives 11 00 00 00.
QByteArray le32(quint32 v)
{
    return le16(quint16(v & 0xffff)) + le16(quint16(v >> 16));
}

// A version-4 record as Samba writes it: "0x20", NUL, one pad byte, version and level, two
// pad bytes, valid flags 0x11, attributes 0x20, then two 8-byte times.
QByteArray sambaRecord4(const QByteArray &hex, quint32 bits)
{
    // For "0x20" the text with its NUL is 5 bytes, padded to 6; version and level bring it to 10,
    // padded to 12; the four fields add 24, for 36 bytes in all. "0x4" gives 4, then 8 with no
    // padding, then 32 bytes.
    QByteArray value = hex + '\0';
    // Keeps the 16-bit version on an even offset.
    if (value.size() % 2)
        value += '\0';
    value += le16(4) + le16(4);
    // Keeps the 32-bit fields on a 4-byte boundary.
    while (value.size() % 4)
        value += '\0';
    // The two times are fixed eight-byte texts, so a hex comparison shows whether encode carried
    // them over unchanged.
    value += le32(0x11) + le32(bits) + QByteArray("ITIMEitm") + QByteArray("CREATEcr");
    return value;
}

// Sets and removes a one-byte user attribute without following links; only the set decides the
// answer, so callers can skip when it fails.
bool userAttributesWork(const QString &path)
{
    const char value = 'x';
    if (::lsetxattr(bytes(path).constData(), "user.vexmoor-probe", &value, 1, 0) != 0)
        return false;
    ::lremovexattr(bytes(path).constData(), "user.vexmoor-probe");
    return true;
}

} // namespace

// Every slot uses fs, the FileSystem returned by Platform::realFileSystem().
class tst_FileSystemAttributes : public QObject
{
    Q_OBJECT

    FileSystem &fs = Platform::realFileSystem();

private Q_SLOTS:
    // Three rows cover one stamp alone or both; each stamp that is not wanted is passed as
    // std::nullopt.
    void setTimesWritesOnlyTheGivenStamps_data()
    {
        QTest::addColumn<bool>("modified");
        QTest::addColumn<bool>("accessed");
        QTest::newRow("only modified: access time left alone") << true << false;
        QTest::newRow("only accessed: write time left alone") << false << true;
        QTest::newRow("both") << true << true;
    }
    void setTimesWritesOnlyTheGivenStamps()
    {
        QFETCH(bool, modified);
        QFETCH(bool, accessed);
        QTemporaryDir dir;
        const QString file = dir.path() + "/f";
        QVERIFY(writeFile(file, "x"));
        // A known nanosecond-precise stamp is written first, so the stamp that should be left
        // alone is compared with a value the test knows.
        const timespec old = at(1000000000, 1);
        const timespec both[2] = {old, old};
        QVERIFY(::utimensat(AT_FDCWD, bytes(file).constData(), both, 0) == 0);
        const timespec wanted = at(1234567890, 123456789);
        QVERIFY(fs.setTimes(file, modified ? std::optional(wanted) : std::nullopt,
                            accessed ? std::optional(wanted) : std::nullopt));
        // st_mtim is the modification time and st_atim the access time, matching setTimes' first
        // and second arguments.
        const struct stat st = linkStatus(file);
        QVERIFY(same(st.st_mtim, modified ? wanted : old));
        QVERIFY(same(st.st_atim, accessed ? wanted : old));
    }

    void setTimesNeverFollowsOrOpens()
    {
        QTemporaryDir dir;
        const QString target = dir.path() + "/target";
        QVERIFY(writeFile(target, "x"));
        // Taken before the link exists, so afterwards the target's own stamp can be shown
        // untouched.
        const struct stat before = linkStatus(target);
        QVERIFY(::symlink("target", bytes(dir.path() + "/link").constData()) == 0);
        // The link's own modification time must change while the target's stays as it was.
        QVERIFY(fs.setTimes(dir.path() + "/link", at(1500000000), std::nullopt));
        QCOMPARE(linkStatus(dir.path() + "/link").st_mtim.tv_sec, 1500000000);
        QVERIFY(same(linkStatus(target).st_mtim, before.st_mtim));

        // A FIFO with no writer would block an open(); a path call does not.
        QVERIFY(::mkfifo(bytes(dir.path() + "/fifo").constData(), 0644) == 0);
        // Both stamps are given here, and the call must return rather than block.
        QVERIFY(fs.setTimes(dir.path() + "/fifo", at(1500000000), at(1500000000)));
        QCOMPARE(linkStatus(dir.path() + "/fifo").st_mtim.tv_sec, 1500000000);
    }

    void setModeRefusesLinks()
    {
        QTemporaryDir dir;
        const QString target = dir.path() + "/target";
        QVERIFY(writeFile(target, "x", 0644));
        QVERIFY(::symlink("target", bytes(dir.path() + "/link").constData()) == 0);
        const Result<void> linked = fs.setMode(dir.path() + "/link", 0444);
        QVERIFY(!linked);
        // Masking st_mode with 07777 drops the file-type bits, leaving only the permission bits.
        QCOMPARE(linked.error().code, ELOOP);
        QCOMPARE(linkStatus(target).st_mode & 07777, 0644u);
        QVERIFY(fs.setMode(target, 0444));
        QCOMPARE(linkStatus(target).st_mode & 07777, 0444u);
    }

    void birthTimeElsewhereThanNtfsIsUnsupported()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.path() + "/f", "x"));
        // The temporary directory is expected to lie outside NTFS, so the call reports EOPNOTSUPP.
        const Result<void> set = fs.setBirthTime(dir.path() + "/f", at(1000000000));
        QVERIFY(!set);
        QCOMPARE(set.error().code, EOPNOTSUPP);
    }

    void sambaRecord_data()
    {
        QTest::addColumn<QByteArray>("existing");
        QTest::addColumn<quint32>("bits");
        QTest::addColumn<QByteArray>("expected"); // empty: refused

        // A value that is only text and NUL gets only its text replaced.
        QTest::newRow("bare hex text becomes the new hex text")
            << QByteArray("0x20\0", 5) << 0x24u << QByteArray("0x24\0", 5);
        QTest::newRow("version 4 keeps its times and flags")
            << sambaRecord4("0x20", 0x20) << 0x24u << sambaRecord4("0x24", 0x24);
        // "0x20" takes 6 bytes with NUL and pad, while "0x4" takes 4, so the version words move
        // from offset 6 to 4 and the 32-bit fields from 12 to 8.
        QTest::newRow("shorter text realigns the record")
            << sambaRecord4("0x20", 0x20) << 0x4u << sambaRecord4("0x4", 0x4);
        // "0x824" with its NUL is 6 bytes and needs no pad, so the fields move from offset 8 to
        // 12.
        QTest::newRow("longer text realigns the record")
            << sambaRecord4("0x4", 0x4) << 0x824u << sambaRecord4("0x824", 0x824);
        // 20 bytes: text, pad, version 9 and level 9, then zeros; encode refuses a version it does
        // not handle.
        QTest::newRow("unknown version is left alone")
            << QByteArray("0x20\0\0\x09\0\x09\0\0\0\0\0\0\0\0\0\0\0", 20) << 0x4u << QByteArray();
        // Version 4 with level 3 is refused even though the length suffices.
        QTest::newRow("level differing from version is left alone")
            << QByteArray("0x20\0\0\x04\0\x03\0\0\0\0\0\0\0\0\0\0\0", 20) << 0x4u << QByteArray();
        // 14 bytes stop two bytes into the valid-flags field, so the record ends before its fields
        // do.
        QTest::newRow("cut-short record is left alone")
            << QByteArray("0x20\0\0\x04\0\x04\0\0\0\x11\0", 14) << 0x4u << QByteArray();
    }
    void sambaRecord()
    {
        QFETCH(QByteArray, existing);
        QFETCH(quint32, bits);
        QFETCH(QByteArray, expected);
        const std::optional<QByteArray> value = Platform::DosAttrib::encode(existing, bits);
        if (expected.isEmpty()) {
            QVERIFY(!value);
            return;
        }
        QVERIFY(value);
        // Spaced hex dumps make a mismatch readable byte by byte.
        QCOMPARE(value->toHex(' '), expected.toHex(' '));
        // The new record must decode to exactly the requested bits, so encode and decode agree.
        QCOMPARE(Platform::DosAttrib::decode(*value), std::optional<std::uint32_t>(bits));
    }

    void newSambaRecordReadsBack()
    {
        // With no existing value encode builds a fresh record; only its leading text and what
        // decode reads are checked.
        const std::optional<QByteArray> value = Platform::DosAttrib::encode({}, 0x24);
        QVERIFY(value);
        QVERIFY(value->startsWith(QByteArray("0x24\0", 5)));
        QCOMPARE(Platform::DosAttrib::decode(*value), std::optional<std::uint32_t>(0x24));
    }

    void dosBitsKeepTheOtherStoredBits()
    {
        QTemporaryDir dir;
        const QString file = dir.path() + "/f";
        QVERIFY(writeFile(file, "x"));
        if (!userAttributesWork(file))
            QSKIP("this file system holds no user extended attributes");
        // A file without a record reads as no bits set.
        QCOMPARE(*fs.dosAttributes(file), 0u);
        // Stored by another program: hidden and archive, with a creation time.
        const QByteArray stored = sambaRecord4("0x22", 0x22);
        QVERIFY(::lsetxattr(bytes(file).constData(), "user.DOSATTRIB", stored.constData(),
                            size_t(stored.size()), 0) == 0);
        // The record holds 0x22, yet only DosArchive is read back: the hidden bit is not among the
        // bits reported.
        QCOMPARE(*fs.dosAttributes(file), quint32(Platform::DosArchive));
        // The record text goes from 0x22 to 0x6: archive cleared, system added, and the unreported
        // hidden bit kept, with times and flags copied.
        QVERIFY(fs.setDosAttributes(file, Platform::DosSystem));
        QCOMPARE(*fs.dosAttributes(file), quint32(Platform::DosSystem));
        QByteArray now(256, '\0');
        // Reads the raw record; n is its real length, so the buffer is cut to n before comparing.
        const ssize_t n = ::lgetxattr(bytes(file).constData(), "user.DOSATTRIB", now.data(), 256);
        QVERIFY(n > 0);
        now.resize(n);
        QCOMPARE(now.toHex(' '), sambaRecord4("0x6", 0x6).toHex(' '));
    }

    void dosStoreLearntOnceReadsTheSame()
    {
        QTemporaryDir dir;
        const QString first = dir.path() + "/a";
        const QString second = dir.path() + "/b";
        QVERIFY(writeFile(first, "x"));
        QVERIFY(writeFile(second, "x"));
        Platform::DosStore store = Platform::DosStore::Unknown;
        // The store is passed by reference and starts Unknown; this first call learns it as Samba
        // or None.
        QCOMPARE(*fs.dosAttributesOnStore(first, store), 0u);
        if (!userAttributesWork(first)) {
            QCOMPARE(store, Platform::DosStore::None);
            QSKIP("this file system holds no user extended attributes");
        }
        // Neither ext4 nor tmpfs knows the NTFS attribute: Samba's record is the store.
        QCOMPARE(store, Platform::DosStore::Samba);
        QVERIFY(fs.setDosAttributes(second, Platform::DosSystem | Platform::DosArchive));
        // With the store already learnt, the answer must match dosAttributes, which learns
        // nothing.
        QCOMPARE(*fs.dosAttributesOnStore(second, store),
                 quint32(Platform::DosSystem | Platform::DosArchive));
        QCOMPARE(*fs.dosAttributesOnStore(second, store), *fs.dosAttributes(second));
        // A store known to hold nothing is not asked.
        Platform::DosStore none = Platform::DosStore::None;
        QCOMPARE(*fs.dosAttributesOnStore(second, none), 0u);
    }

    void dosBitsOnLinksAreRefused()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.path() + "/target", "x"));
        QVERIFY(::symlink("target", bytes(dir.path() + "/link").constData()) == 0);
        // Setting bits through a link fails with ELOOP, and reading by the link's path still gives
        // 0.
        const Result<void> set = fs.setDosAttributes(dir.path() + "/link", Platform::DosSystem);
        QVERIFY(!set);
        QCOMPARE(set.error().code, ELOOP);
        QCOMPARE(*fs.dosAttributes(dir.path() + "/link"), 0u);
    }

    void hiddenListRoundTripKeepsFolderTimes()
    {
        QTemporaryDir dir;
        const QString folder = dir.path() + "/d";
        QVERIFY(QDir().mkdir(folder));
        // A folder without a .hidden file has an empty list.
        QCOMPARE(*fs.hiddenNames(folder), QStringList());
        // utimensat takes access time first, so old[1] is the modification time the folder must
        // keep.
        const timespec old[2] = {at(1000000000, 5), at(1100000000, 7)};
        QVERIFY(::utimensat(AT_FDCWD, bytes(folder).constData(), old, 0) == 0);

        // Names with a space and a non-ASCII letter check one UTF-8 name per line, with a newline
        // after the last.
        const QStringList names = {"a b", QString::fromUtf8("caf\xc3\xa9"), "x"};
        QVERIFY(fs.setHiddenNames(folder, names));
        QCOMPARE(*fs.hiddenNames(folder), names);
        QCOMPARE(readFile(folder + "/.hidden"), QByteArray("a b\ncaf\xc3\xa9\nx\n"));
        // Only .hidden remains, so no other file is left in the folder.
        QCOMPARE(entries(folder), QStringList{".hidden"});
        // Adding an entry changes a folder's modification time; the call must put back old[1] to
        // the nanosecond.
        QVERIFY(same(linkStatus(folder).st_mtim, old[1]));

        // An empty list removes the file instead of leaving an empty one, and the folder's time is
        // still restored.
        QVERIFY(fs.setHiddenNames(folder, {}));
        QVERIFY(!fs.exists(folder + "/.hidden"));
        QVERIFY(same(linkStatus(folder).st_mtim, old[1]));
    }

    void hiddenListThatIsALinkIsNeverReplaced()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.path() + "/elsewhere", "keep\n"));
        QVERIFY(::symlink("elsewhere", bytes(dir.path() + "/.hidden").constData()) == 0);
        // The call fails, the link stays a link, the file it points at keeps its text, and the
        // folder still holds exactly two entries.
        QVERIFY(!fs.setHiddenNames(dir.path(), {"a"}));
        QVERIFY(S_ISLNK(linkStatus(dir.path() + "/.hidden").st_mode));
        QCOMPARE(readFile(dir.path() + "/elsewhere"), QByteArray("keep\n"));
        QCOMPARE(entries(dir.path()).size(), 2);
    }

    void createFileIsExclusiveAndSparse()
    {
        QTemporaryDir dir;
        const QString file = dir.path() + "/f";
        QVERIFY(fs.createFile(file, 1 << 30));
        const struct stat st = linkStatus(file);
        // A 1 GiB file gets exactly that size.
        QCOMPARE(st.st_size, off_t(1) << 30);
        // st_blocks counts 512-byte units, so fewer than 64 means under 32 KiB is allocated.
        QVERIFY(st.st_blocks < 64);

        QVERIFY(writeFile(dir.path() + "/old", "content"));
        // Creation is exclusive: an existing file gives EEXIST and keeps its content.
        const Result<void> again = fs.createFile(dir.path() + "/old", 10);
        QVERIFY(!again);
        QCOMPARE(again.error().code, EEXIST);
        QCOMPARE(readFile(dir.path() + "/old"), QByteArray("content"));

        QVERIFY(::symlink("nowhere", bytes(dir.path() + "/dangling").constData()) == 0);
        // A dangling link counts as existing, so nothing is created where it points.
        QVERIFY(!fs.createFile(dir.path() + "/dangling", 10));
        QVERIFY(!fs.exists(dir.path() + "/nowhere"));
    }

    void createFileTooLargeLeavesNothing()
    {
        QTemporaryDir dir;
        const QString file = dir.path() + "/f";
        // A file-size limit makes ftruncate fail with EFBIG as a full-size file system would.
        struct rlimit old;
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &old) == 0);
        struct rlimit small = old;
        // A 1 MiB limit against a 2 MiB request.
        small.rlim_cur = 1 << 20;
        // Going past RLIMIT_FSIZE raises SIGXFSZ, which would end the process; ignored, the call
        // fails with EFBIG instead.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        const Result<void> made = fs.createFile(file, 2 << 20);
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);
        QVERIFY(!made);
        QCOMPARE(made.error().code, EFBIG);
        // A failed creation must leave no partial file behind.
        QVERIFY(!fs.exists(file));
    }

    // The calls on an open folder's entries, through its descriptor and, without one, by path:
    // both must behave as the path calls do.
    void entryCallsOfAnOpenFolder_data()
    {
        QTest::addColumn<bool>("opened");
        QTest::newRow("through the folder's descriptor") << true;
        QTest::newRow("by path when the folder has none") << false;
    }
    void entryCallsOfAnOpenFolder()
    {
        QFETCH(bool, opened);
        QTemporaryDir dir;
        // OpenFolder(path, -1) gives a folder with no descriptor, forcing the by-path route; the
        // entries below are made after opening.
        const Platform::OpenFolder folder =
            opened ? fs.openFolder(dir.path(), true) : Platform::OpenFolder(dir.path(), -1);
        // Confirms that each row really takes its intended route.
        QCOMPARE(folder.descriptor() >= 0, opened);
        QVERIFY(writeFile(dir.path() + "/target", "x", 0644));
        QVERIFY(::symlink("target", bytes(dir.path() + "/link").constData()) == 0);
        QVERIFY(::mkfifo(bytes(dir.path() + "/fifo").constData(), 0644) == 0);

        const Result<Platform::FileStatus> link = fs.statusAt(folder, "link");
        QVERIFY(link);
        QVERIFY(link->isSymLink); // never followed
        const Result<Platform::FileStatus> missing = fs.statusAt(folder, "missing");
        QVERIFY(!missing);
        QCOMPARE(missing.error().code, ENOENT);
        // The error message holds the joined path, not only the entry name.
        QVERIFY(missing.error().message.contains(dir.path() + "/missing"));

        // Only the given stamp; a link's own times; a FIFO without a writer does not block.
        const timespec old = linkStatus(dir.path() + "/target").st_atim;
        QVERIFY(fs.setTimesAt(folder, "target", at(1234567890, 5), std::nullopt));
        QVERIFY(same(linkStatus(dir.path() + "/target").st_mtim, at(1234567890, 5)));
        QVERIFY(same(linkStatus(dir.path() + "/target").st_atim, old));
        QVERIFY(fs.setTimesAt(folder, "link", at(1500000000), std::nullopt));
        QCOMPARE(linkStatus(dir.path() + "/link").st_mtim.tv_sec, 1500000000);
        QCOMPARE(linkStatus(dir.path() + "/target").st_mtim.tv_sec, 1234567890);
        QVERIFY(fs.setTimesAt(folder, "fifo", at(1500000000), at(1500000000)));

        const Result<void> linked = fs.setModeAt(folder, "link", 0444);
        QVERIFY(!linked);
        QCOMPARE(linked.error().code, ELOOP);
        QCOMPARE(linkStatus(dir.path() + "/target").st_mode & 07777, 0644u);
        QVERIFY(fs.setModeAt(folder, "target", 0444));
        QCOMPARE(linkStatus(dir.path() + "/target").st_mode & 07777, 0444u);

        QVERIFY(fs.createFileAt(folder, "new", 1 << 20));
        QCOMPARE(linkStatus(dir.path() + "/new").st_size, off_t(1) << 20);
        const Result<void> taken = fs.createFileAt(folder, "target", 10);
        QVERIFY(!taken);
        QCOMPARE(taken.error().code, EEXIST);
        QCOMPARE(readFile(dir.path() + "/target"), QByteArray("x"));
        QVERIFY(::symlink("nowhere", bytes(dir.path() + "/dangling").constData()) == 0);
        QVERIFY(!fs.createFileAt(folder, "dangling", 10));
        QVERIFY(!fs.exists(dir.path() + "/nowhere"));

        // A rename never replaces, and its failure names the paths.
        const Result<void> onto = fs.moveAt(folder, "new", "target");
        QVERIFY(!onto);
        QCOMPARE(onto.error().code, EEXIST);
        QVERIFY(onto.error().message.contains(dir.path() + "/target"));
        QCOMPARE(readFile(dir.path() + "/target"), QByteArray("x"));
        // A dangling link also counts as taken, so "new" stays where it is.
        QVERIFY(!fs.moveAt(folder, "new", "dangling"));
        QVERIFY(fs.exists(dir.path() + "/new"));
        const Result<void> gone = fs.moveAt(folder, "missing", "other");
        QCOMPARE(gone.error().code, ENOENT);
        QVERIFY(gone.error().message.contains(dir.path() + "/missing"));
        // Moving a name onto itself is accepted.
        QVERIFY(fs.moveAt(folder, "new", "new"));
        QVERIFY(fs.moveAt(folder, "target", "renamed"));
        QCOMPARE(readFile(dir.path() + "/renamed"), QByteArray("x"));
        QVERIFY(!fs.exists(dir.path() + "/target"));
    }

    void openFolderRefusesALinkWhenAsked()
    {
        QTemporaryDir dir;
        QVERIFY(QDir().mkdir(dir.path() + "/real"));
        QVERIFY(::symlink("real", bytes(dir.path() + "/link").constData()) == 0);
        // The second argument false follows the link; true refuses it and returns descriptor -1,
        // as a missing folder does.
        QVERIFY(fs.openFolder(dir.path() + "/link", false).descriptor() >= 0);
        QCOMPARE(fs.openFolder(dir.path() + "/link", true).descriptor(), -1);
        QCOMPARE(fs.openFolder(dir.path() + "/missing", false).descriptor(), -1);
        // Without a descriptor the calls still answer, by path.
        Platform::OpenFolder none = fs.openFolder(dir.path() + "/missing", false);
        // A folder with no descriptor still answers by path, here ENOENT for the missing folder.
        QCOMPARE(fs.statusAt(none, "x").error().code, ENOENT);
    }

    void faultyFailsTheEntryCallsAsThePathCalls()
    {
        // A test double without descriptors fails an entry call like the path call it makes.
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.path() + "/f", "x"));
        FaultyFileSystem faulty(fs);
        // The double returns no descriptor even for a real folder, so the entry calls take the
        // path route.
        const Platform::OpenFolder folder = faulty.openFolder(dir.path(), true);
        QCOMPARE(folder.descriptor(), -1);
        // The failure registered for "/f" applies to the file dir/f, since both entry calls then
        // fail with EACCES.
        faulty.failPath("/f", EACCES);
        QCOMPARE(faulty.setModeAt(folder, "f", 0444).error().code, EACCES);
        QCOMPARE(faulty.setTimesAt(folder, "f", at(1), std::nullopt).error().code, EACCES);
        // The journal names each path call with its joined path and FAILED, in call order.
        QCOMPARE(faulty.journal(), (QStringList{"setMode " + dir.path() + "/f FAILED",
                                                "setTimes " + dir.path() + "/f FAILED"}));
    }

    void faultyFailsTheNewCalls_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("failed");
        // Step numbers follow the order in which the four calls are made below.
        QTest::newRow("first: times") << 1 << "setTimes";
        QTest::newRow("second: mode") << 2 << "setMode";
        QTest::newRow("third: hidden list") << 3 << "setHiddenNames";
        QTest::newRow("fourth: new file") << 4 << "createFile";
    }
    void faultyFailsTheNewCalls()
    {
        QFETCH(int, step);
        QFETCH(QString, failed);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.path() + "/f", "x", 0644));
        FaultyFileSystem faulty(fs);
        // Makes only the step-th call fail with EPERM.
        faulty.failStep(step, EPERM);
        // All four calls run even after the failing one, each counting as a step.
        const bool results[] = {
            bool(faulty.setTimes(dir.path() + "/f", at(1000000000), std::nullopt)),
            bool(faulty.setMode(dir.path() + "/f", 0600)),
            bool(faulty.setHiddenNames(dir.path(), {"f"})),
            bool(faulty.createFile(dir.path() + "/g", 0)),
        };
        for (int i = 0; i < 4; ++i)
            QCOMPARE(results[i], i + 1 != step);
        // Failed calls count as steps too, so the count is four whichever step fails.
        QCOMPARE(faulty.steps(), 4);
        QVERIFY(faulty.journal().at(step - 1).startsWith(failed + ' '));
        QVERIFY(faulty.journal().at(step - 1).endsWith(" FAILED"));
        // What failed was never done.
        if (failed == "setMode")
            QCOMPARE(linkStatus(dir.path() + "/f").st_mode & 07777, 0644u);
        if (failed == "createFile")
            QVERIFY(!faulty.exists(dir.path() + "/g"));
    }
};

// Runs the slots without a GUI application; the moc include is needed because the Q_OBJECT class
// is defined in this .cpp file.
QTEST_GUILESS_MAIN(tst_FileSystemAttributes)
#include "tst_filesystemattributes.moc"
