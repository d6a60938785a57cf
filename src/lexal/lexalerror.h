#pragma once

#include <string>

namespace Lexal {

/// A script error a member raises: the number scripts see and its message (UTF-16).
struct Failure
{
    int number = 0;
    std::u16string text;
};

std::u16string fromUtf8(const char *text);

} // namespace Lexal
