#include "helpfiles.h"

#include <QFileInfo>

namespace HelpFiles {

QString startPage(const QString &dataFolder, const QString &language)
{
    return dataFolder + QStringLiteral("/help/") + language + QStringLiteral("/index.html");
}

QString find(const QString &dataFolder, const QString &language)
{
    for (const QString &candidate : {language, QStringLiteral("en")}) {
        // A language name is a short name of letters and digits: nothing that leaves the folder.
        if (candidate.isEmpty() || candidate.contains(u'/') || candidate.startsWith(u'.'))
            continue;
        const QString page = startPage(dataFolder, candidate);
        if (QFileInfo(page).isFile())
            return page;
    }
    return {};
}

} // namespace HelpFiles
