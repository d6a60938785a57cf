// The new-name pipeline of CRenameBase: rule, date and item meta-expressions, numbering.
#include "renamebase.h"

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

/// Length of the date meta-expression at pos (a backslash there), 0 when there is none.
int dateMetaLength(const QString &text, qsizetype pos)
{
    if (pos + 1 >= text.size() || text[pos] != u'\\')
        return 0;
    if (isDateLetter(text[pos + 1]))
        return 2;
    if (text[pos + 1] == u'#' && pos + 2 < text.size() && isDateLetter(text[pos + 2]))
        return 3;
    return 0;
}

QString strftimeOne(const char *format, const std::tm &tm)
{
    char buf[256];
    const size_t n = std::strftime(buf, sizeof buf, format, &tm);
    return QString::fromLocal8Bit(buf, qsizetype(n));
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

} // namespace

bool CRenameBase::containsDateMeta(const QString &text)
{
    for (qsizetype i = text.indexOf(u'\\'); i >= 0; i = text.indexOf(u'\\', i + 1)) {
        if (dateMetaLength(text, i))
            return true;
    }
    return false;
}

QString CRenameBase::ExpandDateMeta(const QString &text, FileTime date)
{
    if (!containsDateMeta(text))
        return text;
    std::tm tm{};
    bool valid = date.isValid();
    if (valid) {
        const time_t secs = date.toTimespec().tv_sec;
        valid = localtime_r(&secs, &tm) != nullptr;
    }
    // Each meta is formatted on its own: the same result as formatting the whole text with
    // "%" doubled, without a limit on the text's length.
    QString out;
    out.reserve(text.size() + 16);
    qsizetype i = 0;
    while (i < text.size()) {
        const int len = text[i] == u'\\' ? dateMetaLength(text, i) : 0;
        if (!len) {
            out += text[i++];
            continue;
        }
        const QChar letter = text[i + len - 1];
        if (valid) {
            char format[4] = {'%', 0, 0, 0};
            if (len == 3 && isNumericDateLetter(letter)) {
                format[1] = '-'; // glibc's "no padding" is the "#" of the Windows formatter
                format[2] = char(letter.unicode());
            } else {
                format[1] = char(letter.unicode());
            }
            out += strftimeOne(format, tm);
        }
        i += len;
    }
    return out;
}

QString CRenameBase::ExpandDateMeta(const QString &text, const QDateTime &date)
{
    return ExpandDateMeta(text, FileTime::fromDateTime(date));
}

FileTime CRenameBase::timestampOf(const CRenameItem *item) const
{
    return m_settings.useUpdatedTime ? item->m_dtUpdated : item->m_dtCreated;
}

QString CRenameBase::ExpandItemMeta(const CRenameItem *item, const QString &text) const
{
    if (!text.contains(u'\\'))
        return text;
    const QString folder = item->folder(); // ends in "/"
    // One pass over the text: replaced values (names may hold "\" on Linux) are never
    // scanned again.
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
    QString out;
    out.reserve(text.size() + 32);
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c != u'\\' || i + 1 >= text.size()) {
            out += c;
            ++i;
            continue;
        }
        switch (text[i + 1].unicode()) {
        case 't':
            out += item->title();
            break;
        case 'e':
            out += item->extension();
            break;
        case 'f':
            out += component(0);
            break;
        case 'F':
            out += component(1);
            break;
        case ':':
            out += item->sizeText();
            break;
        case ';':
            out += item->sizeGroupedText();
            break;
        case 'P': {
            QString p = folder;
            if (!m_settings.useScript) {
                p.replace(u':', u';');
                p.replace(u'/', u'%');
            }
            out += p;
            break;
        }
        default:
            out += c;
            ++i;
            continue;
        }
        i += 2;
    }
    return out;
}

QString CRenameBase::formatNumber(int type, qint64 value, int width)
{
    switch (type) {
    case NumberDecimal: {
        QString digits = QString::number(value < 0 ? -value : value);
        const int pad = width - int(digits.size()) - (value < 0 ? 1 : 0);
        if (pad > 0)
            digits.prepend(QString(pad, u'0'));
        if (value < 0)
            digits.prepend(u'-');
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

QString CRenameBase::ApplyNumbering(const CRenameItem *, const QString &text, int number) const
{
    QString t = text;
    const int type = m_settings.numberType;
    if (number >= 0 && t.contains(u'?') &&
        (type == NumberDecimal || type == NumberHexadecimal || type == NumberAlphabetical)) {
        const qint64 v =
            qint64(m_settings.numberingBase) + qint64(m_settings.numberingStep) * qint64(number);
        if (type == NumberAlphabetical) {
            // Every text of n "?" (n = the last run's length) is replaced, left to right.
            while (true) {
                const qsizetype last = t.lastIndexOf(u'?');
                if (last < 0)
                    break;
                qsizetype first = last;
                while (first > 0 && t[first - 1] == u'?')
                    --first;
                const int n = int(last - first + 1);
                t.replace(QString(n, u'?'), alphabetic(v, n));
            }
        } else {
            // Every run gets the same value at its own width, so one pass from the start gives
            // what the runs processed from the end give, in linear time.
            QString out;
            out.reserve(t.size() + 16);
            QString cached;
            int cachedWidth = -1;
            qsizetype i = 0;
            while (i < t.size()) {
                if (t[i] != u'?') {
                    out += t[i++];
                    continue;
                }
                qsizetype end = i;
                while (end < t.size() && t[end] == u'?')
                    ++end;
                const int width = int(end - i);
                if (width != cachedWidth) {
                    cached = formatNumber(type, v, width);
                    cachedWidth = width;
                }
                out += cached;
                i = end;
            }
            t = out;
        }
    }
    if (!m_settings.useScript && t.contains(u'*')) {
        for (qsizetype i = 0; i < t.size(); ++i) {
            if (t[i] == u'*')
                t[i] = QChar(u'0' + int(randomBelow(10)));
        }
    }
    return t;
}

QString CRenameBase::GetNewName(CRenameItem *item, int number)
{
    if (item->m_bNewNameValid.load(std::memory_order_acquire))
        return item->m_strNewName;
    QString t;
    if (item->m_bFolder && !TargetsFolders()) {
        t = item->m_strName;
    } else {
        t = ApplyRule(item);
        t = ExpandDateMeta(t, timestampOf(item));
        t = ExpandItemMeta(item, t);
        // A rule that gives nothing keeps the current name as it is: Linux names may hold
        // "?" and "*", which must not be numbered or turned into random digits here.
        if (t.isEmpty())
            t = item->m_strName;
        else
            t = ApplyNumbering(item, t, number);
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
    item->m_strScriptError = scriptError;
    item->m_strNewName = t;
    item->m_bNewNameValid.store(1, std::memory_order_release);
    return t;
}
