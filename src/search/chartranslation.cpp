#include "search/chartranslation.h"

#include "search/codepoints.h"

namespace {

std::u32string expand(const QString &text)
{
    const std::u32string in = CodePoints::fromString(text);
    std::u32string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        const char32_t c = in[i];
        if (c == U'-' && i > 0 && i + 1 < in.size()) {
            const char32_t from = in[i - 1];
            const char32_t to = in[i + 1];
            if (from < to) {
                for (char32_t r = from + 1; r <= to; ++r)
                    out.push_back(r);
            } else {
                for (char32_t r = from; r > to;)
                    out.push_back(--r);
            }
            ++i;
            continue;
        }
        out.push_back(c);
    }
    return out;
}

} // namespace

QString CharTranslation::ExpandCharList(const QString &text)
{
    return CodePoints::toString(expand(text));
}

void CharTranslation::setSearch(const QString &text)
{
    m_search = expand(text);
    m_position.clear();
    m_position.reserve(m_search->size());
    for (size_t i = 0; i < m_search->size(); ++i)
        m_position.emplace((*m_search)[i], i); // keeps the first occurrence
}

void CharTranslation::setReplace(const QString &text)
{
    m_replace = expand(text);
}

void CharTranslation::clear()
{
    m_search.reset();
    m_replace.reset();
    m_position.clear();
}

QString CharTranslation::TranslateChars(const QString &text) const
{
    if (!isReady())
        return text;
    const std::u32string in = CodePoints::fromString(text);
    std::u32string out;
    out.reserve(in.size());
    for (const char32_t c : in) {
        const auto found = m_position.find(c);
        if (found == m_position.end())
            out.push_back(c);
        else if (!m_replace->empty())
            out.push_back((*m_replace)[std::min(found->second, m_replace->size() - 1)]);
    }
    return CodePoints::toString(out);
}

QString CharTranslation::translateName(const QString &name) const
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return TranslateChars(name);
    const QString extension = name.mid(dot);
    const QString lowerExtension = extension.toLower();
    if (TranslateChars(lowerExtension).toLower() != lowerExtension)
        return TranslateChars(name.left(dot)) + extension;
    return TranslateChars(name);
}
