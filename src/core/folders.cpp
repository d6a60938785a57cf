/*
 * Resolves every folder the program reads or writes from one process-wide home setting. setHome or
 * $VEXMOOR_HOME puts all writable files in one folder; otherwise each kind falls back to its XDG
 * variable. Shipped files are found relative to the executable.
 */
#include "folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace Folders {

namespace {

QString g_home; // set once at start-up, before any thread reads it

QString ensured(const QString &path)
{
    QDir().mkpath(path);
    return path;
}

QString xdg(const char *variable, const QString &fallbackBelowHome)
{
    QString base = qEnvironmentVariable(variable);
    // An unset or relative variable is ignored: with XDG_CONFIG_HOME unset and home /home/u, the
    // result is /home/u/.config/vexmoor.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + u'/' + fallbackBelowHome;
    return base + QStringLiteral("/vexmoor");
}

QString executableFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Without a QCoreApplication, the running binary's path is read from /proc/self/exe.
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

} // namespace

void setHome(const QString &dir)
{
    // An empty dir clears the setting, so $VEXMOOR_HOME is consulted again.
    g_home = dir.isEmpty() ? QString() : QDir(dir).absolutePath();
}

QString home()
{
    if (!g_home.isEmpty())
        return g_home;
    const QString env = qEnvironmentVariable("VEXMOOR_HOME");
    return env.isEmpty() ? QString() : QDir(env).absolutePath();
}

QString configFolder()
{
    const QString h = home();
    return ensured(h.isEmpty() ? xdg("XDG_CONFIG_HOME", QStringLiteral(".config")) : h);
}

QString stateFolder()
{
    const QString h = home();
    return ensured(h.isEmpty() ? xdg("XDG_STATE_HOME", QStringLiteral(".local/state")) : h);
}

QString tempFolder()
{
    const QString h = home();
    // Unlike the config and state folders, this one is returned without being created.
    return (h.isEmpty() ? xdg("XDG_CACHE_HOME", QStringLiteral(".cache")) : h) +
           QStringLiteral("/Temp");
}

QString dataFolder()
{
    return QDir::cleanPath(executableFolder() + QStringLiteral("/../share/vexmoor"));
}

QString mainSettingsPath()
{
    return configFolder() + u'/' + QString::fromUtf16(kApplicationName) + QStringLiteral(".ini");
}

QString dataFile(const QString &name)
{
    const QString own = configFolder() + u'/' + name;
    if (QFileInfo::exists(own))
        return own;
    return dataFolder() + u'/' + name;
}

} // namespace Folders
