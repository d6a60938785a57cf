#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

/// The command line of `vexmoor`, read from the bytes of argv so that names that are not
/// valid UTF-8 reach the window unchanged.
///
/// Own options: --home DIR, --screenshot FILE, --help, --version ("--opt=value" too).
/// "-Name" is a page switch; "/Name" is one as well when it holds no second "/" and names
/// nothing on disk, so "/tmp" stays a path. "--" ends the switches. Everything else is a path,
/// relative to the working folder, or a file:// URI.
struct CVexmoorCLI
{
    enum class Action {
        Start,   ///< open the window
        Help,    ///< print the usage and exit 0
        Version, ///< print the version and exit 0
        Setting, ///< "/setting a b": change the desktop integration without a window
        Error,   ///< a usage error: print it and exit 2
    };
    /// What a path names, as far as the command line needs to know.
    enum class PathKind { Missing, Folder, File };
    /// The function pages in panel order; their names are the switches.
    enum Page : int { NoPage = -1, Rename, TagRename, Attribute, NumberedObject, PageCount };
    /// Target mode for this run: -1 keeps the saved one, else the `Specify` value.
    enum TargetMode : int { SavedMode = -1, FileMode = 0, FolderMode = 1 };

    static constexpr int kExitUsage = 2;

    Action action = Action::Start;
    QString error; ///< the usage error's text (Action::Error)

    QString home;       ///< --home
    QString screenshot; ///< --screenshot

    bool hasSwitch = false;
    QString switchText; ///< the last switch without its first character
    int page = NoPage;  ///< the page the last switch names exactly, case included
    QStringList paths;  ///< every path, absolute, in the order given
    QString firstPath;  ///< the first of them (empty without paths)
    QString folder;     ///< the folder to open (empty: the saved one)
    int targetMode = SavedMode;
    QStringList dropped; ///< the paths handed to the page as if dropped on it

    int settingContextMenu = -1; ///< "/setting a b": a
    int settingLexal = -1;       ///< "/setting a b": b

    /// Reads arguments (argv without the program name). Relative paths are taken from
    /// workingFolder (decoded; empty when it is unknown); kindOf tells what a path names.
    static CVexmoorCLI parse(const QList<QByteArray> &arguments, const QString &workingFolder,
                             const std::function<PathKind(const QString &)> &kindOf);
    /// The same with the real file system and the process's working folder.
    static CVexmoorCLI parse(int argc, char **argv);

    /// What a path names on disk (a link is followed).
    static PathKind kindOnDisk(const QString &path);
    /// The name of a page as its switch spells it.
    static QString pageName(int page);
    /// The text printed for --help.
    static QString usage();
    /// The paths of a dropped "text/uri-list": each local file URI decoded from its
    /// percent-encoded bytes (names need not be UTF-8); comments and blank lines are skipped.
    /// Each URI that names no local file is described in refused.
    static QStringList pathsOfUriList(const QByteArray &uriList, QStringList *refused = nullptr);
};
