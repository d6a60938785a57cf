#include "readonlyfile.h"

#include "posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace Platform {

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_size(other.m_size)
{
}

ReadOnlyFile &ReadOnlyFile::operator=(ReadOnlyFile &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_size = other.m_size;
    }
    return *this;
}

ReadOnlyFile::~ReadOnlyFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

Result<ReadOnlyFile> ReadOnlyFile::open(const QString &path)
{
    return openWith(path, 0);
}

Result<ReadOnlyFile> ReadOnlyFile::openKeepingAccessTime(const QString &path)
{
    Result<ReadOnlyFile> file = openWith(path, O_NOATIME);
    if (!file && file.error().code == EPERM)
        return openWith(path, 0); // someone else's file
    return file;
}

Result<ReadOnlyFile> ReadOnlyFile::openWith(const QString &path, int extraFlags)
{
    const QByteArray native = Posix::native(path);
    // O_NONBLOCK: a FIFO with a media file's name must not hang the caller in open().
    const int fd =
        ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | extraFlags);
    if (fd < 0)
        return Posix::error(errno, path);
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0) {
        const int code = errno;
        ::close(fd);
        return Posix::error(code, path);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return Posix::error(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, path);
    }
    return ReadOnlyFile(fd, qint64(st.st_size));
}

Result<QByteArray> ReadOnlyFile::read(qint64 offset, qint64 length) const
{
    if (offset < 0 || length <= 0 || offset >= m_size)
        return QByteArray();
    if (length > m_size - offset)
        length = m_size - offset;
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    qint64 done = 0;
    while (done < length) {
        const ssize_t n = ::pread(m_fd, bytes.data() + done, size_t(length - done), offset + done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Posix::error(errno, QStringLiteral("read"));
        }
        if (n == 0)
            break; // the file shrank since it was opened
        done += n;
    }
    bytes.truncate(qsizetype(done));
    return bytes;
}

} // namespace Platform
