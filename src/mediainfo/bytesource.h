#pragma once

#include "core/platform/readonlyfile.h"

#include <QByteArray>

#include <optional>

namespace MediaInfo {

/// The bytes of one file as the readers see them: ranged reads, so that no reader holds more
/// than it looks at, whatever the file's size.
class ByteSource
{
public:
    virtual ~ByteSource();
    virtual qint64 size() const = 0;
    /// Up to length bytes from offset (fewer at the end); nullopt when reading failed.
    virtual std::optional<QByteArray> read(qint64 offset, qint64 length) const = 0;
};

/// An open file. The first read near the start reads at least kMinHead bytes from the start
/// (and at most kMaxHead), and later ranges inside those bytes are served from memory: the
/// readers look at a few small ranges near the start, and one system call is cheaper than
/// several, while copying more than is looked at costs more than a call. The head goes into
/// a buffer the thread keeps for the next file, so its pages are touched once per thread; a
/// head shorter than asked for ends the file, so its size needs no call.
class FileSource : public ByteSource
{
public:
    static constexpr qint64 kMinHead = 4 * 1024;
    static constexpr qint64 kMaxHead = 64 * 1024;

    explicit FileSource(Platform::ReadOnlyFile file)
        : m_file(std::move(file))
    {
    }
    FileSource(const FileSource &) = delete;
    FileSource &operator=(const FileSource &) = delete;
    ~FileSource() override;
    qint64 size() const override;
    std::optional<QByteArray> read(qint64 offset, qint64 length) const override;

private:
    bool readHead(qint64 length) const;

    Platform::ReadOnlyFile m_file;
    mutable QByteArray m_head;
    mutable bool m_headRead = false;
    mutable bool m_headAtEnd = false; ///< the file ends inside the head
};

/// Opens path for a reader: as Platform::ReadOnlyFile::openListed inside a ListedFile scope
/// for that path, else as Platform::ReadOnlyFile::open.
Result<Platform::ReadOnlyFile> openFile(const QString &path);

/// While alive, tells the readers on this thread that the folder listing gave path as a
/// regular file (not a link), so opening it needs no status call.
class ListedFile
{
public:
    explicit ListedFile(const QString &path);
    ~ListedFile();
    ListedFile(const ListedFile &) = delete;
    ListedFile &operator=(const ListedFile &) = delete;

private:
    const QString *m_saved;
};

/// Bytes already in memory (tests, fuzzing).
class MemorySource : public ByteSource
{
public:
    explicit MemorySource(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {
    }
    qint64 size() const override { return m_bytes.size(); }
    std::optional<QByteArray> read(qint64 offset, qint64 length) const override;

private:
    QByteArray m_bytes;
};

} // namespace MediaInfo
