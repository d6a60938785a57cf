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
    /// Opens a file its folder listing gave as a regular file without reading its status: a
    /// symbolic link found in its place is opened as by open, and an object of another kind
    /// put there meanwhile fails its reads (a FIFO or folder cannot be read at an offset).
    /// The size is read when first asked for.
    static Result<ReadOnlyFile> openListed(const QString &path);

    /// The size when the file was opened (by openListed: when first asked for; 0 if the
    /// object turned out not to be a regular file).
    qint64 size() const;
    /// Whether size() is known without a system call.
    bool sizeKnown() const { return m_size >= 0; }
    /// Up to length bytes from offset (fewer at the end of the file, none past it); an error
    /// only when the system call fails.
    Result<QByteArray> read(qint64 offset, qint64 length) const;
    /// As read, into buffer (at least length bytes); the number of bytes read.
    Result<qint64> readInto(qint64 offset, char *buffer, qint64 length) const;

private:
    static Result<ReadOnlyFile> openWith(const QString &path, int extraFlags);

    explicit ReadOnlyFile(int fd, qint64 size)
        : m_fd(fd)
        , m_size(size)
    {
    }

    int m_fd = -1;
    mutable qint64 m_size = 0; ///< -1 until read (openListed)
};

} // namespace Platform
