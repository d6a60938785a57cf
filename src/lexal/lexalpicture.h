#pragma once

#include "lexal/lexalerror.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace Lexal {

enum class PictureKind { Date, Time };

/// What a picture needs of the moment that an ICU pattern cannot say itself.
struct PictureMoment
{
    int year = 0;               ///< for "y": the year without century or leading zero
    std::u16string amPmInitial; ///< for "t": the first letter of the AM/PM designator
};

/// Translates a Windows date or time picture (d M y g, or h H m s t; text in single quotes,
/// "''" for a quote) into an ICU date pattern; every other character is literal. For time
/// pictures the TIME_* flags drop fields (with the separator before them) or force 24 hours.
std::u16string translatePicture(std::u16string_view picture, PictureKind kind, uint32_t flags,
                                const PictureMoment &moment);

/// The ICU locale name for a Windows locale id: the user's locale for 0, 0x400 and 0x800 ("C"
/// and POSIX mean en_US), nothing for ids ICU does not know.
std::optional<std::string> localeOfId(uint32_t lcid);

/// GetDateFormat / GetTimeFormat of a date serial (days since 30 December 1899). A missing or
/// empty picture takes the locale's format for the flags. Dates out of range or unknown locales
/// give "".
std::u16string formatMoment(PictureKind kind, uint32_t lcid, uint32_t flags, double serial,
                            std::optional<std::u16string_view> picture);

} // namespace Lexal
