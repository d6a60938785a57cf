/*
 * Builds the categories of the tag rename page. A fixed list pairs each category name with a
 * reader factory. CreateTagInfo takes a category's texts from the language file and its extensions
 * from TagDef.ini. On first use, LoadTags parses the category's TagDef.ini lines into the reader's
 * tag list and the menu. LoadTags uses the reader that CreateTagInfo stored, so it must come after
 * it.
 */
#include "taginfo.h"

#include "core/folders.h"
#include "core/inifile.h"
#include "core/language.h"
#include "core/tracelog.h"
#include "mediainfo/docinfo.h"
#include "mediainfo/exifinfo.h"
#include "mediainfo/htmlinfo.h"
#include "mediainfo/iptcinfo.h"
#include "mediainfo/musicinfo.h"

namespace MediaInfo {

namespace {

// Instantiated once per reader class, so that each Category can hold a plain function pointer.
template<typename T>
std::unique_ptr<CMediaInfo> make()
{
    return std::make_unique<T>();
}

} // namespace

// One static list serves every CNoTagInfo, and nothing here fills it.
ClassList &CNoTagInfo::GetExtensions() const
{
    // One list per category would be needed if these ever took files; they do not yet.
    static ClassList list;
    return list;
}

ClassList &CNoTagInfo::GetTagList() const
{
    static ClassList list;
    return list;
}

std::unique_ptr<CMediaInfo> CNoTagInfo::Clone() const
{
    return std::make_unique<CNoTagInfo>(*this);
}

const std::vector<Category> &categories()
{
    static const std::vector<Category> list = {
        {"Music", &make<CMusicInfo>},  {"Picture", &make<CExifInfo>}, {"Image", &make<CIptcInfo>},
        {"Document", &make<CDocInfo>}, {"WebPage", &make<CHtmlInfo>},
    };
    return list;
}

int categoryIndex(const QString &name)
{
    const auto &list = categories();
    for (size_t i = 0; i < list.size(); ++i) {
        // A linear search that ignores case; the first equal name wins.
        if (name.compare(QLatin1String(list[i].name), Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

QString tagDefPath()
{
    return Folders::dataFile(QStringLiteral("TagDef.ini"));
}

std::unique_ptr<CTagInfo> CreateTagInfo(std::unique_ptr<CMediaInfo> reader, const QString &category,
                                        const CIniFile &tagDef)
{
    TRACE_DEVINFO(u"i:\t%s %s", u"CreateTagInfo", category);
    auto info = std::make_unique<CTagInfo>();
    info->m_strName = category;
    info->m_pInfo = std::move(reader);
    const QString section = category + QStringLiteral("Tag");
    // The language file stores line breaks as a backslash followed by n; these become real
    // newlines.
    info->m_strDescription = GetMUIStr(section, QStringLiteral("Description"))
                                 .replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    // The Caption value in tagDef is itself a key into the language file's Resource section.
    info->m_strCaption =
        GetMUIStr(QStringLiteral("Resource"), tagDef.GetString(section, QStringLiteral("Caption")));
    const QString extensions = tagDef.GetString(section, QStringLiteral("Extensions"));
    // Splitting an empty value would give one empty extension, so an empty value gives an empty
    // list instead.
    info->m_pInfo->GetExtensions().set(extensions.isEmpty() ? QStringList()
                                                            : extensions.split(u';'));
    TRACE_DEVINFO(u"o:\t%s %s", u"CreateTagInfo", category);
    return info;
}

bool parseTagLine(const QString &line, QString &name, QString *group)
{
    // The group is cleared first, so every false return leaves it empty.
    if (group)
        group->clear();
    // For example, "<ID3.Artist>" gives the name ID3.Artist; in this form, text after the first
    // ">" is allowed.
    if (line.startsWith(u'<')) {
        const qsizetype close = line.indexOf(u'>', 1);
        if (close < 0)
            return false;
        name = line.mid(1, close - 1);
        return true;
    }
    const qsizetype backslash = line.indexOf(u'\\');
    // For example, "ID3v2\<ID3v2.TALB>" gives the name ID3v2.TALB and the group ID3v2. The group
    // must be non-empty, "<" must follow the backslash and ">" must end the line.
    if (backslash <= 0 || backslash + 1 >= line.size() || line[backslash + 1] != u'<')
        return false;
    const qsizetype close = line.indexOf(u'>', backslash + 2);
    if (close < 0 || close != line.size() - 1)
        return false;
    name = line.mid(backslash + 2, close - backslash - 2);
    if (group)
        *group = line.left(backslash);
    return true;
}

void LoadTags(CTagInfo &info, const CIniFile &tagDef)
{
    // A filled menu marks a category that is already loaded.
    if (!info.m_tagMenu.isEmpty())
        return;
    const QString section = info.m_strName + QStringLiteral("Tag");
    QStringList lines;
    tagDef.ReadSection(section, lines);
    const QStringList existing = info.m_pInfo->GetTagList().get();
    for (const QString &line : std::as_const(lines)) {
        QString name;
        if (!parseTagLine(line, name))
            continue;
        const QString tag = u'<' + name + u'>';
        // The family's list is shared by all readers of it: a tag already there stays once.
        if (!existing.contains(tag))
            info.m_pInfo->GetTagList().append(tag);
        // The menu entry keeps the whole definition line, then the description found in the
        // language file's section under the bracketed tag.
        info.m_tagMenu += line + u'=' + GetMUIStr(section, tag);
    }
}

} // namespace MediaInfo
