// Lexal's translation of Windows date and time pictures on any picture (UTF-16LE after two
// bytes of kind and flags): the translation must always be a pattern ICU accepts, and
// formatting through it, with any locale id, must not crash.
#include "lexal/lexalpicture.h"

#include <unicode/smpdtfmt.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const Lexal::PictureKind kind =
        data[0] & 1 ? Lexal::PictureKind::Time : Lexal::PictureKind::Date;
    const uint32_t flags = data[1];
    std::u16string picture;
    for (size_t i = 2; i + 1 < size; i += 2)
        picture += char16_t(data[i] | (data[i + 1] << 8));
    const Lexal::PictureMoment moment{1999, u"A"};
    const std::u16string pattern = Lexal::translatePicture(picture, kind, flags, moment);
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString(pattern.data(), int32_t(pattern.size())),
                                 icu::Locale("en_US"), status);
    if (U_FAILURE(status))
        std::abort(); // a translation ICU cannot read
    const uint32_t lcids[] = {0, 0x409, 0x407, 0x411, 0x7777};
    (void)Lexal::formatMoment(kind, lcids[(data[0] >> 1) % 5], flags, 45356.5 + data[1], picture);
    return 0;
}
