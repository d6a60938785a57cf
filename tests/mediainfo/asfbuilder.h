/*
 * Builds ASF header bytes for tests. le() and utf16() encode the little-endian integers and
 * terminated strings that every builder uses. object() wraps content in a GUID plus a size that
 * includes its own 24-byte prefix, and each content builder returns a finished object. header()
 * concatenates objects after the header prefix, and headerExtension() nests objects in the same
 * way. Attribute carries a type code and value bytes that are already encoded, so
 * extendedContent() and metadataLibrary() can lay out any value without knowing its type.
 */
#pragma once

// ASF headers built byte by byte: the Header Object with its counted objects, each a GUID, a
// 64-bit size from the object's start and the content. Strings are UTF-16LE with a final zero.
#include <QByteArray>
#include <QList>
#include <QString>

namespace AsfBuilder {

// Writes the low size bytes of value, least significant first, and drops any higher bits:
// le(0x1234, 2) gives 34 12, and le(0x10000, 2) gives 00 00.
inline QByteArray le(quint64 value, int size)
{
    QByteArray out;
    for (int i = 0; i < size; ++i)
        out += char(value >> (8 * i) & 0xFF);
    return out;
}

// Each QChar becomes two bytes, followed by a two-byte zero, so "ab" yields 6 bytes; a character
// outside the BMP arrives as two surrogate units and is written as such.
inline QByteArray utf16(const QString &text)
{
    QByteArray out;
    for (const QChar c : text)
        out += le(c.unicode(), 2);
    return out + le(0, 2);
}

const QByteArray kHeader = QByteArray::fromHex("3026B2758E66CF11A6D900AA0062CE6C");
const QByteArray kContentDescription = QByteArray::fromHex("3326B2758E66CF11A6D900AA0062CE6C");
const QByteArray kFileProperties = QByteArray::fromHex("A1DCAB8C47A9CF118EE400C00C205365");
const QByteArray kExtendedContent = QByteArray::fromHex("40A4D0D207E3D21197F000A0C95EA850");
const QByteArray kHeaderExtension = QByteArray::fromHex("B503BF5F2EA9CF118EE300C00C205365");
const QByteArray kMetadataLibrary = QByteArray::fromHex("94A9C44D8C4A8A4387E5D4C6F8A1EBFA");

// The size counts the 16 GUID bytes, the 8 size bytes and the content, so 10 content bytes give
// 34.
inline QByteArray object(const QByteArray &guid, const QByteArray &content)
{
    return guid + le(quint64(24 + content.size()), 8) + content;
}

// The fixed 30 is 16 GUID bytes, 8 size bytes, a 4-byte count and the 2 bytes written after it;
// countOverride lets a test write a count that disagrees with the list.
inline QByteArray header(const QList<QByteArray> &objects, qint64 countOverride = -1)
{
    QByteArray body;
    for (const QByteArray &o : objects)
        body += o;
    return kHeader + le(quint64(30 + body.size()), 8) +
           le(countOverride >= 0 ? quint64(countOverride) : quint64(objects.size()), 4) +
           QByteArray("\x01\x02", 2) + body;
}

// The five 16-bit lengths are byte counts that include each terminator, so an empty title gives 2;
// the fifth length is 0 and no string is appended for it.
inline QByteArray contentDescription(const QString &title, const QString &author,
                                     const QString &copyright, const QString &description)
{
    const QByteArray t = utf16(title), a = utf16(author), c = utf16(copyright),
                     d = utf16(description);
    return object(kContentDescription, le(t.size(), 2) + le(a.size(), 2) + le(c.size(), 2) +
                                           le(d.size(), 2) + le(0, 2) + t + a + c + d);
}

// The content is a 16-byte filler, then file size, a zero, 1, play written twice, preroll, flags
// and 12 zero bytes: 80 bytes, so the object is 104.
inline QByteArray fileProperties(quint64 fileSize, quint64 play, quint64 prerollMs, quint32 flags)
{
    return object(kFileProperties, QByteArray(16, 'f') + le(fileSize, 8) + le(0, 8) + le(1, 8) +
                                       le(play, 8) + le(play, 8) + le(prerollMs, 8) + le(flags, 4) +
                                       QByteArray(12, 0));
}

// type is written before the value, and value holds bytes that are already encoded, so its size is
// the written length.
struct Attribute
{
    QString name;
    int type;
    QByteArray value;
};

// Type 0 carries a terminated UTF-16LE value; dword below uses type 3 with four little-endian
// bytes.
inline Attribute text(const QString &name, const QString &value)
{
    return {name, 0, utf16(value)};
}
inline Attribute dword(const QString &name, quint32 value)
{
    return {name, 3, le(value, 4)};
}

// Each record is name length, name, type, value length and value; every length is 16 bits, so a
// larger size wraps.
inline QByteArray extendedContent(const QList<Attribute> &attributes)
{
    QByteArray body = le(quint64(attributes.size()), 2);
    for (const Attribute &a : attributes) {
        const QByteArray name = utf16(a.name);
        body += le(quint64(name.size()), 2) + name + le(quint64(a.type), 2) +
                le(quint64(a.value.size()), 2) + a.value;
    }
    return object(kExtendedContent, body);
}

// Here each record starts with two zero 16-bit fields, uses a 32-bit value length, and places the
// name after all the numeric fields.
inline QByteArray metadataLibrary(const QList<Attribute> &attributes)
{
    QByteArray body = le(quint64(attributes.size()), 2);
    for (const Attribute &a : attributes) {
        const QByteArray name = utf16(a.name);
        body += le(0, 2) + le(0, 2) + le(quint64(name.size()), 2) + le(quint64(a.type), 2) +
                le(quint64(a.value.size()), 4) + name + a.value;
    }
    return object(kMetadataLibrary, body);
}

// Nested objects are concatenated after a 16-byte filler, a 16-bit 6 and the 32-bit data size, and
// the outer size covers them all.
inline QByteArray headerExtension(const QList<QByteArray> &nested)
{
    QByteArray data;
    for (const QByteArray &n : nested)
        data += n;
    return object(kHeaderExtension,
                  QByteArray(16, 'r') + le(6, 2) + le(quint64(data.size()), 4) + data);
}

} // namespace AsfBuilder
