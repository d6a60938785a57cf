/*
 * Resolves a ProgID to a library path and class id by reading the per-user Classes.ini afresh on
 * each lookup. It follows one CurVer redirect and builds the 429 texts that scripts raise when a
 * class cannot be created.
 */
#include "classregistry.h"

#include "core/folders.h"
#include "core/inifile.h"

namespace ClassRegistry {

namespace {
QString cannotCreate(const QString &progId, const QString &why)
{
    return QStringLiteral("ActiveX component can't create object: '%1' %2").arg(progId, why);
}
} // namespace

QString path()
{
    return Folders::configFolder() + QStringLiteral("/Classes.ini");
}

Result<QString> lookUp(const QString &progId)
{
    const Result<Class> found = find(progId);
    if (!found)
        return found.error();
    return found->library;
}

Result<Class> find(const QString &progId)
{
    const CIniFile ini(path());
    QString section = progId;
    // A non-empty CurVer names another section, and Library and CLSID are read from that section
    // instead. Only one step is taken, so a CurVer inside that section is ignored.
    const QString curVer = ini.GetString(section, QStringLiteral("CurVer"));
    if (!curVer.isEmpty())
        section = curVer;
    Class c;
    c.library = ini.GetString(section, QStringLiteral("Library"));
    c.classId = ini.GetString(section, QStringLiteral("CLSID"));
    // A CLSID missing from the redirected section falls back to the ProgID's own section; Library
    // has no such fallback.
    if (c.classId.isEmpty())
        c.classId = ini.GetString(progId, QStringLiteral("CLSID"));
    if (c.library.isEmpty())
        return Error{429, cannotCreate(progId, QStringLiteral("is not registered (see the "
                                                              "\"lexal register\" command)"))};
    return c;
}

QString notLoadedText(const QString &progId)
{
    return cannotCreate(progId, QStringLiteral("cannot be loaded"));
}

} // namespace ClassRegistry
