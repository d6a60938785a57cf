/*
 * Converts between UTF-16 and code points so names can be handled one character at a time, and
 * wraps ICU's one-to-one case mappings.
 */
#include "search/codepoints.h"

#include <unicode/uchar.h>

namespace CodePoints {

void fromString(QStringView text, std::u32string &out)
{
    out.clear();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text[i].unicode();
        // Only a high surrogate followed by a low one is joined. A lone surrogate is pushed as its
        // own value, which toString writes back unchanged.
        if (QChar::isHighSurrogate(unit) && i + 1 < size && text[i + 1].isLowSurrogate()) {
            out.push_back(QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            ++i;
        } else {
            out.push_back(unit);
        }
    }
}

std::u32string fromString(QStringView text)
{
    std::u32string result;
    result.reserve(size_t(text.size()));
    fromString(text, result);
    return result;
}

QString toString(std::u32string_view text)
{
    QString result;
    result.reserve(qsizetype(text.size()));
    for (const char32_t c : text) {
        // Code points above 0xFFFF become a surrogate pair; everything else, lone surrogates
        // included, is one unit.
        if (QChar::requiresSurrogates(c)) {
            result.append(QChar(QChar::highSurrogate(c)));
            result.append(QChar(QChar::lowSurrogate(c)));
        } else {
            result.append(QChar(char16_t(c)));
        }
    }
    return result;
}

char32_t toUpper(char32_t c)
{
    // u_toupper returns one code point, so a character whose upper case is several, such as 'ß',
    // stays unchanged.
    return char32_t(u_toupper(UChar32(c)));
}

char32_t toLower(char32_t c)
{
    return char32_t(u_tolower(UChar32(c)));
}

} // namespace CodePoints
