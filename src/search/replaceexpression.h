#pragma once

#include "engine/markedtext.h"

#include <QString>

/// The parts of the replace expression that both pattern engines share: the preparation that
/// protects the new-name meta-expressions, and the case escapes \u \U \l \L \E.

/// The meta-expressions of the new-name language, which the pattern engines carry through.
inline constexpr char MetaExpressionPattern[] = "\\\\([PtefF:;]|#?[aAbBcdHIjmMpSwxXyYzZ])";

/// Doubles the backslash of every new-name meta-expression so the engines emit it as one.
QString PrepareReplace(const QString &rawReplace);

/// Applies \u \l (next character) and \U \L \E (until \E) and drops them; other escapes stay.
QString ApplyCaseEscapes(const QString &text);
/// The same on marked text: only typed escapes count, literal characters change case but stay
/// literal.
MarkedText ApplyCaseEscapes(const MarkedText &text);
