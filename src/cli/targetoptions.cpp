#include "targetoptions.h"

#include "core/filename.h"
#include "search/renamepage.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

bool parseInt(const QString &text, int &value)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (ok)
        value = v;
    return ok;
}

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
        "  --filter TEXT           wildcards separated by ';' (default \"*\")\n"
        "  --recursive             search subfolders too\n"
        "  --depth N               deepest subfolder level searched (0 = unlimited)\n"
        "  --targets KIND          files, folders or both (default files)\n"
        "  --show-system           list system objects and special files too\n"
        "Rule:\n"
        "  --method NAME           wildcard, regexp or translate (default wildcard)\n"
        "  --search TEXT           search text (default \"*\")\n"
        "  --replace TEXT          replace text (default empty)\n"
        "  --case-sensitive        match letter case exactly\n"
        "  --complete-match        the search must match the whole name\n"
        "  --start N, --step N     numbering of '?' runs (default 0 and 1)\n"
        "  --number-type TYPE      decimal, hex or alpha\n"
        "  --timestamp WHICH       updated or created: the date of date meta-expressions\n"
        "  --group KIND            none, folder, date, type or extension\n"
        "  --sort KEY              name, new, folder, size, type, updated, created, shuffle\n"
        "  --descending            sort in descending order\n");
}

bool parseTargetOptions(const QStringList &args, const QList<CommandOption> &own,
                        TargetOptions &options, QMap<QString, QString> &ownValues, QString &error)
{
    QStringList positional;
    bool filesSeen = false;
    bool onlyPositional = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString arg = args[i];
        if (onlyPositional || !arg.startsWith(QStringLiteral("--"))) {
            positional << arg;
            continue;
        }
        if (arg == u"--") {
            onlyPositional = true;
            continue;
        }
        QString value;
        bool hasInlineValue = false;
        const qsizetype eq = arg.indexOf(u'=');
        if (eq > 0) {
            value = arg.mid(eq + 1);
            arg = arg.left(eq);
            hasInlineValue = true;
        }
        static const QStringList switches{
            QStringLiteral("--files"),          QStringLiteral("--case-sensitive"),
            QStringLiteral("--complete-match"), QStringLiteral("--recursive"),
            QStringLiteral("--show-system"),    QStringLiteral("--descending")};
        static const QStringList valued{
            QStringLiteral("--method"),      QStringLiteral("--search"),
            QStringLiteral("--replace"),     QStringLiteral("--filter"),
            QStringLiteral("--depth"),       QStringLiteral("--targets"),
            QStringLiteral("--start"),       QStringLiteral("--step"),
            QStringLiteral("--number-type"), QStringLiteral("--timestamp"),
            QStringLiteral("--group"),       QStringLiteral("--sort")};
        const CommandOption *ownOption = nullptr;
        for (const CommandOption &o : own) {
            if (o.name == arg)
                ownOption = &o;
        }
        const bool takesValue = ownOption ? ownOption->takesValue : valued.contains(arg);
        if (!ownOption && !takesValue && !switches.contains(arg)) {
            error = QStringLiteral("unknown option '%1'").arg(arg);
            return false;
        }
        if (takesValue && !hasInlineValue) {
            if (i + 1 >= args.size()) {
                error = QStringLiteral("%1 needs a value").arg(arg);
                return false;
            }
            value = args[++i];
        } else if (!takesValue && hasInlineValue) {
            error = QStringLiteral("%1 takes no value").arg(arg);
            return false;
        }
        if (ownOption) {
            ownValues[arg] = value;
            continue;
        }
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
        } else if (arg == u"--search") {
            options.search = value;
        } else if (arg == u"--replace") {
            options.replace = value;
        } else if (arg == u"--filter") {
            options.filter = value;
        } else if (arg == u"--depth") {
            if (!parseInt(value, options.depth) || options.depth < 0) {
                error = QStringLiteral("--depth needs a number of 0 or more");
                return false;
            }
        } else if (arg == u"--targets") {
            if (!choose(
                    {QStringLiteral("files"), QStringLiteral("folders"), QStringLiteral("both")},
                    k))
                return false;
            options.targets = TargetOptions::Targets(k);
        } else if (arg == u"--start" || arg == u"--step") {
            int &out = arg == u"--start" ? options.start : options.step;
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
            options.useUpdatedTime = k == 0;
        } else if (arg == u"--group") {
            if (!choose({QStringLiteral("none"), QStringLiteral("folder"), QStringLiteral("date"),
                         QStringLiteral("type"), QStringLiteral("extension")},
                        k))
                return false;
            options.groupCommand = CRenameBase::GroupNone + k;
        } else if (arg == u"--sort") {
            if (!choose({QStringLiteral("name"), QStringLiteral("new"), QStringLiteral("folder"),
                         QStringLiteral("size"), QStringLiteral("type"), QStringLiteral("updated"),
                         QStringLiteral("created"), QStringLiteral("shuffle")},
                        k))
                return false;
            options.sortColumn = k == 7 ? CRenameBase::kShuffleColumn : k;
        }
    }
    options.fileMode = filesSeen;
    if (filesSeen) {
        if (positional.isEmpty()) {
            error = QStringLiteral("--files needs at least one path");
            return false;
        }
        for (const QString &p : std::as_const(positional))
            options.paths << absolutePath(p);
        return true;
    }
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
    if (::stat(FileName::encode(options.folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = QStringLiteral("'%1' is not a folder").arg(positional.first());
        return false;
    }
    return true;
}

std::unique_ptr<CRenameBase> createRulePage(const TargetOptions &options, QString &error)
{
    auto page = std::make_unique<CRenamePage>();
    page->setSynchronous(true);
    CRenameBase::Settings s = page->settings();
    s.enableSub = options.recursive;
    s.recursiveDepth = options.depth;
    s.hideSystemFile = !options.showSystem;
    s.numberingBase = options.start;
    s.numberingStep = options.step;
    s.numberType = options.numberType;
    s.useUpdatedTime = options.useUpdatedTime;
    page->setSettings(s);
    page->setMethod(options.method);
    page->setCaseSensitive(options.caseSensitive);
    page->setViewOnlyCompleteMatch(options.completeMatch);
    page->setTargetFilesState(options.targets != TargetOptions::Targets::Folders);
    page->setTargetFoldersState(options.targets != TargetOptions::Targets::Files);
    page->setSearchText(options.search);
    page->setReplaceText(options.replace);
    if (page->searchStatus() != 0) {
        error = QStringLiteral("invalid regular expression: %1").arg(page->searchError());
        return nullptr;
    }
    return page;
}

int gatherTargets(CRenameBase &page, const TargetOptions &options)
{
    page.SetGroupMode(options.groupCommand);
    if (options.sortColumn != CRenameBase::kShuffleColumn)
        page.sortItems(options.sortColumn, !options.descending);
    int missing = 0;
    if (options.fileMode) {
        page.setTargetMode(CRenameBase::TargetMode::File);
        for (const QString &path : options.paths) {
            struct stat st
            {
            };
            if (::lstat(FileName::encode(path).constData(), &st) != 0)
                ++missing;
        }
        page.addDroppedPaths(options.paths);
    } else {
        page.setTargetMode(CRenameBase::TargetMode::Folder);
        page.setCurrentFolder(options.folder);
        page.setFilterText(options.filter);
        page.Reload(true);
    }
    if (options.sortColumn == CRenameBase::kShuffleColumn)
        page.shuffle();
    for (int row = 0; row < page.rowCount(); ++row)
        page.newName(row);
    return missing;
}
