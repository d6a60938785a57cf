#pragma once

#include "mediainfo/mediainfo.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class CIniFile;

namespace MediaInfo {

/// One category of the tag rename page: its texts, its reader (owned) and its tag menu.
struct CTagInfo
{
    QString m_strName;
    QString m_strDescription;
    QString m_strCaption;
    std::unique_ptr<CMediaInfo> m_pInfo;
    int m_nGroupMode = 32955; ///< "None" of the group menu
    QStringList m_tagMenu;    ///< definition line, "=", description; filled on first use
};

/// A category name and the reader that serves it, in creation order.
struct Category
{
    const char *name;
    std::unique_ptr<CMediaInfo> (*create)();
};
/// Music, Picture, Image, Document, WebPage.
const std::vector<Category> &categories();
/// The index of a category by name, compared without regard to case; -1 when unknown.
int categoryIndex(const QString &name);

/// Creates a category: texts from the language file, extensions from tagDef (section name +
/// "Tag", key "Extensions", split at ";"; a missing key takes no file).
std::unique_ptr<CTagInfo> CreateTagInfo(std::unique_ptr<CMediaInfo> reader, const QString &category,
                                        const CIniFile &tagDef);
/// Appends the category's tags of tagDef to the reader's tag list and the tag menu (once: a
/// category whose menu is filled is left alone).
void LoadTags(CTagInfo &info, const CIniFile &tagDef);
/// The tag name of one TagDef.ini line ("<ID3.Artist>" or "ID3v2\<ID3v2.TALB>"), with its
/// group ("" outside a submenu); false for other lines.
bool parseTagLine(const QString &line, QString &name, QString *group = nullptr);

/// The shipped TagDef.ini (a same-named file in the settings folder wins).
QString tagDefPath();

/// A reader for categories that have no reader yet: takes no file, offers no tag.
class CNoTagInfo : public CMediaInfo
{
public:
    ClassList &GetExtensions() const override;
    ClassList &GetTagList() const override;
    QString GetSummary() const override { return QString(); }
    std::unique_ptr<CMediaInfo> Clone() const override;
    QString GetTagValue(const QString &) const override { return QStringLiteral("<UnknownTag>"); }
};

} // namespace MediaInfo
