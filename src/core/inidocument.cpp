/*
 * Holds an ini file as its raw lines plus an index, so edits keep comments, layout, key spelling,
 * line endings and encoding. fromBytes detects the encoding and splits the lines, and index
 * rebuilds the section table after each structural change. Lookups go through case-folded names,
 * and toBytes joins the lines again in the detected encoding. Section 0 is always the text before
 * the first header.
 */
#include "inidocument.h"

#include "textcodec.h"

namespace {

bool isBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\r' || u == u'\v' || u == u'\f';
}

QStringView trimmed(QStringView s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

// Names compare trimmed and case-insensitively: "  LogLevel " and "loglevel" fold to the same key.
QString folded(QStringView s)
{
    const QStringView t = trimmed(s);
    // Most names are ASCII: fold them in one pass without a second string.
    QString out(t.size(), Qt::Uninitialized);
    char16_t *d = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        // One non-ASCII character sends the whole name through Qt's full case folding instead.
        if (c >= 0x80)
            return t.toString().toCaseFolded();
        d[i] = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    }
    return out;
}

enum class LineKind { Blank, Comment, Header, Entry, Bare };

struct ParsedLine
{
    LineKind kind = LineKind::Blank;
    QStringView name;  // section name or key
    QStringView value; // value of an entry
};

ParsedLine parseLine(QStringView line)
{
    ParsedLine p;
    const QStringView t = trimmed(line);
    if (t.isEmpty())
        return p;
    if (t.front() == u';') {
        p.kind = LineKind::Comment;
        return p;
    }
    if (t.front() == u'[') {
        // The last "]" closes the name, so names may hold "]"; without one the line is text.
        const qsizetype close = t.lastIndexOf(u']');
        if (close > 0) {
            p.kind = LineKind::Header;
            p.name = trimmed(t.mid(1, close - 1));
            return p;
        }
    }
    // Only the first "=" splits, so values may hold "=": "k = a=b" gives key "k" and value "a=b".
    const qsizetype eq = t.indexOf(u'=');
    if (eq < 0) {
        p.kind = LineKind::Bare;
        p.name = t;
        return p;
    }
    p.kind = LineKind::Entry;
    p.name = trimmed(t.left(eq));
    p.value = trimmed(t.mid(eq + 1));
    return p;
}

} // namespace

IniDocument::IniDocument()
    : m_lines{QString()}
{
    index();
}

IniDocument IniDocument::fromBytes(const QByteArray &bytes)
{
    IniDocument doc;
    if (bytes.isEmpty())
        return doc; // no encoding to keep: a new file
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    QString text;
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        doc.m_encoding = Encoding::Utf16Le;
        text = TextCodec::decodeUtf16Le(bytes.constData() + 2, n - 2);
    } else if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        doc.m_encoding = Encoding::Utf16Be;
        text = TextCodec::decodeUtf16Be(bytes.constData() + 2, n - 2);
    } else if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        doc.m_encoding = Encoding::Utf8Bom;
        text = QString::fromUtf8(bytes.constData() + 3, n - 3);
    } else if (TextCodec::isValidUtf8(bytes)) {
        doc.m_encoding = Encoding::Utf8;
        text = QString::fromUtf8(bytes);
    } else {
        doc.m_encoding = Encoding::Legacy;
        text = TextCodec::decode8Bit(bytes);
    }

    const qsizetype firstLf = text.indexOf(u'\n');
    // The first line end decides the style for the whole file; a file with no LF at all is written
    // with CR LF.
    doc.m_crlf = firstLf < 0 || (firstLf > 0 && text[firstLf - 1] == u'\r');
    doc.m_lines = text.split(u'\n');
    // A trailing LF leaves an empty last piece: "a\nb\n" splits to a, b and an empty piece, which
    // sets the flag and drops the piece. A text that is empty, such as a lone BOM, leaves no
    // lines.
    doc.m_finalLineEnd = doc.m_lines.size() > 1 && doc.m_lines.last().isEmpty();
    if (doc.m_finalLineEnd || (doc.m_lines.size() == 1 && doc.m_lines.first().isEmpty()))
        doc.m_lines.removeLast();
    for (QString &line : doc.m_lines) {
        // CR is cut per line, so a file mixing CR LF and LF still reads cleanly.
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    doc.index();
    return doc;
}

QByteArray IniDocument::toBytes() const
{
    const QString lineEnd = m_crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString text = m_lines.join(lineEnd);
    if (m_finalLineEnd && !m_lines.isEmpty())
        text += lineEnd;
    switch (m_encoding) {
    case Encoding::Utf16Le:
        return QByteArray("\xFF\xFE", 2) + TextCodec::encodeUtf16Le(text);
    case Encoding::Utf16Be: {
        QByteArray out = QByteArray("\xFE\xFF", 2) + TextCodec::encodeUtf16Le(text);
        // The encoder gives little-endian units; swapping each byte pair after the two-byte mark
        // turns them big-endian.
        for (qsizetype i = 2; i + 1 < out.size(); i += 2)
            std::swap(out[i], out[i + 1]);
        return out;
    }
    case Encoding::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF", 3) + text.toUtf8();
    case Encoding::Utf8:
        return text.toUtf8();
    case Encoding::Legacy: {
        bool lossless = true;
        const QByteArray legacy = TextCodec::legacyCodePage().toLatin1();
        // Characters the code page lacks would become '?', so lossless tells whether this output
        // can be kept.
        QByteArray out = TextCodec::encodeWith(legacy.constData(), text, '?', &lossless);
        // Never drop characters of a changed value: such a file moves to UTF-8 as a whole.
        return lossless ? out : text.toUtf8();
    }
    }
    return {};
}

void IniDocument::index()
{
    m_sections.clear();
    m_sectionByName.clear();
    // The preamble before any header is a section with header -1 and an empty name.
    Section current;
    current.header = -1;
    for (int i = 0; i < m_lines.size(); ++i) {
        const ParsedLine p = parseLine(m_lines[i]);
        if (p.kind == LineKind::Header) {
            // A header closes the previous section at its own line, so end is one past the body.
            current.end = i;
            m_sections.append(std::move(current));
            current = Section();
            current.name = p.name.toString();
            current.header = i;
            continue;
        }
        if (p.kind == LineKind::Entry) {
            const QString key = folded(p.name);
            // The first of duplicate keys wins, both for reading and for setValue.
            if (!current.keys.contains(key))
                current.keys.insert(key, i);
        }
    }
    current.end = int(m_lines.size());
    m_sections.append(std::move(current));
    for (int s = 0; s < m_sections.size(); ++s) {
        const QString name = folded(m_sections[s].name);
        // A preamble without entries gets no name entry; otherwise the first section per folded
        // name wins, so later duplicate headers cannot be found.
        if (m_sections[s].header < 0 && m_sections[s].keys.isEmpty())
            continue;
        if (!m_sectionByName.contains(name))
            m_sectionByName.insert(name, s);
    }
}

const IniDocument::Section *IniDocument::find(QStringView section) const
{
    const auto it = m_sectionByName.constFind(folded(section));
    return it == m_sectionByName.constEnd() ? nullptr : &m_sections[*it];
}

std::optional<QString> IniDocument::value(QStringView section, QStringView key) const
{
    const Section *s = find(section);
    if (!s)
        return std::nullopt;
    const auto it = s->keys.constFind(folded(key));
    if (it == s->keys.constEnd())
        return std::nullopt;
    // The line is parsed again, so the value comes back trimmed.
    return parseLine(m_lines[*it]).value.toString();
}

std::optional<QStringList> IniDocument::section(QStringView section) const
{
    const Section *s = find(section);
    if (!s)
        return std::nullopt;
    QStringList entries;
    // Entries are rebuilt from their trimmed parts, blank lines and comments are skipped, and bare
    // lines come back as their text.
    for (int i = s->header + 1; i < s->end; ++i) {
        const ParsedLine p = parseLine(m_lines[i]);
        if (p.kind == LineKind::Entry)
            entries.append(p.name.toString() + u'=' + p.value.toString());
        else if (p.kind == LineKind::Bare)
            entries.append(p.name.toString());
    }
    return entries;
}

QStringList IniDocument::sectionNames() const
{
    QStringList names;
    for (const Section &s : m_sections) {
        if (s.header >= 0)
            names.append(s.name);
    }
    return names;
}

int IniDocument::insertionLine(const Section &section) const
{
    // After the last non-blank line of the body, so blank separator lines stay below.
    int line = section.end;
    while (line > section.header + 1 && trimmed(m_lines[line - 1]).isEmpty())
        --line;
    return line;
}

void IniDocument::setValue(const QString &section, const QString &key, const QString &value)
{
    const QString line = key + u'=' + value;
    // Any edit leaves the file ending in a line break.
    m_finalLineEnd = true;
    if (const Section *s = find(section)) {
        const auto it = s->keys.constFind(folded(key));
        if (it != s->keys.constEnd()) {
            // Keep the key as it was written; only the value changes.
            const QString oldKey = parseLine(m_lines[*it]).name.toString();
            m_lines[*it] = oldKey + u'=' + value;
            // The line count is unchanged, so the index stays correct without rebuilding.
            return;
        }
        m_lines.insert(insertionLine(*s), line);
    } else {
        // A new section is set off from earlier text by one blank line and goes at the end of the
        // file.
        if (!m_lines.isEmpty() && !trimmed(m_lines.last()).isEmpty())
            m_lines.append(QString());
        m_lines.append(u'[' + section + u']');
        m_lines.append(line);
    }
    index();
}

void IniDocument::replaceSection(const QString &section, const QStringList &entries)
{
    m_finalLineEnd = true;
    if (const Section *s = find(section)) {
        const int first = s->header + 1;
        const int last = insertionLine(*s);
        // The whole body up to the trailing blank lines is removed, comments included; entries are
        // inserted as given, without parsing.
        m_lines.remove(first, last - first);
        for (int i = 0; i < entries.size(); ++i)
            m_lines.insert(first + i, entries[i]);
    } else {
        if (!m_lines.isEmpty() && !trimmed(m_lines.last()).isEmpty())
            m_lines.append(QString());
        m_lines.append(u'[' + section + u']');
        m_lines.append(entries);
    }
    index();
}

bool IniDocument::removeKey(QStringView section, QStringView key)
{
    const Section *s = find(section);
    if (!s)
        return false;
    const auto it = s->keys.constFind(folded(key));
    if (it == s->keys.constEnd())
        return false;
    m_lines.remove(*it);
    index();
    return true;
}

bool IniDocument::removeSection(QStringView section)
{
    const Section *s = find(section);
    if (!s)
        return false;
    // The header-less preamble is removed from the file's start up to the first header.
    if (s->header < 0) {
        const int end = s->end;
        m_lines.remove(0, end);
    } else {
        // A section is removed from its header to the next header, trailing blank lines with it.
        m_lines.remove(s->header, s->end - s->header);
    }
    index();
    return true;
}
