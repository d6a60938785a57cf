/*
 * Writes a page's list of renames, with each source's size, modification time, device and inode,
 * to a JSON plan, reads such a plan back, and later carries it out. fromPage takes a snapshot of
 * the page, toJson writes it by hand, and fromJson runs a streaming reader and then checks that
 * every row names one distinct object. carryOut first calls changedRows to compare each processed
 * row's source with the snapshot. It turns changed rows off, runs an Execution on the rest, and
 * then reports those rows as skipped. Row parents are indices of earlier rows, and sourceOf uses
 * them to rebuild source paths.
 */
#include "savedplan.h"

#include "pageexecution.h"
#include "renamebase.h"
#include "renameitem.h"
#include "undolog.h"

#include "core/platform/realfilesystem.h"

#include <QHash>
#include <QSet>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <limits>

namespace {

// The mode's word is kModeNames[int(mode)] when written and OperationMode(index) when read, so the
// order here must follow the OperationMode values.
const char *const kModeNames[] = {"rename", "move", "copy", "trash", "shortcut", "hardlink"};

// A JSON string; lone surrogates (bytes of names that are not UTF-8) and control characters
// as \u escapes, which QJsonDocument reads back unit for unit.
void appendString(QByteArray &out, const QString &text)
{
    out += '"';
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'"' || c == u'\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || (c >= 0xd800 && c <= 0xdfff)) {
            out += "\\u" + QByteArray::number(c, 16).rightJustified(4, '0');
        } else if (c < 0x80) {
            out += char(c);
        } else {
            // Any other character is written as its UTF-8 bytes.
            out += QString(ch).toUtf8();
        }
    }
    out += '"';
}

// Every rejection of a plan is an EINVAL error whose text carries this prefix.
Error bad(const QString &why)
{
    return Error{EINVAL, QStringLiteral("not a usable plan: %1").arg(why)};
}

// Recursion follows parent indices up to a top row. fromJson accepts only parents that come before
// their row, so the recursion always ends.
QString sourceOf(const QList<SavedPlan::Row> &rows, int index)
{
    // As planned: every listed folder above still under its old name.
    const ExecutionEntry &e = rows[index].entry;
    // A top row's path is its base folder joined with its sub path, followed by its name.
    if (e.parent < 0) {
        QString folder = CRenameItem::joinFolder(e.baseFolder, e.subPath);
        return folder + e.name;
    }
    // A nested row is found below its parent's planned path, so a renamed parent does not move the
    // computed source.
    QString parent = sourceOf(rows, e.parent);
    return parent + u'/' + CRenameItem::belowParent(e.subPath) + e.name;
}

} // namespace

// The stat facts taken here are what changedRows later compares against; one failing status aborts
// the whole snapshot and returns its error.
Result<SavedPlan> SavedPlan::fromPage(CRenameBase &page, Platform::FileSystem &fs,
                                      const QString &search, const QString &replace)
{
    SavedPlan plan;
    // The plan's folder is recorded only when the page targets a folder, and is empty otherwise.
    plan.folder =
        page.targetMode() == CRenameBase::TargetMode::Folder ? page.currentFolder() : QString();
    plan.search = search;
    plan.replace = replace;
    // Numbers are assigned before newName is read, so numbered new names are the ones the run
    // would make.
    page.assignNumbers();
    const CRenameBase::ItemList &items = page.items();
    // Parent pointers become row indices through this map of item positions. A parent missing from
    // the map becomes -1.
    QHash<const CRenameItem *, int> indexOf;
    for (size_t i = 0; i < items.size(); ++i)
        indexOf.insert(items[i].get(), int(i));
    plan.rows.reserve(qsizetype(items.size()));
    for (int r = 0; r < page.rowCount(); ++r) {
        const CRenameItem *item = page.item(r);
        Row row;
        row.entry.name = item->m_strName;
        row.entry.newName = page.newName(r);
        row.entry.baseFolder = item->baseFolder();
        row.entry.subPath = item->subPath();
        row.entry.folder = item->m_bFolder;
        row.entry.parent = item->parent() ? indexOf.value(item->parent(), -1) : -1;
        const Result<Platform::FileStatus> st = fs.status(item->fullPath());
        if (!st)
            return st.error();
        row.size = st->size;
        row.modifiedSeconds = st->modified.tv_sec;
        row.modifiedNanoseconds = st->modified.tv_nsec;
        row.device = st->device;
        row.inode = st->inode;
        plan.rows.append(std::move(row));
    }
    return plan;
}

// The JSON is built by hand in a fixed layout: one member per line for the header and one line per
// row.
QByteArray SavedPlan::toJson() const
{
    QByteArray out = "{\"vexmoorPlan\": 1, \"mode\": \"";
    out += kModeNames[int(mode)];
    out += "\", \"destination\": ";
    appendString(out, destination);
    out += ", \"folder\": ";
    appendString(out, folder);
    out += ", \"search\": ";
    appendString(out, search);
    out += ", \"replace\": ";
    appendString(out, replace);
    out += ",\n \"rows\": [";
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row &r = rows[i];
        // The first row gets no leading comma; each later row starts with ",\n".
        out += i ? ",\n  {" : "\n  {";
        out += "\"name\": ";
        appendString(out, r.entry.name);
        out += ", \"newName\": ";
        appendString(out, r.entry.newName);
        out += ", \"baseFolder\": ";
        appendString(out, r.entry.baseFolder);
        out += ", \"subPath\": ";
        appendString(out, r.entry.subPath);
        // The parent is a plain JSON number, -1 for a top row; it stays well within the range of a
        // double.
        out += ", \"parent\": " + QByteArray::number(r.entry.parent);
        out += ", \"isFolder\": ";
        out += r.entry.folder ? "true" : "false";
        out += ", \"process\": ";
        out += r.entry.process ? "true" : "false";
        // Large integers as strings: JSON numbers are doubles to most readers.
        out += ", \"size\": \"" + QByteArray::number(r.size) + '"';
        out += ", \"mtime\": [" + QByteArray::number(r.modifiedSeconds) + ", " +
               QByteArray::number(r.modifiedNanoseconds) + ']';
        out += ", \"device\": \"" + QByteArray::number(r.device) + '"';
        out += ", \"inode\": \"" + QByteArray::number(r.inode) + "\"}";
    }
    // An empty list closes as "[]" right after its opening bracket.
    out += rows.isEmpty() ? "]}\n" : "\n ]}\n";
    return out;
}

namespace {

// Reads a plan straight from its bytes into rows: no document tree of every row is built.
// Accepts JSON (RFC 8259) with UTF-8 strings; \u escapes are kept unit for unit, so that the
// lone surrogates of names that are not UTF-8 read back as written.
class PlanReader
{
public:
    // The reader keeps pointers into the caller's bytes, so they must outlive it; m_keyBytes and
    // m_lastFolderBytes may also point into them.
    explicit PlanReader(const QByteArray &bytes)
        : m_begin(bytes.constData())
        , m_at(bytes.constData())
        , m_end(bytes.constData() + bytes.size())
    {
    }

    Result<SavedPlan> read();

private:
    // Records which required row members were read with the right type, so that a missing one can
    // be reported after the row's object closes.
    struct RowFields
    {
        bool name = false, newName = false, baseFolder = false, subPath = false;
        bool parent = false, size = false, device = false, inode = false, mtime = false;
    };

    // Only the first error is kept, with its byte offset, and later failures do not overwrite it.
    // Because this always returns false, a parser can write "return fail(...)".
    bool fail(const QString &why)
    {
        if (m_error.isEmpty())
            m_error = QStringLiteral("%1 at byte %2").arg(why).arg(m_at - m_begin);
        return false;
    }
    // Only the four JSON whitespace characters are skipped.
    void skipSpace()
    {
        while (m_at < m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }
    bool expect(char c)
    {
        skipSpace();
        if (m_at < m_end && *m_at == c) {
            ++m_at;
            return true;
        }
        return fail(QStringLiteral("'%1' expected").arg(QLatin1Char(c)));
    }
    // After the opening bracket: true while another member or element follows.
    bool more(char close, bool first)
    {
        // When the closing character comes first, the container ends. Otherwise every element
        // except the first must be preceded by a comma. A missing comma also returns false, so
        // callers tell an error apart from an end by checking m_error.
        skipSpace();
        if (m_at < m_end && *m_at == close) {
            ++m_at;
            return false;
        }
        if (!first && !expect(','))
            return false;
        return true;
    }
    // Each parsing method consumes its value from m_at, or fails through fail() and leaves m_at
    // where the error was found.
    bool string(QString &out);
    bool key();
    bool keyIs(const char *name) const { return m_keyBytes == QByteArrayView(name); }
    bool folderString(QString &out);
    bool number(double &out, qint64 *whole = nullptr);
    bool digits(quint64 &out); // a string of decimal digits
    bool literal(const char *word);
    bool boolean(bool &out);
    bool skipValue(int depth = 0);
    bool row(SavedPlan::Row &out, qsizetype index);
    bool top(SavedPlan &plan, QString &mode, double &version, bool &hasRows);

    const char *m_begin;
    const char *m_at;
    const char *m_end;
    QString m_error;
    QString m_key;
    QByteArray m_utf8;
    // This view points either into the input bytes or into m_utf8, and it holds only until the
    // next key() call.
    QByteArrayView m_keyBytes; // the member's name as UTF-8
    // The raw bytes of the last folder string, quotes and escapes included. They are compared byte
    // for byte, so two spellings of one folder are not shared.
    QByteArrayView m_lastFolderBytes;
    QString m_lastFolder; // rows of one folder share one string
};

// A member's name, compared as bytes: no string is made for the usual plain key.
bool PlanReader::key()
{
    skipSpace();
    const char *start = m_at + 1;
    // Fast path: a key with no escape and no control character is viewed straight from the input.
    if (m_at < m_end && *m_at == '"') {
        const char *p = start;
        while (p < m_end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20)
            ++p;
        if (p < m_end && *p == '"') {
            m_keyBytes = QByteArrayView(start, p - start);
            m_at = p + 1;
            return expect(':');
        }
    }
    // Other keys, and text that is not a string, go through string(), which decodes the key or
    // reports the error.
    if (!string(m_key))
        return false;
    m_utf8 = m_key.toUtf8();
    m_keyBytes = m_utf8;
    return expect(':');
}

// When a row repeats the previous baseFolder byte for byte, the string kept from before is reused,
// so rows of one folder share one QString.
bool PlanReader::folderString(QString &out)
{
    skipSpace();
    const char *start = m_at;
    if (!string(out))
        return false;
    const QByteArrayView raw(start, m_at - start);
    if (raw == m_lastFolderBytes) {
        out = m_lastFolder;
        return true;
    }
    m_lastFolderBytes = raw;
    m_lastFolder = out;
    return true;
}

bool PlanReader::string(QString &out)
{
    if (!expect('"'))
        return false;
    const char *start = m_at;
    // A string with only ASCII and no backslash can be copied directly as Latin-1, because its
    // bytes are then its characters.
    bool plain = true; // ASCII without escapes: the common name
    while (m_at < m_end && *m_at != '"') {
        const unsigned char c = static_cast<unsigned char>(*m_at);
        if (c < 0x20)
            return fail(QStringLiteral("a control character in a string"));
        if (c == '\\' || c >= 0x80)
            plain = false;
        // The scan skips the character after a backslash, so an escaped quote does not end the
        // string; the escapes are decoded below.
        if (c == '\\' && m_at + 1 < m_end)
            ++m_at;
        ++m_at;
    }
    if (m_at >= m_end)
        return fail(QStringLiteral("unterminated string"));
    // stop marks the closing quote, and m_at moves past it.
    const char *stop = m_at++;
    if (plain) {
        out = QString::fromLatin1(start, stop - start);
        return true;
    }
    out.clear();
    // Each run of bytes between escapes is decoded as strict UTF-8, and the decoder's error flag
    // rejects invalid bytes.
    const auto appendUtf8 = [&](const char *from, const char *to) {
        if (from == to)
            return true;
        QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decode(QByteArrayView(from, to - from));
        if (decode.hasError())
            return fail(QStringLiteral("a string that is not UTF-8"));
        out += text;
        return true;
    };
    const char *run = start;
    for (const char *p = start; p < stop;) {
        if (*p != '\\') {
            ++p;
            continue;
        }
        if (!appendUtf8(run, p))
            return false;
        const char e = p[1];
        p += 2;
        switch (e) {
        case '"':
            out += u'"';
            break;
        case '\\':
            out += u'\\';
            break;
        case '/':
            out += u'/';
            break;
        case 'b':
            out += u'\b';
            break;
        case 'f':
            out += u'\f';
            break;
        case 'n':
            out += u'\n';
            break;
        case 'r':
            out += u'\r';
            break;
        case 't':
            out += u'\t';
            break;
        case 'u': {
            // Four hex digits must remain before the closing quote.
            if (stop - p < 4)
                return fail(QStringLiteral("a short \\u escape"));
            char16_t unit = 0;
            for (int i = 0; i < 4; ++i, ++p) {
                const char h = *p;
                const int v = h >= '0' && h <= '9'   ? h - '0'
                              : h >= 'a' && h <= 'f' ? h - 'a' + 10
                              : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                     : -1;
                if (v < 0)
                    return fail(QStringLiteral("a bad \\u escape"));
                // For example, "00e9" builds 0, 0, 14 and then 0xe9.
                unit = char16_t(unit * 16 + v);
            }
            // The unit is added as it is, even a lone surrogate; nothing joins or checks pairs.
            out += QChar(unit);
            break;
        }
        default:
            return fail(QStringLiteral("an unknown escape"));
        }
        run = p;
    }
    return appendUtf8(run, stop);
}

// Follows the JSON number grammar: an optional minus, an integer part with no leading zero unless
// it is a lone 0, an optional fraction and an optional exponent. whole receives an integer form of
// the value when asked for.
bool PlanReader::number(double &out, qint64 *whole)
{
    skipSpace();
    const char *start = m_at;
    if (m_at < m_end && *m_at == '-')
        ++m_at;
    const char *intStart = m_at;
    while (m_at < m_end && *m_at >= '0' && *m_at <= '9')
        ++m_at;
    const qsizetype intDigits = m_at - intStart;
    // For example, "0" and "-0" pass, while "012", "-" and ".5" fail.
    if (intDigits == 0 || (intDigits > 1 && *intStart == '0'))
        return fail(QStringLiteral("a number expected"));
    bool integral = true;
    if (m_at < m_end && *m_at == '.') {
        integral = false;
        const char *fraction = ++m_at;
        while (m_at < m_end && *m_at >= '0' && *m_at <= '9')
            ++m_at;
        if (m_at == fraction)
            return fail(QStringLiteral("a bad number"));
    }
    if (m_at < m_end && (*m_at == 'e' || *m_at == 'E')) {
        integral = false;
        ++m_at;
        if (m_at < m_end && (*m_at == '+' || *m_at == '-'))
            ++m_at;
        const char *exponent = m_at;
        while (m_at < m_end && *m_at >= '0' && *m_at <= '9')
            ++m_at;
        if (m_at == exponent)
            return fail(QStringLiteral("a bad number"));
    }
    bool ok = false;
    // Up to 18 digits cannot overflow a qint64, since 999,999,999,999,999,999 is below 2^63. For
    // example, "-42" gives 42, then -42.
    if (integral && intDigits <= 18) {
        // The usual integer, read without the conversion to double.
        qint64 value = 0;
        for (const char *p = intStart; p < intStart + intDigits; ++p)
            value = value * 10 + (*p - '0');
        if (*start == '-')
            value = -value;
        out = double(value);
        if (whole)
            *whole = value;
        return true;
    }
    // A fraction, an exponent or more than 18 digits is converted through the double.
    out = QByteArrayView(start, m_at - start).toDouble(&ok);
    if (!ok)
        return fail(QStringLiteral("a bad number"));
    if (whole) {
        // Integers beyond 2^53 keep their digits; others go through the double, as JSON
        // readers take them.
        qint64 value = 0;
        if (integral && intDigits <= 18)
            value = QByteArrayView(start, m_at - start).toLongLong(&ok);
        *whole = integral && intDigits <= 18 && ok ? value : qint64(out);
    }
    return true;
}

// Accepts only a quoted run of decimal digits, such as "4096", as written by toJson for size,
// device and inode.
bool PlanReader::digits(quint64 &out)
{
    skipSpace();
    const char *start = m_at;
    if (m_at < m_end && *m_at == '"') {
        const char *p = start + 1;
        while (p < m_end && *p >= '0' && *p <= '9')
            ++p;
        // Fast path: at least one digit and then the closing quote, converted without making a
        // string. toULongLong still rejects a value above 2^64 - 1.
        if (p < m_end && *p == '"' && p > start + 1) {
            bool ok = false;
            out = QByteArrayView(start + 1, p - start - 1).toULongLong(&ok);
            m_at = p + 1;
            return ok || fail(QStringLiteral("a number in a string expected"));
        }
    }
    // Anything else, such as an escaped or empty string, is decoded and must then convert to a
    // number.
    QString text;
    if (!string(text))
        return false;
    bool ok = false;
    out = text.toULongLong(&ok);
    return ok || fail(QStringLiteral("a number in a string expected"));
}

bool PlanReader::literal(const char *word)
{
    skipSpace();
    const qsizetype length = qsizetype(std::strlen(word));
    // The word's bytes must be present in full.
    if (m_end - m_at < length || std::memcmp(m_at, word, size_t(length)) != 0)
        return fail(QStringLiteral("a value expected"));
    m_at += length;
    return true;
}

bool PlanReader::boolean(bool &out)
{
    skipSpace();
    // Any value that does not start with 't' is checked as "false".
    if (m_at < m_end && *m_at == 't') {
        out = true;
        return literal("true");
    }
    out = false;
    return literal("false");
}

// Consumes one value of any type without keeping it; unknown members of the plan and of rows go
// through here.
bool PlanReader::skipValue(int depth)
{
    // The depth cap bounds the recursion, so deeply nested input fails instead of using up the
    // stack.
    if (depth > 64)
        return fail(QStringLiteral("values nested too deep"));
    skipSpace();
    if (m_at >= m_end)
        return fail(QStringLiteral("a value expected"));
    QString text;
    double n = 0;
    switch (*m_at) {
    case '"':
        return string(text);
    case '{':
        ++m_at;
        for (bool first = true; more('}', first); first = false) {
            if (!key() || !skipValue(depth + 1))
                return false;
        }
        // The loop also stops on an error from more(), and this check tells that error apart from
        // a closed container.
        return m_error.isEmpty();
    case '[':
        ++m_at;
        for (bool first = true; more(']', first); first = false) {
            if (!skipValue(depth + 1))
                return false;
        }
        return m_error.isEmpty();
    case 't':
        return literal("true");
    case 'f':
        return literal("false");
    case 'n':
        return literal("null");
    default:
        return number(n);
    }
}

// A known member is read only when its value starts with the expected type. Otherwise it is
// skipped and stays unseen, so a wrongly typed required member fails as a missing field.
bool PlanReader::row(SavedPlan::Row &out, qsizetype index)
{
    if (!expect('{'))
        return false;
    ExecutionEntry &e = out.entry;
    RowFields seen;
    double n = 0;
    qint64 whole = 0;
    for (bool first = true; more('}', first); first = false) {
        if (!key())
            return false;
        skipSpace();
        const char next = m_at < m_end ? *m_at : '\0';
        bool ok = true;
        // Each assignment records in one step that the member was read and whether the read
        // succeeded.
        if (keyIs("name") && next == '"')
            ok = seen.name = string(e.name);
        else if (keyIs("newName") && next == '"')
            ok = seen.newName = string(e.newName);
        else if (keyIs("baseFolder") && next == '"')
            ok = seen.baseFolder = folderString(e.baseFolder);
        else if (keyIs("subPath") && next == '"')
            ok = seen.subPath = string(e.subPath);
        else if (keyIs("parent") && next != '"' && next != '[' && next != '{' && next != 't' &&
                 next != 'f' && next != 'n') {
            // The parent must be a number: every other first character is excluded, so that
            // number() reports the error for anything else.
            ok = seen.parent = number(n, &whole);
            // A parent out of int range, or below -2, is clamped to -2, which fromJson then
            // rejects since only -1 or an earlier row index passes.
            e.parent = whole < -2 || whole > std::numeric_limits<int>::max() ? -2 : int(whole);
        } else if (keyIs("isFolder") && (next == 't' || next == 'f'))
            ok = boolean(e.folder);
        else if (keyIs("process") && (next == 't' || next == 'f'))
            ok = boolean(e.process);
        else if (keyIs("size") && next == '"')
            ok = seen.size = digits(out.size);
        else if (keyIs("device") && next == '"')
            ok = seen.device = digits(out.device);
        else if (keyIs("inode") && next == '"')
            ok = seen.inode = digits(out.inode);
        else if (keyIs("mtime") && next == '[') {
            // mtime is an array of seconds and nanoseconds. Elements past the second are still
            // parsed as numbers but are dropped.
            ++m_at;
            int count = 0;
            for (bool firstPart = true; more(']', firstPart); firstPart = false, ++count) {
                if (!number(n, &whole))
                    return false;
                if (count == 0)
                    out.modifiedSeconds = whole;
                else if (count == 1)
                    out.modifiedNanoseconds = whole;
            }
            ok = m_error.isEmpty();
            // mtime counts as present only with exactly two elements.
            seen.mtime = count == 2;
        } else {
            ok = skipValue();
        }
        if (!ok)
            return false;
    }
    // Catches an error from more() that ended the loop.
    if (!m_error.isEmpty())
        return false;
    // isFolder and process are optional and keep their defaults when absent; every other member is
    // required.
    if (!seen.name || !seen.newName || !seen.baseFolder || !seen.subPath || !seen.size ||
        !seen.device || !seen.inode || !seen.mtime || !seen.parent) {
        m_error = QStringLiteral("row %1 lacks a field").arg(index);
        return false;
    }
    return true;
}

// Reads the top object. The plan's version is read only when it is written as a number, and a
// member that appears twice is read again, so the last one wins.
bool PlanReader::top(SavedPlan &plan, QString &mode, double &version, bool &hasRows)
{
    if (!expect('{'))
        return false;
    for (bool first = true; more('}', first); first = false) {
        if (!key())
            return false;
        skipSpace();
        const char next = m_at < m_end ? *m_at : '\0';
        bool ok = true;
        // A version written in another type is skipped, leaves version at 0 and so fails in
        // read().
        if (keyIs("vexmoorPlan") && (next == '-' || (next >= '0' && next <= '9')))
            ok = number(version);
        else if (keyIs("mode") && next == '"')
            ok = string(mode);
        else if (keyIs("destination") && next == '"')
            ok = string(plan.destination);
        else if (keyIs("folder") && next == '"')
            ok = string(plan.folder);
        else if (keyIs("search") && next == '"')
            ok = string(plan.search);
        else if (keyIs("replace") && next == '"')
            ok = string(plan.replace);
        else if (keyIs("rows") && next == '[') {
            ++m_at;
            hasRows = true;
            // A second "rows" member replaces the rows of the first.
            plan.rows.clear();
            // Room for the rows: each takes well over 100 bytes of the plan.
            plan.rows.reserve((m_end - m_at) / 128 + 1);
            // The reserve above assumes about 128 bytes per row: for example, 1,280,000 bytes left
            // give 10,001 slots.
            for (bool firstRow = true; more(']', firstRow); firstRow = false) {
                SavedPlan::Row r;
                if (!row(r, plan.rows.size()))
                    return false;
                plan.rows.append(std::move(r));
            }
            ok = m_error.isEmpty();
        } else {
            ok = skipValue();
        }
        if (!ok)
            return false;
    }
    if (!m_error.isEmpty())
        return false;
    skipSpace();
    // Only whitespace may follow the closing brace.
    return m_at == m_end || fail(QStringLiteral("text after the plan"));
}

// After parsing, it checks the meaning of the header: version exactly 1, a known mode, an absolute
// destination for modes that use one, and a rows member.
Result<SavedPlan> PlanReader::read()
{
    SavedPlan plan;
    QString mode;
    double version = 0;
    bool hasRows = false;
    if (!top(plan, mode, version, hasRows))
        return bad(m_error);
    if (version != 1)
        return bad(QStringLiteral("no \"vexmoorPlan\": 1"));
    int m = 0;
    // The mode's index among the six names is its OperationMode. A missing mode stays empty and is
    // reported as unknown.
    while (m < 6 && mode != QLatin1String(kModeNames[m]))
        ++m;
    if (m == 6)
        return bad(QStringLiteral("unknown mode \"%1\"").arg(mode));
    plan.mode = OperationMode(m);
    // Only destination modes need a destination, and it must start with "/".
    if (isDestinationMode(plan.mode) && !plan.destination.startsWith(u'/'))
        return bad(QStringLiteral("the destination must be an absolute path"));
    if (!hasRows)
        return bad(QStringLiteral("no \"rows\""));
    return plan;
}

} // namespace

Result<SavedPlan> SavedPlan::fromJson(const QByteArray &bytes)
{
    // UTF-8 JSON never holds a NUL byte, while UTF-16 text has one for each ASCII character.
    if (bytes.contains('\0'))
        return bad(QStringLiteral("it holds a NUL byte (UTF-16 text?)"));
    Result<SavedPlan> read = PlanReader(bytes).read();
    if (!read)
        return read;
    SavedPlan &plan = *read;
    QSet<QString> sources;
    sources.reserve(plan.rows.size());
    for (qsizetype i = 0; i < plan.rows.size(); ++i) {
        ExecutionEntry &e = plan.rows[i].entry;
        // A name must be one path component. A parent must be an earlier folder row, which also
        // keeps sourceOf from recursing without end.
        if (e.name.isEmpty() || e.name.contains(u'/') || e.name == u"." || e.name == u".." ||
            !e.baseFolder.startsWith(u'/') || e.parent < -1 || e.parent >= i ||
            (e.parent >= 0 && !plan.rows[e.parent].entry.folder))
            return bad(QStringLiteral("row %1 names no object").arg(i));
        // Two rows with the same computed source path would act on one object twice, so the plan
        // is refused.
        const QString source = sourceOf(plan.rows, int(i));
        if (sources.contains(source))
            return bad(QStringLiteral("row %1 lists an object a second time").arg(i));
        sources.insert(source);
    }
    return read;
}

// Returns each processed row whose source no longer matches its snapshot, with the reason. An
// unprocessed row is never checked.
QList<std::pair<int, QString>> SavedPlan::changedRows(Platform::FileSystem &fs) const
{
    QList<std::pair<int, QString>> changed;
    for (int i = 0; i < rows.size(); ++i) {
        const Row &r = rows[i];
        if (!r.entry.process)
            continue;
        const QString source = sourceOf(rows, i);
        // The status is taken at the planned source path, under every parent's old name.
        const Result<Platform::FileStatus> st = fs.status(source);
        // The checks go in order: a missing source, then another object at the same path (device
        // or inode differ), then a changed size or modification time.
        QString why;
        if (!st)
            why = QStringLiteral("%1 is gone").arg(source);
        else if (st->device != r.device || st->inode != r.inode)
            why = QStringLiteral("%1 is another object than planned").arg(source);
        else if (st->size != r.size || st->modified.tv_sec != r.modifiedSeconds ||
                 st->modified.tv_nsec != r.modifiedNanoseconds)
            why = QStringLiteral("%1 changed since it was planned").arg(source);
        if (!why.isEmpty())
            changed.append({i, why});
    }
    return changed;
}

// Rows whose source changed take no part in the run and are reported as skipped afterwards;
// entries holds each row's outcome when this returns.
Result<ExecutionSummary> SavedPlan::carryOut(const ExecutionRequest &request,
                                             QList<ExecutionEntry> &entries) const
{
    // The file system given in the request takes precedence, and this shared real one is used only
    // when the request gives none.
    static Platform::RealFileSystem real;
    Platform::FileSystem &fs = request.fileSystem ? *request.fileSystem : real;
    entries.clear();
    entries.reserve(rows.size());
    for (const Row &r : rows)
        entries.append(r.entry);
    // The check runs before the execution starts, so a row that changes during the run is not
    // caught here.
    const QList<std::pair<int, QString>> changed = changedRows(fs);
    // A changed row is turned off in the entries, so the execution does not touch it.
    for (const auto &[index, why] : changed)
        entries[index].process = false;

    ExecutionOptions options;
    options.mode = mode;
    // An empty destination in the request keeps the plan's own destination.
    options.destination = request.destination.isEmpty() ? destination : request.destination;
    if (request.numbering)
        options.numbering = *request.numbering;
    options.autoNumberingMode = request.autoNumberingMode;
    options.programNumbering = request.programNumbering;
    options.conflictPreset = request.conflictPreset;
    options.skipAllErrors = request.skipAllErrors;
    options.logPath = UndoLog::pathForSection(QStringLiteral("Rename"));
    // Chains are ordered only when the request asks for it.
    options.orderChains = request.orderChains.value_or(false);
    // As the Rename page writes it: date, folder, search, replace.
    const QString description = UndoLog::baseDescription(folder, search + u',' + replace);
    // The description is captured by value, so the closure still holds it after this method
    // returns.
    options.writeLogHeader = [description](UndoLog *log) {
        return log ? log->writeHeader(description) : Result<void>();
    };
    Execution execution(fs, options);
    execution.setConfirmation(request.confirmation);
    execution.setProgress(request.progress);
    execution.setConflictQuestion(request.conflictQuestion);
    execution.setErrorQuestion(request.errorQuestion);
    Result<ExecutionSummary> summary = execution.run(entries);
    // On failure, or when the run is not confirmed, the summary is returned unchanged and the
    // changed rows are not reported.
    if (!summary || !summary->confirmed)
        return summary;
    // Each changed row is recorded as skipped with its reason, counted in the summary, and passed
    // to the progress sink as if the run had finished it.
    for (const auto &[index, why] : changed) {
        entries[index].outcome = RowOutcome{ItemStatus::Skipped, why};
        ItemOutcome o;
        o.source = sourceOf(rows, index);
        o.status = ItemStatus::Skipped;
        o.reason = why;
        ++summary->skipped;
        if (request.progress)
            request.progress->itemFinished(o);
    }
    return summary;
}
