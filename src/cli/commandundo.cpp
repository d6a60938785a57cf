#include "commands.h"

#include <cstdio>

int runUndo(const QStringList &)
{
    std::fputs("vexmoor-cli: 'undo' is not available yet\n", stderr);
    return ExitUsage;
}
