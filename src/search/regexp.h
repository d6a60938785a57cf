#pragma once

#include "engine/markedtext.h"

#include <QString>

#include <memory>
#include <string>

/// A regular expression in perl syntax on Unicode code points (Boost.Regex with ICU), with the
/// replace syntax of the new-name language: \0-\9 group references, the case escapes
/// \u \U \l \L \E applied after the replacement, and `?` and the meta-expressions carried
/// through for the numbering and expansion that follow. Copies are cheap and share the compiled
/// expression, so a preview pass can work on its own snapshot while the user edits.
class CRegExp
{
public:
    enum MatchFlag : unsigned {
        MatchDefault = 0,
        MatchNotNull = 1, ///< empty matches do not count
    };

    /// Status of a pattern that compiled.
    static constexpr int StatusOk = 0;
    /// Status when no pattern was ever set.
    static constexpr int StatusEmpty = 17;

    CRegExp();
    CRegExp(const CRegExp &other);
    CRegExp &operator=(const CRegExp &other);
    virtual ~CRegExp();

    /// Compiles the pattern; returns 0 when valid, else the Boost error code. Never throws.
    int SetPattern(const QString &pattern, bool caseInsensitive);
    /// Forgets the expression: nothing matches and Replace returns names unchanged.
    void clear();

    /// The status of the last SetPattern: 0 valid, else the Boost error code.
    int status() const;
    /// Whether an expression compiled and can be used.
    bool isValid() const;
    /// A message for the user when the last pattern did not compile; empty otherwise.
    QString errorMessage() const;
    /// Index (UTF-16) in the pattern where compilation failed; -1 when unknown or valid.
    qsizetype errorPosition() const;
    /// Whether some match of this expression gave up (too complex for a name); reset by
    /// SetPattern.
    bool gaveUp() const;

    /// Stores TranslateFormat(replace) as the format used by Replace.
    void SetFormat(const QString &replace);
    /// The stored format.
    QString format() const;
    /// Turns the program's replace syntax into Boost's perl format syntax.
    virtual QString TranslateFormat(const QString &replace) const;

    /// Whether the expression matches the whole name; false when invalid or it gives up
    /// (then *gaveUp, when given, is set).
    bool MatchWhole(const QString &name, unsigned flags = MatchDefault,
                    bool *gaveUp = nullptr) const;
    /// Whether the expression matches somewhere in the name; false when invalid or it gives up
    /// (then *gaveUp, when given, is set).
    bool SearchAny(const QString &name, unsigned flags = MatchDefault,
                   bool *gaveUp = nullptr) const;
    /// Replaces every match by the format, then applies the case escapes; the name unchanged
    /// when the expression is invalid, nothing matches or the match gives up (then *gaveUp,
    /// when given, is set).
    QString Replace(const QString &name, unsigned flags = MatchDefault,
                    bool *gaveUp = nullptr) const;
    /// The same with the text that comes from the name (between and around the matches,
    /// groups, the whole match) marked literal.
    MarkedText ReplaceMarked(const QString &name, unsigned flags = MatchDefault,
                             bool *gaveUp = nullptr) const;

private:
    struct Expression;

    std::shared_ptr<const Expression> m_expression;
    QString m_strFormat;
    std::u32string m_format;
};
