/*
 * Translates user-interface texts through a language ini file read with CIniFile, which works on
 * Windows profile semantics. A Language picks its file with choose() or setFile(), and every
 * lookup goes through translate(). translate() looks the text up in a section and expands each
 * %%name%% reference by a recursive lookup in the Resource section. A per-lookup budget and a
 * depth limit bound that recursion. The free functions at the end forward to the single
 * process-wide Language from current().
 */
#include "language.h"

#include "folders.h"
#include "stringtable.h"
#include "textformat.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>
#include <map>

namespace {

// References nest at most this deep; deeper ones (and cycles) stay as their names.
constexpr int kMaxDepth = 8;
// One lookup follows at most this many references in all, so that a file whose entries refer
// to several others each cannot make a lookup take exponential time.
constexpr int kMaxReferences = 64;
// Expansion stops growing a text beyond this many characters.
constexpr qsizetype kMaxExpanded = 1 << 16;

const QString kResource = QStringLiteral("Resource");

// Makes tabs, line breaks and backslashes storable as key text, since an ini line cannot hold a
// tab or line break literally.
QString escape(QString s)
{
    s.replace(u'\\', QStringLiteral("\\\\"));
    s.replace(u'\t', QStringLiteral("\\t"));
    s.replace(u'\n', QStringLiteral("\\n"));
    return s;
}

// Reverses escape. The last two replacements restore an escaped backslash that the earlier ones
// joined with a following n or t. For example, backslash-backslash-t first becomes backslash-tab,
// then backslash-t again.
QString unescape(QString s)
{
    s.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    s.replace(QStringLiteral("\\t"), QStringLiteral("\t"));
    s.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    s.replace(QStringLiteral("\\\t"), QStringLiteral("\\t"));
    s.replace(QStringLiteral("\\\n"), QStringLiteral("\\n"));
    return s;
}

// One to 32 letters, digits, underscores or hyphens, so a name cannot carry a slash or dot into a
// file name.
bool isShortName(const QString &s)
{
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_-]{1,32}$"));
    return valid.match(s).hasMatch();
}

} // namespace

Language::Language(const QString &filePath)
{
    setFile(filePath);
}

namespace {
// Raised on every change of the language file, so a reader that kept an old value can see that
// translations may differ now.
std::atomic<quint64> g_generation{0};
}

quint64 Language::generation()
{
    return g_generation.load(std::memory_order_acquire);
}

void Language::setFile(const QString &filePath)
{
    m_file.SetPath(filePath);
    // A file without Language/ShortName keeps the short name set before.
    if (!filePath.isEmpty()) {
        const QString shortName =
            m_file.GetString(QStringLiteral("Language"), QStringLiteral("ShortName"));
        if (!shortName.isEmpty())
            m_shortName = shortName;
    }
    g_generation.fetch_add(1, std::memory_order_acq_rel);
}

void Language::choose(const QString &setting, const QString &localeName)
{
    QStringList candidates;
    if (!setting.trimmed().isEmpty()) {
        candidates.append(setting.trimmed());
    } else {
        // A locale such as "de_AT" gives the candidates "de-at" and then "de".
        const QString bcp47 = QString(localeName).replace(u'_', u'-').toLower();
        candidates.append(bcp47);
        candidates.append(bcp47.section(u'-', 0, 0));
    }
    candidates.append(QStringLiteral("en"));
    for (const QString &candidate : std::as_const(candidates)) {
        if (!isShortName(candidate))
            continue; // never a path: the name becomes part of a file name
        const QString path = Folders::dataFile(fileName(candidate));
        if (QFileInfo(path).isFile()) {
            m_shortName = candidate;
            setFile(path);
            return;
        }
    }
    // Without any file, lookups find nothing and return their text unchanged.
    m_shortName = QStringLiteral("en");
    m_file.SetPath(QString());
    g_generation.fetch_add(1, std::memory_order_acq_rel);
}

QString Language::GetMUIStr(const QString &section, const QString &text) const
{
    int budget = kMaxReferences;
    return translate(section, text, 0, budget, nullptr);
}

QString Language::LoadMUIStr(int id) const
{
    return GetMUIStr(kResource, StringTable::text(id));
}

// First tries a translation of the already formatted text, so a file can hold a whole phrase with
// its number. Otherwise it translates the format and then fills in the number.
QString Language::FormatMUIStr(const QString &section, const QString &format, qint64 number) const
{
    bool found = false;
    const QString formatted = TextFormat::format(format, {number});
    int budget = kMaxReferences;
    const QString translated = translate(section, formatted, 0, budget, &found);
    if (found)
        return translated;
    return TextFormat::format(GetMUIStr(section, format), {number});
}

QString Language::translate(const QString &section, const QString &text, int depth, int &budget,
                            bool *found) const
{
    if (found)
        *found = false;
    if (text.isEmpty())
        return text;
    // References inside the text are expanded before the lookup, so the key holds their
    // translations.
    QString key = escape(expandReferences(text, depth, budget));
    bool colon = false;
    // "Open:" is looked up as "Open", and the colon is added back to the result.
    if (key.endsWith(u':')) {
        key.chop(1);
        colon = true;
    }
    QString value;
    if (!key.isEmpty() && !m_file.GetPath().isEmpty())
        value = m_file.GetString(section, key);
    bool brackets = false;
    // "<Name>" falls back to the entry for "Name", and the result keeps its brackets.
    if (value.isEmpty() && key.size() >= 2 && key.startsWith(u'<') && key.endsWith(u'>')) {
        key = key.mid(1, key.size() - 2);
        brackets = true;
        if (!key.isEmpty() && !m_file.GetPath().isEmpty())
            value = m_file.GetString(section, key);
    }
    if (found)
        *found = !value.isEmpty();
    // An untranslated text comes back as the key itself, still escaped, and is unescaped below.
    if (value.isEmpty())
        value = key;
    if (brackets)
        value = u'<' + value + u'>';
    if (colon)
        value += u':';
    return expandReferences(unescape(value), depth, budget);
}

QString Language::expandReferences(QString text, int depth, int &budget) const
{
    static const QString marker = QStringLiteral("%%");
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(marker, pos);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(marker, open + 2);
        if (close < 0)
            break;
        const QString reference = text.mid(open, close + 2 - open);
        const QString name = text.mid(open + 2, close - open - 2);
        // Once the depth or the budget runs out, a reference is replaced by its bare name.
        const bool follow = depth < kMaxDepth && budget > 0;
        if (follow)
            --budget;
        const QString translation =
            follow ? translate(kResource, name, depth + 1, budget, nullptr) : name;
        if (text.size() + translation.size() > kMaxExpanded)
            break;
        // Every copy of the same reference is replaced at once.
        text.replace(reference, translation);
        // Scanning resumes after the inserted translation, so markers inside it are not expanded a
        // second time.
        pos = open + translation.size();
        if (text.size() > kMaxExpanded)
            break;
    }
    return text;
}

Language &Language::current()
{
    static Language language;
    return language;
}

QString Language::fileName(const QString &shortName)
{
    return QString::fromUtf16(Folders::kApplicationName) + u'.' + shortName +
           QStringLiteral(".Strings.ini");
}

QList<Language::Info> Language::available()
{
    const QString pattern =
        QString::fromUtf16(Folders::kApplicationName) + QStringLiteral(".*.Strings.ini");
    std::map<QString, Info> byShortName;
    // The settings folder comes last so that its files win over the shipped ones.
    for (const QString &folder : {Folders::dataFolder(), Folders::configFolder()}) {
        const QStringList names = QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
        for (const QString &name : names) {
            const QString path = folder + u'/' + name;
            const CIniFile ini(path);
            Info info;
            info.path = path;
            info.shortName = ini.GetString(QStringLiteral("Language"), QStringLiteral("ShortName"));
            // Falls back to the part between the first and last two dots of the file name, for
            // example "de" from "App.de.Strings.ini".
            if (info.shortName.isEmpty())
                info.shortName = name.section(u'.', 1, -3);
            info.name =
                ini.GetString(QStringLiteral("Language"), QStringLiteral("Name"), info.shortName);
            // Keyed by lowercase short name, so the later folder replaces an entry of the same
            // language in any case, and the list comes out sorted.
            byShortName[info.shortName.toLower()] = info;
        }
    }
    QList<Info> list;
    for (auto &entry : byShortName)
        list.append(entry.second);
    return list;
}

QString GetMUIStr(const QString &section, const QString &text)
{
    return Language::current().GetMUIStr(section, text);
}

QString LoadMUIStr(int id)
{
    return Language::current().LoadMUIStr(id);
}

QString FormatMUIStr(const QString &section, const QString &format, qint64 number)
{
    return Language::current().FormatMUIStr(section, format, number);
}
