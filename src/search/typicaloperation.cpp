/*
 * Turns "Typical" preset lines into operations, and operations plus panel values into a rename
 * rule. parseTypicalOperation validates a line's fields. TypicalCatalogue::addLine translates the
 * line's texts and files the operation under its group. buildTypicalRule expands the search and
 * replace templates through expand, replacing placeholders with parameter values. typicalControls
 * and typicalParameterNames map an operation's flags to the controls and CLI options it needs.
 * Catalogue lookups use item data group × 100 + k, where k counts from 1 and 0 means the group
 * heading.
 */
#include "search/typicaloperation.h"

#include "core/inifile.h"
#include "core/language.h"
#include "core/stringtable.h"
#include "search/presetstore.h"
#include "search/searchlogging.h"

namespace {

// Which template side is being expanded; it decides which placeholders apply and whether ":" is
// escaped.
enum class Template { Search, Replace };

struct Placeholder
{
    const char16_t *name; // after the backslash
    quint32 flag;
    bool inSearch;
    bool inReplace;
};

// Longer names first, so that "\NUMVALUE" is never read as "\NUM" followed by "VALUE".
constexpr Placeholder kPlaceholders[] = {
    {u"TIMESTAMP", TypicalTimestamp, false, true},
    {u"NUMVALUE", TypicalNumValue, true, true},
    {u"DIGVALUE", TypicalDigValue, true, true},
    {u"ADD", TypicalAdd, false, true},
    {u"NUM", TypicalNum, false, true},
    {u"SRC", TypicalSrcDst, true, false},
    {u"DST", TypicalSrcDst, false, true},
    {u"POS", TypicalPos, true, true},
};

// Backslashes each of the twelve listed characters, plus ":" in a search. Example: "a.b:c" in a
// search gives "a\.b\:c". A backslash itself is never escaped.
QString escaped(const QString &text, Template where)
{
    static const QString specials = QStringLiteral("$.[]^|()*+{}");
    QString out;
    out.reserve(text.size() * 2);
    for (const QChar c : text) {
        // "\:" is a literal colon in a search but the size in a replace.
        if (specials.contains(c) || (c == u':' && where == Template::Search))
            out += u'\\';
        out += c;
    }
    return out;
}

// A text that begins with a digit gets "\u" so that it cannot join a group reference before it.
QString guardedText(const QString &text)
{
    return !text.isEmpty() && text.front().isDigit() ? QStringLiteral("\\u") + text : text;
}

QString expand(const QString &text, Template where, const TypicalOperation &operation,
               const TypicalParameters &values)
{
    const bool regExp = operation.method == 1;
    const bool srcDst = operation.flags & TypicalSrcDst;
    // Escaping happens only in a RegExp operation (method 1) and only where the call asks for it.
    auto escapeIf = [&](const QString &t, bool on) { return on && regExp ? escaped(t, where) : t; };
    QString out;
    QString literal;
    // Literal runs are buffered and flushed before each inserted value. They are escaped only for
    // a RegExp operation with TypicalSrcDst.
    auto flushLiteral = [&] {
        out += escapeIf(literal, srcDst);
        literal.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const Placeholder *found = nullptr;
        qsizetype length = 0;
        if (text[i] == u'\\') {
            // The table order decides the match, so the first listed name that follows the
            // backslash wins.
            for (const Placeholder &p : kPlaceholders) {
                const QStringView name(p.name);
                if (QStringView(text).mid(i + 1, name.size()) == name) {
                    found = &p;
                    length = name.size();
                    break;
                }
            }
        }
        // A placeholder counts only when its flag is set and it belongs to this side; "\SRC" in a
        // replace stays as plain text.
        const bool applies = found && (operation.flags & found->flag) &&
                             (where == Template::Search ? found->inSearch : found->inReplace);
        if (!applies) {
            if (found) {
                literal += text.mid(i, length + 1); // kept whole: never read as a shorter name
                i += length;
            } else {
                literal += text[i];
            }
            continue;
        }
        flushLiteral();
        switch (found->flag) {
        case TypicalAdd:
            out += escapeIf(guardedText(values.add), true);
            break;
        case TypicalNum:
            out += QString(std::max(1, values.digits), u'?');
            break;
        case TypicalSrcDst:
            out += escapeIf(where == Template::Search ? values.source : values.destination, true);
            break;
        case TypicalTimestamp:
            out += escapeIf(guardedText(values.timeFormat), true);
            break;
        case TypicalPos:
            out += QString::number(values.position);
            break;
        case TypicalDigValue:
            out += QString::number(values.digits);
            break;
        case TypicalNumValue:
            out += QString::number(values.start);
            break;
        }
        i += length;
    }
    flushLiteral();
    return out;
}

void trace(const QString &line, const QString &why)
{
    qCWarning(lcSearch).noquote() << "skipped operation line (" << why << "):" << line;
}

} // namespace

// Any key before "=" is dropped; a line without "=" is read whole. Fields past the seventh are
// ignored. Every error carries code 0 and a reason for the trace line.
Result<TypicalOperation> parseTypicalOperation(const QString &line)
{
    const qsizetype eq = line.indexOf(u'=');
    const QStringList fields = (eq < 0 ? line : line.mid(eq + 1)).split(u'\t');
    if (fields.size() < 7)
        return Error{0, QStringLiteral("%1 fields where 7 belong").arg(fields.size())};
    TypicalOperation op;
    bool ok = false;
    // The first two characters of the flags field are skipped. A field of two characters or fewer
    // is rejected.
    op.flags = fields[0].mid(2).toUInt(&ok, 16);
    if (!ok || fields[0].size() < 3)
        return Error{0, QStringLiteral("no hexadecimal flags")};
    op.group = fields[1].trimmed().toInt(&ok);
    if (!ok || op.group < 1 || op.group > TypicalCatalogue::kGroups)
        return Error{0, QStringLiteral("group not from 1 to 6")};
    op.method = fields[2].trimmed().toInt(&ok);
    if (!ok || op.method < 0 || op.method > 2)
        return Error{0, QStringLiteral("method not from 0 to 2")};
    op.language = fields[3];
    op.search = fields[4];
    op.replace = fields[5];
    op.name = fields[6];
    return op;
}

TypicalRule buildTypicalRule(const TypicalOperation &operation, const TypicalParameters &values)
{
    TypicalRule rule;
    rule.method = operation.method;
    rule.language = operation.language;
    rule.search = expand(operation.search, Template::Search, operation, values);
    rule.replace = expand(operation.replace, Template::Replace, operation, values);
    // With numbering in use the page must recompute, even when the expanded texts are unchanged.
    rule.force = operation.flags & TypicalNum;
    return rule;
}

quint32 typicalControls(quint32 flags)
{
    quint32 controls = 0;
    if (flags & TypicalAdd)
        controls |= ControlAddString;
    if (flags & TypicalNum)
        controls |= ControlStartNum | ControlDigit;
    if (flags & TypicalSrcDst)
        controls |= ControlSrcString | ControlDestString;
    if (flags & TypicalTimestamp)
        controls |= ControlTimeFormat;
    if (flags & TypicalPos)
        controls |= ControlPosition;
    if (flags & TypicalDigValue)
        controls |= ControlDigit;
    if (flags & TypicalNumValue)
        controls |= ControlValue;
    return controls;
}

QStringList typicalParameterNames(quint32 flags)
{
    const quint32 controls = typicalControls(flags);
    QStringList names;
    if (controls & ControlDigit)
        names << QStringLiteral("digits");
    if (controls & ControlPosition)
        names << QStringLiteral("position");
    if (controls & ControlAddString)
        names << QStringLiteral("add-string");
    if (controls & ControlSrcString)
        names << QStringLiteral("src-string");
    if (controls & ControlDestString)
        names << QStringLiteral("dest-string");
    if (controls & ControlTimeFormat)
        names << QStringLiteral("time-format");
    // The start control and the value control share one "start" option.
    if (controls & (ControlStartNum | ControlValue))
        names << QStringLiteral("start");
    return names;
}

// ---- TypicalCatalogue ----

QString TypicalCatalogue::groupName(int group)
{
    // Groups outside 1 to kGroups have no heading and give an empty string.
    return group >= 1 && group <= kGroups ? StringTable::text(310 + group) : QString();
}

void TypicalCatalogue::load(const QString &filePath)
{
    // Cleared first, so a failed file check leaves an empty catalogue rather than stale
    // operations.
    for (auto &group : m_groups)
        group.clear();
    m_timeFormats.clear();
    if (Result<void> ok = checkPresetFile(filePath); !ok) {
        qCWarning(lcSearch).noquote() << "no typical operations:" << ok.error().message;
        return;
    }
    const CIniFile file(filePath);
    QStringList lines;
    file.ReadSection(PresetKey::kTypicalSection, lines);
    for (const QString &line : std::as_const(lines))
        addLine(line);
    lines.clear();
    file.ReadSection(PresetKey::kTimestampSection, lines);
    for (const QString &line : std::as_const(lines)) {
        const qsizetype eq = line.indexOf(u'=');
        // A time format is the text after "=", or the whole line when it has none.
        m_timeFormats.append(eq < 0 ? line : line.mid(eq + 1));
    }
}

bool TypicalCatalogue::addLine(const QString &line)
{
    Result<TypicalOperation> parsed = parseTypicalOperation(line);
    if (!parsed) {
        trace(line, parsed.error().message);
        return false;
    }
    TypicalOperation op = *parsed;
    // Search, replace and name pass through GetMUIStr before filing; the ";" test below sees the
    // resulting name.
    op.search = GetMUIStr(PresetKey::kRenameSection, op.search);
    op.replace = GetMUIStr(PresetKey::kRenameSection, op.replace);
    op.name = GetMUIStr(PresetKey::kRenameSection, op.name);
    // A name starting with ";" is skipped without a trace line.
    if (op.name.startsWith(u';'))
        return false;
    QList<TypicalOperation> &group = m_groups[std::size_t(op.group - 1)];
    if (group.size() >= kMaximumPerGroup) {
        // A 100th item's data would be the next group's heading.
        trace(line, QStringLiteral("group %1 holds 99 operations already").arg(op.group));
        return false;
    }
    group.append(op);
    return true;
}

const QList<TypicalOperation> &TypicalCatalogue::operations(int group) const
{
    static const QList<TypicalOperation> none;
    return group >= 1 && group <= kGroups ? m_groups[std::size_t(group - 1)] : none;
}

const TypicalOperation *TypicalCatalogue::operation(int itemData) const
{
    // Example: 305 gives group 3, third operation. 300 gives k 0, which yields null because it is
    // a heading.
    const int group = itemData / 100;
    const int k = itemData % 100;
    const QList<TypicalOperation> &list = operations(group);
    return k >= 1 && k <= list.size() ? &list[k - 1] : nullptr;
}

int TypicalCatalogue::itemData(const QString &id) const
{
    // Example: "2.3" gives 203 if group 2 has a third operation; "2" or "2.0" gives 200.
    const QStringList parts = id.split(u'.');
    if (parts.size() <= 2) {
        bool groupOk = false;
        bool kOk = parts.size() == 1;
        const int group = parts[0].toInt(&groupOk);
        const int k = parts.size() == 2 ? parts[1].toInt(&kOk) : 0;
        // A numeric id that names no operation, such as "2.9" in a shorter group, falls through to
        // the name search.
        if (groupOk && kOk && group >= 1 && group <= kGroups &&
            (k == 0 || operation(group * 100 + k)))
            return group * 100 + k;
    }
    // Names are compared exactly, group by group, so the first matching operation in tree order
    // wins.
    for (int group = 1; group <= kGroups; ++group) {
        const QList<TypicalOperation> &list = operations(group);
        for (int k = 0; k < list.size(); ++k) {
            if (list[k].name == id)
                return group * 100 + k + 1;
        }
    }
    return 0;
}
