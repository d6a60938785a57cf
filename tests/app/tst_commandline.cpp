/*
 * Tests the command-line parser CVexmoorCLI::parse and runs the built program for the starts that
 * must end by themselves. parse takes raw byte arguments, a working folder and a function that
 * reports a path's kind. Here kindOf answers from the fixed kDisk table, so outcomes do not depend
 * on the machine. describe folds the parsed action, page or switch, target mode, folder, dropped
 * files, home and screenshot into one line, which each data row compares as a whole. Further tests
 * check the desktop entry's actions against pageName, the keeping of CurrentFolder across two real
 * starts, and kindOnDisk on the real file system.
 */
#include "app/commandline.h"

#include "core/filename.h"
#include "core/inifile.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Kind = CVexmoorCLI::PathKind;

// The working folder most rows resolve relative paths against. kDisk lists it as a folder.
const QString kWorking = QStringLiteral("/work/here");

// What the fake disk holds; anything else is missing.
const QHash<QString, Kind> kDisk = {
    {QStringLiteral("/tmp"), Kind::Folder},
    {QStringLiteral("/Attribute"), Kind::Folder},
    {QStringLiteral("/work/here"), Kind::Folder},
    {QStringLiteral("/work/here/photos"), Kind::Folder},
    {QStringLiteral("/work/here/photos/a.jpg"), Kind::File},
    {QStringLiteral("/work/here/notes.txt"), Kind::File},
};

// Any path not in kDisk counts as Missing. For example "/work/gone/deeper" relies on this to show
// that a missing folder is kept as given.
Kind kindOf(const QString &path)
{
    return kDisk.value(path, Kind::Missing);
}

// Gives the first word of describe's line. A value outside the listed cases yields an empty word.
QString actionName(CVexmoorCLI::Action action)
{
    switch (action) {
    case CVexmoorCLI::Action::Start:
        return QStringLiteral("start");
    case CVexmoorCLI::Action::Help:
        return QStringLiteral("help");
    case CVexmoorCLI::Action::Version:
        return QStringLiteral("version");
    case CVexmoorCLI::Action::Setting:
        return QStringLiteral("setting");
    case CVexmoorCLI::Action::Error:
        return QStringLiteral("error");
    }
    return {};
}

// One line with everything a row checks, so a failure shows the whole outcome.
QString describe(const CVexmoorCLI &cli)
{
    // Only Setting adds its two values. Every action other than Start stops right after, so the
    // help, version and error rows expect their one word alone.
    QStringList parts{actionName(cli.action)};
    if (cli.action == CVexmoorCLI::Action::Setting)
        parts << QStringLiteral("%1 %2").arg(cli.settingContextMenu).arg(cli.settingLexal);
    if (cli.action != CVexmoorCLI::Action::Start)
        return parts.join(u' ');
    // A known page name shows as "page=" and takes the place of the switch text. An unknown name
    // shows as "switch=".
    if (cli.page != CVexmoorCLI::NoPage)
        parts << QStringLiteral("page=") + CVexmoorCLI::pageName(cli.page);
    else if (cli.hasSwitch)
        parts << QStringLiteral("switch=") + cli.switchText;
    // SavedMode adds nothing, so a plain "start" means the saved folder, page and mode stay as
    // they were.
    if (cli.targetMode != CVexmoorCLI::SavedMode)
        parts << (cli.targetMode == CVexmoorCLI::FileMode ? QStringLiteral("file-mode")
                                                          : QStringLiteral("folder-mode"));
    if (!cli.folder.isEmpty())
        parts << QStringLiteral("folder=") + cli.folder;
    if (!cli.dropped.isEmpty())
        parts << QStringLiteral("dropped=") + cli.dropped.join(u'|');
    if (!cli.home.isEmpty())
        parts << QStringLiteral("home=") + cli.home;
    if (!cli.screenshot.isEmpty())
        parts << QStringLiteral("screenshot=") + cli.screenshot;
    return parts.join(u' ');
}

} // namespace

class tst_CommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QList<QByteArray>>("arguments");
        QTest::addColumn<QString>("workingFolder");
        QTest::addColumn<QString>("expected");

        // The expected folder for bytes that are not valid UTF-8 comes from the same
        // FileName::decode. The rows then compare against its result instead of spelling out how
        // such a byte is represented.
        const QString escaped = FileName::decode(QByteArray("/work/here/caf\xe9"));

        QTest::newRow("no arguments keep the saved folder, page and mode")
            << QList<QByteArray>{} << kWorking << "start";
        QTest::newRow("a folder opens in folder mode")
            << QList<QByteArray>{"/work/here/photos"} << kWorking
            << "start folder-mode folder=/work/here/photos";
        // kDisk marks a.jpg as a File, so its parent folder is the one opened.
        QTest::newRow("a file opens its folder")
            << QList<QByteArray>{"/work/here/photos/a.jpg"} << kWorking
            << "start folder-mode folder=/work/here/photos";
        QTest::newRow("a missing folder is kept")
            << QList<QByteArray>{"/work/gone/deeper"} << kWorking
            << "start folder-mode folder=/work/gone/deeper";
        // The trailing slash is dropped when the relative path is joined to the working folder.
        QTest::newRow("a relative path is taken from the working folder")
            << QList<QByteArray>{"photos/"} << kWorking
            << "start folder-mode folder=/work/here/photos";
        QTest::newRow("a relative file opens its folder")
            << QList<QByteArray>{"./notes.txt"} << kWorking
            << "start folder-mode folder=/work/here";
        QTest::newRow("only the first of several paths opens")
            << QList<QByteArray>{"photos", "/tmp"} << kWorking
            << "start folder-mode folder=/work/here/photos";
        QTest::newRow("bytes that are not UTF-8 survive")
            << QList<QByteArray>{"caf\xe9"} << kWorking << "start folder-mode folder=" + escaped;
        // The %E9 escape decodes to a raw byte, which gives the same folder as the plain-bytes row
        // above.
        QTest::newRow("a file URI is percent-decoded as bytes")
            << QList<QByteArray>{"file:///work/here/caf%E9"} << kWorking
            << "start folder-mode folder=" + escaped;
        QTest::newRow("a file URI keeps an escaped space")
            << QList<QByteArray>{"file:///work/my%20files"} << kWorking
            << "start folder-mode folder=/work/my files";
        // The scheme is matched in any case and the host localhost is accepted. Because the path
        // is a File in kDisk, its folder opens.
        QTest::newRow("a file URI may name localhost")
            << QList<QByteArray>{"FILE://localhost/work/here/photos/a.jpg"} << kWorking
            << "start folder-mode folder=/work/here/photos";
        QTest::newRow("a file URI with one slash")
            << QList<QByteArray>{"file:/tmp"} << kWorking << "start folder-mode folder=/tmp";
        // The fragment after the unescaped "#" is cut off, while the escaped %23 stays in the name
        // as "#".
        QTest::newRow("a file URI's fragment is no part of the name")
            << QList<QByteArray>{"file:///tmp/a%23b#frag"} << kWorking
            << "start folder-mode folder=/tmp/a#b";
        QTest::newRow("a remote file URI is refused")
            << QList<QByteArray>{"file://server/share"} << kWorking << "error";
        QTest::newRow("a URI of another scheme is refused")
            << QList<QByteArray>{"sftp://server/home/u"} << kWorking << "error";
        QTest::newRow("a name with a colon stays a path")
            << QList<QByteArray>{"a:b"} << kWorking << "start folder-mode folder=/work/here/a:b";
        QTest::newRow("a broken percent escape is refused")
            << QList<QByteArray>{"file:///tmp/%E"} << kWorking << "error";
        QTest::newRow("an escaped NUL is refused")
            << QList<QByteArray>{"file:///tmp/a%00b"} << kWorking << "error";
        // A path that kDisk holds, such as /tmp or /Attribute, stays a path even where its name
        // could be read as a switch.
        QTest::newRow("/tmp is a folder, not a switch")
            << QList<QByteArray>{"/tmp"} << kWorking << "start folder-mode folder=/tmp";
        QTest::newRow("a page name that exists on disk is a path")
            << QList<QByteArray>{"/Attribute"} << kWorking << "start folder-mode folder=/Attribute";
        // With a second slash the argument is a path. The trailing slash is removed, and the
        // missing folder is kept.
        QTest::newRow("a second slash makes a path")
            << QList<QByteArray>{"/Rename/"} << kWorking << "start folder-mode folder=/Rename";
        QTest::newRow("-NumberedObject selects its page")
            << QList<QByteArray>{"-NumberedObject"} << kWorking << "start page=NumberedObject";
        QTest::newRow("/NumberedObject selects its page")
            << QList<QByteArray>{"/NumberedObject"} << kWorking << "start page=NumberedObject";
        // Page names are matched case-sensitively. An unmatched name is kept as switch text and
        // selects no page.
        QTest::newRow("/rename in the wrong case names no page")
            << QList<QByteArray>{"/rename"} << kWorking << "start switch=rename";
        // A known page switch together with paths selects file mode and hands every path over as a
        // dropped file. A File's path is not replaced by its folder here.
        QTest::newRow("/Rename with two files hands them over in file mode")
            << QList<QByteArray>{"/Rename", "photos/a.jpg", "/work/here/notes.txt"} << kWorking
            << "start page=Rename file-mode "
               "dropped=/work/here/photos/a.jpg|/work/here/notes.txt";
        QTest::newRow("a switch after the paths counts as well")
            << QList<QByteArray>{"notes.txt", "-TagRename"} << kWorking
            << "start page=TagRename file-mode dropped=/work/here/notes.txt";
        // An unknown switch still gives file mode, but it drops nothing.
        QTest::newRow("an unknown switch with paths still means file mode")
            << QList<QByteArray>{"-Nothing", "notes.txt"} << kWorking
            << "start switch=Nothing file-mode";
        // "/Attribute/x" is missing from kDisk but has a second slash, so it is a path. The later
        // -Attribute replaces the earlier -Rename.
        QTest::newRow("the last switch wins")
            << QList<QByteArray>{"-Rename", "/Attribute/x", "-Attribute"} << kWorking
            << "start page=Attribute file-mode dropped=/Attribute/x";
        // A later unknown switch clears the page chosen before it.
        QTest::newRow("a later unknown switch drops the page")
            << QList<QByteArray>{"-Rename", "-rename"} << kWorking << "start switch=rename";
        // After "--" every argument is a path, and only the first of them opens. That is why
        // "/NumberedObject" selects no page here.
        QTest::newRow("-- ends the switches")
            << QList<QByteArray>{"--", "-Rename", "/NumberedObject"} << kWorking
            << "start folder-mode folder=/work/here/-Rename";
        // A relative --home value is resolved against the working folder, as paths are.
        QTest::newRow("--home takes the next argument")
            << QList<QByteArray>{"--home", "conf"} << kWorking << "start home=/work/here/conf";
        QTest::newRow("--home= takes its value")
            << QList<QByteArray>{"--home=/etc/vx"} << kWorking << "start home=/etc/vx";
        QTest::newRow("--home takes a value that looks like a switch")
            << QList<QByteArray>{"--home", "-Rename"} << kWorking
            << "start home=/work/here/-Rename";
        QTest::newRow("--home without a folder is refused")
            << QList<QByteArray>{"--home"} << kWorking << "error";
        QTest::newRow("--home= with nothing is refused")
            << QList<QByteArray>{"--home="} << kWorking << "error";
        QTest::newRow("--screenshot with paths")
            << QList<QByteArray>{"--screenshot", "shot.png", "photos"} << kWorking
            << "start folder-mode folder=/work/here/photos screenshot=/work/here/shot.png";
        QTest::newRow("--help") << QList<QByteArray>{"photos", "--help"} << kWorking << "help";
        QTest::newRow("--version") << QList<QByteArray>{"--version"} << kWorking << "version";
        QTest::newRow("--help with a value is refused")
            << QList<QByteArray>{"--help=yes"} << kWorking << "error";
        QTest::newRow("an unknown option is refused")
            << QList<QByteArray>{"--verbose"} << kWorking << "error";
        QTest::newRow("an option after -- is a path")
            << QList<QByteArray>{"--", "--help"} << kWorking
            << "start folder-mode folder=/work/here/--help";
        // /setting needs exactly two values, each 0 or 1. The rows below refuse one value and a
        // value of "yes".
        QTest::newRow("/setting with two values")
            << QList<QByteArray>{"/setting", "1", "0"} << kWorking << "setting 1 0";
        // --home before /setting does not count as a path, so /setting still takes effect.
        QTest::newRow("/setting after --home")
            << QList<QByteArray>{"--home", "/h", "/setting", "0", "1"} << kWorking << "setting 0 1";
        QTest::newRow("/setting with one value is refused")
            << QList<QByteArray>{"/setting", "1"} << kWorking << "error";
        QTest::newRow("/setting with a value other than 0 or 1 is refused")
            << QList<QByteArray>{"/setting", "1", "yes"} << kWorking << "error";
        // After a path, /setting is only an unknown switch, and "1" and "0" become paths. The
        // result is file mode with nothing dropped.
        QTest::newRow("/setting after a path is only a switch")
            << QList<QByteArray>{"photos", "/setting", "1", "0"} << kWorking
            << "start switch=setting file-mode";
        // With no working folder a relative path cannot be resolved and the parse fails. An
        // absolute one, as in the next row, still works.
        QTest::newRow("a relative path without a working folder is refused")
            << QList<QByteArray>{"photos"} << QString() << "error";
        QTest::newRow("an absolute path needs no working folder")
            << QList<QByteArray>{"/tmp"} << QString() << "start folder-mode folder=/tmp";
        QTest::newRow("an empty argument is refused")
            << QList<QByteArray>{""} << kWorking << "error";
    }

    void parse()
    {
        QFETCH(QList<QByteArray>, arguments);
        QFETCH(QString, workingFolder);
        QFETCH(QString, expected);
        const CVexmoorCLI cli = CVexmoorCLI::parse(arguments, workingFolder, &kindOf);
        // When a row expects an error, the parser must also give an error text.
        QCOMPARE(describe(cli), expected);
        if (cli.action == CVexmoorCLI::Action::Error)
            QVERIFY(!cli.error.isEmpty());
    }

    // paths holds every path argument in order, with the file URI decoded and the unknown switch
    // left out. firstPath is the first of them. dropped stays empty because no known page was
    // chosen.
    void pathsKeepEveryArgumentInOrder()
    {
        const CVexmoorCLI cli =
            CVexmoorCLI::parse({"-Nothing", "b", "file:///a", "c"}, kWorking, &kindOf);
        QCOMPARE(cli.paths, QStringList({"/work/here/b", "/a", "/work/here/c"}));
        QCOMPARE(cli.firstPath, QString("/work/here/b"));
        QVERIFY(cli.dropped.isEmpty());
    }

    // Every page is a task of the desktop entry, and its command line selects that page.
    void desktopActionsSelectTheirPages()
    {
        // A small reader of the desktop entry in the source tree. It records each group's Exec=
        // line and the Actions= list of the main group.
        QFile file(QStringLiteral(VEXMOOR_SOURCE_DIR "/data/vexmoor.desktop"));
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        QHash<QString, QString> execOfGroup;
        QString group;
        QStringList actions;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            // The group name is the header line without its brackets.
            if (line.startsWith(u'['))
                group = line.mid(1, line.size() - 2);
            else if (line.startsWith(u"Exec="))
                execOfGroup.insert(group, line.mid(5));
            else if (group == u"Desktop Entry" && line.startsWith(u"Actions="))
                actions = line.mid(8).split(u';', Qt::SkipEmptyParts);
        }
        // The main entry passes its files with %F.
        QCOMPARE(execOfGroup.value(QStringLiteral("Desktop Entry")), QString("vexmoor %F"));
        // There must be one action per page, in page-index order, each named with pageName.
        QCOMPARE(actions.size(), int(CVexmoorCLI::PageCount));
        for (int page = 0; page < CVexmoorCLI::PageCount; ++page) {
            const QString name = CVexmoorCLI::pageName(page);
            QCOMPARE(actions.at(page), name);
            // The action's Exec line is split on spaces. The arguments after the program name are
            // parsed with the fake disk and must select that same page.
            const QStringList exec =
                execOfGroup.value(QStringLiteral("Desktop Action ") + name).split(u' ');
            QCOMPARE(exec.value(0), QString("vexmoor"));
            QList<QByteArray> arguments;
            for (const QString &argument : exec.mid(1))
                arguments.append(argument.toUtf8());
            const CVexmoorCLI cli = CVexmoorCLI::parse(arguments, kWorking, &kindOf);
            QCOMPARE(cli.page, page);
        }
    }

    void programExitsWithoutWindow_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");
        // The output column is a substring of standard output and standard error together. An
        // empty one, as in the setting row, matches any text.
        QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: vexmoor";
        QTest::newRow("version") << QStringList{"--version"} << 0 << "vexmoor ";
        QTest::newRow("unknown option is a usage error")
            << QStringList{"--bogus"} << 2 << "unknown option '--bogus'";
        QTest::newRow("a missing option value is a usage error")
            << QStringList{"--screenshot"} << 2 << "--screenshot needs a file";
        // Removing an entry that is not there changes nothing (tests/e2e/setting_mode.sh
        // checks what /setting writes).
        QTest::newRow("setting opens no window") << QStringList{"/setting", "0", "0"} << 0 << "";
    }

    // None of these may wait for a display: the process must end by itself.
    void programExitsWithoutWindow()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        const QString program = QStringLiteral(VEXMOOR_BIN_DIR "/vexmoor");
        QVERIFY2(QFile::exists(program), "build the vexmoor target first");
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        // Whatever /setting might touch stays in here, also when the test runs as root.
        QTemporaryDir places;
        environment.insert(QStringLiteral("VEXMOOR_SYSTEM_DATA_HOME"), places.filePath("system"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), places.filePath("data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), places.filePath("config"));
        environment.insert(QStringLiteral("VEXMOOR_HOME"), places.filePath("home"));
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), exitCode);
        const QString printed = QString::fromUtf8(process.readAllStandardOutput()) +
                                QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(printed.contains(output), qPrintable(printed));
    }

    // The folder of one start is where the next start without a path begins.
    void folderIsKeptForTheNextStart()
    {
        // Runs the program twice with the offscreen platform and a temporary --home. A run counts
        // as good only when it ends within 60 s with exit code 0.
        QTemporaryDir home;
        QTemporaryDir folder;
        const QString program = QStringLiteral(VEXMOOR_BIN_DIR "/vexmoor");
        QVERIFY2(QFile::exists(program), "build the vexmoor target first");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const auto run = [&](const QStringList &arguments) {
            QProcess process;
            process.setProcessEnvironment(environment);
            process.start(program, QStringList{"--home", home.path(), "--screenshot",
                                               home.filePath("shot.png")} +
                                       arguments);
            return process.waitForFinished(60000) && process.exitCode() == 0;
        };
        QVERIFY(run({folder.path()}));
        // The settings cache is cleared before the file is read, so the values the child process
        // wrote are read again from disk.
        CIniFile::clearCache();
        CIniFile settings(home.filePath("Vexmoor.ini"));
        QCOMPARE(settings.GetString(QStringLiteral("Vexmoor"), QStringLiteral("CurrentFolder")),
                 folder.path());
        // A saved file stands for its folder once it is opened: that shows the start read it.
        QFile file(folder.filePath("file.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // A file path is stored as CurrentFolder. A start without arguments must open the file's
        // folder and save that folder back, which the final comparison checks.
        QVERIFY(settings.WriteString(QStringLiteral("Vexmoor"), QStringLiteral("CurrentFolder"),
                                     file.fileName()));
        QVERIFY(run({}));
        CIniFile::clearCache();
        QCOMPARE(settings.GetString(QStringLiteral("Vexmoor"), QStringLiteral("CurrentFolder")),
                 folder.path());
    }

    // Checks kindOnDisk on the real file system: the root is a folder, the source tree's
    // CMakeLists.txt is a file, and a made-up path is missing.
    void realDiskTellsFoldersFromFiles()
    {
        QCOMPARE(CVexmoorCLI::kindOnDisk(QStringLiteral("/")), Kind::Folder);
        QCOMPARE(CVexmoorCLI::kindOnDisk(QStringLiteral(VEXMOOR_SOURCE_DIR "/CMakeLists.txt")),
                 Kind::File);
        QCOMPARE(CVexmoorCLI::kindOnDisk(QStringLiteral("/no/such/folder/here")), Kind::Missing);
    }
};

QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
