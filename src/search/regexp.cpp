#include "search/regexp.h"

#include "search/codepoints.h"
#include "search/replaceexpression.h"

#include <boost/regex/icu.hpp>

#include <atomic>
#include <iterator>
#include <vector>

namespace {

using Text = std::u32string;

boost::regex_constants::match_flag_type boostFlags(unsigned flags)
{
    boost::regex_constants::match_flag_type result = boost::regex_constants::match_default;
    if (flags & CRegExp::MatchNotNull)
        result |= boost::regex_constants::match_not_null;
    return result;
}

// Boost's own formatter over a fixed, well-behaved pattern.
Text replaceAll(const boost::u32regex &expression, const Text &text, const char32_t *format)
{
    Text result;
    boost::u32regex_replace(std::back_inserter(result), text.begin(), text.end(), expression,
                            format);
    return result;
}

// Added to the name's code points to tell them apart in the formatter's output: above Unicode.
constexpr char32_t kNameMark = 0x200000;

void appendName(MarkedText &out, const Text &text, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
        out.appendCodePoint(text[i], true);
}

// The name being matched, per thread: names are matched by the hundred thousand.
Text &nameBuffer(QStringView name)
{
    thread_local Text buffer;
    CodePoints::fromString(name, buffer);
    return buffer;
}

// Index in UTF-16 units of the code point at index `position`.
qsizetype utf16Index(const Text &text, std::ptrdiff_t position)
{
    qsizetype index = 0;
    for (std::ptrdiff_t i = 0; i < position && size_t(i) < text.size(); ++i)
        index += QChar::requiresSurrogates(text[size_t(i)]) ? 2 : 1;
    return index;
}

} // namespace

struct CRegExp::Expression
{
    boost::u32regex regex;
    int status = StatusEmpty;
    QString message;
    qsizetype position = -1;
    mutable std::atomic<bool> gaveUp = false;
};

CRegExp::CRegExp()
    : m_expression(std::make_shared<Expression>())
{
}

CRegExp::CRegExp(const CRegExp &other) = default;
CRegExp &CRegExp::operator=(const CRegExp &other) = default;
CRegExp::~CRegExp() = default;

int CRegExp::SetPattern(const QString &pattern, bool caseInsensitive)
{
    auto expression = std::make_shared<Expression>();
    const Text text = CodePoints::fromString(pattern);
    boost::regex_constants::syntax_option_type options = boost::regex_constants::perl;
    if (caseInsensitive)
        options |= boost::regex_constants::icase;
    try {
        // Boost 1.74's parser reads one character past an unterminated set ("[a-z"); it
        // gets a NUL to read instead of the end of a copy of its own.
        std::vector<UChar32> pattern32(text.begin(), text.end());
        pattern32.push_back(0);
        const UChar32 *first = pattern32.data();
        expression->regex = boost::u32regex(first, first + pattern32.size() - 1, options);
        expression->status = StatusOk;
    } catch (const boost::regex_error &error) {
        expression->status = int(error.code());
        expression->message = QString::fromStdString(error.what());
        expression->position = error.position() >= 0 ? utf16Index(text, error.position()) : -1;
    } catch (const std::exception &error) {
        // Running out of memory or stack space while compiling.
        expression->status = int(boost::regex_constants::error_complexity);
        expression->message = QString::fromStdString(error.what());
    }
    m_expression = std::move(expression);
    return m_expression->status;
}

void CRegExp::clear()
{
    m_expression = std::make_shared<Expression>();
}

int CRegExp::status() const
{
    return m_expression->status;
}

bool CRegExp::isValid() const
{
    return m_expression->status == StatusOk;
}

QString CRegExp::errorMessage() const
{
    return m_expression->message;
}

qsizetype CRegExp::errorPosition() const
{
    return m_expression->position;
}

bool CRegExp::gaveUp() const
{
    return m_expression->gaveUp.load(std::memory_order_relaxed);
}

void CRegExp::SetFormat(const QString &replace)
{
    m_strFormat = TranslateFormat(replace);
    m_format = CodePoints::fromString(m_strFormat);
}

QString CRegExp::format() const
{
    return m_strFormat;
}

QString CRegExp::TranslateFormat(const QString &replace) const
{
    static const boost::u32regex longReference = boost::make_u32regex("\\\\([0-9])([0-9]+)");
    static const boost::u32regex reference = boost::make_u32regex("\\\\([0-9])");
    static const boost::u32regex caseEscape = boost::make_u32regex("(\\\\[lLuUE])");
    Text text = CodePoints::fromString(replace);
    try {
        // A group reference is one digit; the digits after it are text, kept apart by \E.
        text = replaceAll(longReference, text, U"\\\\$1\\\\E$2");
        text = replaceAll(reference, text, U"\\$$1");
        // Boost emits the case escapes literally; Replace applies them afterwards.
        text = replaceAll(caseEscape, text, U"\\\\$1");
    } catch (const std::exception &) {
        return replace;
    }
    Text result;
    result.reserve(text.size());
    for (const char32_t c : text) {
        if (c == U'?')
            result.push_back(U'\\');
        result.push_back(c);
    }
    return CodePoints::toString(result);
}

bool CRegExp::MatchWhole(const QString &name, unsigned flags, bool *gaveUp) const
{
    if (!isValid())
        return false;
    const Text &text = nameBuffer(name);
    try {
        return boost::u32regex_match(text.begin(), text.end(), m_expression->regex,
                                     boostFlags(flags));
    } catch (const std::exception &) {
        m_expression->gaveUp.store(true, std::memory_order_relaxed);
        if (gaveUp)
            *gaveUp = true;
        return false;
    }
}

bool CRegExp::SearchAny(const QString &name, unsigned flags, bool *gaveUp) const
{
    if (!isValid())
        return false;
    const Text &text = nameBuffer(name);
    try {
        return boost::u32regex_search(text.begin(), text.end(), m_expression->regex,
                                      boostFlags(flags));
    } catch (const std::exception &) {
        m_expression->gaveUp.store(true, std::memory_order_relaxed);
        if (gaveUp)
            *gaveUp = true;
        return false;
    }
}

QString CRegExp::Replace(const QString &name, unsigned flags, bool *gaveUp) const
{
    return ReplaceMarked(name, flags, gaveUp).text();
}

// Boost's own loop (regex_replace) with each match formatted twice: the second time with the
// name's code points marked, so that what the format took from the name (groups, $&, $`, $')
// shows in the output. The formatter writes one character per character it reads, so both
// outputs are aligned.
MarkedText CRegExp::ReplaceMarked(const QString &name, unsigned flags, bool *gaveUp) const
{
    if (!isValid())
        return MarkedText::literal(name);
    // Refilled on every call, so a match that throws while the name is marked leaves nothing
    // behind.
    thread_local Text text;
    thread_local Text plain;
    thread_local Text marked;
    CodePoints::fromString(name, text);
    // Only "$" forms and escapes can bring name text into the output.
    const bool formatReadsName = m_format.find_first_of(U"$\\") != std::u32string::npos;
    const boost::regex_constants::match_flag_type matchFlags =
        boostFlags(flags) | boost::regex_constants::match_single_line;
    MarkedText result;
    result.reserve(name.size() + qsizetype(m_format.size()));
    try {
        using Iterator =
            boost::regex_iterator<Text::const_iterator, UChar32, boost::icu_regex_traits>;
        const Iterator end;
        size_t copied = 0; // code points of the name already in the result
        for (Iterator it(text.cbegin(), text.cend(), m_expression->regex, matchFlags); it != end;
             ++it) {
            const auto &match = *it;
            appendName(result, text, copied, size_t(match[0].first - text.cbegin()));
            copied = size_t(match[0].second - text.cbegin());
            plain.clear();
            match.format(std::back_inserter(plain), m_format, matchFlags, m_expression->regex);
            if (!formatReadsName) {
                for (const char32_t c : plain)
                    result.appendCodePoint(c, false);
                continue;
            }
            for (char32_t &c : text)
                c |= kNameMark;
            marked.clear();
            match.format(std::back_inserter(marked), m_format, matchFlags, m_expression->regex);
            for (char32_t &c : text)
                c &= ~kNameMark;
            const bool aligned = marked.size() == plain.size();
            for (size_t i = 0; i < plain.size(); ++i)
                result.appendCodePoint(plain[i], !aligned || marked[i] >= kNameMark);
        }
        if (copied == 0 && result.isEmpty())
            return MarkedText::literal(name); // nothing matched
        appendName(result, text, copied, text.size());
    } catch (const std::exception &) {
        m_expression->gaveUp.store(true, std::memory_order_relaxed);
        if (gaveUp)
            *gaveUp = true;
        return MarkedText::literal(name);
    }
    return ApplyCaseEscapes(result);
}
