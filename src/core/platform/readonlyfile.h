#pragma once

#include "core/result.h"

#include <QByteArray>
#include <QString>

namespace Platform {

/// A regular file opened for reading only, read in bounded ranges. Opening never blocks on a
/// FIFO or device and never raises a "closed after writing" event for watchers of the file.
class ReadOnlyFile
{
public:
    ReadOnlyFile(ReadOnlyFile &&other) noexcept;
    ReadOnlyFile &operator=(ReadOnlyFile &&other) noexcept;
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;
    ~ReadOnlyFile();

    /// Opens path (its bytes as given); anything but a regular file is refused.
    static Result<ReadOnlyFile> open(const QString &path);
    /// As open, but reading leaves the file's access time alone where the system lets us
    /// (O_NOATIME needs the file's owner or CAP_FOWNER; otherwise it is opened as by open).
    static Result<ReadOnlyFile> openKeepingAccessTime(const QString &path);

    /// The size when the file was opened.
    qint64 size() const { return m_size; }
    /// Up to length bytes from offset (fewer at the end of the file, none past it); an error
    /// only when the system call fails.
    Result<QByteArray> read(qint64 offset, qint64 length) const;

private:
    static Result<ReadOnlyFile> openWith(const QString &path, int extraFlags);

    explicit ReadOnlyFile(int fd, qint64 size)
        : m_fd(fd)
        , m_size(size)
    {
    }

    int m_fd = -1;
    qint64 m_size = 0;
};

} // namespace Platform
