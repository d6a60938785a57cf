/*
 * Splits slash-separated paths at their last slash and joins a folder with a name; the view
 * variants avoid copies.
 */
#include "path.h"

namespace Path {

QString folderOf(const QString &path)
{
    return folderView(path).toString();
}

QString nameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QStringView folderView(QStringView path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    // A slash at index 0 ("/a") or no slash at all (-1) both give the root, so "/a" and "a" yield
    // "/".
    return slash <= 0 ? QStringView(u"/") : path.left(slash);
}

QStringView nameView(QStringView path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString join(const QString &folder, const QString &name)
{
    const bool slash = folder.endsWith(u'/');
    QString path;
    path.reserve(folder.size() + name.size() + (slash ? 0 : 1));
    path.append(folder);
    if (!slash)
        path.append(u'/');
    path.append(name);
    return path;
}

} // namespace Path
