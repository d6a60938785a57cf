/*
 * Publishes this process's taskbar or dock progress and urgency as a signal on the user's session
 * bus. instance() finds the bus address once and builds a leaked singleton; the constructor opens
 * a private, named connection, and every setter funnels into send(), which stays silent unless
 * that connection came up. The setters keep the last shown percent and urgency, so unchanged
 * values never reach the bus. The destructor hides any progress it left showing before dropping
 * the connection.
 */
#include "taskbarprogress.h"

#include <QAtomicInt>
#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>

#include <sys/stat.h>

namespace {

const QString kInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");
// The desktop entry the docks match the signal to.
const QString kApplication = QStringLiteral("application://vexmoor.desktop");
const QString kPath = QStringLiteral("/com/canonical/unity/launcherentry/vexmoor");

// Numbers each connection this process opens, so that two instances never share a connection name.
QAtomicInt g_connections;

} // namespace

TaskbarProgress &TaskbarProgress::instance()
{
    // Kept to the end of the process: the bus connections of Qt go away before static objects.
    static TaskbarProgress *entry = new TaskbarProgress(sessionBusAddress());
    return *entry;
}

QString TaskbarProgress::sessionBusAddress()
{
    // A set variable wins outright; its text is passed on as given, without checking that anything
    // listens there.
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty())
        return QString::fromUtf8(address);
    // The per-user bus of systemd and dbus-broker; checked first, never launched.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return {};
    // stat follows links, so a link to a socket at this place is accepted as well.
    const QByteArray socket = runtime + "/bus";
    struct stat status = {};
    if (::stat(socket.constData(), &status) != 0 || !S_ISSOCK(status.st_mode))
        return {};
    return QStringLiteral("unix:path=") + QString::fromLocal8Bit(socket);
}

TaskbarProgress::TaskbarProgress(const QString &busAddress)
{
    if (busAddress.isEmpty())
        return;
    // The first connection is named with suffix 0, the next with 1, and so on; the name is the
    // only handle send() and the destructor use to reach the connection.
    m_connectionName =
        QStringLiteral("vexmoor-taskbar-%1").arg(g_connections.fetchAndAddRelaxed(1));
    m_connected = QDBusConnection::connectToBus(busAddress, m_connectionName).isConnected();
}

TaskbarProgress::~TaskbarProgress()
{
    if (m_connectionName.isEmpty())
        return;
    // Once the application object is gone, no final clearing signal is sent; only the connection
    // is dropped.
    if (m_connected && QCoreApplication::instance())
        clear();
    QDBusConnection::disconnectFromBus(m_connectionName);
}

void TaskbarProgress::setProgress(double fraction)
{
    // The share is truncated, not rounded, then bounded: 0.129 gives 12, 1.5 gives 100, and any
    // negative share gives 0.
    const int percent = qBound(0, int(fraction * 100), 100);
    // m_percent starts at -1 and clear() sets it back to -1, so the first value after either is
    // always sent, even 0.
    if (percent == m_percent)
        return;
    m_percent = percent;
    send({{QStringLiteral("progress"), double(percent) / 100},
          {QStringLiteral("progress-visible"), true}});
}

void TaskbarProgress::setUrgent(bool urgent)
{
    if (urgent == m_urgent)
        return;
    m_urgent = urgent;
    send({{QStringLiteral("urgent"), urgent}});
}

void TaskbarProgress::clear()
{
    // Nothing to hide when no progress is shown and no attention is asked for.
    if (m_percent < 0 && !m_urgent)
        return;
    m_percent = -1;
    m_urgent = false;
    send({{QStringLiteral("progress"), 0.0},
          {QStringLiteral("progress-visible"), false},
          {QStringLiteral("urgent"), false}});
}

void TaskbarProgress::send(const QVariantMap &properties)
{
    if (!m_connected)
        return;
    // The signal carries the desktop entry id and then the property map, in that order.
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("Update"));
    signal << kApplication << properties;
    // A bus gone meanwhile only loses the display.
    (void)QDBusConnection(m_connectionName).send(signal);
}
