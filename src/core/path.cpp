#include "path.h"

namespace Path {

QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString nameOf(const QString &path)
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
