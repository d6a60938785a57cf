#pragma once

#include "mediainfo/bytesource.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace MediaInfo {

/// A ZIP archive read through its central directory (zip64 too), as Office Open XML files
/// are. Only the directory is held; an entry is read and inflated when asked for, capped.
class ZipArchive
{
public:
    /// The largest entry we inflate.
    static constexpr qint64 kMaxEntrySize = 16 * 1024 * 1024;

    static bool hasSignature(const QByteArray &head);

    /// Reads the central directory; nullopt with the reason in error.
    [[nodiscard]] static std::optional<ZipArchive> open(const ByteSource &source, QString *error);

    bool contains(const QString &name) const;
    /// The inflated bytes of an entry; nullopt with a reason when it is missing, encrypted,
    /// compressed with a method other than store or deflate, larger than kMaxEntrySize, or
    /// damaged (its checksum does not match).
    [[nodiscard]] std::optional<QByteArray> read(const QString &name, QString *error) const;

private:
    struct Entry
    {
        QString name;
        quint16 flags = 0;
        quint16 method = 0;
        quint32 crc = 0;
        quint64 compressedSize = 0;
        quint64 size = 0;
        quint64 localOffset = 0;
    };

    explicit ZipArchive(const ByteSource &source)
        : m_source(&source)
    {
    }
    const Entry *find(const QString &name) const;

    const ByteSource *m_source;
    std::vector<Entry> m_entries;
};

} // namespace MediaInfo
