/*
 * Serves ranged reads to the media readers: FileSource answers reads near the start from one head
 * buffer filled once, MemorySource from bytes already held, and openFile picks the open call by
 * checking the path a live ListedFile set on this thread.
 */
#include "bytesource.h"

#include <algorithm>
#include <utility>

namespace MediaInfo {

namespace {

// Moved into the next head read on this thread, and refilled by a destroyed FileSource.
thread_local QByteArray t_spareHead;                // the last file's head buffer, for the next
thread_local const QString *t_listedPath = nullptr; // see ListedFile

} // namespace

ByteSource::~ByteSource() = default;

// A head still shared with a copy returned by read is not detached and stays with that copy;
// buffers below kMaxHead are not worth keeping.
FileSource::~FileSource()
{
    // Kept only when no reader holds on to it.
    if (m_head.isDetached() && m_head.capacity() >= kMaxHead)
        t_spareHead = std::move(m_head);
}

qint64 FileSource::size() const
{
    // A head that ended the file gives the size without asking the file.
    if (!m_file.sizeKnown() && m_headRead && m_headAtEnd)
        return m_head.size();
    return m_file.size();
}

bool FileSource::readHead(qint64 length) const
{
    m_head = std::move(t_spareHead);
    // A missing or shared spare is replaced by a fresh kMaxHead buffer, so the resize below stays
    // within capacity.
    if (!m_head.isDetached() || m_head.capacity() < kMaxHead)
        m_head = QByteArray(qsizetype(kMaxHead), Qt::Uninitialized);
    m_head.resize(qsizetype(length));
    const Result<qint64> done = m_file.readInto(0, m_head.data(), length);
    if (!done) {
        m_head.clear();
        return false;
    }
    m_head.resize(qsizetype(*done));
    m_headRead = true;
    // Example: asking 4096 bytes of a 1000-byte file reads 1000, so the head ends the file.
    m_headAtEnd = *done < length || (m_file.sizeKnown() && *done >= m_file.size());
    return true;
}

std::optional<QByteArray> FileSource::read(qint64 offset, qint64 length) const
{
    if (offset < 0 || length <= 0)
        return QByteArray();
    if (offset < kMaxHead) {
        if (!m_headRead) {
            // Example: offset 100, length 50 reads max(150, kMinHead) = 4096 bytes; offset 60000,
            // length 10000 runs past kMaxHead and reads all 65536.
            const qint64 wanted = length > kMaxHead - offset ? kMaxHead : offset + length;
            if (!readHead(std::max(wanted, kMinHead)))
                return std::nullopt;
        }
        // The head holds the whole range, or all of the file there is.
        const qint64 headSize = m_head.size();
        if (length <= headSize - offset || m_headAtEnd) {
            if (offset >= headSize)
                return QByteArray();
            const qint64 end = length > headSize - offset ? headSize : offset + length;
            if (offset == 0 && end == headSize)
                return m_head;
            return m_head.mid(qsizetype(offset), qsizetype(end - offset));
        }
    }
    // Ranges starting past the head, or running past a head that does not end the file, go to the
    // file directly.
    auto bytes = m_file.read(offset, length);
    if (!bytes)
        return std::nullopt;
    return std::move(*bytes);
}

Result<Platform::ReadOnlyFile> openFile(const QString &path)
{
    if (t_listedPath && *t_listedPath == path)
        return Platform::ReadOnlyFile::openListed(path);
    return Platform::ReadOnlyFile::open(path);
}

// Stores a pointer to path, so the string must outlive this object; the previous pointer is
// restored on destruction, so scopes nest.
ListedFile::ListedFile(const QString &path)
    : m_saved(std::exchange(t_listedPath, &path))
{
}

ListedFile::~ListedFile()
{
    t_listedPath = m_saved;
}

std::optional<QByteArray> MemorySource::read(qint64 offset, qint64 length) const
{
    if (offset < 0 || length <= 0 || offset >= m_bytes.size())
        return QByteArray();
    return m_bytes.mid(qsizetype(offset), qsizetype(std::min(length, m_bytes.size() - offset)));
}

} // namespace MediaInfo
