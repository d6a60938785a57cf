#include "search/wildcard.h"

#include "search/codepoints.h"
#include "search/replaceexpression.h"

Wildcard::Wildcard(const QString &pattern)
    : m_pattern(pattern)
{
    const std::u32string text = CodePoints::fromString(pattern);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == U'*') {
            m_tokens.push_back({Token::Kind::Star, 0, 0});
        } else if (text[i] == U'?') {
            size_t run = 1;
            while (i + 1 < text.size() && text[i + 1] == U'?') {
                ++run;
                ++i;
            }
            m_tokens.push_back({Token::Kind::AnyRun, 0, run});
            m_fixedLength += run;
        } else {
            m_tokens.push_back({Token::Kind::Literal, text[i], 1});
            ++m_fixedLength;
        }
    }
}

// The rule is the plain recursive walk (a `*` tries its splits shortest first, the first
// split whose rest matches wins), but the recursion is exponential in the number of `*` on a
// name that almost matches. A table of which pattern suffix matches which name suffix gives
// the same first split in time pattern x name.
bool Wildcard::matchCodePoints(const std::u32string &name, std::vector<size_t> *bounds,
                               bool caseInsensitive) const
{
    const size_t tokens = m_tokens.size();
    const size_t length = name.size();
    if (length < m_fixedLength)
        return false;
    const size_t width = length + 1;
    std::vector<char> ok((tokens + 1) * width, 0);
    auto at = [&](size_t t, size_t i) -> char & { return ok[t * width + i]; };
    at(tokens, length) = 1;
    for (size_t t = tokens; t-- > 0;) {
        const Token &token = m_tokens[t];
        const bool last = t + 1 == tokens;
        switch (token.kind) {
        case Token::Kind::Literal:
            for (size_t i = 0; i < length; ++i) {
                const char32_t c = name[i];
                const bool equal =
                    caseInsensitive ? CodePoints::toUpper(c) == CodePoints::toUpper(token.literal)
                                    : c == token.literal;
                at(t, i) = equal && at(t + 1, i + 1);
            }
            break;
        case Token::Kind::AnyRun:
            for (size_t i = 0; i + token.length <= length; ++i) {
                const bool endsAfterRun = i + token.length == length;
                at(t, i) = !(endsAfterRun && !last) && at(t + 1, i + token.length);
            }
            break;
        case Token::Kind::Star:
            if (last) {
                for (size_t i = 0; i <= length; ++i)
                    at(t, i) = 1;
            } else {
                char any = 0;
                for (size_t i = length; i-- > 0;) {
                    any = any || at(t + 1, i);
                    at(t, i) = any;
                }
            }
            break;
        }
    }
    if (!at(0, 0))
        return false;
    if (!bounds)
        return true;
    size_t i = 0;
    for (size_t t = 0; t < tokens; ++t) {
        const Token &token = m_tokens[t];
        switch (token.kind) {
        case Token::Kind::Literal:
            ++i;
            break;
        case Token::Kind::AnyRun:
            bounds->push_back(i);
            i += token.length;
            bounds->push_back(i);
            break;
        case Token::Kind::Star: {
            bounds->push_back(i);
            if (t + 1 == tokens) {
                i = length;
            } else {
                while (!at(t + 1, i))
                    ++i;
            }
            bounds->push_back(i);
            break;
        }
        }
    }
    return true;
}

bool Wildcard::match(const QString &name, QStringList *captures, bool caseInsensitive) const
{
    const std::u32string text = CodePoints::fromString(name);
    std::vector<size_t> bounds;
    if (!matchCodePoints(text, captures ? &bounds : nullptr, caseInsensitive))
        return false;
    if (captures) {
        captures->clear();
        for (size_t b = 0; b + 1 < bounds.size(); b += 2) {
            const std::u32string_view part(text.data() + bounds[b], bounds[b + 1] - bounds[b]);
            captures->append(CodePoints::toString(part));
        }
    }
    return true;
}

QString Wildcard::replace(const QString &replace, const QString &name, bool caseInsensitive) const
{
    QStringList captures;
    if (!match(name, &captures, caseInsensitive))
        return QString();
    QString result;
    result.reserve(replace.size() + name.size());
    const qsizetype size = replace.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = replace[i];
        if (c != QLatin1Char('\\')) {
            result.append(c);
            continue;
        }
        if (i + 1 == size) {
            result.append(c);
            break;
        }
        const QChar next = replace[++i];
        if (next == QLatin1Char('0')) {
            result.append(name);
        } else if (next >= QLatin1Char('1') && next <= QLatin1Char('9')) {
            const int group = next.unicode() - '0';
            if (group <= captures.size())
                result.append(captures[group - 1]);
            else
                result.append(next);
        } else if (next == QLatin1Char('l') || next == QLatin1Char('L') ||
                   next == QLatin1Char('u') || next == QLatin1Char('U') ||
                   next == QLatin1Char('E')) {
            result.append(c);
            result.append(next);
        } else {
            result.append(next);
        }
    }
    if (result.contains(QLatin1Char('\\')))
        result = ApplyCaseEscapes(result);
    return result;
}

bool WildcardMatch(const QString &pattern, const QString &name, QStringList *captures,
                   bool caseInsensitive)
{
    return Wildcard(pattern).match(name, captures, caseInsensitive);
}

QString WildcardReplace(const QString &pattern, const QString &replace, const QString &name,
                        bool caseInsensitive)
{
    return Wildcard(pattern).replace(replace, name, caseInsensitive);
}
