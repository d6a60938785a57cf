/*
 * Implements the eval command. It parses the script options and exactly one expression, builds a
 * script page from those options with createScriptPage and reports script load errors. It then
 * evaluates the expression with the page's EvalScript and prints the value as one encoded line.
 * Usage errors exit 2; load failures, evaluation failures and a failed flush of stdout exit 1.
 */
#include "commands.h"
#include "optionsyntax.h"
#include "targetoptions.h"

#include "core/filename.h"

#include <cstdio>

namespace {

const char kEvalUsage[] =
    "Usage: vexmoor-cli eval [--script-language L] [--script FILE] [--script-time-limit MS]\n"
    "                        [--] EXPRESSION\n"
    "\n"
    "Prints the value of EXPRESSION as the script step would take it for a new name, with the\n"
    "scripts loaded as the step loads them (Script.Preset and Script, or --script FILE). The\n"
    "language is VBScript unless told otherwise or given by the script's extension.\n"
    "An empty value prints an empty line: a row would keep its name.\n"
    "\n"
    "Exit codes: 0 evaluated; 1 a script did not load or the expression failed\n"
    "(FILE:LINE:COLUMN: message on stderr); 2 usage error.\n";

} // namespace

int runEval(const QStringList &args)
{
    OptionSyntax syntax;
    syntax.words = OptionSyntax::Words::Dash;
    syntax.help = true;
    // With the end marker accepted, an expression that begins with a dash can follow -- as a
    // positional.
    syntax.endMarker = true;
    for (const char *name : {"--script", "--script-language", "--script-time-limit"})
        syntax.options.append({QLatin1String(name), true});
    const Result<ParsedOptions> parsed = parseOptions(args, syntax);
    if (!parsed) {
        std::fprintf(stderr, "vexmoor-cli eval: %s\n%s", qPrintable(parsed.error().message),
                     kEvalUsage);
        return ExitUsage;
    }
    if (parsed->help) {
        std::fputs(kEvalUsage, stdout);
        return ExitSuccess;
    }
    const QStringList &rest = parsed->positional;
    QStringList optionArgs;
    // The parsed options are flattened back into name and value pairs, so --script a.vbs becomes
    // two list entries, because createScriptPage takes an argument list.
    for (const auto &[name, value] : parsed->given)
        optionArgs << name << value;
    // Zero expressions and two or more are both usage errors; a multi-word expression has to be
    // quoted as one argument.
    if (rest.size() != 1) {
        std::fprintf(stderr, "vexmoor-cli eval: give one expression\n%s", kEvalUsage);
        return ExitUsage;
    }
    int exitCode = ExitSuccess;
    // When createScriptPage returns null it has already set exitCode, so that value is passed
    // straight back.
    std::unique_ptr<CRenameBase> page = createScriptPage(optionArgs, "eval", kEvalUsage, exitCode);
    if (!page)
        return exitCode;
    // A load error stops before evaluation, so an expression is never run against half-loaded
    // scripts.
    if (reportScriptLoadErrors(*page, "eval"))
        return ExitSomeFailed;
    const Result<QString, ScriptError> value = page->EvalScript(rest.first());
    if (!value) {
        std::fprintf(stderr, "vexmoor-cli eval: %s\n",
                     FileName::encode(value.error().toString()).constData());
        return ExitSomeFailed;
    }
    const QByteArray line = FileName::encode(*value) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    // A failed flush is reported as a failure, since the value may not have reached its reader.
    return std::fflush(stdout) == 0 ? ExitSuccess : ExitSomeFailed;
}
