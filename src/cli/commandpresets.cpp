/*
 * Handles the presets command, which lists and edits the Rename page's presets kept in the main
 * settings file. runPresets takes the action word first and parses the remaining arguments into
 * positional words and valued options. It then starts the application, warns about a bad shipped
 * preset file and merges the shipped presets before building a PresetStore over the settings. Each
 * action works through the store, with chosenIndex resolving a NAME or --index to a position
 * counted from 0, and prints the affected presets as records in the chosen format.
 */
#include "commands.h"
#include "optionsyntax.h"
#include "recordoutput.h"

#include "core/application.h"
#include "core/folders.h"
#include "core/inifile.h"
#include "search/presetstore.h"
#include "search/renamepage.h"

#include <QMap>

#include <cstdio>

namespace {

const char kPresetsUsage[] =
    "Usage: vexmoor-cli [--home DIR] presets ACTION [OPTIONS...]\n"
    "\n"
    "The Rename page's presets (section \"Preset\" of Vexmoor.ini), in menu order. Every\n"
    "action first merges the shipped presets (Preset.ini) as the window does at its start.\n"
    "\n"
    "  presets list                          all presets\n"
    "  presets show NAME|--index N           one preset\n"
    "  presets add --name N --search T [--replace T] [--method M] [--language L]\n"
    "                                        append a preset (M: wildcard, regexp or\n"
    "                                        translate; L: vbscript or jscript)\n"
    "  presets rename NAME|--index N NEW     give a preset another name\n"
    "  presets move NAME|--index N --to K    move a preset to menu position K\n"
    "  presets remove NAME|--index N         delete a preset\n"
    "  presets merge                         merge only; says whether lines were added\n"
    "\n"
    "NAME is the first preset of that name; --index counts from 1 in menu order.\n"
    "  --format KIND   table (default), tsv or json (index, method, language, search,\n"
    "                  replace, name, menuText)\n"
    "\n"
    "Exit codes: 0 done; 1 the settings file could not be written; 2 usage error, an\n"
    "unknown preset, or a text a preset line cannot hold (tab, line break).\n";

// Usage errors print the message plus the full help text and exit 2; failed prints only the
// message and exits 1 for settings that could not be written.
int usage(const QString &message)
{
    std::fprintf(stderr, "vexmoor-cli presets: %s\n%s", qPrintable(message), kPresetsUsage);
    return ExitUsage;
}

int failed(const QString &message)
{
    std::fprintf(stderr, "vexmoor-cli presets: %s\n", qPrintable(message));
    return ExitSomeFailed;
}

QString methodText(int method)
{
    // Known methods become the words --method accepts; any other stored value is shown as its
    // number.
    switch (method) {
    case CRenamePage::WildCard:
        return QStringLiteral("wildcard");
    case CRenamePage::RegExp:
        return QStringLiteral("regexp");
    case CRenamePage::CharTrans:
        return QStringLiteral("translate");
    default:
        return QString::number(method);
    }
}

Record record(int index, const Preset &p)
{
    // Records count from 1 to match --index and --to, while index is the store's position counted
    // from 0.
    return {{QStringLiteral("index"), index + 1},
            {QStringLiteral("method"), methodText(p.method)},
            {QStringLiteral("language"), p.language},
            {QStringLiteral("search"), p.search},
            {QStringLiteral("replace"), p.replace},
            {QStringLiteral("name"), p.name},
            {QStringLiteral("menuText"), presetMenuText(p)}};
}

struct Arguments
{
    QStringList positional;
    QMap<QString, QString> values;
};

// Only the names in valued take a value. Each given option is stored in out.values, with a later
// repeat replacing an earlier one, and positional words are appended in order.
bool parseArguments(const QStringList &args, const QStringList &valued, Arguments &out,
                    QString &error)
{
    OptionSyntax syntax;
    syntax.endMarker = true;
    syntax.quoteName = true;
    for (const QString &name : valued)
        syntax.options.append({name, true});
    const Result<ParsedOptions> parsed = parseOptions(args, syntax);
    if (!parsed) {
        error = parsed.error().message;
        return false;
    }
    out.positional += parsed->positional;
    for (const auto &[name, value] : parsed->given)
        out.values[name] = value;
    return true;
}

// The preset a NAME argument or --index names; -1 after setting error.
int chosenIndex(const PresetStore &store, Arguments &arguments, QString &error)
{
    // --index takes precedence over a NAME word and leaves the positional words for the action to
    // check. With 3 presets, --index 4 gives 3, which is out of range and reports "from 1 to 3";
    // --index 0 gives -1 and is refused too.
    if (arguments.values.contains(QStringLiteral("--index"))) {
        bool ok = false;
        const int index = arguments.values.value(QStringLiteral("--index")).toInt(&ok) - 1;
        if (!ok || index < 0 || index >= store.presets().size()) {
            error =
                QStringLiteral("--index needs a number from 1 to %1").arg(store.presets().size());
            return -1;
        }
        return index;
    }
    if (arguments.positional.isEmpty()) {
        error = QStringLiteral("a preset NAME or --index N is needed");
        return -1;
    }
    // The NAME is removed from the positional list, so each action's later check sees only the
    // words after it.
    const QString name = arguments.positional.takeFirst();
    const int index = store.indexOf(name);
    if (index < 0)
        error = QStringLiteral("no preset is named '%1'").arg(name);
    return index;
}

} // namespace

int runPresets(const QStringList &args)
{
    // The action must be the very first argument; any option placed before it is taken as the
    // action and refused.
    if (args.isEmpty())
        return usage(QStringLiteral("an action is needed"));
    const QString action = args.first();
    if (action == u"--help" || action == u"-h" || action == u"help") {
        std::fputs(kPresetsUsage, stdout);
        return ExitSuccess;
    }
    static const QStringList actions{QStringLiteral("list"), QStringLiteral("show"),
                                     QStringLiteral("add"),  QStringLiteral("rename"),
                                     QStringLiteral("move"), QStringLiteral("remove"),
                                     QStringLiteral("merge")};
    if (!actions.contains(action))
        return usage(QStringLiteral("unknown action '%1'").arg(action));
    Arguments arguments;
    QString error;
    // Every action accepts the same valued options. An option that an action does not use is
    // accepted and ignored.
    if (!parseArguments(args.mid(1),
                        {QStringLiteral("--format"), QStringLiteral("--index"),
                         QStringLiteral("--to"), QStringLiteral("--name"),
                         QStringLiteral("--search"), QStringLiteral("--replace"),
                         QStringLiteral("--method"), QStringLiteral("--language")},
                        arguments, error))
        return usage(error);
    RecordFormat format = RecordFormat::Table;
    if (arguments.values.contains(QStringLiteral("--format")) &&
        !parseRecordFormat(arguments.values.value(QStringLiteral("--format")), format, error))
        return usage(error);

    startUp();
    CIniFile &ini = mainSettings();
    // A problem with the shipped Preset.ini is only a warning, and merging still runs.
    if (const Result<void> file = checkPresetFile(Folders::dataFile(QStringLiteral("Preset.ini")));
        !file)
        std::fprintf(stderr, "vexmoor-cli presets: warning: %s\n",
                     qPrintable(file.error().message));
    const Result<bool> merged = mergeShippedPresets(ini);
    // For merge, a failed merge exits 1. For the other actions it is reported, and the action goes
    // on with whatever the settings hold.
    if (!merged && action == u"merge")
        return failed(merged.error().message);
    if (!merged)
        std::fprintf(stderr, "vexmoor-cli presets: presets not merged: %s\n",
                     qPrintable(merged.error().message));
    PresetStore store(ini, PresetKey::kRenameSection);

    if (action == u"merge") {
        std::puts(*merged ? "merged" : "nothing to merge");
        return ExitSuccess;
    }
    if (action == u"list") {
        if (!arguments.positional.isEmpty())
            return usage(QStringLiteral("'list' takes no NAME"));
        QList<Record> records;
        for (int i = 0; i < store.presets().size(); ++i)
            records.append(record(i, store.presets()[i]));
        printRecords(records, format);
        return ExitSuccess;
    }
    if (action == u"add") {
        Preset p;
        p.name = arguments.values.value(QStringLiteral("--name"));
        p.search = arguments.values.value(QStringLiteral("--search"));
        p.replace = arguments.values.value(QStringLiteral("--replace"));
        if (!arguments.positional.isEmpty())
            return usage(QStringLiteral("'add' takes options only"));
        if (!arguments.values.contains(QStringLiteral("--name")))
            return usage(QStringLiteral("'add' needs --name"));
        // --name only has to be present, so an explicitly empty name passes, while the search text
        // must not be empty.
        if (p.search.isEmpty())
            return usage(QStringLiteral("'add' needs a --search text that is not empty"));
        const QString method =
            arguments.values.value(QStringLiteral("--method"), QStringLiteral("wildcard"));
        // The word's position in this list is stored as the method number, which methodText maps
        // back through CRenamePage::WildCard, RegExp and CharTrans; an unknown word gives -1.
        p.method = QStringList{QStringLiteral("wildcard"), QStringLiteral("regexp"),
                               QStringLiteral("translate")}
                       .indexOf(method);
        if (p.method < 0)
            return usage(QStringLiteral("--method must be one of: wildcard, regexp, translate"));
        const QString language = arguments.values.value(QStringLiteral("--language"));
        // Language words match without regard to case and are stored with the capitalisation
        // shown; no --language leaves the language empty.
        if (language.compare(u"vbscript", Qt::CaseInsensitive) == 0)
            p.language = QStringLiteral("VBScript");
        else if (language.compare(u"jscript", Qt::CaseInsensitive) == 0)
            p.language = QStringLiteral("JScript");
        else if (!language.isEmpty())
            return usage(QStringLiteral("--language must be one of: vbscript, jscript"));
        // Texts a preset line cannot hold are refused as usage errors before anything is written
        // to the settings file.
        if (const QString problem = presetStoreProblem(p); !problem.isEmpty())
            return usage(problem);
        if (const Result<void> ok = store.append(p); !ok)
            return failed(ini.GetPath() + QStringLiteral(": ") + ok.error().message);
        // The appended preset is last, so its record index is the new size minus 1; for example, 4
        // presets after the append give index 3, shown as 4.
        printRecords({record(int(store.presets().size()) - 1, p)}, format);
        return ExitSuccess;
    }

    const int index = chosenIndex(store, arguments, error);
    if (index < 0)
        return usage(error);
    // Each action that reaches the check below assigns done; show returns before the check.
    Result<void> done;
    // The position printed after the change: the same index for rename, and the target position
    // for move.
    int shown = index;
    if (action == u"show") {
        if (!arguments.positional.isEmpty())
            return usage(QStringLiteral("'show' takes one preset"));
        printRecords({record(index, store.presets()[index])}, format, true);
        return ExitSuccess;
    } else if (action == u"rename") {
        // After chosenIndex, exactly one word must remain, the NEW name, whether the preset was
        // named or chosen with --index.
        if (arguments.positional.size() != 1)
            return usage(QStringLiteral("'rename' takes the preset and its NEW name"));
        Preset renamed = store.presets()[index];
        renamed.name = arguments.positional.first();
        if (const QString problem = presetStoreProblem(renamed); !problem.isEmpty())
            return usage(problem);
        done = store.rename(index, renamed.name);
    } else if (action == u"move") {
        if (!arguments.positional.isEmpty())
            return usage(QStringLiteral("'move' takes one preset"));
        bool ok = false;
        // --to counts from 1 like --index and must lie within the current list, for example 1 to 5
        // for five presets; a missing --to fails toInt and is refused.
        const int to = arguments.values.value(QStringLiteral("--to")).toInt(&ok) - 1;
        if (!ok || to < 0 || to >= store.presets().size())
            return usage(
                QStringLiteral("--to needs a number from 1 to %1").arg(store.presets().size()));
        done = store.move(index, to);
        shown = to;
    } else if (action == u"remove") {
        if (!arguments.positional.isEmpty())
            return usage(QStringLiteral("'remove' takes one preset"));
        // The preset is copied before removal, so its record can be printed with the position it
        // had.
        const Preset removed = store.presets()[index];
        done = store.remove(index);
        if (done)
            printRecords({record(index, removed)}, format);
    }
    if (!done)
        return failed(ini.GetPath() + QStringLiteral(": ") + done.error().message);
    // Remove has already printed the removed preset; rename and move print the preset at its
    // position after the change.
    if (action != u"remove")
        printRecords({record(shown, store.presets()[shown])}, format);
    return ExitSuccess;
}
