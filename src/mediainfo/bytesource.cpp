#include "bytesource.h"

#include <algorithm>

namespace MediaInfo {

ByteSource::~ByteSource() = default;

std::optional<QByteArray> FileSource::read(qint64 offset, qint64 length) const
{
    if (offset >= 0 && length > 0 && offset < kMaxHead) {
        if (!m_headRead) {
            const qint64 wanted = length > kMaxHead - offset ? kMaxHead : offset + length;
            auto head = m_file.read(0, std::max(wanted, kMinHead));
            if (!head)
                return std::nullopt;
            m_head = std::move(*head);
            m_headRead = true;
        }
        // The head holds the whole range, or all of the file there is.
        const qint64 size = m_file.size();
        const qint64 end = length > size - offset ? size : offset + length;
        if (end <= m_head.size()) {
            if (offset >= m_head.size())
                return QByteArray();
            if (offset == 0 && end == m_head.size())
                return m_head;
            return m_head.mid(qsizetype(offset), qsizetype(end - offset));
        }
    }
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
