/*
 * Matches file names against `*` and `?` patterns and builds new names from what they capture. The
 * constructor turns the pattern into literal, `?`-run and `*` tokens. matchBounds converts the
 * name to code points and upper-cases it when asked. It then uses matchLinear when no `*` stands
 * before the last token and matchTable otherwise, and maps the capture bounds back to UTF-16
 * positions. match cuts those bounds into capture strings, and replaceMarked fills `\0` to `\9` of
 * a replace text from them before ApplyCaseEscapes runs. Working buffers are per thread and reused
 * between calls.
 */
#include "search/wildcard.h"

#include "search/codepoints.h"
#include "search/replaceexpression.h"

namespace {

// Per-thread scratch space: names are matched by the hundred thousand, on the search thread and
// the preview thread at once.
struct Scratch
{
    // The name as code points, upper-cased when matching ignores case.
    std::u32string name;
    // Capture bounds in code-point positions, start and end in turn.
    std::vector<size_t> bounds;
    // matchTable's (tokens + 1) x (length + 1) flags, reassigned on each call.
    std::vector<char> table;
};

Scratch &scratch()
{
    // One instance per thread, created on its first use there.
    thread_local Scratch s;
    return s;
}

} // namespace

Wildcard::Wildcard(const QString &pattern)
    : m_pattern(pattern)
{
    const std::u32string text = CodePoints::fromString(pattern);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == U'*') {
            m_tokens.push_back({Token::Kind::Star, 0, 0, 0});
        } else if (text[i] == U'?') {
            size_t run = 1;
            while (i + 1 < text.size() && text[i + 1] == U'?') {
                ++run;
                ++i;
            }
            m_tokens.push_back({Token::Kind::AnyRun, 0, 0, run});
            m_fixedLength += run;
        } else {
            // Both forms are stored so a case-insensitive match compares against the already
            // upper-cased name with no mapping per call.
            m_tokens.push_back({Token::Kind::Literal, text[i], CodePoints::toUpper(text[i]), 1});
            ++m_fixedLength;
        }
    }
    // The last token is left out because a final `*` just takes the rest: "abc*" stays linear,
    // "*.txt" needs the table.
    for (size_t t = 0; t + 1 < m_tokens.size(); ++t)
        m_innerStar = m_innerStar || m_tokens[t].kind == Token::Kind::Star;
}

// Without an inner `*` every token takes a fixed number of characters (a last `*` the rest).
bool Wildcard::matchLinear(const std::u32string &name, std::vector<size_t> *bounds,
                           bool caseInsensitive) const
{
    const size_t length = name.size();
    size_t i = 0;
    for (size_t t = 0; t < m_tokens.size(); ++t) {
        const Token &token = m_tokens[t];
        const bool last = t + 1 == m_tokens.size();
        switch (token.kind) {
        case Token::Kind::Literal:
            // The i == length test keeps a literal from reading past the end of the name.
            if (i == length || name[i] != (caseInsensitive ? token.upper : token.literal))
                return false;
            ++i;
            break;
        case Token::Kind::AnyRun:
            // The name may not end inside the run, nor right after it while pattern follows.
            if (i + token.length > length || (i + token.length == length && !last))
                return false;
            if (bounds) {
                bounds->push_back(i);
                bounds->push_back(i + token.length);
            }
            i += token.length;
            break;
        case Token::Kind::Star:
            // Here a `*` can only be the last token, so it captures from i to the end.
            if (bounds) {
                bounds->push_back(i);
                bounds->push_back(length);
            }
            i = length;
            break;
        }
    }
    // Name left over after the last literal or `?` fails: pattern "a" against "ab" stops at i = 1
    // of 2.
    return i == length;
}

// The rule is the plain recursive walk (a `*` tries its splits shortest first, the first
// split whose rest matches wins), but the recursion is exponential in the number of `*` on a
// name that almost matches. A table of which pattern suffix matches which name suffix gives
// the same first split in time pattern x name.
bool Wildcard::matchTable(const std::u32string &name, std::vector<size_t> *bounds,
                          bool caseInsensitive) const
{
    const size_t tokens = m_tokens.size();
    const size_t length = name.size();
    const size_t width = length + 1;
    std::vector<char> &ok = scratch().table;
    // at(t, i) is set when tokens t onward match the name from i on; row `tokens` is the empty
    // pattern, which matches only the empty suffix.
    ok.assign((tokens + 1) * width, 0);
    auto at = [&](size_t t, size_t i) -> char & { return ok[t * width + i]; };
    at(tokens, length) = 1;
    for (size_t t = tokens; t-- > 0;) {
        const Token &token = m_tokens[t];
        const bool last = t + 1 == tokens;
        switch (token.kind) {
        case Token::Kind::Literal: {
            const char32_t key = caseInsensitive ? token.upper : token.literal;
            // at(t, length) stays 0 because a literal needs one character.
            for (size_t i = 0; i < length; ++i)
                at(t, i) = at(t + 1, i + 1) && name[i] == key;
            break;
        }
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
                // A `*` before other tokens takes the name from i up to some j below the length.
                // at(t, i) is thus whether any at(t + 1, j) with i <= j < length holds, and the
                // running `any` from the right gives each in one step.
                char any = 0;
                for (size_t i = length; i-- > 0;) {
                    any = any || at(t + 1, i);
                    at(t, i) = any;
                }
            }
            break;
        }
    }
    // Rows are filled from the last token back, so row 0 at position 0 answers for the whole
    // pattern and name.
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
                // This stops because at(t, i) held for the current i, so some j >= i has at(t + 1,
                // j). The first such j is the shortest split. For "*_?" on "abc_d", the star stops
                // at 3 and the captures are "abc" and "d".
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

bool Wildcard::matchBounds(QStringView name, Bounds *bounds, bool caseInsensitive) const
{
    // A lone `*` matches everything, so the name is not converted; its bound is the whole name in
    // UTF-16 units.
    if (m_tokens.size() == 1 && m_tokens.front().kind == Token::Kind::Star) {
        if (bounds)
            *bounds = {0, name.size()};
        return true;
    }
    Scratch &s = scratch();
    s.name.clear();
    const qsizetype size = name.size();
    bool pairs = false;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = name[i].unicode();
        // A surrogate without its partner is kept as a code point of its own, so every UTF-16 unit
        // still lands in exactly one code point.
        if (QChar::isHighSurrogate(unit) && i + 1 < size && name[i + 1].isLowSurrogate()) {
            s.name.push_back(QChar::surrogateToUcs4(unit, name[i + 1].unicode()));
            pairs = true;
            ++i;
        } else {
            s.name.push_back(unit);
        }
    }
    // A name with fewer code points than the literals and `?` need is rejected before any
    // matching.
    if (s.name.size() < m_fixedLength)
        return false;
    if (caseInsensitive) {
        // Simple case mapping keeps one code point per code point, so positions stay.
        for (char32_t &c : s.name)
            c = CodePoints::toUpper(c);
    }
    s.bounds.clear();
    std::vector<size_t> *points = bounds ? &s.bounds : nullptr;
    const bool matched = m_innerStar ? matchTable(s.name, points, caseInsensitive)
                                     : matchLinear(s.name, points, caseInsensitive);
    if (!matched || !bounds)
        return matched;
    bounds->clear();
    // Without surrogate pairs, code-point positions already equal UTF-16 positions.
    if (!pairs) {
        bounds->assign(s.bounds.begin(), s.bounds.end());
        return true;
    }
    // Code-point positions back to UTF-16 positions.
    std::vector<qsizetype> offset;
    offset.reserve(s.name.size() + 1);
    // offset[k] is the UTF-16 index of the k-th code point. "a😀b" has units a, high, low, b and
    // offsets 0, 1, 3, then 4, so a capture [1, 2) of the emoji becomes [1, 3).
    for (qsizetype i = 0; i < size; ++i) {
        offset.push_back(i);
        if (name[i].isHighSurrogate() && i + 1 < size && name[i + 1].isLowSurrogate())
            ++i;
    }
    offset.push_back(size);
    for (const size_t b : s.bounds)
        bounds->push_back(offset[b]);
    return true;
}

bool Wildcard::match(const QString &name, QStringList *captures, bool caseInsensitive) const
{
    if (!captures)
        return matchBounds(name, nullptr, caseInsensitive);
    Bounds bounds;
    if (!matchBounds(name, &bounds, caseInsensitive))
        return false;
    captures->clear();
    for (size_t b = 0; b + 1 < bounds.size(); b += 2)
        captures->append(name.mid(bounds[b], bounds[b + 1] - bounds[b]));
    return true;
}

QString Wildcard::replace(const QString &replace, const QString &name, bool caseInsensitive) const
{
    return replaceMarked(replace, name, caseInsensitive).text();
}

MarkedText Wildcard::replaceMarked(const QString &replace, const QString &name,
                                   bool caseInsensitive) const
{
    // Without an escape the replace text is the new name as typed: shared, not copied, and
    // the match needs no bounds.
    if (!replace.contains(u'\\'))
        return matchBounds(name, nullptr, caseInsensitive) ? MarkedText::typed(replace)
                                                           : MarkedText();
    // Reused per thread. It is kept apart from the scratch bounds, which matchBounds clears before
    // it fills this vector.
    thread_local Bounds bounds;
    bounds.clear();
    if (!matchBounds(name, &bounds, caseInsensitive))
        return {};
    const qsizetype captures = qsizetype(bounds.size() / 2);
    const QStringView nameView(name);
    MarkedText result;
    result.reserve(replace.size() + name.size());
    const qsizetype size = replace.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = replace[i];
        if (c != u'\\') {
            // Plain text up to the next escape goes in as one piece.
            qsizetype end = replace.indexOf(u'\\', i + 1);
            if (end < 0)
                end = size;
            result.appendTyped(QStringView(replace).sliced(i, end - i));
            i = end - 1;
            continue;
        }
        // A backslash at the very end is kept as written.
        if (i + 1 == size) {
            result.append(c, false);
            break;
        }
        const QChar next = replace[++i];
        // `\0` inserts the whole current name, marked literal like a capture.
        if (next == u'0') {
            result.appendLiteral(name);
        } else if (next >= u'1' && next <= u'9') {
            const qsizetype group = next.unicode() - '0';
            // A group number above the capture count gives the digit alone: "\3" with two captures
            // yields "3".
            if (group <= captures) {
                const qsizetype start = bounds[size_t(2 * group - 2)];
                result.appendLiteral(nameView.mid(start, bounds[size_t(2 * group - 1)] - start));
            } else {
                result.append(next, false);
            }
        } else if (next == u'l' || next == u'L' || next == u'u' || next == u'U' || next == u'E') {
            // Case escapes are passed through with their backslash so ApplyCaseEscapes applies
            // them to the whole result, captures included.
            result.append(c, false);
            result.append(next, false);
        } else {
            // Any other escaped character stands for itself, so "\\" gives one backslash. With
            // "*_?" on "abc_d", the replace "\2-\1" gives "d-abc".
            result.append(next, false);
        }
    }
    return ApplyCaseEscapes(result);
}

bool WildcardMatch(const QString &pattern, const QString &name, QStringList *captures,
                   bool caseInsensitive)
{
    // The pattern is parsed again on every call; repeated matching can keep one Wildcard instead.
    return Wildcard(pattern).match(name, captures, caseInsensitive);
}

QString WildcardReplace(const QString &pattern, const QString &replace, const QString &name,
                        bool caseInsensitive)
{
    return Wildcard(pattern).replace(replace, name, caseInsensitive);
}
