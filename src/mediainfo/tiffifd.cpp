#include "tiffifd.h"

namespace {

// Nested directories (Exif, Interop) go no deeper than this; real files use two levels.
constexpr int kMaxDepth = 8;

} // namespace

CTiffIFD::~CTiffIFD() = default;

int CTiffIFD::typeSize(int type)
{
    static constexpr int sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    return type >= 1 && type <= 12 ? sizes[type] : 0;
}

quint16 CTiffIFD::read16(qint64 position) const
{
    const uchar *p = at(position);
    return m_bBigEndian ? quint16(p[0] << 8 | p[1]) : quint16(p[1] << 8 | p[0]);
}

quint32 CTiffIFD::read32(qint64 position) const
{
    const uchar *p = at(position);
    return m_bBigEndian ? quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]
                        : quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0];
}

int CTiffIFD::WalkTiff(const uchar *block, qint64 length)
{
    m_pBlock = block;
    m_nUsable = length;
    m_visited.clear();
    m_nDepth = 0;
    if (!block || length < 8)
        return 0;
    if (block[0] == 'I' && block[1] == 'I')
        m_bBigEndian = false;
    else if (block[0] == 'M' && block[1] == 'M')
        m_bBigEndian = true;
    else
        return 0;
    if (read16(2) != 42)
        return 0;
    const qint64 first = read32(4);
    if (first > length)
        return 0;
    return WalkDirectory(first);
}

int CTiffIFD::WalkDirectory(qint64 offset)
{
    if (m_nDepth >= kMaxDepth)
        return 0;
    ++m_nDepth;
    int result = 0;
    bool first = true;
    // The chain is followed in a loop, not by recursion: a long chain cannot exhaust the stack.
    while (offset > 0 || first) {
        if (m_visited.contains(offset))
            break;
        m_visited.insert(offset);
        qint64 next = 0;
        const int ok = walkOne(offset, next);
        if (first) {
            result = ok;
            first = false;
        }
        if (!ok)
            break;
        offset = next;
    }
    --m_nDepth;
    return result;
}

int CTiffIFD::walkOne(qint64 offset, qint64 &next)
{
    next = 0;
    if (!inside(offset, 2))
        return 0;
    const qint64 count = read16(offset);
    const qint64 entriesEnd = offset + 2 + 12 * count;
    const qint64 end = m_nUsable;
    // The block may end right after the entries or inside the next-directory offset.
    const bool hasNext = entriesEnd + 4 <= end;
    if (!hasNext && end != entriesEnd && end != entriesEnd + 2)
        return 0;
    for (qint64 i = 0; i < count; ++i) {
        const qint64 entry = offset + 2 + 12 * i;
        const int tag = read16(entry);
        const int type = read16(entry + 2);
        const quint32 valueCount = read32(entry + 4);
        const int size = typeSize(type);
        if (size == 0)
            continue;
        const qint64 bytes = qint64(valueCount) * size;
        qint64 position = entry + 8;
        if (bytes > 4) {
            position = read32(entry + 8);
            if (!inside(position, bytes))
                continue;
        }
        if (!OnTag(tag, type, valueCount, position))
            break;
    }
    if (hasNext) {
        const qint64 target = read32(entriesEnd);
        // A next directory out of reach ends the chain; what this one gave is kept.
        if (target != 0 && target != offset && inside(target, 2))
            next = target;
    }
    return 1;
}
