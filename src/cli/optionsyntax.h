#pragma once

#include "core/result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

/// One option of a command, named with its dashes ("--format").
struct OptionSpec
{
    QString name;
    bool takesValue = false;  ///< "--name VALUE" or "--name=VALUE"
    bool endsOptions = false; ///< a switch after which every argument is positional
    /// The message when the value is missing; empty: "NAME needs a value".
    QString missingValue = {};
};

/// How a command reads its arguments: the table of its options and the few ways in which
/// the commands' grammars differ (kept so that every command reads as it always did).
struct OptionSyntax
{
    /// Which arguments are read as options.
    enum class Words {
        DoubleDash, ///< "--..." only; "-x" is positional
        Dash,       ///< "-..." except a lone "-" (standard input's name stays positional)
        AnyDash,    ///< "-..." and "-" itself
    };

    QList<OptionSpec> options;
    Words words = Words::DoubleDash;
    bool help = false;                ///< "--help" or "-h" where an option is expected: help
    bool endMarker = false;           ///< "--" ends the options
    bool positionals = true;          ///< else a positional argument is refused as unknown
    bool firstPositionalEnds = false; ///< the first positional ends the options
    /// Errors quote an option by its name without "=VALUE", and a switch given a value
    /// "takes no value"; else they quote the whole argument and such a switch is unknown.
    bool quoteName = false;
    QString unknown = QStringLiteral("unknown option '%1'"); ///< %1 the argument or name
};

/// What the arguments gave, in their order.
struct ParsedOptions
{
    bool help = false; ///< a help switch stopped the parsing
    QStringList positional;
    QList<std::pair<QString, QString>> given; ///< name and value ("" for a switch)

    /// Whether the option was given at all.
    bool has(QStringView name) const;
    /// The value given last for the option, else fallback.
    QString value(QStringView name, const QString &fallback = {}) const;
};

/// Sees each option in order (value "" for a switch) and each positional argument (with an
/// empty name). True goes on, false stops the parsing successfully, an error fails it.
using OptionVisitor = std::function<Result<bool>(const QString &name, const QString &value)>;

/// Reads args by syntax. The error's message is the usage problem, without the command's
/// name. A value is taken from the next argument whatever it looks like ("--replace -h").
Result<ParsedOptions> parseOptions(const QStringList &args, const OptionSyntax &syntax,
                                   const OptionVisitor &visit = {});
