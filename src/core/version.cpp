/*
 * Returns the build-time VEXMOOR_VERSION text as a QString.
 */
#include "version.h"

QString vexmoorVersion()
{
    return QStringLiteral(VEXMOOR_VERSION);
}
