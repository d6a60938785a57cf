/*
 * Tests Session's start and finish against a temporary state folder, Temp folder and settings
 * file, all made fresh by init. A marker file named by a process id sits under state/running; an
 * exclusively locked marker counts as a live process and an unlocked one as a crashed one. start
 * returns whether a crashed marker was found and sets the abort flag, while finish removes the
 * process's own marker and temp folder and clears the flag when no live marker remains. Other
 * tests check that temp folders of dead processes go, those of live ones stay, and removal never
 * follows symbolic links.
 */
#include "app/session.h"

#include "core/application.h"
#include "core/filename.h"
#include "core/inifile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Writes one byte so the file is not empty.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

/// Holds a marker's lock as a running process would.
struct HeldMarker
{
    // Opens or creates the marker and takes an exclusive flock on it; the lock lasts until the
    // destructor closes the descriptor.
    explicit HeldMarker(const QString &path)
    {
        fd = ::open(FileName::encode(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0)
            (void)::flock(fd, LOCK_EX);
    }
    ~HeldMarker()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int fd = -1;
};

} // namespace

class TestSession : public QObject
{
    Q_OBJECT

private:
    QString state() const { return m_dir->path() + QStringLiteral("/state"); }
    QString temp() const { return m_dir->path() + QStringLiteral("/Temp"); }
    QString running() const { return state() + QStringLiteral("/running"); }
    // Reads the abort flag from the program section, -1 when the key is absent.
    int errorAbort() const { return m_ini->GetInt(programSection(), SettingsKey::kErrorAbort, -1); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CIniFile> m_ini;

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // mkpath creates the state folder and its running subfolder in one step.
        QVERIFY(QDir().mkpath(running()));
        m_ini = std::make_unique<CIniFile>(m_dir->path() + QStringLiteral("/Vexmoor.ini"));
    }

    // 999999 is an unlocked marker, as a crashed process leaves; 999998 is held locked as by a
    // live one. Only the unlocked marker makes start report an abort.
    void abortedOnlyWhenAMarkerIsFree_data()
    {
        QTest::addColumn<bool>("staleMarker");
        QTest::addColumn<bool>("liveMarker");
        QTest::addColumn<bool>("aborted");
        QTest::newRow("first start") << false << false << false;
        QTest::newRow("crashed process found") << true << false << true;
        QTest::newRow("second window taken for a crash") << false << true << false;
        QTest::newRow("crash beside a live window") << true << true << true;
    }
    void abortedOnlyWhenAMarkerIsFree()
    {
        QFETCH(bool, staleMarker);
        QFETCH(bool, liveMarker);
        QFETCH(bool, aborted);
        if (staleMarker)
            touch(running() + QStringLiteral("/999999"));
        std::unique_ptr<HeldMarker> live;
        if (liveMarker)
            live = std::make_unique<HeldMarker>(running() + QStringLiteral("/999998"));
        Session session(state(), temp());
        QCOMPARE(session.start(*m_ini), aborted);
        // start sets the flag to 1 in every row, including a first start.
        QCOMPARE(errorAbort(), 1);
        QVERIFY(!QFile::exists(running() + QStringLiteral("/999999")));
        QCOMPARE(QFile::exists(running() + QStringLiteral("/999998")), liveMarker);
        // The process's own marker is named by its pid.
        QVERIFY(QFile::exists(running() + u'/' + QString::number(::getpid())));
        session.finish(*m_ini);
        QVERIFY(!QFile::exists(running() + u'/' + QString::number(::getpid())));
        // The last window to go clears the flag; one still open keeps it.
        QCOMPARE(errorAbort(), liveMarker ? 1 : 0);
    }

    void ownMarkerIsLockedWhileRunning()
    {
        Session first(state(), temp());
        QVERIFY(!first.start(*m_ini));
        // A second process's start sees the first as alive, not crashed.
        Session second(state(), temp());
        QVERIFY(!second.start(*m_ini));
    }

    // 999999 has no marker, so its temp folder and contents go; 999998 has a locked marker and its
    // folder stays; a loose file in Temp is left alone.
    void tempIsPerProcessAndStaleOnesGo()
    {
        QVERIFY(QDir().mkpath(temp() + QStringLiteral("/999999/sub")));
        touch(temp() + QStringLiteral("/999999/sub/copy.txt"));
        QVERIFY(QDir().mkpath(temp() + QStringLiteral("/999998")));
        HeldMarker live(running() + QStringLiteral("/999998"));
        touch(temp() + QStringLiteral("/user-file.txt"));

        Session session(state(), temp());
        session.start(*m_ini);
        QVERIFY(!QFile::exists(temp() + QStringLiteral("/999999")));
        QVERIFY(QFile::exists(temp() + QStringLiteral("/999998")));
        const QString own = session.tempFolder();
        QCOMPARE(own, temp() + u'/' + QString::number(::getpid()));
        touch(own + QStringLiteral("/dragged.txt"));
        session.finish(*m_ini);
        QVERIFY(!QFile::exists(own));
        QVERIFY(QFile::exists(temp() + QStringLiteral("/999998")));
        QVERIFY(QFile::exists(temp() + QStringLiteral("/user-file.txt")));
    }

    // The Temp folder made by this start is removed at finish once it is empty.
    void tempMadeHereGoesWhenEmpty()
    {
        Session session(state(), temp());
        session.start(*m_ini);
        QVERIFY(!session.tempFolder().isEmpty());
        session.finish(*m_ini);
        QVERIFY(!QFile::exists(temp()));
    }

    void removalNeverFollowsLinks_data()
    {
        QTest::addColumn<QString>("link"); // below the process's Temp folder
        QTest::newRow("link to a folder of the user") << QStringLiteral("docs");
        QTest::newRow("link deep below") << QStringLiteral("a/b/docs");
    }
    void removalNeverFollowsLinks()
    {
        QFETCH(QString, link);
        const QString outside = m_dir->path() + QStringLiteral("/outside");
        QVERIFY(QDir().mkpath(outside));
        touch(outside + QStringLiteral("/keep.txt"));
        Session session(state(), temp());
        session.start(*m_ini);
        const QString own = session.tempFolder();
        const QString at = own + u'/' + link;
        QVERIFY(QDir().mkpath(QFileInfo(at).path()));
        // A link to a folder outside Temp; finish removes the own folder, link included, yet
        // keep.txt outside survives.
        QVERIFY(QFile::link(outside, at));
        session.finish(*m_ini);
        QVERIFY(!QFileInfo(own).exists());
        QVERIFY(QFile::exists(outside + QStringLiteral("/keep.txt")));
    }

    // When Temp itself is a link, no temp folder is used, and the 999999 folder behind the link is
    // not removed.
    void tempThatIsALinkIsNotUsed()
    {
        const QString outside = m_dir->path() + QStringLiteral("/outside");
        QVERIFY(QDir().mkpath(outside + QStringLiteral("/999999")));
        touch(outside + QStringLiteral("/999999/keep.txt"));
        QVERIFY(QFile::link(outside, temp()));
        Session session(state(), temp());
        session.start(*m_ini);
        QVERIFY(session.tempFolder().isEmpty());
        session.finish(*m_ini);
        QVERIFY(QFile::exists(outside + QStringLiteral("/999999/keep.txt")));
    }
};

// No widgets are needed, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
