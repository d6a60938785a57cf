#include "bytesource.h"

namespace MediaInfo {

ByteSource::~ByteSource() = default;

std::optional<QByteArray> FileSource::read(qint64 offset, qint64 length) const
{
    auto bytes = m_file.read(offset, length);
    if (!bytes)
        return std::nullopt;
    return std::move(*bytes);
}

std::optional<QByteArray> MemorySource::read(qint64 offset, qint64 length) const
{
    if (offset < 0 || length <= 0 || offset >= m_bytes.size())
        return QByteArray();
    return m_bytes.mid(qsizetype(offset), qsizetype(std::min(length, m_bytes.size() - offset)));
}

} // namespace MediaInfo
