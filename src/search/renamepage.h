#pragma once

#include "core/result.h"
#include "engine/renamebase.h"
#include "search/chartranslation.h"
#include "search/regexp.h"
#include "search/wildcard.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class CIniFile;
class CTypicalRenamePage;
class UndoLog;

/// The Rename page's rule: search and replace in names by wildcard, regular expression or
/// letter translation, each method with its own search and replace texts and histories.
///
/// Front ends drive it in two ways. Plain setters (setMethod, setSearchText, setReplaceText,
/// the switches) only change the rule, for the CLI and tests, which then call Reload(true).
/// The gestures of the window (SwitchMethod, OnSearchChanged, OnReplaceChanged, the option
/// toggles, SetTargetFiles/SetTargetFolders, ApplyPreset) change the rule and refresh the list
/// or the new names as the page does.
///
/// Threads: everything is called on the owner thread. The search thread (AddItem,
/// PrepareSearch) and the preview thread (ApplyRule) read an immutable snapshot of the rule
/// that the owner thread replaces atomically after every change, so a change never races a
/// running pass; the pass it affects is restarted by the refresh that follows.
class CRenamePage : public CRenameBase
{
    Q_OBJECT

public:
    /// Search methods, numbered as stored in "Mode" and in presets.
    enum Method : int { MethodNone = -1, WildCard = 0, RegExp = 1, CharTrans = 2 };

    /// String-table ids of the hint line and the combos' tooltips.
    enum HintText : int {
        HintWildCard = 124,
        HintRegExp = 154,
        HintCharTrans = 162,
        HintScript = 185,
        TipWildCardSearch = 123,
        TipRegExpSearch = 153,
        TipCharTransSearch = 193,
        TipCharTransReplace = 194,
        TipWildCardReplace = HintWildCard,
        TipRegExpReplace = HintRegExp,
    };

    /// Entries kept per history list.
    static constexpr int kHistorySize = 10; // kComboHistoryMaximum

    explicit CRenamePage(QObject *parent = nullptr);
    ~CRenamePage() override;

    /// The settings name of a method ("WildCard", "RegExp", "CharTrans"); empty otherwise.
    static QString methodName(int method);
    /// The method of a settings name, case-insensitive; MethodNone when unknown.
    static int methodFromName(const QString &name);

    // ---- the rule (no refresh) ----
    int method() const { return m_nMethod; }
    /// Takes the method and rebuilds its rule without loading texts.
    void setMethod(int method);
    QString searchText() const { return m_strSearch; }
    void setSearchText(const QString &text);
    /// The replace text as typed.
    QString replaceText() const { return m_strReplace; }
    void setReplaceText(const QString &text);
    /// The replace text after PrepareReplace (WildCard and RegExp).
    QString preparedReplace() const { return m_strPreparedReplace; }
    /// "RegExp_CaseSensitive": regular expressions compare letter case.
    bool caseSensitive() const { return m_bCaseSensitive; }
    void setCaseSensitive(bool on);
    /// "RegExp_ViewOnlyCompleteMatch": a regular expression must match the whole name to list.
    bool viewOnlyCompleteMatch() const { return m_bViewOnlyCompleteMatch; }
    void setViewOnlyCompleteMatch(bool on);
    /// "&File" ("SelectFile"): files are listed.
    bool targetFiles() const { return m_bTargetFiles; }
    void setTargetFilesState(bool on);
    /// "Fol&der" ("SelectFolder"): folders are listed and renamed.
    bool targetFolders() const { return m_bTargetFolders; }
    void setTargetFoldersState(bool on);

    /// Status of the regular expression: 0 when valid or not in use, else the Boost code.
    int searchStatus() const;
    /// Why the regular expression is invalid, for the user; empty when it is valid.
    QString searchError() const;
    /// Where in the search text the expression failed (UTF-16 index); -1 when unknown.
    qsizetype searchErrorPosition() const;
    /// Whether a regular expression gave up on a name as too complex since it was compiled.
    bool searchGaveUp() const;

    /// Whether a found or dropped object is listed (the listing test of AddItem).
    bool isListed(TargetMode list, const QString &name, bool isFolder) const;
    /// The rule applied to a name (what ApplyRule gives for an item of that name).
    QString applyRuleToName(const QString &name) const;

    // ---- gestures of the window ----
    /// Switches the method; with loadTexts the old method's texts are saved and the new one's
    /// loaded. Refreshes the list with a rescan.
    void SwitchMethod(int method, bool loadTexts);
    /// The Search text changed: rebuilds and refreshes (CharTrans only recomputes names).
    virtual void OnSearchChanged(const QString &text);
    /// The Replace text changed: rebuilds and recomputes the new names.
    void OnReplaceChanged(const QString &text);
    /// Options menu: toggles and stores a switch, then refreshes with a rescan.
    void ToggleCaseSensitive();
    void ToggleViewOnlyCompleteMatch();
    /// "&File" / "Fol&der" set by the user or programmatically: stores it and refreshes,
    /// when the state differs.
    void SetTargetFiles(bool on);
    void SetTargetFolders(bool on);
    /// "Recursive Su&b Folders" set programmatically: stores it and reloads when it differs.
    void SetRecursive(bool on);
    /// "&Advanced Rename": checked loads "Mode" and the script settings (with loadTexts) and
    /// switches to that method; cleared saves the texts and falls back to WildCard "*".
    void SwitchAdvanced(bool checked, bool loadTexts);
    bool advanced() const { return m_bAdvanced; }
    /// Whether "Create &Subfolder at Destination" applies: folders are targets, recursively.
    bool canCreateSubfolders() const { return m_bTargetFolders && settings().enableSub; }

    // ---- settings and histories ----
    /// Reads the page's settings from ini (section "Rename") and keeps ini for later writes;
    /// starts with WildCard "*", then switches to "Mode" when Advanced Rename was on. First
    /// merges the shipped presets; then loads the typical panel, which applies its selected
    /// operation in the simple face (none after an abnormal end of the previous run).
    void loadPageSettings(CIniFile *ini, bool previousRunAborted = false);
    /// The preset file the page merges and reads its operations from (default: the shipped
    /// "Preset.ini"); set before loadPageSettings.
    void setPresetFile(const QString &path) { m_strPresetFile = path; }
    QString presetFile() const;
    /// The merges run at the page's start (MergePresetFile for the presets and, with a
    /// property target, the property definitions); whether anything was merged.
    Result<bool> MergePresets();
    /// The typical panel, once loadPageSettings ran; else null.
    CTypicalRenamePage *typical() const { return m_pTypical; }
    /// Saves the method, its texts and its histories (only with force or Advanced Rename).
    void SaveMethodTexts(bool force);
    /// The Search and Replace histories of the current method, most recent first.
    QStringList searchHistory() const { return m_searchHistory; }
    QStringList replaceHistory() const { return m_replaceHistory; }
    /// The filter history ("RenameFilter"), most recent first; the default list when empty.
    QStringList filterHistory() const { return m_filterHistory; }
    /// Saves the filter history (at most 10 entries).
    void SaveFilterHistory();
    /// The filter texts offered when the filter history is empty.
    static QStringList defaultFilterList();
    /// Moves the current search, replace and (trimmed) filter texts to the top of their lists.
    void updateHistories();
    /// Line 2 of the undo log: local time, folder, search text and replace text.
    QString logDescription() const override;
    /// The execution's header step: writes the header lines into log (none in the unlogged
    /// modes) and updates the histories.
    Result<void> writeLogHeader(UndoLog *log);

    /// The string-table id of the hint line: 185 while a script is in use, else by method.
    int hintLineId() const;
    /// The string-table ids of the Search and Replace tooltips of a method.
    static int searchTipId(int method);
    static int replaceTipId(int method);

    /// Whether the raw replace holds "?" (numbering in use).
    bool usesNumbering() const { return m_strReplace.contains(u'?'); }

    // ---- CRenameBase ----
    QString GetSection() const override;
    QString ApplyRule(const CRenameItem *item) override;
    MarkedText ApplyRuleMarked(const CRenameItem *item) override;
    CRenameItem *AddItem(TargetMode list, CRenameItem *parent, const QString &baseFolder,
                         const QString &subPath, const QString &name, bool isFolder, quint64 size,
                         FileTime created, FileTime updated) override;
    int PrepareSearch() override;
    int TargetsFolders() override;
    QString GetHintText() override;
    int NeedsRescan() override;
    void WriteLogHeader(QIODevice *file) override;
    void ApplyPreset(int method, const QString &language, const QString &search,
                     const QString &replace, bool force) override;
    void RefreshPreview() override;

Q_SIGNALS:
    /// The method, search or replace text changed by the page itself (loaded texts, preset,
    /// Advanced Rename): the window shows them.
    void textsChanged();
    /// The history lists were reloaded or reordered.
    void historiesChanged();

private:
    struct Rule;

    std::shared_ptr<const Rule> rule() const;
    /// The rule as this thread last saw it published, without the two atomic counts and the
    /// lock of a rule() copy per row. Valid until this thread's next call.
    const Rule &currentRule() const;
    void publishRule();
    void rebuildSearch();
    void rebuildReplace();
    void loadMethodTexts();
    void writeSetting(const QString &key, int value);
    void writeSetting(const QString &key, const QString &value);
    void refreshList(bool rescan);

    int m_nMethod = MethodNone;
    QString m_strSearch;
    QString m_strReplace;
    QString m_strPreparedReplace;
    bool m_bCaseSensitive = false;
    bool m_bViewOnlyCompleteMatch = false;
    bool m_bTargetFiles = true;
    bool m_bTargetFolders = false;
    bool m_bAdvanced = false;
    QString m_strLastScanKey;
    CRegExp m_regExp;
    CharTranslation m_translation;
    QStringList m_searchHistory;
    QStringList m_replaceHistory;
    QStringList m_filterHistory;
    CIniFile *m_pIni = nullptr;
    QString m_strPresetFile;
    CTypicalRenamePage *m_pTypical = nullptr; // a child QObject

    std::atomic<std::shared_ptr<const Rule>> m_rule;
    /// Stored after m_rule by every publication; numbers are never reused, by any page.
    std::atomic<quint64> m_ruleVersion{0};
};
