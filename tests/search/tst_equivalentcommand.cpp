/*
 * Checks EquivalentCommand, which turns the settings of a CRenamePage into a vexmoor-cli command
 * line, or into a nonzero reason when no line can express them. Each test builds a scratch folder
 * of awkward names with raw POSIX calls and sets up a synchronous page. It then asks for a preview
 * or rename line, runs that line through bash with the built CLI first on PATH, and compares the
 * CLI's output or the files on disk with what the page shows. shellQuote is checked on its own
 * text and by round trips through bash. initTestCase runs first, pointing the app home at a
 * temporary folder and finding the CLI binary.
 */
#include "search/equivalentcommand.h"

#include "core/filename.h"
#include "core/folders.h"
#include "engine/execution.h"
#include "engine/previewline.h"
#include "search/renamepage.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates an empty file from raw bytes so that names that are not UTF-8 reach the disk unchanged;
// O_EXCL makes the call, and with it the test, fail if the name already exists.
void createFile(const QString &path)
{
    const int fd = ::open(FileName::encode(path).constData(), O_CREAT | O_WRONLY | O_EXCL, 0644);
    // The failure message is the encoded path, so the offending name shows in the log.
    QVERIFY2(fd >= 0, FileName::encode(path).constData());
    ::close(fd);
}

void createFolder(const QString &path)
{
    // mkdir works on the encoded bytes and fails if the folder already exists.
    QVERIFY(::mkdir(FileName::encode(path).constData(), 0755) == 0);
}

/// A name that is not UTF-8 on disk: "caf" and the Latin-1 byte of an e with an acute accent.
QString latin1Name()
{
    // The lone byte has to come back from encode as it went in, since the shellQuote rows expect
    // it as \xe9.
    return FileName::decode(QByteArray("caf\xe9.txt"));
}

// Reads the entries by readdir and decodes each name from bytes, so names that are not UTF-8
// compare with those the page holds; an unopenable folder gives an empty list, and sorting lets
// lists compare whatever the listing order.
QStringList namesOnDisk(const QString &folder)
{
    QStringList names;
    DIR *stream = ::opendir(FileName::encode(folder).constData());
    if (!stream)
        return names;
    while (const dirent *entry = ::readdir(stream)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << FileName::decode(name);
    }
    ::closedir(stream);
    names.sort();
    return names;
}

/// A temporary folder that goes with its names that are not UTF-8, which QDir cannot remove.
struct Scratch
{
    QTemporaryDir dir;
    // rm -rf removes by bytes and runs in the destructor body, before the dir member itself is
    // destroyed.
    ~Scratch() { QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), dir.path()}); }
    bool isValid() const { return dir.isValid(); }
    QString filePath(const QString &name) const { return dir.filePath(name); }
};

using Setup = std::function<void(CRenamePage &page, const QString &folder,
                                 EquivalentCommand::Context &context)>;

// Tests call rule and the other setters first, so the reload lists the folder under the settings
// already in place.
void listFolder(CRenamePage &page, const QString &folder)
{
    page.setTargetMode(CRenameBase::TargetMode::Folder);
    page.setCurrentFolder(folder);
    page.Reload(true);
}

void rule(CRenamePage &page, int method, const QString &search, const QString &replace)
{
    page.setMethod(method);
    page.setSearchText(search);
    page.setReplaceText(replace);
}

} // namespace

// Lets Setup lambdas be stored in a QTest data column and read back with QFETCH.
Q_DECLARE_METATYPE(Setup)

class tst_EquivalentCommand : public QObject
{
    Q_OBJECT

private:
    // Temporary home for the app's settings, kept for the whole test case.
    QTemporaryDir m_home;
    // Folder of the built vexmoor-cli, which run puts first on PATH.
    QString m_cli;

    /// A folder with awkward names: blanks, a quote, a name that is not UTF-8, a subfolder.
    QString makeFixture(Scratch &dir)
    {
        // The folder name holds a blank and a single quote, so every generated line has to quote
        // it.
        const QString folder = dir.filePath(QStringLiteral("it's a folder"));
        createFolder(folder);
        // The names cover blanks, an upper-case extension, numbers, a leading dash that could pass
        // for an option, and the Latin-1 name.
        for (const QString &name : {QStringLiteral("alpha.txt"), QStringLiteral("Beta 2.JPG"),
                                    QStringLiteral("gamma 10.txt"), QStringLiteral("-dash.txt"),
                                    QStringLiteral("file9.txt"), latin1Name()})
            createFile(folder + u'/' + name);
        // A subfolder with a file inside, for the rows that target folders or recurse.
        createFolder(folder + QStringLiteral("/sub dir"));
        createFile(folder + QStringLiteral("/sub dir/inner.txt"));
        return folder;
    }

    /// The rows of the page as `preview --format tsv` writes them.
    static QByteArray pageRows(CRenamePage &page)
    {
        // The page's rows in order, each written by previewTsvLine, give the bytes that preview
        // --format tsv must print.
        QByteArray rows;
        for (int row = 0; row < page.rowCount(); ++row)
            rows += previewTsvLine(page, row);
        return rows;
    }

    /// Runs a generated line through bash with the built CLI first on PATH.
    QByteArray run(const QString &line, const QString &extra, int *exitCode = nullptr)
    {
        // The extra options go right after the first verb found, so they land among that verb's
        // options; for example "vexmoor-cli preview 'x'" becomes "vexmoor-cli preview --format tsv
        // 'x'".
        QString command = line;
        const QString verb = line.contains(QStringLiteral(" preview "))
                                 ? QStringLiteral(" preview ")
                                 : QStringLiteral(" rename ");
        command.replace(command.indexOf(verb), verb.size(), verb + extra + u' ');
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Putting the build folder first makes the bare vexmoor-cli in the line resolve to the
        // freshly built binary.
        environment.insert(QStringLiteral("PATH"),
                           m_cli + u':' + environment.value(QStringLiteral("PATH")));
        // NO_COLOR keeps colour escape sequences out of output that is compared byte for byte.
        environment.insert(QStringLiteral("NO_COLOR"), QStringLiteral("1"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("bash"), {QStringLiteral("-c"), command});
        // Closing stdin gives the CLI end of input at once instead of a read that would wait.
        process.closeWriteChannel();
        // After 60 seconds only a warning is given; the exit code and output read below are
        // whatever the process has left.
        if (!process.waitForFinished(60000))
            qWarning("the CLI did not end");
        if (exitCode)
            *exitCode = process.exitCode();
        // Anything on stderr is logged with its command but does not by itself fail the test.
        const QByteArray errors = process.readAllStandardError();
        if (!errors.isEmpty())
            qWarning("%s: %s", qPrintable(command), errors.constData());
        return process.readAllStandardOutput();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode sends QStandardPaths locations to test folders, away from the user's own
        // settings.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_home.isValid());
        Folders::setHome(m_home.path());
        // VEXMOOR_BIN_DIR is a compile-time definition naming the folder of the built CLI.
        m_cli = QStringLiteral(VEXMOOR_BIN_DIR);
        QVERIFY2(QFileInfo::exists(m_cli + QStringLiteral("/vexmoor-cli")),
                 "vexmoor-cli is built beside the tests");
    }

    void shellQuote_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain word stays bare") << "alpha.txt"
                                               << "alpha.txt";
        // An empty argument must still be one word, so it becomes ''.
        QTest::newRow("empty text is two quotes") << ""
                                                  << "''";
        QTest::newRow("blank needs quotes") << "a b"
                                            << "'a b'";
        // Nothing escapes inside single quotes, so a quote ends the run, \' adds a literal one and
        // a new run starts: it's becomes 'it'\''s'.
        QTest::newRow("single quote is closed and escaped") << "it's"
                                                            << "'it'\\''s'";
        QTest::newRow("dollar and backslash stay literal") << "$HOME\\1"
                                                           << "'$HOME\\1'";
        QTest::newRow("tilde at the start is not expanded") << "~x"
                                                            << "'~x'";
        // A line break is written as the escape \x0a inside $'...' instead of raw.
        QTest::newRow("line break as an escape") << "a\nb"
                                                 << "$'a\\x0ab'";
        // A byte that is not UTF-8 goes through $'...' as a hex escape.
        QTest::newRow("byte that is not UTF-8 as an escape") << latin1Name() << "$'caf\\xe9.txt'";
        // Inside $'...' a quote needs a backslash, so a quote then the byte 0xff gives $'\'\xff'.
        QTest::newRow("quote beside a bad byte")
            << FileName::decode(QByteArray("'\xff")) << "$'\\'\\xff'";
        // Valid non-ASCII characters stay as text and are quoted only for the blank.
        QTest::newRow("wide characters stay as they are")
            << QStringLiteral("日本 語") << "'日本 語'";
    }

    void shellQuote()
    {
        QFETCH(QString, argument);
        QFETCH(QString, quoted);
        QCOMPARE(EquivalentCommand::shellQuote(argument), quoted);
    }

    // Every quoted argument comes back from the shell as the same bytes.
    void shellQuoteRoundTrips()
    {
        // The arguments mix a tab, a line break, both quote kinds, $, backticks, backslashes and
        // the bytes 0x80 and 0x7f.
        const QStringList arguments{latin1Name(), QStringLiteral("a\tb\nc"),
                                    QStringLiteral("it's \"quoted\" $x `y` \\z"),
                                    FileName::decode(QByteArray("\x80\x7f'\\"))};
        for (const QString &argument : arguments) {
            QProcess process;
            // printf %s prints its argument with no trailing line break, so stdout must equal the
            // encoded bytes exactly.
            process.start(QStringLiteral("bash"),
                          {QStringLiteral("-c"),
                           QStringLiteral("printf %s ") + EquivalentCommand::shellQuote(argument)});
            QVERIFY(process.waitForFinished(10000));
            QCOMPARE(process.readAllStandardOutput(), FileName::encode(argument));
        }
    }

    void previewListsWhatThePageShows_data()
    {
        QTest::addColumn<Setup>("setup");
        // Each row pairs a page setup with text the generated preview line must contain.
        QTest::addColumn<QString>("options"); // what the line must hold

        // "preview '" shows that the quoted folder comes straight after the verb with no option
        // before it.
        QTest::newRow("defaults need no option")
            << Setup([](CRenamePage &page, const QString &folder, EquivalentCommand::Context &) {
                   listFolder(page, folder);
               })
            << "preview '";
        QTest::newRow("wildcard with captures and numbering")
            << Setup([](CRenamePage &page, const QString &folder, EquivalentCommand::Context &) {
                   rule(page, CRenamePage::WildCard, QStringLiteral("*.txt"),
                        QStringLiteral("\\1_???.txt"));
                   CRenameBase::Settings s = page.settings();
                   s.numberingBase = 5;
                   s.numberingStep = 3;
                   page.setSettings(s);
                   listFolder(page, folder);
               })
            << "--search '*.txt' --replace '\\1_???.txt' --start 5 --step 3";
        // Only --method regexp is checked in the text; case sensitivity and complete match are
        // checked by the CLI printing the same rows.
        QTest::newRow("regular expression, case-sensitive, complete match")
            << Setup([](CRenamePage &page, const QString &folder, EquivalentCommand::Context &) {
                   rule(page, CRenamePage::RegExp, QStringLiteral("^([a-z]+) (\\d+)\\..*$"),
                        QStringLiteral("\\2-\\1"));
                   page.setCaseSensitive(true);
                   page.setViewOnlyCompleteMatch(true);
                   listFolder(page, folder);
               })
            << "--method regexp";
        QTest::newRow("letter translation")
            << Setup([](CRenamePage &page, const QString &folder, EquivalentCommand::Context &) {
                   rule(page, CRenamePage::CharTrans, QStringLiteral("a-z"), QStringLiteral("A-Z"));
                   listFolder(page, folder);
               })
            << "--method translate";
        // Folders become targets beside files, recursion goes two levels deep, and the filter
        // needs quotes for its semicolon.
        QTest::newRow("filter, subfolders and both kinds")
            << Setup([](CRenamePage &page, const QString &folder, EquivalentCommand::Context &) {
                   rule(page, CRenamePage::WildCard, QStringLiteral("*"), QStringLiteral("x_\\0"));
                   page.setTargetFoldersState(true);
                   page.setRecursion(true, 2);
                   page.setFilterText(QStringLiteral("txt;dir"));
                   listFolder(page, folder);
               })
            << "--filter 'txt;dir' --recursive --depth 2 --targets both";
        // Hexadecimal numbering from 250 with a descending name sort; the numbers in the output
        // tie each name to its place in that order.
        QTest::newRow("hexadecimal numbers by size, descending")
            << Setup([](CRenamePage &page, const QString &folder, EquivalentCommand::Context &) {
                   rule(page, CRenamePage::WildCard, QStringLiteral("*"), QStringLiteral("??_\\0"));
                   CRenameBase::Settings s = page.settings();
                   s.numberType = CRenameBase::NumberHexadecimal;
                   s.numberingBase = 250;
                   page.setSettings(s);
                   page.sortItems(CRenameBase::ColumnName, false);
                   listFolder(page, folder);
               })
            << "--number-type hex --sort name --descending";
        QTest::newRow("groups by extension restart the numbers")
            << Setup([](CRenamePage &page, const QString &folder, EquivalentCommand::Context &) {
                   rule(page, CRenamePage::WildCard, QStringLiteral("*"), QStringLiteral("?_\\0"));
                   page.SetGroupMode(CRenameBase::GroupExtension);
                   listFolder(page, folder);
               })
            << "--group extension";
        // The empty search still appears as '' so the CLI receives an empty argument.
        QTest::newRow("an empty search lists all and keeps the names")
            << Setup([](CRenamePage &page, const QString &folder, EquivalentCommand::Context &) {
                   rule(page, CRenamePage::WildCard, QString(), QStringLiteral("new"));
                   listFolder(page, folder);
               })
            << "--search '' --replace new";
        // In file mode the page lists no folder; the dropped paths also go into the context so the
        // line can name them after --files.
        QTest::newRow("dropped paths, one not UTF-8")
            << Setup([](CRenamePage &page, const QString &folder,
                        EquivalentCommand::Context &context) {
                   rule(page, CRenamePage::WildCard, QStringLiteral("*.*"),
                        QStringLiteral("\\U\\1\\E.\\2"));
                   page.setTargetMode(CRenameBase::TargetMode::File);
                   context.droppedPaths = QStringList{folder + u'/' + latin1Name(),
                                                      folder + QStringLiteral("/-dash.txt"),
                                                      folder + QStringLiteral("/Beta 2.JPG")};
                   page.addDroppedPaths(context.droppedPaths);
               })
            << "--files";
        // SetUseScript(true, false) makes the replace text a script expression, which the line
        // marks with --script-language vbscript.
        QTest::newRow("script step")
            << Setup([](CRenamePage &page, const QString &folder, EquivalentCommand::Context &) {
                   rule(page, CRenamePage::WildCard, QStringLiteral("*.txt"),
                        QStringLiteral("UCase(\"\\1\") & \".txt\""));
                   page.SetUseScript(true, false);
                   listFolder(page, folder);
               })
            << "--script-language vbscript";
    }

    void previewListsWhatThePageShows()
    {
        QFETCH(Setup, setup);
        QFETCH(QString, options);
        Scratch dir;
        QVERIFY(dir.isValid());
        const QString folder = makeFixture(dir);
        CRenamePage page;
        // Synchronous loading lets rowCount be read right after setup without waiting.
        page.setSynchronous(true);
        EquivalentCommand::Context context;
        // With a home in the context the line can point the CLI at the same settings as the page.
        context.home = m_home.path();
        setup(page, folder, context);
        // A setup that yields no rows would make the comparison empty and prove nothing.
        QVERIFY(page.rowCount() > 0);
        const QByteArray expected = pageRows(page);

        const EquivalentCommand::Line line = EquivalentCommand::preview(page, context);
        // Reason 0 means a line was built; a nonzero reason comes with empty text, as
        // whatTheCommandLineCannotSay checks.
        QCOMPARE(line.reason, 0);
        QVERIFY2(line.text.contains(options), qPrintable(line.text));
        // The CLI run on the same folder must print, byte for byte, the rows the page shows.
        QCOMPARE(run(line.text, QStringLiteral("--format tsv")), expected);
    }

    // The rename line renames on disk what the page shows as new names.
    void renameDoesWhatThePageShows()
    {
        Scratch dir;
        QVERIFY(dir.isValid());
        const QString folder = makeFixture(dir);
        CRenamePage page;
        page.setSynchronous(true);
        rule(page, CRenamePage::WildCard, QStringLiteral("*.txt"), QStringLiteral("??_\\1.text"));
        page.sortItems(CRenameBase::ColumnName, true);
        listFolder(page, folder);
        // Start from the disk, take out each row's old name and add its new one from newName; the
        // sort makes the order of rows irrelevant.
        QStringList expected = namesOnDisk(folder);
        for (int row = 0; row < page.rowCount(); ++row) {
            expected.removeOne(page.item(row)->m_strName);
            expected << page.newName(row);
        }
        expected.sort();

        // The context carries the test home; its other members are left zero, empty or false.
        const EquivalentCommand::Line line = EquivalentCommand::rename(
            page, EquivalentCommand::Context{m_home.path(), 0, {}, {}, false});
        QCOMPARE(line.reason, 0);
        int exitCode = -1;
        // The exit code must be 0 before the disk is compared with the expected names.
        run(line.text, QStringLiteral("--yes --quiet"), &exitCode);
        QCOMPARE(exitCode, 0);
        QCOMPARE(namesOnDisk(folder), expected);
    }

    void renameCopiesToTheDestination()
    {
        Scratch dir;
        QVERIFY(dir.isValid());
        const QString folder = makeFixture(dir);
        // The destination name holds a dollar sign, which the quoted line must keep literal.
        const QString destination = dir.filePath(QStringLiteral("to $there"));
        createFolder(destination);
        CRenamePage page;
        page.setSynchronous(true);
        rule(page, CRenamePage::WildCard, QStringLiteral("*.JPG"), QStringLiteral("copy.jpg"));
        CRenameBase::Settings s = page.settings();
        s.modeExec = int(OperationMode::Copy);
        page.setSettings(s);
        listFolder(page, folder);

        EquivalentCommand::Context context{m_home.path(), 0, {}, {}, false};
        // Copy mode without a destination cannot give a line, so rename reports
        // ReasonNoDestination.
        QCOMPARE(EquivalentCommand::rename(page, context).reason,
                 int(EquivalentCommand::ReasonNoDestination));
        context.destination = destination;
        const EquivalentCommand::Line line = EquivalentCommand::rename(page, context);
        QVERIFY2(line.text.contains(QStringLiteral("--mode copy --dest '")), qPrintable(line.text));
        int exitCode = -1;
        run(line.text, QStringLiteral("--yes --quiet"), &exitCode);
        QCOMPARE(exitCode, 0);
        // Only "Beta 2.JPG" matches *.JPG, so the destination holds a single copy.
        QCOMPARE(namesOnDisk(destination), QStringList{QStringLiteral("copy.jpg")});
    }

    void whatTheCommandLineCannotSay_data()
    {
        QTest::addColumn<Setup>("setup");
        // Number of selected rows put into the context; in these rows it changes only the rename
        // reason.
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("previewReason");
        QTest::addColumn<int>("renameReason");

        // A new name typed for row 0 has no option, so both lines give ReasonTypedNames.
        QTest::newRow("a typed name")
            << Setup([](CRenamePage &page, const QString &folder, EquivalentCommand::Context &) {
                   listFolder(page, folder);
                   QVERIFY(page.setTypedNewName(0, QStringLiteral("typed.txt")));
               })
            << 0 << int(EquivalentCommand::ReasonTypedNames)
            << int(EquivalentCommand::ReasonTypedNames);
        // A shuffled row order has no command-line equivalent either.
        QTest::newRow("a shuffled order")
            << Setup([](CRenamePage &page, const QString &folder, EquivalentCommand::Context &) {
                   listFolder(page, folder);
                   page.shuffle();
               })
            << 0 << int(EquivalentCommand::ReasonShuffle) << int(EquivalentCommand::ReasonShuffle);
        // Two dropped paths and one deleted row; droppedRowsDeleted tells the generator that the
        // dropped list no longer matches the rows.
        QTest::newRow("a row deleted from the dropped ones")
            << Setup([](CRenamePage &page, const QString &folder,
                        EquivalentCommand::Context &context) {
                   page.setTargetMode(CRenameBase::TargetMode::File);
                   context.droppedPaths = QStringList{folder + QStringLiteral("/alpha.txt"),
                                                      folder + QStringLiteral("/file9.txt")};
                   page.addDroppedPaths(context.droppedPaths);
                   QVERIFY(page.deleteRows({0}));
                   context.droppedRowsDeleted = true;
               })
            << 0 << int(EquivalentCommand::ReasonDeletedRows)
            << int(EquivalentCommand::ReasonDeletedRows);
        // Two selected rows still allow a preview line, but a rename line would not be limited to
        // them.
        QTest::newRow("selected rows change only the run")
            << Setup([](CRenamePage &page, const QString &folder, EquivalentCommand::Context &) {
                   listFolder(page, folder);
               })
            << 2 << 0 << int(EquivalentCommand::ReasonSelectedRows);
        // Files are switched off and folders were never switched on, so nothing is a target.
        QTest::newRow("neither kind is a target")
            << Setup([](CRenamePage &page, const QString &folder, EquivalentCommand::Context &) {
                   page.setTargetFilesState(false);
                   listFolder(page, folder);
               })
            << 0 << int(EquivalentCommand::ReasonNoTargetKind)
            << int(EquivalentCommand::ReasonNoTargetKind);
    }

    void whatTheCommandLineCannotSay()
    {
        QFETCH(Setup, setup);
        QFETCH(int, selected);
        QFETCH(int, previewReason);
        QFETCH(int, renameReason);
        Scratch dir;
        QVERIFY(dir.isValid());
        const QString folder = makeFixture(dir);
        CRenamePage page;
        page.setSynchronous(true);
        EquivalentCommand::Context context;
        // Set before setup, which may still add dropped paths or the deleted flag.
        context.selectedRows = selected;
        setup(page, folder, context);
        const EquivalentCommand::Line preview = EquivalentCommand::preview(page, context);
        const EquivalentCommand::Line rename = EquivalentCommand::rename(page, context);
        QCOMPARE(preview.reason, previewReason);
        // Text is empty exactly when the reason is nonzero, for both lines.
        QCOMPARE(preview.text.isEmpty(), previewReason != 0);
        QCOMPARE(rename.reason, renameReason);
        QCOMPARE(rename.text.isEmpty(), renameReason != 0);
        // Without a home of its own the line leaves --home out.
        if (!preview.text.isEmpty())
            QVERIFY(preview.text.startsWith(QStringLiteral("vexmoor-cli preview ")));
    }
};

QTEST_GUILESS_MAIN(tst_EquivalentCommand)
#include "tst_equivalentcommand.moc"
