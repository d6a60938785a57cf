#pragma once

#include "mediainfo/bytesource.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace MediaInfo {

/// A compound file (the storage format of .doc, .xls, .ppt and of encrypted Office Open XML)
/// read from a ByteSource. Every chain and the directory tree are walked with visited sets,
/// every sector number is checked against the file, and every size is capped by the file's,
/// so a hostile file fails with a reason instead of looping or reading out of bounds.
class OleFile
{
public:
    /// The eight bytes every compound file starts with.
    static bool hasSignature(const QByteArray &head);

    /// Reads the header, the FAT (through the DIFAT), the MiniFAT and the directory; on
    /// failure nullopt and the reason in error.
    [[nodiscard]] static std::optional<OleFile> open(const ByteSource &source, QString *error);

    /// Whether the root storage holds a stream of that name (compared without regard to case,
    /// as the format does).
    bool hasStream(const QString &name) const;
    /// The bytes of a stream of the root storage, at most maxSize of them; nullopt when there
    /// is no such stream or its chain is broken (reason in error).
    [[nodiscard]] std::optional<QByteArray> readStream(const QString &name, qint64 maxSize,
                                                       QString *error) const;

private:
    struct Entry
    {
        QString name;
        quint8 type = 0;
        quint32 left = 0;
        quint32 right = 0;
        quint32 child = 0;
        quint32 start = 0;
        quint64 size = 0;
    };

    explicit OleFile(const ByteSource &source)
        : m_source(&source)
    {
    }

    [[nodiscard]] bool readFat(const QByteArray &header, QString *error);
    [[nodiscard]] bool readDirectory(quint32 first, QString *error);
    [[nodiscard]] bool readMiniFat(quint32 first, quint32 count, QString *error);
    /// The sectors of a chain in the table; false on a loop or a bad sector number.
    bool chain(const std::vector<quint32> &table, quint32 first, qint64 limit,
               std::vector<quint32> &sectors) const;
    std::optional<QByteArray> readSector(quint32 sector) const;
    int findRootStream(const QString &name) const;

    const ByteSource *m_source;
    qint64 m_fileSize = 0;
    int m_sectorShift = 9;
    int m_miniShift = 6;
    quint32 m_miniCutoff = 4096;
    quint32 m_sectorCount = 0; ///< sectors the file can hold
    std::vector<quint32> m_fat;
    std::vector<quint32> m_miniFat;
    std::vector<Entry> m_entries;
    std::vector<quint32> m_miniStreamSectors; ///< the root entry's chain
};

} // namespace MediaInfo
