/*
 * Maps a language name to its script-file extension and reads a script file into text, choosing
 * the decoding from a byte-order mark, then from UTF-8 validity, then falling back to Latin-1.
 */
#include "scriptfile.h"

#include <QFile>
#include <QStringDecoder>

namespace ScriptFile {

QString extension(const QString &language)
{
    if (language.compare(u"VBScript", Qt::CaseInsensitive) == 0)
        return QStringLiteral(".vbs");
    if (language.compare(u"JScript", Qt::CaseInsensitive) == 0)
        return QStringLiteral(".js");
    return {};
}

Result<QString, ScriptError> read(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return QString();
    // The limit, 16 << 20 bytes, is checked on the opened file, so an unreadable file reports the
    // open error before any size test.
    constexpr qint64 kMaxBytes = qint64(16) << 20;
    if (!file.open(QIODevice::ReadOnly))
        return ScriptError{path, 0, 0, 0,
                           QStringLiteral("cannot read: %1").arg(file.errorString())};
    if (file.size() > kMaxBytes)
        return ScriptError{path, 0, 0, 0, QStringLiteral("the file is larger than 16 MiB")};
    const QByteArray bytes = file.readAll();
    // Each mark's bytes are cut off before decoding, so the text never starts with a
    // byte-order-mark character.
    if (bytes.startsWith("\xff\xfe")) {
        QStringDecoder d(QStringDecoder::Utf16LE);
        return QString(d(bytes.mid(2)));
    }
    if (bytes.startsWith("\xfe\xff")) {
        QStringDecoder d(QStringDecoder::Utf16BE);
        return QString(d(bytes.mid(2)));
    }
    if (bytes.startsWith("\xef\xbb\xbf"))
        return QString::fromUtf8(bytes.mid(3));
    // Without a mark, the bytes are decoded as UTF-8 and the result is kept only if the decoder
    // met no invalid sequence. Otherwise every byte maps to one Latin-1 character, a step that
    // cannot fail.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder legacy(QStringDecoder::Latin1); // the system's only 8-bit fallback here
    return QString(legacy(bytes));
}

} // namespace ScriptFile
