/*
 * Implements the typical command, which shows the typical operations held in the shipped
 * Preset.ini. runTypical checks the action first and builds an option syntax in which only show
 * also accepts the parameter options. It runs startUp only after parsing. The preset file is then
 * checked, with any problem printed as a warning, and loaded into a TypicalCatalogue. list and
 * formats print catalogue contents through printRecords. show turns an ID into item data, fills
 * TypicalParameters from the options, and prints the rule that buildTypicalRule makes from them.
 */
#include "commands.h"
#include "optionsyntax.h"
#include "outputtext.h"
#include "recordoutput.h"

#include "core/folders.h"
#include "search/presetstore.h"
#include "search/typicaloperation.h"

#include <QMap>

#include <cstdio>

namespace {

const char kTypicalUsage[] =
    "Usage: vexmoor-cli [--home DIR] typical ACTION [OPTIONS...]\n"
    "\n"
    "The typical operations of the Rename page's simple face (section \"Typical\" of the\n"
    "shipped Preset.ini); 'preview --typical ID' and 'rename --typical ID' apply one.\n"
    "\n"
    "  typical list                     every operation: id (GROUP.POSITION), group, name,\n"
    "                                   method, search and replace templates, parameters\n"
    "  typical show ID [PARAMETERS]     what an operation gives with the parameters:\n"
    "                                   --digits N (0-260) --position N --add-string T\n"
    "                                   --src-string T --dest-string T --time-format T\n"
    "                                   --start N\n"
    "  typical formats                  the offered time formats\n"
    "\n"
    "ID is GROUP.POSITION (from 1) or the operation's exact name.\n"
    "  --format KIND   table (default), tsv or json\n"
    "\n"
    "Exit codes: 0 done; 2 usage error, an unknown operation, a heading, a value out of\n"
    "range.\n";

int usage(const QString &message)
{
    std::fprintf(stderr, "vexmoor-cli typical: %s\n%s", qPrintable(message), kTypicalUsage);
    return ExitUsage;
}

// Maps 0, 1 and 2 to wildcard, regexp and translate. Any other number is printed as its digits, so
// an unexpected method still shows.
QString methodText(int method)
{
    static const QStringList names{QStringLiteral("wildcard"), QStringLiteral("regexp"),
                                   QStringLiteral("translate")};
    return method >= 0 && method < names.size() ? names[method] : QString::number(method);
}

// Item data is the group times 100 plus the 1-based position, so 203 becomes "2.3".
QString idOf(int itemData)
{
    return QStringLiteral("%1.%2").arg(itemData / 100).arg(itemData % 100);
}

} // namespace

int runTypical(const QStringList &args)
{
    if (args.isEmpty())
        return usage(QStringLiteral("an action is needed"));
    const QString action = args.first();
    if (action == u"--help" || action == u"-h" || action == u"help") {
        std::fputs(kTypicalUsage, stdout);
        return ExitSuccess;
    }
    // Unknown actions are refused before option parsing, so the error names the action rather than
    // an option.
    if (action != u"list" && action != u"show" && action != u"formats")
        return usage(QStringLiteral("unknown action '%1'").arg(action));

    OptionSyntax syntax;
    syntax.quoteName = true;
    syntax.options.append({QStringLiteral("--format"), true});
    // The parameter options are added only for show, so they are not part of the syntax for list
    // or formats.
    if (action == u"show") {
        for (const char *name : {"--digits", "--position", "--add-string", "--src-string",
                                 "--dest-string", "--time-format", "--start"})
            syntax.options.append({QLatin1String(name), true});
    }
    const Result<ParsedOptions> parsed = parseOptions(args.mid(1), syntax);
    if (!parsed)
        return usage(parsed.error().message);
    const QStringList &positional = parsed->positional;
    QMap<QString, QString> values;
    // Options go into a map, so a repeated option keeps the value that comes last in given.
    for (const auto &[name, value] : parsed->given)
        values[name] = value;
    RecordFormat format = RecordFormat::Table;
    QString error;
    // Without --format the table format is used. A bad value turns the parser's message into a
    // usage error.
    if (values.contains(QStringLiteral("--format")) &&
        !parseRecordFormat(values.value(QStringLiteral("--format")), format, error))
        return usage(error);

    // Reached only once the command line has parsed, so help and parse errors leave no file
    // behind.
    startUp();
    TypicalCatalogue catalogue;
    const QString presetFile = Folders::dataFile(QStringLiteral("Preset.ini"));
    // A failed check only prints a warning, and the catalogue is loaded from the file anyway.
    if (const Result<void> file = checkPresetFile(presetFile); !file)
        std::fprintf(stderr, "vexmoor-cli typical: warning: %s\n",
                     qPrintable(file.error().message));
    catalogue.load(presetFile);

    if (action == u"formats") {
        if (!positional.isEmpty())
            return usage(QStringLiteral("'formats' takes no arguments"));
        // For json, the formats are written as a plain array of strings. The other formats print
        // one record per format, with a single "format" field.
        if (format == RecordFormat::Json) {
            QByteArray out = "[";
            for (qsizetype i = 0; i < catalogue.timeFormats().size(); ++i)
                out += (i ? ", " : "") + jsonString(catalogue.timeFormats()[i]);
            out += "]\n";
            std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout);
            return ExitSuccess;
        }
        QList<Record> records;
        for (const QString &f : catalogue.timeFormats())
            records.append({{QStringLiteral("format"), f}});
        printRecords(records, format);
        return ExitSuccess;
    }
    if (action == u"list") {
        if (!positional.isEmpty())
            return usage(QStringLiteral("'list' takes no arguments"));
        QList<Record> records;
        // Groups run from 1 to kGroups and positions from 1. The id goes through the same
        // item-data form that idOf splits; for example, group 2 with k 0 gives 201, which becomes
        // "2.1".
        for (int group = 1; group <= TypicalCatalogue::kGroups; ++group) {
            const QList<TypicalOperation> &list = catalogue.operations(group);
            for (int k = 0; k < list.size(); ++k) {
                const TypicalOperation &op = list[k];
                records.append({{QStringLiteral("id"), idOf(group * 100 + k + 1)},
                                {QStringLiteral("group"), group},
                                {QStringLiteral("groupName"), TypicalCatalogue::groupName(group)},
                                {QStringLiteral("name"), op.name},
                                {QStringLiteral("flags"), int(op.flags)},
                                {QStringLiteral("method"), methodText(op.method)},
                                {QStringLiteral("language"), op.language},
                                {QStringLiteral("search"), op.search},
                                {QStringLiteral("replace"), op.replace},
                                {QStringLiteral("parameters"), typicalParameterNames(op.flags)}});
            }
        }
        printRecords(records, format);
        return ExitSuccess;
    }

    if (positional.size() != 1)
        return usage(QStringLiteral("'show' takes one ID"));
    // itemData accepts GROUP.POSITION or an exact name. operation returns null both when nothing
    // matches (item data 0) and for a group heading (non-zero item data), and the message below
    // uses that value to tell the two apart.
    const int item = catalogue.itemData(positional.first());
    const TypicalOperation *op = catalogue.operation(item);
    if (!op)
        return usage(item ? QStringLiteral("'%1' is a group heading, not an operation")
                                .arg(positional.first())
                          : QStringLiteral("no typical operation '%1'").arg(positional.first()));
    TypicalParameters v;
    // Stores the option in out only when it was given, otherwise keeping the TypicalParameters
    // default. A non-number, or a value outside low to high, stores a message in error and returns
    // false. toLongLong lets values beyond the int range fail the bounds check instead of
    // wrapping.
    auto number = [&](const char *option, int &out, int low, int high) {
        const QString name = QString::fromLatin1(option);
        if (!values.contains(name))
            return true;
        bool ok = false;
        const qlonglong n = values.value(name).toLongLong(&ok);
        if (!ok || n < low || n > high) {
            error = QStringLiteral("%1 needs a number from %2 to %3").arg(name).arg(low).arg(high);
            return false;
        }
        out = int(n);
        return true;
    };
    // The checks stop at the first bad option, so only its message is shown. --position accepts
    // any non-negative int.
    if (!number("--digits", v.digits, 0, TypicalParameters::kMaximumDigits) ||
        !number("--position", v.position, 0, 2147483647) ||
        !number("--start", v.start, TypicalParameters::kMinimumStart,
                TypicalParameters::kMaximumStart))
        return usage(error);
    v.add = values.value(QStringLiteral("--add-string"));
    v.source = values.value(QStringLiteral("--src-string"));
    v.destination = values.value(QStringLiteral("--dest-string"));
    // An absent --time-format keeps the TypicalParameters default, while absent string options
    // become empty.
    v.timeFormat = values.value(QStringLiteral("--time-format"), v.timeFormat);
    const TypicalRule rule = buildTypicalRule(*op, v);
    QVariantMap used;
    // Only the parameters named by the operation's flags are reported, each with the value that
    // went into the rule, defaults included.
    for (const QString &name : typicalParameterNames(op->flags)) {
        if (name == u"digits")
            used[name] = v.digits;
        else if (name == u"position")
            used[name] = v.position;
        else if (name == u"start")
            used[name] = v.start;
        else if (name == u"add-string")
            used[name] = v.add;
        else if (name == u"src-string")
            used[name] = v.source;
        else if (name == u"dest-string")
            used[name] = v.destination;
        else if (name == u"time-format")
            used[name] = v.timeFormat;
    }
    // The id is rebuilt from the item data, so an operation chosen by name is still shown as
    // GROUP.POSITION.
    printRecords({{{QStringLiteral("id"), idOf(item)},
                   {QStringLiteral("method"), methodText(rule.method)},
                   {QStringLiteral("language"), rule.language},
                   {QStringLiteral("search"), rule.search},
                   {QStringLiteral("replace"), rule.replace},
                   {QStringLiteral("force"), rule.force},
                   {QStringLiteral("parameters"), used}}},
                 format, true);
    return ExitSuccess;
}
