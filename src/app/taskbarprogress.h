#pragma once

#include <QString>
#include <QVariantMap>

/// The progress and the call for attention on the program's taskbar or dock entry: the
/// `com.canonical.Unity.LauncherEntry` `Update` signal on the session bus, which docks and
/// panels of several desktops read. Without a session bus every call does nothing.
class TaskbarProgress
{
public:
    /// The entry of this process, on the user's session bus if one is reachable (found once:
    /// DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus). Never starts a bus. Main thread.
    static TaskbarProgress &instance();

    /// Sends to the bus at address (empty: none).
    explicit TaskbarProgress(const QString &busAddress);
    ~TaskbarProgress();
    TaskbarProgress(const TaskbarProgress &) = delete;
    TaskbarProgress &operator=(const TaskbarProgress &) = delete;

    /// The session bus address of the environment, "" when there is none.
    static QString sessionBusAddress();

    bool isConnected() const { return m_connected; }
    /// Shows the share done (0 to 1); the same whole percent is not sent twice.
    void setProgress(double fraction);
    /// Asks for the user's attention (a question waits) or stops asking.
    void setUrgent(bool urgent);
    /// Hides the progress and stops asking for attention.
    void clear();

private:
    void send(const QVariantMap &properties);

    QString m_connectionName;
    bool m_connected = false;
    int m_percent = -1; // shown; -1: hidden
    bool m_urgent = false;
};
