#pragma once

#include <QByteArray>
#include <QtEndian>

namespace MediaInfo {

// Little-endian fields of the container formats; the caller has checked the bounds.
inline quint16 u16(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

inline quint32 u32(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

inline quint64 u64(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint64>(b.constData() + at);
}

} // namespace MediaInfo
