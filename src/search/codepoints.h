#pragma once

#include <QString>
#include <QStringView>

#include <string>
#include <string_view>

/// Names are matched and rewritten by code point. Lone surrogates (the escaped bytes of names
/// that are not valid UTF-8) stay single code points, so every conversion here round-trips.
namespace CodePoints {

/// Splits UTF-16 into code points; a lone surrogate becomes a code point of its own.
std::u32string fromString(QStringView text);
/// fromString into out (replacing its content), so callers can reuse one buffer.
void fromString(QStringView text, std::u32string &out);

/// Joins code points back into UTF-16; the inverse of fromString.
QString toString(std::u32string_view text);

/// Simple (one to one) Unicode upper-case mapping.
char32_t toUpper(char32_t c);

/// Simple (one to one) Unicode lower-case mapping.
char32_t toLower(char32_t c);

} // namespace CodePoints
