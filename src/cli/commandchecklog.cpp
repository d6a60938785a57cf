#include "commands.h"

#include <cstdio>

int runCheckLog(const QStringList &)
{
    std::fputs("vexmoor-cli: 'check-log' is not available yet\n", stderr);
    return ExitUsage;
}
