/*
 * Keeps the favorite-folder list in memory, newest first, and maps it to the "Favorites" section,
 * whose lines run oldest first. load reverses the stored order, save reverses it back, and add,
 * remove and setFolders edit the list between them. normalise and problem decide what may enter
 * the list, and menuText builds the numbered menu labels.
 */
#include "core/favorites.h"

#include "core/filename.h"
#include "core/inifile.h"

#include <cerrno>

#include <sys/stat.h>

namespace {

const QString kSection = QStringLiteral("Favorites");
const QString kKey = QStringLiteral("Favorites");

} // namespace

QString Favorites::normalise(const QString &path)
{
    QString folder = path;
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    struct stat status = {};
    // Only an existing non-folder is cut to its parent: "/a/b.txt" gives "/a" and "/x" gives "/",
    // while a path that does not exist is kept.
    if (::stat(FileName::encode(folder).constData(), &status) == 0 && !S_ISDIR(status.st_mode)) {
        const qsizetype slash = folder.lastIndexOf(u'/');
        if (slash == 0)
            folder = QStringLiteral("/");
        else if (slash > 0)
            folder.truncate(slash);
    }
    return folder;
}

QString Favorites::problem(const QString &folder)
{
    if (folder.isEmpty())
        return QStringLiteral("a favorite needs a folder");
    if (folder.contains(u'\n') || folder.contains(u'\r') || folder.contains(QChar(0)))
        return QStringLiteral("a favorite cannot hold a line break or NUL");
    return {};
}

void Favorites::load(const CIniFile &ini)
{
    m_folders.clear();
    QStringList lines;
    ini.ReadSection(kSection, lines);
    // Lines run from the oldest to the newest: the newest 20 are the last ones.
    for (qsizetype i = lines.size() - 1; i >= 0 && m_folders.size() < kMaximum; --i) {
        const qsizetype eq = lines[i].indexOf(u'=');
        m_folders.append(eq < 0 ? lines[i] : lines[i].mid(eq + 1));
    }
}

Result<void> Favorites::save(CIniFile &ini) const
{
    QStringList lines;
    for (qsizetype i = m_folders.size() - 1; i >= 0; --i)
        lines.append(kKey + u'=' + m_folders[i]);
    return ini.WriteSection(kSection, lines);
}

Result<void> Favorites::add(const QString &path)
{
    const QString folder = normalise(path);
    if (const QString why = problem(folder); !why.isEmpty())
        return Error{EINVAL, why};
    // Removing equal entries before prepending keeps each folder once; validation happened first,
    // so a failure leaves the list unchanged.
    m_folders.removeAll(folder);
    m_folders.prepend(folder);
    while (m_folders.size() > kMaximum)
        m_folders.removeLast();
    return {};
}

bool Favorites::remove(const QString &path)
{
    // The raw text is tried only when the normalised one matched nothing, which finds entries
    // stored unnormalised through setFolders.
    return m_folders.removeAll(normalise(path)) > 0 || m_folders.removeAll(path) > 0;
}

Result<void> Favorites::setFolders(const QStringList &folders)
{
    for (const QString &folder : folders) {
        if (const QString why = problem(folder); !why.isEmpty())
            return Error{EINVAL, why};
    }
    // Every folder is checked before the list changes; entries are neither normalised nor
    // deduplicated.
    m_folders = folders.mid(0, kMaximum);
    return {};
}

QString Favorites::menuText(int k, const QString &folder)
{
    QString number;
    // k 0 gives "&1", k 9 gives "1&0" with the mnemonic on the zero, and k 10 gives a plain "11".
    if (k < 9)
        number = u'&' + QString::number(k + 1);
    else if (k == 9)
        number = QStringLiteral("1&0");
    else
        number = QString::number(k + 1);
    QString text = folder;
    return number + u' ' + text.replace(u'&', QStringLiteral("&&"));
}

QStringList Favorites::menuTexts() const
{
    QStringList texts;
    for (int k = 0; k < m_folders.size(); ++k)
        texts.append(menuText(k, m_folders[k]));
    return texts;
}
