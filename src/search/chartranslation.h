#pragma once

#include "engine/markedtext.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

/// Letter translation: every character of a name found in the search list becomes the
/// character at the same position of the replace list (the last one when the replace list is
/// shorter), or is removed when the replace list is empty. Both lists are written with ranges
/// such as "a-z" or "０-９".
class CharTranslation
{
public:
    /// Expands the ranges of a list text ('a-c-e' gives 'abcde'; a '-' at either end is text).
    static QString ExpandCharList(const QString &text);

    /// Builds the search list from its text.
    void setSearch(const QString &text);
    /// Builds the replace list from its text.
    void setReplace(const QString &text);
    /// Drops both lists; translation then leaves every text unchanged.
    void clear();
    /// Whether both lists are built.
    bool isReady() const { return m_search.has_value() && m_replace.has_value(); }

    /// Translates every character of text; text unchanged until both lists are built.
    QString TranslateChars(const QString &text) const;

    /// The new name: the whole name when that changes the extension (from the last '.') at
    /// most in letter case, else the part before the extension with the extension kept as is.
    QString translateName(const QString &name) const;
    /// The same with the characters kept from the name marked literal; those put in from the
    /// replace list stay typed ("?" there is a numbering run).
    MarkedText translateNameMarked(const QString &name) const;

private:
    qsizetype positionOf(char32_t c) const;
    void translate(QStringView text, MarkedText &out) const;

    std::optional<std::u32string> m_search;
    std::optional<std::u32string> m_replace;
    // First position in the search list: a table for the basic plane (shared by copies of the
    // translation, which the preview thread works on) and a map beyond it.
    std::shared_ptr<const std::vector<qint32>> m_basicPosition;
    std::unordered_map<char32_t, size_t> m_position;
};
