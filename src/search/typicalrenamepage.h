#pragma once

#include "search/typicaloperation.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>

class CIniFile;
class CRenamePage;

/// The Rename page's simple face, "Advanced Rename (selected item)": a tree of ready-made
/// operations whose parameters it turns into a method, search and replace applied to the page
/// like a preset. Owned by the page; everything runs on the owner thread.
class CTypicalRenamePage : public QObject
{
    Q_OBJECT

public:
    /// History sections of the three text combos ("RenameTypical_" + key).
    static constexpr int kHistorySize = 10;

    explicit CTypicalRenamePage(CRenamePage *page);

    /// Loads the operations and time formats of a preset file.
    void load(const QString &presetFile);
    const TypicalCatalogue &catalogue() const { return m_catalogue; }

    /// Reads the panel's keys and histories; after an abnormal end of the previous run
    /// "SelectedItem" is written as 0 first, so that no operation is pre-selected.
    void loadSettings(CIniFile *ini, bool previousRunAborted);
    /// Writes the panel's keys, the page's numbering and the histories (closing).
    void saveSettings() const;

    /// The item whose controls are shown (the last one applied).
    int currentItem() const { return m_nCurrentItem; }
    /// "SelectedItem": the item the tree selects.
    int selectedItem() const { return m_nSelectedItem; }
    /// The tree's selection changed: stores "SelectedItem" and applies the item.
    void select(int itemData);
    /// Builds the operation of itemData with the current parameters and applies it to the page;
    /// a group heading applies WildCard "*".
    void ApplyOperation(int itemData);
    /// Whether the link to Advanced Rename is enabled (an operation, not a heading, applied).
    bool linkEnabled() const { return m_nCurrentItem % 100 != 0; }
    /// The controls the current item shows (TypicalControl bits).
    quint32 visibleControls() const;

    const TypicalParameters &parameters() const { return m_values; }
    /// Parameter changes: each re-applies the current item. Out-of-range numbers are clamped.
    void setDigits(int digits);
    /// "StartNum:" and "Value:" both: the page's numbering start.
    void setStart(int start);
    void setPosition(int position);
    void setAddString(const QString &text);
    void setSrcString(const QString &text);
    void setDestString(const QString &text);
    void setTimeFormat(const QString &text);

    /// "Sample:": now in the locale's short date-time form, " => ", now by the time format.
    QString sample(const QDateTime &now) const;

    /// The link: checks the page's Advanced Rename box keeping the generated texts.
    void enterAdvanced();

    QStringList addHistory() const { return m_addHistory; }
    QStringList srcHistory() const { return m_srcHistory; }
    QStringList dstHistory() const { return m_dstHistory; }
    /// Moves the non-empty AddString, SrcString and DestString texts to the top of their
    /// histories (letter case ignored). Called by the page when an execution starts.
    void UpdateHistory();

Q_SIGNALS:
    /// The current item changed: the window shows the other controls.
    void controlsChanged();
    /// A parameter changed (the start also by the page): the window shows the values.
    void parametersChanged();
    void historiesChanged();

private:
    void reapply();

    CRenamePage *m_page;
    CIniFile *m_pIni = nullptr;
    TypicalCatalogue m_catalogue;
    TypicalParameters m_values;
    int m_nCurrentItem = 0;
    int m_nSelectedItem = 0;
    QStringList m_addHistory;
    QStringList m_srcHistory;
    QStringList m_dstHistory;
};
