#include "undologlock.h"

#include "core/filename.h"
#include "core/language.h"
#include "core/platform/posix.h"
#include "core/textformat.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum : int { TextLogInUse = 960 };

QByteArray lockPath(const QString &logPath)
{
    return FileName::encode(logPath + QStringLiteral(".lock"));
}

bool lockFile(int fd, int how)
{
    int r;
    do {
        r = ::flock(fd, how | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

// Whether fd is still the file at path (a holder removes it when it lets go).
bool isAtPath(int fd, const QByteArray &path)
{
    struct stat opened
    {
    };
    struct stat named
    {
    };
    return ::fstat(fd, &opened) == 0 && ::stat(path.constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

} // namespace

UndoLogLock::UndoLogLock(UndoLogLock &&other) noexcept
    : m_fd(other.m_fd)
    , m_path(std::move(other.m_path))
{
    other.m_fd = -1;
}

UndoLogLock &UndoLogLock::operator=(UndoLogLock &&other) noexcept
{
    if (this != &other) {
        release();
        m_fd = other.m_fd;
        m_path = std::move(other.m_path);
        other.m_fd = -1;
    }
    return *this;
}

UndoLogLock::~UndoLogLock()
{
    release();
}

void UndoLogLock::release()
{
    if (m_fd < 0)
        return;
    // Removed while still held: whoever opened it meanwhile sees it is no longer the one at
    // the path, and tries again.
    ::unlink(m_path.constData());
    ::close(m_fd);
    m_fd = -1;
}

Result<UndoLogLock> UndoLogLock::acquire(const QString &logPath)
{
    const QByteArray path = lockPath(logPath);
    const auto failure = [&logPath](int code) {
        if (code == EWOULDBLOCK)
            return Error{code, inUseText(logPath)};
        return Platform::Posix::error(code, QStringLiteral("Cannot lock the undo log ") + logPath);
    };
    for (;;) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return failure(errno);
        if (!lockFile(fd, LOCK_EX)) {
            const int code = errno;
            ::close(fd);
            return failure(code);
        }
        if (isAtPath(fd, path)) {
            UndoLogLock lock;
            lock.m_fd = fd;
            lock.m_path = path;
            return lock;
        }
        ::close(fd); // its holder removed it between our open and flock
    }
}

bool UndoLogLock::isHeld(const QString &logPath)
{
    const QByteArray path = lockPath(logPath);
    for (;;) {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false; // nobody holds it
        // Shared, so that two lookers do not take each other for a holder.
        if (!lockFile(fd, LOCK_SH)) {
            const bool held = errno == EWOULDBLOCK;
            ::close(fd);
            return held;
        }
        const bool current = isAtPath(fd, path);
        ::close(fd);
        if (current)
            return false;
    }
}

QString UndoLogLock::inUseText(const QString &logPath)
{
    return TextFormat::format(LoadMUIStr(TextLogInUse), {logPath});
}
