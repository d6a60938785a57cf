/*
 * Implements the settings command, which reads and edits the main settings file through the
 * CIniFile object that mainSettings() returns. runSettings takes the first argument as the action
 * and answers help before startUp(), so asking for help creates no file. It then checks the
 * argument count of each action and makes one CIniFile call for it. Results go to stdout through
 * printLine, command-line errors through usage (exit 2), and failed writes or deletes through
 * failed (exit 1).
 */
#include "commands.h"

#include "core/application.h"
#include "core/filename.h"
#include "core/inifile.h"

#include <cstdio>

namespace {

const char kSettingsUsage[] =
    "Usage: vexmoor-cli [--home DIR] settings ACTION ...\n"
    "\n"
    "Reads and writes the main settings file (Vexmoor.ini).\n"
    "\n"
    "  settings get SECTION KEY          print the value (exit 1 when the key is missing)\n"
    "  settings set SECTION KEY VALUE    set the value\n"
    "  settings unset SECTION KEY        remove the key\n"
    "  settings list SECTION             print the section's lines \"KEY=VALUE\"\n"
    "  settings sections                 print the names of all sections\n"
    "  settings path                     print the path of the settings file\n"
    "\n"
    "Sections and keys compare without case. The program's own section is \"Vexmoor\".\n";

// Writes with fwrite and the byte count, so every encoded byte reaches stdout, a NUL included, and
// then adds the newline.
void printLine(const QString &text)
{
    // Values may hold file names: write their bytes as they are on disk.
    const QByteArray bytes = FileName::encode(text);
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
}

// Prints the message and then the whole usage text to stderr, and returns ExitUsage for the caller
// to pass on.
int usage(const char *message)
{
    std::fprintf(stderr, "vexmoor-cli settings: %s\n%s", message, kSettingsUsage);
    return ExitUsage;
}

// Used when the settings file could not be changed. The command line was valid, so the code is
// ExitSomeFailed rather than ExitUsage.
int failed(const Error &error)
{
    std::fprintf(stderr, "vexmoor-cli settings: %s\n", qPrintable(error.message));
    return ExitSomeFailed;
}

} // namespace

int runSettings(const QStringList &args)
{
    if (args.isEmpty())
        return usage("an action is needed");
    const QString action = args.first();
    const QStringList rest = args.mid(1);
    if (action == u"--help" || action == u"-h" || action == u"help") {
        std::fputs(kSettingsUsage, stdout);
        return ExitSuccess;
    }
    // Runs only after help has been ruled out. An unknown action still gets here and only fails at
    // the end of the function.
    startUp();
    CIniFile &ini = mainSettings();
    if (action == u"get") {
        if (rest.size() != 2)
            return usage("'get' takes SECTION and KEY");
        // A default no value can equal tells a missing key from an empty one.
        const QString missing(QChar(0));
        const QString value = ini.GetString(rest[0], rest[1], missing);
        // A missing key exits 1 and prints nothing. A key with an empty value prints an empty line
        // and exits 0.
        if (value == missing)
            return ExitSomeFailed;
        printLine(value);
        return ExitSuccess;
    }
    if (action == u"set") {
        if (rest.size() != 3)
            return usage("'set' takes SECTION, KEY and VALUE");
        // The section is checked as given, but the key is checked after trimming, so a key made
        // only of spaces is refused.
        if (rest[0].isEmpty() || rest[1].trimmed().isEmpty())
            return usage("SECTION and KEY must not be empty");
        const Result<void> ok = ini.WriteString(rest[0], rest[1], rest[2]);
        return ok ? ExitSuccess : failed(ok.error());
    }
    if (action == u"unset") {
        if (rest.size() != 2)
            return usage("'unset' takes SECTION and KEY");
        const Result<void> ok = ini.DeleteKey(rest[0], rest[1]);
        return ok ? ExitSuccess : failed(ok.error());
    }
    if (action == u"list") {
        if (rest.size() != 1)
            return usage("'list' takes SECTION");
        QStringList lines;
        // Lines are printed in the order ReadSection returns them. If it adds none, nothing is
        // printed and the exit code is still 0.
        ini.ReadSection(rest[0], lines);
        for (const QString &line : std::as_const(lines))
            printLine(line);
        return ExitSuccess;
    }
    if (action == u"sections") {
        if (!rest.isEmpty())
            return usage("'sections' takes no arguments");
        for (const QString &name : ini.GetSectionNames())
            printLine(name);
        return ExitSuccess;
    }
    if (action == u"path") {
        if (!rest.isEmpty())
            return usage("'path' takes no arguments");
        printLine(ini.GetPath());
        return ExitSuccess;
    }
    return usage("unknown action");
}
