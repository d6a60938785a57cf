/*
 * Reads, writes and merges saved search-and-replace presets kept as lines of a settings section.
 * ParsePreset and presetLine convert between a Preset and its line, and presetStoreProblem refuses
 * fields that would break the tab-separated form. PresetStore keeps the parsed presets and the
 * unreadable lines side by side; every edit builds a copy and goes through setPresets, which
 * rewrites the whole section and updates memory only after the write succeeds. PresetDialogRows
 * holds the presets reversed for the order dialog and hands them back in stored order.
 * MergePresetFile appends presets with new keys from another ini file, gated by the stored applied
 * time.
 */
#include "search/presetstore.h"

#include "core/application.h"
#include "core/folders.h"
#include "core/inifile.h"
#include "core/language.h"
#include "search/searchlogging.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSet>

#include <cerrno>

#include <algorithm>

namespace {

// Takes the text after the first '=' and ignores the key; a line without '=' is taken whole, and
// "a=b=c" gives "b=c".
QString valueOf(const QString &line)
{
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? line : line.mid(eq + 1);
}

bool readMethod(const QString &text, int &method)
{
    // Surrounding whitespace is allowed; on failure method is set to 0, so callers must rely on
    // the returned flag.
    bool ok = false;
    method = text.trimmed().toInt(&ok);
    return ok;
}

// `method,"search","replace",name`: the texts hold no double quote.
Result<Preset> parseOldForm(const QString &value)
{
    // Trace of `2,"a","b",Name`: comma at 1, open at 2, close at 4 followed by `","`, replaceEnd
    // at 8 followed by `",`, giving search "a", replace "b" and name "Name". Text between the
    // comma and the opening quote is skipped.
    const qsizetype comma = value.indexOf(u',');
    Preset preset;
    if (comma < 0 || !readMethod(value.left(comma), preset.method))
        return Error{0, QStringLiteral("no method number")};
    const qsizetype open = value.indexOf(u'"', comma);
    const qsizetype close = open < 0 ? -1 : value.indexOf(u'"', open + 1);
    // The search text ends at the first quote after the opening one, so a quote inside it fails
    // this check.
    if (close < 0 || value.mid(close, 3) != QStringLiteral("\",\""))
        return Error{0, QStringLiteral("no quoted search text")};
    const qsizetype replaceEnd = value.indexOf(u'"', close + 3);
    if (replaceEnd < 0 || value.mid(replaceEnd, 2) != QStringLiteral("\","))
        return Error{0, QStringLiteral("no quoted replace text")};
    preset.search = value.mid(open + 1, close - open - 1);
    preset.replace = value.mid(close + 3, replaceEnd - close - 3);
    preset.name = value.mid(replaceEnd + 2);
    return preset;
}

void trace(const QString &section, const QString &line, const QString &why)
{
    qCWarning(lcSearch).noquote() << "skipped preset line in" << section << "(" << why
                                  << "):" << line;
}

} // namespace

QString Preset::key() const
{
    // The name is left out, so presets differing only in name share a key and a merge treats them
    // as duplicates.
    return QString::number(method) + u'\t' + language + u'\t' + search + u'\t' + replace;
}

Result<Preset> ParsePreset(const QString &line)
{
    const QString value = valueOf(line);
    // The old form has no tab, so any tab selects the tab form.
    if (!value.contains(u'\t'))
        return parseOldForm(value);
    const QStringList fields = value.split(u'\t');
    // Four fields occur when an empty name's trailing tab was trimmed; three or six fields are
    // damaged.
    if (fields.size() < 4 || fields.size() > 5)
        return Error{0, QStringLiteral("%1 fields where 5 belong").arg(fields.size())};
    Preset preset;
    if (!readMethod(fields[0], preset.method))
        return Error{0, QStringLiteral("no method number")};
    preset.language = fields[1];
    preset.search = fields[2];
    preset.replace = fields[3];
    if (fields.size() == 5)
        preset.name = fields[4];
    return preset;
}

QString presetLine(const Preset &preset)
{
    // Always five fields: an empty name still ends with a tab.
    return PresetKey::kKey + u'=' + preset.key() + u'\t' + preset.name;
}

QString presetStoreProblem(const Preset &preset)
{
    // The method is a number and cannot hold these characters, so only the four texts are checked,
    // in this order; the first offending field is named.
    const std::pair<const QString *, const char *> fields[] = {{&preset.language, "language"},
                                                               {&preset.search, "search text"},
                                                               {&preset.replace, "replace text"},
                                                               {&preset.name, "name"}};
    for (const auto &[text, what] : fields) {
        for (const QChar c : *text) {
            if (c == u'\t' || c == u'\r' || c == u'\n' || c == QChar(0))
                return QStringLiteral("the %1 holds a tab, line break or NUL, which a preset "
                                      "line cannot store")
                    .arg(QLatin1String(what));
        }
    }
    return {};
}

QString escapeMnemonic(const QString &text)
{
    QString out = text;
    // The copy is needed because replace changes the string in place: "a&b" becomes "a&&b".
    return out.replace(u'&', QStringLiteral("&&"));
}

QString presetMenuText(const Preset &preset)
{
    // Only the name is escaped; the language is appended in parentheses only when set.
    QString text =
        escapeMnemonic(preset.name) + u'\t' + preset.search + QStringLiteral("=>") + preset.replace;
    if (!preset.language.isEmpty())
        text += u'(' + preset.language + u')';
    return text;
}

// ---- PresetStore ----

PresetStore::PresetStore(CIniFile &ini, const QString &section)
    : m_ini(ini)
    , m_section(section)
{
    // Loading here means presets() is filled before any edit.
    reload();
}

void PresetStore::reload()
{
    // Both lists are rebuilt in section order; each damaged line is logged and kept verbatim so
    // setPresets writes it back.
    m_presets.clear();
    m_damaged.clear();
    QStringList lines;
    m_ini.ReadSection(m_section, lines);
    for (const QString &line : std::as_const(lines)) {
        Result<Preset> preset = ParsePreset(line);
        if (preset) {
            m_presets.append(*preset);
        } else {
            trace(m_section, line, preset.error().message);
            m_damaged.append(line);
        }
    }
}

QStringList PresetStore::menuTexts() const
{
    QStringList texts;
    for (const Preset &p : m_presets)
        texts.append(presetMenuText(p));
    return texts;
}

int PresetStore::indexOf(const QString &name) const
{
    for (int i = 0; i < m_presets.size(); ++i) {
        // Exact, case-sensitive comparison; with duplicate names the first one wins.
        if (m_presets[i].name == name)
            return i;
    }
    return -1;
}

Result<void> PresetStore::checkIndex(int index) const
{
    // The message counts from 1: index 4 in a section of 3 reports preset 5 of 3.
    if (index < 0 || index >= m_presets.size())
        return Error{0, QStringLiteral("there is no preset %1 (the section holds %2)")
                            .arg(index + 1)
                            .arg(m_presets.size())};
    return {};
}

Result<void> PresetStore::append(const Preset &preset)
{
    // Edits work on a copy so that a refused or failed write leaves m_presets matching the stored
    // section.
    QList<Preset> list = m_presets;
    list.append(preset);
    return setPresets(list);
}

Result<void> PresetStore::rename(int index, const QString &name)
{
    if (Result<void> ok = checkIndex(index); !ok)
        return ok;
    QList<Preset> list = m_presets;
    list[index].name = name;
    return setPresets(list);
}

Result<void> PresetStore::move(int index, int to)
{
    if (Result<void> ok = checkIndex(index); !ok)
        return ok;
    if (Result<void> ok = checkIndex(to); !ok)
        return ok;
    QList<Preset> list = m_presets;
    // QList::move shifts the items in between: moving 0 to 2 in A,B,C gives B,C,A.
    list.move(index, to);
    return setPresets(list);
}

Result<void> PresetStore::remove(int index)
{
    if (Result<void> ok = checkIndex(index); !ok)
        return ok;
    QList<Preset> list = m_presets;
    list.removeAt(index);
    return setPresets(list);
}

Result<void> PresetStore::setPresets(const QList<Preset> &list)
{
    // Damaged lines come first, then each preset's line; one unstorable preset aborts with EINVAL
    // before anything is written.
    QStringList lines = m_damaged;
    for (const Preset &p : list) {
        if (const QString problem = presetStoreProblem(p); !problem.isEmpty())
            return Error{EINVAL, problem};
        lines.append(presetLine(p));
    }
    if (Result<void> ok = m_ini.WriteSection(m_section, lines); !ok)
        return ok;
    m_presets = list;
    return {};
}

// ---- PresetDialogRows ----

PresetDialogRows::PresetDialogRows(const QList<Preset> &stored)
{
    // Prepending reverses the order: stored A,B,C shows as C,B,A.
    for (const Preset &p : stored)
        m_rows.prepend(p);
}

QList<int> PresetDialogRows::higher(QList<int> selected)
{
    // Sorting and dropping duplicates means each row is swapped at most once and a selected block
    // moves as one; rows out of range are ignored.
    std::sort(selected.begin(), selected.end());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    QList<int> moved;
    for (int row : std::as_const(selected)) {
        if (row < 0 || row >= m_rows.size())
            continue;
        // A row stays when it is first or the row above it is a selected one that stayed.
        if (row == 0 || (!moved.isEmpty() && moved.last() == row - 1)) {
            moved.append(row);
            continue;
        }
        // The unselected row above drops below the block: selecting 1 and 2 in A,B,C gives B,C,A
        // with selection 0,1.
        m_rows.swapItemsAt(row, row - 1);
        moved.append(row - 1);
    }
    return moved;
}

QList<int> PresetDialogRows::lower(QList<int> selected)
{
    // The mirror of higher: rows are visited from the bottom so a block at the end stays put, and
    // the new selection is sorted ascending again.
    std::sort(selected.begin(), selected.end(), std::greater<>());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    QList<int> moved;
    const int last = int(m_rows.size()) - 1;
    for (int row : std::as_const(selected)) {
        if (row < 0 || row > last)
            continue;
        if (row == last || (!moved.isEmpty() && moved.last() == row + 1)) {
            moved.append(row);
            continue;
        }
        m_rows.swapItemsAt(row, row + 1);
        moved.append(row + 1);
    }
    std::sort(moved.begin(), moved.end());
    return moved;
}

void PresetDialogRows::remove(QList<int> selected)
{
    // Removing from the highest row down keeps the lower indices valid.
    std::sort(selected.begin(), selected.end(), std::greater<>());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    for (int row : std::as_const(selected)) {
        if (row >= 0 && row < m_rows.size())
            m_rows.removeAt(row);
    }
}

void PresetDialogRows::setName(int row, const QString &name)
{
    if (row >= 0 && row < m_rows.size())
        m_rows[row].name = name;
}

void PresetDialogRows::insertAddRow(const Preset &current)
{
    Preset row = current;
    // The add row has no name and sits at the top, so it becomes the last stored preset once
    // storedOrder reverses the rows.
    row.name.clear();
    m_rows.prepend(row);
}

Result<QList<Preset>> PresetDialogRows::storedOrder() const
{
    QList<Preset> stored;
    // Walks bottom to top to undo the reversal; any unstorable row fails the whole list with
    // EINVAL.
    for (qsizetype i = m_rows.size() - 1; i >= 0; --i) {
        if (const QString problem = presetStoreProblem(m_rows[i]); !problem.isEmpty())
            return Error{EINVAL, problem};
        stored.append(m_rows[i]);
    }
    return stored;
}

// ---- merge ----

Result<void> checkPresetFile(const QString &filePath)
{
    const QFileInfo info(filePath);
    // Checked in order: existence, regular file, then size; a file of exactly kMaximumFileSize
    // bytes is still accepted.
    if (!info.exists())
        return Error{ENOENT, QStringLiteral("%1: no such file").arg(filePath)};
    if (!info.isFile())
        return Error{EISDIR, QStringLiteral("%1: not a file").arg(filePath)};
    if (info.size() > PresetKey::kMaximumFileSize)
        return Error{EFBIG, QStringLiteral("%1: larger than %2 bytes, not read")
                                .arg(filePath)
                                .arg(PresetKey::kMaximumFileSize)};
    return {};
}

QString presetFileStamp(const QString &filePath)
{
    const QDateTime time = QFileInfo(filePath).lastModified().toLocalTime();
    // Uses kAppliedFormat so MergePresetFile can parse it back; an invalid time gives an empty
    // stamp, which that check treats as no applied time.
    return time.isValid() ? time.toString(PresetKey::kAppliedFormat) : QString();
}

Result<bool> MergePresetFile(CIniFile &store, const QString &storeSection,
                             const QString &fileSection, const QString &filePath)
{
    // A missing, non-file or oversized file is logged and reported as nothing merged, not as an
    // error.
    if (Result<void> ok = checkPresetFile(filePath); !ok) {
        qCWarning(lcSearch).noquote() << "presets not merged:" << ok.error().message;
        return false;
    }
    QStringList stored;
    store.ReadSection(storeSection, stored);
    // Only readable stored lines contribute keys; damaged ones do not.
    QSet<QString> keys;
    for (const QString &line : std::as_const(stored)) {
        if (const Result<Preset> p = ParsePreset(line))
            keys.insert(p->key());
    }
    // An empty section always merges; otherwise the file must be newer in whole seconds than the
    // stored time, so an equal, empty or unparsable stamp skips the merge.
    if (!stored.isEmpty()) {
        // Read in the format it is written in: a locale's own format may not read it back.
        const QString applied = store.GetString(PresetKey::kAppliedSection, PresetKey::kApplied);
        const QDateTime last = QDateTime::fromString(applied, PresetKey::kAppliedFormat);
        const QDateTime modified = QFileInfo(filePath).lastModified().toLocalTime();
        if (applied.isEmpty() || !last.isValid() ||
            !(last.toSecsSinceEpoch() < modified.toSecsSinceEpoch()))
            return false;
    }
    const CIniFile file(filePath);
    QStringList lines;
    file.ReadSection(fileSection, lines);
    QStringList added;
    for (const QString &line : std::as_const(lines)) {
        Result<Preset> parsed = ParsePreset(line);
        if (!parsed) {
            trace(filePath + u':' + fileSection, line, parsed.error().message);
            continue;
        }
        Preset p = *parsed;
        // The texts are translated before the checks and the key, so the key compared is the
        // translated one.
        p.search = GetMUIStr(PresetKey::kRenameSection, p.search);
        p.replace = GetMUIStr(PresetKey::kRenameSection, p.replace);
        p.name = GetMUIStr(PresetKey::kRenameSection, p.name);
        if (p.name.startsWith(u';'))
            continue;
        if (!presetStoreProblem(p).isEmpty()) {
            trace(filePath + u':' + fileSection, line, QStringLiteral("translation not storable"));
            continue;
        }
        // Inserting the key at once means a preset repeated within the file is added only once.
        if (keys.contains(p.key()))
            continue;
        keys.insert(p.key());
        added.append(presetLine(p));
    }
    if (added.isEmpty())
        return false;
    // The stored lines, damaged ones included, are rewritten unchanged with the new lines
    // appended.
    if (Result<void> ok = store.WriteSection(storeSection, stored + added); !ok)
        return ok.error();
    return true;
}

Result<bool> mergeShippedPresets(CIniFile &store, const QString &presetFile,
                                 const QString &tagDefinitionFile, const QString &propertyTarget)
{
    // The preset file is merged first; an error from either merge returns at once and skips
    // writing the stamp.
    Result<bool> presets =
        MergePresetFile(store, PresetKey::kRenameSection, PresetKey::kRenameSection, presetFile);
    if (!presets)
        return presets;
    bool merged = *presets;
    if (!propertyTarget.isEmpty()) {
        Result<bool> properties =
            MergePresetFile(store, PresetKey::kPropertySection,
                            QStringLiteral("PropertyTag-") + propertyTarget, tagDefinitionFile);
        if (!properties)
            return properties;
        // Either merge counts, but the stamp always comes from the preset file, even when only
        // property lines were added.
        merged = merged || *properties;
    }
    if (merged) {
        const QString stamp = presetFileStamp(presetFile);
        if (Result<void> ok =
                store.WriteString(PresetKey::kAppliedSection, PresetKey::kApplied, stamp);
            !ok)
            return ok.error();
    }
    return merged;
}

QString propertyTarget(const CIniFile &store)
{
    // A missing, zero or negative setting gives an empty target, which skips the property merge.
    const int target = store.GetInt(programSection(), SettingsKey::kOSVersionPropertyTag, 0);
    return target > 0 ? QString::number(target) : QString();
}

Result<bool> mergeShippedPresets(CIniFile &store, const QString &presetFile)
{
    // An empty presetFile selects the shipped Preset.ini in the data folder.
    return mergeShippedPresets(
        store, presetFile.isEmpty() ? Folders::dataFile(QStringLiteral("Preset.ini")) : presetFile,
        Folders::dataFile(QStringLiteral("TagDef.ini")), propertyTarget(store));
}
