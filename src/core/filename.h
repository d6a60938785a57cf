#pragma once

#include <QByteArray>
#include <QString>

/// File names are bytes on Linux. These convert them to UTF-16 and back without losing a
/// byte: a byte that is not part of valid UTF-8 becomes the lone surrogate U+DC80..U+DCFF
/// and turns back into that byte ("surrogate escape").
namespace FileName {

/// Decodes the bytes of a name or path; invalid UTF-8 bytes become U+DC80..U+DCFF.
QString decode(const char *bytes, qsizetype size);
inline QString decode(const QByteArray &bytes)
{
    return decode(bytes.constData(), bytes.size());
}

/// Encodes a name or path back to its bytes; lone surrogates U+DC80..U+DCFF become one byte.
/// Other lone surrogates (never produced by decode) are written as their UTF-8 form.
QByteArray encode(const QString &name);
/// encode() appended to to, which keeps its room: for a buffer reused name after name.
void appendEncoded(QByteArray &to, QStringView name);

/// Whether the name holds escaped bytes, i.e. was not valid UTF-8 on disk.
bool hasEscapedBytes(const QString &name);

} // namespace FileName
