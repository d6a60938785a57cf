// The new-name pipeline of CRenameBase: rule, date and item meta-expressions, numbering.
#include "renamebase.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

const char16_t CRenameBase::kMetaPattern[] = u"\\\\([PtefF:;]|#?[aAbBcdHIjmMpSwxXyYzZ])";

namespace {

bool isDateLetter(QChar c)
{
    switch (c.unicode()) {
    case 'a':
    case 'A':
    case 'b':
    case 'B':
    case 'c':
    case 'd':
    case 'H':
    case 'I':
    case 'j':
    case 'm':
    case 'M':
    case 'p':
    case 'S':
    case 'w':
    case 'x':
    case 'X':
    case 'y':
    case 'Y':
    case 'z':
    case 'Z':
        return true;
    default:
        return false;
    }
}

bool isNumericDateLetter(QChar c)
{
    switch (c.unicode()) {
    case 'd':
    case 'H':
    case 'I':
    case 'j':
    case 'm':
    case 'M':
    case 'S':
    case 'y':
    case 'Y':
        return true;
    default:
        return false;
    }
}

/// Length of the date meta-expression at pos (a backslash there), 0 when there is none. Only
/// typed characters make one.
int dateMetaLength(const MarkedText &text, qsizetype pos)
{
    if (pos + 1 >= text.size() || !text.isTyped(pos, u'\\') || text.isLiteral(pos + 1))
        return 0;
    if (isDateLetter(text.at(pos + 1)))
        return 2;
    if (text.at(pos + 1) == u'#' && pos + 2 < text.size() && !text.isLiteral(pos + 2) &&
        isDateLetter(text.at(pos + 2)))
        return 3;
    return 0;
}

QString strftimeOne(const char *format, const std::tm &tm)
{
    char buf[256];
    const size_t n = std::strftime(buf, sizeof buf, format, &tm);
    // Digits are most of what is formatted: plain ASCII needs no codec.
    if (std::all_of(buf, buf + n, [](char c) { return uchar(c) < 0x80; }))
        return QString::fromLatin1(buf, qsizetype(n));
    return QString::fromLocal8Bit(buf, qsizetype(n));
}

/// The digits strftime gives for a numeric date letter, written into out without the C
/// library's formatter (six calls of it per dated name add up); 0 where the formatter must
/// decide (years outside 1000-9999, whose padding differs between C library versions).
int numericDateField(QChar letter, bool padded, const std::tm &tm, char16_t *out)
{
    int value = 0, width = 2;
    switch (letter.unicode()) {
    case 'd':
        value = tm.tm_mday;
        break;
    case 'H':
        value = tm.tm_hour;
        break;
    case 'I':
        value = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
        break;
    case 'j':
        value = tm.tm_yday + 1;
        width = 3;
        break;
    case 'm':
        value = tm.tm_mon + 1;
        break;
    case 'M':
        value = tm.tm_min;
        break;
    case 'S':
        value = tm.tm_sec;
        break;
    case 'y':
    case 'Y':
        if (tm.tm_year + 1900 < 1000 || tm.tm_year + 1900 > 9999)
            return 0;
        value = letter == u'y' ? (tm.tm_year + 1900) % 100 : tm.tm_year + 1900;
        width = letter == u'y' ? 2 : 4;
        break;
    default:
        return 0;
    }
    char16_t digits[8];
    int n = 0;
    do {
        digits[n++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value);
    while (padded && n < width)
        digits[n++] = u'0';
    for (int i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    return n;
}

QString alphabetic(qint64 value, int width)
{
    QString digits;
    const bool negative = value < 0;
    quint64 v = negative ? quint64(-(value + 1)) + 1 : quint64(value);
    do {
        digits.prepend(QChar(u'a' + int(v % 26)));
        v /= 26;
    } while (v);
    while (digits.size() < width)
        digits.prepend(u'a');
    if (negative)
        digits.prepend(u'-');
    return digits;
}

// A value in decimal, kept lowest digit first so that it can be written at any width without
// an intermediate string: every new name of a numbered run writes one.
struct DecimalDigits
{
    explicit DecimalDigits(qint64 value)
        : negative(value < 0)
    {
        quint64 magnitude = negative ? 0 - quint64(value) : quint64(value);
        do {
            reversed[count++] = char16_t(u'0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude);
    }
    /// Characters written without padding: the sign and the digits.
    int length() const { return count + (negative ? 1 : 0); }
    /// Writes the sign, zeros up to width and the digits; returns the end.
    char16_t *write(char16_t *out, qsizetype width) const
    {
        if (negative)
            *out++ = u'-';
        out = std::fill_n(out, std::max<qsizetype>(0, width - length()), u'0');
        for (int d = count; d > 0;)
            *out++ = reversed[--d];
        return out;
    }

    bool negative;
    int count = 0;
    char16_t reversed[20];
};

} // namespace

bool CRenameBase::containsDateMeta(const QString &text)
{
    const MarkedText typed = MarkedText::typed(text);
    for (qsizetype i = text.indexOf(u'\\'); i >= 0; i = text.indexOf(u'\\', i + 1)) {
        if (dateMetaLength(typed, i))
            return true;
    }
    return false;
}

MarkedText CRenameBase::ExpandDateMeta(const MarkedText &text, FileTime date)
{
    qsizetype first = text.text().indexOf(u'\\');
    while (first >= 0 && !dateMetaLength(text, first))
        first = text.text().indexOf(u'\\', first + 1);
    if (first < 0)
        return text;
    std::tm tm{};
    bool valid = date.isValid();
    if (valid) {
        const time_t secs = date.toTimespec().tv_sec;
        valid = localtime_r(&secs, &tm) != nullptr;
    }
    // Each meta is formatted on its own: the same result as formatting the whole text with
    // "%" doubled, without a limit on the text's length.
    MarkedText out;
    out.reserve(text.size() + 16);
    out.append(text, 0, first);
    qsizetype i = first;
    while (i < text.size()) {
        const int len = text.at(i) == u'\\' ? dateMetaLength(text, i) : 0;
        if (!len) {
            out.append(text, i++, 1);
            continue;
        }
        const QChar letter = text.at(i + len - 1);
        char16_t digits[8];
        const int fast = valid && isNumericDateLetter(letter)
                             ? numericDateField(letter, len == 2, tm, digits)
                             : 0;
        if (fast) {
            out.appendLiteral(QStringView(digits, fast));
        } else if (valid) {
            char format[4] = {'%', 0, 0, 0};
            if (len == 3 && isNumericDateLetter(letter)) {
                format[1] = '-'; // glibc's "no padding" is the "#" of the Windows formatter
                format[2] = char(letter.unicode());
            } else {
                format[1] = char(letter.unicode());
            }
            out.appendLiteral(strftimeOne(format, tm));
        }
        i += len;
    }
    return out;
}

QString CRenameBase::ExpandDateMeta(const QString &text, FileTime date)
{
    return ExpandDateMeta(MarkedText::typed(text), date).text();
}

QString CRenameBase::ExpandDateMeta(const QString &text, const QDateTime &date)
{
    return ExpandDateMeta(text, FileTime::fromDateTime(date));
}

FileTime CRenameBase::timestampOf(const CRenameItem *item) const
{
    return m_settings.useUpdatedTime ? item->updated() : item->created();
}

MarkedText CRenameBase::expandItemDate(const MarkedText &text, const CRenameItem *item) const
{
    for (qsizetype i = text.text().indexOf(u'\\'); i >= 0; i = text.text().indexOf(u'\\', i + 1)) {
        if (dateMetaLength(text, i))
            return ExpandDateMeta(text, timestampOf(item));
    }
    return text;
}

MarkedText CRenameBase::ExpandItemMeta(const CRenameItem *item, const MarkedText &text) const
{
    if (!text.containsTyped(u'\\'))
        return text;
    const QString folder = item->folder(); // ends in "/"
    // One pass over the text: replaced values are never scanned again.
    auto component = [&](int fromEnd) -> QString {
        qsizetype end = folder.size() - 1; // the trailing "/"
        for (int k = 0; k < fromEnd; ++k) {
            const qsizetype slash = end > 0 ? folder.lastIndexOf(u'/', end - 1) : -1;
            if (slash < 0)
                return {};
            end = slash;
        }
        const qsizetype start = end > 0 ? folder.lastIndexOf(u'/', end - 1) : -1;
        if (start < 0)
            return {};
        return folder.mid(start + 1, end - start - 1);
    };
    MarkedText out;
    out.reserve(text.size() + 32);
    qsizetype i = 0;
    while (i < text.size()) {
        if (!text.isTyped(i, u'\\') || i + 1 >= text.size() || text.isLiteral(i + 1)) {
            out.append(text, i++, 1);
            continue;
        }
        switch (text.at(i + 1).unicode()) {
        case 't':
            out.appendLiteral(item->title());
            break;
        case 'e':
            out.appendLiteral(item->extension());
            break;
        case 'f':
            out.appendLiteral(component(0));
            break;
        case 'F':
            out.appendLiteral(component(1));
            break;
        case ':':
            out.appendLiteral(item->sizeText());
            break;
        case ';':
            out.appendLiteral(item->sizeGroupedText());
            break;
        case 'P': {
            QString p = folder;
            if (!m_settings.useScript) {
                p.replace(u':', u';');
                p.replace(u'/', u'%');
            }
            out.appendLiteral(p);
            break;
        }
        default:
            out.append(text, i++, 1);
            continue;
        }
        i += 2;
    }
    return out;
}

QString CRenameBase::ExpandItemMeta(const CRenameItem *item, const QString &text) const
{
    return ExpandItemMeta(item, MarkedText::typed(text)).text();
}

QString CRenameBase::formatNumber(int type, qint64 value, int width)
{
    switch (type) {
    case NumberDecimal: {
        const DecimalDigits decimal(value);
        QString digits(std::max(width, decimal.length()), Qt::Uninitialized);
        decimal.write(reinterpret_cast<char16_t *>(digits.data()), width);
        return digits;
    }
    case NumberHexadecimal: {
        // A negative value prints as printf's "%x" prints an int: two's complement.
        const quint64 bits = (value >= INT32_MIN && value <= INT32_MAX)
                                 ? quint64(quint32(qint32(value)))
                                 : quint64(value);
        QString digits = QString::number(bits, 16);
        if (width > digits.size())
            digits.prepend(QString(width - digits.size(), u'0'));
        return digits;
    }
    case NumberAlphabetical:
        return alphabetic(value, width);
    default:
        return {};
    }
}

MarkedText CRenameBase::ApplyNumbering(const CRenameItem *, const MarkedText &text,
                                       int number) const
{
    MarkedText t = text;
    const int type = m_settings.numberType;
    if (number >= 0 && t.containsTyped(u'?') &&
        (type == NumberDecimal || type == NumberHexadecimal || type == NumberAlphabetical)) {
        const qint64 v =
            qint64(m_settings.numberingBase) + qint64(m_settings.numberingStep) * qint64(number);
        // A run is made of typed "?" only: a "?" from the name ends it.
        auto runEnd = [&t](qsizetype i) {
            while (i < t.size() && t.isTyped(i, u'?'))
                ++i;
            return i;
        };
        if (type == NumberAlphabetical) {
            // Every text of n "?" (n = the last run's length) is replaced, left to right.
            while (true) {
                qsizetype last = t.size() - 1;
                while (last >= 0 && !t.isTyped(last, u'?'))
                    --last;
                if (last < 0)
                    break;
                qsizetype first = last;
                while (first > 0 && t.isTyped(first - 1, u'?'))
                    --first;
                const qsizetype n = last - first + 1;
                const QString letters = alphabetic(v, int(n));
                MarkedText out;
                out.reserve(t.size() + letters.size());
                qsizetype i = 0;
                while (i < t.size()) {
                    const qsizetype end = runEnd(i);
                    if (end == i) {
                        out.append(t, i++, 1);
                        continue;
                    }
                    for (; i + n <= end; i += n)
                        out.appendLiteral(letters);
                    out.append(t, i, end - i);
                    i = end;
                }
                t = out;
            }
        } else if (type == NumberDecimal && !t.hasLiteral()) {
            // Nothing copied from a name: the new name is written once, at its final length,
            // straight from the digits. They stay unmarked; no later step reads a digit as
            // syntax, so only the copied characters' marks could matter.
            const DecimalDigits decimal(v);
            const int digits = decimal.length();
            const QString &in = t.text();
            qsizetype length = 0;
            for (qsizetype k = 0; k < in.size();) {
                const qsizetype end = runEnd(k);
                length += end == k ? 1 : std::max<qsizetype>(end - k, digits);
                k = std::max(end, k + 1);
            }
            QString name(length, Qt::Uninitialized);
            char16_t *out = reinterpret_cast<char16_t *>(name.data());
            const char16_t *from = reinterpret_cast<const char16_t *>(in.constData());
            for (qsizetype i = 0; i < in.size();) {
                const qsizetype end = runEnd(i);
                if (end == i) {
                    *out++ = from[i++];
                    continue;
                }
                out = decimal.write(out, end - i);
                i = end;
            }
            t = MarkedText::typed(name);
        } else {
            // Every run gets the same value at its own width, so one pass from the start gives
            // what the runs processed from the end give, in linear time.
            // A decimal name is made at its final length (it is kept for every row).
            qsizetype length = t.size() + 16;
            if (type == NumberDecimal) {
                const int digits = int(formatNumber(type, v, 0).size());
                length = 0;
                for (qsizetype k = 0; k < t.size();) {
                    const qsizetype end = runEnd(k);
                    length += end == k ? 1 : std::max<qsizetype>(end - k, digits);
                    k = std::max(end, k + 1);
                }
            }
            MarkedText out;
            out.reserve(length);
            QString cached;
            qsizetype cachedWidth = -1;
            qsizetype i = 0;
            while (i < t.size()) {
                const qsizetype end = runEnd(i);
                if (end == i) {
                    // The text up to the next run is copied in one piece.
                    qsizetype next = i + 1;
                    while (next < t.size() && !t.isTyped(next, u'?'))
                        ++next;
                    out.append(t, i, next - i);
                    i = next;
                    continue;
                }
                if (end - i != cachedWidth) {
                    cachedWidth = end - i;
                    cached = formatNumber(type, v, int(cachedWidth));
                }
                out.appendLiteral(cached);
                i = end;
            }
            t = out;
        }
    }
    if (!m_settings.useScript && t.containsTyped(u'*')) {
        MarkedText out;
        out.reserve(t.size());
        for (qsizetype i = 0; i < t.size(); ++i) {
            if (t.isTyped(i, u'*'))
                out.append(QChar(u'0' + int(randomBelow(10))), true);
            else
                out.append(t, i, 1);
        }
        t = out;
    }
    return t;
}

QString CRenameBase::ApplyNumbering(const CRenameItem *item, const QString &text, int number) const
{
    return ApplyNumbering(item, MarkedText::typed(text), number).text();
}

QString CRenameBase::GetNewName(CRenameItem *item, int number)
{
    if (item->m_bNewNameValid.load(std::memory_order_acquire))
        return item->m_strNewName;
    QString t;
    if (item->m_bFolder && !TargetsFolders()) {
        t = item->m_strName;
    } else {
        // What the rule copied from the name, and what the expansions put in, stays as it is:
        // Linux names may hold "?", "*", "\" and "%". A rule that gives nothing keeps the
        // current name.
        MarkedText marked = ApplyRuleMarked(item);
        // Both expansions start at a backslash: most names hold none, and one look settles it.
        if (marked.text().contains(u'\\')) {
            marked = expandItemDate(marked, item);
            marked = ExpandItemMeta(item, marked);
        }
        if (marked.isEmpty())
            t = item->m_strName;
        else
            t = ApplyNumbering(item, marked, number).text();
    }
    QString scriptError;
    if (m_settings.useScript && !(item->m_bFolder && !TargetsFolders())) {
        // A row the script gives no name keeps its own and says why.
        const Result<QString, ScriptError> value = EvalScript(t);
        if (!value) {
            scriptError = value.error().toString();
            reportProblem(item->fullPath(), scriptError, true);
        }
        t = value && !value->isEmpty() ? *value : item->m_strName;
    }
    item->setScriptError(scriptError);
    // Every row keeps its name: none holds the spare room its making reserved.
    if (t.isDetached() && t.capacity() > t.size())
        t.squeeze();
    item->m_strNewName = t;
    item->m_bNewNameValid.store(1, std::memory_order_release);
    return t;
}
