/*
 * Reads, merges and edits property definitions, the tab-separated "Preset=" lines that pair a
 * number and an extension filter with a list of column numbers. At the start of the property mode,
 * preparePropertyDefinitions picks a target from the tag-definition file's "PropertyTagTarget"
 * section by the catalogue version, then merges that target's shipped presets into the settings.
 * Already stored lines are never replaced. The same target names the column groups that
 * propertyDialogRows lays out for the dialog. CPropertyDefModel holds the dialog's editable list
 * and selection and gives back the lines to store; setRows must be called before setTicked,
 * because the column text is rebuilt in row order.
 */
#include "propertydefs.h"

#include "core/inifile.h"
#include "mediainfo/propertyinfo.h"

#include <QFileInfo>
#include <QLocale>

namespace MediaInfo {

namespace {

// The name is left out of the key, so a shipped line the user has only renamed still counts as
// stored and is not added again.
QString keyOf(const PropertyDefinition &d)
{
    return QString::number(d.number) + u'\t' + d.language + u'\t' + d.filter + u'\t' + d.columns;
}

/// The value of a "key=value" line of ReadSection.
QString valueOf(const QString &line, QString *key = nullptr)
{
    // A line without "=" is taken whole as the value, and its key is left empty.
    const qsizetype eq = line.indexOf(u'=');
    if (key)
        *key = eq < 0 ? QString() : line.left(eq).trimmed();
    return eq < 0 ? line : line.mid(eq + 1);
}

} // namespace

bool PropertyDefinition::parse(const QString &value, PropertyDefinition &out)
{
    // Example: "12\t\t*.jpg\t3,5\tCamera" gives number 12, an empty language, filter "*.jpg",
    // columns "3,5" and name "Camera"; any further tabs stay inside the name.
    const QStringList fields = value.split(u'\t');
    if (fields.size() < 5)
        return false;
    bool ok = false;
    out.number = fields[0].trimmed().toInt(&ok);
    if (!ok)
        return false;
    out.language = fields[1];
    out.filter = fields[2];
    out.columns = fields[3];
    out.name = fields.mid(4).join(u'\t');
    return true;
}

QString PropertyDefinition::format() const
{
    return QString::number(number) + u'\t' + language + u'\t' + filter + u'\t' + columns + u'\t' +
           name;
}

QStringList PropertyDefinition::extensions() const
{
    QStringList list;
    // Example: "*.JPG; png;;*." gives "jpg" and "png". The "*." entry becomes empty and is
    // dropped, while a bare "*" is kept as "*".
    for (const QString &entry : filter.split(u';', Qt::SkipEmptyParts)) {
        QString e = entry.trimmed().toLower();
        if (e.startsWith(QStringLiteral("*.")))
            e = e.mid(2);
        if (!e.isEmpty())
            list.append(e);
    }
    return list;
}

QList<int> PropertyDefinition::columnNumbers() const
{
    QList<int> list;
    // Example: "3, x,5" gives [3, 5], since "x" does not parse and is skipped.
    for (const QString &entry : columns.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = entry.trimmed().toInt(&ok);
        if (ok)
            list.append(n);
    }
    return list;
}

QString propertyTarget(const CIniFile &tagDef, int systemNumber)
{
    QStringList lines;
    tagDef.ReadSection(QStringLiteral("PropertyTagTarget"), lines);
    QString target;
    for (const QString &line : std::as_const(lines)) {
        QString key;
        valueOf(line, &key);
        // Section lines may be bare numbers rather than "key=value", so the trimmed line itself
        // becomes the key.
        if (!line.contains(u'='))
            key = line.trimmed();
        bool ok = false;
        const int number = key.toInt(&ok);
        if (!ok)
            continue;
        // This stops at the first key above systemNumber, so the keys must be in ascending order.
        // With keys 1000, 1020 and 1040 and a system number of 1030, the result is "1020".
        if (number > systemNumber)
            break;
        target = key;
    }
    return target;
}

QList<QPair<QString, QList<int>>> propertyGroups(const CIniFile &tagDef, const QString &target)
{
    QList<QPair<QString, QList<int>>> groups;
    if (target.isEmpty())
        return groups;
    QStringList lines;
    tagDef.ReadSection(QStringLiteral("PropertyTagGroup-") + target, lines);
    for (const QString &line : std::as_const(lines)) {
        const qsizetype tab = line.indexOf(u'\t');
        // A tab at position 0 would leave an empty group name, so such lines are skipped along
        // with lines that have no tab.
        if (tab <= 0)
            continue;
        // A temporary definition is used only to reuse the comma parsing of columnNumbers.
        PropertyDefinition columns;
        columns.columns = line.mid(tab + 1);
        groups.append({line.left(tab).trimmed(), columns.columnNumbers()});
    }
    return groups;
}

QString propertyGroupOf(const QList<QPair<QString, QList<int>>> &groups, int column)
{
    for (const auto &[name, numbers] : groups) {
        if (numbers.contains(column))
            return name;
    }
    return groups.isEmpty() ? QString() : groups.last().first;
}

QList<QPair<QString, int>> propertyDialogRows(const QList<QPair<QString, QList<int>>> &groups)
{
    QList<QPair<QString, int>> rows;
    QSet<int> placed;
    for (const auto &[name, numbers] : groups) {
        for (const int number : numbers) {
            // Numbers unknown to the column catalogue are dropped, and a column listed in several
            // groups appears only under the first.
            if (propertyColumn(number) && !placed.contains(number)) {
                rows.append({name, number});
                placed.insert(number);
            }
        }
    }
    const QString last = groups.isEmpty() ? QString() : groups.last().first;
    // Leftover columns follow in catalogue order, under the last group's name.
    for (const PropertyColumn &column : propertyColumns()) {
        if (!placed.contains(column.number))
            rows.append({last, column.number});
    }
    return rows;
}

QList<PropertyDefinition> storedDefinitions(const CIniFile &settings)
{
    QStringList lines;
    settings.ReadSection(QLatin1String(kPropertySection), lines);
    QList<PropertyDefinition> list;
    for (const QString &line : std::as_const(lines)) {
        PropertyDefinition d;
        if (PropertyDefinition::parse(valueOf(line), d))
            list.append(d);
    }
    return list;
}

std::optional<PropertyDefinition> findDefinition(const QList<PropertyDefinition> &definitions,
                                                 const QString &nameOrNumber)
{
    // Name matches are tried first, so a definition named "7" wins over the one numbered 7.
    for (const PropertyDefinition &d : definitions) {
        if (d.name == nameOrNumber)
            return d;
    }
    bool ok = false;
    const int number = nameOrNumber.trimmed().toInt(&ok);
    if (ok) {
        for (const PropertyDefinition &d : definitions) {
            if (d.number == number)
                return d;
        }
    }
    return std::nullopt;
}

bool MergePresetFile(CIniFile &settings, const QString &storeSection, const QString &fileSection,
                     const CIniFile &file)
{
    QStringList stored;
    settings.ReadSection(storeSection, stored);
    QSet<QString> keys;
    for (const QString &line : std::as_const(stored)) {
        PropertyDefinition d;
        if (PropertyDefinition::parse(valueOf(line), d))
            keys.insert(keyOf(d));
    }
    // Whole seconds, as "ApplyedPreset" keeps it.
    QDateTime modified = QFileInfo(file.GetPath()).lastModified();
    // The stored time text carries whole seconds only; without truncation, a file saved in the
    // same second as the stored time would still compare as newer.
    modified = modified.addMSecs(-modified.time().msec());
    // When nothing is stored yet, the merge runs regardless of the stored time.
    if (!stored.isEmpty()) {
        const QString applied =
            settings.GetString(QStringLiteral("Rename"), QStringLiteral("ApplyedPreset"));
        const QDateTime appliedTime =
            QDateTime::fromString(applied, QStringLiteral("yyyy/MM/dd HH:mm:ss"));
        // Merging needs a stored time strictly earlier than the file's, so an unreadable or
        // missing time blocks it.
        if (applied.isEmpty() || !appliedTime.isValid() || !(appliedTime < modified))
            return false;
    }
    QStringList lines;
    file.ReadSection(fileSection, lines);
    QStringList merged = stored;
    bool any = false;
    for (const QString &line : std::as_const(lines)) {
        PropertyDefinition d;
        // Names starting with ";" mark commented-out presets in the file.
        if (!PropertyDefinition::parse(valueOf(line), d) || d.name.startsWith(u';'))
            continue;
        if (keys.contains(keyOf(d)))
            continue;
        // Adding the key here also skips duplicates within the file itself.
        keys.insert(keyOf(d));
        merged.append(QStringLiteral("Preset=") + d.format());
        any = true;
    }
    // True here, with nothing written, lets the caller record the file's time as applied all the
    // same.
    if (!any)
        return true;
    return settings.WriteSection(storeSection, merged).has_value();
}

QString preparePropertyDefinitions(CIniFile &settings, const CIniFile &tagDef)
{
    const int system = propertyCatalogueVersion();
    // An empty target means no section applies: nothing is merged, and 0 is stored as the target
    // number.
    const QString target = propertyTarget(tagDef, system);
    // Notes of the merge: one lost costs at most a later update of the shipped definitions,
    // nothing the user made.
    (void)settings.WriteInt(QStringLiteral("TagRename"), QStringLiteral("OSVersion"), system);
    (void)settings.WriteInt(QStringLiteral("TagRename"), QStringLiteral("OSVersion_PropertyTag"),
                            target.toInt());
    if (!target.isEmpty()) {
        if (MergePresetFile(settings, QLatin1String(kPropertySection),
                            QStringLiteral("PropertyTag-") + target, tagDef))
            (void)settings.WriteString(QStringLiteral("Rename"), QStringLiteral("ApplyedPreset"),
                                       QFileInfo(tagDef.GetPath())
                                           .lastModified()
                                           .toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
    }
    return target;
}

CPropertyDefModel::CPropertyDefModel(QList<PropertyDefinition> definitions)
    : m_definitions(std::move(definitions))
{
    // This keeps m_highest at the largest number held, so addNew never reuses a number; it stays
    // -1 for an empty list.
    for (const PropertyDefinition &d : std::as_const(m_definitions))
        m_highest = std::max(m_highest, d.number);
}

void CPropertyDefModel::select(int row)
{
    m_selected = row >= 0 && row < m_definitions.size() ? row : -1;
}

void CPropertyDefModel::addNew(const QString &name)
{
    PropertyDefinition d;
    // Deleting does not lower m_highest, so deleted numbers are not handed out again.
    d.number = m_highest + 1;
    d.filter = QStringLiteral("*");
    d.name = name;
    m_highest = d.number;
    m_definitions.append(d);
    m_selected = int(m_definitions.size()) - 1;
}

void CPropertyDefModel::deleteSelected()
{
    if (m_selected < 0)
        return;
    m_definitions.removeAt(m_selected);
    // After removal, the same index holds the next row. Past the end it falls to the new last row,
    // and -1 when the list is empty.
    if (m_selected >= m_definitions.size())
        m_selected = int(m_definitions.size()) - 1;
}

void CPropertyDefModel::moveHigher()
{
    if (m_selected <= 0)
        return;
    m_definitions.swapItemsAt(m_selected, m_selected - 1);
    --m_selected;
}

void CPropertyDefModel::moveLower()
{
    if (m_selected < 0 || m_selected + 1 >= m_definitions.size())
        return;
    m_definitions.swapItemsAt(m_selected, m_selected + 1);
    ++m_selected;
}

void CPropertyDefModel::setName(const QString &name)
{
    if (m_selected >= 0)
        m_definitions[m_selected].name = name;
}

void CPropertyDefModel::setFilter(const QString &filter)
{
    if (m_selected >= 0)
        m_definitions[m_selected].filter = filter;
}

bool CPropertyDefModel::isTicked(int column) const
{
    return m_selected >= 0 && m_definitions[m_selected].columnNumbers().contains(column);
}

void CPropertyDefModel::setTicked(int column, bool ticked)
{
    if (m_selected < 0)
        return;
    PropertyDefinition &d = m_definitions[m_selected];
    QList<int> current = d.columnNumbers();
    if (ticked && !current.contains(column))
        current.append(column);
    if (!ticked)
        current.removeAll(column);
    // Rewritten from the rows: ticked columns in row order, each followed by ",", the last
    // "," removed.
    QString text;
    // Columns missing from m_rows are dropped from the text. Example: with rows [5, 2, 9], columns
    // "9,5" and column 2 ticked, the result is "5,2,9".
    const QList<int> &order = m_rows;
    for (const int row : order) {
        if (current.contains(row))
            text += QString::number(row) + u',';
    }
    // This removes only the trailing comma; no ticks give an empty text.
    text.chop(text.endsWith(u',') ? 1 : 0);
    d.columns = text;
}

QStringList CPropertyDefModel::storeLines() const
{
    QStringList lines;
    // Lines are written in list order, so the dialog's up and down moves set the stored order.
    for (const PropertyDefinition &d : m_definitions)
        lines.append(QStringLiteral("Preset=") + d.format());
    return lines;
}

} // namespace MediaInfo
