#include "readonlyfile.h"

#include "posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace Platform {

namespace {

constexpr qint64 kUnsizedRead = 64 * 1024; // read without the size at most

} // namespace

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

Result<ReadOnlyFile> ReadOnlyFile::openListed(const QString &path)
{
    const QByteArray native = Posix::native(path);
    // O_NOFOLLOW: a link swapped in since the listing gets the full check of open.
    const int fd =
        ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ELOOP)
            return open(path);
        return Posix::error(errno, path);
    }
    return ReadOnlyFile(fd, -1);
}

qint64 ReadOnlyFile::size() const
{
    if (m_size < 0) {
        struct stat st
        {
        };
        m_size = ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode) ? qint64(st.st_size) : 0;
    }
    return m_size;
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
    if (offset < 0 || length <= 0)
        return QByteArray();
    // Without a known size a small range is read as asked (a short read ends the file); a
    // large one asks for the size first rather than allocate what a small file lacks.
    if (m_size >= 0 || length > kUnsizedRead) {
        const qint64 size = this->size();
        if (offset >= size)
            return QByteArray();
        if (length > size - offset)
            length = size - offset;
    }
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    const Result<qint64> done = readInto(offset, bytes.data(), length);
    if (!done)
        return done.error();
    bytes.truncate(qsizetype(*done));
    return bytes;
}

Result<qint64> ReadOnlyFile::readInto(qint64 offset, char *buffer, qint64 length) const
{
    if (offset < 0 || length <= 0 || (m_size >= 0 && offset >= m_size))
        return qint64(0);
    if (m_size >= 0 && length > m_size - offset)
        length = m_size - offset;
    qint64 done = 0;
    while (done < length) {
        const ssize_t n = ::pread(m_fd, buffer + done, size_t(length - done), offset + done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Posix::error(errno, QStringLiteral("read"));
        }
        if (n == 0)
            break; // the end of the file (it may have shrunk since it was opened)
        done += n;
        // A regular file reads short only at its end: without a size, that is the answer
        // and a second call to confirm it costs as much as the first.
        if (m_size < 0)
            break;
    }
    return done;
}

} // namespace Platform
