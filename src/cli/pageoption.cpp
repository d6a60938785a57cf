/*
 * Builds an option table of --page plus the caller's switches, all read after any leading dash. It
 * then runs the shared parser with positionals refused, so any other word is an unknown argument.
 */
#include "pageoption.h"

#include "optionsyntax.h"

#include <cstdio>

bool parsePageOptions(const QStringList &args, const QStringList &flags, QString &page,
                      QStringList &given, const char *command)
{
    const QString noSection = QStringLiteral("--page needs a section name");
    OptionSyntax syntax;
    syntax.words = OptionSyntax::Words::AnyDash;
    syntax.positionals = false;
    syntax.unknown = QStringLiteral("unknown argument '%1'");
    syntax.options.append({QStringLiteral("--page"), true, false, noSection});
    for (const QString &flag : flags)
        syntax.options.append({flag, false});
    const Result<ParsedOptions> parsed =
        parseOptions(args, syntax, [&](const QString &name, const QString &value) -> Result<bool> {
            if (name != u"--page") {
                // Appended each time it appears, so a repeated switch shows twice.
                given.append(name);
                return true;
            }
            // Refused when empty, holding '/' or starting with '.' (such as '../x'), with the same
            // message as a missing value.
            if (value.isEmpty() || value.contains(u'/') || value.startsWith(u'.'))
                return Error{0, noSection};
            page = value;
            return true;
        });
    if (!parsed) {
        std::fprintf(stderr, "vexmoor-cli %s: %s\n", command,
                     parsed.error().message.toLocal8Bit().constData());
        return false;
    }
    return true;
}
