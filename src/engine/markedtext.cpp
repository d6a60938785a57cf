/*
 * Keeps the literal marks lazily. m_literal stays empty and m_marked false until the first literal
 * character arrives. markAllTyped then gives every existing unit a zero byte, and from that point
 * each append adds one byte per unit. Appends from another MarkedText carry its marks across, and
 * equality compares the marks position by position.
 */
#include "engine/markedtext.h"

MarkedText MarkedText::typed(const QString &text)
{
    MarkedText t;
    t.m_text = text;
    return t;
}

MarkedText MarkedText::literal(const QString &text)
{
    MarkedText t;
    t.m_text = text;
    t.m_literal = QByteArray(text.size(), '\1');
    t.m_marked = true;
    return t;
}

bool MarkedText::containsTyped(QChar c) const
{
    if (!m_marked)
        return m_text.contains(c);
    // Only the occurrences of c are visited, and each is checked against its own mark.
    for (qsizetype i = m_text.indexOf(c); i >= 0; i = m_text.indexOf(c, i + 1)) {
        if (!m_literal[i])
            return true;
    }
    return false;
}

void MarkedText::reserve(qsizetype size)
{
    m_text.reserve(size);
    if (m_marked)
        m_literal.reserve(size);
}

void MarkedText::markAllTyped()
{
    // Everything so far was typed, so one zero byte per unit sets up the one-byte-per-unit rule
    // before the caller appends.
    m_literal = QByteArray(m_text.size(), '\0');
    m_marked = true;
}

void MarkedText::append(QChar c, bool literal)
{
    // A literal character in still-unmarked text switches marking on first.
    if (literal && !m_marked)
        markAllTyped();
    m_text.append(c);
    if (m_marked)
        m_literal.append(literal ? '\1' : '\0');
}

void MarkedText::append(QStringView text, bool literal)
{
    if (text.isEmpty())
        return;
    if (literal && !m_marked)
        markAllTyped();
    m_text.append(text);
    if (m_marked)
        m_literal.append(text.size(), literal ? '\1' : '\0');
}

void MarkedText::appendCodePoint(char32_t c, bool literal)
{
    if (QChar::requiresSurrogates(c)) {
        // A code point beyond the basic plane becomes two units, and both get the same mark.
        const QChar pair[2] = {QChar(QChar::highSurrogate(c)), QChar(QChar::lowSurrogate(c))};
        append(QStringView(pair, 2), literal);
    } else {
        append(QChar(char16_t(c)), literal);
    }
}

void MarkedText::append(const MarkedText &other)
{
    append(other, 0, other.size());
}

void MarkedText::append(const MarkedText &other, qsizetype from, qsizetype length)
{
    if (length <= 0)
        return;
    // An unmarked source holds only typed characters, so no marks need copying.
    if (!other.m_marked) {
        append(QStringView(other.m_text).mid(from, length), false);
        return;
    }
    if (!m_marked)
        markAllTyped();
    m_text.append(QStringView(other.m_text).mid(from, length));
    // sliced does not clamp as mid does, so from..from+length must lie within other.
    m_literal.append(QByteArrayView(other.m_literal).sliced(from, length));
}

bool operator==(const MarkedText &a, const MarkedText &b)
{
    if (a.m_text != b.m_text)
        return false;
    // isLiteral is compared rather than m_literal, so an unmarked text equals a marked one whose
    // bytes are all zero.
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.isLiteral(i) != b.isLiteral(i))
            return false;
    }
    return true;
}
