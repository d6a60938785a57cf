/*
 * Converts between QString and the byte encodings of outside files, through ICU and through
 * hand-written UTF-8 checking and UTF-16 byte swapping. The legacy converter name lives in one
 * mutex-guarded global, read by decode8Bit and legacyCodePage and replaced by setLegacyCodePage.
 * Conversions take their converter from a per-thread cache keyed by name, so a caller going line
 * after line with one code page opens it once. encodeWith changes the cached converter's callback
 * for its own loop and puts the substitute callback back before returning.
 */
#include "textcodec.h"

#include <QSysInfo>
#include <QtEndian>

#include <unicode/ucnv.h>

#include <cstring>
#include <limits>
#include <mutex>

namespace TextCodec {

namespace {

std::mutex g_mutex;                   // guards g_legacy
QByteArray g_legacy = "windows-1252"; // ICU name of the legacy code page

// Opens and closes a converter only to learn whether ICU accepts the name, aliases included.
bool converterExists(const char *name)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter *conv = ucnv_open(name, &status);
    if (U_FAILURE(status))
        return false;
    ucnv_close(conv);
    return true;
}

/// The converter last used on this thread, kept open: opening one per line is costly.
class CachedConverter
{
public:
    ~CachedConverter()
    {
        if (m_converter)
            ucnv_close(m_converter);
    }
    // The same name reuses the open converter after ucnv_reset, which drops state left by the
    // previous conversion. A new name is opened before the old one is closed, so a failed open
    // returns null yet leaves the old converter cached.
    UConverter *get(const char *name)
    {
        if (m_converter && m_name == name) {
            ucnv_reset(m_converter);
            return m_converter;
        }
        UErrorCode status = U_ZERO_ERROR;
        UConverter *converter = ucnv_open(name, &status);
        if (U_FAILURE(status))
            return nullptr;
        if (m_converter)
            ucnv_close(m_converter);
        m_converter = converter;
        m_name = name;
        return m_converter;
    }

private:
    QByteArray m_name;
    UConverter *m_converter = nullptr;
};

UConverter *converterFor(const char *name)
{
    // thread_local gives each thread its own converter, since one UConverter must not serve two
    // threads at once; it is closed when the thread ends.
    thread_local CachedConverter cache;
    return cache.get(name);
}

} // namespace

QString legacyCodePage()
{
    // Returns a copy made under the lock, so a concurrent set cannot change it midway.
    std::lock_guard lock(g_mutex);
    return QString::fromLatin1(g_legacy);
}

bool setLegacyCodePage(const QString &name)
{
    const QString trimmed = name.trimmed();
    bool isNumber = false;
    const int number = trimmed.toInt(&isNumber);
    // A number goes through converterForCodePage and anything else is taken as an ICU name.
    // Example: " 932 " trims to 932 and becomes "windows-31j"; "0" or "-1" give an empty name and
    // return false.
    const QByteArray converter = isNumber ? converterForCodePage(number) : trimmed.toLatin1();
    if (converter.isEmpty() || !converterExists(converter.constData()))
        return false;
    std::lock_guard lock(g_mutex);
    g_legacy = converter;
    return true;
}

bool isValidUtf8(const char *bytes, qsizetype size)
{
    const auto *s = reinterpret_cast<const unsigned char *>(bytes);
    qsizetype i = 0;
    while (i < size) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The lead byte sets the sequence length, its payload bits and the smallest code point
        // that length may encode; bytes 80 to BF and F8 to FF cannot lead.
        int len = 0;
        char32_t cp = 0;
        char32_t min = 0;
        if ((c & 0xE0) == 0xC0)
            len = 2, cp = c & 0x1F, min = 0x80;
        else if ((c & 0xF0) == 0xE0)
            len = 3, cp = c & 0x0F, min = 0x800;
        else if ((c & 0xF8) == 0xF0)
            len = 4, cp = c & 0x07, min = 0x10000;
        else
            return false;
        // A sequence cut off by the end of the buffer fails instead of reading past it.
        if (i + len > size)
            return false;
        for (int k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, values above U+10FFFF and surrogates fail. Examples: C0 80 decodes to 0,
        // below 0x80; ED A0 80 decodes to U+D800; F4 90 80 80 decodes to 0x110000.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

QString decode8Bit(const char *bytes, qsizetype size)
{
    if (isValidUtf8(bytes, size))
        return QString::fromUtf8(bytes, size);
    // The name is copied under the lock and used outside it, so the lock is held only briefly.
    QByteArray converter;
    {
        std::lock_guard lock(g_mutex);
        converter = g_legacy;
    }
    bool ok = false;
    QString text = decodeWith(converter.constData(), bytes, size, &ok);
    // When the legacy converter cannot be used, Latin-1 maps each byte to one character, so no
    // byte is dropped.
    return ok ? text : QString::fromLatin1(bytes, size);
}

QString decodeWith(const char *converter, const char *bytes, qsizetype size, bool *ok)
{
    if (ok)
        *ok = false;
    // out holds size * 2 + 1 units and ICU takes int32 lengths; larger input returns empty with ok
    // false.
    if (size > std::numeric_limits<int32_t>::max() / 4)
        return {};
    UConverter *conv = converterFor(converter);
    if (!conv)
        return {};
    // A code page never needs more than two UTF-16 units per byte.
    QString out(size * 2 + 1, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucnv_toUChars(conv, reinterpret_cast<UChar *>(out.data()),
                                         int32_t(out.size()), bytes, int32_t(size), &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING)
        return {};
    // length counts the units written; truncating drops the unused room.
    out.truncate(length);
    if (ok)
        *ok = true;
    return out;
}

QByteArray encodeWith(const char *converter, QStringView text, char substitute, bool *lossless)
{
    if (lossless)
        *lossless = true;
    UConverter *conv = converterFor(converter);
    // Without a converter the text goes out as UTF-8 and lossless reports false.
    if (!conv) {
        if (lossless)
            *lossless = false;
        return text.toUtf8();
    }
    QByteArray out;
    out.reserve(text.size());
    const UChar *source = reinterpret_cast<const UChar *>(text.utf16());
    const UChar *sourceEnd = source + text.size();
    char buffer[4096];
    // Convert with the stop callback so that each unmappable character can be counted and
    // replaced by the substitute byte; ICU steps over it, and the loop goes on after it.
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setFromUCallBack(conv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    qsizetype errors = 0;
    while (true) {
        char *target = buffer;
        status = U_ZERO_ERROR;
        ucnv_fromUnicode(conv, &target, buffer + sizeof buffer, &source, sourceEnd, nullptr, true,
                         &status);
        out.append(buffer, target - buffer);
        // The full buffer has been appended; the next call resumes from where source stopped.
        if (status == U_BUFFER_OVERFLOW_ERROR)
            continue;
        // Each unmappable character costs one substitute byte, and the converter is reset before
        // going on. The count is capped at text.size(), which bounds the retries.
        if ((status == U_INVALID_CHAR_FOUND || status == U_ILLEGAL_CHAR_FOUND ||
             status == U_TRUNCATED_CHAR_FOUND) &&
            ++errors <= text.size()) {
            out.append(substitute);
            if (lossless)
                *lossless = false;
            ucnv_reset(conv);
            continue;
        }
        break;
    }
    // Leave the cached converter with its usual callback.
    status = U_ZERO_ERROR;
    ucnv_setFromUCallBack(conv, UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr,
                          &status);
    return out;
}

QByteArray converterForCodePage(int codePage)
{
    switch (codePage) {
    case 65001:
        return "UTF-8";
    case 1200:
        return "UTF-16LE";
    case 1201:
        return "UTF-16BE";
    case 932:
        return "windows-31j";
    case 936:
        return "windows-936";
    case 949:
        return "windows-949";
    case 950:
        return "windows-950";
    case 10000:
        return "macintosh"; // ICU knows no "cp10000"
    default:
        break;
    }
    // 1250 to 1258 have ICU names "windows-N"; any other positive number tries "cpN", so 437 gives
    // "cp437". Zero and negatives, -1 included, give an empty name.
    if (codePage >= 1250 && codePage <= 1258)
        return "windows-" + QByteArray::number(codePage);
    if (codePage > 0)
        return "cp" + QByteArray::number(codePage);
    return {};
}

QString decodeUtf16Le(const char *bytes, qsizetype size)
{
    // In one call: a copy on little-endian machines.
    QString out(size / 2, Qt::Uninitialized);
    // size / 2 units drop an odd last byte, so 5 bytes give 2 characters; the conversion is
    // skipped for an empty result.
    if (!out.isEmpty())
        qFromLittleEndian<char16_t>(bytes, out.size(), out.data());
    return out;
}

QString decodeUtf16Be(const char *bytes, qsizetype size)
{
    QString out(size / 2, Qt::Uninitialized);
    if (!out.isEmpty())
        qFromBigEndian<char16_t>(bytes, out.size(), out.data());
    return out;
}

QByteArray encodeUtf16Le(QStringView text)
{
    QByteArray out;
    appendUtf16Le(out, text);
    return out;
}

void appendUtf16Le(QByteArray &out, QStringView text)
{
    // The buffer first grows by two bytes per unit, and the units are written behind its old
    // contents.
    const qsizetype at = out.size();
    out.resize(at + text.size() * 2);
    char *d = out.data() + at;
    // if constexpr picks the branch at compile time: a straight copy on little-endian hosts, a
    // per-unit byte swap otherwise.
    if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        // An empty view may carry a null pointer, which memcpy must never get.
        if (!text.isEmpty())
            std::memcpy(d, text.utf16(), size_t(text.size()) * 2);
        return;
    }
    for (qsizetype i = 0; i < text.size(); ++i)
        qToLittleEndian<char16_t>(text[i].unicode(), d + 2 * i);
}

} // namespace TextCodec
