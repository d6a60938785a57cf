/*
 * Implements the favorites command. The first argument picks list, add, remove or set; the
 * remaining arguments are parsed for --format and paths. The list is then loaded from the main
 * settings file, changed by the action, saved if changed, and printed as records. Paths are
 * checked with Favorites::problem and made absolute before startUp, so a usage error leaves the
 * settings file unchanged. Every action ends by printing the whole resulting list, so add, remove
 * and set also show their outcome.
 */
#include "commands.h"
#include "optionsyntax.h"
#include "recordoutput.h"

#include "core/application.h"
#include "core/favorites.h"
#include "core/inifile.h"

#include <QDir>

#include <cstdio>

namespace {

const char kFavoritesUsage[] =
    "Usage: vexmoor-cli [--home DIR] favorites ACTION [PATH...] [--format KIND]\n"
    "\n"
    "The favorite folders (at most 20, newest first), as the Favorites menu shows them.\n"
    "\n"
    "  favorites list              every favorite\n"
    "  favorites add PATH          put a folder at the top (a file gives its folder; one\n"
    "                              already there moves up; the 21st drops the oldest)\n"
    "  favorites remove PATH       remove a favorite\n"
    "  favorites set [PATH...]     replace the list, newest first (none: empty it)\n"
    "\n"
    "  --format KIND   table (default), tsv or json (index, folder, menuText)\n"
    "\n"
    "Exit codes: 0 done; 1 the settings file could not be written; 2 usage error, a path\n"
    "with a line break, a path that is not a favorite.\n";

// Prints the message and the usage to stderr and returns ExitUsage, so callers can return its
// result directly.
int usage(const QString &message)
{
    std::fprintf(stderr, "vexmoor-cli favorites: %s\n%s", qPrintable(message), kFavoritesUsage);
    return ExitUsage;
}

// Makes a path absolute against the working directory and cleans it, e.g. sub/../docs in /home/u
// becomes /home/u/docs; an empty path is returned empty rather than becoming the working
// directory.
QString absolute(const QString &path)
{
    if (path.isEmpty())
        return path;
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path);
}

} // namespace

int runFavorites(const QStringList &args)
{
    if (args.isEmpty())
        return usage(QStringLiteral("an action is needed"));
    const QString action = args.first();
    // The action is read before option parsing, so it must come first; help is accepted in three
    // spellings.
    if (action == u"--help" || action == u"-h" || action == u"help") {
        std::fputs(kFavoritesUsage, stdout);
        return ExitSuccess;
    }
    if (action != u"list" && action != u"add" && action != u"remove" && action != u"set")
        return usage(QStringLiteral("unknown action '%1'").arg(action));
    RecordFormat format = RecordFormat::Table;
    OptionSyntax syntax;
    syntax.endMarker = true;
    syntax.options.append({QStringLiteral("--format"), true});
    const Result<ParsedOptions> parsed =
        parseOptions(args.mid(1), syntax, [&](const QString &name, const QString &value) {
            QString error;
            // The callback checks each format value as it is parsed, so a bad --format fails
            // parsing at once; calls with an empty name are skipped.
            if (!name.isEmpty() && !parseRecordFormat(value, format, error))
                return Result<bool>(Error{0, error});
            return Result<bool>(true);
        });
    if (!parsed)
        return usage(parsed.error().message);
    QStringList paths = parsed->positional;
    if (action == u"list" && !paths.isEmpty())
        return usage(QStringLiteral("'list' takes no PATH"));
    if ((action == u"add" || action == u"remove") && paths.size() != 1)
        return usage(QStringLiteral("'%1' takes one PATH").arg(action));
    for (QString &path : paths) {
        // The check runs on the path as given, before it is made absolute.
        if (const QString why = Favorites::problem(path); !why.isEmpty())
            return usage(why);
        path = absolute(path);
    }

    startUp();
    CIniFile &ini = mainSettings();
    Favorites favorites;
    favorites.load(ini);
    // Only list leaves changed false, so every other action writes the settings file even when the
    // list ends up as it was.
    bool changed = true;
    if (action == u"list") {
        changed = false;
    } else if (action == u"add") {
        if (const Result<void> ok = favorites.add(paths.first()); !ok)
            return usage(ok.error().message);
    } else if (action == u"remove") {
        if (!favorites.remove(paths.first()))
            return usage(QStringLiteral("'%1' is not a favorite").arg(paths.first()));
    } else {
        // Set normalises each path and keeps only the first of any that normalise to the same
        // folder, so such duplicates count once.
        QStringList folders;
        for (const QString &path : std::as_const(paths)) {
            const QString folder = Favorites::normalise(path);
            if (!folders.contains(folder))
                folders.append(folder);
        }
        // The limit is checked after duplicates are dropped, so 21 paths naming 20 folders pass.
        if (folders.size() > Favorites::kMaximum)
            return usage(QStringLiteral("at most %1 favorites").arg(Favorites::kMaximum));
        if (const Result<void> ok = favorites.setFolders(folders); !ok)
            return usage(ok.error().message);
    }
    if (changed) {
        // A failed save exits 1 and names the settings path; nothing is printed to stdout.
        if (const Result<void> ok = favorites.save(ini); !ok) {
            std::fprintf(stderr, "vexmoor-cli favorites: %s: %s\n", qPrintable(ini.GetPath()),
                         qPrintable(ok.error().message));
            return ExitSomeFailed;
        }
    }
    QList<Record> records;
    // The printed index is 1-based, while menuText receives the 0-based position k.
    for (int k = 0; k < favorites.folders().size(); ++k)
        records.append(
            {{QStringLiteral("index"), k + 1},
             {QStringLiteral("folder"), favorites.folders()[k]},
             {QStringLiteral("menuText"), Favorites::menuText(k, favorites.folders()[k])}});
    printRecords(records, format);
    return ExitSuccess;
}
