#pragma once

#include "engine/markedtext.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <string>
#include <vector>

/// A wildcard search pattern: `*` takes any run of characters (lazily, leftmost shortest
/// split first), a run of `?` takes exactly that many characters; every `*` and every `?` run
/// yields one capture, numbered from 1 in pattern order. The whole name must match.
class Wildcard
{
public:
    /// Parses the pattern; every text is a valid pattern.
    explicit Wildcard(const QString &pattern = QString());

    /// The pattern as given.
    const QString &pattern() const { return m_pattern; }

    /// Whether the pattern matches the whole name; fills captures (when given) on success.
    bool match(const QString &name, QStringList *captures, bool caseInsensitive = true) const;

    /// The new name built from the replace expression and the captures; empty on no match.
    QString replace(const QString &replace, const QString &name, bool caseInsensitive = true) const;
    /// The same with the captures and \0 (text of the name) marked literal.
    MarkedText replaceMarked(const QString &replace, const QString &name,
                             bool caseInsensitive = true) const;

private:
    struct Token
    {
        enum class Kind { Literal, AnyRun, Star } kind;
        char32_t literal = 0;
        char32_t upper = 0; // literal upper-cased, for case-insensitive comparison
        size_t length = 0;  // characters of an AnyRun
    };

    // Capture bounds in UTF-16 units of the name: start and end of each capture in turn.
    using Bounds = std::vector<qsizetype>;
    bool matchBounds(QStringView name, Bounds *bounds, bool caseInsensitive) const;
    // name is upper-cased already when caseInsensitive.
    bool matchLinear(const std::u32string &name, std::vector<size_t> *bounds,
                     bool caseInsensitive) const;
    bool matchTable(const std::u32string &name, std::vector<size_t> *bounds,
                    bool caseInsensitive) const;

    QString m_pattern;
    std::vector<Token> m_tokens;
    size_t m_fixedLength = 0; // characters every match needs for literals and `?`
    bool m_innerStar = false; // a `*` before the last token: splits must be searched
};

/// Whether the wildcard pattern matches the whole name; fills captures on success.
bool WildcardMatch(const QString &pattern, const QString &name, QStringList *captures,
                   bool caseInsensitive = true);

/// The new name for name by pattern and (prepared) replace; empty when the pattern fails.
QString WildcardReplace(const QString &pattern, const QString &replace, const QString &name,
                        bool caseInsensitive = true);
