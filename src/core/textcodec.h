#pragma once

#include <QByteArray>
#include <QString>

/// 8-bit text of outside files: UTF-8 when it is valid UTF-8, otherwise the legacy code page
/// (setting `LegacyCodePage`, default "windows-1252"), converted through ICU.
namespace TextCodec {

/// The ICU name of the legacy code page in force.
QString legacyCodePage();
/// Sets the legacy code page by ICU name or Windows number ("windows-1252", "cp932", "932");
/// an unknown name leaves it unchanged and returns false. Call before other threads start.
bool setLegacyCodePage(const QString &name);

/// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool isValidUtf8(const char *bytes, qsizetype size);
inline bool isValidUtf8(const QByteArray &bytes)
{
    return isValidUtf8(bytes.constData(), bytes.size());
}

/// Decodes 8-bit text: UTF-8 when valid, else the legacy code page.
QString decode8Bit(const char *bytes, qsizetype size);
inline QString decode8Bit(const QByteArray &bytes)
{
    return decode8Bit(bytes.constData(), bytes.size());
}

/// Decodes with an ICU converter name; false in ok when the converter does not exist.
QString decodeWith(const char *converter, const char *bytes, qsizetype size, bool *ok = nullptr);

/// Encodes with an ICU converter name. Characters the code page cannot hold become
/// `substitute`; `lossless` tells whether none had to be substituted.
QByteArray encodeWith(const char *converter, QStringView text, char substitute = '#',
                      bool *lossless = nullptr);

/// The ICU converter name for a Windows code page number (1252 -> "windows-1252").
QByteArray converterForCodePage(int codePage);

/// Decodes UTF-16LE bytes (an odd last byte is dropped); lone surrogates are kept.
QString decodeUtf16Le(const char *bytes, qsizetype size);
/// Decodes UTF-16BE bytes (an odd last byte is dropped).
QString decodeUtf16Be(const char *bytes, qsizetype size);
/// Encodes as UTF-16LE without a mark.
QByteArray encodeUtf16Le(QStringView text);
/// Appends text as UTF-16LE to out (for a buffer reused from line to line).
void appendUtf16Le(QByteArray &out, QStringView text);

} // namespace TextCodec
