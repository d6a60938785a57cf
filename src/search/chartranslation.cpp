/*
 * Translates names character by character. setSearch and setReplace expand their list texts into
 * code points, and setSearch also builds a lookup from each code point to its first position in
 * the search list. translate walks UTF-16 text, joins surrogate pairs, and for each character
 * either copies it unchanged or appends the replace character at the same position.
 * translateNameMarked decides whether the extension is translated along with the rest. Text stays
 * unchanged until both lists are set.
 */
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
        // A '-' between two characters is a range. 'a' is already pushed, so 'a-c' adds 'b' and
        // 'c', and 'c-a' adds 'b' and 'a' going down. A '-' at either end stays literal.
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
            // Skips the range's end, which the loop above already pushed.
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
    // One entry per basic-plane code unit, with -1 meaning the character is not in the search
    // list.
    auto basic = std::make_shared<std::vector<qint32>>(0x10000, -1);
    m_position.clear();
    // Walking backward lets an earlier position overwrite a later one, so a repeated character
    // maps to its first occurrence.
    for (size_t i = m_search->size(); i-- > 0;) { // the first occurrence wins
        const char32_t c = (*m_search)[i];
        if (c < 0x10000)
            (*basic)[c] = qint32(i);
        else
            m_position[c] = i;
    }
    m_basicPosition = std::move(basic);
}

qsizetype CharTranslation::positionOf(char32_t c) const
{
    if (c < 0x10000)
        return (*m_basicPosition)[c];
    const auto found = m_position.find(c);
    return found == m_position.end() ? -1 : qsizetype(found->second);
}

void CharTranslation::setReplace(const QString &text)
{
    m_replace = expand(text);
}

void CharTranslation::clear()
{
    m_search.reset();
    m_replace.reset();
    m_basicPosition.reset();
    m_position.clear();
}

QString CharTranslation::TranslateChars(const QString &text) const
{
    if (!isReady())
        return text;
    MarkedText out;
    translate(text, out);
    return out.text();
}

void CharTranslation::translate(QStringView text, MarkedText &out) const
{
    if (!isReady()) {
        out.appendLiteral(text);
        return;
    }
    out.reserve(out.size() + text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = text[i].unicode();
        qsizetype units = 1;
        // Only a valid pair is joined; a lone surrogate is looked up as a code point of its own.
        if (QChar::isHighSurrogate(c) && i + 1 < size && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), text[i + 1].unicode());
            units = 2;
        }
        const qsizetype position = positionOf(c);
        if (position < 0) {
            out.appendLiteral(text.mid(i, units));
        } else if (!m_replace->empty()) {
            // A position past the end of a shorter replace list takes its last character. When the
            // replace list is empty, a found character is dropped.
            out.appendCodePoint((*m_replace)[std::min(size_t(position), m_replace->size() - 1)],
                                false);
        }
        i += units - 1;
    }
}

QString CharTranslation::translateName(const QString &name) const
{
    return translateNameMarked(name).text();
}

MarkedText CharTranslation::translateNameMarked(const QString &name) const
{
    MarkedText out;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        const QString extension = name.mid(dot);
        const QString lowerExtension = extension.toLower();
        // If translation changes the extension beyond letter case, only the part before the dot is
        // translated and the extension is kept. For example, '.TXT' becoming '.txt' passes, so the
        // whole name is translated.
        if (TranslateChars(lowerExtension).toLower() != lowerExtension) {
            translate(QStringView(name).left(dot), out);
            out.appendLiteral(extension);
            return out;
        }
    }
    translate(name, out);
    return out;
}
