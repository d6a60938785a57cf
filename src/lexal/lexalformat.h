#pragma once

#include "lexal/lexal.h"
#include "lexal/lexalerror.h"

#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace Lexal {

/// The widest width or precision a conversion may ask for.
inline constexpr int kMaxWidth = 4096;
/// The longest text sprintf makes.
inline constexpr size_t kMaxOutput = size_t(16) << 20;

/// printf formatting of script values, checked: each conversion takes the next argument of a
/// fitting kind (arrays are flattened; dates, currency, objects and empty values are skipped, as
/// the packing of a C argument list would skip them). Anything C leaves undefined is a Failure
/// naming the conversion, never text.
[[nodiscard]] std::variant<std::u16string, Failure> format(std::u16string_view format,
                                                           std::span<const LexalValue> args);

} // namespace Lexal
