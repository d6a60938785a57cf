/*
 * Implements the page base's own logic: the default virtual operations, the settings setters,
 * script preparation, row access and new-name lookup, column text, sorting, numbering, grouping,
 * row deletion and the column-layout strings. Setters that change what a new name depends on call
 * stopPreview first, change the state, and call RefreshPreview only when the expression uses what
 * changed ("?" for numbering, a date meta-expression for the timestamp). Script state is shared
 * between threads under m_scriptMutex: invalidateScript resets it, and the next EvalScript,
 * scriptStepOn or scriptLoadErrors prepares the scripts again. Sorting orders rows by group label
 * first and then renumbers them, restarting at 0 for each group when grouping is on.
 */
#include "renamebase.h"
#include "typednewname.h"

#include "engine/typenamecache.h"
#include "engine/undolog.h"

#include "core/folders.h"
#include "core/stringtable.h"
#include "script/scriptfile.h"
#include "script/scriptobject.h"

#include <QIODevice>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

QString CRenameBase::GetSection() const
{
    return m_strSection;
}

// ---- virtual operations ----

QString CRenameBase::FormatItemText(const CRenameItem *item, const QString &format)
{
    // A title or folder name that holds "\Y" is not a date.
    return expandItemDate(ExpandItemMeta(item, MarkedText::typed(format)), item).text();
}

// The default rule keeps the current name; ApplyRuleMarked wraps this text as typed, so
// meta-expressions in it are still expanded later.
QString CRenameBase::ApplyRule(const CRenameItem *item)
{
    return item->m_strName;
}

MarkedText CRenameBase::ApplyRuleMarked(const CRenameItem *item)
{
    return MarkedText::typed(ApplyRule(item));
}

// The default lists every found object: it creates the item, inserts it and never returns nullptr.
CRenameItem *CRenameBase::AddItem(TargetMode list, CRenameItem *parent, const QString &baseFolder,
                                  const QString &subPath, const QString &name, bool isFolder,
                                  quint64 size, FileTime created, FileTime updated)
{
    CRenameItem *item =
        createItem(parent, baseFolder, subPath, name, isFolder, size, created, updated);
    insertItem(list, item);
    return item;
}

// Zero lets gathering go ahead; a non-zero result leaves the list as it is.
int CRenameBase::PrepareSearch()
{
    return 0;
}

int CRenameBase::TargetsFolders()
{
    return 0;
}

// Returns 1 when the folder in force differs from the one last loaded; in file mode the folder in
// force is the fixed text "Specify File".
int CRenameBase::NeedsRescan()
{
    const QString current =
        m_mode == TargetMode::Folder ? m_strCurrentFolder : QStringLiteral("Specify File");
    return current != m_strLastFolder;
}

void CRenameBase::WriteLogHeader(QIODevice *file)
{
    // A null file writes nothing.
    if (file)
        file->write(UndoLog::headerBytes(logDescription()));
}

QString CRenameBase::logDescription() const
{
    // In file mode there is no folder, so string-table text 262 stands in its place in the
    // description.
    const QString folder =
        m_mode == TargetMode::Folder ? m_strCurrentFolder : StringTable::text(262);
    return UndoLog::baseDescription(folder, NewNameExpression());
}

int CRenameBase::GetExtraColumnCount()
{
    return 0;
}

int CRenameBase::AddGroupMenuItems(QList<MenuEntry> &, int)
{
    return 0;
}

QString CRenameBase::GetGroupFormat(int)
{
    return {};
}

void CRenameBase::SetGroupMode(int command)
{
    // Commands below GroupNone are clamped to it. showInGroup keeps the offset, so GroupDate
    // (32957) saves as 2 with the format "\Y\m\d". A page kind's command gets its format from the
    // page: 32961 asks for kind 2.
    if (command < GroupNone)
        command = GroupNone;
    stopPreview();
    m_nGroupMode = command;
    m_settings.showInGroup = command - GroupNone;
    if (command == GroupDate)
        m_strGroupFormat = QStringLiteral("\\Y\\m\\d");
    else if (command > GroupExtension)
        m_strGroupFormat = GetGroupFormat(command - GroupExtension);
    else
        m_strGroupFormat.clear();
    // Labels must be current before sorting, because the sort orders rows by group label first.
    updateGroupLabels();
    if (isSearching())
        return; // rows that arrive get their labels as they come; the completion re-sorts
    // The sort renumbers the rows per group; the refresh then recomputes the names that use those
    // numbers.
    sortItems(m_nSortColumn, m_bSortAscending);
    RefreshPreview();
}

QString CRenameBase::GetGroupMenuText(int)
{
    return {};
}

int CRenameBase::GetGroupMode()
{
    return m_nGroupMode;
}

void CRenameBase::EditNumbering() {}

Result<QString, ScriptError> CRenameBase::EvalScript(const QString &text)
{
    {
        // Preparation runs lazily under the lock. A user-script load error is then returned for
        // every row without any evaluation.
        std::lock_guard lock(m_scriptMutex);
        if (!m_bScriptPrepared) {
            (void)PrepareScript(); // its errors are kept for the rows below
        }
        if (m_userError)
            return *m_userError;
    }
    // Once one row of a pass runs out of time, every later row gets this error instead of another
    // wait. invalidateNewNames clears the flag.
    if (m_scriptTimedOut.load(std::memory_order_relaxed))
        return ScriptError{QString::fromUtf16(kExpressionSource), 0, 0, 0,
                           QStringLiteral("not evaluated: an earlier row reached the time limit "
                                          "of %1 ms")
                               .arg(m_pScript->timeLimit())};
    // Evaluation runs outside the lock and receives the preview stop flag.
    Result<QString, ScriptError> value = m_pScript->Eval(text, &m_stopPreview);
    if (!value && value.error().outOfTime)
        m_scriptTimedOut = true;
    return value;
}

void CRenameBase::ApplyFilter()
{
    // The filter list is parsed again before the forced reload that uses it.
    m_filterList = parseFilter(m_strFilter);
    Reload(true);
}

QString CRenameBase::NewNameExpression() const
{
    return m_strNewNameExpression;
}

void CRenameBase::setNewNameExpression(const QString &expression)
{
    m_strNewNameExpression = expression;
}

// ---- settings ----

void CRenameBase::setSettings(const Settings &settings)
{
    stopPreview();
    m_settings = settings;
    // 0 means unlimited depth, so a negative depth is treated as unlimited.
    if (m_settings.recursiveDepth < 0)
        m_settings.recursiveDepth = 0;
    // The group mode is derived from the stored offset, and a negative offset falls back to
    // GroupNone. Only GroupDate gets its format restored here.
    m_nGroupMode = GroupNone + std::max(0, m_settings.showInGroup);
    // The language or time limit may have changed, so the scripts are loaded again on next use.
    invalidateScript();
    if (m_nGroupMode == GroupDate)
        m_strGroupFormat = QStringLiteral("\\Y\\m\\d");
}

void CRenameBase::setNumbering(int base, int step, int type)
{
    // When nothing changed, the method returns before stopping a running preview.
    if (base == m_settings.numberingBase && step == m_settings.numberingStep &&
        type == m_settings.numberType)
        return;
    stopPreview();
    m_settings.numberingBase = base;
    m_settings.numberingStep = step;
    m_settings.numberType = type;
    // Only "?" runs use the row number, so other expressions keep their cached names.
    if (NewNameExpression().contains(u'?'))
        RefreshPreview();
}

void CRenameBase::setUseUpdatedTime(bool useUpdated)
{
    if (useUpdated == m_settings.useUpdatedTime)
        return;
    stopPreview();
    m_settings.useUpdatedTime = useUpdated;
    // Only date meta-expressions read the timestamp, so other expressions need no refresh.
    if (containsDateMeta(NewNameExpression()))
        RefreshPreview();
}

void CRenameBase::setRecursion(bool enableSub, int depth)
{
    m_settings.enableSub = enableSub;
    // Only the settings are stored; the list is not reloaded.
    m_settings.recursiveDepth = std::max(0, depth);
}

void CRenameBase::setHideSystemFile(bool hide)
{
    m_settings.hideSystemFile = hide;
}

void CRenameBase::SetUseScript(bool useScript, bool refresh)
{
    stopPreview();
    m_settings.useScript = useScript;
    invalidateScript();
    // Preparing at once makes scriptStepOn and scriptLoadErrors report the new state without
    // waiting for the first row.
    if (useScript) {
        std::lock_guard lock(m_scriptMutex);
        (void)PrepareScript(); // scriptStepOn and scriptLoadErrors tell the outcome
    }
    if (refresh)
        RefreshPreview();
}

void CRenameBase::SetScriptLanguage(const QString &language)
{
    stopPreview();
    m_settings.scriptLanguage = language;
    invalidateScript();
    if (m_settings.useScript) {
        std::lock_guard lock(m_scriptMutex);
        (void)PrepareScript(); // its errors are kept for scriptLoadErrors and the rows
    }
    RefreshPreview();
}

// ---- script step ----

void CRenameBase::invalidateScript()
{
    std::lock_guard lock(m_scriptMutex);
    // Clearing the prepared flag makes the next user of the script step prepare the scripts
    // afresh.
    m_bScriptPrepared = false;
    m_userError.reset();
    m_loadErrors.clear();
}

QStringList CRenameBase::scriptFiles() const
{
    const QString ext = ScriptFile::extension(m_settings.scriptLanguage);
    // Without a file given to setScriptFile, the user script is "Script" plus the language's
    // extension in the data folder. It always comes last, and PrepareScript relies on that order.
    const QString user = m_strScriptFile.isEmpty()
                             ? Folders::dataFile(QStringLiteral("Script") + ext)
                             : m_strScriptFile;
    return {Folders::dataFile(QStringLiteral("Script.Preset") + ext), user};
}

Result<void, ScriptError> CRenameBase::PrepareScript()
{
    // Called with m_scriptMutex held.
    m_pScript->SetLanguage(m_settings.scriptLanguage);
    m_pScript->setTimeLimit(m_settings.scriptTimeLimit);
    // The flag is set before loading, so a failed preparation is not retried on every row until
    // invalidateScript runs.
    m_bScriptPrepared = true;
    m_userError.reset();
    m_loadErrors.clear();
    const QStringList files = scriptFiles();
    for (int i = 0; i < files.size(); ++i) {
        // The last file in the list is the user's script.
        const bool user = i == files.size() - 1;
        Result<void, ScriptError> added;
        // With an unknown language, the first file already fails, and the check at the end of this
        // loop ends preparation there.
        if (!m_pScript->IsKnownLanguage()) {
            added = ScriptError{
                files[i], 0, 0, 0,
                QStringLiteral("unknown script language \"%1\"").arg(m_settings.scriptLanguage)};
        } else {
            const Result<QString, ScriptError> text = ScriptFile::read(files[i]);
            if (!text)
                added = text.error();
            else if (!text->isEmpty())
                added = m_pScript->AddCode(*text, files[i]);
        }
        if (added)
            continue;
        m_loadErrors.append(added.error());
        // A failure of the user script, or of any file under an unknown language, disables the
        // step and ends preparation.
        if (user || !m_pScript->IsKnownLanguage()) {
            m_userError = added.error();
            return added;
        }
        // In strict mode a preset failure disables the step too, but the loop still reads the user
        // script so that its errors are collected as well.
        if (m_bScriptLoadStrict)
            m_userError = added.error(); // the user script still loads, to report its errors
    }
    return {};
}

bool CRenameBase::scriptStepOn()
{
    // When the step is not asked for, the lock is never taken.
    if (!m_settings.useScript)
        return false;
    std::lock_guard lock(m_scriptMutex);
    if (!m_bScriptPrepared)
        (void)PrepareScript(); // the error it keeps is read next
    return !m_userError;
}

QList<ScriptError> CRenameBase::scriptLoadErrors()
{
    std::lock_guard lock(m_scriptMutex);
    // The errors are only prepared when the step is on; otherwise the last list is returned as it
    // stands.
    if (m_settings.useScript && !m_bScriptPrepared)
        (void)PrepareScript(); // the errors it keeps are returned next
    return m_loadErrors;
}

void CRenameBase::setScriptLoadStrict(bool strict)
{
    stopPreview();
    m_bScriptLoadStrict = strict;
    invalidateScript();
}

void CRenameBase::setScriptFile(const QString &path)
{
    stopPreview();
    m_strScriptFile = path;
    invalidateScript();
}

// ---- list state ----

const CRenameBase::ItemList &CRenameBase::items(TargetMode list) const
{
    return m_lists[int(list)];
}

CRenameBase::ItemList &CRenameBase::mutableItems(TargetMode list)
{
    return m_lists[int(list)];
}

void CRenameBase::setTargetMode(TargetMode mode)
{
    // Only the mode is switched; the caller reloads if needed.
    m_mode = mode;
}

void CRenameBase::setCurrentFolder(const QString &folder)
{
    // Trailing slashes are dropped, but a lone "/" is kept: "/home/a//" becomes "/home/a".
    QString f = folder;
    while (f.size() > 1 && f.endsWith(u'/'))
        f.chop(1);
    m_strCurrentFolder = f;
}

void CRenameBase::setFilterText(const QString &filter)
{
    m_strFilter = filter;
    m_filterList = parseFilter(filter);
}

QStringList CRenameBase::parseFilter(const QString &filter)
{
    // Examples: "jpg;png" gives "*.jpg" and "*.png". "a.b" has a dot but no wildcard, so it
    // becomes "*a.b*". ";;" yields no pieces, and the list falls back to "*".
    QString text = filter;
    if (text.isEmpty())
        text = QStringLiteral("*");
    QStringList list;
    const QStringList pieces = text.split(QRegularExpression(QStringLiteral("[;:]")));
    for (QString piece : pieces) {
        if (piece.isEmpty())
            continue;
        if (!piece.contains(u'.'))
            piece = QStringLiteral("*.") + piece;
        if (!piece.contains(u'?') && !piece.contains(u'*'))
            piece = u'*' + piece + u'*';
        list.append(piece);
    }
    if (list.isEmpty())
        list.append(QStringLiteral("*"));
    return list;
}

int CRenameBase::rowOf(const CRenameItem *item) const
{
    // Linear in the row count; it returns -1 for an item of the other list or a removed item.
    const ItemList &list = items();
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].get() == item)
            return int(i);
    }
    return -1;
}

void CRenameBase::clearList(TargetMode list)
{
    // A running search may still hang new rows below the rows that go.
    if (list == TargetMode::Folder)
        stopSearch();
    stopPreview();
    // The signal pair brackets the clear, so views drop their row references before the items are
    // freed.
    Q_EMIT listAboutToBeReset(list);
    mutableItems(list).clear();
    Q_EMIT listReset(list);
}

void CRenameBase::keepRowsUntilExit()
{
    stopSearch();
    stopPreview();
    // The holder is created once and never destroyed, so the moved lists stay owned until the
    // process ends.
    static auto *const kept = new std::vector<ItemList>;
    for (ItemList &rows : m_lists) {
        kept->push_back(std::move(rows));
        // After the move, each list is cleared to leave it in a known empty state.
        rows.clear();
    }
}

QString CRenameBase::newName(int row)
{
    CRenameItem *it = item(row);
    if (it->m_bNewNameValid.load(std::memory_order_acquire))
        return it->m_strNewName;
    // The pass may be writing this very item: cut it short; later rows are computed on demand.
    if (isPreviewing())
        stopPreview();
    // A negative number means the row was never numbered. numberRows starts at this row and walks
    // back to the nearest numbered one so that grouped counts continue correctly.
    if (it->m_nNumber < 0)
        numberRows(m_mode, row);
    return GetNewName(it, it->m_nNumber);
}

QString CRenameBase::displayNewName(int row)
{
    CRenameItem *it = item(row);
    if (it->m_bNewNameValid.load(std::memory_order_acquire))
        return it->m_strNewName;
    // Rather than stopping the pass as newName would, display shows the current name until the
    // pass reaches the row.
    if (isPreviewing())
        return it->m_strName;
    return newName(row);
}

bool CRenameBase::newNameUnchanged(int row)
{
    return displayNewName(row) == item(row)->m_strName;
}

namespace {

QString formatFileTime(FileTime t)
{
    // An invalid time shows as an empty cell.
    if (!t.isValid())
        return {};
    return CRenameBase::ExpandDateMeta(QStringLiteral("\\c"), t);
}

} // namespace

QString CRenameBase::columnText(int row, int column)
{
    const CRenameItem *it = item(row);
    switch (column) {
    case ColumnName:
        return it->m_strName;
    case ColumnNewName:
        return displayNewName(row);
    case ColumnFolder:
        return it->folderDisplay();
    case ColumnSize:
        // The size is shown with digit grouping and a " B" suffix.
        return it->sizeGroupedText() + QStringLiteral(" B");
    case ColumnType:
        return it->typeName();
    case ColumnUpdated:
        return formatFileTime(it->updated());
    case ColumnCreated:
        return formatFileTime(it->created());
    default:
        break;
    }
    // Columns from 7 on map to extra index column - 7; negative columns give empty text.
    const int extra = column - ColumnFirstExtra;
    return extra >= 0 ? extraColumnText(it, extra) : QString();
}

QString CRenameBase::extraColumnText(const CRenameItem *item, int extra)
{
    // An index outside the item's extra texts gives empty text.
    return extra >= 0 && extra < item->extraTexts().size() ? item->extraTexts()[extra] : QString();
}

// ---- sorting ----

namespace {

bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

/// Reads a decimal number (digits, optionally "." and more digits) at pos.
double readNumber(const QString &s, qsizetype pos)
{
    // Example: "12.5x" at 0 reads 12.5. In "3.x" the dot is not followed by a digit, so it is left
    // alone and the result is 3. "1.2.3" reads 1.2.
    double value = 0;
    qsizetype i = pos;
    while (i < s.size() && isDigit(s[i]))
        value = value * 10 + (s[i++].unicode() - '0');
    if (i + 1 < s.size() && s[i] == u'.' && isDigit(s[i + 1])) {
        double scale = 0.1;
        ++i;
        while (i < s.size() && isDigit(s[i])) {
            value += (s[i++].unicode() - '0') * scale;
            scale /= 10;
        }
    }
    return value;
}

int naturalCompareLower(const QString &a, const QString &b)
{
    // A common prefix of non-digits is skipped unless both strings start with a digit. Only the
    // number found at that point is compared by value. "file9" comes before "file10" (9 < 10), but
    // "a2b10" and "a2b3" tie at 2 and fall back to the plain comparison, which puts "a2b10" first.
    qsizetype i = 0;
    const bool digitA = !a.isEmpty() && isDigit(a[0]);
    const bool digitB = !b.isEmpty() && isDigit(b[0]);
    if (!(digitA && digitB)) {
        while (i < a.size() && i < b.size() && a[i] == b[i] && !isDigit(a[i]))
            ++i;
    }
    if (i < a.size() && i < b.size() && isDigit(a[i]) && isDigit(b[i])) {
        const double na = readNumber(a, i);
        const double nb = readNumber(b, i);
        if (na < nb)
            return -1;
        if (nb < na)
            return 1;
    }
    // Equal numbers, or no number at the same position, fall back to the plain comparison, so
    // different texts never compare equal.
    return a.compare(b);
}

struct SortKey
{
    CRenameItem *item;
    QString primary; // lower-cased text for natural or case-insensitive comparison
    QString folder;  // item folder, for the tie-break
};

int sign(int v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

} // namespace

int CRenameBase::naturalCompare(const QString &a, const QString &b)
{
    // Both texts are lower-cased first, and the result is reduced to -1, 0 or 1.
    return sign(naturalCompareLower(a.toLower(), b.toLower()));
}

void CRenameBase::sortItems(int column, bool ascending)
{
    stopPreview();
    m_nSortColumn = column;
    m_bSortAscending = ascending;
    ItemList &list = mutableItems(m_mode);
    // Unsorted and ungrouped keeps the current order: only the numbers are reassigned, and no
    // layout signals are sent.
    if (column == kUnsorted && m_nGroupMode == GroupNone) {
        assignNumbers();
        return;
    }
    Q_EMIT layoutAboutToBeChanged(m_mode);
    std::vector<SortKey> keys;
    keys.reserve(list.size());
    // Rows of one folder come together: its path is made and lower-cased once, not per row.
    const CRenameItem *lastItem = nullptr;
    QString lastFolder;
    // Reuses the last lower-cased folder while consecutive rows share parent, sub path and base
    // folder. A second call for the same row also returns the cached text.
    const auto folderOf = [&](const CRenameItem *it) {
        if (!lastItem || it->parent() != lastItem->parent() ||
            it->subPath() != lastItem->subPath() || it->baseFolder() != lastItem->baseFolder())
            lastFolder = it->folder().toLower();
        lastItem = it;
        return lastFolder;
    };
    for (auto &p : list) {
        CRenameItem *it = p.get();
        SortKey k{it, {}, {}};
        switch (column) {
        case ColumnName:
            k.primary = it->m_strName.toLower();
            break;
        case ColumnNewName:
            // A valid cached name is used; otherwise the name is computed with number -1, so "?"
            // runs stay in the key.
            k.primary = (it->m_bNewNameValid.load(std::memory_order_acquire) ? it->m_strNewName
                                                                             : GetNewName(it, -1))
                            .toLower();
            break;
        case ColumnFolder:
            k.primary = folderOf(it);
            break;
        case ColumnType:
            k.primary = it->typeName().toLower();
            break;
        default:
            // Made once per row here: a page may build the text from the file's tags.
            if (column >= ColumnFirstExtra)
                k.primary = extraColumnText(it, column - ColumnFirstExtra);
            break;
        }
        // The folder is kept for every built-in column, including the negative ones, as the
        // tie-break key.
        if (column <= ColumnCreated)
            k.folder = folderOf(it);
        keys.push_back(std::move(k));
    }
    const bool useTimestampUpdated = column == ColumnUpdated;
    auto columnCompare = [&](const SortKey &a, const SortKey &b) -> int {
        const CRenameItem *x = a.item;
        const CRenameItem *y = b.item;
        switch (column) {
        case ColumnName:
        case ColumnNewName:
            return naturalCompareLower(a.primary, b.primary);
        case ColumnFolder:
        case ColumnType:
            // Folders compare before files. Under descending order this reverses as well, because
            // the whole result is negated.
            if (x->m_bFolder != y->m_bFolder)
                return x->m_bFolder ? -1 : 1;
            return column == ColumnFolder ? naturalCompareLower(a.primary, b.primary)
                                          : a.primary.compare(b.primary);
        case ColumnSize:
            return x->size() < y->size() ? -1 : (x->size() > y->size() ? 1 : 0);
        case ColumnUpdated:
        case ColumnCreated: {
            const FileTime tx = useTimestampUpdated ? x->updated() : x->created();
            const FileTime ty = useTimestampUpdated ? y->updated() : y->created();
            return tx < ty ? -1 : (ty < tx ? 1 : 0);
        }
        case kUnsorted:
            return 0;
        case kShuffleColumn:
            // Orders by the keys that shuffle gave.
            return x->m_nShuffleKey < y->m_nShuffleKey ? -1 : (x->m_nShuffleKey > y->m_nShuffleKey);
        default:
            return a.primary.compare(b.primary);
        }
    };
    // Unsorted but grouped: only the group labels order the rows (stable).
    const bool tieBreak = column != kUnsorted && column <= ColumnCreated; // and shuffle
    std::stable_sort(keys.begin(), keys.end(), [&](const SortKey &a, const SortKey &b) {
        // Group labels always sort ascending; the direction applies only within a group. The sort
        // is stable, so ties keep their previous order.
        const int g = a.item->group().compare(b.item->group());
        if (g != 0)
            return g < 0;
        int c = sign(columnCompare(a, b));
        if (c == 0 && tieBreak)
            c = sign(a.folder.compare(b.folder));
        return ascending ? c < 0 : c > 0;
    });
    // Re-seat the owning pointers in the new order.
    std::vector<CRenameItem *> order;
    order.reserve(keys.size());
    for (const SortKey &k : keys)
        order.push_back(k.item);
    keys.clear();
    // The keys hold the same items in a new order, so releasing every pointer and then resetting
    // them makes each item owned exactly once, and nothing is freed.
    for (auto &p : list)
        (void)p.release();
    for (size_t i = 0; i < order.size(); ++i)
        list[i].reset(order[i]);
    assignNumbers();
    // The new order changes the row numbers, so cached names that use "?" are no longer right.
    if (NewNameExpression().contains(u'?')) {
        for (auto &p : list)
            p->m_bNewNameValid.store(0, std::memory_order_relaxed);
    }
    Q_EMIT layoutChanged(m_mode);
    if (!list.empty())
        Q_EMIT newNamesChanged(m_mode, 0, int(list.size()) - 1);
}

void CRenameBase::shuffle()
{
    stopPreview();
    for (auto &p : mutableItems(m_mode))
        p->m_nShuffleKey = int(randomBelow(0x7fffffff));
    sortItems(kShuffleColumn, true);
}

void CRenameBase::setRandomSeed(quint32 seed)
{
    const std::lock_guard<std::mutex> lock(m_randomMutex);
    // Seeding replaces any earlier seeded source; the source is shared with the number expansion,
    // hence the lock.
    m_random.emplace(seed);
}

quint32 CRenameBase::randomBelow(quint32 bound) const
{
    const std::lock_guard<std::mutex> lock(m_randomMutex);
    // Without a seed, the process-wide generator is used, so the order and digits differ from run
    // to run.
    return m_random ? m_random->bounded(bound) : QRandomGenerator::global()->bounded(bound);
}

void CRenameBase::numberRows(TargetMode list, int first)
{
    ItemList &rows = mutableItems(list);
    if (first < 0)
        first = 0;
    // Walk back to the nearest numbered row so the numbering continues from there.
    while (first > 0 && rows[size_t(first) - 1]->m_nNumber < 0)
        --first;
    const bool grouped = m_nGroupMode != GroupNone;
    // Every row from first to the end is numbered, overwriting later numbers. Grouped example:
    // labels A, A, B give 0, 1, 0; ungrouped, the number is the row index.
    for (size_t i = size_t(first); i < rows.size(); ++i) {
        CRenameItem *it = rows[i].get();
        if (!grouped) {
            it->m_nNumber = int(i);
        } else if (i > 0 && rows[i - 1]->group() == it->group()) {
            it->m_nNumber = rows[i - 1]->m_nNumber + 1;
        } else {
            it->m_nNumber = 0;
        }
    }
}

void CRenameBase::assignNumbers()
{
    numberRows(m_mode, 0);
}

void CRenameBase::invalidateNewNames()
{
    stopPreview();
    // Clearing the timeout flag lets the next pass evaluate scripts again. Setting the flag to 0
    // also drops names typed with setTypedNewName.
    m_scriptTimedOut = false;
    for (auto &p : mutableItems(m_mode)) {
        p->m_bNewNameValid.store(0, std::memory_order_relaxed);
    }
}

QString CRenameBase::groupLabelOf(const CRenameItem *item)
{
    switch (m_nGroupMode) {
    case GroupNone:
        return {};
    case GroupInFolder:
        return item->folderDisplay();
    case GroupType:
        return item->typeName();
    case GroupExtension:
        return item->extensionLower();
    default:
        // GroupDate and the page kinds format the item with the stored group format.
        return FormatItemText(item, m_strGroupFormat);
    }
}

void CRenameBase::updateGroupLabels()
{
    // Both lists are relabelled, so switching the target mode later needs no relabelling.
    for (ItemList &list : m_lists) {
        for (auto &p : list)
            p->setGroup(groupLabelOf(p.get()));
    }
}

bool CRenameBase::setTypedNewName(int row, const QString &text)
{
    // Refused while previewing, so the pass cannot overwrite the typed name.
    if (text.isEmpty() || row < 0 || row >= rowCount() || isPreviewing())
        return false;
    CRenameItem *it = item(row);
    it->m_strNewName = text;
    // The kTypedNewName value marks the cached name as typed. The release store pairs with the
    // acquire loads in newName and displayNewName.
    it->m_bNewNameValid.store(kTypedNewName, std::memory_order_release);
    Q_EMIT newNamesChanged(m_mode, row, row);
    return true;
}

bool CRenameBase::deleteRows(QList<int> rows)
{
    if (isSearching() || isPreviewing())
        return false;
    ItemList &list = mutableItems(m_mode);
    std::sort(rows.begin(), rows.end());
    // Duplicates are dropped after sorting so that no row is removed twice.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // From the last row to the first so the indices stay valid while removing.
    for (auto r = rows.crbegin(); r != rows.crend(); ++r) {
        const int row = *r;
        if (row < 0 || row >= int(list.size()))
            continue;
        CRenameItem *dead = list[size_t(row)].get();
        if (CRenameItem *grand = dead->parent()) {
            // The dead folder becomes one of the unlisted folders between its children and
            // its own parent, so they still follow that parent when it is renamed.
            const QString through = dead->subPath() + dead->m_strName + u'/';
            for (CRenameItem *child : dead->children()) {
                child->setPlace(child->baseFolder(), through + child->unlistedPath(), grand);
                grand->addChild(child);
            }
        } else if (!dead->children().isEmpty()) {
            QString base = dead->fullPath();
            for (CRenameItem *child : dead->children()) {
                // Every descendant without a parent of its own below the dead item keeps its
                // full path by taking the dead folder as its base.
                std::vector<CRenameItem *> stack{child};
                while (!stack.empty()) {
                    CRenameItem *d = stack.back();
                    stack.pop_back();
                    // The destination follows the new base only when it equalled the old base.
                    const bool destFollows = d->destFolder() == d->baseFolder();
                    d->setBaseFolder(base);
                    if (destFollows)
                        d->setDestFolder(base);
                    for (CRenameItem *c : d->children())
                        stack.push_back(c);
                }
                // The child then has no listed parent; its sub path becomes its unlisted path.
                child->setPlace(child->baseFolder(), child->unlistedPath(), nullptr);
            }
        }
        if (dead->parent())
            dead->parent()->removeChild(dead);
        // Each removed row is signalled on its own, from the highest index down.
        Q_EMIT rowsAboutToBeRemoved(m_mode, row, row);
        list.erase(list.begin() + row);
        Q_EMIT rowsRemoved(m_mode, row, row);
    }
    // Numbers follow the rows: the rows after a removed one move up.
    assignNumbers();
    if (NewNameExpression().contains(u'?') && !list.empty()) {
        for (auto &p : list)
            p->m_bNewNameValid.store(0, std::memory_order_relaxed);
        Q_EMIT newNamesChanged(m_mode, 0, int(list.size()) - 1);
    }
    Q_EMIT listChanged();
    return true;
}

// ---- column layout ----

QString CRenameBase::columnLayoutKey(TargetMode list)
{
    // Example: the folder list with page set 2 gives "ListCtrl-1000-0-2".
    return QStringLiteral("ListCtrl-%1-0-%2")
        .arg(list == TargetMode::Folder ? 1000 : 1001)
        .arg(GetExtraColumnCount());
}

QString CRenameBase::formatColumnLayout(const QList<ColumnLayout> &columns, int sortColumn,
                                        bool ascending)
{
    QString value;
    for (const ColumnLayout &c : columns)
        value += QStringLiteral("%1,%2,%3,").arg(c.width).arg(c.order).arg(c.extra);
    // Example: columns (100,0,0) and (80,1,0), sorted by column 1 descending, give
    // "100,0,0,80,1,0,-2". kUnsorted and kShuffleColumn both save as 0.
    int sort = sortColumn >= 0 ? sortColumn + 1 : 0;
    if (!ascending)
        sort = -sort;
    value += QString::number(sort);
    return value;
}

bool CRenameBase::parseColumnLayout(const QString &value, QList<ColumnLayout> &columns,
                                    int &sortColumn, bool &ascending)
{
    const QStringList parts = value.split(u',');
    // A valid value has three parts per column plus the sort part. An empty string gives one empty
    // part, which fails to parse below.
    if (parts.isEmpty() || (parts.size() - 1) % 3 != 0)
        return false;
    QList<ColumnLayout> result;
    for (qsizetype i = 0; i + 3 < parts.size(); i += 3) {
        bool ok1, ok2, ok3;
        ColumnLayout c{parts[i].toInt(&ok1), parts[i + 1].toInt(&ok2), parts[i + 2].toInt(&ok3)};
        if (!ok1 || !ok2 || !ok3)
            return false;
        result.append(c);
    }
    bool ok = false;
    const int sort = parts.last().toInt(&ok);
    if (!ok)
        return false;
    // The outputs change only on success. The sort part 0 reads as kUnsorted, and -2 reads as
    // column 1 descending.
    columns = result;
    sortColumn = sort == 0 ? kUnsorted : std::abs(sort) - 1;
    ascending = sort >= 0;
    return true;
}
