#include "search/replaceexpression.h"

#include "search/codepoints.h"

#include <boost/regex/icu.hpp>

#include <iterator>

QString PrepareReplace(const QString &rawReplace)
{
    if (!rawReplace.contains(QLatin1Char('\\')))
        return rawReplace;
    static const boost::u32regex metaExpression = boost::make_u32regex(MetaExpressionPattern);
    static const std::u32string format = U"\\\\\\\\$1";
    const std::u32string text = CodePoints::fromString(rawReplace);
    std::u32string result;
    try {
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
    const std::u32string in = CodePoints::fromString(text);
    std::u32string out;
    out.reserve(in.size());
    bool lowerNext = false;
    bool upperNext = false;
    bool lowerAll = false;
    bool upperAll = false;
    for (size_t i = 0; i < in.size(); ++i) {
        const char32_t c = in[i];
        if (c == U'\\') {
            if (i + 1 == in.size()) {
                out.push_back(c);
                break;
            }
            const char32_t next = in[i + 1];
            switch (next) {
            case U'E':
                lowerAll = upperAll = false;
                break;
            case U'L':
                lowerAll = true;
                upperAll = false;
                break;
            case U'U':
                upperAll = true;
                lowerAll = false;
                break;
            case U'l':
                lowerNext = true;
                break;
            case U'u':
                upperNext = true;
                break;
            default:
                out.push_back(c);
                out.push_back(next);
                break;
            }
            ++i;
            continue;
        }
        if (lowerNext) {
            out.push_back(CodePoints::toLower(c));
            lowerNext = upperNext = false;
        } else if (upperNext) {
            out.push_back(CodePoints::toUpper(c));
            lowerNext = upperNext = false;
        } else if (lowerAll) {
            out.push_back(CodePoints::toLower(c));
        } else if (upperAll) {
            out.push_back(CodePoints::toUpper(c));
        } else {
            out.push_back(c);
        }
    }
    return CodePoints::toString(out);
}
