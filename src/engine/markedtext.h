#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

/// A new name under construction: the text of a rule with every character either typed (it
/// comes from the replace expression; its meta-expressions, "?" runs and "*" are expanded) or
/// literal (copied from a current name or made by an expansion; it stands as it is). Linux
/// names may hold "?", "*", "\" and "%", so only typed characters are ever read as syntax.
/// Copies are cheap (implicit sharing).
class MarkedText
{
public:
    MarkedText() = default;

    /// Text whose characters are all typed.
    static MarkedText typed(const QString &text);
    /// Text whose characters are all literal.
    static MarkedText literal(const QString &text);

    /// The characters, without their marks.
    const QString &text() const { return m_text; }
    qsizetype size() const { return m_text.size(); }
    bool isEmpty() const { return m_text.isEmpty(); }
    QChar at(qsizetype i) const { return m_text[i]; }
    /// Whether the character at i was copied from a name or made by an expansion.
    bool isLiteral(qsizetype i) const { return m_marked && m_literal[i]; }
    /// Whether the character at i is c and typed.
    bool isTyped(qsizetype i, QChar c) const { return m_text[i] == c && !isLiteral(i); }
    /// Whether some typed character is c.
    bool containsTyped(QChar c) const;
    /// Whether some character is literal.
    bool hasLiteral() const { return m_marked && m_literal.contains('\1'); }

    void reserve(qsizetype size);
    void append(QChar c, bool literal);
    void append(QStringView text, bool literal);
    void append(const MarkedText &other);
    /// Appends one code point (a surrogate pair beyond the basic plane).
    void appendCodePoint(char32_t c, bool literal);
    void appendTyped(QStringView text) { append(text, false); }
    void appendLiteral(QStringView text) { append(text, true); }
    /// Appends the characters from..from+length of other with their marks.
    void append(const MarkedText &other, qsizetype from, qsizetype length);

    friend bool operator==(const MarkedText &a, const MarkedText &b);

private:
    void markAllTyped();

    QString m_text;
    QByteArray m_literal;  // with m_marked, one byte per UTF-16 unit: 1 = literal
    bool m_marked = false; // false while every character is typed
};
