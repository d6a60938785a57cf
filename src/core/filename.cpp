#include "filename.h"

#include <cstdint>
#include <cstring>

namespace FileName {

namespace {

char *putUtf8(char *out, char32_t cp)
{
    if (cp < 0x80) {
        *out++ = char(cp);
    } else if (cp < 0x800) {
        *out++ = char(0xC0 | (cp >> 6));
        *out++ = char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = char(0xE0 | (cp >> 12));
        *out++ = char(0x80 | ((cp >> 6) & 0x3F));
        *out++ = char(0x80 | (cp & 0x3F));
    } else {
        *out++ = char(0xF0 | (cp >> 18));
        *out++ = char(0x80 | ((cp >> 12) & 0x3F));
        *out++ = char(0x80 | ((cp >> 6) & 0x3F));
        *out++ = char(0x80 | (cp & 0x3F));
    }
    return out;
}

} // namespace

// Both directions write into one buffer of the largest possible size and cut it to length:
// names are converted a million times in a large run, and appending per character costs more
// than the conversion itself.
QString decode(const char *bytes, qsizetype size)
{
    const auto *s = reinterpret_cast<const unsigned char *>(bytes);
    // Plain ASCII, most names, goes through Qt's vectorised widening: checked eight bytes at a
    // time.
    qsizetype ascii = 0;
    for (; ascii + 8 <= size; ascii += 8) {
        std::uint64_t word;
        std::memcpy(&word, s + ascii, sizeof word);
        if (word & 0x8080808080808080u)
            break;
    }
    while (ascii < size && s[ascii] < 0x80)
        ++ascii;
    if (ascii == size)
        return QString::fromLatin1(bytes, size);
    // One byte never gives more than one UTF-16 unit (four give two).
    QString result(size, Qt::Uninitialized);
    char16_t *const begin = reinterpret_cast<char16_t *>(result.data());
    char16_t *out = begin;
    qsizetype i = 0;
    while (i < size) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            *out++ = c;
            ++i;
            continue;
        }
        int len = 0;
        char32_t cp = 0;
        char32_t min = 0;
        if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07, min = 0x10000;
        }
        bool valid = len > 0 && i + len <= size;
        for (int k = 1; valid && k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                valid = false;
            else
                cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, UTF-16 surrogates and values past U+10FFFF are not valid UTF-8.
        if (valid && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            valid = false;
        if (!valid) {
            *out++ = char16_t(0xDC00 + c);
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            *out++ = char16_t(0xD800 + ((cp - 0x10000) >> 10));
            *out++ = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            *out++ = char16_t(cp);
        }
        i += len;
    }
    result.truncate(out - begin);
    return result;
}

QByteArray encode(const QString &name)
{
    const qsizetype n = name.size();
    const char16_t *const s = reinterpret_cast<const char16_t *>(name.constData());
    char16_t all = 0;
    for (qsizetype i = 0; i < n; ++i)
        all |= s[i];
    if (all < 0x80)
        return name.toLatin1(); // plain ASCII, the common case, in Qt's vectorised loop
    // Counted first, so that a name kept as bytes holds no spare room.
    qsizetype bytes = n;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = s[i];
        if (u < 0x80)
            continue;
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            bytes += 2; // four bytes for two units
            ++i;
        } else if (u < 0x800 || (u >= 0xDC80 && u <= 0xDCFF)) {
            bytes += u < 0x800 ? 1 : 0;
        } else {
            bytes += 2;
        }
    }
    QByteArray result(bytes, Qt::Uninitialized);
    char *const begin = result.data();
    char *out = begin;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = s[i];
        if (u < 0x80) {
            *out++ = char(u);
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            out = putUtf8(out, QChar::surrogateToUcs4(u, s[i + 1]));
            ++i;
        } else if (u >= 0xDC80 && u <= 0xDCFF) {
            *out++ = char(u - 0xDC00);
        } else {
            out = putUtf8(out, u);
        }
    }
    result.truncate(out - begin);
    return result;
}

void appendEncoded(QByteArray &to, QStringView name)
{
    const qsizetype n = name.size();
    const char16_t *const s = name.utf16();
    char16_t all = 0;
    for (qsizetype i = 0; i < n; ++i)
        all |= s[i];
    if (all >= 0x80) {
        to.append(encode(name.toString()));
        return;
    }
    const qsizetype at = to.size();
    to.resize(at + n);
    char *const out = to.data() + at;
    for (qsizetype i = 0; i < n; ++i)
        out[i] = char(s[i]);
}

bool hasEscapedBytes(const QString &name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name.at(i).unicode();
        if (u >= 0xDC80 && u <= 0xDCFF && (i == 0 || !name.at(i - 1).isHighSurrogate()))
            return true;
    }
    return false;
}

} // namespace FileName
