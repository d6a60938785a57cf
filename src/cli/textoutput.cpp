/*
 * Builds command output fields from names: tsvField writes the on-disk bytes with row-breaking
 * characters escaped, and jsonString writes a quoted JSON string built from the UTF-16 units.
 */
#include "textoutput.h"

#include "core/filename.h"

QByteArray tsvField(const QString &text)
{
    QByteArray bytes = FileName::encode(text);
    // Names holding none of the four characters are returned as encoded; escaping backslash too
    // keeps a literal backslash-t apart from an escaped tab.
    if (bytes.contains('\\') || bytes.contains('\t') || bytes.contains('\n') ||
        bytes.contains('\r')) {
        QByteArray out;
        for (char c : std::as_const(bytes)) {
            switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
            }
        }
        return out;
    }
    return bytes;
}

QByteArray jsonString(const QString &text)
{
    QByteArray out = "\"";
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'"' || c == u'\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || (c >= 0xd800 && c <= 0xdfff)) {
            out += QByteArray("\\u") + QByteArray::number(c, 16).rightJustified(4, '0');
        } else {
            out += QString(ch).toUtf8();
        }
    }
    // Pairs of surrogates came through one by one above; that is valid JSON too.
    out += '"';
    return out;
}
