#include "pageoption.h"

#include <cstdio>

bool parsePageOptions(const QStringList &args, const QStringList &flags, QString &page,
                      QStringList &given, const char *command)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == u"--page" || a.startsWith(QStringLiteral("--page="))) {
            if (a == u"--page") {
                if (++i >= args.size()) {
                    std::fprintf(stderr, "vexmoor-cli %s: --page needs a section name\n", command);
                    return false;
                }
                page = args.at(i);
            } else {
                page = a.mid(7);
            }
            if (page.isEmpty() || page.contains(u'/') || page.startsWith(u'.')) {
                std::fprintf(stderr, "vexmoor-cli %s: --page needs a section name\n", command);
                return false;
            }
        } else if (flags.contains(a)) {
            given.append(a);
        } else {
            std::fprintf(stderr, "vexmoor-cli %s: unknown argument '%s'\n", command,
                         a.toLocal8Bit().constData());
            return false;
        }
    }
    return true;
}
