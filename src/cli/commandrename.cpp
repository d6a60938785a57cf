#include "commands.h"

#include <cstdio>

int runRename(const QStringList &)
{
    std::fputs("vexmoor-cli: 'rename' is not available yet\n", stderr);
    return ExitUsage;
}
