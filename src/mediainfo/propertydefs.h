#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class CIniFile;

namespace MediaInfo {

/// One property definition, a preset line of section "TagRename_PropertyTag": the number in
/// the method field, the extension filter in the search field, the column numbers in the
/// replace field.
struct PropertyDefinition
{
    int number = 0;
    QString language;
    QString filter;  ///< extensions separated by ";"; "*" takes every file
    QString columns; ///< column numbers separated by ","
    QString name;

    /// Parses the value of a "Preset=" line (tab form); false for a damaged line.
    static bool parse(const QString &value, PropertyDefinition &out);
    /// The value of its "Preset=" line.
    QString format() const;
    /// The filter as an extension list (lower case).
    QStringList extensions() const;
    /// The column numbers; entries that are not numbers are left out.
    QList<int> columnNumbers() const;
};

/// The settings section of the definitions.
inline constexpr char kPropertySection[] = "TagRename_PropertyTag";

/// The target of tagDef's "PropertyTagTarget" for systemNumber: the key of the last line whose
/// key is not greater than it; empty when the first key is greater already.
QString propertyTarget(const CIniFile &tagDef, int systemNumber);
/// The groups of "PropertyTagGroup-" + target, in line order: key and column numbers.
QList<QPair<QString, QList<int>>> propertyGroups(const CIniFile &tagDef, const QString &target);
/// The group of a column; a column listed in no group belongs to the last group ("" without
/// groups).
QString propertyGroupOf(const QList<QPair<QString, QList<int>>> &groups, int column);

/// The rows of the definition dialog's column list, in display order, with their group: each
/// group's columns in line order, then the columns listed in no group inside the last group;
/// without groups every column in number order, group "".
QList<QPair<QString, int>> propertyDialogRows(const QList<QPair<QString, QList<int>>> &groups);

/// The definitions stored in settings, in order.
QList<PropertyDefinition> storedDefinitions(const CIniFile &settings);
/// The definition named name (first match, case-sensitive) or numbered by name; nullopt when
/// there is none.
std::optional<PropertyDefinition> findDefinition(const QList<PropertyDefinition> &definitions,
                                                 const QString &nameOrNumber);

/// Merges the preset lines of fileSection of file into storeSection of settings: lines whose
/// key (number, language, search, replace) is stored already, and names beginning with ";",
/// are skipped; stored lines are kept. With lines stored, merges only when "ApplyedPreset" of
/// section "Rename" is a time before the file's modification time. True when merged.
bool MergePresetFile(CIniFile &settings, const QString &storeSection, const QString &fileSection,
                     const CIniFile &file);

/// At the start of the property mode: stores the system number ("OSVersion") and the target
/// ("OSVersion_PropertyTag") in section "TagRename" of settings, and merges the ready-made
/// definitions of the target. Returns the target.
QString preparePropertyDefinitions(CIniFile &settings, const CIniFile &tagDef);

/// The editing of the property definition dialog, without the window: a list of definitions,
/// a selection, and the ticks of the columns of the selected one.
class CPropertyDefModel
{
public:
    explicit CPropertyDefModel(QList<PropertyDefinition> definitions);

    const QList<PropertyDefinition> &definitions() const { return m_definitions; }
    int selected() const { return m_selected; }
    /// Selects row (-1: none; the name, filter and column list are then disabled).
    void select(int row);
    bool editable() const { return m_selected >= 0; }

    /// Appends "New Preset" with filter "*" and no columns, numbered one more than the highest
    /// number the list has held (0 when none), and selects it.
    void addNew(const QString &name = QStringLiteral("New Preset"));
    /// Deletes the selected definition; the next row (or the new last one) is selected.
    void deleteSelected();
    /// Moves the selected definition up or down one row.
    void moveHigher();
    void moveLower();

    void setName(const QString &name);
    void setFilter(const QString &filter);
    /// Whether column is ticked for the selected definition.
    bool isTicked(int column) const;
    /// Ticks or clears column among the rows: the columns become the ticked rows in row order.
    void setTicked(int column, bool ticked);
    /// The rows of the column list, in display order.
    void setRows(const QList<int> &columnRows) { m_rows = columnRows; }

    /// The lines of the store section ("Preset=" and the value), for "Save && Close".
    QStringList storeLines() const;

private:
    QList<PropertyDefinition> m_definitions;
    QList<int> m_rows;
    int m_selected = -1;
    int m_highest = -1;
};

} // namespace MediaInfo
