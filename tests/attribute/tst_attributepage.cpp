/*
 * Tests CAttributePage, which lists a folder's objects and writes their times and attribute bits
 * in StartModify, using real files in a fresh folder for each test. initTestCase fixes the time
 * zone, so expected ISO texts carry +01:00 in winter and +02:00 in summer. Local classes replace
 * the page's collaborators: Answers replies to error questions from a list, CancelAfter asks to
 * cancel after a given number of finished items, and subclasses of FaultyFileSystem clamp old
 * times or count DOS-bit reads. A typical test lists with loadFolder, edits settings(), calls
 * StartModify with row indexes (an empty list for all) and checks the outcomes and the files
 * through lstat. Tests skip when the file system lacks DOS bits, extended attributes, inode flags
 * or clamping.
 */
#include "attribute/attributepage.h"
#include "attribute/exifphototaken.h"
#include "attribute/localtime.h"

#include "core/filename.h"
#include "core/inifile.h"
#include "support/faultyfilesystem.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <functional>

using Platform::FaultyFileSystem;

namespace {

// Paths go through FileName::encode, so the raw system calls below use the same bytes the page
// uses.
QByteArray bytes(const QString &path)
{
    return FileName::encode(path);
}

bool makeFile(const QString &path, mode_t mode = 0644)
{
    // O_EXCL fails if the name already exists.
    const int fd = ::open(bytes(path).constData(), O_WRONLY | O_CREAT | O_EXCL, mode);
    if (fd < 0)
        return false;
    ::close(fd);
    // chmod sets the exact mode afterwards, because the umask may have reduced the mode given to
    // open.
    return ::chmod(bytes(path).constData(), mode) == 0;
}

FileTime local(const char *text)
{
    // Parses local wall time in the test's time zone; localTimes shows that text which does not
    // parse gives a value whose isoText is empty.
    return LocalTime::parse(QString::fromLatin1(text));
}

void stampFile(const QString &path, FileTime t)
{
    // The same instant goes to access and modification time; AT_SYMLINK_NOFOLLOW stamps a link
    // itself, not its target.
    const timespec times[2] = {t.toTimespec(), t.toTimespec()};
    QVERIFY(::utimensat(AT_FDCWD, bytes(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0);
}

struct stat linkStatus(const QString &path)
{
    // lstat reports a symbolic link's own times and mode; the struct is value-initialised, so it
    // stays zeroed if the call fails.
    struct stat st
    {
    };
    ::lstat(bytes(path).constData(), &st);
    return st;
}

QString iso(const std::optional<FileTime> &t)
{
    // "-" stands for an outcome without a new time, so a missing value and a set value print
    // differently in a failed comparison.
    return t ? LocalTime::isoText(*t) : QStringLiteral("-");
}

class Answers : public ErrorQuestion
{
public:
    explicit Answers(QList<ErrorChoice> answers)
        : m_answers(std::move(answers))
    {
    }
    // Records each question's source name and answers from the list in order; once the list is
    // empty, every answer is Skip.
    ErrorChoice askError(const ItemQuestion &question) override
    {
        asked.append(question.sourceName);
        return m_answers.isEmpty() ? ErrorChoice::Skip : m_answers.takeFirst();
    }
    QStringList asked;

private:
    QList<ErrorChoice> m_answers;
};

class CancelAfter : public ExecutionProgress
{
public:
    explicit CancelAfter(int items)
        : m_items(items)
    {
    }
    void step(const QString &, int) override {}
    // Turns true once m_items items have finished, so CancelAfter(1) lets the first object finish
    // and stops the run before the second.
    bool cancelRequested() override { return m_finished >= m_items; }
    void itemFinished(const ItemOutcome &) override { ++m_finished; }

private:
    int m_items;
    int m_finished = 0;
};

// Keeps times the way ext4 does: nothing before 1901-12-13 20:45:52 UTC.
class ClampingFileSystem : public FaultyFileSystem
{
public:
    using FaultyFileSystem::FaultyFileSystem;
    Result<void> setTimes(const QString &path, const std::optional<timespec> &modified,
                          const std::optional<timespec> &accessed) override
    {
        const auto clamp = [](std::optional<timespec> t) {
            // -2147483648 is the smallest signed 32-bit second count. Earlier times are stored as
            // exactly that value with the nanoseconds dropped, so what is read back differs from
            // what was asked for.
            if (t && t->tv_sec < -2147483648LL) {
                t->tv_sec = -2147483648LL;
                t->tv_nsec = 0;
            }
            return t;
        };
        return FaultyFileSystem::setTimes(path, clamp(modified), clamp(accessed));
    }
};

// Counts the reads of DOS bits, which the journal leaves out.
class CountingFileSystem : public FaultyFileSystem
{
public:
    using FaultyFileSystem::FaultyFileSystem;
    Result<std::uint32_t> dosAttributes(const QString &path) override
    {
        // Counts every DOS-bit read through this file system; a count above zero means the page
        // read the bits.
        ++dosReads;
        return FaultyFileSystem::dosAttributes(path);
    }
    int dosReads = 0;
};

class FixedPhotoDates : public PhotoTakenSource
{
public:
    std::optional<LocalTime::DateTime> dateTaken(const QString &path) override
    {
        // Only names ending in "dated.jpg" have a date taken; every other path reports none.
        if (path.endsWith(QLatin1String("dated.jpg")))
            return LocalTime::DateTime{2019, 8, 3, 14, 15, 16, 0};
        return std::nullopt;
    }
};

using Configure = std::function<void(AttributeSettings &)>;

} // namespace

class tst_AttributePage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // A new subfolder of m_dir for each test (see init), so objects from earlier tests are not
    // listed.
    QString m_root;

    // Three files a, b, c stamped 2024-01-10 12:00 local, listed in a fresh page.
    void makeThree(CAttributePage &page)
    {
        // All three get the same winter time, so a written object and an untouched one can be told
        // apart by their modification times.
        for (const char *name : {"a", "b", "c"}) {
            QVERIFY(makeFile(m_root + '/' + name));
            stampFile(m_root + '/' + name, local("2024-01-10 12:00:00"));
        }
        QVERIFY(page.loadFolder(m_root));
        QCOMPARE(page.rows().size(), 3);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // tzset makes the C library take the new TZ at once, so local conversions follow these
        // rules, including the spring and autumn switches that the rows below cross.
        qputenv("TZ", "Europe/Berlin");
        ::tzset();
    }

    void init()
    {
        QVERIFY(m_dir.isValid());
        // qrand64 counts up, so the tests get t1, t2, ... under the same temporary directory.
        m_root = m_dir.path() + QStringLiteral("/t") + QString::number(qrand64());
        QVERIFY(QDir().mkdir(m_root));
    }

    void localTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("summer date chosen in winter keeps the summer offset")
            << "2024-07-01 12:00"
            << "2024-07-01T12:00:00+02:00";
        QTest::newRow("winter date") << "2024-01-01 00:00:00"
                                     << "2024-01-01T00:00:00+01:00";
        // 02:30 does not exist that night; moving it forward by the one-hour gap gives 03:30 at
        // +02:00.
        QTest::newRow("spring gap moves forward by the gap") << "2024-03-31 02:30:00"
                                                             << "2024-03-31T03:30:00+02:00";
        QTest::newRow("autumn overlap takes the standard-time instant")
            << "2024-10-27 02:30:00"
            << "2024-10-27T02:30:00+01:00";
        // A text with Z or an offset names an exact instant shown in local time: 10:00Z is
        // 12:00+02:00, and 10:00-03:00 is 13:00Z, which is 15:00+02:00.
        QTest::newRow("UTC given") << "2024-07-01T10:00:00Z"
                                   << "2024-07-01T12:00:00+02:00";
        QTest::newRow("offset given") << "2024-07-01T10:00:00-03:00"
                                      << "2024-07-01T15:00:00+02:00";
        // An impossible date, hour 24 or a missing time must all parse to a value whose isoText is
        // empty.
        QTest::newRow("31 April is no date") << "2024-04-31 00:00"
                                             << "";
        QTest::newRow("hour 24 is no time") << "2024-04-01 24:00"
                                            << "";
        QTest::newRow("no time") << "2024-04-01"
                                 << "";
    }
    void localTimes()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(LocalTime::isoText(LocalTime::parse(text)), expected);
    }

    void modes_data()
    {
        QTest::addColumn<Configure>("configure");
        QTest::addColumn<QStringList>("updated"); // new update time of a, b, c

        QTest::newRow("specify a summer date in winter")
            << Configure([](AttributeSettings &s) { s.updated = local("2024-07-01 12:00"); })
            << QStringList(3, "2024-07-01T12:00:00+02:00");
        // Shifting earlier by 1 day and 5400 s (1:30): 2024-01-10 12:00 minus 25:30 gives
        // 2024-01-09 10:30 at the same offset.
        QTest::newRow("shift to earlier by 1 day 01:30") << Configure([](AttributeSettings &s) {
            s.mode = TimestampMode::Shift;
            s.applyUpdated = true;
            s.shiftDays = 1;
            s.shiftSeconds = 5400;
        }) << QStringList(3, "2024-01-09T10:30:00+01:00");
        // 81 days of 24 hours from 11:00 UTC lands at 11:00 UTC on the day of the switch, which
        // shows as 13:00 at +02:00, not as 12:00.
        QTest::newRow("shift across the spring change is an exact duration")
            << Configure([](AttributeSettings &s) {
                   s.mode = TimestampMode::Shift;
                   s.applyUpdated = true;
                   s.later = true;
                   s.shiftDays = 81; // 2024-01-10 12:00 +01:00 plus 81 * 24 hours
               })
            << QStringList(3, "2024-03-31T13:00:00+02:00");
        // The first object gets minimum and each next object gets shiftSeconds more, in listing
        // order a, b, c.
        QTest::newRow("sequential one minute apart")
            << Configure([](AttributeSettings &s) {
                   s.mode = TimestampMode::SequentialGenerate;
                   s.applyUpdated = true;
                   s.later = true;
                   s.minimum = local("2024-01-01 00:00:00");
                   s.shiftSeconds = 60;
               })
            << QStringList{"2024-01-01T00:00:00+01:00", "2024-01-01T00:01:00+01:00",
                           "2024-01-01T00:02:00+01:00"};
        // 01:00+01:00 is 00:00 UTC; adding one hour gives 01:00 UTC, which is 03:00+02:00, and
        // then 04:00+02:00. The wall clock skips 02:00, but the instants stay one hour apart.
        QTest::newRow("sequential stays evenly spaced across the spring gap")
            << Configure([](AttributeSettings &s) {
                   s.mode = TimestampMode::SequentialGenerate;
                   s.applyUpdated = true;
                   s.later = true;
                   s.minimum = local("2024-03-31 01:00:00");
                   s.shiftSeconds = 3600;
               })
            << QStringList{"2024-03-31T01:00:00+01:00", "2024-03-31T03:00:00+02:00",
                           "2024-03-31T04:00:00+02:00"};
        // With minimum equal to maximum, every random draw is that one instant, so the expected
        // text is fixed.
        QTest::newRow("random with minimum equal to maximum")
            << Configure([](AttributeSettings &s) {
                   s.mode = TimestampMode::RandomGenerate;
                   s.applyUpdated = true;
                   s.minimum = s.maximum = local("2020-02-02 02:02:02");
               })
            << QStringList(3, "2020-02-02T02:02:02+01:00");
    }
    void modes()
    {
        QFETCH(Configure, configure);
        QFETCH(QStringList, updated);
        CAttributePage page;
        makeThree(page);
        // The row's std::function edits the page's settings in place.
        configure(page.settings());
        QVERIFY(page.hasWork());
        // An empty index list runs every row and returns one outcome per row, in listing order.
        const QList<AttributeOutcome> outcomes = page.StartModify({}, nullptr, nullptr);
        QCOMPARE(outcomes.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(outcomes.at(i).status, AttributeStatus::Done);
            QCOMPARE(iso(outcomes.at(i).newUpdated), updated.at(i));
            // The new time is checked on disk as well, not only in the outcome.
            const FileTime onDisk = FileTime::fromTimespec(linkStatus(outcomes.at(i).path).st_mtim);
            QCOMPARE(LocalTime::isoText(onDisk), updated.at(i));
        }
        QVERIFY(page.summary().allDone());
    }

    void randomIsSeededAndTheDryRunEqualsTheRun()
    {
        CAttributePage page;
        makeThree(page);
        page.settings().mode = TimestampMode::RandomGenerate;
        page.settings().applyUpdated = true;
        page.settings().minimum = local("2000-01-01 00:00");
        page.settings().maximum = local("2020-01-01 00:00");
        // The same seed before the dry run (last argument true) and before the real run must give
        // the same draws; the dry run must leave a's time as it was.
        page.setSeed(42);
        const QList<AttributeOutcome> planned = page.StartModify({}, nullptr, nullptr, true);
        QCOMPARE(linkStatus(m_root + "/a").st_mtim.tv_sec,
                 local("2024-01-10 12:00").toTimespec().tv_sec);
        page.setSeed(42);
        const QList<AttributeOutcome> done = page.StartModify({}, nullptr, nullptr);
        QCOMPARE(planned.size(), 3);
        // Three distinct values show that each object gets its own draw rather than sharing one.
        QSet<QString> values;
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(iso(planned.at(i).newUpdated), iso(done.at(i).newUpdated));
            values.insert(iso(done.at(i).newUpdated));
        }
        QCOMPARE(values.size(), 3); // one draw per object
    }

    void makeTheSameCopiesTheInstantExactly()
    {
        CAttributePage page;
        QVERIFY(makeFile(m_root + "/a"));
        // utimensat takes the access time first and the modification time second. Make-the-same
        // with base Updated must copy the modification instant onto the access time, nanoseconds
        // included.
        const timespec times[2] = {{1000000000, 1}, {1600000000, 123456789}};
        QVERIFY(::utimensat(AT_FDCWD, bytes(m_root + "/a").constData(), times, 0) == 0);
        QVERIFY(page.loadFolder(m_root));
        page.settings().mode = TimestampMode::MakeTheSame;
        page.settings().base = BaseDate::Updated;
        page.settings().applyUpdated = true; // disabled for this base: ignored
        page.settings().applyAccessed = true;
        // For this base, SetMode reports the Updated box as disabled, so the applyUpdated set
        // above has no effect.
        QVERIFY(!page.SetMode(TimestampMode::MakeTheSame).applyEnabled.updated);
        page.StartModify({}, nullptr, nullptr);
        const struct stat st = linkStatus(m_root + "/a");
        QCOMPARE(st.st_atim.tv_sec, 1600000000);
        QCOMPARE(st.st_atim.tv_nsec, 123456789);
    }

    void photoTaken()
    {
        CAttributePage page;
        FixedPhotoDates dates;
        page.setPhotoTakenSource(&dates);
        QVERIFY(makeFile(m_root + "/dated.jpg"));
        QVERIFY(makeFile(m_root + "/plain.jpg"));
        QVERIFY(makeFile(m_root + "/plain2.jpg"));
        QVERIFY(page.loadFolder(m_root));
        page.settings().mode = TimestampMode::MakeTheSame;
        page.settings().base = BaseDate::PhotoTaken;
        page.settings().applyUpdated = true;
        // Only rows 0 and 1 run. The date taken for dated.jpg, 2019-08-03 14:15:16, is read as
        // local summer time (+02:00); plain.jpg has no date and is skipped with a reason.
        QList<AttributeOutcome> outcomes = page.StartModify({0, 1}, nullptr, nullptr);
        QCOMPARE(outcomes.at(0).status, AttributeStatus::Done);
        QCOMPARE(iso(outcomes.at(0).newUpdated), "2019-08-03T14:15:16+02:00");
        QCOMPARE(outcomes.at(1).status, AttributeStatus::Skipped);
        QCOMPARE(outcomes.at(1).reason, "it holds no date taken");
        // With an attribute to change, the picture without a date is partly done.
        page.settings().system = AttributeChoice::Keep;
        page.settings().readOnly = AttributeChoice::Set;
        outcomes = page.StartModify({2}, nullptr, nullptr);
        QCOMPARE(outcomes.at(0).status, AttributeStatus::PartlyDone);
        // Setting read-only must leave no write bits in the mode of plain2.jpg.
        QCOMPARE(linkStatus(m_root + "/plain2.jpg").st_mode & 0222, 0u);
    }

    void exifPhotoTaken_data()
    {
        QTest::addColumn<QString>("sample");
        QTest::addColumn<QString>("expected"); // exiftool's DateTimeOriginal; empty: none
        QTest::newRow("camera jpeg") << "exif-samples-Canon_40D.jpg"
                                     << "2008-05-30 15:56:01";
        QTest::newRow("date in the last bytes of its segment") << "exiftool-MWG.jpg"
                                                               << "2001-01-01 01:11:11";
        QTest::newRow("jpeg without exif") << "exiftool-IPTC.jpg"
                                           << "";
        QTest::newRow("no picture") << "exiftool-MP3.mp3"
                                    << "";
    }

    void exifPhotoTaken()
    {
        QFETCH(QString, sample);
        QFETCH(QString, expected);
        // Any name: the content decides.
        const QString path = m_root + QStringLiteral("/file.bin");
        QVERIFY(QFile::copy(QStringLiteral(VEXMOOR_FIXTURES "/samples/") + sample, path));
        // relatime would move an access time older than the change time on the next read.
        stampFile(path, local("2024-01-10 12:00:00"));
        // Sets only the access time, leaving the modification time alone with UTIME_OMIT. The
        // check after dateTaken shows that reading the file left the access time as it was.
        const timespec times[2] = {{946684800, 0}, {UTIME_OMIT, UTIME_OMIT}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        ExifPhotoTaken source;
        const std::optional<LocalTime::DateTime> taken = source.dateTaken(path);
        QCOMPARE(linkStatus(path).st_atim.tv_sec, 946684800);
        if (expected.isEmpty()) {
            QVERIFY(!taken);
            return;
        }
        QVERIFY(taken);
        // Formats the DateTime fields the way the expected column is written.
        QCOMPARE(QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", taken->year, taken->month,
                                   taken->day, taken->hour, taken->minute, taken->second),
                 expected);
    }

    void makeTheSameAsARealPhoto()
    {
        CAttributePage page;
        ExifPhotoTaken dates;
        page.setPhotoTakenSource(&dates);
        // The second file is listed and then removed before the run, so its outcome must not be
        // Done while the photo's is.
        QVERIFY(QFile::copy(QStringLiteral(VEXMOOR_FIXTURES "/samples/exif-samples-Canon_40D.jpg"),
                            m_root + "/photo.jpg"));
        QVERIFY(makeFile(m_root + "/missing-on-run.jpg"));
        QVERIFY(page.loadFolder(m_root));
        QVERIFY(QFile::remove(m_root + "/missing-on-run.jpg"));
        page.settings().mode = TimestampMode::MakeTheSame;
        page.settings().base = BaseDate::PhotoTaken;
        page.settings().applyUpdated = true;
        const QList<AttributeOutcome> outcomes = page.StartModify({}, nullptr, nullptr);
        QCOMPARE(outcomes.size(), 2);
        // The photo's outcome is found by its name instead of assuming its position in the list.
        const qsizetype photo = outcomes.at(0).path.endsWith(u"photo.jpg") ? 0 : 1;
        QCOMPARE(outcomes.at(photo).status, AttributeStatus::Done);
        QCOMPARE(iso(outcomes.at(photo).newUpdated), "2008-05-30T15:56:01+02:00");
        // The local time is converted to whole seconds since the epoch for comparison with
        // st_mtim.tv_sec.
        QCOMPARE(linkStatus(m_root + "/photo.jpg").st_mtim.tv_sec,
                 local("2008-05-30 15:56:01").nsecsSinceEpoch() / 1000000000);
        QVERIFY(outcomes.at(1 - photo).status != AttributeStatus::Done);
    }

    void runSeesBitsChangedAfterListing()
    {
        // The run reuses the listing's DOS bits only while the object's change time holds.
        CAttributePage page;
        QVERIFY(makeFile(m_root + "/a"));
        QVERIFY(makeFile(m_root + "/b"));
        QVERIFY(page.loadFolder(m_root));
        // Both changes happen after the listing: b gains the system bit and a becomes read-only.
        // The dry run must report R for a and S for b, the bits as they are now and not as listed.
        if (!Platform::realFileSystem().setDosAttributes(m_root + "/b", Platform::DosSystem))
            QSKIP("this file system holds no DOS bits");
        QVERIFY(::chmod(bytes(m_root + "/a").constData(), 0444) == 0);
        page.settings().updated = local("2024-07-01 12:00:00");
        const QList<AttributeOutcome> outcomes = page.StartModify({}, nullptr, nullptr, true);
        QCOMPARE(outcomes.size(), 2);
        QCOMPARE(AttributeOutcome::letters(outcomes.at(0).attributes), "R");
        QCOMPARE(AttributeOutcome::letters(outcomes.at(1).attributes), "S");
    }

    void nothingToDo()
    {
        CAttributePage page;
        QVERIFY(!page.hasWork());
        page.settings().mode = TimestampMode::Shift; // no apply box checked
        QVERIFY(!page.hasWork());
        // One attribute change alone is enough for the page to have work.
        page.settings().hidden = AttributeChoice::Set;
        QVERIFY(page.hasWork());
    }

    void attributesAreNeverClearedFirst()
    {
        // Without added faults, the wrapper passes calls through to the real file system and
        // records them in journal().
        FaultyFileSystem faulty(Platform::realFileSystem());
        CAttributePage page(faulty);
        QVERIFY(makeFile(m_root + "/ro", 0444));
        QVERIFY(page.loadFolder(m_root));
        // A mode of 0444 is listed as the read-only attribute.
        QCOMPARE(page.rows().at(0).attributes, quint32(AttributeReadOnly));
        page.settings().updated = local("2022-02-02 10:00");
        const QList<AttributeOutcome> outcomes = page.StartModify({}, nullptr, nullptr);
        QCOMPARE(outcomes.at(0).status, AttributeStatus::Done);
        // Only the times are written: the read-only file keeps its mode throughout.
        QCOMPARE(faulty.journal(), QStringList{"setTimes " + m_root + "/ro"});
        QCOMPARE(linkStatus(m_root + "/ro").st_mode & 07777, 0444u);
        QCOMPARE(LocalTime::isoText(FileTime::fromTimespec(linkStatus(m_root + "/ro").st_mtim)),
                 "2022-02-02T10:00:00+01:00");
    }

    void failureAtObjectK_data()
    {
        QTest::addColumn<QList<ErrorChoice>>("answers");
        QTest::addColumn<int>("faultTimes");
        QTest::addColumn<QList<AttributeStatus>>("statuses");
        QTest::addColumn<int>("questions");
        using S = AttributeStatus;
        // faultTimes is how often the SetMode fault fires on b: 1 fires once, and -1 (see below)
        // fires every time on b and c.
        QTest::newRow("skip: the others go on") << QList<ErrorChoice>{ErrorChoice::Skip} << 1
                                                << QList<S>{S::Done, S::Failed, S::Done} << 1;
        // The retried call succeeds, so all three are Done after one question.
        QTest::newRow("retry: the second try succeeds")
            << QList<ErrorChoice>{ErrorChoice::Retry} << 1 << QList<S>{S::Done, S::Done, S::Done}
            << 1;
        // Cancelling at b leaves c NotReached, and b Failed.
        QTest::newRow("cancel: the rest is not reached")
            << QList<ErrorChoice>{ErrorChoice::Cancel} << 1
            << QList<S>{S::Done, S::Failed, S::NotReached} << 1;
        // SkipAll answers once; c then fails without a second question.
        QTest::newRow("skip all: no second question")
            << QList<ErrorChoice>{ErrorChoice::SkipAll} << -1
            << QList<S>{S::Done, S::Failed, S::Failed} << 1;
    }
    void failureAtObjectK()
    {
        QFETCH(QList<ErrorChoice>, answers);
        QFETCH(int, faultTimes);
        QFETCH(QList<AttributeStatus>, statuses);
        QFETCH(int, questions);
        FaultyFileSystem faulty(Platform::realFileSystem());
        CAttributePage page(faulty);
        makeThree(page);
        page.settings().updated = local("2022-02-02 10:00");
        page.settings().readOnly = AttributeChoice::Set;
        // b fails at its permissions, after its times were written; c fails too when all do.
        FaultyFileSystem::Fault fault;
        fault.call = FaultyFileSystem::Call::SetMode;
        fault.path = faultTimes < 0 ? QString() : m_root + "/b";
        fault.times = faultTimes;
        // SetMode on b returns EPERM for as many calls as fault.times allows.
        fault.code = EPERM;
        if (faultTimes < 0) {
            // a succeeds; b and c fail every time.
            faulty.addFault({0, m_root + "/b", FaultyFileSystem::Call::SetMode, EPERM, -1});
            faulty.addFault({0, m_root + "/c", FaultyFileSystem::Call::SetMode, EPERM, -1});
        } else {
            faulty.addFault(fault);
        }
        Answers question(answers);
        const QList<AttributeOutcome> outcomes = page.StartModify({}, nullptr, &question);
        QCOMPARE(outcomes.size(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(outcomes.at(i).status, statuses.at(i));
        QCOMPARE(question.asked.size(), questions);
        for (int i = 0; i < 3; ++i) {
            const struct stat st = linkStatus(outcomes.at(i).path);
            const bool done = statuses.at(i) == AttributeStatus::Done;
            // A failed object keeps its times and its mode: nothing half done.
            QCOMPARE((st.st_mode & 0222) == 0, done);
            QCOMPARE(LocalTime::isoText(FileTime::fromTimespec(st.st_mtim)),
                     done ? "2022-02-02T10:00:00+01:00" : "2024-01-10T12:00:00+01:00");
        }
        // The summary is all done only when no object failed.
        QCOMPARE(page.summary().allDone(), !statuses.contains(AttributeStatus::Failed));
    }

    void immutableObjectAsksAndTheRunGoesOn()
    {
        CAttributePage page;
        makeThree(page);
        const int fd = ::open(bytes(m_root + "/b").constData(), O_RDONLY);
        int flags = 0;
        // The comma expression adds the immutable flag to flags and then calls SETFLAGS; made is
        // true only if both ioctl calls succeed.
        const bool made = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                          (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        ::close(fd);
        if (!made)
            QSKIP("immutable files need root on a file system with inode flags");
        page.settings().updated = local("2022-02-02 10:00");
        Answers question({ErrorChoice::Skip});
        const QList<AttributeOutcome> outcomes = page.StartModify({}, nullptr, &question);
        const int back = ::open(bytes(m_root + "/b").constData(), O_RDONLY);
        // The flag is taken off after the run, because an immutable file cannot be removed along
        // with the temporary directory.
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(back, FS_IOC_SETFLAGS, &flags);
        ::close(back);
        // Only b is asked about; its reason carries the EPERM text, and c still completes.
        QCOMPARE(question.asked, QStringList{"b"});
        QCOMPARE(outcomes.at(1).status, AttributeStatus::Failed);
        QVERIFY(outcomes.at(1).reason.contains("Operation not permitted"));
        QCOMPARE(outcomes.at(2).status, AttributeStatus::Done);
    }

    void cancelEndsTheRunAfterTheCurrentObject()
    {
        CAttributePage page;
        makeThree(page);
        page.settings().updated = local("2022-02-02 10:00");
        // CancelAfter(1) lets a finish, and both remaining objects count as not reached in the
        // summary, which is marked cancelled.
        CancelAfter progress(1);
        const QList<AttributeOutcome> outcomes = page.StartModify({}, &progress, nullptr);
        QCOMPARE(outcomes.size(), 3);
        QCOMPARE(outcomes.at(0).status, AttributeStatus::Done);
        QCOMPARE(outcomes.at(1).status, AttributeStatus::NotReached);
        QCOMPARE(outcomes.at(2).status, AttributeStatus::NotReached);
        QCOMPARE(page.summary().notReached, 2);
        QVERIFY(page.summary().cancelled);
    }

    void outOfRangeResultIsNotWritten()
    {
        CAttributePage page;
        QVERIFY(makeFile(m_root + "/late"));
        QVERIFY(makeFile(m_root + "/usual"));
        stampFile(m_root + "/late", local("2200-01-01 00:00"));
        stampFile(m_root + "/usual", local("2000-01-01 00:00"));
        QVERIFY(page.loadFolder(m_root));
        page.settings().mode = TimestampMode::Shift;
        page.settings().applyUpdated = true;
        page.settings().later = true;
        // 30000 days later leaves the range named in the reason for late, which keeps its 2200
        // time. For usual, 2000-01-01 plus 30000 days is 2082-02-19: 29951 days reach 2082-01-01,
        // and 49 more days give February 19.
        page.settings().shiftDays = 30000;
        const QList<AttributeOutcome> outcomes = page.StartModify({}, nullptr, nullptr);
        QCOMPARE(outcomes.at(0).status, AttributeStatus::Failed);
        QVERIFY(outcomes.at(0).reason.contains("outside 1678-2262"));
        QCOMPARE(LocalTime::isoText(FileTime::fromTimespec(linkStatus(m_root + "/late").st_mtim)),
                 "2200-01-01T00:00:00+01:00");
        QCOMPARE(outcomes.at(1).status, AttributeStatus::Done);
        QCOMPARE(iso(outcomes.at(1).newUpdated), "2082-02-19T00:00:00+01:00");
    }

    void clampedTimeIsPutBack()
    {
        // The clamping wrapper stores 1898 as the clamp value; the page must fail a with "cannot
        // store" and put its earlier time back.
        ClampingFileSystem clamping(Platform::realFileSystem());
        CAttributePage page(clamping);
        makeThree(page);
        page.settings().updated = local("1898-05-05 00:00");
        const QList<AttributeOutcome> outcomes = page.StartModify({0}, nullptr, nullptr);
        QCOMPARE(outcomes.at(0).status, AttributeStatus::Failed);
        QVERIFY2(outcomes.at(0).reason.contains("cannot store 1898-05-05"),
                 qPrintable(outcomes.at(0).reason));
        QCOMPARE(LocalTime::isoText(FileTime::fromTimespec(linkStatus(m_root + "/a").st_mtim)),
                 "2024-01-10T12:00:00+01:00");
    }

    void realClampIsPutBack()
    {
        // ext4 keeps nothing before 1901-12-13; tmpfs keeps it all (then there is no clamp).
        QVERIFY(makeFile(m_root + "/probe"));
        // If the time stored for the probe equals the requested one, nothing is clamped on this
        // file system, and the test skips.
        stampFile(m_root + "/probe", local("1898-05-05 00:00"));
        if (linkStatus(m_root + "/probe").st_mtim.tv_sec ==
            local("1898-05-05 00:00").toTimespec().tv_sec)
            QSKIP("this file system stores 1898 as it is: nothing is clamped here");
        QVERIFY(::unlink(bytes(m_root + "/probe").constData()) == 0);
        CAttributePage page;
        makeThree(page);
        page.settings().updated = local("1898-05-05 00:00");
        const QList<AttributeOutcome> outcomes = page.StartModify({0}, nullptr, nullptr);
        QCOMPARE(outcomes.at(0).status, AttributeStatus::Failed);
        QVERIFY2(outcomes.at(0).reason.contains("cannot store 1898-05-05"),
                 qPrintable(outcomes.at(0).reason));
        QCOMPARE(LocalTime::isoText(FileTime::fromTimespec(linkStatus(m_root + "/a").st_mtim)),
                 "2024-01-10T12:00:00+01:00");
    }

    void creationTimeWhereItCannotBeWritten()
    {
        CAttributePage page;
        makeThree(page);
        // The creation time cannot be written here: each object is PartlyDone without newCreated,
        // its modification time is written, and the summary carries a note.
        page.settings().created = local("2010-01-01 00:00");
        page.settings().updated = local("2011-01-01 00:00");
        const QList<AttributeOutcome> outcomes = page.StartModify({}, nullptr, nullptr);
        for (const AttributeOutcome &o : outcomes) {
            QCOMPARE(o.status, AttributeStatus::PartlyDone);
            QVERIFY(!o.newCreated);
            QCOMPARE(LocalTime::isoText(FileTime::fromTimespec(linkStatus(o.path).st_mtim)),
                     "2011-01-01T00:00:00+01:00");
        }
        QVERIFY(!page.summary().birthTimeNote.isEmpty());
        QCOMPARE(page.summary().partlyDone, 3);
    }

    void hiddenListIsEditedOncePerFolder()
    {
        FaultyFileSystem faulty(Platform::realFileSystem());
        CAttributePage page(faulty);
        makeThree(page);
        QVERIFY(makeFile(m_root + "/.dot"));
        QVERIFY(page.loadFolder(m_root));
        const struct stat before = linkStatus(m_root);
        page.settings().hidden = AttributeChoice::Set;
        QList<AttributeOutcome> outcomes = page.StartModify({}, nullptr, nullptr);
        // A single setHiddenNames call for the folder, not one per object; a, b, c and .dot count
        // as 4 done.
        QCOMPARE(faulty.journal(), QStringList{"setHiddenNames " + m_root});
        QCOMPARE(QFile::exists(m_root + "/.hidden"), true);
        QCOMPARE(page.summary().done, 4);
        // The folder's own modification time, seconds and nanoseconds, must be the same after the
        // list file was written.
        QCOMPARE(linkStatus(m_root).st_mtim.tv_sec, before.st_mtim.tv_sec);
        QCOMPARE(linkStatus(m_root).st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        QVERIFY(page.loadFolder(m_root));
        for (const AttributeRow &row : page.rows())
            QVERIFY(row.attributes & AttributeHidden);

        // Clearing: a dot name stays hidden and says so; the list goes away.
        page.settings().hidden = AttributeChoice::Clear;
        outcomes = page.StartModify({}, nullptr, nullptr);
        for (const AttributeOutcome &o : outcomes) {
            // .dot stays hidden by its name and .hidden, now listed itself, is skipped; the others
            // are Done, and clearing removes the list file.
            if (o.path.endsWith("/.dot") || o.path.endsWith("/.hidden"))
                QCOMPARE(o.status, AttributeStatus::Skipped);
            else
                QCOMPARE(o.status, AttributeStatus::Done);
        }
        QVERIFY(!QFile::exists(m_root + "/.hidden"));
    }

    void failedHiddenListPutsTheOtherChangesBack()
    {
        FaultyFileSystem faulty(Platform::realFileSystem());
        CAttributePage page(faulty);
        makeThree(page);
        // Every SetHiddenNames call fails with EROFS. Each object then fails, and its read-only
        // change is undone, so every mode is back at 0644.
        faulty.addFault({0, {}, FaultyFileSystem::Call::SetHiddenNames, EROFS, -1});
        page.settings().hidden = AttributeChoice::Set;
        page.settings().readOnly = AttributeChoice::Set;
        const QList<AttributeOutcome> outcomes = page.StartModify({}, nullptr, nullptr);
        for (const AttributeOutcome &o : outcomes) {
            QCOMPARE(o.status, AttributeStatus::Failed);
            QCOMPARE(linkStatus(o.path).st_mode & 07777, 0644u);
        }
    }

    void linksAndFifosInTheTree()
    {
        CAttributePage page;
        QVERIFY(QDir().mkdir(m_root + "/d"));
        QVERIFY(makeFile(m_root + "/target", 0644));
        QVERIFY(::symlink("../target", bytes(m_root + "/d/link").constData()) == 0);
        QVERIFY(::mkfifo(bytes(m_root + "/d/fifo").constData(), 0644) == 0);
        QVERIFY(page.loadFolder(m_root));
        // After clearRows, dropping d lists only d's two entries, and outcomes come in name order:
        // fifo, then link.
        page.clearRows();
        page.addDropped({m_root + "/d"});
        page.settings().readOnly = AttributeChoice::Set;
        page.settings().updated = local("2021-01-01 00:00");
        const QList<AttributeOutcome> outcomes = page.StartModify({}, nullptr, nullptr);
        QCOMPARE(outcomes.size(), 2);
        QCOMPARE(outcomes.at(0).path, m_root + "/d/fifo");
        QCOMPARE(outcomes.at(0).status, AttributeStatus::Done);
        QCOMPARE(outcomes.at(1).path, m_root + "/d/link");
        QCOMPARE(outcomes.at(1).status, AttributeStatus::PartlyDone);
        // The link is only PartlyDone; its own times are written (read with lstat), and its
        // target's mode stays 0644.
        QCOMPARE(linkStatus(m_root + "/target").st_mode & 07777, 0644u);
        QCOMPARE(LocalTime::isoText(FileTime::fromTimespec(linkStatus(m_root + "/d/link").st_mtim)),
                 "2021-01-01T00:00:00+01:00");
    }

    void sequentialCountsFoldersAndTheirContents()
    {
        CAttributePage page;
        QVERIFY(QDir().mkpath(m_root + "/d/e"));
        QVERIFY(makeFile(m_root + "/d/e/x"));
        QVERIFY(makeFile(m_root + "/d/y"));
        // Folders and folder times are included, so the run visits /d, /d/e, /d/e/x and /d/y, each
        // folder before its contents, one minute apart from 00:00.
        page.settings().targetFolders = true;
        page.settings().folderTimes = true;
        QVERIFY(page.loadFolder(m_root));
        page.settings().mode = TimestampMode::SequentialGenerate;
        page.settings().applyUpdated = true;
        page.settings().later = true;
        page.settings().minimum = local("2024-01-01 00:00");
        page.settings().shiftSeconds = 60;
        const QList<AttributeOutcome> outcomes = page.StartModify({}, nullptr, nullptr);
        QStringList seen;
        for (const AttributeOutcome &o : outcomes)
            seen << o.path.mid(m_root.size()) + ' ' + iso(o.newUpdated).mid(11, 5);
        QCOMPARE(seen, (QStringList{"/d 00:00", "/d/e 00:01", "/d/e/x 00:02", "/d/y 00:03"}));
    }

    void systemAndArchiveBits()
    {
        CAttributePage page;
        makeThree(page);
        const char probe = 'x';
        // The skip message ties these two bits to user extended attributes; when the probe cannot
        // be set, the test is skipped.
        if (::lsetxattr(bytes(m_root + "/a").constData(), "user.probe", &probe, 1, 0) != 0)
            QSKIP("this file system holds no user extended attributes");
        page.settings().system = AttributeChoice::Set;
        page.settings().archive = AttributeChoice::Set;
        page.StartModify({}, nullptr, nullptr);
        QVERIFY(page.loadFolder(m_root));
        // Column 7 of the row text reads SA after both bits are set, and S after archive is
        // cleared and system kept.
        QCOMPARE(CAttributePage::rowText(page.rows().at(0), 7), "SA");
        page.settings().archive = AttributeChoice::Clear;
        page.settings().system = AttributeChoice::Keep;
        page.StartModify({}, nullptr, nullptr);
        QVERIFY(page.loadFolder(m_root));
        QCOMPARE(CAttributePage::rowText(page.rows().at(0), 7), "S");
    }

    void settingsRoundTrip()
    {
        CIniFile ini(m_root + "/Vexmoor.ini");
        AttributeSettings s;
        s.mode = TimestampMode::SequentialGenerate;
        s.shiftDays = 3;
        s.shiftSeconds = 3723;
        s.later = true;
        s.base = BaseDate::Accessed;
        s.minimum = local("2021-06-01 08:00:00");
        s.maximum = local("2021-12-01 08:00:00");
        s.targetFolders = true;
        QVERIFY(s.save(ini));
        AttributeSettings read;
        // The second argument is "now", which the range defaults are based on.
        read.load(ini, local("2030-01-01 00:00"));
        QCOMPARE(int(read.mode), int(TimestampMode::SequentialGenerate));
        QCOMPARE(read.shiftDays, qint64(3));
        QCOMPARE(read.shiftSeconds, 3723);
        QVERIFY(read.later);
        QCOMPARE(int(read.base), int(BaseDate::Accessed));
        QCOMPARE(read.minimum, s.minimum);
        QCOMPARE(read.maximum, s.maximum);
        QVERIFY(read.targetFolders);

        // One range end that does not parse resets both to the day before now.
        QVERIFY(ini.WriteString("Attribute", "RandomMax", "not a date"));
        read.load(ini, local("2030-01-01 00:00"));
        // With "now" at 2030-01-01 00:00, maximum becomes now and minimum one day earlier.
        QCOMPARE(LocalTime::isoText(read.maximum), "2030-01-01T00:00:00+01:00");
        QCOMPARE(LocalTime::isoText(read.minimum), "2029-12-31T00:00:00+01:00");
    }

    void listingFollowsTheTargetBoxes()
    {
        CAttributePage page;
        QVERIFY(QDir().mkdir(m_root + "/d"));
        QVERIFY(makeFile(m_root + "/f"));
        // With folders not targeted, recursion still lists d, ghosted; without recursion only f is
        // listed, and dropping d adds no rows.
        page.settings().targetFolders = false;
        page.settings().recursive = true;
        QVERIFY(page.loadFolder(m_root));
        QCOMPARE(page.rows().size(), 2);
        QVERIFY(page.rows().at(0).ghosted); // listed for its contents only
        page.settings().recursive = false;
        QVERIFY(page.loadFolder(m_root));
        QCOMPARE(page.rows().size(), 1);
        QCOMPARE(page.addDropped({m_root + "/d"}), 0);
    }

    void recursionKeepsTheFoldersWrittenAccessTime()
    {
        // Reading a folder's entries sets its access time (relatime does for one older than a
        // day): the walk must read a folder before its own times are written, not after.
        QVERIFY(QDir().mkdir(m_root + "/d"));
        QVERIFY(QDir().mkdir(m_root + "/d/e"));
        QVERIFY(makeFile(m_root + "/d/e/f"));
        CAttributePage page;
        page.settings().targetFolders = true;
        page.settings().recursive = true;
        page.settings().folderTimes = true;
        // The access time falls in winter (+01:00) and the modification time in summer (+02:00);
        // both must hold on d, d/e and d/e/f after the walk.
        page.settings().accessed = local("2016-01-02 03:04:05");
        page.settings().updated = local("2015-06-01 10:00:00");
        QVERIFY(page.loadFolder(m_root));
        const QList<AttributeOutcome> outcomes = page.StartModify({}, nullptr, nullptr);
        QCOMPARE(outcomes.size(), 3);
        for (const AttributeOutcome &o : outcomes) {
            QCOMPARE(o.status, AttributeStatus::Done);
            const struct stat st = linkStatus(o.path);
            QCOMPARE(LocalTime::isoText(FileTime::fromTimespec(st.st_atim)),
                     "2016-01-02T03:04:05+01:00");
            QCOMPARE(LocalTime::isoText(FileTime::fromTimespec(st.st_mtim)),
                     "2015-06-01T10:00:00+02:00");
        }
    }

    void listingWithoutValuesRunsAlike_data()
    {
        QTest::addColumn<Configure>("configure");
        QTest::newRow("read-only and a time") << Configure([](AttributeSettings &s) {
            s.readOnly = AttributeChoice::Set;
            s.updated = local("2021-03-04 05:06:07");
        });
        QTest::newRow("hidden, folders and contents") << Configure([](AttributeSettings &s) {
            s.hidden = AttributeChoice::Set;
            s.targetFolders = true;
            s.recursive = true;
        });
        QTest::newRow("shift with folder times") << Configure([](AttributeSettings &s) {
            s.mode = TimestampMode::Shift;
            s.shiftDays = 3;
            s.applyUpdated = true;
            s.targetFolders = true;
            s.folderTimes = true;
        });
    }
    void listingWithoutValuesRunsAlike()
    {
        // A front end without a list loads names and kinds only; its run must not differ.
        QFETCH(Configure, configure);
        for (const char *name : {"a", ".dot", "ro"})
            QVERIFY(makeFile(m_root + '/' + name, name[0] == 'r' ? 0444 : 0644));
        QVERIFY(QDir().mkdir(m_root + "/d"));
        QVERIFY(makeFile(m_root + "/d/inner"));
        QVERIFY(::symlink("a", bytes(m_root + "/link").constData()) == 0);
        QVERIFY(::mkfifo(bytes(m_root + "/fifo").constData(), 0644) == 0);
        CAttributePage full;
        CAttributePage bare;
        configure(full.settings());
        configure(bare.settings());
        QVERIFY(full.loadFolder(m_root));
        QVERIFY(bare.loadFolder(m_root, nullptr, false));
        QCOMPARE(bare.rows().size(), full.rows().size());
        for (qsizetype i = 0; i < full.rows().size(); ++i) {
            QCOMPARE(bare.rows().at(i).path, full.rows().at(i).path);
            QCOMPARE(bare.rows().at(i).isFolder, full.rows().at(i).isFolder);
            QCOMPARE(bare.rows().at(i).isSymLink, full.rows().at(i).isSymLink);
            QCOMPARE(bare.rows().at(i).ghosted, full.rows().at(i).ghosted);
        }
        // full's dry run is the plan. bare's real run must match it field by field, and every
        // object must end Done, PartlyDone or Skipped.
        const QList<AttributeOutcome> planned = full.StartModify({}, nullptr, nullptr, true);
        const QList<AttributeOutcome> outcomes = bare.StartModify({}, nullptr, nullptr);
        QCOMPARE(outcomes.size(), planned.size());
        for (qsizetype i = 0; i < planned.size(); ++i) {
            const AttributeOutcome &p = planned.at(i);
            const AttributeOutcome &o = outcomes.at(i);
            QCOMPARE(o.path, p.path);
            QCOMPARE(o.attributes, p.attributes);
            QCOMPARE(o.newAttributes, p.newAttributes);
            QCOMPARE(o.newUpdated, p.newUpdated);
            QCOMPARE(o.problems, p.problems);
            QVERIFY2(o.status == AttributeStatus::Done || o.status == AttributeStatus::PartlyDone ||
                         o.status == AttributeStatus::Skipped,
                     qPrintable(o.path + ": " + o.reason));
        }
        // What the run wrote is what a fresh listing shows.
        QVERIFY(full.loadFolder(m_root));
        // Matches each row of the fresh listing to its outcome by path, comparing letters and the
        // new modification time.
        for (const AttributeRow &row : full.rows()) {
            for (const AttributeOutcome &o : outcomes) {
                if (o.path != row.path)
                    continue;
                QCOMPARE(AttributeOutcome::letters(row.attributes),
                         AttributeOutcome::letters(o.newAttributes));
                if (o.newUpdated)
                    QCOMPARE(row.updated, *o.newUpdated);
            }
        }
    }

    void keptDosBitsNeedNoRead_data()
    {
        QTest::addColumn<bool>("reports");
        QTest::addColumn<AttributeChoice>("system");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<QString>("lettersAfter");
        QTest::newRow("kept and not reported: not read, left as it is")
            << false << AttributeChoice::Keep << false << "RS";
        QTest::newRow("kept and reported: read for the report")
            << true << AttributeChoice::Keep << true << "RS";
        QTest::newRow("changed though not reported: read, and cleared")
            << false << AttributeChoice::Clear << true << "R";
    }
    void keptDosBitsNeedNoRead()
    {
        QFETCH(bool, reports);
        QFETCH(AttributeChoice, system);
        QFETCH(bool, reads);
        QFETCH(QString, lettersAfter);
        QVERIFY(makeFile(m_root + "/a"));
        if (!Platform::realFileSystem().setDosAttributes(m_root + "/a", Platform::DosSystem))
            QSKIP("this file system holds no DOS bits");
        CountingFileSystem counting(Platform::realFileSystem());
        CAttributePage page(counting);
        // Listing without values keeps the listing from reading DOS bits, so any counted read
        // comes from the run.
        QVERIFY(page.loadFolder(m_root, nullptr, false));
        page.setReportsKeptDosBits(reports);
        page.settings().readOnly = AttributeChoice::Set;
        page.settings().system = system;
        const QList<AttributeOutcome> outcomes = page.StartModify({}, nullptr, nullptr);
        QCOMPARE(outcomes.size(), 1);
        QCOMPARE(outcomes.at(0).status, AttributeStatus::Done);
        QCOMPARE(counting.dosReads > 0, reads);
        if (reads)
            QCOMPARE(AttributeOutcome::letters(outcomes.at(0).attributes), "S");
        QVERIFY(page.loadFolder(m_root));
        QCOMPARE(AttributeOutcome::letters(page.rows().at(0).attributes), lettersAfter);
    }

private:
    static quint64 qrand64()
    {
        // A counter shared by all tests in one process, enough to give distinct folder names under
        // m_dir.
        static quint64 n = 0;
        return ++n;
    }
};

// The tests create no widgets, so a main without a GUI application is enough.
QTEST_GUILESS_MAIN(tst_AttributePage)
#include "tst_attributepage.moc"
