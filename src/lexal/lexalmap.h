#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Lexal {

/// LCMapString: case, width, kana and Chinese mappings, byte reversal and sort keys, with the
/// library's proper case (lower and upper bits together). Unknown locales or flag combinations
/// that cannot be mapped give "".
std::u16string mapString(uint32_t lcid, uint32_t flags, std::u16string_view source);

/// The mapping flags for StrConv's conversion bits; undefined bits are dropped.
uint32_t mappingFlagsOf(uint32_t conversion);

} // namespace Lexal
