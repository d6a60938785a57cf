#pragma once

#include "engine/renamebase.h"
#include "mediainfo/propertydefs.h"
#include "mediainfo/taginfo.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class CIniFile;

/// The TagRename page's rule: new names built from the tags files hold ("<ID3.Artist> -
/// <ID3.Track>") mixed with the meta-expressions of new names. The extension never changes.
///
/// Threads: the rule state (category, format, tables) changes only while no search or preview
/// runs (callers stop them first, as for every page). Tags are read on the search thread
/// (AddItem) and on the preview thread (ApplyRule, for files not read before): the category
/// reader is one object, so its reads are serialised by m_readMutex; the item cache is guarded
/// by m_cacheMutex and hands out shared clones, so emptying it never frees a clone in use.
class CTagRenamePage : public CRenameBase
{
    Q_OBJECT

public:
    using CTagInfo = MediaInfo::CTagInfo;

    /// Creates the five categories from tagDef (default: the shipped TagDef.ini).
    explicit CTagRenamePage(QObject *parent = nullptr, const QString &tagDefPath = QString());
    ~CTagRenamePage() override;

    // ---- the rule (no refresh) ----
    /// Chooses category index (Music, Picture, Image, Document, WebPage): loads its tags and
    /// sets the filter to its extensions. False for an unknown index.
    bool selectCategory(int index);
    int selectedIndex() const { return m_nSelected; }
    /// Switches to the property mode with a definition: its columns become the tags and its
    /// filter the page's filter. selectCategory leaves the mode.
    void selectPropertyDefinition(const MediaInfo::PropertyDefinition &definition);
    bool propertyMode() const { return m_bPropertyMode; }
    const CTagInfo *currentCategory() const;
    const std::vector<std::unique_ptr<CTagInfo>> &categories() const { return m_categories; }
    /// The name format, tags and meta-expressions, without the extension.
    QString format() const { return m_strFormat; }
    void setFormat(const QString &format);
    QStringList conversionTable() const { return m_conversion; }
    /// Sets the table; an unsound table (one that could put "/" into a name) is refused.
    bool setConversionTable(const QStringList &table);
    /// The tag date-time format of this page (also the program-wide one of the readers).
    QString tagDateFormat() const { return m_strTagDateFormat; }
    void setTagDateFormat(const QString &format);
    /// Reads "Timestamp" and "Conversion" of section TagRename (defaults where missing or
    /// unsound).
    void loadPageSettings(const CIniFile &ini);
    /// The category a format's first tag name belongs to by its group (ID3, ID3v1, ID3v2 ->
    /// Music, EXIF -> Picture, IPTC -> Image, DOC -> Document, HTML -> WebPage); -1 when it
    /// has none.
    static int categoryOfFormat(const QString &format);

    /// The tags of the file of item, read now if not cached: nullptr when it cannot be read
    /// (a file that could not be read is tried again).
    std::shared_ptr<const MediaInfo::CMediaInfo> tagsOf(const CRenameItem *item);
    /// Empties the item cache (targets dropped, mode switched).
    void clearItemCache();

    /// Line 2 of TagRename.log: time, folder (file mode: string 262), filter and format.
    QString logDescription() const override;

    // ---- CRenameBase ----
    QString GetSection() const override;
    QString FormatItemText(const CRenameItem *item, const QString &format) override;
    /// The value of the extra column's tag, formatted when asked for: most runs show or sort
    /// by none of them, and a photo offers some twenty.
    QString extraColumnText(const CRenameItem *item, int extra) override;
    QString ApplyRule(const CRenameItem *item) override;
    CRenameItem *AddItem(TargetMode list, CRenameItem *parent, const QString &baseFolder,
                         const QString &subPath, const QString &name, bool isFolder, quint64 size,
                         FileTime created, FileTime updated) override;
    QString GetHintText() override;
    int GetExtraColumnCount() override;
    int AddGroupMenuItems(QList<MenuEntry> &menu, int firstCommand) override;
    QString GetGroupFormat(int kind) override;
    void SetGroupMode(int command) override;
    QString GetGroupMenuText(int kind) override;
    int GetGroupMode() override;
    void ApplyPreset(int method, const QString &language, const QString &search,
                     const QString &replace, bool force) override;
    void RefreshPreview() override;
    QString NewNameExpression() const override;

    /// "\L", "\U", "\E", "\l", "\u" case changes over text; other backslash pairs stay.
    static QString applyCaseChanges(const QString &text);

private:
    struct CacheEntry
    {
        QString path; ///< the file read: an address reused by a new item is not a hit
        std::shared_ptr<const MediaInfo::CMediaInfo> tags; ///< nullptr: the read failed
    };

    /// listed: the folder listing gave the item as a regular file (see addingListedFile).
    std::shared_ptr<const MediaInfo::CMediaInfo> cachedTags(const CRenameItem *item,
                                                            bool retryFailed, bool listed = false);

    void applyMsoFix();

    std::vector<std::unique_ptr<CTagInfo>> m_categories;
    CIniFile *m_tagDef = nullptr;
    std::unique_ptr<CIniFile> m_ownTagDef;
    int m_nSelected = -1;
    bool m_bPropertyMode = false;
    std::unique_ptr<CTagInfo> m_propertyInfo; ///< the property mode's reader and tag menu
    QString m_strFormat;
    QString m_strTagDateFormat = QStringLiteral("\\Y\\m\\d\\H\\M\\S");
    QStringList m_conversion;
    std::mutex m_readMutex;  ///< one Read at a time on the category reader
    std::mutex m_cacheMutex; ///< guards m_cache
    std::unordered_map<const CRenameItem *, CacheEntry> m_cache;
};
