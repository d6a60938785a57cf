#pragma once

#include "core/result.h"

#include <QList>
#include <QString>
#include <QStringList>

class CIniFile;

/// One named search-and-replace setting. For the TagRename page the method is the category,
/// search the filter and replace the format.
struct Preset
{
    int method = 0;
    QString language; ///< "VBScript", "JScript" or empty
    QString search;
    QString replace;
    QString name;

    /// The merge key: method, language, search and replace, tab-separated.
    QString key() const;
    bool operator==(const Preset &other) const = default;
};

/// Names of the preset sections and keys.
namespace PresetKey {
inline const QString kKey = QStringLiteral("Preset");
inline const QString kRenameSection = QStringLiteral("Preset");
inline const QString kPropertySection = QStringLiteral("TagRename_PropertyTag");
inline const QString kApplied = QStringLiteral("ApplyedPreset");
inline const QString kAppliedSection = QStringLiteral("Rename");
inline const QString kTypicalSection = QStringLiteral("Typical");
inline const QString kTimestampSection = QStringLiteral("Timestamp");
/// The format "ApplyedPreset" is written and read in ("%Y/%m/%d %H:%M:%S").
inline const QString kAppliedFormat = QStringLiteral("yyyy/MM/dd HH:mm:ss");
/// A preset file larger than this is not read (a runaway file, not a preset list).
inline constexpr qint64 kMaximumFileSize = 16 * 1024 * 1024;
} // namespace PresetKey

/// String-table ids the preset menu and dialog show.
enum PresetText : int {
    PresetTextEmptyMenu = 32880, ///< the grayed "Preset" item of an empty menu
    PresetTextSelect = 176,      ///< "Select Preset": a dialog button without a selected row
};

/// Reads a stored preset line, "Preset=" (or any key and "=") followed by the tab form
/// "method TAB language TAB search TAB replace TAB name" or the old form
/// `method,"search","replace",name`. Four tab fields give an empty name (the settings store
/// trims the trailing tab). Other shapes are damaged: the error says why.
Result<Preset> ParsePreset(const QString &line);

/// The line "Preset=method TAB language TAB search TAB replace TAB name".
QString presetLine(const Preset &preset);

/// Why preset cannot be stored without changing its meaning (a tab, line break or NUL in a
/// field, which would shift or split the line), or empty when it can.
QString presetStoreProblem(const Preset &preset);

/// The preset's menu text, "name TAB search=>replace(language)", with "&" in the name doubled
/// so that it is not taken as a mnemonic.
QString presetMenuText(const Preset &preset);

/// Doubles "&" so a text shows as it is in a menu item.
QString escapeMnemonic(const QString &text);

/// The presets of one settings section, in stored order (the menu order). Lines that cannot be
/// read are left out of the list, traced, and kept verbatim when the section is rewritten.
class PresetStore
{
public:
    PresetStore(CIniFile &ini, const QString &section);

    /// Reads the section again.
    void reload();
    QString section() const { return m_section; }
    /// The presets in menu order.
    const QList<Preset> &presets() const { return m_presets; }
    /// The lines that could not be read, as stored.
    const QStringList &damagedLines() const { return m_damaged; }
    /// The menu texts in menu order.
    QStringList menuTexts() const;
    /// The menu position (from 0) of the first preset named name, or -1.
    int indexOf(const QString &name) const;

    /// Appends a preset (the dialog's add mode followed by "Save && Close").
    Result<void> append(const Preset &preset);
    /// Renames the preset at a menu position.
    Result<void> rename(int index, const QString &name);
    /// Moves the preset at a menu position to another one.
    Result<void> move(int index, int to);
    /// Deletes the preset at a menu position.
    Result<void> remove(int index);
    /// Replaces the presets by list (menu order); damaged lines stay first, as they were.
    Result<void> setPresets(const QList<Preset> &list);

private:
    Result<void> checkIndex(int index) const;

    CIniFile &m_ini;
    QString m_section;
    QList<Preset> m_presets;
    QStringList m_damaged;
};

/// The rows of the "Order Preset" dialog: the presets in the reverse of their stored order,
/// with its buttons' operations. Selections are row numbers; an operation with an empty
/// selection does nothing and the dialog shows PresetTextSelect.
class PresetDialogRows
{
public:
    explicit PresetDialogRows(const QList<Preset> &stored = {});

    const QList<Preset> &rows() const { return m_rows; }
    /// "Higher": each selected row that is not the first moves up; returns the new selection.
    QList<int> higher(QList<int> selected);
    /// "Lower": each selected row that is not the last moves down; returns the new selection.
    QList<int> lower(QList<int> selected);
    /// "Delete": removes the selected rows.
    void remove(QList<int> selected);
    /// The end of a name edit.
    void setName(int row, const QString &name);
    /// Add mode: a row with an empty name and the page's current setting, at the top.
    void insertAddRow(const Preset &current);
    /// What "Save && Close" stores: the bottom row first. Fails, storing nothing, when a row
    /// cannot be stored.
    Result<QList<Preset>> storedOrder() const;

private:
    QList<Preset> m_rows;
};

/// Merges fileSection of the ini file at filePath into storeSection of store: lines whose key
/// is not stored yet are appended, names starting with ";" skipped, texts translated through
/// the language's "Preset" section. With presets stored already it merges only when
/// "ApplyedPreset" holds a valid time strictly before the file's modification time. Returns
/// whether lines were merged; nothing is written when none were.
Result<bool> MergePresetFile(CIniFile &store, const QString &storeSection,
                             const QString &fileSection, const QString &filePath);

/// The value "ApplyedPreset" takes for a file: its modification time in local time.
QString presetFileStamp(const QString &filePath);

/// The merges a Rename page runs at its start: the preset file into "Preset", then, when
/// propertyTarget is not empty, section "PropertyTag-<target>" of the tag-definition file into
/// "TagRename_PropertyTag"; when either merged, "ApplyedPreset" is written with the preset
/// file's time. Returns whether anything was merged.
Result<bool> mergeShippedPresets(CIniFile &store, const QString &presetFile,
                                 const QString &tagDefinitionFile, const QString &propertyTarget);

/// The property target of the running system ("OSVersion_PropertyTag" of the program's
/// section), or empty when there is none.
QString propertyTarget(const CIniFile &store);

/// mergeShippedPresets with the preset file presetFile (empty: the shipped "Preset.ini"), the
/// shipped "TagDef.ini" and the stored property target: what the Rename page and the CLI run
/// before they read presets.
Result<bool> mergeShippedPresets(CIniFile &store, const QString &presetFile = {});

/// Whether a shipped file can be read as a preset file; the reason when not (missing, not a
/// file, too large).
Result<void> checkPresetFile(const QString &filePath);
