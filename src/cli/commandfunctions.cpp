/*
 * Implements the functions command. It parses the script options, builds a script page as eval
 * does, and then prints one tab-separated row per procedure of the loaded scripts and one per
 * embedded function of the page's script language. Load errors are reported but do not stop the
 * listing; they only turn the exit code to 1 after everything is written.
 */
#include "commands.h"
#include "optionsyntax.h"
#include "targetoptions.h"

#include "core/filename.h"
#include "script/scripter.h"
#include "script/scriptobject.h"

#include <cstdio>

namespace {

const char kFunctionsUsage[] =
    "Usage: vexmoor-cli functions [--script-language L] [--script FILE]\n"
    "\n"
    "Lists what the Script menu offers, one row each, tab-separated: the kind (procedures of\n"
    "the loaded scripts first, then the language's embedded functions), the menu text and the\n"
    "text the menu inserts.\n"
    "\n"
    "Exit codes: 0 listed; 1 a script did not load; 2 usage error.\n";

} // namespace

int runFunctions(const QStringList &args)
{
    const QString unknown = QStringLiteral("unknown argument '%1'");
    OptionSyntax syntax;
    syntax.words = OptionSyntax::Words::AnyDash;
    syntax.help = true;
    syntax.positionals = false;
    syntax.unknown = unknown;
    for (const char *name : {"--script-language", "--script"})
        syntax.options.append({QLatin1String(name), true, false, unknown.arg(QLatin1String(name))});
    const Result<ParsedOptions> parsed = parseOptions(args, syntax);
    if (!parsed) {
        std::fprintf(stderr, "vexmoor-cli functions: %s\n%s", qPrintable(parsed.error().message),
                     kFunctionsUsage);
        return ExitUsage;
    }
    if (parsed->help) {
        std::fputs(kFunctionsUsage, stdout);
        return ExitSuccess;
    }
    QStringList optionArgs;
    for (const auto &[name, value] : parsed->given)
        optionArgs << name << value;
    int exitCode = ExitSuccess;
    std::unique_ptr<CRenameBase> page =
        createScriptPage(optionArgs, "functions", kFunctionsUsage, exitCode);
    if (!page)
        return exitCode;
    // The result is kept rather than returned, so the procedures that did load are still listed.
    const bool failed = reportScriptLoadErrors(*page, "functions");
    QByteArray out;
    const QStringList procedures = page->scriptObject()->GetProcedures();
    // A procedure's menu text is its name, and the text it inserts is the name followed by (),
    // e.g. Foo gives Foo and Foo().
    for (const QString &p : procedures)
        out += "procedure\t" + FileName::encode(p) + '\t' +
               FileName::encode(p + QStringLiteral("()")) + '\n';
    // A separate scripter is initialised for the page's language only to list that language's
    // embedded functions.
    CScripter scripter;
    (void)scripter.Initialize(page->settings().scriptLanguage); // the language is a known one
    QStringList names;
    scripter.ListFunctions(names);
    for (const QString &n : std::as_const(names)) {
        const QString text = scripter.menuText(n);
        // Embedded rows use the menu text for both columns and are written as plain UTF-8 rather
        // than through FileName::encode.
        out += "embedded\t" + text.toUtf8() + '\t' + text.toUtf8() + '\n';
    }
    // All rows are gathered first and written in a single call.
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return failed ? ExitSomeFailed : ExitSuccess;
}
