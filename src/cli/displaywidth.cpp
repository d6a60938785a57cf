#include "displaywidth.h"

#include <unicode/uchar.h>

namespace {

int codePointWidth(char32_t c)
{
    if (c < 0x20 || (c >= 0x7f && c < 0xa0))
        return 0;
    const int type = u_charType(UChar32(c));
    if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK)
        return 0;
    // Format characters (joiners, direction marks) are invisible; the soft hyphen is drawn.
    if (type == U_FORMAT_CHAR && c != 0xad)
        return 0;
    // Hangul medial vowels and final consonants join the syllable before them.
    if (c >= 0x1160 && c <= 0x11ff)
        return 0;
    const int width = u_getIntPropertyValue(UChar32(c), UCHAR_EAST_ASIAN_WIDTH);
    return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
}

} // namespace

int displayWidth(const QString &text)
{
    int width = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            width += codePointWidth(QChar::surrogateToUcs4(c, text.at(i + 1)));
            ++i;
        } else if (c.isSurrogate()) {
            ++width; // an escaped byte
        } else {
            width += codePointWidth(c.unicode());
        }
    }
    return width;
}
