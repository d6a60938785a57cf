/*
 * A small table-driven argument parser. parseOptions walks the arguments once and sorts each into
 * positional or option by the syntax's rules. It looks each option up in the table, takes its
 * value and records both into ParsedOptions in order, while the visitor may validate, stop or fail
 * at every step. has and value later search the recorded pairs.
 */
#include "optionsyntax.h"

namespace {

bool isOptionWord(const QString &arg, OptionSyntax::Words words)
{
    switch (words) {
    case OptionSyntax::Words::DoubleDash:
        return arg.startsWith(QStringLiteral("--"));
    case OptionSyntax::Words::Dash:
        return arg.startsWith(u'-') && arg.size() > 1;
    case OptionSyntax::Words::AnyDash:
        return arg.startsWith(u'-');
    }
    return false;
}

// Linear search in which the first entry of a name wins.
const OptionSpec *findOption(const OptionSyntax &syntax, const QString &name)
{
    for (const OptionSpec &o : syntax.options) {
        if (o.name == name)
            return &o;
    }
    return nullptr;
}

Error usageError(const QString &message)
{
    return Error{0, message};
}

} // namespace

bool ParsedOptions::has(QStringView name) const
{
    for (const auto &[n, v] : given) {
        if (n == name)
            return true;
    }
    return false;
}

QString ParsedOptions::value(QStringView name, const QString &fallback) const
{
    // Searches from the end so the last occurrence wins: '--format tsv --format json' gives json.
    for (auto it = given.crbegin(); it != given.crend(); ++it) {
        if (it->first == name)
            return it->second;
    }
    return fallback;
}

Result<ParsedOptions> parseOptions(const QStringList &args, const OptionSyntax &syntax,
                                   const OptionVisitor &visit)
{
    ParsedOptions parsed;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        // Help is only seen where an option may stand, so after '--' or an ending positional it is
        // an ordinary argument.
        if (!optionsEnded && syntax.help && (arg == u"--help" || arg == u"-h")) {
            parsed.help = true;
            return parsed;
        }
        if (!optionsEnded && syntax.endMarker && arg == u"--") {
            optionsEnded = true;
            continue;
        }
        QString name;
        QString value = arg;
        if (optionsEnded || !isOptionWord(arg, syntax.words)) {
            if (!syntax.positionals)
                return usageError(syntax.unknown.arg(arg));
            // With firstPositionalEnds, this positional makes every later word positional too,
            // even '--help'.
            optionsEnded = optionsEnded || syntax.firstPositionalEnds;
            parsed.positional.append(arg);
        } else {
            const qsizetype equals = arg.indexOf(u'=');
            // Only the first '=' splits, so '--replace=a=b' has the name '--replace' and the value
            // 'a=b'.
            name = equals > 0 ? arg.left(equals) : arg;
            const OptionSpec *option = findOption(syntax, name);
            if (!option)
                return usageError(syntax.unknown.arg(syntax.quoteName ? name : arg));
            value.clear();
            if (option->takesValue) {
                if (equals > 0) {
                    value = arg.mid(equals + 1);
                } else if (i + 1 < args.size()) {
                    value = args.at(++i);
                } else {
                    return usageError(option->missingValue.isEmpty()
                                          ? QStringLiteral("%1 needs a value").arg(name)
                                          : option->missingValue);
                }
            } else if (equals > 0) {
                return usageError(syntax.quoteName ? QStringLiteral("%1 takes no value").arg(name)
                                                   : syntax.unknown.arg(arg));
            }
            optionsEnded = option->endsOptions;
            parsed.given.append({name, value});
        }
        if (visit) {
            // Positionals reach the visitor with an empty name and the argument as value. Options
            // reach it after being recorded, so a stop keeps the current option in the result.
            const Result<bool> goOn = visit(name, value);
            if (!goOn)
                return goOn.error();
            if (!*goOn)
                return parsed;
        }
    }
    return parsed;
}
