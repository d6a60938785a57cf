#include "commands.h"

#include <cstdio>

int runSettings(const QStringList &)
{
    std::fputs("vexmoor-cli: 'settings' is not available yet\n", stderr);
    return ExitUsage;
}
