/*
 * Tests ShellIntegration, which installs desktop integration files for a program: a folder
 * context-menu entry with its executable service-menu and script files, and a set of send-to files
 * for each page. A Fixture gives every test a temporary data home, a path for mimeapps.list, and a
 * program whose path holds a space, a dollar sign, quotes and a percent sign. It also supplies a
 * runTool callback that records each external command instead of running it. The tests install the
 * files, check what was written, run desktop-file-validate and sh -n on it, and remove the files
 * again. FakeLexal implements LexalRegistration for the /setting test.
 */
#include "core/platform/shellintegration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares like an empty
// one.
QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first. QVERIFY in a void helper only returns from the helper, so the
// calling test goes on after a failure here.
void write(const QString &path, const QByteArray &bytes, bool executable = false)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    if (executable)
        QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
}

// desktop-file-validate's complaints about a file, or empty.
QString validate(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("desktop-file-validate"), {path});
    // Waits ten seconds at most; if the tool is missing or hangs, the returned message is not
    // empty and the comparison with an empty string fails.
    if (!process.waitForFinished(10000))
        return QStringLiteral("desktop-file-validate did not run");
    const QString out =
        QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    // Warnings alone pass; a non-zero exit code or any "error:" in the output returns the whole
    // output as the failure text.
    return process.exitCode() == 0 && !out.contains(QStringLiteral("error:")) ? QString() : out;
}

} // namespace

// Reports whatever on holds and counts calls to setRegistered; every call fails with ENOENT.
class FakeLexal : public LexalRegistration
{
public:
    bool on = false;
    int calls = 0;
    bool registered() const override { return on; }
    Result<void> setRegistered(bool) override
    {
        ++calls;
        return Error{ENOENT, QStringLiteral("Lexal library not installed")};
    }
};

class tst_ShellIntegration : public QObject
{
    Q_OBJECT

private:
    struct Fixture
    {
        QTemporaryDir dir;
        QString program;
        QString opener = QStringLiteral("org.example.Files.desktop");
        QStringList calls;
        ShellIntegration::Environment env;

        Fixture()
        {
            // The space, dollar sign, double quotes and percent sign in this path force every
            // written Exec line to quote and escape it.
            program = dir.filePath("my bin/vex$moor \"100%\"/vexmoor");
            write(program, "#!/bin/sh\n", true);
            env.dataHome = dir.filePath("data");
            env.mimeAppsList = dir.filePath("config/mimeapps.list");
            env.program = program;
            // Each tool call is logged as one space-joined line; xdg-mime is answered with opener,
            // which the tests use as the current folder opener, and any other tool gets empty
            // text.
            env.runTool = [this](const QStringList &argv) {
                calls.append(argv.join(u' '));
                return argv.first() == u"xdg-mime" ? opener : QString();
            };
        }
    };

private Q_SLOTS:
    void quoteExec_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << "/usr/bin/vexmoor"
                               << "/usr/bin/vexmoor";
        QTest::newRow("space") << "/a b/vexmoor"
                               << "\"/a b/vexmoor\"";
        QTest::newRow("dollar, quote, backquote, backslash") << "/a$\"`\\"
                                                             << "\"/a\\$\\\"\\`\\\\\"";
        // A % is doubled but does not by itself call for quotes.
        QTest::newRow("percent doubled") << "/100%"
                                         << "/100%%";
        // An empty argument becomes a pair of quotes, so it still counts as one argument.
        QTest::newRow("empty") << ""
                               << "\"\"";
    }

    void quoteExec()
    {
        QFETCH(QString, argument);
        QFETCH(QString, quoted);
        QCOMPARE(ShellIntegration::quoteExecArgument(argument), quoted);
    }

    void folderMenuEntries()
    {
        Fixture f;
        ShellIntegration shell(f.env);
        // A fresh data home has nothing installed.
        QVERIFY(!shell.folderMenuInstalled());
        const Result<void> ok = shell.installFolderMenu();
        QVERIFY2(ok, qPrintable(ok ? QString() : ok.error().message));
        QVERIFY(shell.folderMenuInstalled());
        const QStringList files = shell.folderMenuFiles();
        const QByteArray entry = read(files[0]);
        QVERIFY(entry.contains("MimeType=inode/directory;\n"));
        QVERIFY(entry.contains("NoDisplay=true\n"));
        // The expected Exec value is escaped twice: quoteExecArgument turns $ into \$, and the
        // entry's string escaping then doubles that backslash, so the file holds \\$. The %
        // becomes %%, and %f passes the folder.
        QVERIFY(entry.contains("Exec=\"" + f.dir.path().toUtf8() +
                               "/my bin/vex\\\\$moor \\\\\"100%%\\\\\"/vexmoor\" %f\n"));
        QCOMPARE(validate(files[0]), QString());
        QVERIFY(QFileInfo(files[1]).isExecutable()); // KIO runs only executable service menus
        QVERIFY(QFileInfo(files[2]).isExecutable());
        // The data home's applications folder is refreshed with update-desktop-database, as logged
        // by runTool.
        QVERIFY(f.calls.contains("update-desktop-database " + f.env.dataHome + "/applications"));
        // The folder opener in use is pinned before the entry could take its place.
        QVERIFY(
            read(f.env.mimeAppsList)
                .contains("[Default Applications]\ninode/directory=org.example.Files.desktop;"));
        // The Nautilus script runs the program with the folder.
        QProcess sh;
        // sh -n only parses the script, so this checks its syntax without running the program.
        sh.start("sh", {"-n", files[2]});
        QVERIFY(sh.waitForFinished());
        QCOMPARE(sh.exitCode(), 0);

        // Removal deletes every file that folderMenuFiles names.
        QVERIFY(shell.removeFolderMenu());
        for (const QString &file : files)
            QVERIFY(!QFileInfo::exists(file));
        QVERIFY(!shell.folderMenuInstalled());
    }

    void pinKeepsTheUsersChoice_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QByteArray>("after");
        // A default already set for inode/directory is kept, even though xdg-mime reports another
        // opener.
        QTest::newRow("a chosen default stays")
            << QByteArray("[Default Applications]\ninode/directory=mine.desktop;\n")
            << "other.desktop"
            << QByteArray("[Default Applications]\ninode/directory=mine.desktop;\n");
        // With no default set, the reported opener is appended to [Default Applications], and the
        // lines of the other sections are kept byte for byte.
        QTest::newRow("added to the defaults, other sections kept")
            << QByteArray("[Added Associations]\ntext/plain=a.desktop;\n[Default Applications]\n"
                          "text/plain=b.desktop;\n")
            << "files.desktop"
            << QByteArray("[Added Associations]\ntext/plain=a.desktop;\n[Default Applications]\n"
                          "text/plain=b.desktop;\ninode/directory=files.desktop;\n");
        // When xdg-mime returns empty text there is nothing to pin, and mimeapps.list stays as it
        // was.
        QTest::newRow("no opener known: the file is not touched")
            << QByteArray("[Added Associations]\n") << "" << QByteArray("[Added Associations]\n");
    }

    void pinKeepsTheUsersChoice()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, opener);
        QFETCH(QByteArray, after);
        Fixture f;
        f.opener = opener;
        write(f.env.mimeAppsList, before);
        // Installing must succeed in every row, whether or not the opener was pinned.
        QVERIFY(ShellIntegration(f.env).installFolderMenu());
        QCOMPARE(read(f.env.mimeAppsList), after);
    }

    void sendToEntries_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("Rename") << int(ShellIntegration::Page::Rename) << QByteArray("Rename");
        QTest::newRow("TagRename")
            << int(ShellIntegration::Page::TagRename) << QByteArray("TagRename");
        QTest::newRow("Attribute")
            << int(ShellIntegration::Page::Attribute) << QByteArray("Attribute");
    }

    void sendToEntries()
    {
        QFETCH(int, page);
        QFETCH(QByteArray, name);
        Fixture f;
        ShellIntegration shell(f.env);
        const auto p = ShellIntegration::Page(page);
        QVERIFY(shell.installSendTo(p));
        const QStringList files = shell.sendToFiles(p);
        // The first file of a page is the Thunar send-to entry, named after the page in lower
        // case.
        QCOMPARE(files[0],
                 f.env.dataHome + "/Thunar/sendto/vexmoor-" + name.toLower() + ".desktop");
        const QByteArray entry = read(files[0]);
        QVERIFY(entry.contains("Name=Vexmoor (" + name + ")\n"));
        // The Exec line ends with the quoted program, the page switch such as /Rename, and %F for
        // the selected files.
        QVERIFY(entry.contains("\" /" + name + " %F\n"));
        QCOMPARE(validate(files[0]), QString());
        // Installing one page must leave every other page uninstalled.
        for (ShellIntegration::Page other : ShellIntegration::kPages)
            QCOMPARE(shell.sendToInstalled(other), other == p);
        QVERIFY(shell.removeSendTo(p));
        QVERIFY(!shell.sendToInstalled(p));
        // After removal, the second and third files of the page are gone as well.
        QVERIFY(!QFileInfo::exists(files[1]) && !QFileInfo::exists(files[2]));
    }

    // Files of the same name that are not ours are never replaced or removed.
    void othersFilesAreLeftAlone()
    {
        Fixture f;
        ShellIntegration shell(f.env);
        // The third send-to file of Rename is written by hand with other content before
        // installing.
        const QString theirs = shell.sendToFiles(ShellIntegration::Page::Rename)[2];
        write(theirs, "#!/bin/sh\necho theirs\n", true);
        const Result<void> installed = shell.installSendTo(ShellIntegration::Page::Rename);
        // Installing fails, names the file in the way, and leaves its bytes unchanged.
        QVERIFY(!installed);
        QVERIFY(installed.error().message.contains(theirs));
        QCOMPARE(read(theirs), QByteArray("#!/bin/sh\necho theirs\n"));
        QVERIFY(!shell.sendToInstalled(ShellIntegration::Page::Rename)); // nothing half-written
        // Removing fails as well, and the file that is not ours stays in place.
        QVERIFY(!shell.removeSendTo(ShellIntegration::Page::Rename));
        QVERIFY(QFileInfo::exists(theirs));
    }

    void withoutTheProgramNothingIsWritten()
    {
        Fixture f;
        // The program path does not exist, so installing either kind of entry must fail.
        f.env.program = f.dir.filePath("absent/vexmoor");
        ShellIntegration shell(f.env);
        const Result<void> ok = shell.installFolderMenu();
        QVERIFY(!ok);
        QVERIFY(ok.error().message.contains(f.env.program));
        QVERIFY(!shell.installSendTo(ShellIntegration::Page::Attribute));
        // Neither the data folder nor mimeapps.list is created when installing fails.
        QVERIFY(!QFileInfo::exists(f.env.dataHome));
        QVERIFY(!QFileInfo::exists(f.env.mimeAppsList));
    }

    // "/setting a b": the folder menu first, then Lexal, whose failure is reported.
    void settingMode_data()
    {
        QTest::addColumn<bool>("menu");
        QTest::addColumn<bool>("lexal");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("lexalCalls");
        // In these two rows the requested Lexal state equals the one registered() reports, so
        // setRegistered is not called, and the folder menu follows menu.
        QTest::newRow("menu on, Lexal as it is") << true << false << true << 0;
        QTest::newRow("menu off, Lexal as it is") << false << false << true << 0;
        // Asking to turn Lexal on calls setRegistered once and its error becomes the result; the
        // folder menu, handled first, is still installed.
        QTest::newRow("Lexal asked for but not installed") << true << true << false << 1;
    }

    void settingMode()
    {
        QFETCH(bool, menu);
        QFETCH(bool, lexal);
        QFETCH(bool, ok);
        QFETCH(int, lexalCalls);
        Fixture f;
        ShellIntegration shell(f.env);
        FakeLexal registration;
        const Result<void> done = applySettingMode(menu, lexal, registration, shell);
        QCOMPARE(done.has_value(), ok);
        if (!ok)
            QCOMPARE(done.error().message, QString("Lexal library not installed"));
        QCOMPARE(shell.folderMenuInstalled(), menu);
        QCOMPARE(registration.calls, lexalCalls);
    }

    void aFileInPlaceOfTheDataFolderFails()
    {
        Fixture f;
        // A plain file takes the place of dataHome, so folders cannot be created under it, and the
        // error must name that path.
        write(f.env.dataHome, "not a folder");
        ShellIntegration shell(f.env);
        const Result<void> ok = shell.installSendTo(ShellIntegration::Page::Rename);
        QVERIFY(!ok);
        QVERIFY(ok.error().message.contains(f.env.dataHome));
    }
};

QTEST_GUILESS_MAIN(tst_ShellIntegration)
#include "tst_shellintegration.moc"
