#pragma once

#include "lexal/lexal.h"
#include "lexal/lexalerror.h"

#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace Lexal {

/// A member's value: a constant's integer or a method's text.
struct Reply
{
    bool isText = false;
    int32_t integer = 0;
    std::u16string text;
};

/// The dispatch id of a member named without regard to case, or -1.
int idOfName(std::u16string_view name, bool *isProperty);
/// The member name of a dispatch id, or nullptr.
const char *nameOf(int dispid);
/// Calls the member with the script's arguments.
[[nodiscard]] std::variant<Reply, Failure> invoke(int dispid, std::span<const LexalValue> args);

} // namespace Lexal
