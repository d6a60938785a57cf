#include "session.h"

#include "core/application.h"
#include "core/filename.h"
#include "core/inifile.h"

#include <QDir>

#include <cerrno>
#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray bytes(const QString &path)
{
    return FileName::encode(path);
}

bool isPid(const QString &name)
{
    bool ok = false;
    return name.toLongLong(&ok) > 0 && ok;
}

/// Whether a marker's owner still lives: it holds the lock for its whole life.
bool markerLocked(const QString &marker)
{
    const int fd = ::open(bytes(marker).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

/// A folder itself, not a link to one: what lies beyond a link is not ours to remove.
bool isRealFolder(const QString &path)
{
    struct stat status = {};
    return ::lstat(FileName::encode(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

bool removeBelow(int dirFd)
{
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return false;
    }
    bool ok = true;
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        struct stat status = {};
        if (::fstatat(::dirfd(dir), name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(status.st_mode)) {
            const int child =
                ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0 || !removeBelow(child)) {
                ok = false;
                continue;
            }
            ok = ::unlinkat(::dirfd(dir), name, AT_REMOVEDIR) == 0 && ok;
        } else {
            ok = ::unlinkat(::dirfd(dir), name, 0) == 0 && ok;
        }
    }
    ::closedir(dir);
    return ok;
}

} // namespace

Session::Session(const QString &stateFolder, const QString &tempRoot)
    : m_running(stateFolder + QStringLiteral("/running"))
    , m_tempRoot(tempRoot)
{
}

Session::~Session()
{
    if (m_markerFd >= 0)
        ::close(m_markerFd);
}

bool Session::removeTree(const QString &path)
{
    const QByteArray p = bytes(path);
    struct stat status = {};
    if (::lstat(p.constData(), &status) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(status.st_mode))
        return ::unlink(p.constData()) == 0;
    const int fd = ::open(p.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || !removeBelow(fd))
        return false;
    return ::rmdir(p.constData()) == 0;
}

bool Session::start(CIniFile &settings)
{
    (void)QDir().mkpath(m_running);
    bool aborted = false;
    for (const QString &name : entries(m_running)) {
        const QString marker = m_running + u'/' + name;
        if (!isPid(name) || markerLocked(marker))
            continue;
        aborted = true;
        (void)::unlink(bytes(marker).constData());
    }
    // Scratch folders of processes that no longer run: their marker is gone or free.
    const QStringList scratch = isRealFolder(m_tempRoot) ? entries(m_tempRoot) : QStringList();
    for (const QString &name : scratch) {
        if (isPid(name) && !markerLocked(m_running + u'/' + name))
            (void)removeTree(m_tempRoot + u'/' + name);
    }
    // Locked under a name no scan takes for a marker, then shown: a start that looks in
    // between never finds it free.
    const QString pid = QString::number(::getpid());
    const QString hidden = m_running + QStringLiteral("/.") + pid;
    m_marker = m_running + u'/' + pid;
    m_markerFd = ::open(bytes(hidden).constData(),
                        O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_markerFd >= 0 &&
        (::flock(m_markerFd, LOCK_EX | LOCK_NB) != 0 ||
         ::rename(bytes(hidden).constData(), bytes(m_marker).constData()) != 0)) {
        ::close(m_markerFd);
        m_markerFd = -1;
        (void)::unlink(bytes(hidden).constData());
    }
    m_started = true;
    // The key only mirrors the markers for others to read; a crash is told by the markers.
    (void)settings.WriteInt(programSection(), SettingsKey::kErrorAbort, 1);
    return aborted;
}

void Session::finish(CIniFile &settings)
{
    if (!m_started)
        return;
    m_started = false;
    if (isRealFolder(m_tempRoot))
        (void)removeTree(m_tempRoot + u'/' + QString::number(::getpid()));
    // Temp goes only when this process made it and nothing else is left in it.
    if (m_madeTempRoot)
        (void)::rmdir(bytes(m_tempRoot).constData());
    if (m_markerFd >= 0) {
        (void)::unlink(bytes(m_marker).constData());
        ::close(m_markerFd);
        m_markerFd = -1;
    }
    if (!othersRunning()) // only a mirror of the markers, as above
        (void)settings.WriteInt(programSection(), SettingsKey::kErrorAbort, 0);
}

QString Session::tempFolder()
{
    const QByteArray root = bytes(m_tempRoot);
    struct stat status = {};
    if (::lstat(root.constData(), &status) != 0) {
        if (!QDir().mkpath(m_tempRoot))
            return QString();
        m_madeTempRoot = true;
    } else if (!S_ISDIR(status.st_mode)) {
        return QString(); // a link or a file in its place is not followed
    }
    const QString own = m_tempRoot + u'/' + QString::number(::getpid());
    if (::mkdir(bytes(own).constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    if (::lstat(bytes(own).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return QString();
    return own;
}

bool Session::othersRunning() const
{
    for (const QString &name : entries(m_running)) {
        if (isPid(name) && markerLocked(m_running + u'/' + name))
            return true;
    }
    return false;
}
