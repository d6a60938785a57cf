#include "commands.h"

#include <cstdio>

int runPreview(const QStringList &)
{
    std::fputs("vexmoor-cli: 'preview' is not available yet\n", stderr);
    return ExitUsage;
}
