#pragma once

#include "core/result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

/// Flag bits of a typical operation: the placeholders its templates use.
enum TypicalFlag : quint32 {
    TypicalAdd = 0x01,       ///< "\ADD" in the replace: the AddString text
    TypicalNum = 0x02,       ///< "\NUM" in the replace: Digit "?"s (numbering)
    TypicalSrcDst = 0x04,    ///< "\SRC" in the search, "\DST" in the replace; both escaped
    TypicalTimestamp = 0x08, ///< "\TIMESTAMP" in the replace: the TimeFormat text
    TypicalPos = 0x10,       ///< "\POS" in both: the Position value
    TypicalDigValue = 0x20,  ///< "\DIGVALUE" in both: the Digit value
    TypicalNumValue = 0x40,  ///< "\NUMVALUE" in both: the numbering start
};

/// The parameter controls an operation shows.
enum TypicalControl : quint32 {
    ControlAddString = 0x01,
    ControlStartNum = 0x02,
    ControlDigit = 0x04,
    ControlSrcString = 0x08,
    ControlDestString = 0x10,
    ControlTimeFormat = 0x20, ///< with its "Sample:" line
    ControlPosition = 0x40,
    ControlValue = 0x80,
};

/// One line of section "Typical" of the preset file.
struct TypicalOperation
{
    quint32 flags = 0;
    int group = 0; ///< 1 to 6
    int method = 0;
    QString language;
    QString search;
    QString replace;
    QString name;
};

/// The panel's parameter values.
struct TypicalParameters
{
    static constexpr int kMinimumDigits = 1;
    static constexpr int kMaximumDigits = 260;
    static constexpr int kMinimumStart = -1073741823;
    static constexpr int kMaximumStart = 1073741823;

    int digits = 3;      ///< "Typical_Index"
    int position = 0;    ///< "Typical_Position", 0 to 2147483647
    int start = 0;       ///< the Rename page's "NumberingBase"
    QString add;         ///< "Typical_Add"
    QString source;      ///< "Typical_Src"
    QString destination; ///< "Typical_Dst"
    QString timeFormat = QStringLiteral("\\Y\\m\\d\\H\\M\\S"); ///< "Typical_Timestamp"
};

/// What an operation applies to the Rename page, as a preset does.
struct TypicalRule
{
    int method = 0;
    QString language;
    QString search;
    QString replace;
    bool force = false; ///< numbering in use: recompute even when the texts are the same
};

/// Reads an operation line "key=flags TAB group TAB method TAB language TAB search TAB replace
/// TAB name" (flags: two characters, then hexadecimal digits). Fewer than seven fields, a group
/// outside 1 to 6 or a method outside 0 to 2 are damaged: the error says why.
Result<TypicalOperation> parseTypicalOperation(const QString &line);

/// The method, search and replace an operation gives with the parameters. Placeholders are
/// whole names found in the templates only (inserted text is never searched again). Escaping
/// follows the operation's own method: in a RegExp search the thirteen special characters,
/// in a RegExp replace the same but ":" ("\:" is the size there).
TypicalRule buildTypicalRule(const TypicalOperation &operation, const TypicalParameters &values);

/// The controls an operation's flags call for.
quint32 typicalControls(quint32 flags);
/// The parameter names (as the CLI's options, without dashes) an operation uses.
QStringList typicalParameterNames(quint32 flags);

/// The operations and time formats of a preset file.
class TypicalCatalogue
{
public:
    static constexpr int kGroups = 6;
    /// Item data are group x 100 + k, so a group holds at most 99 operations.
    static constexpr int kMaximumPerGroup = 99;

    /// The heading texts of the groups (English; translated by the front ends).
    static QString groupName(int group);

    /// Reads sections "Typical" and "Timestamp" of file; names pass through the language's
    /// "Preset" section. A missing or oversized file gives an empty catalogue and a trace line.
    void load(const QString &filePath);
    /// Appends one operation line (the loader's step, exposed for tests and fuzzing); returns
    /// false, tracing why, when the line is skipped.
    bool addLine(const QString &line);

    /// The operations of a group (1 to 6), in line order.
    const QList<TypicalOperation> &operations(int group) const;
    /// The operation of item data group x 100 + k (k from 1), or null (a heading, unknown).
    const TypicalOperation *operation(int itemData) const;
    /// The item data of an id "G.K" (group, position from 1) or an operation's exact name
    /// (the first in tree order); 0 when there is none, a heading's data for "G" or "G.0".
    int itemData(const QString &id) const;
    /// The TimeFormat list.
    const QStringList &timeFormats() const { return m_timeFormats; }

private:
    std::array<QList<TypicalOperation>, kGroups> m_groups;
    QStringList m_timeFormats;
};
