/*
 * Builds new file names from media tags: a format holding `<GROUP.tag>` fields is filled from the
 * tags of the selected category, or from a property definition in property mode, and the old
 * extension is appended. Tags are read by the category's single reader under m_readMutex, cloned,
 * and cached per item under m_cacheMutex. The cache is keyed by item pointer and checked against
 * the item's path. It is emptied when the category, property definition, date format or list
 * changes, and its entries leave with removed rows. AddItem reads each listed file as it is added.
 * Each category keeps its own group mode, chosen from a menu built from its tag menu.
 */
#include "tagrenamepage.h"

#include "mediainfo/bytesource.h"
#include "mediainfo/propertyinfo.h"

#include "core/inifile.h"
#include "core/language.h"
#include "engine/undolog.h"

#include <optional>

using MediaInfo::CMediaInfo;

namespace {

const QString kSection = QStringLiteral("TagRename");
constexpr int kFileModeFolderText = 262;

} // namespace

CTagRenamePage::CTagRenamePage(QObject *parent, const QString &tagDefPath)
    : CRenameBase(kSection, parent)
    , m_conversion(MediaInfo::defaultConversionTable())
{
    // The tag definition file is owned here; m_tagDef points into it and is what categories and
    // LoadTags use.
    m_ownTagDef =
        std::make_unique<CIniFile>(tagDefPath.isEmpty() ? MediaInfo::tagDefPath() : tagDefPath);
    m_tagDef = m_ownTagDef.get();
    for (const MediaInfo::Category &category : MediaInfo::categories())
        m_categories.push_back(
            MediaInfo::CreateTagInfo(category.create(), QLatin1String(category.name), *m_tagDef));
    // Rows leave the list on the owner thread; their clones go with them.
    connect(this, &CRenameBase::listAboutToBeReset, this, [this] { clearItemCache(); });
    // Entries are keyed by raw item pointer, so they are dropped before the rows go and the map
    // never holds addresses of deleted items. The lock is needed because AddItem writes to the
    // cache while items are added; `r < size` guards against a range past the list.
    connect(this, &CRenameBase::rowsAboutToBeRemoved, this,
            [this](TargetMode list, int first, int last) {
                std::lock_guard lock(m_cacheMutex);
                const ItemList &rows = items(list);
                for (int r = first; r <= last && r < int(rows.size()); ++r)
                    m_cache.erase(rows[size_t(r)].get());
            });
}

CTagRenamePage::~CTagRenamePage()
{
    // Both workers are stopped before the categories and cache they use through this page are
    // destroyed.
    stopSearch();
    stopPreview();
}

bool CTagRenamePage::selectCategory(int index)
{
    // An index out of range changes nothing and returns false.
    if (index < 0 || index >= int(m_categories.size()))
        return false;
    m_nSelected = index;
    m_bPropertyMode = false;
    CTagInfo &info = *m_categories[size_t(index)];
    // Tag definitions are reloaded on every selection. The category's stored group mode comes
    // back, and its extensions become the filter, joined with ';'.
    MediaInfo::LoadTags(info, *m_tagDef);
    m_nGroupMode = info.m_nGroupMode;
    setFilterText(info.m_pInfo->GetExtensions().get().join(u';'));
    // Clones belong to the previous category's reader, so they are dropped.
    clearItemCache();
    applyMsoFix();
    return true;
}

const CTagRenamePage::CTagInfo *CTagRenamePage::currentCategory() const
{
    // Property mode wins over the category index, which selectPropertyDefinition sets to -1.
    if (m_bPropertyMode)
        return m_propertyInfo.get();
    return m_nSelected >= 0 ? m_categories[size_t(m_nSelected)].get() : nullptr;
}

void CTagRenamePage::selectPropertyDefinition(const MediaInfo::PropertyDefinition &definition)
{
    // The property reader is created once and reused for every definition.
    if (!m_propertyInfo) {
        m_propertyInfo = std::make_unique<CTagInfo>();
        m_propertyInfo->m_strName = QStringLiteral("Property");
        m_propertyInfo->m_pInfo = std::make_unique<MediaInfo::CPropertyInfo>();
    }
    m_bPropertyMode = true;
    // With no category selected, SetGroupMode does nothing and GetGroupMode reports GroupNone.
    m_nSelected = -1;
    m_nGroupMode = GroupNone;
    const QStringList extensions = definition.extensions();
    m_propertyInfo->m_pInfo->GetExtensions().set(extensions);
    MediaInfo::CPropertyInfo::SelectColumns(definition.columnNumbers());
    m_propertyInfo->m_tagMenu.clear();
    // Each menu entry is "tag=tag", so the group menu label is the tag itself.
    for (const QString &tag : m_propertyInfo->m_pInfo->GetTagList().get())
        m_propertyInfo->m_tagMenu.append(tag + u'=' + tag);
    setFilterText(extensions.join(u';'));
    clearItemCache();
}

void CTagRenamePage::setFormat(const QString &format)
{
    m_strFormat = format;
    applyMsoFix();
    setNewNameExpression(m_strFormat);
}

bool CTagRenamePage::setConversionTable(const QStringList &table)
{
    // Any invalid entry rejects the whole table, and the current one stays.
    if (MediaInfo::invalidConversionEntry(table) >= 0)
        return false;
    // Only the first nine entries are kept.
    m_conversion = table.mid(0, 9);
    return true;
}

void CTagRenamePage::setTagDateFormat(const QString &format)
{
    m_strTagDateFormat = format;
    MediaInfo::setTagDateFormat(format);
    clearItemCache(); // cached clones hold dates only; their text follows the format anyway
}

void CTagRenamePage::loadPageSettings(const CIniFile &ini)
{
    setTagDateFormat(
        ini.GetString(kSection, QStringLiteral("Timestamp"), QStringLiteral("\\Y\\m\\d\\H\\M\\S")));
    m_conversion = MediaInfo::parseConversionTable(
        ini.GetString(kSection, QStringLiteral("Conversion"),
                      MediaInfo::joinConversionTable(MediaInfo::defaultConversionTable())));
}

// The group name between the first '<' and the following '.' decides, compared with exact case.
// "<ID3v2.Title>" gives 0 and "<EXIF.Date>_x" gives 1. "<a>.<EXIF.x>" gives -1, because the first
// '>' comes before the dot.
int CTagRenamePage::categoryOfFormat(const QString &format)
{
    const qsizetype open = format.indexOf(u'<');
    if (open < 0)
        return -1;
    const qsizetype dot = format.indexOf(u'.', open);
    const qsizetype close = format.indexOf(u'>', open);
    if (dot < 0 || (close >= 0 && close < dot))
        return -1;
    const QString group = format.mid(open + 1, dot - open - 1);
    if (group == u"ID3" || group == u"ID3v1" || group == u"ID3v2")
        return 0;
    if (group == u"EXIF")
        return 1;
    if (group == u"IPTC")
        return 2;
    if (group == u"DOC")
        return 3;
    if (group == u"HTML")
        return 4;
    return -1;
}

void CTagRenamePage::clearItemCache()
{
    std::lock_guard lock(m_cacheMutex);
    m_cache.clear();
}

std::shared_ptr<const CMediaInfo> CTagRenamePage::tagsOf(const CRenameItem *item)
{
    // Failed reads are retried here, unlike the extra columns, which accept a remembered failure.
    return cachedTags(item, true);
}

std::shared_ptr<const CMediaInfo> CTagRenamePage::cachedTags(const CRenameItem *item,
                                                             bool retryFailed, bool listed)
{
    const CTagInfo *info = currentCategory();
    if (!info || !item)
        return nullptr;
    const QString path = item->fullPath();
    {
        std::lock_guard lock(m_cacheMutex);
        const auto it = m_cache.find(item);
        // A hit needs the same item and the same path, and either tags or a caller that accepts a
        // remembered failure. With retryFailed set, a failed read is tried again.
        if (it != m_cache.end() && it->second.path == path && (it->second.tags || !retryFailed))
            return it->second.tags;
    }
    std::shared_ptr<const CMediaInfo> clone;
    {
        // Reads are serialised because every item of a category shares one reader. The clone is
        // taken while the lock is still held, so it holds this file's tags.
        std::lock_guard lock(m_readMutex);
        std::optional<MediaInfo::ListedFile> known;
        // The ListedFile object lives only for the duration of the read, and only for files being
        // listed.
        if (listed)
            known.emplace(path);
        if (info->m_pInfo->Read(path))
            clone = info->m_pInfo->Clone();
    }
    // A failure is kept for the columns, which would otherwise read the file at every paint.
    std::lock_guard lock(m_cacheMutex);
    m_cache[item] = CacheEntry{path, clone};
    return clone;
}

QString CTagRenamePage::applyCaseChanges(const QString &text)
{
    enum class Case { None, Lower, Upper };
    Case running = Case::None;
    Case next = Case::None;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\' && i + 1 < text.size()) {
            const QChar code = text[i + 1];
            if (code == u'L' || code == u'U' || code == u'E') {
                running = code == u'L' ? Case::Lower : code == u'U' ? Case::Upper : Case::None;
                ++i;
                continue;
            }
            if (code == u'l' || code == u'u') {
                next = code == u'l' ? Case::Lower : Case::Upper;
                ++i;
                continue;
            }
            out += c;
            out += code;
            ++i;
            continue;
        }
        const Case apply = next != Case::None ? next : running;
        next = Case::None;
        if (apply == Case::Lower)
            out += QString(c).toLower();
        else if (apply == Case::Upper)
            out += QString(c).toUpper();
        else
            out += c;
    }
    return out;
}

QString CTagRenamePage::GetSection() const
{
    return kSection;
}

QString CTagRenamePage::FormatItemText(const CRenameItem *item, const QString &format)
{
    const CTagInfo *info = currentCategory();
    QString t = format;
    if (info) {
        const auto tags = tagsOf(item);
        // Without tags, the fields are removed rather than left as text.
        t = tags ? tags->ReplaceTags(t, m_conversion) : info->m_pInfo->RemoveTags(t);
    }
    // `\0` is replaced before the base class formats the text.
    t.replace(QStringLiteral("\\0"), item->m_strName);
    return CRenameBase::FormatItemText(item, t);
}

QString CTagRenamePage::ApplyRule(const CRenameItem *item)
{
    const CTagInfo *info = currentCategory();
    if (!info)
        return item->m_strName;
    const auto tags = tagsOf(item);
    QString t = tags ? tags->ReplaceTags(m_strFormat, m_conversion)
                     : info->m_pInfo->RemoveTags(m_strFormat);
    if (t.contains(u'\\')) {
        // `\0` is filled before the case changes, so the old name is case-changed too.
        t.replace(QStringLiteral("\\0"), item->m_strName);
        t = applyCaseChanges(t);
        t = CRenameBase::FormatItemText(item, t);
    }
    // A name that would be only the extension hides the file: keep the current name.
    if (t.isEmpty())
        return QString();
    // The extension runs from the last dot and keeps the dot: "archive.tar.gz" keeps ".gz", and a
    // name without a dot keeps none.
    const qsizetype dot = item->m_strName.lastIndexOf(u'.');
    const QString extension = dot >= 0 ? item->m_strName.mid(dot) : QString();
    // In script mode the extension is appended as a quoted string: "Title" and ".mp3" give
    // Title+".mp3".
    if (m_settings.useScript)
        return t + QStringLiteral("+\"") + extension + u'"';
    return t + extension;
}

CRenameItem *CTagRenamePage::AddItem(TargetMode list, CRenameItem *parent,
                                     const QString &baseFolder, const QString &subPath,
                                     const QString &name, bool isFolder, quint64 size,
                                     FileTime created, FileTime updated)
{
    // Without a category nothing is listed.
    const CTagInfo *info = currentCategory();
    if (!info)
        return nullptr;
    CRenameItem *item =
        createItem(parent, baseFolder, subPath, name, isFolder, size, created, updated);
    // Folders have no tags to read. The file's cache entry is written before the item is inserted,
    // so it is there when the row is shown.
    if (!isFolder)
        // Read here, on the search thread; the columns take their text from it.
        cachedTags(item, true, addingListedFile());
    item->setGroup(groupLabelOf(item));
    insertItem(list, item);
    return item;
}

QString CTagRenamePage::extraColumnText(const CRenameItem *item, int extra)
{
    const CTagInfo *info = currentCategory();
    if (!info || !item || item->m_bFolder || extra < 0)
        return QString();
    // extra indexes the category's tag list, and an index past its end gives empty text.
    const QStringList tagList = info->m_pInfo->GetTagList().get();
    if (extra >= tagList.size())
        return QString();
    // retryFailed is false, so a file whose read failed is not read again at each paint.
    const auto tags = cachedTags(item, false);
    return tags ? tags->GetTagValue(tagList[extra]) : QString();
}

QString CTagRenamePage::GetHintText()
{
    const CTagInfo *info = currentCategory();
    return info ? info->m_strDescription : QString();
}

QString CTagRenamePage::logDescription() const
{
    const QString folder =
        targetMode() == TargetMode::File ? LoadMUIStr(kFileModeFolderText) : currentFolder();
    return UndoLog::currentDate() + u',' + folder + u',' + filterText() + u',' + m_strFormat;
}

int CTagRenamePage::GetExtraColumnCount()
{
    return m_nSelected;
}

int CTagRenamePage::AddGroupMenuItems(QList<MenuEntry> &menu, int firstCommand)
{
    const CTagInfo *info = currentCategory();
    if (!info)
        return 0;
    int added = 0;
    for (const QString &entry : info->m_tagMenu) {
        // Entries are "tag definition=label". The menu shows the label, a tab and "<name>", and
        // the entry whose command equals the group mode is checked. Commands are numbered from
        // firstCommand in entry order.
        const qsizetype eq = entry.indexOf(u'=');
        QString name;
        MediaInfo::parseTagLine(entry.left(eq), name);
        const int command = firstCommand + added;
        menu.append(MenuEntry{command, entry.mid(eq + 1) + u'\t' + u'<' + name + u'>',
                              m_nGroupMode == command});
        ++added;
    }
    return added;
}

QString CTagRenamePage::GetGroupFormat(int kind)
{
    const CTagInfo *info = currentCategory();
    if (!info)
        return QString();
    const QStringList tags = info->m_pInfo->GetTagList().get();
    // Kind 1 is the first tag: kind 0 is the built-in extension mode.
    return kind >= 1 && kind <= tags.size() ? tags[kind - 1] : QString();
}

void CTagRenamePage::SetGroupMode(int command)
{
    // Property mode has no category to store the mode in, so the call is ignored.
    if (m_nSelected < 0)
        return;
    // Stored on the category so that selectCategory restores it later.
    m_categories[size_t(m_nSelected)]->m_nGroupMode = command;
    CRenameBase::SetGroupMode(command);
}

QString CTagRenamePage::GetGroupMenuText(int kind)
{
    const CTagInfo *info = currentCategory();
    if (!info || kind < 1 || kind > info->m_tagMenu.size())
        return QString();
    const QString &entry = info->m_tagMenu[kind - 1];
    // The label right of '='. An entry without '=' is returned whole, since indexOf gives -1.
    return entry.mid(entry.indexOf(u'=') + 1);
}

int CTagRenamePage::GetGroupMode()
{
    return m_nSelected >= 0 ? m_categories[size_t(m_nSelected)]->m_nGroupMode : GroupNone;
}

void CTagRenamePage::ApplyPreset(int method, const QString &language, const QString &search,
                                 const QString &replace, bool force)
{
    Q_UNUSED(language)
    stopPreview();
    const QString oldFilter = filterText();
    const QString filter = search;
    // The format is set before any category switch, so the switch's applyMsoFix works on the new
    // format.
    setFormat(replace);
    // method is a category index; property mode never switches category.
    if (method != m_nSelected && !m_bPropertyMode && method >= 0 &&
        method < int(m_categories.size())) {
        selectCategory(method);
        // selectCategory has just put the category's extensions into the filter; an empty search
        // keeps them. The list is always searched again because the category changed.
        setFilterText(filter.isEmpty() ? filterText() : filter);
        ApplyFilter();
        return;
    }
    setFilterText(filter);
    // Same category: the files are searched again only when forced or the filter changed;
    // otherwise only the new names are rebuilt.
    if (force || filter != oldFilter)
        ApplyFilter();
    else
        RefreshPreview();
}

void CTagRenamePage::RefreshPreview()
{
    // The fix and the expression are renewed before the base refresh, which builds the names from
    // them.
    applyMsoFix();
    setNewNameExpression(m_strFormat);
    CRenameBase::RefreshPreview();
}

QString CTagRenamePage::NewNameExpression() const
{
    return m_strFormat;
}

void CTagRenamePage::applyMsoFix()
{
    // Document formats were once stored with the Office group's old name.
    if (m_nSelected == 3 && !m_bPropertyMode)
        m_strFormat.replace(QStringLiteral("<MSO."), QStringLiteral("<DOC."));
}
