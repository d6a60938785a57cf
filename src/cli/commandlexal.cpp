/*
 * Handles the lexal command. It parses one action word and an optional --library, then works in
 * one of two ways. The status action looks up the Lexal progId in the class registry and checks
 * that the registered library loads. The register and unregister actions load a library and call
 * its own entry point, passing the path of the per-user registry file, so the library itself
 * writes or removes the entries. startUp runs only after the arguments have been accepted, so
 * --help and usage errors exit before it.
 */
#include "commands.h"
#include "optionsyntax.h"

#include "core/filename.h"
#include "lexal/lexal.h"
#include "script/classregistry.h"
#include "script/scriptclass.h"

#include <QFileInfo>
#include <QLibrary>

#include <cstdio>
#include <cstring>

namespace {

const char kLexalUsage[] =
    "Usage: vexmoor-cli lexal status|register|unregister [--library FILE]\n"
    "\n"
    "The script class \"Lexal.Wrapper\" (liblexal.so: sprintf, StrConv, LCMapString,\n"
    "GetDateFormat, GetTimeFormat) can be created by scripts once it is registered in the\n"
    "per-user class registry, Classes.ini in the settings folder.\n"
    "  status       print whether the class is registered and its library loads\n"
    "  register     register the library beside the program (or --library FILE)\n"
    "  unregister   remove the registration\n"
    "\n"
    "Exit codes: 0 registered (status) or done; 1 not registered or not done; 2 usage error.\n";

using ServerFunction = int32_t (*)(const char *);

/// Calls DllRegisterServer or DllUnregisterServer of library for this user's registry.
int callServer(const QString &library, const char *function, const char *command)
{
    QLibrary lib(library);
    // A library that will not load, or that lacks the symbol, yields ExitSomeFailed (1) and not a
    // usage error, so a wrong --library FILE reports as "not done".
    if (!lib.load()) {
        std::fprintf(stderr, "vexmoor-cli lexal %s: %s\n", command, qPrintable(lib.errorString()));
        return ExitSomeFailed;
    }
    // The entry point gets the registry path as encoded bytes and must return 0 on success; any
    // other value is treated as an errno and printed through strerror.
    const auto call = reinterpret_cast<ServerFunction>(lib.resolve(function));
    if (!call) {
        std::fprintf(stderr, "vexmoor-cli lexal %s: %s has no %s\n", command,
                     FileName::encode(library).constData(), function);
        return ExitSomeFailed;
    }
    // The encoded path is kept in a named array, so constData stays valid for both the call and
    // the error message.
    const QByteArray registry = FileName::encode(ClassRegistry::path());
    if (const int32_t error = call(registry.constData()); error != 0) {
        std::fprintf(stderr, "vexmoor-cli lexal %s: %s: %s\n", command, registry.constData(),
                     std::strerror(error));
        return ExitSomeFailed;
    }
    return ExitSuccess;
}

} // namespace

// Returns ExitUsage (2) for a bad or missing action, ExitSomeFailed (1) when status finds no
// registration or a library step fails, and ExitSuccess otherwise.
int runLexal(const QStringList &args)
{
    QString action;
    QString library;
    const QString unknown = QStringLiteral("unknown argument '%1'");
    OptionSyntax syntax;
    syntax.words = OptionSyntax::Words::AnyDash;
    syntax.help = true;
    syntax.unknown = unknown;
    syntax.options.append(
        {QStringLiteral("--library"), true, false, unknown.arg(QStringLiteral("--library"))});
    const Result<ParsedOptions> parsed =
        parseOptions(args, syntax, [&](const QString &name, const QString &value) -> Result<bool> {
            // The callback sees --library with a non-empty name and each bare word with an empty
            // name. Only the first of status, register or unregister is accepted; a second action
            // word, or any other word, fails the parse with the unknown-argument message.
            if (!name.isEmpty()) {
                library = value;
            } else if (action.isEmpty() &&
                       (value == u"status" || value == u"register" || value == u"unregister")) {
                action = value;
            } else {
                return Error{0, unknown.arg(value)};
            }
            return true;
        });
    if (!parsed) {
        std::fprintf(stderr, "vexmoor-cli lexal: %s\n%s", qPrintable(parsed.error().message),
                     kLexalUsage);
        return ExitUsage;
    }
    if (parsed->help) {
        std::fputs(kLexalUsage, stdout);
        return ExitSuccess;
    }
    if (action.isEmpty()) {
        std::fputs(kLexalUsage, stderr);
        return ExitUsage;
    }
    // Set-up happens only here, after parsing, so usage errors and --help exit without it.
    startUp();
    const QString progId = QStringLiteral(LEXAL_PROGID);
    if (action == u"status") {
        const Result<ClassRegistry::Class> found = ClassRegistry::find(progId);
        if (!found) {
            std::printf("%s is not registered\n", LEXAL_PROGID);
            return ExitSomeFailed;
        }
        // A registration alone is not enough for exit 0. The registered library must also load for
        // the recorded class id; otherwise status exits 1 with the loader's message.
        const Result<const LexalDispatch *> made =
            ScriptClass::load(found->library, found->classId);
        if (!made) {
            std::printf("%s is registered to %s, which cannot be loaded: %s\n", LEXAL_PROGID,
                        FileName::encode(found->library).constData(),
                        qPrintable(made.error().message));
            return ExitSomeFailed;
        }
        std::printf("%s is registered: %s\n", LEXAL_PROGID,
                    FileName::encode(found->library).constData());
        return ExitSuccess;
    }
    if (action == u"register") {
        // Without --library, register uses the bundled library. Either path is then resolved
        // against the current folder before it is loaded and printed.
        if (library.isEmpty())
            library = ScriptClass::bundledLexal();
        library = QFileInfo(library).absoluteFilePath();
        const int code = callServer(library, "DllRegisterServer", "register");
        if (code == ExitSuccess)
            std::printf("%s registered: %s\n", LEXAL_PROGID, FileName::encode(library).constData());
        return code;
    }
    // unregister: the registered library removes its own entries
    if (library.isEmpty()) {
        // With no --library, unregister asks the registry which library is recorded. If nothing is
        // recorded, that counts as already done and exits 0.
        const Result<QString> registered = ClassRegistry::lookUp(progId);
        if (!registered) {
            std::printf("%s is not registered\n", LEXAL_PROGID);
            return ExitSuccess;
        }
        // If the recorded file no longer exists, the bundled library is loaded instead, and its
        // unregister entry point is given the same registry file.
        library = QFileInfo::exists(*registered) ? *registered : ScriptClass::bundledLexal();
    }
    const int code = callServer(library, "DllUnregisterServer", "unregister");
    if (code == ExitSuccess)
        std::printf("%s unregistered\n", LEXAL_PROGID);
    return code;
}
