#pragma once

#include <QString>

/// A script failure as data: where it happened and the language's own number and text.
struct ScriptError
{
    /// A script file's path, or "expression" for the evaluated text.
    QString source;
    int line = 0;   ///< 1-based; 0 when the language gives none
    int column = 0; ///< 1-based; 0 when the language gives none
    int number = 0; ///< the language's error number; 0 when it has none
    QString text;
    /// The time limit ended it (a pass evaluates no further row after that).
    bool outOfTime = false;

    /// "SOURCE:LINE:COLUMN: text", leaving out a position the language did not give.
    QString toString() const;
};

/// The source name of an evaluated expression.
inline constexpr char16_t kExpressionSource[] = u"expression";
