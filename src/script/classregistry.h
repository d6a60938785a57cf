#pragma once

#include "core/result.h"

#include <QString>

/// The per-user class registry ("Classes.ini" in the settings folder): the only classes
/// scripts may create, each a ProgID section naming the library that makes it.
namespace ClassRegistry {

/// A registered class: the library that makes it and its class id.
struct Class
{
    QString library;
    QString classId;
};

/// The registry file's path.
QString path();
/// The library path registered for progId (a "CurVer" is followed once), or the error that
/// scripts raise as 429.
Result<QString> lookUp(const QString &progId);
/// lookUp with the class id.
Result<Class> find(const QString &progId);
/// The 429 text for a class that is registered but cannot be made in this build.
QString notLoadedText(const QString &progId);

} // namespace ClassRegistry
