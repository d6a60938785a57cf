/*
 * Reads streams from the root storage of a compound file through a byte source. open checks the
 * header and derives the sector count from the file size. It then loads the FAT (from the header
 * and the DIFAT chain), the directory, and the MiniFAT with the mini stream chain, in that order,
 * because each later step follows chains in the FAT. readStream finds the name with findRootStream
 * and gathers its bytes from regular sectors, or, below the size cutoff, from 64-byte mini sectors
 * inside the mini stream. Every chain walk goes through chain, which bounds its length and rejects
 * cycles.
 */
#include "olefile.h"
#include "littleendian.h"

#include "core/textcodec.h"

#include <QtEndian>

namespace MediaInfo {

namespace {

// Sector numbers above kMaxRegularSector are markers: kEndOfChain ends a chain and kNoStream marks
// an absent directory link.
constexpr quint32 kMaxRegularSector = 0xFFFFFFFA;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kNoStream = 0xFFFFFFFF;
constexpr int kHeaderSize = 512;
constexpr int kEntrySize = 128;
constexpr int kHeaderDifatEntries = 109;
// Office files hold a few dozen entries; this keeps a hostile directory's memory bounded.
constexpr qint64 kMaxEntries = 65536;

// Sets error only when the caller passed one, wrapping each reason in one common message.
void fail(QString *error, const char *reason)
{
    if (error)
        *error = QStringLiteral("damaged compound file (%1)").arg(QLatin1String(reason));
}

} // namespace

bool OleFile::hasSignature(const QByteArray &head)
{
    return head.startsWith(QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"));
}

std::optional<QByteArray> OleFile::readSector(quint32 sector) const
{
    // Sectors at or past the count derived from the file size are refused before any read.
    if (sector >= m_sectorCount)
        return std::nullopt;
    const qint64 size = qint64(1) << m_sectorShift;
    // Sector n starts n + 1 sector sizes in, because the header fills the first sector-sized
    // block: with 512-byte sectors, sector 0 is at offset 512.
    auto bytes = m_source->read((qint64(sector) + 1) * size, size);
    if (!bytes || bytes->isEmpty())
        return std::nullopt;
    // The last sector of a file may be cut short; what is missing reads as zeros.
    if (bytes->size() < size)
        bytes->append(QByteArray(qsizetype(size - bytes->size()), '\0'));
    return bytes;
}

// Collects the chain from first up to kEndOfChain. It returns false on a sector outside table, on
// a revisited sector (a cycle), or when limit sectors are already collected and the chain still
// goes on. sectors keeps what was gathered even on failure, which readStream relies on.
bool OleFile::chain(const std::vector<quint32> &table, quint32 first, qint64 limit,
                    std::vector<quint32> &sectors) const
{
    sectors.clear();
    std::vector<bool> visited(table.size(), false);
    for (quint32 s = first; s != kEndOfChain;) {
        if (s >= table.size() || visited[s] || qint64(sectors.size()) >= limit)
            return false;
        visited[s] = true;
        sectors.push_back(s);
        s = table[s];
    }
    return true;
}

std::optional<OleFile> OleFile::open(const ByteSource &source, QString *error)
{
    OleFile file(source);
    file.m_fileSize = source.size();
    const auto header = source.read(0, kHeaderSize);
    if (!header || header->size() < kHeaderSize || !hasSignature(*header)) {
        fail(error, "header");
        return std::nullopt;
    }
    const quint16 major = u16(*header, 26);
    file.m_sectorShift = u16(*header, 30);
    file.m_miniShift = u16(*header, 32);
    // Only versions 3 and 4 are accepted, each with its fixed sector size (512 or 4096 bytes) and
    // 64-byte mini sectors.
    if (u16(*header, 28) != 0xFFFE || !(major == 3 || major == 4) ||
        file.m_sectorShift != (major == 3 ? 9 : 12) || file.m_miniShift != 6) {
        fail(error, "header");
        return std::nullopt;
    }
    file.m_miniCutoff = u32(*header, 56);
    const qint64 sectorSize = qint64(1) << file.m_sectorShift;
    // Counts the sectors after the header: a 5000-byte file with 512-byte sectors spans 10 blocks,
    // the header takes one, and 9 remain.
    const qint64 sectors = (file.m_fileSize + sectorSize - 1) / sectorSize - 1;
    file.m_sectorCount = quint32(std::clamp<qint64>(sectors, 0, kMaxRegularSector));
    if (!file.readFat(*header, error) || !file.readDirectory(u32(*header, 48), error) ||
        !file.readMiniFat(u32(*header, 60), u32(*header, 64), error))
        return std::nullopt;
    return file;
}

bool OleFile::readFat(const QByteArray &header, QString *error)
{
    // The FAT's own sectors: 109 in the header, the rest in the DIFAT chain.
    const quint32 fatSectors = u32(header, 44);
    // With 512-byte sectors each FAT sector holds 128 entries, and each DIFAT sector holds 127
    // plus a link to the next DIFAT sector.
    const qint64 perSector = (qint64(1) << m_sectorShift) / 4;
    // Writers may keep FAT sectors for more sectors than the file holds, but every FAT sector
    // is itself a sector of the file.
    if (fatSectors > m_sectorCount) {
        fail(error, "FAT size");
        return false;
    }
    std::vector<quint32> fatList;
    for (int i = 0; i < kHeaderDifatEntries && fatList.size() < fatSectors; ++i)
        fatList.push_back(u32(header, 76 + 4 * i));
    const qint64 perDifat = (qint64(1) << m_sectorShift) / 4 - 1;
    std::vector<bool> visited(m_sectorCount, false);
    // The DIFAT chain is followed only while the header's entries fall short of the stated FAT
    // size; the visited set stops a looping chain.
    for (quint32 d = u32(header, 68); fatList.size() < fatSectors;) {
        if (d >= m_sectorCount || visited[d]) {
            fail(error, "DIFAT chain");
            return false;
        }
        visited[d] = true;
        const auto bytes = readSector(d);
        if (!bytes) {
            fail(error, "DIFAT sector");
            return false;
        }
        for (qint64 i = 0; i < perDifat && fatList.size() < fatSectors; ++i)
            fatList.push_back(u32(*bytes, 4 * i));
        d = u32(*bytes, 4 * perDifat);
    }
    m_fat.reserve(size_t(fatSectors * perSector));
    for (quint32 s : fatList) {
        const auto bytes = readSector(s);
        if (!bytes) {
            fail(error, "FAT sector");
            return false;
        }
        for (qint64 i = 0; i < perSector; ++i)
            m_fat.push_back(u32(*bytes, 4 * i));
    }
    // Entries past the file's end can only lead out of it.
    if (m_fat.size() > m_sectorCount)
        m_fat.resize(m_sectorCount);
    return true;
}

bool OleFile::readDirectory(quint32 first, QString *error)
{
    std::vector<quint32> sectors;
    const int perSector = (1 << m_sectorShift) / kEntrySize;
    // The cap is kMaxEntries entries' worth of sectors plus one, so hitting it tells an oversized
    // directory from a broken chain. With 512-byte sectors of 4 entries each, the limit is 16385,
    // and more than 16384 sectors reports the directory as too large.
    if (!chain(m_fat, first, kMaxEntries / perSector + 1, sectors) || sectors.empty()) {
        fail(error, qint64(sectors.size()) > kMaxEntries / perSector ? "directory too large"
                                                                     : "directory chain");
        return false;
    }
    for (quint32 s : sectors) {
        const auto bytes = readSector(s);
        if (!bytes) {
            fail(error, "directory sector");
            return false;
        }
        for (int i = 0; i < perSector; ++i) {
            const QByteArray raw = bytes->mid(i * kEntrySize, kEntrySize);
            Entry e;
            // The stored length counts bytes including a two-byte terminator, so it is clamped to
            // 2..64 and the terminator dropped; a stored length of zero gives an empty name.
            const int nameBytes = std::clamp<int>(u16(raw, 64), 2, 64);
            e.name = TextCodec::decodeUtf16Le(raw.constData(), nameBytes - 2);
            e.type = quint8(raw[66]);
            e.left = u32(raw, 68);
            e.right = u32(raw, 72);
            e.child = u32(raw, 76);
            e.start = u32(raw, 116);
            e.size = u64(raw, 120);
            if (m_sectorShift == 9)
                e.size &= 0xFFFFFFFFu; // version 3 writers may leave garbage in the high half
            // Unused slots are kept as well, so that entry indices match the directory's link
            // numbers.
            m_entries.push_back(e);
        }
    }
    // Entry 0 must be the root storage, since findRootStream and readMiniFat start from it.
    if (m_entries.empty() || m_entries[0].type != 5) {
        fail(error, "no root entry");
        return false;
    }
    return true;
}

bool OleFile::readMiniFat(quint32 first, quint32 count, QString *error)
{
    // A file without a MiniFAT is accepted, and the mini stream chain is then left unread.
    if (first == kEndOfChain || count == 0)
        return true;
    std::vector<quint32> sectors;
    if (!chain(m_fat, first, m_sectorCount, sectors)) {
        fail(error, "MiniFAT chain");
        return false;
    }
    const int perSector = (1 << m_sectorShift) / 4;
    for (quint32 s : sectors) {
        const auto bytes = readSector(s);
        if (!bytes) {
            fail(error, "MiniFAT sector");
            return false;
        }
        for (int i = 0; i < perSector; ++i)
            m_miniFat.push_back(u32(*bytes, 4 * i));
    }
    const Entry &root = m_entries[0];
    // The mini stream's sector count rounds the root size up: 1000 bytes in 512-byte sectors gives
    // 2.
    const qint64 limit = qint64((root.size + (quint64(1) << m_sectorShift) - 1) >> m_sectorShift);
    if (root.start != kEndOfChain &&
        !chain(m_fat, root.start, std::min<qint64>(limit, m_sectorCount), m_miniStreamSectors)) {
        fail(error, "mini stream chain");
        return false;
    }
    return true;
}

int OleFile::findRootStream(const QString &name) const
{
    // The children of a storage form a tree through left, right and child links; a visited set
    // keeps a cycle from running forever.
    std::vector<bool> visited(m_entries.size(), false);
    // Only the root's child and the siblings reached through left and right links are searched, so
    // streams inside nested storages are never found; the first stream whose name matches,
    // ignoring case, wins.
    std::vector<quint32> pending{m_entries[0].child};
    while (!pending.empty()) {
        const quint32 i = pending.back();
        pending.pop_back();
        if (i == kNoStream || i >= m_entries.size() || visited[i])
            continue;
        visited[i] = true;
        const Entry &e = m_entries[i];
        if (e.type == 2 && e.name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
        pending.push_back(e.left);
        pending.push_back(e.right);
    }
    return -1;
}

bool OleFile::hasStream(const QString &name) const
{
    return findRootStream(name) >= 0;
}

std::optional<QByteArray> OleFile::readStream(const QString &name, qint64 maxSize,
                                              QString *error) const
{
    const int index = findRootStream(name);
    // A missing stream returns nothing and leaves error untouched, which lets callers tell absence
    // from damage.
    if (index < 0)
        return std::nullopt;
    const Entry &e = m_entries[size_t(index)];
    // The bytes returned are capped by maxSize and by the file size, whatever the entry claims.
    const qint64 size = qint64(std::min<quint64>(e.size, quint64(std::min(maxSize, m_fileSize))));
    QByteArray out;
    // The choice between mini and regular sectors uses the stored size, not the capped one.
    if (e.size < m_miniCutoff) {
        const qint64 miniSize = qint64(1) << m_miniShift;
        std::vector<quint32> minis;
        // chain returns false when the stream runs on past the capped count; that is accepted as
        // long as the sectors gathered cover size.
        if (!chain(m_miniFat, e.start, (size + miniSize - 1) / miniSize, minis) &&
            qint64(minis.size()) * miniSize < size) {
            fail(error, "mini stream chain");
            return std::nullopt;
        }
        // Mini sector m lies in mini stream sector m / perSector at offset (m % perSector) * 64:
        // with 512-byte sectors there are 8 per sector, so mini sector 19 is in sector 2 of the
        // mini stream at offset 192.
        const int perSector = 1 << (m_sectorShift - m_miniShift);
        for (quint32 m : minis) {
            if (m / quint32(perSector) >= m_miniStreamSectors.size()) {
                fail(error, "mini sector");
                return std::nullopt;
            }
            const auto bytes = readSector(m_miniStreamSectors[m / quint32(perSector)]);
            if (!bytes) {
                fail(error, "mini sector");
                return std::nullopt;
            }
            out += bytes->mid(qsizetype(m % quint32(perSector)) * miniSize, miniSize);
        }
    } else {
        const qint64 sectorSize = qint64(1) << m_sectorShift;
        std::vector<quint32> sectors;
        if (!chain(m_fat, e.start, (size + sectorSize - 1) / sectorSize, sectors) &&
            qint64(sectors.size()) * sectorSize < size) {
            fail(error, "stream chain");
            return std::nullopt;
        }
        for (quint32 s : sectors) {
            const auto bytes = readSector(s);
            if (!bytes) {
                fail(error, "stream sector");
                return std::nullopt;
            }
            out += *bytes;
        }
    }
    // Fewer bytes than size means the chain ended early; any surplus from the last sector is cut
    // off below.
    if (out.size() < size) {
        fail(error, "stream shorter than its size");
        return std::nullopt;
    }
    out.truncate(qsizetype(size));
    return out;
}

} // namespace MediaInfo
