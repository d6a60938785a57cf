/*
 * Tests that TaskbarProgress publishes launcher-entry Update signals over D-Bus, using a private
 * dbus-daemon that runs for the whole test case. initTestCase starts the daemon and reads its
 * address. It then connects a Listener on a separately named connection and sets
 * DBUS_SESSION_BUS_ADDRESS to that address, so entries made later use this bus. Each test drives
 * an entry, either directly or through a run's progress window, and waits until the Listener's
 * merged state holds the expected properties. Further tests check that an unreachable bus sends
 * and prints nothing, and how the session address is found.
 */
#include "app/executiondialogs.h"
#include "app/taskbarprogress.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

/// Receives the entry's Update signals on a private bus.
class Listener : public QObject
{
    Q_OBJECT

public:
    QVariantMap state; // every property as last sent
    // Goes up by one for each Update received; tests take a snapshot first and wait until the
    // count passes it, which shows a new signal arrived.
    int count = 0;
    // The application id carried by the latest Update; updatesCarryTheState checks it against the
    // expected desktop entry id.
    QString application;

public Q_SLOTS:
    void onUpdate(const QString &app, const QVariantMap &properties)
    {
        application = app;
        // insert overwrites the keys this signal carries and keeps the others, so state builds up
        // across signals and across tests. A key that a later Update omits keeps its earlier
        // value.
        state.insert(properties);
        ++count;
    }
};

class tst_TaskbarProgress : public QObject
{
    Q_OBJECT

private:
    // The private daemon process; it lives until cleanupTestCase terminates it.
    QProcess m_bus;
    QString m_address;
    std::unique_ptr<Listener> m_listener;

    // Lets what was sent arrive before the next row.
    void settle() { QTest::qWait(200); }

private Q_SLOTS:
    void initTestCase()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        // Without the daemon, the whole case is skipped rather than failed.
        if (daemon.isEmpty())
            QSKIP("dbus-daemon is not installed (scripts/deps.sh installs it)");
        // --print-address=1 writes the bus address as one line to stdout, which is read just
        // below; --nofork keeps the daemon as this QProcess's own child, so terminate() reaches
        // it.
        m_bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                             QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        QVERIFY(m_bus.waitForStarted());
        // Polls until the address line has been printed; reading before that would give an empty
        // address.
        QTRY_VERIFY(m_bus.canReadLine());
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
        // Opened under the name "listener", which is the name cleanupTestCase uses to release it.
        QDBusConnection listener =
            QDBusConnection::connectToBus(m_address, QStringLiteral("listener"));
        QVERIFY(listener.isConnected());
        m_listener = std::make_unique<Listener>();
        // Empty service and path match an Update signal from any sender and any object path.
        QVERIFY(listener.connect(
            QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
            QStringLiteral("Update"), m_listener.get(), SLOT(onUpdate(QString, QVariantMap))));
        // The window's own entry finds this bus as the session's.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    }

    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("listener"));
        if (m_bus.state() != QProcess::NotRunning) {
            m_bus.terminate();
            m_bus.waitForFinished();
        }
    }

    // Each test or row waits afterwards, so late signals from its entry arrive before the next one
    // snapshots count.
    void cleanup() { settle(); }

    // What the docks read: the share done, whether it shows, whether a question waits.
    void updatesCarryTheState_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QVariantMap>("expected");
        QTest::newRow("a run's progress did not show")
            << "progress" << QVariantMap{{"progress", 0.25}, {"progress-visible", true}};
        QTest::newRow("a question did not ask for attention")
            << "urgent" << QVariantMap{{"urgent", true}};
        QTest::newRow("the bar stayed after the run")
            << "clear"
            << QVariantMap{{"progress", 0.0}, {"progress-visible", false}, {"urgent", false}};
    }

    void updatesCarryTheState()
    {
        QFETCH(QString, step);
        QFETCH(QVariantMap, expected);
        TaskbarProgress entry(m_address);
        QVERIFY(entry.isConnected());
        // The snapshot is taken after the entry exists, so only Updates sent after this point can
        // satisfy the wait below.
        const int before = m_listener->count;
        // "clear" first sets a progress value and urgency, so clear() has something to reset; the
        // expected values are then progress 0.0, hidden and not urgent.
        if (step == u"clear") {
            entry.setProgress(0.5);
            entry.setUrgent(true);
            entry.clear();
        } else if (step == u"urgent") {
            entry.setUrgent(true);
        } else {
            entry.setProgress(0.25);
        }
        QTRY_VERIFY(m_listener->count > before);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QTRY_COMPARE(m_listener->state.value(it.key()), it.value());
        QCOMPARE(m_listener->application, QStringLiteral("application://vexmoor.desktop"));
    }

    // A run's progress window drives the entry, and ends it.
    void runProgressShowsAndClears()
    {
        // The shared instance is used because the progress window drives that one, not a local
        // entry.
        TaskbarProgress &entry = TaskbarProgress::instance();
        QVERIFY(entry.isConnected());
        {
            ExecutionDialogs::Progress progress(nullptr);
            progress.begin(4);
            progress.step(QStringLiteral("/x/a"), 50);
            // With begin(4) and step(..., 50), the entry must report a share of 0.5 and show the
            // bar.
            QTRY_COMPARE(m_listener->state.value(QStringLiteral("progress")), QVariant(0.5));
            QCOMPARE(m_listener->state.value(QStringLiteral("progress-visible")), QVariant(true));
            progress.end();
        }
        // Leaving the block after end() must leave the bar hidden.
        QTRY_COMPARE(m_listener->state.value(QStringLiteral("progress-visible")), QVariant(false));
    }

    // No session bus: nothing is sent, nothing fails, nothing is printed.
    void noBusDoesNothing_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("no session bus failed") << QString();
        QTest::newRow("a bus that is gone failed") << QStringLiteral("unix:path=/nonexistent/bus");
    }

    void noBusDoesNothing()
    {
        QFETCH(QString, address);
        // A pattern that matches everything turns any warning in this row into a failure, which is
        // how "nothing is printed" is checked.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        // An empty address and a socket path that does not exist must both give an unconnected
        // entry, on which every setter below does nothing.
        TaskbarProgress entry(address);
        QVERIFY(!entry.isConnected());
        entry.setProgress(0.5);
        entry.setUrgent(true);
        entry.clear();
    }

    // The session's address: its variable, else the per-user bus socket; never a launch.
    void sessionAddressIsFoundNotMade()
    {
        // Both variables are saved and put back at the end, because later tests expect
        // DBUS_SESSION_BUS_ADDRESS to point at the private bus.
        const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        QTemporaryDir runtime;
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        // An empty temporary runtime directory holds no bus socket, so with the variable unset the
        // lookup must find nothing and return an empty string.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        QCOMPARE(TaskbarProgress::sessionBusAddress(), QString());
        // When the variable is set, its value is returned unchanged.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/somewhere");
        QCOMPARE(TaskbarProgress::sessionBusAddress(), QStringLiteral("unix:path=/somewhere"));
        qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
    }
};

QTEST_MAIN(tst_TaskbarProgress)
#include "tst_taskbarprogress.moc"
