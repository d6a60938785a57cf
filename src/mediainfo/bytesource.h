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

/// An open file. Its first kHeadSize bytes are read at once on the first read that falls
/// inside them and served from memory afterwards: the readers look at a few small ranges near
/// the start, and one system call is cheaper than several.
class FileSource : public ByteSource
{
public:
    static constexpr qint64 kHeadSize = 64 * 1024;

    explicit FileSource(Platform::ReadOnlyFile file)
        : m_file(std::move(file))
    {
    }
    qint64 size() const override { return m_file.size(); }
    std::optional<QByteArray> read(qint64 offset, qint64 length) const override;

private:
    Platform::ReadOnlyFile m_file;
    mutable QByteArray m_head;
    mutable bool m_headRead = false;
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
