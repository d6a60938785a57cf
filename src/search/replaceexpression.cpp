/*
 * Prepares replace texts for the pattern engines and applies the case escapes. PrepareReplace
 * rewrites only the new-name meta-expressions, using a Boost ICU regular expression over UTF-32
 * code points. ApplyCaseEscapes runs as a single pass over marked text. Its QString overload
 * treats every character as typed and delegates to the marked version.
 */
#include "search/replaceexpression.h"

#include "search/codepoints.h"

#include <boost/regex/icu.hpp>

#include <iterator>

QString PrepareReplace(const QString &rawReplace)
{
    // A text without a backslash cannot hold a meta-expression, so it is returned without running
    // the regex.
    if (!rawReplace.contains(QLatin1Char('\\')))
        return rawReplace;
    // Compiled once and shared by every call; u32regex works on code points, so the text is
    // converted first.
    static const boost::u32regex metaExpression = boost::make_u32regex(MetaExpressionPattern);
    static const std::u32string format = U"\\\\\\\\$1";
    const std::u32string text = CodePoints::fromString(rawReplace);
    std::u32string result;
    try {
        // Each match of MetaExpressionPattern is rewritten by the format around its captured name
        // ($1); text outside matches is copied unchanged.
        boost::u32regex_replace(std::back_inserter(result), text.begin(), text.end(),
                                metaExpression, format.c_str());
    } catch (const std::exception &) {
        // A fixed linear pattern cannot blow up; should Boost still give up, keep the text.
        return rawReplace;
    }
    return CodePoints::toString(result);
}

QString ApplyCaseEscapes(const QString &text)
{
    if (!text.contains(QLatin1Char('\\')))
        return text;
    // Wrapped as all-typed text, so every backslash counts as an escape.
    return ApplyCaseEscapes(MarkedText::typed(text)).text();
}

MarkedText ApplyCaseEscapes(const MarkedText &text)
{
    // Only a typed backslash can start an escape, so text without one is returned as it is.
    if (!text.containsTyped(u'\\'))
        return text;
    MarkedText out;
    out.reserve(text.size());
    bool lowerNext = false;
    bool upperNext = false;
    bool lowerAll = false;
    bool upperAll = false;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        // A typed backslash before a name's character escapes nothing.
        if (text.isTyped(i, u'\\') && (i + 1 == size || !text.isLiteral(i + 1))) {
            // A trailing typed backslash is kept as it is.
            if (i + 1 == size) {
                out.append(text, i, 1);
                break;
            }
            switch (text.at(i + 1).unicode()) {
            case u'E':
                lowerAll = upperAll = false;
                break;
            case u'L':
                lowerAll = true;
                upperAll = false;
                break;
            case u'U':
                upperAll = true;
                lowerAll = false;
                break;
            case u'l':
                lowerNext = true;
                break;
            case u'u':
                upperNext = true;
                break;
            // An unknown escape such as "\x" is copied with both characters, for the engines'
            // later steps.
            default:
                out.append(text, i, 2);
                break;
            }
            ++i;
            continue;
        }
        const bool literal = text.isLiteral(i);
        char32_t c = text.at(i).unicode();
        // A surrogate pair is joined only when both halves share one literal state, so case
        // mapping sees one code point.
        if (QChar::isHighSurrogate(c) && i + 1 < size && text.at(i + 1).isLowSurrogate() &&
            text.isLiteral(i + 1) == literal) {
            c = QChar::surrogateToUcs4(char16_t(c), text.at(i + 1).unicode());
            ++i;
        }
        if (lowerNext) {
            c = CodePoints::toLower(c);
            lowerNext = upperNext = false;
        } else if (upperNext) {
            c = CodePoints::toUpper(c);
            lowerNext = upperNext = false;
        } else if (lowerAll) {
            c = CodePoints::toLower(c);
        } else if (upperAll) {
            c = CodePoints::toUpper(c);
        }
        out.appendCodePoint(c, literal);
    }
    return out;
}
