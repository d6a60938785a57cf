/*
 * Turns the arguments shared by the listing commands into TargetOptions and a rename page ready to
 * list. parseTargetOptions checks each option as the parser meets it, then checks how the options
 * combine and resolves the target folder or paths. createRulePage builds a TagRename or Rename
 * page, first replacing --preset or --typical by the method, search and replace they stand for.
 * gatherTargets then sets grouping and sorting, loads the folder or given paths, shuffles if asked
 * and asks every row's new name. createScriptPage and applyNameListFile reuse these steps for
 * script-only pages and for names read from a file.
 */
#include "targetoptions.h"

#include "commands.h"
#include "optionsyntax.h"

#include "core/application.h"
#include "core/filename.h"
#include "core/folders.h"
#include "core/inifile.h"
#include "engine/namelist.h"
#include "search/presetstore.h"
#include "search/renamepage.h"
#include "tagrename/tagrenamepage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace {

// value changes only when the whole text is an int, so a failed option leaves the earlier value in
// place.
bool parseInt(const QString &text, int &value)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (ok)
        value = v;
    return ok;
}

// Relative paths are joined to the current folder, and '.' and '..' are removed as text without
// following links: 'a/../b' in /home/u gives /home/u/b.
QString absolutePath(const QString &path)
{
    QString p = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path;
    p = QDir::cleanPath(p);
    return p;
}

} // namespace

QString targetOptionsHelp()
{
    return QStringLiteral(
        "Targets:\n"
        "  FOLDER                  list the objects of FOLDER (folder mode)\n"
        "  --files PATH...         list the given paths as if dropped (file mode)\n"
        "  --filter TEXT           wildcards separated by ';' or ':' (default \"*\")\n"
        "  --recursive             search subfolders too\n"
        "  --depth N               with --recursive: deepest level searched (0 = unlimited)\n"
        "  --targets KIND          files, folders or both (default files)\n"
        "  --show-system           list system objects and special files too\n"
        "Rule:\n"
        "  --method NAME           wildcard, regexp or translate (default wildcard)\n"
        "  --search TEXT           search text (default \"*\")\n"
        "  --replace TEXT          replace text (default empty: names stay)\n"
        "  --case-sensitive        regexp only: match letter case exactly\n"
        "  --complete-match        regexp only: list names the search matches as a whole\n"
        "  --start N, --step N     numbering of '?' runs (default 0 and 1)\n"
        "  --number-type TYPE      decimal, hex or alpha\n"
        "  --timestamp WHICH       updated or created: the date of date codes\n"
        "  --group KIND            none, folder, date, type or extension\n"
        "  --sort KEY              name, new, folder, size, type, updated, created, shuffle\n"
        "  --descending            with --sort KEY: sort in descending order\n"
        "  --seed N                repeat the same shuffle and '*' digits (0-4294967295)\n"
        "Script step (the new name is the value of the expanded text as an expression):\n"
        "  --script-language L     vbscript or jscript: turns the step on\n"
        "  --script FILE           the user script instead of Script.vbs/.js (the step on;\n"
        "                          the language from its extension unless given)\n"
        "  --script-time-limit MS  time each evaluation and script load may take\n"
        "Preset or typical operation (instead of --method, --search and --replace):\n"
        "  --preset NAME           a stored preset (see 'presets list'; the first of that\n"
        "                          name), after merging the shipped presets\n"
        "  --typical ID            a typical operation: GROUP.POSITION or its exact name\n"
        "                          (see 'typical list'), with its parameters:\n"
        "  --digits N              digits of the number (0-260; default 3)\n"
        "  --position N            a position in the name (0 or more; default 0)\n"
        "  --add-string TEXT       the text to add\n"
        "  --src-string TEXT       the text to find (literally)\n"
        "  --dest-string TEXT      the text to put in its place\n"
        "  --time-format TEXT      the timestamp (default \\Y\\m\\d\\H\\M\\S)\n"
        "                          --start is the number's start and the value; parameters\n"
        "                          the operation does not use are ignored\n"
        "Page:\n"
        "  --page NAME             Rename (default) or TagRename: new names from tags\n"
        "TagRename (with --page TagRename, instead of --method/--search/--replace):\n"
        "  --tag-format TEXT       the new name without its extension, tags such as\n"
        "                          <ID3.Artist>, <EXIF.OriginalTime>, <IPTC.City> mixed with\n"
        "                          the replace text's codes; the extension never changes\n"
        "  --category NAME         Music, Picture, Image, Document or WebPage (default: by the\n"
        "                          format's first tag)\n"
        "  --definition NAME|NUMBER  property mode: the columns of this property definition\n"
        "                          (see tags --list-properties) are the tags, <title> and so on\n"
        "  --tag-date-format TEXT  format of date tags (default: setting \"Timestamp\")\n"
        "  --conversion TABLE      what replaces \\ / : * ? \" < > | in tag values, each entry\n"
        "                          followed by '/' (default: setting \"Conversion\")\n"
        "  --filter defaults to the category's extensions; --group also takes a tag name.\n");
}

QString renameLanguageHelp()
{
    return QStringLiteral(
        "Search (the whole name with its extension, without its folder):\n"
        "  wildcard   the search matches the whole name, letter case ignored: '*' takes any\n"
        "             characters (as few as possible), a run of '?' exactly as many; each '*'\n"
        "             and each '?' run is a capture, numbered 1-9 from the left.\n"
        "             --search '*.jpeg' --replace '\\1.jpg': holiday.JPEG -> holiday.jpg\n"
        "  regexp     a Perl regular expression found anywhere in the name; every match is\n"
        "             replaced; groups are \\1-\\9 (or $1), \\0 is the whole match.\n"
        "             --search '(\\d+)-(\\d+)' --replace '\\2-\\1': a 1-2.txt -> a 2-1.txt\n"
        "  translate  each character of the search list becomes the one at the same place\n"
        "             in the replace list; 'a-z' is a range; an empty replace list deletes;\n"
        "             the extension only ever changes its letter case.\n"
        "             --search 'A-Z' --replace 'a-z': Photo.JPG -> photo.jpg\n"
        "Replace text (what you type; characters of the current name and captures are never\n"
        "expanded):\n"
        "  \\0 \\1-\\9    the whole name, a capture (wildcard) or group (regexp)\n"
        "  \\u \\l       the next letter in upper / lower case\n"
        "  \\U \\L \\E    the following letters in upper / lower case, until \\E\n"
        "  \\t \\e       the title (before the last '.') and the extension (with its '.')\n"
        "  \\f \\F       the name of the item's folder and of that folder's parent\n"
        "  \\: \\;       the size in bytes, plain and with thousands separators\n"
        "  \\P          the folder path, '/' written as '%' and ':' as ';'\n"
        "  \\Y \\y \\m \\d the date (--timestamp) in strftime's letters: \\Y year, \\y two\n"
        "              digits, \\m month, \\d day, \\H \\I hour, \\M minute, \\S second, \\p "
        "AM/PM,\n"
        "              \\j day of the year, \\w weekday, \\a \\A \\b \\B day and month names,\n"
        "              \\c \\x \\X the locale's forms, \\z \\Z the zone; \\#m and so on drop\n"
        "              leading zeros\n"
        "  ???         the row's number (--start + --step x row), at least as many digits\n"
        "  *           a random digit\n"
        "  --replace 'IMG_\\Y\\m\\d_???\\e' --start 1: dsc.jpg -> IMG_20240305_001.jpg\n"
        "A rule that gives an empty name keeps the current name.\n"
        "Filter: 'jpg' means '*.jpg', 'a.b' means '*a.b*', 'jpg;png' both.\n");
}

// Parses in two stages. The apply lambda below checks each option's value as the shared parser
// meets it and stops at the first bad one. The code after parsing checks how the options combine
// and what the positional arguments name. Values of the command's own options land in ownValues by
// name, and everything else fills options. On failure error holds the message and false is
// returned; on help only options.help is set.
bool parseTargetOptions(const QStringList &args, const QList<CommandOption> &own,
                        TargetOptions &options, QMap<QString, QString> &ownValues, QString &error)
{
    // Words stays DoubleDash, so '-' and '-x' are positional paths, and '--' lets a path that
    // starts with '--' be given.
    OptionSyntax syntax;
    syntax.help = true;
    syntax.endMarker = true;
    syntax.quoteName = true;
    // Own options come first: findOption returns the first entry of a name and apply checks own
    // before anything else, so an own option with a shared name takes the shared one's place.
    for (const CommandOption &o : own)
        syntax.options.append({o.name, o.takesValue});
    for (const char *name : {"--files", "--case-sensitive", "--complete-match", "--recursive",
                             "--show-system", "--descending"})
        syntax.options.append({QLatin1String(name), false});
    for (const char *name :
         {"--method",      "--search",          "--replace",    "--filter",
          "--depth",       "--targets",         "--start",      "--step",
          "--number-type", "--timestamp",       "--group",      "--sort",
          "--seed",        "--script-language", "--script",     "--script-time-limit",
          "--page",        "--tag-format",      "--category",   "--tag-date-format",
          "--conversion",  "--definition",      "--preset",     "--typical",
          "--digits",      "--position",        "--add-string", "--src-string",
          "--dest-string", "--time-format"})
        syntax.options.append({QLatin1String(name), true});

    // Which options of each group appeared, in order, so that the checks after parsing can name
    // the first one given.
    QStringList ruleOptions;
    QStringList tagOptions;
    QStringList typicalOptions;
    QString categoryName;
    bool filesSeen = false;
    bool depthSeen = false;
    // Checked in the order given, so the first problem on the line is the one named.
    const auto apply = [&](const QString &arg, const QString &value) {
        // Positional arguments reach the visitor with an empty name; the parser keeps them in
        // positional itself.
        if (arg.isEmpty())
            return true;
        for (const CommandOption &o : own) {
            if (o.name == arg) {
                // A repeated own option keeps its last value.
                ownValues[arg] = value;
                return true;
            }
        }
        static const QStringList renameRule{
            QStringLiteral("--method"), QStringLiteral("--search"), QStringLiteral("--replace"),
            QStringLiteral("--case-sensitive"), QStringLiteral("--complete-match")};
        static const QStringList tagRule{
            QStringLiteral("--tag-format"), QStringLiteral("--category"),
            QStringLiteral("--tag-date-format"), QStringLiteral("--conversion"),
            QStringLiteral("--definition")};
        static const QStringList typicalParameters{
            QStringLiteral("--digits"),      QStringLiteral("--position"),
            QStringLiteral("--add-string"),  QStringLiteral("--src-string"),
            QStringLiteral("--dest-string"), QStringLiteral("--time-format")};
        // These lists only record membership; the values themselves are stored in the branches
        // below.
        if (renameRule.contains(arg))
            ruleOptions << arg;
        if (tagRule.contains(arg))
            tagOptions << arg;
        if (typicalParameters.contains(arg))
            typicalOptions << arg;
        // Exact, case-sensitive match, and the position in choices is the value stored: '--targets
        // both' gives 2, and 'Both' is refused.
        auto choose = [&](const QStringList &choices, int &out) {
            const int k = int(choices.indexOf(value));
            if (k < 0) {
                error = QStringLiteral("%1 must be one of: %2").arg(arg, choices.join(u", "));
                return false;
            }
            out = k;
            return true;
        };
        int k = 0;
        if (arg == u"--files") {
            filesSeen = true;
        } else if (arg == u"--case-sensitive") {
            options.caseSensitive = true;
        } else if (arg == u"--complete-match") {
            options.completeMatch = true;
        } else if (arg == u"--recursive") {
            options.recursive = true;
        } else if (arg == u"--show-system") {
            options.showSystem = true;
        } else if (arg == u"--descending") {
            options.descending = true;
        } else if (arg == u"--method") {
            if (!choose({QStringLiteral("wildcard"), QStringLiteral("regexp"),
                         QStringLiteral("translate")},
                        options.method))
                return false;
        } else if (arg == u"--script-language") {
            // Accepted in any letter case and stored in one spelling, the same spelling
            // createRulePage uses when it picks a language itself.
            if (value.compare(u"vbscript", Qt::CaseInsensitive) == 0)
                options.scriptLanguage = QStringLiteral("VBScript");
            else if (value.compare(u"jscript", Qt::CaseInsensitive) == 0)
                options.scriptLanguage = QStringLiteral("JScript");
            else {
                error = QStringLiteral("--script-language must be one of: vbscript, jscript");
                return false;
            }
        } else if (arg == u"--script") {
            // Made absolute now, so a later change of the current folder does not change which
            // file is read.
            options.scriptFile = absolutePath(value);
        } else if (arg == u"--script-time-limit") {
            // parseInt may store the number before the range check, but the error stops the
            // parsing either way.
            if (!parseInt(value, options.scriptTimeLimit) || options.scriptTimeLimit < 1) {
                error = QStringLiteral("--script-time-limit needs a number of 1 or more");
                return false;
            }
        } else if (arg == u"--search") {
            options.search = value;
        } else if (arg == u"--replace") {
            options.replace = value;
        } else if (arg == u"--filter") {
            options.filter = value;
            options.filterGiven = true;
        } else if (arg == u"--preset") {
            options.preset = value;
        } else if (arg == u"--typical") {
            options.typical = value;
        } else if (arg == u"--digits") {
            int &out = options.typicalValues.digits;
            if (!parseInt(value, out) || out < 0 || out > TypicalParameters::kMaximumDigits) {
                error = QStringLiteral("--digits needs a number from 0 to 260");
                return false;
            }
        } else if (arg == u"--position") {
            if (!parseInt(value, options.typicalValues.position) ||
                options.typicalValues.position < 0) {
                error = QStringLiteral("--position needs a number from 0 to 2147483647");
                return false;
            }
        } else if (arg == u"--add-string") {
            options.typicalValues.add = value;
        } else if (arg == u"--src-string") {
            options.typicalValues.source = value;
        } else if (arg == u"--dest-string") {
            options.typicalValues.destination = value;
        } else if (arg == u"--time-format") {
            options.typicalValues.timeFormat = value;
        } else if (arg == u"--page") {
            if (value.compare(u"Rename", Qt::CaseInsensitive) == 0) {
                options.tagPage = false;
            } else if (value.compare(u"TagRename", Qt::CaseInsensitive) == 0) {
                options.tagPage = true;
            } else {
                error = QStringLiteral("--page must be one of: Rename, TagRename");
                return false;
            }
        } else if (arg == u"--tag-format") {
            options.tagFormat = value;
        } else if (arg == u"--category") {
            categoryName = value;
            // The typed name is kept because options.category may later be filled from
            // --tag-format, and only a name actually given conflicts with --definition.
            options.category = MediaInfo::categoryIndex(value);
            if (options.category < 0) {
                error = QStringLiteral(
                    "--category must be one of: Music, Picture, Image, Document, WebPage");
                return false;
            }
        } else if (arg == u"--definition") {
            options.definition = value;
        } else if (arg == u"--tag-date-format") {
            options.tagDateFormat = value;
        } else if (arg == u"--conversion") {
            // Nine entries, each followed by '/', split into ten parts with an empty last one,
            // which is dropped. Nine entries without the final '/' are accepted as well.
            QStringList table = value.split(u'/');
            if (table.size() == 10 && table.last().isEmpty())
                table.removeLast();
            if (table.size() != 9 || MediaInfo::invalidConversionEntry(table) >= 0) {
                error = QStringLiteral("--conversion needs 9 entries, each followed by '/', "
                                       "none holding \\ / : * ? \" < > | (%1)")
                            .arg(value);
                return false;
            }
            // The text is stored rather than the split table, and createTagPage parses it again.
            options.conversion = value;
        } else if (arg == u"--depth") {
            if (!parseInt(value, options.depth) || options.depth < 0) {
                error = QStringLiteral("--depth needs a number of 0 or more");
                return false;
            }
            // Remembered so that --depth without --recursive can be refused after parsing.
            depthSeen = true;
        } else if (arg == u"--seed") {
            bool ok = false;
            // toUInt takes the whole unsigned range; seed is optional, so 0 counts as given and is
            // applied.
            const uint seed = value.toUInt(&ok);
            if (!ok) {
                error = QStringLiteral("--seed needs a number from 0 to 4294967295");
                return false;
            }
            options.seed = seed;
        } else if (arg == u"--targets") {
            if (!choose(
                    {QStringLiteral("files"), QStringLiteral("folders"), QStringLiteral("both")},
                    k))
                return false;
            // The position 0-2 is cast to the enum, so the list must follow the enum's order.
            options.targets = TargetOptions::Targets(k);
        } else if (arg == u"--start" || arg == u"--step") {
            int &out = arg == u"--start" ? options.start : options.step;
            // Both share the range -1073741823 to 1073741823; after parsing, --start also becomes
            // the typical operation's start.
            if (!parseInt(value, out) || out < -1073741823 || out > 1073741823) {
                error = QStringLiteral("%1 needs a number from -1073741823 to 1073741823").arg(arg);
                return false;
            }
        } else if (arg == u"--number-type") {
            if (!choose({QStringLiteral("decimal"), QStringLiteral("hex"), QStringLiteral("alpha")},
                        options.numberType))
                return false;
        } else if (arg == u"--timestamp") {
            if (!choose({QStringLiteral("updated"), QStringLiteral("created")}, k))
                return false;
            // 'updated' is index 0, so only it sets useUpdatedTime.
            options.useUpdatedTime = k == 0;
        } else if (arg == u"--group" && value.startsWith(u'<')) {
            options.groupTag = value;
        } else if (arg == u"--group") {
            if (!choose({QStringLiteral("none"), QStringLiteral("folder"), QStringLiteral("date"),
                         QStringLiteral("type"), QStringLiteral("extension")},
                        k))
                return false;
            // Group modes follow GroupNone in the list's order, so 'date' gives GroupNone + 2.
            options.groupCommand = CRenameBase::GroupNone + k;
        } else if (arg == u"--sort") {
            if (!choose({QStringLiteral("name"), QStringLiteral("new"), QStringLiteral("folder"),
                         QStringLiteral("size"), QStringLiteral("type"), QStringLiteral("updated"),
                         QStringLiteral("created"), QStringLiteral("shuffle")},
                        k))
                return false;
            // Keys 0-6 are column numbers. 'shuffle' (7) maps to kShuffleColumn, which
            // gatherTargets handles after loading instead of sorting.
            options.sortColumn = k == 7 ? CRenameBase::kShuffleColumn : k;
        }
        return true;
    };
    const Result<ParsedOptions> parsed =
        parseOptions(args, syntax, [&](const QString &name, const QString &value) -> Result<bool> {
            // apply has left its message in error; returning it stops the parser at this argument
            // and makes it the parser's error.
            if (!apply(name, value))
                return Error{0, error};
            return true;
        });
    if (!parsed) {
        error = parsed.error().message;
        return false;
    }
    // Help skips every later check, so '--help' works on an otherwise incomplete line.
    if (parsed->help) {
        options.help = true;
        return true;
    }
    const QStringList &positional = parsed->positional;
    // --start doubles as the typical operation's start value, whether or not --typical is given.
    options.typicalValues.start = options.start;
    if (!typicalOptions.isEmpty() && options.typical.isEmpty()) {
        error = QStringLiteral("%1 needs --typical").arg(typicalOptions.first());
        return false;
    }
    if (!options.preset.isEmpty() && !options.typical.isEmpty()) {
        error = QStringLiteral("--preset and --typical exclude each other");
        return false;
    }
    // Only --method, --search and --replace clash with a named rule; --case-sensitive and
    // --complete-match still apply to the page built from it.
    if (!options.preset.isEmpty() || !options.typical.isEmpty()) {
        for (const QString &o : std::as_const(ruleOptions)) {
            if (o == u"--method" || o == u"--search" || o == u"--replace") {
                error = QStringLiteral("%1 cannot be given with %2")
                            .arg(o, options.preset.isEmpty() ? QStringLiteral("--typical")
                                                             : QStringLiteral("--preset"));
                return false;
            }
        }
        // createRulePage hands a TagRename page to createTagPage before resolveNamedRule runs, so
        // a named rule would have no effect there.
        if (options.tagPage) {
            error = QStringLiteral("--preset and --typical are options of --page Rename");
            return false;
        }
    }
    if (options.tagPage) {
        // Every Rename rule option is refused here, --case-sensitive and --complete-match
        // included.
        if (!ruleOptions.isEmpty()) {
            error = QStringLiteral("%1 is an option of --page Rename").arg(ruleOptions.first());
            return false;
        }
        if (options.definition && !categoryName.isEmpty()) {
            error = QStringLiteral("--definition and --category exclude each other");
            return false;
        }
        // With neither --category nor --definition, the category comes from the format's first
        // tag, and the next check fails if that finds none.
        if (options.category < 0 && !options.definition)
            options.category = CTagRenamePage::categoryOfFormat(options.tagFormat);
        if (options.category < 0 && !options.definition) {
            error = QStringLiteral("--page TagRename needs --category, or a --tag-format that "
                                   "starts with a tag such as <ID3.Artist>");
            return false;
        }
    } else {
        if (!tagOptions.isEmpty()) {
            error = QStringLiteral("%1 needs --page TagRename").arg(tagOptions.first());
            return false;
        }
        if (!options.groupTag.isEmpty()) {
            error = QStringLiteral("--group with a tag name needs --page TagRename");
            return false;
        }
    }
    // An option that would change nothing is more likely a mistake than a wish.
    if (depthSeen && !options.recursive) {
        error = QStringLiteral("--depth needs --recursive");
        return false;
    }
    // Descending needs a real sort key, since kUnsorted and kShuffleColumn have no order to
    // reverse.
    if (options.descending && (options.sortColumn == CRenameBase::kUnsorted ||
                               options.sortColumn == CRenameBase::kShuffleColumn)) {
        error = QStringLiteral("--descending needs --sort with a key other than shuffle");
        return false;
    }
    options.fileMode = filesSeen;
    // In file mode every positional is a path, made absolute but not checked here; gatherTargets
    // counts the ones the page reports as problems.
    if (filesSeen) {
        if (positional.isEmpty()) {
            error = QStringLiteral("--files needs at least one path");
            return false;
        }
        for (const QString &p : std::as_const(positional))
            options.paths << absolutePath(p);
        return true;
    }
    // Folder mode wants exactly one positional, and none and several get different messages.
    if (positional.size() != 1) {
        error = positional.isEmpty() ? QStringLiteral("a folder is needed")
                                     : QStringLiteral("only one folder can be given (use "
                                                      "--files for several paths)");
        return false;
    }
    options.folder = absolutePath(positional.first());
    struct stat st
    {
    };
    // stat gets the path encoded back to bytes with FileName::encode and follows links, so a link
    // to a folder passes. The message quotes the argument as typed.
    if (::stat(FileName::encode(options.folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = QStringLiteral("'%1' is not a folder").arg(positional.first());
        return false;
    }
    return true;
}

namespace {

// The listing and numbering settings both pages take from the target options.
void applyListingOptions(const TargetOptions &options, CRenameBase::Settings &s)
{
    s.enableSub = options.recursive;
    s.recursiveDepth = options.depth;
    // The page hides system objects unless --show-system was given.
    s.hideSystemFile = !options.showSystem;
    // --start and --step become the numbering of '?' runs on both pages.
    s.numberingBase = options.start;
    s.numberingStep = options.step;
    s.numberType = options.numberType;
    s.useUpdatedTime = options.useUpdatedTime;
}

// Builds the TagRename page in this order: listing settings, seed and stored page settings, then
// the line's overrides, then the category or property definition, then the format and an optional
// tag grouping. Returns null with error set for an unknown definition or a group tag the category
// lacks.
std::unique_ptr<CRenameBase> createTagPage(const TargetOptions &options, QString &error)
{
    auto page = std::make_unique<CTagRenamePage>();
    page->setSynchronous(true);
    page->setStatusOnDemand(true);
    // Settings are read, changed and written back, so fields the options do not touch keep the
    // page's values.
    CRenameBase::Settings s = page->settings();
    applyListingOptions(options, s);
    page->setSettings(s);
    if (options.seed)
        page->setRandomSeed(*options.seed);
    page->loadPageSettings(mainSettings());
    // Applied after loadPageSettings, so nothing it reads can replace the values given on the
    // line.
    if (options.tagDateFormat)
        page->setTagDateFormat(*options.tagDateFormat);
    if (options.conversion)
        page->setConversionTable(MediaInfo::parseConversionTable(*options.conversion));
    if (options.definition) {
        // The definitions are prepared from the tag definition file before the lookup by name or
        // number.
        const CIniFile tagDef(MediaInfo::tagDefPath());
        MediaInfo::preparePropertyDefinitions(mainSettings(), tagDef);
        const auto definition = MediaInfo::findDefinition(
            MediaInfo::storedDefinitions(mainSettings()), *options.definition);
        if (!definition) {
            error = QStringLiteral("unknown property definition '%1'").arg(*options.definition);
            return nullptr;
        }
        page->selectPropertyDefinition(*definition);
    } else {
        // options.category is not negative here, because parseTargetOptions refuses a TagRename
        // line that leaves it negative without --definition.
        page->selectCategory(options.category);
    }
    page->setFormat(options.tagFormat);
    if (!options.groupTag.isEmpty()) {
        const QStringList tags = page->currentCategory()->m_pInfo->GetTagList().get();
        // Exact match against the current category's tag list, angle brackets included.
        const qsizetype k = tags.indexOf(options.groupTag);
        if (k < 0) {
            error = QStringLiteral("--group: the category offers no tag %1").arg(options.groupTag);
            return nullptr;
        }
        // Tag group modes follow GroupExtension: the category's first tag gives GroupExtension + 1
        // and its third GroupExtension + 3. gatherTargets leaves this mode in place because
        // groupTag is set.
        page->SetGroupMode(CRenameBase::GroupExtension + int(k) + 1);
    }
    return page;
}

} // namespace

namespace {

// Turns --preset or --typical into the method, language, search and replace they stand for.
bool resolveNamedRule(TargetOptions &options, QString &error)
{
    // --preset takes this branch; parseTargetOptions has already refused it together with
    // --typical.
    if (!options.preset.isEmpty()) {
        CIniFile &ini = mainSettings();
        // A merge failure is only reported, and the stored presets are still searched.
        if (const Result<bool> merged = mergeShippedPresets(ini); !merged)
            std::fprintf(stderr, "vexmoor-cli: presets not merged: %s\n",
                         qPrintable(merged.error().message));
        const PresetStore store(ini, PresetKey::kRenameSection);
        // A negative index means no preset has that name.
        const int index = store.indexOf(options.preset);
        if (index < 0) {
            error =
                QStringLiteral("no preset is named '%1' (see 'presets list')").arg(options.preset);
            return false;
        }
        const Preset &p = store.presets()[index];
        // Only methods from WildCard to CharTrans belong to the Rename page; any other stored
        // method is refused rather than set.
        if (p.method < CRenamePage::WildCard || p.method > CRenamePage::CharTrans) {
            error = QStringLiteral("preset '%1' has no method of the Rename page").arg(p.name);
            return false;
        }
        options.method = p.method;
        options.search = p.search;
        options.replace = p.replace;
        // The preset's language replaces --script-language only when the preset names one.
        if (!p.language.isEmpty())
            options.scriptLanguage = p.language;
        return true;
    }
    if (!options.typical.isEmpty()) {
        TypicalCatalogue catalogue;
        catalogue.load(Folders::dataFile(QStringLiteral("Preset.ini")));
        // An id that names no operation is a group heading when it is not 0, and unknown when it
        // is 0.
        const int item = catalogue.itemData(options.typical);
        const TypicalOperation *operation = catalogue.operation(item);
        if (!operation) {
            error = item ? QStringLiteral("'%1' is a group heading, not an operation")
                               .arg(options.typical)
                         : QStringLiteral("no typical operation '%1' (see 'typical list')")
                               .arg(options.typical);
            return false;
        }
        // The typical parameters shape the rule built here, --start included through
        // typicalValues.start.
        const TypicalRule rule = buildTypicalRule(*operation, options.typicalValues);
        options.method = rule.method;
        options.search = rule.search;
        options.replace = rule.replace;
        if (!rule.language.isEmpty())
            options.scriptLanguage = rule.language;
    }
    return true;
}

} // namespace

// Returns the page the rule options describe, or null with error set. The Rename page is
// configured in order: listing and script settings, script file, seed, method and flags, targets,
// then the search and replace texts. The regular expression is checked last.
std::unique_ptr<CRenameBase> createRulePage(const TargetOptions &given, QString &error)
{
    if (given.tagPage)
        return createTagPage(given, error);
    // A copy, because resolveNamedRule overwrites method, search, replace and language; the
    // caller's options stay as parsed.
    TargetOptions options = given;
    if (!resolveNamedRule(options, error))
        return nullptr;
    auto page = std::make_unique<CRenamePage>();
    page->setSynchronous(true);
    page->setStatusOnDemand(true);
    CRenameBase::Settings s = page->settings();
    applyListingOptions(options, s);
    QString language = options.scriptLanguage;
    // Without a language, the script file's extension picks one: 'rules.JS' gives JScript, and any
    // other name gives VBScript.
    if (language.isEmpty() && !options.scriptFile.isEmpty())
        language = options.scriptFile.endsWith(QStringLiteral(".js"), Qt::CaseInsensitive)
                       ? QStringLiteral("JScript")
                       : QStringLiteral("VBScript");
    if (!language.isEmpty()) {
        s.useScript = true;
        s.scriptLanguage = language;
    }
    // Only a positive limit replaces the page's own; parseTargetOptions allows only 1 or more when
    // one is given.
    if (options.scriptTimeLimit > 0)
        s.scriptTimeLimit = options.scriptTimeLimit;
    page->setSettings(s);
    page->setScriptFile(options.scriptFile);
    // Without a check box to show the step off, a preset that does not load stops it too.
    page->setScriptLoadStrict(true);
    if (options.seed)
        page->setRandomSeed(*options.seed);
    page->setMethod(options.method);
    page->setCaseSensitive(options.caseSensitive);
    page->setViewOnlyCompleteMatch(options.completeMatch);
    // 'files' lists files only, 'folders' lists folders only, and 'both' sets both states.
    page->setTargetFilesState(options.targets != TargetOptions::Targets::Folders);
    page->setTargetFoldersState(options.targets != TargetOptions::Targets::Files);
    page->setSearchText(options.search);
    page->setReplaceText(options.replace);
    // Checked after both texts are set, and a nonzero status is reported as a bad regular
    // expression with the page's message.
    if (page->searchStatus() != 0) {
        error = QStringLiteral("invalid regular expression: %1").arg(page->searchError());
        return nullptr;
    }
    return page;
}

// Prints every error from loading the script step, prefixed with the command's name. Returns false
// without asking when the step is off, and otherwise whether anything was printed.
bool reportScriptLoadErrors(CRenameBase &page, const char *command)
{
    if (!page.settings().useScript)
        return false;
    const QList<ScriptError> errors = page.scriptLoadErrors();
    for (const ScriptError &e : errors)
        std::fprintf(stderr, "vexmoor-cli %s: %s\n", command,
                     FileName::encode(e.toString()).constData());
    return !errors.isEmpty();
}

// Fills the page with its targets and returns how many of the paths given with --files the page
// reported as problems; folder mode always returns 0.
int gatherTargets(CRenameBase &page, const TargetOptions &options, const char * /*command*/)
{
    // With a tag name, createTagPage has already set the group mode, and this call would overwrite
    // it.
    if (options.groupTag.isEmpty())
        page.SetGroupMode(options.groupCommand);
    // Sorting is set before loading, but a shuffle needs the rows, so it waits until after.
    if (options.sortColumn != CRenameBase::kShuffleColumn)
        page.sortItems(options.sortColumn, !options.descending);
    int missing = 0;
    if (options.fileMode) {
        page.setTargetMode(CRenameBase::TargetMode::File);
        page.addDroppedPaths(options.paths);
        // Only problems whose path equals one of the given paths count; problems with other paths
        // are left out of the count.
        const QSet<QString> given(options.paths.cbegin(), options.paths.cend());
        const QList<CRenameBase::Problem> problems = page.problems();
        for (const CRenameBase::Problem &p : problems)
            missing += given.contains(p.path) ? 1 : 0;
    } else {
        page.setTargetMode(CRenameBase::TargetMode::Folder);
        page.setCurrentFolder(options.folder);
        // On the TagRename page without --filter, the page keeps the filter it already has.
        if (options.filterGiven || !options.tagPage)
            page.setFilterText(options.filter);
        page.Reload(true);
    }
    if (options.sortColumn == CRenameBase::kShuffleColumn)
        page.shuffle();
    // Every row's newName is called after loading, grouping, sorting and shuffling, and the result
    // is unused here.
    for (int row = 0; row < page.rowCount(); ++row)
        page.newName(row);
    return missing;
}

// Parses script options for commands that need only a Rename page with the script step on. Returns
// null after printing the problem, with the usage text added for a parse error.
std::unique_ptr<CRenameBase> createScriptPage(QStringList optionArgs, const char *command,
                                              const char *usage, int &exitCode)
{
    TargetOptions options;
    QMap<QString, QString> own;
    QString error;
    optionArgs << QStringLiteral("/"); // the folder the target options want; never listed
    // Set before parsing and not changed here, so callers see ExitUsage with a null page.
    exitCode = ExitUsage;
    if (!parseTargetOptions(optionArgs, {}, options, own, error)) {
        std::fprintf(stderr, "vexmoor-cli %s: %s\n%s", command, qPrintable(error), usage);
        return nullptr;
    }
    // With neither a language nor a script file the step defaults to VBScript, so the page always
    // evaluates scripts.
    if (options.scriptLanguage.isEmpty() && options.scriptFile.isEmpty())
        options.scriptLanguage = QStringLiteral("VBScript");
    // Runs only after the arguments have parsed, so a usage error does not initialise the
    // application.
    startUp();
    std::unique_ptr<CRenameBase> page = createRulePage(options, error);
    if (!page)
        std::fprintf(stderr, "vexmoor-cli %s: %s\n", command, qPrintable(error));
    return page;
}

// Reads the file whole and hands its bytes to NameList::apply. A file that cannot be opened, or a
// list that does not apply, is printed with the command's name and gives false.
bool applyNameListFile(CRenameBase &page, const QString &file, const char *command)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "vexmoor-cli %s: cannot read %s: %s\n", command,
                     FileName::encode(file).constData(), qPrintable(in.errorString()));
        return false;
    }
    const Result<void> applied = NameList::apply(page, in.readAll());
    if (!applied) {
        std::fprintf(stderr, "vexmoor-cli %s: %s: %s\n", command,
                     FileName::encode(file).constData(),
                     FileName::encode(applied.error().message).constData());
        return false;
    }
    return true;
}
