#pragma once

#include "core/result.h"
#include "engine/filetime.h"
#include "engine/markedtext.h"
#include "engine/renameitem.h"
#include "script/scripterror.h"

#include <QList>
#include <QObject>
#include <QRandomGenerator>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class CIniFile;
class CScriptObject;
class FolderScan;
class QIODevice;

/// The page base of the rename engine: the two target lists (folder mode and file mode) with
/// their CRenameItem rows, gathering, grouping, sorting, numbering and the new-name pipeline.
/// A page supplies its rule through the virtual operations below (kept in their slot order).
///
/// Threads: the object lives in its owner thread (the GUI thread). A search runs on its own
/// thread; its rows reach the owner thread in batches (queued), so a view over a
/// million rows never gets one signal per row. While a search runs, a preview pass runs on its
/// own thread too. In synchronous mode (setSynchronous, for the CLI and tests) both run inline
/// on the caller's thread. A page changes its rule state only after stopPreview(), or while
/// no search is running when AddItem's listing test reads that state. A derived page calls
/// stopSearch() and stopPreview() in its own destructor: the threads call its overrides.
class CRenameBase : public QObject
{
    Q_OBJECT

public:
    /// The two lists: control 1000 ("Specify Folder") and 1001 ("Specify File").
    enum class TargetMode { Folder = 0, File = 1 };

    /// Group modes are the command numbers of the header menu; above GroupExtension come the
    /// page's own kinds (kind = command - GroupExtension).
    enum GroupCommand : int {
        GroupNone = 32955,
        GroupInFolder = 32956,
        GroupDate = 32957,
        GroupType = 32958,
        GroupExtension = 32959,
    };

    /// Sort columns beyond the shown ones.
    static constexpr int kUnsorted = -1;
    static constexpr int kShuffleColumn = -2;

    /// Columns of both lists.
    enum Column : int {
        ColumnName = 0,
        ColumnNewName = 1,
        ColumnFolder = 2,
        ColumnSize = 3,
        ColumnType = 4,
        ColumnUpdated = 5,
        ColumnCreated = 6,
        ColumnFirstExtra = 7,
    };

    /// Number types of "?" runs.
    enum NumberType : int { NumberDecimal = 0, NumberHexadecimal = 1, NumberAlphabetical = 2 };

    /// String-table ids of the status texts the engine reports (statusChanged).
    enum StatusText : int {
        StatusSearching = 299,       ///< "Searching %s" with the folder
        StatusSearchCompleted = 300, ///< "Search completed"
    };

    /// Something that kept an object out of the list or from its new name: a folder that
    /// cannot be read, an object whose status cannot be read, a name the rule gave up on.
    struct Problem
    {
        QString path;   ///< the folder or object
        QString reason; ///< why, for the user
    };

    /// An entry a page adds to the header menu (AddGroupMenuItems).
    struct MenuEntry
    {
        int command = 0;
        QString text;
        bool checked = false;
    };

    /// The page settings kept in the page's section (defaults as shipped).
    struct Settings
    {
        bool enableSub = false;           ///< "EnableSub"
        int recursiveDepth = 0;           ///< "RecursiveDepth", 0 = unlimited
        int numberingBase = 0;            ///< "NumberingBase"
        int numberingStep = 1;            ///< "NumberingStep"
        int numberType = NumberDecimal;   ///< "NumberType"
        bool useUpdatedTime = true;       ///< "UseUpdatedTime"
        bool hideSystemFile = true;       ///< "HideSystemFile"
        int showInGroup = 0;              ///< "ShowInGroup" (command - GroupNone)
        int modeExec = 0;                 ///< "ModeExec"
        bool copyFolderStructure = false; ///< "CopyFolderStructure" in the Destination section
        QString duplicateFormat = QStringLiteral("(?)");     ///< "DuplicateFormat"
        int duplicateIndex = 1;                              ///< "DuplicateIndex"
        int duplicateSuffix = 1;                             ///< "DuplicateSuffix"
        int duplicateNumberingBase = 1;                      ///< "DuplicateNumberingBase"
        int duplicateNumberingStep = 1;                      ///< "DuplicateNumberingStep"
        bool useScript = false;                              ///< "UseScript" (section "Rename")
        QString scriptLanguage = QStringLiteral("VBScript"); ///< "ScriptLanguage"
        int scriptTimeLimit = 1000; ///< "ScriptTimeLimit" (section "Rename"), ms per evaluation
        bool orderChains = false;   ///< "OrderChains" (section "Rename")
    };

    using ItemList = std::vector<std::unique_ptr<CRenameItem>>;

    explicit CRenameBase(const QString &section, QObject *parent = nullptr);
    ~CRenameBase() override;

    // ---- from the page base ----
    /// The page's settings section ("Rename", "TagRename", ...).
    virtual QString GetSection() const;

    // ---- virtual operations, in slot order ----
    /// 1. Expands format for item: item meta-expressions first, then date meta-expressions.
    virtual QString FormatItemText(const CRenameItem *item, const QString &format);
    /// 2. The page's rule: the raw new name of item (default: m_strName).
    virtual QString ApplyRule(const CRenameItem *item);
    /// 3. Creates the item for a found object and inserts it into list; returns the item, or
    /// nullptr when the page does not list the object. May run on the search thread.
    virtual CRenameItem *AddItem(TargetMode list, CRenameItem *parent, const QString &baseFolder,
                                 const QString &subPath, const QString &name, bool isFolder,
                                 quint64 size, FileTime created, FileTime updated);
    /// 4. Prepares the rule before gathering; non-zero leaves the list as it is.
    virtual int PrepareSearch();
    /// 5. Whether folders are targets (renamed, and listed when found).
    virtual int TargetsFolders();
    /// 6. The hint text of the page.
    virtual QString GetHintText() = 0;
    /// 7. Whether a reload without force must search again (default: the folder changed).
    virtual int NeedsRescan();
    /// 8. Writes the undo-log header to file (none: nullptr) and updates the histories.
    virtual void WriteLogHeader(QIODevice *file);
    /// Line 2 of the undo log, as WriteLogHeader writes it; by default the time, the folder
    /// and the replace expression.
    virtual QString logDescription() const;
    /// 9. The number of the page's current extra-column set (third number of the layout key).
    virtual int GetExtraColumnCount();
    /// 10. Adds the page's group kinds (or extra columns) to menu from firstCommand on;
    /// returns the number added.
    virtual int AddGroupMenuItems(QList<MenuEntry> &menu, int firstCommand);
    /// 11. The group format of a page kind.
    virtual QString GetGroupFormat(int kind);
    /// 12. Selects a group mode (a GroupCommand or a page kind's command).
    virtual void SetGroupMode(int command);
    /// 13. The menu text (and extra-column title) of a page kind.
    virtual QString GetGroupMenuText(int kind);
    /// 14. The current group mode as a command number.
    virtual int GetGroupMode();
    /// 15. Edits the numbering settings (the rename page opens its dialog).
    virtual void EditNumbering();
    /// 16. Applies a preset to the page.
    virtual void ApplyPreset(int method, const QString &language, const QString &search,
                             const QString &replace, bool force) = 0;
    /// 17. The script step: the value of text as an expression of the script language ("" for
    /// an empty value), or why there is none. Loads the scripts first when they are not.
    virtual Result<QString, ScriptError> EvalScript(const QString &text);
    /// 18. Recomputes all new names (numbering first); ends with listChanged when no search
    /// runs.
    virtual void RefreshPreview();
    /// 19. Parses the filter text into the filter list, then reloads (forced).
    virtual void ApplyFilter();

    // ---- extensions beyond the slot list ----
    /// The page's rule with what it copied from the name (untouched text, captures) marked
    /// literal, so that the expansion leaves it as it is. Default: ApplyRule's text, all typed;
    /// a page whose rule copies text from the name overrides this.
    virtual MarkedText ApplyRuleMarked(const CRenameItem *item);
    /// The replace expression the new names come from; used to decide whether numbering or
    /// timestamp changes need a refresh. Default: the text given to setNewNameExpression.
    virtual QString NewNameExpression() const;
    void setNewNameExpression(const QString &expression);

    // ---- settings ----
    const Settings &settings() const { return m_settings; }
    /// Replaces all settings at once (no refresh; callers decide).
    void setSettings(const Settings &settings);
    /// Reads the settings from the page's section of ini (defaults where a key is missing).
    void LoadSettings(CIniFile &ini);
    /// Writes the settings to the page's section of ini; every key is tried, the first
    /// failure is returned.
    Result<void> SaveSettings(CIniFile &ini) const;
    /// Numbering start, step and type; refreshes when the expression holds "?".
    void setNumbering(int base, int step, int type);
    /// Timestamp choice; refreshes when the expression holds a date meta-expression.
    void setUseUpdatedTime(bool useUpdated);
    /// Recursion and its depth (negative depth becomes 0); no reload.
    void setRecursion(bool enableSub, int depth);
    /// Hiding of system objects; no reload.
    void setHideSystemFile(bool hide);
    /// Check box 1026: the script step asked for ("UseScript"); when on, the scripts are loaded
    /// again (PrepareScript). Refreshes the preview unless told not to.
    void SetUseScript(bool useScript, bool refresh = true);
    /// The script language ("ScriptLanguage"); the scripts are loaded again. Refreshes.
    void SetScriptLanguage(const QString &language);

    // ---- script step ----
    /// Loads the scripts afresh: the language, then "Script.Preset.<ext>", then the user's
    /// script ("Script.<ext>", or the file given to setScriptFile). The user script's load
    /// error, if any; a preset's error is kept in scriptLoadErrors but does not fail the step.
    Result<void, ScriptError> PrepareScript();
    /// Whether the step runs: asked for and the user script loaded. When it is asked for but
    /// did not load, rows keep their names and carry the load error: the expression text
    /// never becomes a name.
    bool scriptStepOn();
    /// The load errors of the last preparation, the preset's first.
    QList<ScriptError> scriptLoadErrors();
    /// Strict: a preset that does not load stops the step like the user script (for a front
    /// end that cannot show the step off).
    void setScriptLoadStrict(bool strict);
    /// A script file instead of "Script.<ext>" (empty: that one again); loaded again.
    void setScriptFile(const QString &path);
    QString scriptFile() const { return m_strScriptFile; }
    /// The files PrepareScript reads for the current language, the preset's first.
    QStringList scriptFiles() const;
    /// The host, for the function lists of the Script menu.
    CScriptObject *scriptObject() const { return m_pScript.get(); }

    // ---- gathering ----
    /// The mode in force; every list operation without a list argument works on its list.
    TargetMode targetMode() const { return m_mode; }
    void setTargetMode(TargetMode mode);
    /// Runs searches and previews inline on the caller's thread (CLI, tests).
    void setSynchronous(bool synchronous) { m_synchronous = synchronous; }
    bool isSynchronous() const { return m_synchronous; }
    /// Lists objects without reading their size and dates where the folder's entry tells the
    /// kind; an item reads them when first asked for. For a page used from one thread only.
    void setStatusOnDemand(bool onDemand) { m_statusOnDemand = onDemand; }
    /// The folder of folder mode (no trailing "/", root "/").
    QString currentFolder() const { return m_strCurrentFolder; }
    void setCurrentFolder(const QString &folder);
    /// The folder the list was last loaded from.
    QString lastLoadedFolder() const { return m_strLastFolder; }
    /// The filter text as typed ("" reads as "*").
    QString filterText() const { return m_strFilter; }
    void setFilterText(const QString &filter);
    /// The parsed wildcards used for enumeration.
    QStringList filterList() const { return m_filterList; }
    /// Splits a filter text at ";" and ":" into wildcards ("jpg" -> "*.jpg", "a.b" -> "*a.b*").
    static QStringList parseFilter(const QString &filter);
    /// Refreshes the list of the current mode (folder mode: a new search; file mode: resets
    /// the rows and recomputes). Without force only when NeedsRescan.
    void Reload(bool force);
    /// Adds dropped objects to the file-mode list (appended); returns the rows added. A path
    /// that names nothing, is not absolute or cannot be read is named in problems().
    int addDroppedPaths(const QStringList &paths);
    /// Stops a running search and waits for its end.
    void stopSearch();
    /// Asks addDroppedPaths (running on this thread, e.g. pumped by a progress window) to
    /// stop before the next object.
    void cancelAdding() { m_stopSearch = true; }
    /// Stops a running preview pass and waits for its end.
    void stopPreview();
    bool isSearching() const { return m_searching.load(); }
    bool isPreviewing() const { return m_previewing.load(); }
    /// Blocks until a running search and preview have ended and their completion was handled
    /// (the owner thread's events are processed meanwhile).
    void waitForIdle();
    /// The problems met by the last gathering and by the new names computed since, each once,
    /// in the order met. Safe while a search or preview runs.
    QList<Problem> problems() const;

    // ---- list state ----
    /// Items of a list in display order (O(1) row access).
    const ItemList &items(TargetMode list) const;
    const ItemList &items() const { return items(m_mode); }
    int rowCount() const { return int(items().size()); }
    CRenameItem *item(int row) const { return items()[size_t(row)].get(); }
    /// Row of item in the current list, -1 when absent (linear).
    int rowOf(const CRenameItem *item) const;
    /// Empties a list, freeing its items.
    void clearList(TargetMode list);
    /// Empties both lists without freeing their items, for a process about to end: a large
    /// list freed row by row costs a tenth of listing it. The items stay reachable until the
    /// process ends (so leak checkers pass them over). Not for a window's page.
    void keepRowsUntilExit();

    /// The new name of a row: the cached name, or computed with the row's number (a running
    /// preview pass is stopped first).
    QString newName(int row);
    /// The new name for display: like newName, but never computes a row a running preview
    /// pass still owns (returns the current name meanwhile).
    QString displayNewName(int row);
    /// The text of a column of a row (columns 0-6 and the extra columns).
    QString columnText(int row, int column);
    /// The text of extra column extra (0 is column 7) of item: its extraTexts(), or made on demand
    /// by pages whose columns cost a file read or formatting per item.
    virtual QString extraColumnText(const CRenameItem *item, int extra);
    /// Whether the row's new name equals its current name (drawn dimmed).
    bool newNameUnchanged(int row);

    /// Sorts the current list by column (kShuffleColumn: by shuffle key; kUnsorted: nothing).
    void sortItems(int column, bool ascending);
    int sortColumn() const { return m_nSortColumn; }
    bool sortAscending() const { return m_bSortAscending; }
    /// Gives every row a random shuffle key and sorts by it.
    void shuffle();
    /// Seeds the source of shuffle keys and of "*" digits: the same seed over the same list and
    /// rule gives the same order and names again, so a run can repeat what its preview showed.
    void setRandomSeed(quint32 seed);
    /// A random number below bound (> 0) from the page's source; unseeded, from the system's
    /// generator. Any thread.
    quint32 randomBelow(quint32 bound) const;
    /// Assigns m_nNumber to every row of the current list (group rule).
    void assignNumbers();
    /// Clears every cached new name of the current list.
    void invalidateNewNames();
    /// Recomputes every group label of both lists (after a group mode change).
    void updateGroupLabels();

    /// Sets a typed new name on a row (ignored when empty); kept until the next recomputation.
    bool setTypedNewName(int row, const QString &text);
    /// Deletes rows (any order), re-parenting listed children so their full paths stay.
    /// Refused (false) while a search or preview runs.
    bool deleteRows(QList<int> rows);

    /// The column-layout key "ListCtrl-%d-%d-%d" of a list.
    QString columnLayoutKey(TargetMode list);
    /// One header column of the layout value.
    struct ColumnLayout
    {
        int width = 0;
        int order = 0;
        int extra = 0; ///< 0 for built-in columns, else the extra-column number
    };
    /// Formats a layout value: "%d,%d,%d," per column, then the signed sort column + 1.
    static QString formatColumnLayout(const QList<ColumnLayout> &columns, int sortColumn,
                                      bool ascending);
    /// Parses a layout value; false when malformed.
    static bool parseColumnLayout(const QString &value, QList<ColumnLayout> &columns,
                                  int &sortColumn, bool &ascending);

    // ---- expansion ----
    // The marked forms expand typed characters only and mark what they put in literal: a
    // name, a folder or a date is never expanded again. The plain forms take all text as typed.
    /// The new name of item for number (-1: "?" runs stay). Cached while valid.
    QString GetNewName(CRenameItem *item, int number);
    /// Formats the date meta-expressions (\Y, \#m ...) of text with date (local time).
    static QString ExpandDateMeta(const QString &text, const QDateTime &date);
    static QString ExpandDateMeta(const QString &text, FileTime date);
    static MarkedText ExpandDateMeta(const MarkedText &text, FileTime date);
    /// Replaces the item meta-expressions (\t \e \f \F \: \; \P).
    QString ExpandItemMeta(const CRenameItem *item, const QString &text) const;
    MarkedText ExpandItemMeta(const CRenameItem *item, const MarkedText &text) const;
    /// Replaces "?" runs by the item's number value and "*" by random digits.
    QString ApplyNumbering(const CRenameItem *item, const QString &text, int number) const;
    MarkedText ApplyNumbering(const CRenameItem *item, const MarkedText &text, int number) const;
    /// Renders a number value v of a run of width "?" for a number type; empty for an unknown
    /// type.
    static QString formatNumber(int type, qint64 value, int width);
    /// Whether text holds a date meta-expression.
    static bool containsDateMeta(const QString &text);
    /// The regular expression that recognises every meta-expression of the engine.
    static const char16_t kMetaPattern[];
    /// The item's timestamp by the timestamp choice.
    FileTime timestampOf(const CRenameItem *item) const;
    /// ExpandDateMeta with the item's timestamp, which is read only when the text holds a date.
    MarkedText expandItemDate(const MarkedText &text, const CRenameItem *item) const;

    /// Natural comparison of two names (numbers by value), < 0, 0, > 0.
    static int naturalCompare(const QString &a, const QString &b);

Q_SIGNALS:
    /// Rows first..last are about to be appended / were appended to list (batched).
    void rowsAboutToBeInserted(CRenameBase::TargetMode list, int first, int last);
    void rowsInserted(CRenameBase::TargetMode list, int first, int last);
    /// Row first..last are about to be removed / were removed.
    void rowsAboutToBeRemoved(CRenameBase::TargetMode list, int first, int last);
    void rowsRemoved(CRenameBase::TargetMode list, int first, int last);
    /// The whole list is about to be replaced / was replaced (reload, clear).
    void listAboutToBeReset(CRenameBase::TargetMode list);
    void listReset(CRenameBase::TargetMode list);
    /// The order of the rows is about to change / changed (sort, shuffle).
    void layoutAboutToBeChanged(CRenameBase::TargetMode list);
    void layoutChanged(CRenameBase::TargetMode list);
    /// New names of rows first..last changed (batched).
    void newNamesChanged(CRenameBase::TargetMode list, int first, int last);
    /// WMU_LISTCHANGED: a search or preview pass ended, or rows were removed.
    void listChanged();
    /// A status text: a StatusText id and its argument (the folder being searched).
    void statusChanged(int stringId, const QString &argument);
    /// Searching and previewing state changed (buttons follow it).
    void busyChanged(bool busy);
    /// addDroppedPaths is at path, the done-th of total (at most every few tens of ms); a
    /// receiver may process events here, so that the window is drawn and can cancel.
    void addingProgress(int done, int total, const QString &path);

protected:
    /// Runs the default item creation (for pages that override AddItem and then list).
    CRenameItem *createItem(CRenameItem *parent, const QString &baseFolder, const QString &subPath,
                            const QString &name, bool isFolder, quint64 size, FileTime created,
                            FileTime updated);
    /// Inserts a created item into list: on the search thread into the pending batch,
    /// elsewhere at the end of the list at once.
    void insertItem(TargetMode list, CRenameItem *item);
    /// While AddItem runs for a listed entry on the search thread: whether the folder listing
    /// gave it as a regular file (not a link, device or FIFO), so its type need not be read
    /// again before opening it.
    bool addingListedFile() const;
    /// The group label of an item under the current group mode.
    QString groupLabelOf(const CRenameItem *item);
    /// Records a problem of the gathering (naming false) or of a new name (naming true); any
    /// thread. A naming problem is forgotten when all new names are computed again.
    void reportProblem(const QString &path, const QString &reason, bool naming = false);

    Settings m_settings;
    QString m_strSection;
    QString m_strNewNameExpression;
    QString m_strGroupFormat;
    int m_nGroupMode = GroupNone;

private:
    struct SearchRun;
    class PreviewRun;
    friend struct SearchRun;

    void onSearchBatch(quint64 generation);
    void onSearchFinished(quint64 generation);
    void onPreviewProgress(quint64 generation, int first, int last);
    void onPreviewFinished(quint64 generation, bool completed);
    void appendRows(TargetMode list, ItemList &batch);
    void numberRows(TargetMode list, int first);
    void startSearch();
    void runSearch(SearchRun *run);
    /// Enumerates a folder (relPath below baseFolder) whose objects get parent, the nearest
    /// listed folder above them, and subPath; parentScan and entryIndex name it relative to
    /// its parent's open scan (nullptr: open it by path).
    void enumerateFolder(SearchRun *run, const QString &baseFolder, const QString &relPath,
                         int depth, CRenameItem *parent, const QString &subPath,
                         const FolderScan *parentScan = nullptr, qsizetype entryIndex = -1);
    void addDropped(SearchRun *run, const QString &path);
    void completeList();
    void setBusy();
    ItemList &mutableItems(TargetMode list);

    TargetMode m_mode = TargetMode::Folder;
    ItemList m_lists[2];
    QString m_strCurrentFolder;
    QString m_strLastFolder;
    QString m_strFilter;
    QStringList m_filterList{QStringLiteral("*")};
    int m_nSortColumn = kUnsorted;
    bool m_bSortAscending = true;
    bool m_synchronous = false;
    bool m_statusOnDemand = false;

    std::atomic<bool> m_searching{false};
    std::atomic<bool> m_previewing{false};
    std::atomic<bool> m_stopSearch{false};
    std::atomic<bool> m_stopPreview{false};
    std::unique_ptr<SearchRun> m_searchRun;
    std::unique_ptr<PreviewRun> m_previewRun;
    quint64 m_generation = 0;
    QString m_strPassExpression; ///< the expression when the last pass started
    bool m_wasBusy = false;
    mutable std::mutex m_randomMutex;
    mutable std::optional<QRandomGenerator> m_random; ///< seeded source; guarded by m_randomMutex

    struct ProblemRecord
    {
        Problem problem;
        bool naming = false;
    };
    void clearProblems(bool namingOnly);
    mutable std::mutex m_problemMutex;
    QList<ProblemRecord> m_problems; ///< guarded by m_problemMutex

    /// The script step's state. The host makes one engine per evaluating thread itself.
    std::unique_ptr<CScriptObject> m_pScript;
    QString m_strScriptFile;
    bool m_bScriptLoadStrict = false;
    std::mutex m_scriptMutex;
    bool m_bScriptPrepared = false;         ///< guarded by m_scriptMutex
    std::optional<ScriptError> m_userError; ///< guarded by m_scriptMutex
    QList<ScriptError> m_loadErrors;        ///< guarded by m_scriptMutex
    /// A row of this pass ran out of time: the rest are not evaluated.
    std::atomic<bool> m_scriptTimedOut{false};
    void invalidateScript();
    QSet<QString> m_problemKeys; ///< path and reason of each, guarded by m_problemMutex
};

Q_DECLARE_METATYPE(CRenameBase::TargetMode)
