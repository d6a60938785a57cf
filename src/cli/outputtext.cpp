#include "outputtext.h"

#include "core/filename.h"
#include "core/textformat.h"

QByteArray tsvField(const QString &text)
{
    return TextFormat::tsvField(text);
}

/// A JSON string; escaped bytes of names that are not UTF-8 appear as their \udcXX escapes.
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

/// A text for the table: tabs and line breaks shown as escapes.
QString tableText(const QString &text)
{
    QString t = text;
    t.replace(u'\t', QStringLiteral("\\t"));
    t.replace(u'\n', QStringLiteral("\\n"));
    t.replace(u'\r', QStringLiteral("\\r"));
    return t;
}
