/*
 * Entry point of the command-line tool. It ignores SIGPIPE, tunes the heap and decodes the
 * arguments. It then reads the global options up to the command's name and hands the rest to that
 * command's run function, whose return value becomes the exit code. Global options take effect
 * while they are parsed (--home sets the home folder at once), so they must come before the
 * command. The first positional argument ends them, and everything after it belongs to the
 * command.
 */
#include "commands.h"
#include "heaptuning.h"
#include "optionsyntax.h"

#include "core/application.h"
#include "core/filename.h"
#include "core/folders.h"
#include "core/version.h"

#include <QCoreApplication>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

namespace {

// Printed to stdout for --help, and to stderr after the message for usage errors.
const char kUsage[] =
    "Usage: vexmoor-cli [--home DIR] COMMAND [OPTIONS...]\n"
    "\n"
    "Global options (before the command):\n"
    "  --home DIR     keep settings, logs and scripts in DIR (else $VEXMOOR_HOME, else XDG)\n"
    "  --version      print the version and exit\n"
    "  --help         print this help and exit\n"
    "\n"
    "Commands:\n"
    "  preview        show the new names of a folder's or of given files' objects\n"
    "  rename         rename, move, copy, trash or link the objects as previewed\n"
    "  undo           undo the last rename run\n"
    "  check-log      report whether the last run was interrupted\n"
    "  settings       get, set or list keys of the main settings file\n"
    "  attribute      change attributes and timestamps of a folder's or of given objects\n"
    "  numbered       create a series of numbered files or folders\n"
    "  eval           print the value of a script expression as a new name\n"
    "  functions      list the Script menu: procedures and embedded functions\n"
    "  tags           print the tags (ID3, APE, EXIF, IPTC) that files hold\n"
    "  lexal          register, unregister or check the script class Lexal.Wrapper\n"
    "  presets        list, add, rename, move, remove or merge the Rename page's presets\n"
    "  typical        list the typical operations and what one gives\n"
    "  favorites      list, add, remove or set the favorite folders\n"
    "  integration    show, install or remove the file-manager entries\n"
    "\n"
    "'vexmoor-cli COMMAND --help' describes a command; 'vexmoor-cli preview --help' also\n"
    "describes the search and replace language.\n"
    "\n"
    "Exit codes: 0 success; 1 nothing to do, or something not done (see each command);\n"
    "2 usage error.\n";

} // namespace

void startUp()
{
    // A failed initialisation is only reported, and the caller goes on.
    if (const Result<void> ok = initialiseApplication(); !ok)
        std::fprintf(stderr, "vexmoor-cli: %s\n", qPrintable(ok.error().message));
}

int main(int argc, char **argv)
{
    // A reader that goes away (| head) ends the output, not the run: a rename half done
    // because nobody read its report would be worse than an unread report.
    std::signal(SIGPIPE, SIG_IGN);
    tuneHeapForLargeLists();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vexmoor-cli"));
    QCoreApplication::setApplicationVersion(vexmoorVersion());

    // Arguments are decoded like file names so that paths that are not UTF-8 keep their bytes.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << FileName::decode(argv[i], qsizetype(std::strlen(argv[i])));
    const QString noFolder = QStringLiteral("--home needs a folder");
    OptionSyntax syntax;
    syntax.words = OptionSyntax::Words::AnyDash;
    syntax.help = true;
    // The command's name ends the global options, so 'vexmoor-cli --home /tmp/h preview --help'
    // sets the home and leaves 'preview' and '--help' as positionals for preview.
    syntax.firstPositionalEnds = true;
    // With AnyDash, any word before the command that starts with '-', '-' itself included, must be
    // one of these two or '--help'/'-h'; anything else is an unknown option.
    syntax.options = {{QStringLiteral("--version"), false},
                      {QStringLiteral("--home"), true, false, noFolder}};
    bool version = false;
    const Result<ParsedOptions> parsed =
        parseOptions(args, syntax, [&](const QString &name, const QString &value) -> Result<bool> {
            if (name == u"--version") {
                version = true;
                // False stops the parsing at once, successfully: arguments after --version are not
                // read, and --version wins over a later --help.
                return false;
            }
            if (name == u"--home") {
                // Catches '--home=' with nothing after the sign; a missing value is caught by the
                // parser with the same message.
                if (value.isEmpty())
                    return Error{0, noFolder};
                // Applied at once, before the command runs; with a repeated --home the last folder
                // stays set.
                Folders::setHome(value);
            }
            return true;
        });
    if (!parsed) {
        // Only an unknown option earns the whole usage text.
        std::fprintf(stderr, "vexmoor-cli: %s\n%s", qPrintable(parsed.error().message),
                     parsed.error().message == noFolder ? "" : kUsage);
        return ExitUsage;
    }
    if (version) {
        std::printf("vexmoor-cli %s\n", qPrintable(vexmoorVersion()));
        return ExitSuccess;
    }
    // Reached for --help or -h only before the command's name; after it, help belongs to the
    // command.
    if (parsed->help) {
        std::fputs(kUsage, stdout);
        return ExitSuccess;
    }
    args = parsed->positional;
    // No command at all is a usage error with the full text.
    if (args.isEmpty()) {
        std::fputs(kUsage, stderr);
        return ExitUsage;
    }

    const std::map<QString, std::function<int(const QStringList &)>> commands = {
        {QStringLiteral("settings"), runSettings},
        {QStringLiteral("preview"), runPreview},
        {QStringLiteral("rename"), runRename},
        {QStringLiteral("undo"), runUndo},
        {QStringLiteral("check-log"), runCheckLog},
        {QStringLiteral("attribute"), runAttribute},
        {QStringLiteral("numbered"), runNumbered},
        {QStringLiteral("eval"), runEval},
        {QStringLiteral("functions"), runFunctions},
        {QStringLiteral("tags"), runTags},
        {QStringLiteral("lexal"), runLexal},
        {QStringLiteral("presets"), runPresets},
        {QStringLiteral("typical"), runTypical},
        {QStringLiteral("favorites"), runFavorites},
        {QStringLiteral("integration"), runIntegration},
    };
    // The rest of the arguments, options included, go to the command untouched, and its return
    // value is the process's exit code.
    const QString name = args.takeFirst();
    const auto it = commands.find(name);
    if (it == commands.end()) {
        std::fprintf(stderr, "vexmoor-cli: unknown command '%s'\n%s", qPrintable(name), kUsage);
        return ExitUsage;
    }
    return it->second(args);
}
