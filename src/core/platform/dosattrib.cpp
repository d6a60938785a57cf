#include "dosattrib.h"

#include <QtEndian>

namespace Platform::DosAttrib {

namespace {

qsizetype aligned(qsizetype offset, qsizetype to)
{
    return (offset + to - 1) / to * to;
}

// Where the record's attribute word sits, for the versions Samba has written (1 and 2 start
// with it; 3 to 5 put valid flags first); -1 when unknown or cut short.
qsizetype attributeOffset(const QByteArray &value, qsizetype *flagsOffset)
{
    *flagsOffset = -1;
    const qsizetype nul = value.indexOf('\0');
    if (nul < 0)
        return -1;
    qsizetype at = aligned(nul + 1, 2);
    if (at + 4 > value.size())
        return -1;
    const auto *data = reinterpret_cast<const uchar *>(value.constData());
    const quint16 version = qFromLittleEndian<quint16>(data + at);
    const quint16 level = qFromLittleEndian<quint16>(data + at + 2);
    if (version != level)
        return -1;
    at = aligned(at + 4, 4);
    qsizetype offset = -1;
    if (version == 1 || version == 2) {
        offset = at;
    } else if (version >= 3 && version <= 5) {
        *flagsOffset = at;
        offset = at + 4;
    }
    if (offset < 0 || offset + 4 > value.size())
        return -1;
    return offset;
}

std::optional<std::uint32_t> hexValue(const QByteArray &text)
{
    if (!text.startsWith("0x") && !text.startsWith("0X"))
        return std::nullopt;
    bool ok = false;
    const uint bits = text.mid(2).toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return bits;
}

QByteArray hexText(std::uint32_t bits)
{
    return "0x" + QByteArray::number(bits, 16);
}

} // namespace

std::optional<std::uint32_t> decode(const QByteArray &value)
{
    qsizetype flags = 0;
    const qsizetype offset = attributeOffset(value, &flags);
    if (offset >= 0)
        return qFromLittleEndian<quint32>(value.constData() + offset);
    const qsizetype nul = value.indexOf('\0');
    return hexValue(nul < 0 ? value : value.left(nul));
}

std::optional<QByteArray> encode(const QByteArray &existing, std::uint32_t bits)
{
    if (existing.isEmpty()) {
        // Version 5: valid flags (the attribute word only), attributes, creation time unset.
        QByteArray value = hexText(bits) + '\0';
        value.resize(aligned(value.size(), 2), '\0');
        const quint16 head[2] = {qToLittleEndian<quint16>(5), qToLittleEndian<quint16>(5)};
        value.append(reinterpret_cast<const char *>(head), 4);
        value.resize(aligned(value.size(), 4), '\0');
        const quint32 words[2] = {qToLittleEndian<quint32>(1), qToLittleEndian<quint32>(bits)};
        value.append(reinterpret_cast<const char *>(words), 8);
        value.append(QByteArray(8, '\0'));
        return value;
    }
    qsizetype flags = 0;
    const qsizetype offset = attributeOffset(existing, &flags);
    const qsizetype nul = existing.indexOf('\0');
    if (offset < 0) {
        // A bare "0x.." text (the oldest form) is all there is to keep.
        if (hexValue(nul < 0 ? existing : existing.left(nul)) && nul + 1 >= existing.size())
            return hexText(bits) + '\0';
        return std::nullopt;
    }
    // The record is rebuilt behind the new text with the alignment the new length needs.
    const qsizetype head = aligned(nul + 1, 2);
    const qsizetype fields = aligned(head + 4, 4);
    QByteArray value = hexText(bits) + '\0';
    value.resize(aligned(value.size(), 2), '\0');
    value.append(existing.mid(head, 4));
    value.resize(aligned(value.size(), 4), '\0');
    const qsizetype delta = value.size() - fields;
    value.append(existing.mid(fields));
    qToLittleEndian<quint32>(bits, value.data() + offset + delta);
    if (flags >= 0) {
        const quint32 valid = qFromLittleEndian<quint32>(value.constData() + flags + delta);
        qToLittleEndian<quint32>(valid | 1u, value.data() + flags + delta);
    }
    return value;
}

} // namespace Platform::DosAttrib
