/*
 * The rename page keeps the rule's texts and switches (method, search, replace, case, targets),
 * rebuilds their compiled forms when they change, and publishes each consistent state as a new
 * const Rule snapshot that the search and preview threads read. Each setter changes a field, runs
 * rebuildSearch and/or rebuildReplace as needed, then calls publishRule. Gestures do the same,
 * then write the setting and either rescan the list or only refresh the preview. Settings hold
 * per-method texts and histories under keys built from the method name. While listing, AddItem
 * drops names the rule does not list, ApplyRuleMarked builds the new names, and a regular
 * expression that gives up on a name is reported as a problem.
 */
#include "search/renamepage.h"

#include "core/combohistory.h"
#include "core/folders.h"
#include "core/inifile.h"
#include "core/stringtable.h"
#include "engine/undolog.h"
#include "search/presetstore.h"
#include "search/replaceexpression.h"
#include "search/searchlogging.h"
#include "search/typicalrenamepage.h"

#include <QIODevice>

namespace {

// Keys in the Rename section of the settings file; the per-method texts and histories use the
// method name followed by Search or Replace instead.
const QString kSection = QStringLiteral("Rename");
const QString kMode = QStringLiteral("Mode");
const QString kCaseSensitive = QStringLiteral("RegExp_CaseSensitive");
const QString kViewOnlyCompleteMatch = QStringLiteral("RegExp_ViewOnlyCompleteMatch");
const QString kSelectFile = QStringLiteral("SelectFile");
const QString kSelectFolder = QStringLiteral("SelectFolder");
const QString kAdvancedRename = QStringLiteral("AdvancedRename");
const QString kUseScript = QStringLiteral("UseScript");
const QString kScriptLanguage = QStringLiteral("ScriptLanguage");
const QString kEnableSub = QStringLiteral("EnableSub");
const QString kFilterHistory = QStringLiteral("RenameFilter");

// The settings store strips surrounding quotes, so quotes in a stored replace text are escaped.
QString escapeQuotes(QString text)
{
    // For example a"b is stored as a\"b; unescapeQuotes turns it back when the text is loaded.
    return text.replace(u'"', QStringLiteral("\\\""));
}

QString unescapeQuotes(QString text)
{
    return text.replace(QStringLiteral("\\\""), QStringLiteral("\""));
}

// writeSetting skips texts with line breaks or NUL characters, so the value already stored stays
// as it was.
bool storable(const QString &text)
{
    return !text.contains(u'\n') && !text.contains(u'\r') && !text.contains(QChar(0));
}

// An equal entry stays where it is when it is at the top, otherwise it moves to the top.
// Search and replace texts compare exactly ("\\u" and "\\U" are different rules); filters match
// without case, so their history may ignore it.
void moveToTop(QStringList &history, const QString &text,
               Qt::CaseSensitivity sensitivity = Qt::CaseSensitive)
{
    // An empty text is never remembered.
    if (text.isEmpty())
        return;
    // For example, with history a, b, c: text b gives b, a, c, and text a leaves the list as it
    // is.
    for (qsizetype i = 0; i < history.size(); ++i) {
        if (history[i].compare(text, sensitivity) == 0) {
            if (i == 0)
                return;
            history.removeAt(i);
            break;
        }
    }
    history.prepend(text);
    // Older entries beyond kHistorySize fall off the end.
    while (history.size() > CRenamePage::kHistorySize)
        history.removeLast();
}

QString gaveUpReason()
{
    return QStringLiteral("the regular expression gave up on this name (too complex)");
}

} // namespace

/// What the search and preview threads read: one consistent state of the rule.
struct CRenamePage::Rule
{
    // Filled only by publishRule from the page's fields and never changed once published.
    int method = MethodNone;
    QString search;
    QString preparedReplace;
    // Built only when the method is WildCard, and translation is copied only for CharTrans; for
    // other methods they keep their defaults and are not used.
    Wildcard wildcard;
    CRegExp regExp;
    CharTranslation translation;
    bool viewOnlyCompleteMatch = false;
    bool targetFiles = true;
    bool targetFolders = false;

    // The target kind is checked first, so a disabled kind is never listed, not even among dropped
    // objects. An empty search lists everything. CharTrans and MethodNone reach the default case
    // and count as a match. MatchNotNull keeps an empty regular expression match from listing a
    // name.
    bool isListed(TargetMode list, const QString &name, bool isFolder, bool *gaveUp = nullptr) const
    {
        if (isFolder ? !targetFolders : !targetFiles)
            return false;
        if (search.isEmpty())
            return true;
        bool matched = true;
        switch (method) {
        case WildCard:
            matched = wildcard.match(name, nullptr, true);
            break;
        case RegExp:
            matched = viewOnlyCompleteMatch ? regExp.MatchWhole(name, CRegExp::MatchNotNull, gaveUp)
                                            : regExp.SearchAny(name, CRegExp::MatchNotNull, gaveUp);
            break;
        default:
            break;
        }
        // Dropped objects are always listed; those that do not match keep their names.
        return matched || list == TargetMode::File;
    }

    // With an empty search, or MethodNone, the name comes back unchanged and all literal. WildCard
    // uses the prepared replace, and RegExp uses the format given to it by rebuildReplace.
    MarkedText apply(const QString &name, bool *gaveUp = nullptr) const
    {
        if (search.isEmpty())
            return MarkedText::literal(name);
        switch (method) {
        case WildCard:
            return wildcard.replaceMarked(preparedReplace, name, true);
        case RegExp:
            return regExp.ReplaceMarked(name, CRegExp::MatchNotNull, gaveUp);
        case CharTrans:
            return translation.translateNameMarked(name);
        default:
            return MarkedText::literal(name);
        }
    }
};

// Publishing here means rule() and currentRule() have a snapshot to read before any settings are
// loaded.
CRenamePage::CRenamePage(QObject *parent)
    : CRenameBase(kSection, parent)
{
    m_nMethod = WildCard;
    m_strSearch = QStringLiteral("*");
    publishRule();
}

CRenamePage::~CRenamePage()
{
    // The threads read the rule; they end before it goes.
    stopSearch();
    stopPreview();
}

// The name doubles as the prefix of the per-method settings keys; MethodNone gives an empty name,
// so nothing is loaded or saved for it.
QString CRenamePage::methodName(int method)
{
    switch (method) {
    case WildCard:
        return QStringLiteral("WildCard");
    case RegExp:
        return QStringLiteral("RegExp");
    case CharTrans:
        return QStringLiteral("CharTrans");
    default:
        return QString();
    }
}

// Compared without case and relies on the methods being consecutive from WildCard to CharTrans.
int CRenamePage::methodFromName(const QString &name)
{
    for (int method = WildCard; method <= CharTrans; ++method) {
        if (name.compare(methodName(method), Qt::CaseInsensitive) == 0)
            return method;
    }
    return MethodNone;
}

// ---- the rule ----

std::shared_ptr<const CRenamePage::Rule> CRenamePage::rule() const
{
    // The acquire load pairs with the release store in publishRule, so a reader sees a fully built
    // Rule.
    return m_rule.load(std::memory_order_acquire);
}

// The cache is per thread, not per page; versions come from one counter shared by all pages, so a
// snapshot cached from another page never matches this page's version. The returned reference
// stays valid until the same thread sees a newer version on a later call.
const CRenamePage::Rule &CRenamePage::currentRule() const
{
    // A copy of rule() per row locks and counts atomically: the rows of a pass share one
    // rule, so each thread keeps the one it saw with its number.
    thread_local struct
    {
        quint64 version = 0;
        std::shared_ptr<const Rule> rule;
    } seen;
    const quint64 version = m_ruleVersion.load(std::memory_order_acquire);
    // The first call on a thread has no rule yet, even if the versions were to match.
    if (seen.version != version || !seen.rule) {
        seen.rule = rule();
        seen.version = version;
    }
    return *seen.rule;
}

void CRenamePage::publishRule()
{
    // A fresh object each time, so readers holding the previous snapshot are never disturbed.
    auto next = std::make_shared<Rule>();
    next->method = m_nMethod;
    next->search = m_strSearch;
    next->preparedReplace = m_strPreparedReplace;
    if (m_nMethod == WildCard)
        next->wildcard = Wildcard(m_strSearch);
    // Per the class's own description, the copy shares the compiled expression rather than
    // recompiling it.
    next->regExp = m_regExp;
    if (m_nMethod == CharTrans)
        next->translation = m_translation;
    next->viewOnlyCompleteMatch = m_bViewOnlyCompleteMatch;
    next->targetFiles = m_bTargetFiles;
    next->targetFolders = m_bTargetFolders;
    // The rule is stored before the version, so a thread that sees the new version also finds this
    // rule or a newer one.
    m_rule.store(std::move(next), std::memory_order_release);
    static std::atomic<quint64> versions{0};
    // Adding one to the previous count means no published version is 0.
    m_ruleVersion.store(versions.fetch_add(1, std::memory_order_relaxed) + 1,
                        std::memory_order_release);
}

// The rebuild of one method from the texts: the pattern or search list, then the replace.
void CRenamePage::rebuildSearch()
{
    // WildCard has nothing to compile here; publishRule builds its matcher from the search text.
    if (m_nMethod == RegExp) {
        if (m_strSearch.isEmpty())
            m_regExp.clear(); // an empty search changes nothing; no stale expression
        else
            m_regExp.SetPattern(m_strSearch, !m_bCaseSensitive);
    } else if (m_nMethod == CharTrans) {
        m_translation.setSearch(m_strSearch);
    }
}

void CRenamePage::rebuildReplace()
{
    // The regular expression gets the prepared text, which SetFormat translates further, while
    // CharTrans and the new-name expression get the raw replace text.
    m_strPreparedReplace = PrepareReplace(m_strReplace);
    if (m_nMethod == RegExp)
        m_regExp.SetFormat(m_strPreparedReplace);
    else if (m_nMethod == CharTrans)
        m_translation.setReplace(m_strReplace);
    setNewNameExpression(m_strReplace);
}

void CRenamePage::setMethod(int method)
{
    // Any value out of range becomes MethodNone, under which apply leaves names unchanged.
    m_nMethod = method >= WildCard && method <= CharTrans ? method : MethodNone;
    rebuildSearch();
    rebuildReplace();
    publishRule();
}

void CRenamePage::setSearchText(const QString &text)
{
    m_strSearch = text;
    rebuildSearch();
    publishRule();
}

void CRenamePage::setReplaceText(const QString &text)
{
    m_strReplace = text;
    rebuildReplace();
    publishRule();
}

void CRenamePage::setCaseSensitive(bool on)
{
    m_bCaseSensitive = on;
    rebuildSearch();
    publishRule();
}

void CRenamePage::setViewOnlyCompleteMatch(bool on)
{
    // Only Rule::isListed reads this switch, so nothing needs rebuilding; the same holds for the
    // two target switches below.
    m_bViewOnlyCompleteMatch = on;
    publishRule();
}

void CRenamePage::setTargetFilesState(bool on)
{
    m_bTargetFiles = on;
    publishRule();
}

void CRenamePage::setTargetFoldersState(bool on)
{
    m_bTargetFolders = on;
    publishRule();
}

int CRenamePage::searchStatus() const
{
    // Methods other than RegExp, and an empty RegExp search (whose expression was cleared), report
    // success, so a stale or cleared expression's status is never shown.
    if (m_nMethod != RegExp || m_strSearch.isEmpty())
        return CRegExp::StatusOk;
    return m_regExp.status();
}

QString CRenamePage::searchError() const
{
    return searchStatus() == CRegExp::StatusOk ? QString() : m_regExp.errorMessage();
}

qsizetype CRenamePage::searchErrorPosition() const
{
    return searchStatus() == CRegExp::StatusOk ? -1 : m_regExp.errorPosition();
}

bool CRenamePage::searchGaveUp() const
{
    // SetPattern resets this, so it reflects matches made since the pattern last compiled.
    return m_nMethod == RegExp && m_regExp.gaveUp();
}

bool CRenamePage::isListed(TargetMode list, const QString &name, bool isFolder) const
{
    // These read the latest snapshot directly, not the per-thread cache that currentRule uses.
    return rule()->isListed(list, name, isFolder);
}

QString CRenamePage::applyRuleToName(const QString &name) const
{
    return rule()->apply(name).text();
}

// ---- gestures ----

void CRenamePage::refreshList(bool rescan)
{
    // A rescan is forced by the caller or by NeedsRescan; otherwise only the new names are
    // recomputed.
    if (rescan || NeedsRescan())
        Reload(true);
    else
        CRenameBase::RefreshPreview();
}

void CRenamePage::SwitchMethod(int method, bool loadTexts)
{
    // Choosing the current method does nothing, not even a refresh.
    if (method == m_nMethod)
        return;
    // Must run while m_nMethod is still the old method, since SaveMethodTexts picks its keys from
    // it; with loadTexts false, as from ApplyPreset, the texts just set are kept and nothing is
    // saved.
    if (m_nMethod != MethodNone && loadTexts)
        SaveMethodTexts(false);
    m_nMethod = method >= WildCard && method <= CharTrans ? method : MethodNone;
    if (loadTexts)
        loadMethodTexts();
    setMethod(m_nMethod);
    Q_EMIT textsChanged();
    refreshList(true);
}

void CRenamePage::OnSearchChanged(const QString &text)
{
    stopPreview();
    setSearchText(text);
    // Under CharTrans every name is listed whatever the search, so only the preview needs
    // refreshing.
    if (m_nMethod == CharTrans) {
        CRenameBase::RefreshPreview();
        return;
    }
    rebuildReplace();
    publishRule();
    // Rescans only when NeedsRescan sees the folder or the search changed.
    refreshList(false);
}

void CRenamePage::OnReplaceChanged(const QString &text)
{
    stopPreview();
    m_strReplace = text;
    // A replace text only changes the new names, so there is no rescan; the RefreshPreview
    // override rebuilds and publishes the replace first.
    RefreshPreview();
}

void CRenamePage::ToggleCaseSensitive()
{
    setCaseSensitive(!m_bCaseSensitive);
    writeSetting(kCaseSensitive, m_bCaseSensitive ? 1 : 0);
    // Case changes which names match, so the list is rebuilt from scratch, as with the other
    // switches below.
    refreshList(true);
}

void CRenamePage::ToggleViewOnlyCompleteMatch()
{
    setViewOnlyCompleteMatch(!m_bViewOnlyCompleteMatch);
    writeSetting(kViewOnlyCompleteMatch, m_bViewOnlyCompleteMatch ? 1 : 0);
    refreshList(true);
}

void CRenamePage::SetTargetFiles(bool on)
{
    if (on == m_bTargetFiles)
        return;
    setTargetFilesState(on);
    writeSetting(kSelectFile, on ? 1 : 0);
    refreshList(true);
}

void CRenamePage::SetTargetFolders(bool on)
{
    if (on == m_bTargetFolders)
        return;
    setTargetFoldersState(on);
    writeSetting(kSelectFolder, on ? 1 : 0);
    refreshList(true);
}

void CRenamePage::SetRecursive(bool on)
{
    if (on == settings().enableSub)
        return;
    setRecursion(on, settings().recursiveDepth);
    writeSetting(kEnableSub, on ? 1 : 0);
    refreshList(true);
}

void CRenamePage::SwitchAdvanced(bool checked, bool loadTexts)
{
    // The switch is written before anything else, so SaveMethodTexts below runs with the simple
    // face already set and needs its force argument.
    m_bAdvanced = checked;
    writeSetting(kAdvancedRename, checked ? 1 : 0);
    if (checked) {
        int method = m_nMethod;
        if (loadTexts) {
            // Setting MethodNone stops SwitchMethod from returning early on an equal method and
            // from saving texts under the method the simple face was using.
            m_nMethod = MethodNone;
            method = m_pIni ? m_pIni->GetInt(kSection, kMode, 0) : WildCard;
            if (m_pIni) {
                m_settings.scriptLanguage =
                    m_pIni->GetString(kSection, kScriptLanguage, QStringLiteral("VBScript"));
                SetUseScript(m_pIni->GetInt(kSection, kUseScript, 0) != 0, false);
            }
        }
        // A stored mode out of range falls back to WildCard.
        if (method < WildCard || method > CharTrans)
            method = WildCard;
        SwitchMethod(method, true);
        return;
    }
    // Saves the advanced texts before they are replaced by the simple face's "*" and empty
    // replace.
    SaveMethodTexts(true);
    // The simple face renames by the typical panel's operation; with none chosen it lists
    // everything unchanged.
    m_nMethod = WildCard;
    m_strSearch = QStringLiteral("*");
    m_strReplace.clear();
    setMethod(WildCard);
    Q_EMIT textsChanged();
    if (m_pTypical && m_pTypical->currentItem() % 100 != 0) {
        m_pTypical->ApplyOperation(m_pTypical->currentItem());
        return;
    }
    refreshList(false);
}

void CRenamePage::ApplyPreset(int method, const QString &language, const QString &search,
                              const QString &replace, bool force)
{
    // The current method's texts are saved before the preset's texts replace them.
    SaveMethodTexts(false);
    stopPreview();
    const int oldMethod = m_nMethod;
    const QString oldReplace = m_strReplace;
    const QString oldSearch = m_strSearch;
    m_strReplace = replace;
    m_strSearch = search;
    Q_EMIT textsChanged();

    const bool searchChanged = oldSearch != search;
    // With scripting off the current language counts as empty, so a preset with an empty language
    // leaves scripting off and one with a language turns it on.
    const QString currentLanguage = settings().useScript ? settings().scriptLanguage : QString();
    const bool languageChanged = currentLanguage != language;
    // force makes the replace count as changed even when the text is equal, so it is rebuilt and
    // previewed.
    const bool replaceChanged = oldReplace != replace || force;

    if (languageChanged) {
        if (!language.isEmpty())
            m_settings.scriptLanguage = language;
        SetUseScript(!language.isEmpty(), false);
    }
    if (method != oldMethod) {
        // SwitchMethod rebuilds search and replace and rescans, so no further step is needed.
        SwitchMethod(method, false);
        return;
    }
    if (replaceChanged) {
        rebuildReplace();
        // A changed replace alone only changes new names, so a preview is enough.
        if (!searchChanged) {
            publishRule();
            CRenameBase::RefreshPreview();
            return;
        }
    }
    if (searchChanged) {
        rebuildSearch();
        publishRule();
        // Under CharTrans the search does not decide what is listed, so there is no rescan.
        if (m_nMethod == CharTrans)
            CRenameBase::RefreshPreview();
        else
            refreshList(true);
        return;
    }
    // If nothing changed, nothing is published or refreshed.
    if (languageChanged) {
        publishRule();
        CRenameBase::RefreshPreview();
    }
}

// ---- settings and histories ----

void CRenamePage::writeSetting(const QString &key, int value)
{
    if (m_pIni)
        (void)m_pIni->WriteInt(kSection, key, value); // an unsaved choice still holds for now
}

void CRenamePage::writeSetting(const QString &key, const QString &value)
{
    if (m_pIni && storable(value))
        (void)m_pIni->WriteString(kSection, key, value); // an unsaved text still holds for now
}

QString CRenamePage::presetFile() const
{
    // Without a set path the preset file is Preset.ini in the data folder.
    return m_strPresetFile.isEmpty() ? Folders::dataFile(QStringLiteral("Preset.ini"))
                                     : m_strPresetFile;
}

Result<bool> CRenamePage::MergePresets()
{
    // Without a settings file there is nothing to merge into, which counts as no merge, not as an
    // error.
    if (!m_pIni)
        return false;
    return mergeShippedPresets(*m_pIni, presetFile());
}

void CRenamePage::loadPageSettings(CIniFile *ini, bool previousRunAborted)
{
    m_pIni = ini;
    if (!ini)
        return;
    if (const Result<bool> merged = MergePresets(); !merged)
        qCWarning(lcSearch).noquote() << "presets not merged:" << merged.error().message;
    LoadSettings(*ini);
    // Defaults: files are targeted, and folders, case sensitivity, complete matches and the
    // advanced face are off.
    m_bViewOnlyCompleteMatch = ini->GetInt(kSection, kViewOnlyCompleteMatch, 0) != 0;
    m_bCaseSensitive = ini->GetInt(kSection, kCaseSensitive, 0) != 0;
    m_bTargetFiles = ini->GetInt(kSection, kSelectFile, 1) != 0;
    m_bTargetFolders = ini->GetInt(kSection, kSelectFolder, 0) != 0;
    m_bAdvanced = ini->GetInt(kSection, kAdvancedRename, 0) != 0;
    // The simple face's texts are set first; only the advanced face replaces them with the stored
    // method and texts.
    m_nMethod = WildCard;
    m_strSearch = QStringLiteral("*");
    m_strReplace.clear();
    m_searchHistory.clear();
    m_replaceHistory.clear();
    m_filterHistory = LoadComboHistory(*ini, kFilterHistory);
    // With no stored filters the default list is offered.
    if (m_filterHistory.isEmpty())
        m_filterHistory = defaultFilterList();
    if (m_bAdvanced) {
        int method = ini->GetInt(kSection, kMode, 0);
        if (method < WildCard || method > CharTrans)
            method = WildCard;
        m_settings.scriptLanguage =
            ini->GetString(kSection, kScriptLanguage, QStringLiteral("VBScript"));
        SetUseScript(ini->GetInt(kSection, kUseScript, 0) != 0, false);
        m_nMethod = method;
        loadMethodTexts();
    }
    setMethod(m_nMethod);
    Q_EMIT textsChanged();
    if (!m_pTypical)
        m_pTypical = new CTypicalRenamePage(this);
    m_pTypical->load(presetFile());
    m_pTypical->loadSettings(ini, previousRunAborted);
    // In the simple face the typical panel's selected operation decides the rule.
    if (!m_bAdvanced)
        m_pTypical->ApplyOperation(m_pTypical->selectedItem());
}

void CRenamePage::loadMethodTexts()
{
    // Histories are cleared first, so MethodNone or a missing settings file leaves them empty
    // while the current texts are kept.
    m_searchHistory.clear();
    m_replaceHistory.clear();
    const QString name = methodName(m_nMethod);
    if (name.isEmpty() || !m_pIni)
        return;
    m_searchHistory = LoadComboHistory(*m_pIni, name + QStringLiteral("Search"));
    m_replaceHistory = LoadComboHistory(*m_pIni, name + QStringLiteral("Replace"));
    m_strSearch = m_pIni->GetString(kSection, name + QStringLiteral("Search"));
    m_strReplace = unescapeQuotes(m_pIni->GetString(kSection, name + QStringLiteral("Replace")));
    Q_EMIT historiesChanged();
}

void CRenamePage::SaveMethodTexts(bool force)
{
    // Only the advanced face's texts are saved unless forced, as when switching to the simple
    // face.
    if (!force && !m_bAdvanced)
        return;
    const QString name = methodName(m_nMethod);
    if (name.isEmpty() || !m_pIni)
        return;
    // Texts and histories only save typing; a settings file that cannot be written is told
    // when the page's settings are saved.
    (void)m_pIni->WriteInt(kSection, kMode, m_nMethod);
    (void)SaveComboHistory(*m_pIni, name + QStringLiteral("Search"), m_searchHistory);
    (void)SaveComboHistory(*m_pIni, name + QStringLiteral("Replace"), m_replaceHistory);
    writeSetting(name + QStringLiteral("Search"), m_strSearch);
    writeSetting(name + QStringLiteral("Replace"), escapeQuotes(m_strReplace));
}

QStringList CRenamePage::defaultFilterList()
{
    return {QStringLiteral("bmp;dib;gif;jpg;jpe*;png;ico;cur"),
            QStringLiteral("htm*;htx;asp;alx;stm;shtml"), QStringLiteral("txt;doc;xls;ppt;vsd"),
            QStringLiteral("exe;dll;ocx")};
}

void CRenamePage::SaveFilterHistory()
{
    if (m_pIni) // as with the texts, told by the page's settings
        (void)SaveComboHistory(*m_pIni, kFilterHistory, m_filterHistory);
}

void CRenamePage::updateHistories()
{
    // The simple face's texts are the typical panel's; its "*" is no search to remember.
    if (m_pTypical && !m_bAdvanced) {
        m_pTypical->UpdateHistory();
    } else {
        moveToTop(m_searchHistory, m_strSearch);
        moveToTop(m_replaceHistory, m_strReplace);
    }
    QString filter = filterText();
    // Separators around the filter are dropped before it is remembered, for example ";jpg;png;"
    // becomes "jpg;png", and the trimmed text is shown in the field.
    while (filter.startsWith(u';'))
        filter.remove(0, 1);
    while (filter.endsWith(u';'))
        filter.chop(1);
    if (filter != filterText())
        setFilterText(filter);
    moveToTop(m_filterHistory, filter, Qt::CaseInsensitive);
    Q_EMIT historiesChanged();
}

QString CRenamePage::logDescription() const
{
    // The description pairs the current folder with the search and replace texts, for example
    // "*,new_*".
    return UndoLog::baseDescription(currentFolder(), m_strSearch + u',' + m_strReplace);
}

Result<void> CRenamePage::writeLogHeader(UndoLog *log)
{
    Result<void> written;
    if (log)
        written = log->writeHeader(logDescription());
    // Histories are updated even when there is no log or the header could not be written; the
    // header's result is still returned.
    updateHistories();
    return written;
}

// ---- CRenameBase ----

QString CRenamePage::GetSection() const
{
    return kSection;
}

QString CRenamePage::ApplyRule(const CRenameItem *item)
{
    // The markings of what came from the name are dropped here.
    return ApplyRuleMarked(item).text();
}

MarkedText CRenamePage::ApplyRuleMarked(const CRenameItem *item)
{
    bool gaveUp = false;
    // Read through the per-thread snapshot, so every row of a pass uses the same rule.
    MarkedText name = currentRule().apply(item->m_strName, &gaveUp);
    if (gaveUp)
        reportProblem(item->fullPath(), gaveUpReason(), true);
    return name;
}

CRenameItem *CRenamePage::AddItem(TargetMode list, CRenameItem *parent, const QString &baseFolder,
                                  const QString &subPath, const QString &name, bool isFolder,
                                  quint64 size, FileTime created, FileTime updated)
{
    bool gaveUp = false;
    const bool listed = currentRule().isListed(list, name, isFolder, &gaveUp);
    if (gaveUp) {
        // The reported path joins the base folder, the parent's relative path, the sub path and
        // the name.
        const QString relative = parent ? parent->relativePath() + subPath : subPath;
        reportProblem(CRenameItem::joinFolder(baseFolder, relative) + name, gaveUpReason());
    }
    // Returning null keeps the base from adding a name the rule does not list.
    if (!listed)
        return nullptr;
    return CRenameBase::AddItem(list, parent, baseFolder, subPath, name, isFolder, size, created,
                                updated);
}

int CRenamePage::PrepareSearch()
{
    // The expression is compiled whenever its text or switch changes; a pattern that does not
    // compile leaves the list as it is and the reason in searchError().
    return searchStatus();
}

int CRenamePage::TargetsFolders()
{
    // Read from the snapshot so the answer matches the rule the threads are using.
    return currentRule().targetFolders ? 1 : 0;
}

QString CRenamePage::GetHintText()
{
    switch (m_nMethod) {
    case RegExp:
        return StringTable::text(HintRegExp);
    case CharTrans:
        return StringTable::text(HintCharTrans);
    default:
        return StringTable::text(HintWildCard);
    }
}

int CRenamePage::hintLineId() const
{
    // Scripting takes precedence over the method's own hint.
    if (settings().useScript)
        return HintScript;
    return m_nMethod == RegExp ? HintRegExp : m_nMethod == CharTrans ? HintCharTrans : HintWildCard;
}

int CRenamePage::searchTipId(int method)
{
    return method == RegExp      ? TipRegExpSearch
           : method == CharTrans ? TipCharTransSearch
                                 : TipWildCardSearch;
}

int CRenamePage::replaceTipId(int method)
{
    return method == RegExp      ? TipRegExpReplace
           : method == CharTrans ? TipCharTransReplace
                                 : TipWildCardReplace;
}

int CRenamePage::NeedsRescan()
{
    const bool folderChanged = CRenameBase::NeedsRescan();
    // Only WildCard and RegExp decide what is listed by the search, so the other methods rescan
    // only when the folder changed and leave the stored key untouched.
    if (m_nMethod != WildCard && m_nMethod != RegExp)
        return folderChanged;
    const QString key = currentFolder() + u'/' + m_strSearch;
    const bool keyChanged = key != m_strLastScanKey;
    // Each call stores the key, so a second call with the same folder and search reports no key
    // change.
    m_strLastScanKey = key;
    return folderChanged || keyChanged;
}

void CRenamePage::WriteLogHeader(QIODevice *file)
{
    CRenameBase::WriteLogHeader(file);
    // Histories are updated whenever a log header is written, as in writeLogHeader.
    updateHistories();
}

void CRenamePage::RefreshPreview()
{
    // The replace is rebuilt from m_strReplace first, which OnReplaceChanged relies on after
    // setting only the text.
    rebuildReplace();
    publishRule();
    CRenameBase::RefreshPreview();
}
