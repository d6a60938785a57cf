/*
 * Finds the title of an HTML page by streaming its bytes in 64 KiB chunks through a three-state
 * scanner. Seeking looks for a start tag named title without regard to case, InStartTag skips its
 * attributes up to the closing ">", and InTitle gathers text until a matching end tag. Line ends
 * are dropped from each chunk as it arrives. The gathered bytes are decoded as 8-bit text, then
 * decodeReferences turns character references into characters. Read opens the file and hands it to
 * ReadHtml, which clears the earlier title first; GetTagValue and GetSummary report the title
 * kept.
 */
#include "htmlinfo.h"

#include "core/platform/readonlyfile.h"
#include "core/textcodec.h"

namespace MediaInfo {

namespace {

constexpr qint64 kChunk = 64 * 1024;

// Only ASCII A–Z are lowered; every other byte, including those of multibyte characters, passes
// unchanged, so tag names match only in ASCII.
char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\f' || c == '\r' || c == '\n';
}

/// Position of needle (lower case) in text from from on, letters compared without case.
qsizetype findNoCase(const QByteArray &text, const char *needle, qsizetype from)
{
    const qsizetype n = qsizetype(qstrlen(needle));
    // A negative from starts at 0; a needle longer than the rest of text gives -1 without
    // comparing.
    for (qsizetype i = std::max<qsizetype>(from, 0); i + n <= text.size(); ++i) {
        qsizetype k = 0;
        while (k < n && lower(text[i + k]) == needle[k])
            ++k;
        if (k == n)
            return i;
    }
    return -1;
}

/// Where a start tag "<title" ends its name: at ">", a blank or "/"; -1 when text ends first
/// (more may come), -2 when it is some other name such as "<titles".
qsizetype tagNameEnd(const QByteArray &text, qsizetype afterName)
{
    // -1 arises when held ends exactly with "<title": only the next chunk's first byte can tell
    // "<title>" from "<titles".
    if (afterName >= text.size())
        return -1;
    const char c = text[afterName];
    return c == '>' || c == '/' || isBlank(c) ? afterName : -2;
}

} // namespace

CHtmlInfo::CHtmlInfo()
{
    Clear();
}

ClassList &CHtmlInfo::GetExtensions() const
{
    // A function-local static, so one list is shared by every instance and clone.
    static ClassList list;
    return list;
}

ClassList &CHtmlInfo::GetTagList() const
{
    static ClassList list;
    return list;
}

void CHtmlInfo::Clear()
{
    CMediaInfo::Clear();
    m_strTitle.clear();
}

int CHtmlInfo::Read(const QString &path)
{
    // Both failures return 0 before ReadHtml runs, so the title of an earlier read is not cleared.
    if (!IsSupported(path, GetExtensions().get()))
        return 0;
    auto file = Platform::ReadOnlyFile::open(path);
    if (!file)
        return 0;
    return ReadHtml(FileSource(std::move(*file)));
}

int CHtmlInfo::ReadHtml(const ByteSource &source)
{
    Clear();
    // held's meaning depends on the state (see below), and state carries over from one chunk to
    // the next.
    enum class State { Seeking, InStartTag, InTitle } state = State::Seeking;
    // Seeking: the last bytes, for a tag split between chunks. InTitle: the title so far.
    QByteArray held;
    qsizetype searchedTo = 0; // InTitle: where the end tag search may resume
    bool pendingCr = false;
    const qint64 size = source.size();
    for (qint64 offset = 0; offset < size;) {
        const auto chunk = source.read(offset, kChunk);
        // A failed read drops any partial result and reports failure; an empty chunk ends the scan
        // as the end of the file does.
        if (!chunk) {
            Clear();
            return 0;
        }
        if (chunk->isEmpty())
            break;
        offset += chunk->size();
        // Lines are joined without their line ends ("\n" or "\r\n").
        QByteArray text;
        text.reserve(chunk->size() + 1);
        // A '\r' that ended the last chunk is dropped when this chunk starts with '\n', since the
        // pair was a line end; otherwise it is kept. Example: "a\r" then "\nb" gives "ab", but
        // "a\r" then "b" gives "a\rb".
        if (pendingCr && !chunk->startsWith('\n'))
            text += '\r';
        pendingCr = false;
        for (qsizetype i = 0; i < chunk->size(); ++i) {
            const char c = chunk->at(i);
            if (c == '\n')
                continue;
            // A lone '\r' is kept; one before '\n' is dropped here and its '\n' on the next pass.
            if (c == '\r') {
                if (i + 1 == chunk->size())
                    pendingCr = true;
                else if (chunk->at(i + 1) != '\n')
                    text += c;
                continue;
            }
            text += c;
        }
        qsizetype pos = 0;
        for (;;) {
            if (state == State::Seeking) {
                held += text.mid(pos);
                text.clear();
                pos = 0;
                qsizetype from = 0;
                qsizetype start = -1;
                bool needMore = false;
                while ((start = findNoCase(held, "<title", from)) >= 0) {
                    const qsizetype end = tagNameEnd(held, start + 6);
                    if (end == -1) {
                        needMore = true;
                        break;
                    }
                    if (end >= 0)
                        break;
                    // Another name such as "<titles": look again one byte further on.
                    from = start + 1;
                }
                if (needMore) {
                    // Keeps held from "<title" on, so the name's end is checked once the next
                    // chunk is appended.
                    held = held.mid(start);
                    break;
                }
                if (start < 0) {
                    // Six bytes are enough to keep any partial "<title" split between chunks, e.g.
                    // "<ti" at the end of one chunk and "tle>" at the start of the next.
                    held = held.right(6);
                    break;
                }
                // text now starts right after the tag name, at its attributes, with pos at 0.
                text = held.mid(start + 6);
                held.clear();
                state = State::InStartTag;
            }
            if (state == State::InStartTag) {
                const qsizetype close = text.indexOf('>', pos);
                // No '>' yet: this chunk's attribute bytes are dropped and, the state staying
                // InStartTag, the next chunk is searched from its start.
                if (close < 0)
                    break;
                pos = close + 1;
                state = State::InTitle;
                held.clear();
                searchedTo = 0;
            }
            if (state == State::InTitle) {
                held += text.mid(pos);
                text.clear();
                pos = 0;
                for (;;) {
                    const qsizetype end = findNoCase(held, "</title", searchedTo);
                    if (end < 0) {
                        // Resuming 7 bytes before the end finds a "</title" that is split between
                        // this chunk and the next.
                        searchedTo = std::max<qsizetype>(0, held.size() - 7);
                        break;
                    }
                    qsizetype k = end + 7;
                    while (k < held.size() && isBlank(held[k]))
                        ++k;
                    // Blanks run to the end, as in "</title  ": the '>' may come in the next
                    // chunk, so the search resumes at this same end tag.
                    if (k == held.size()) {
                        searchedTo = end; // the end tag may finish in the next chunk
                        break;
                    }
                    if (held[k] == '>') {
                        m_strTitle = decodeReferences(TextCodec::decode8Bit(held.left(end)));
                        return 1;
                    }
                    // A name such as "</titles" is no end tag; the title goes on and the search
                    // resumes one byte later.
                    searchedTo = end + 1;
                }
                if (held.size() > kMaxTitleBytes)
                    return 1; // no end tag in reach: no title, as at the end of the file
            }
            break;
        }
    }
    // The source ended before a complete title: success, with the title left empty.
    return 1;
}

QString CHtmlInfo::decodeReferences(const QString &text)
{
    if (!text.contains(u'&'))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] != u'&') {
            out += text[i++];
            continue;
        }
        const qsizetype semicolon = text.indexOf(u';', i + 1);
        char32_t code = 0;
        // The body between '&' and ';' must hold 1 to 33 characters; a ';' found farther on leaves
        // the '&' as text.
        if (semicolon > i + 1 && semicolon - i <= 34) {
            const QStringView body = QStringView(text).mid(i + 1, semicolon - i - 1);
            if (body.startsWith(u'#')) {
                const bool hex = body.size() > 1 && (body[1] == u'x' || body[1] == u'X');
                const QStringView digits = body.mid(hex ? 2 : 1);
                bool ok = false;
                // "&#x41;" gives 'A' and "&#65;" gives 'A'; "&#;" has no digits, so ok stays false
                // and the text is kept; "&#0;" parses but becomes U+FFFD.
                const uint value = digits.isEmpty() ? 0 : digits.toUInt(&ok, hex ? 16 : 10);
                if (ok && !digits.startsWith(u'+') && !digits.startsWith(u'-')) {
                    // HTML turns NUL, surrogates and values past Unicode into U+FFFD.
                    code = value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)
                               ? 0xFFFD
                               : char32_t(value);
                }
            } else {
                bool ascii = true;
                for (const QChar c : body)
                    ascii = ascii && c.unicode() < 128 && c.isLetterOrNumber();
                if (ascii)
                    code = namedReference(body.toLatin1());
            }
        }
        // No reference decoded: the '&' is copied as text and scanning goes on after it, so "AT&T"
        // comes out unchanged.
        if (code == 0) {
            out += text[i++];
            continue;
        }
        const char32_t codes[1] = {code};
        out += QString::fromUcs4(codes, 1);
        i = semicolon + 1;
    }
    return out;
}

QString CHtmlInfo::GetTagValue(const QString &name) const
{
    // The name must match exactly, brackets included; any other name gets "<UnknownTag>".
    if (name == u"<HTML.Title>")
        return m_strTitle;
    return QStringLiteral("<UnknownTag>");
}

QString CHtmlInfo::GetSummary() const
{
    return QStringLiteral("Title: ") + m_strTitle;
}

std::unique_ptr<CMediaInfo> CHtmlInfo::Clone() const
{
    return std::make_unique<CHtmlInfo>(*this);
}

} // namespace MediaInfo
