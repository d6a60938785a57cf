#pragma once

#include <QSet>
#include <QtGlobal>

/// Walks the image file directories of a TIFF block held in memory and hands each entry to
/// OnTag. Every read stays inside the block; each directory is walked at most once per walk,
/// so pointer loops and chains that come back end.
class CTiffIFD
{
public:
    CTiffIFD() = default;
    CTiffIFD(const CTiffIFD &) = default;
    CTiffIFD &operator=(const CTiffIFD &) = default;
    virtual ~CTiffIFD();

    /// Size in bytes of TIFF field type 1 to 12, 0 for other types.
    static int typeSize(int type);

protected:
    /// One directory entry; the value (count x size bytes) lies at valuePosition inside the
    /// block. Nonzero: continue with the next entry; 0: skip the rest of this directory.
    virtual int OnTag(int tag, int type, quint32 count, qint64 valuePosition) = 0;

    /// Walks the block of length bytes: header, then the first directory and its chain.
    /// Returns the first directory's result (0 when the header or that directory is unusable).
    int WalkTiff(const uchar *block, qint64 length);
    /// Walks the directory at offset (and its chain) now, unless it was walked already.
    int WalkDirectory(qint64 offset);

    quint16 read16(qint64 position) const;
    quint32 read32(qint64 position) const;
    /// Whether count bytes from position lie inside the usable length.
    bool inside(qint64 position, qint64 count) const
    {
        return position >= 0 && count >= 0 && position <= m_nUsable &&
               count <= m_nUsable - position;
    }
    const uchar *at(qint64 position) const { return m_pBlock + position; }
    qint64 usableLength() const { return m_nUsable; }
    bool isBigEndianBlock() const { return m_bBigEndian; }

private:
    /// One directory without its chain; stores the next offset (0: none).
    int walkOne(qint64 offset, qint64 &next);

    const uchar *m_pBlock = nullptr;
    qint64 m_nUsable = 0;
    bool m_bBigEndian = false;
    int m_nDepth = 0;
    QSet<qint64> m_visited;
};
