/*
 * Turns raw arguments into a CVexmoorCLI. parse walks them once, handling "--" long options, dash
 * or slash page switches and the window-less "/setting" form, and makes every other argument,
 * plain path or file URI, an absolute cleaned path. After the walk, help, version and setting are
 * chosen in that order, and otherwise the paths decide between folder mode and file mode. The argv
 * overload supplies the current folder and kindOnDisk; pathsOfUriList reuses the same URI decoding
 * for newline-separated lists.
 */
#include "commandline.h"

#include "core/filename.h"

#include <QDir>

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Indexed by page number: a switch whose text equals an entry sets that index as the page, and
// pageName maps back; the match is case-sensitive.
constexpr const char *kPageNames[] = {"Rename", "TagRename", "Attribute", "NumberedObject"};

// The value 0 to 15 of one hex digit, or -1 for any other character.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool startsWithFileScheme(const QByteArray &argument)
{
    // Needs a case-insensitive "file:" followed at once by "/", so "FILE:/tmp" qualifies while
    // "file:tmp" and a bare "file:" do not.
    return argument.size() > 5 && argument.first(5).toLower() == "file:" && argument[5] == '/';
}

/// The path bytes of a local file URI ("file:///p", "file://localhost/p", "file:/p"); an
/// empty result with a message in error when the URI cannot name a local file.
QByteArray pathOfFileUri(const QByteArray &uri, QString &error)
{
    QByteArray rest = uri.mid(5);
    if (rest.startsWith("//")) {
        const qsizetype slash = rest.indexOf('/', 2);
        const QByteArray host = rest.mid(2, slash < 0 ? -1 : slash - 2);
        if (!host.isEmpty() && host.toLower() != "localhost") {
            error = QStringLiteral("not a local file: %1").arg(FileName::decode(uri));
            return {};
        }
        rest = slash < 0 ? QByteArray() : rest.mid(slash);
    }
    // A query or fragment is no part of the path; a "#" or "?" in a name arrives escaped.
    qsizetype stop = rest.size();
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest[i] == '#' || rest[i] == '?') {
            stop = i;
            break;
        }
    }
    QByteArray path;
    path.reserve(stop);
    for (qsizetype i = 0; i < stop; ++i) {
        if (rest[i] != '%') {
            path.append(rest[i]);
            continue;
        }
        // A "%" needs two hex digits before stop, so "%4" at the end is refused; "%2F" becomes
        // "/", while "%00" is refused because a path cannot hold a NUL byte. An invalid high digit
        // also makes low -1, so one test covers both.
        const int high = i + 2 < stop ? hexDigit(rest[i + 1]) : -1;
        const int low = high >= 0 ? hexDigit(rest[i + 2]) : -1;
        if (low < 0 || (high == 0 && low == 0)) {
            error = QStringLiteral("not a valid file URI: %1").arg(FileName::decode(uri));
            return {};
        }
        path.append(char(high * 16 + low));
        i += 2;
    }
    if (!path.startsWith('/')) {
        error = QStringLiteral("not a valid file URI: %1").arg(FileName::decode(uri));
        return {};
    }
    return path;
}

/// Whether the argument begins like a URI of a scheme other than "file" ("sftp://...").
bool isOtherUri(const QByteArray &argument)
{
    const qsizetype colon = argument.indexOf("://");
    if (colon <= 0 || argument.first(colon).toLower() == "file")
        return false;
    for (qsizetype i = 0; i < colon; ++i) {
        const char c = argument[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))
            return false;
    }
    return true;
}

bool isSettingNumber(const QByteArray &field)
{
    // Only these exact fields pass, so toInt later gives 0 or 1.
    return field == "0" || field == "1";
}

} // namespace

CVexmoorCLI CVexmoorCLI::parse(const QList<QByteArray> &arguments, const QString &workingFolder,
                               const std::function<PathKind(const QString &)> &kindOf)
{
    CVexmoorCLI cli;
    bool wantsHelp = false;
    bool wantsVersion = false;
    bool wantsSetting = false;
    bool switchesEnded = false;
    // Returns a copy holding whatever was gathered so far, marked as an error; each caller returns
    // it at once, so an error outranks help and version.
    const auto fail = [&cli](const QString &message) {
        cli.action = Action::Error;
        cli.error = message;
        return cli;
    };
    // Relative paths join the working folder and all are cleaned: with "/home/u", "../x" gives
    // "/home/x".
    const auto absolute = [&workingFolder](const QString &path) {
        return QDir::cleanPath(path.startsWith(u'/') ? path : workingFolder + u'/' + path);
    };

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QByteArray &argument = arguments[i];
        if (!switchesEnded) {
            // After "--" every argument, even "-x" or "/x", is taken as a path.
            if (argument == "--") {
                switchesEnded = true;
                continue;
            }
            if (argument.startsWith("--")) {
                // For "--home=/d" the name is "home" and the value "/d"; without "=" the whole
                // rest is the name.
                const qsizetype equals = argument.indexOf('=');
                const QByteArray name = argument.mid(2, equals < 0 ? -1 : equals - 2);
                const bool hasValue = equals >= 0;
                if (name == "help" || name == "version") {
                    if (hasValue)
                        return fail(
                            QStringLiteral("--%1 takes no value").arg(QString::fromLatin1(name)));
                    (name == "help" ? wantsHelp : wantsVersion) = true;
                    continue;
                }
                if (name == "home" || name == "screenshot") {
                    // Without "=" the next argument is consumed as the value, even one beginning
                    // with "-"; "--home=" or a trailing "--home" gives an empty value and an
                    // error.
                    QByteArray value;
                    if (hasValue) {
                        value = argument.mid(equals + 1);
                    } else if (i + 1 < arguments.size()) {
                        value = arguments[++i];
                    }
                    const QString option = QString::fromLatin1(name);
                    if (value.isEmpty())
                        return fail(QStringLiteral("--%1 needs a %2")
                                        .arg(option, name == "home" ? QStringLiteral("folder")
                                                                    : QStringLiteral("file")));
                    const QString decoded = FileName::decode(value);
                    if (!decoded.startsWith(u'/') && workingFolder.isEmpty())
                        return fail(QStringLiteral("the working folder is unknown: give --%1 "
                                                   "an absolute path")
                                        .arg(option));
                    (name == "home" ? cli.home : cli.screenshot) = absolute(decoded);
                    continue;
                }
                return fail(QStringLiteral("unknown option '%1'")
                                .arg(FileName::decode(
                                    argument.first(equals < 0 ? argument.size() : equals))));
            }
            // Any argument starting with "-", even "-" alone, is a switch while switches have not
            // ended.
            const bool dashSwitch = argument.startsWith('-');
            // A path on Linux begins with "/": only a single component that names nothing
            // on disk can be a switch.
            const bool slashSwitch = argument.startsWith('/') && argument.indexOf('/', 1) < 0 &&
                                     argument.size() > 1 &&
                                     kindOf(FileName::decode(argument)) == PathKind::Missing;
            if (dashSwitch || slashSwitch) {
                const QString text = FileName::decode(argument.mid(1));
                // The setting form is taken only in slash spelling, only as the first switch and
                // before any path; it matches any text starting with "setting", and "-setting"
                // stays an ordinary switch naming no page.
                if (slashSwitch && text.startsWith(u"setting") && !cli.hasSwitch &&
                    cli.paths.isEmpty()) {
                    // Both values must be present as the two following arguments.
                    if (i + 2 >= arguments.size())
                        return fail(QStringLiteral("/setting needs two values, each 0 or 1"));
                    const QByteArray &menu = arguments[i + 1];
                    const QByteArray &lexal = arguments[i + 2];
                    if (!isSettingNumber(menu) || !isSettingNumber(lexal))
                        return fail(QStringLiteral("/setting needs two values, each 0 or 1"));
                    cli.settingContextMenu = menu.toInt();
                    cli.settingLexal = lexal.toInt();
                    wantsSetting = true;
                    // Like the window-less start it is, anything after the two values is
                    // ignored.
                    break;
                }
                // Each switch resets the page, so only the last switch counts: "-Rename -x" ends
                // with no page.
                cli.hasSwitch = true;
                cli.switchText = text;
                cli.page = NoPage;
                for (int page = 0; page < PageCount; ++page) {
                    if (text == QLatin1String(kPageNames[page]))
                        cli.page = page;
                }
                continue;
            }
        }
        // Empty arguments are refused here, including ones after "--".
        if (argument.isEmpty())
            return fail(QStringLiteral("an empty path was given"));
        QString path;
        // A file URI is decoded to its path; a URI of another scheme is refused; anything else is
        // a plain path that needs the working folder unless absolute.
        if (startsWithFileScheme(argument)) {
            QString error;
            const QByteArray bytes = pathOfFileUri(argument, error);
            if (!error.isEmpty())
                return fail(error);
            path = FileName::decode(bytes);
        } else if (isOtherUri(argument)) {
            return fail(QStringLiteral("not a local file: %1").arg(FileName::decode(argument)));
        } else {
            path = FileName::decode(argument);
            if (!path.startsWith(u'/') && workingFolder.isEmpty())
                return fail(
                    QStringLiteral("the working folder is unknown: cannot resolve '%1'").arg(path));
        }
        cli.paths.append(absolute(path));
    }

    // Help wins over version, version over setting; all paths are still parsed and checked before
    // any of these.
    if (wantsHelp) {
        cli.action = Action::Help;
        return cli;
    }
    if (wantsVersion) {
        cli.action = Action::Version;
        return cli;
    }
    if (wantsSetting) {
        cli.action = Action::Setting;
        return cli;
    }
    // Without paths the result keeps its initial action and mode.
    if (cli.paths.isEmpty())
        return cli;
    cli.firstPath = cli.paths.first();
    if (!cli.hasSwitch) {
        cli.targetMode = FolderMode;
        cli.folder = cli.firstPath;
        // A file stands for its folder; a folder that does not exist (yet) is kept and the
        // panel walks up to the nearest one that does.
        if (kindOf(cli.folder) == PathKind::File)
            cli.folder = QDir::cleanPath(cli.folder + QStringLiteral("/.."));
        return cli;
    }
    // A switch, even one that names no page, starts the run in file mode.
    cli.targetMode = FileMode;
    // Only a switch naming a page hands the paths on as its dropped targets.
    if (cli.page != NoPage)
        cli.dropped = cli.paths;
    return cli;
}

CVexmoorCLI CVexmoorCLI::parse(int argc, char **argv)
{
    QList<QByteArray> arguments;
    // argv[0] is skipped.
    for (int i = 1; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    QString workingFolder;
    // getcwd with a null buffer allocates the string, freed here; on failure the working folder
    // stays empty and every relative path is refused.
    if (char *cwd = ::getcwd(nullptr, 0)) {
        workingFolder = FileName::decode(QByteArray(cwd));
        std::free(cwd);
    }
    return parse(arguments, workingFolder, &CVexmoorCLI::kindOnDisk);
}

CVexmoorCLI::PathKind CVexmoorCLI::kindOnDisk(const QString &path)
{
    // stat follows links; any failure, not only absence, reads as Missing, and whatever is not a
    // folder, devices and pipes included, reads as File.
    struct stat status = {};
    if (::stat(FileName::encode(path).constData(), &status) != 0)
        return PathKind::Missing;
    return S_ISDIR(status.st_mode) ? PathKind::Folder : PathKind::File;
}

QString CVexmoorCLI::pageName(int page)
{
    // Out-of-range pages give an empty string.
    return page >= 0 && page < PageCount ? QString::fromLatin1(kPageNames[page]) : QString();
}

QString CVexmoorCLI::usage()
{
    return QStringLiteral(
        "Usage: vexmoor [options] [folder | file]...\n"
        "       vexmoor [options] -Page [file | folder]...\n"
        "\n"
        "Opens the window on a folder (a file stands for its folder). With a page switch the\n"
        "given objects become the page's targets. Paths may be file:// URIs.\n"
        "\n"
        "Pages: -Rename, -TagRename, -Attribute, -NumberedObject (also /Rename and so on).\n"
        "\n"
        "Options:\n"
        "  --home DIR         keep settings, logs and scripts in DIR\n"
        "                     (else $VEXMOOR_HOME, else the XDG folders)\n"
        "  --screenshot FILE  save a PNG picture of the window once the list is complete,\n"
        "                     and exit\n"
        "  --help             show this text\n"
        "  --version          show the version\n"
        "  --                 what follows is a path, even when it begins with - or /\n");
}

QStringList CVexmoorCLI::pathsOfUriList(const QByteArray &uriList, QStringList *refused)
{
    QStringList paths;
    // Lines beginning with "#" are comments. A line that is no file URI, or that pathOfFileUri
    // refuses, is reported through refused when given; a successful decode always starts with "/",
    // so an empty result marks the failure. Paths are decoded but not cleaned.
    for (QByteArray line : uriList.split('\n')) {
        line = line.trimmed(); // CR LF line ends, and blanks around a line
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        QString error;
        const QByteArray bytes =
            startsWithFileScheme(line) ? pathOfFileUri(line, error) : QByteArray();
        if (bytes.isEmpty()) {
            if (refused)
                refused->append(
                    error.isEmpty()
                        ? QStringLiteral("not a local file: %1").arg(FileName::decode(line))
                        : error);
            continue;
        }
        paths.append(FileName::decode(bytes));
    }
    return paths;
}
