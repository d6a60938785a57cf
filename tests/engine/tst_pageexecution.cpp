/*
 * Checks PageExecution, which carries out a rename page's planned renames, records each move in an
 * undo log, and later moves objects back from that log. TestPage renames every listed object to
 * one fixed name, and writeLog builds finished or cut-off logs by hand. Every case works on the
 * log of the page named Rename, kept under a temporary home folder that initTestCase sets once and
 * init clears before each case. The cases cover how numbering settings and choices combine, how a
 * log's state is read, how a lock held by another run leaves the log untouched, and what an undo
 * reports.
 */
#include "core/filename.h"
#include "core/folders.h"
#include "core/inifile.h"
#include "core/language.h"
#include "core/platform/realfilesystem.h"
#include "core/stringtable.h"
#include "engine/operationidle.h"
#include "engine/pageexecution.h"
#include "engine/renamebase.h"
#include "engine/undolog.h"
#include "engine/undologlock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <fcntl.h>
#include <unistd.h>

namespace {

/// A page that renames every listed object to a fixed name, or keeps its name.
class TestPage : public CRenameBase
{
public:
    TestPage()
        : CRenameBase(QStringLiteral("Rename"))
    {
        // Synchronous mode makes searches and previews finish before each call returns, so the
        // rows can be read right away.
        setSynchronous(true);
    }
    ~TestPage() override
    {
        stopSearch();
        stopPreview();
    }
    // A null rule keeps each object's own name; any other value, including an empty one, becomes
    // the new name of every row.
    QString rule;
    QString GetHintText() override { return {}; }
    void ApplyPreset(int, const QString &, const QString &, const QString &, bool) override {}
    QString ApplyRule(const CRenameItem *item) override
    {
        return rule.isNull() ? item->m_strName : rule;
    }
    MarkedText ApplyRuleMarked(const CRenameItem *item) override
    {
        // A fixed name is marked as typed, while a kept name is marked as literal, following the
        // same null test as ApplyRule.
        return rule.isNull() ? MarkedText::literal(item->m_strName) : MarkedText::typed(rule);
    }
    QString NewNameExpression() const override { return rule; }
};

// Creates an empty file through the raw bytes that FileName::encode gives. A failed QVERIFY here
// returns only from this helper; the calling case keeps running but is already marked failed.
void touch(const QString &path)
{
    // O_CREAT without O_TRUNC leaves an existing file's contents as they are.
    const int fd = ::open(FileName::encode(path).constData(), O_CREAT | O_WRONLY, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
}

// Writes a log at path with one record per "from,to" string, and adds a completion line only when
// complete is set. A log without that line is what checkLog reports as Interrupted.
void writeLog(const QString &path, const QStringList &records, bool complete)
{
    UndoLog log;
    QVERIFY(log.create(path));
    // The timestamp in this header is what declinedUndoKeepsTheLog later looks for in the
    // confirmation text.
    QVERIFY(log.writeHeader(QStringLiteral("01/02/2026 10:00:00,/d,*,x")));
    for (const QString &r : records) {
        // Splits at the first comma that is followed by a slash, so the old path may itself hold
        // commas. For "/d/a,/d/b" the comma sits at index 4, giving the records "/d/a" and "/d/b".
        const qsizetype comma = r.indexOf(QStringLiteral(",/"));
        QVERIFY(log.appendRecord(r.left(comma), r.mid(comma + 1)));
    }
    if (complete)
        QVERIFY(log.appendCompletion());
    QVERIFY(log.close());
}

/// Answers every undo step by checking the operation-idle gate.
class GateWatch : public UndoProgress
{
public:
    // Turns true once any undo step finds the gate closed; the || in undoStep keeps a later idle
    // reading from clearing it.
    bool sawBusy = false;
    void undoStep(const QString &, int, int) override
    {
        sawBusy = sawBusy || !OperationIdle::isIdle();
    }
};

} // namespace

using LogSetup = std::function<void(const QString &)>;
// Registering both types lets QFETCH carry a NumberingChoice column and a std::function column
// through the QTest data table.
Q_DECLARE_METATYPE(PageExecution::NumberingChoice)
Q_DECLARE_METATYPE(LogSetup)

class tst_PageExecution : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void numberingPrecedence_data();
    void numberingPrecedence();
    void checkLog_data();
    void checkLog();
    void lockedLogIsLeftToItsHolder_data();
    void lockedLogIsLeftToItsHolder();
    void lockIsFreedAndGoneAfterARun();
    void droppedRowsFollowTheirObjects();
    void declinedUndoKeepsTheLog();
    void undoMessageTellsWhatWasLeft();
    void gateIsHeldDuringUndo();
    void droppedPathsNotListedAreNamed_data();
    void droppedPathsNotListedAreNamed();
    void messagesFollowTheLanguage();

private:
    // Home folder for the whole run; QTemporaryDir removes it, along with any logs the cases
    // leave, when the test object is destroyed.
    QTemporaryDir m_home;
    // The page name given here matches the one TestPage passes to CRenameBase, so PageExecution
    // finds the same log.
    QString logPath() const { return PageExecution::undoLogPath(QStringLiteral("Rename")); }
};

void tst_PageExecution::initTestCase()
{
    // The state folder is created once here, so that logs can be written into it.
    Folders::setHome(m_home.path());
    QVERIFY(QDir().mkpath(Folders::stateFolder()));
}

void tst_PageExecution::init()
{
    // Both a file and a folder are removed, because the Unreadable row of checkLog makes a folder
    // at the log path. The main settings are removed so that keys written by one numbering row do
    // not reach the next.
    QFile::remove(logPath());
    QDir(logPath()).removeRecursively();
    QFile::remove(Folders::mainSettingsPath());
}

void tst_PageExecution::numberingPrecedence_data()
{
    QTest::addColumn<QStringList>("settings"); // "Section/Key=value"
    QTest::addColumn<PageExecution::NumberingChoice>("choice");
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("autoMode");
    QTest::addColumn<bool>("presetAutoNumbering");

    // As the shipped-defaults row shows, a default NumberingChoice with no keys set gives format
    // (?) and start 1.
    PageExecution::NumberingChoice none;
    PageExecution::NumberingChoice treatment;
    treatment.conflictTreatmentChosen = true;
    PageExecution::NumberingChoice format;
    format.format = QStringLiteral("-?");
    PageExecution::NumberingChoice start;
    start.start = 7;

    QTest::newRow("shipped defaults") << QStringList() << none << "(?)" << 1 << false << false;
    QTest::newRow("page keys are the page's numbering")
        << QStringList{"Rename/DuplicateFormat=_?", "Rename/DuplicateNumberingBase=3"} << none
        << "_?" << 3 << false << false;
    QTest::newRow("another page's keys do not leak in")
        << QStringList{"TagRename/DuplicateFormat=_?"} << none << "(?)" << 1 << false << false;
    QTest::newRow("program-wide auto numbering applies unasked")
        << QStringList{"RenameOption/ConflictionMode=1"} << none << "(?)" << 1 << true << false;
    QTest::newRow("a chosen treatment overrides auto numbering")
        << QStringList{"RenameOption/ConflictionMode=1"} << treatment << "(?)" << 1 << false
        << false;
    QTest::newRow("a chosen format wins over the page key")
        << QStringList{"Rename/DuplicateFormat=_?"} << format << "-?" << 1 << false << false;
    // ConflictionMode=1 together with a chosen start of 7 takes the page's format _? with start 7.
    // autoNumberingMode ends false, and the conflict preset becomes AutoNumbering instead.
    QTest::newRow("a numbering chosen under auto numbering numbers every conflict with it")
        << QStringList{"RenameOption/ConflictionMode=1", "Rename/DuplicateFormat=_?"} << start
        << "_?" << 7 << false << true;
}

void tst_PageExecution::numberingPrecedence()
{
    QFETCH(QStringList, settings);
    QFETCH(PageExecution::NumberingChoice, choice);
    QFETCH(QString, format);
    QFETCH(int, start);
    QFETCH(bool, autoMode);
    QFETCH(bool, presetAutoNumbering);

    // Keys are written into the settings file that init removed, so each row starts from the
    // shipped defaults.
    CIniFile ini(Folders::mainSettingsPath());
    for (const QString &line : std::as_const(settings)) {
        // "Rename/DuplicateFormat=_?" has its slash at 6 and its equals sign at 22. That gives the
        // section "Rename", the key mid(7, 15) "DuplicateFormat" and the value "_?".
        const qsizetype slash = line.indexOf(u'/');
        const qsizetype equals = line.indexOf(u'=');
        QVERIFY(ini.WriteString(line.left(slash), line.mid(slash + 1, equals - slash - 1),
                                line.mid(equals + 1)));
    }
    ExecutionRequest request;
    PageExecution::applyNumbering(request, ini, QStringLiteral("Rename"), choice);
    // Every row expects applyNumbering to fill the optional, so it is checked before the next
    // lines dereference it.
    QVERIFY(request.numbering);
    QCOMPARE(request.numbering->format, format);
    QCOMPARE(request.numbering->start, start);
    QCOMPARE(request.autoNumberingMode, autoMode);
    QCOMPARE(request.conflictPreset == ConflictChoice::AutoNumbering, presetAutoNumbering);
}

void tst_PageExecution::checkLog_data()
{
    using State = PageExecution::LogCheck::State;
    // Each setup lambda prepares the log path before the check. The state column is a plain int,
    // so it needs no enum metatype.
    QTest::addColumn<LogSetup>("setup");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("offeredOnStart");

    QTest::newRow("no log") << LogSetup([](const QString &) {}) << int(State::None) << false;
    QTest::newRow("finished run") << LogSetup([](const QString &p) {
        writeLog(p, {"/d/a,/d/b"}, true);
    }) << int(State::Complete) << false;
    QTest::newRow("cut-off run is offered for undo")
        << LogSetup([](const QString &p) { writeLog(p, {"/d/a,/d/b"}, false); })
        << int(State::Interrupted) << true;
    // A folder at the log path cannot be read as a log; the check must come out Unreadable rather
    // than None.
    QTest::newRow("log that cannot be read is not taken for none")
        << LogSetup([](const QString &p) { QDir().mkpath(p); }) << int(State::Unreadable) << false;
}

void tst_PageExecution::checkLog()
{
    QFETCH(LogSetup, setup);
    QFETCH(int, state);
    QFETCH(bool, offeredOnStart);
    setup(logPath());
    const PageExecution::LogCheck check = PageExecution::checkLog(QStringLiteral("Rename"));
    QCOMPARE(int(check.state), state);
    QCOMPARE(check.path, logPath());
    TestPage page;
    // Only the interrupted log makes CheckLogOnStart return an offer text. A finished log, a
    // missing log and an unreadable log all return an empty string.
    QCOMPARE(!PageExecution::CheckLogOnStart(page).isEmpty(), offeredOnStart);
}

void tst_PageExecution::lockedLogIsLeftToItsHolder_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("start check does not offer a run going on as cut off") << "check";
    QTest::newRow("undo refuses a run going on") << "undo";
    QTest::newRow("page close does not end a log another run writes") << "close";
    QTest::newRow("a second run cannot take over the log") << "run";
}

void tst_PageExecution::lockedLogIsLeftToItsHolder()
{
    QFETCH(QString, action);
    QTemporaryDir dir;
    const QString moved = dir.filePath(QStringLiteral("b"));
    touch(moved);
    // Another window's run in the middle: records written, no completion line yet.
    writeLog(logPath(), {dir.filePath(QStringLiteral("a")) + u',' + moved}, false);
    // The log's bytes are saved so the end of the case can show that no action, whether it
    // succeeded or was refused, changed the file.
    QFile log(logPath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray before = log.readAll();
    log.close();

    // The lock taken here stays held until holder goes out of scope at the end of the case, so
    // every branch below meets a held lock.
    Result<UndoLogLock> holder = UndoLogLock::acquire(logPath());
    QVERIFY(holder);
    TestPage page;
    if (action == u"check") {
        const PageExecution::LogCheck check = PageExecution::checkLog(QStringLiteral("Rename"));
        QCOMPARE(check.state, PageExecution::LogCheck::State::InUse);
        QVERIFY(PageExecution::CheckLogOnStart(page).isEmpty());
    } else if (action == u"undo") {
        // The callback records whether it was asked. A held lock must refuse the undo before any
        // confirmation is asked for.
        bool asked = false;
        const UndoRun::Report report =
            PageExecution::Undo(page, nullptr, nullptr, false, [&](const QString &) {
                asked = true;
                return true;
            });
        QVERIFY(!asked);
        QVERIFY(!report.refused.isEmpty());
        // The report's text is exactly the refusal, and it differs from string 111, which
        // undoMessageTellsWhatWasLeft gets from an undo that restored everything.
        QCOMPARE(report.text(), report.refused);
        QVERIFY(report.text() != StringTable::text(111));
        // b is still in place, so nothing was moved back to a.
        QVERIFY(QFile::exists(moved));
    } else if (action == u"close") {
        // Closing the page reports true, while the final byte comparison shows that the other
        // run's log was not completed.
        QVERIFY(PageExecution::CompleteLogOnClose(page));
    } else {
        touch(dir.filePath(QStringLiteral("c")));
        page.rule = QStringLiteral("d");
        page.setTargetMode(CRenameBase::TargetMode::File);
        QCOMPARE(page.addDroppedPaths({dir.filePath(QStringLiteral("c"))}), 1);
        ExecutionRequest request;
        request.reload = false;
        const Result<ExecutionSummary> summary =
            PageExecution::Execute(page, OperationMode::Rename, request);
        QVERIFY(!summary);
        // The refusal carries EWOULDBLOCK; c is still there and no d was made.
        QCOMPARE(summary.error().code, EWOULDBLOCK);
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("c"))));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("d"))));
    }
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The log must be byte-identical to its earlier state, whichever branch ran.
    QCOMPARE(log.readAll(), before);
}

void tst_PageExecution::lockIsFreedAndGoneAfterARun()
{
    QTemporaryDir dir;
    touch(dir.filePath(QStringLiteral("a")));
    TestPage page;
    page.rule = QStringLiteral("b");
    page.setTargetMode(CRenameBase::TargetMode::File);
    QCOMPARE(page.addDroppedPaths({dir.filePath(QStringLiteral("a"))}), 1);
    ExecutionRequest request;
    request.reload = false;
    const Result<ExecutionSummary> summary =
        PageExecution::Execute(page, OperationMode::Rename, request);
    QVERIFY(summary);
    // One object, a, renamed to b, so done is 1.
    QCOMPARE(summary->done, 1);
    // After a run neither the lock nor its .lock file may remain, and the log left behind must
    // read as Complete.
    QVERIFY(!UndoLogLock::isHeld(logPath()));
    QVERIFY(!QFile::exists(logPath() + QStringLiteral(".lock")));
    QCOMPARE(PageExecution::checkLog(QStringLiteral("Rename")).state,
             PageExecution::LogCheck::State::Complete);
    // The undo moves b back to a, which counts as one restored record, and it leaves no lock file
    // either.
    const UndoRun::Report report = PageExecution::Undo(QStringLiteral("Rename"));
    QCOMPARE(report.restored, 1);
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("a"))));
    QVERIFY(!QFile::exists(logPath() + QStringLiteral(".lock")));
}

void tst_PageExecution::droppedRowsFollowTheirObjects()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("s")));
    touch(dir.filePath(QStringLiteral("a")));
    touch(dir.filePath(QStringLiteral("s/a2")));
    TestPage page;
    page.rule = QStringLiteral("b");
    page.setTargetMode(CRenameBase::TargetMode::File);
    // Two dropped files in different folders are both to be named b; this works because each stays
    // in its own folder.
    QCOMPARE(page.addDroppedPaths(
                 {dir.filePath(QStringLiteral("a")), dir.filePath(QStringLiteral("s/a2"))}),
             2);
    ExecutionRequest request;
    QCOMPARE(PageExecution::Execute(page, OperationMode::Rename, request)->done, 2);
    // Renamed within their folders, the rows name their objects as they are now, so a second
    // run finds them.
    QCOMPARE(page.rowCount(), 2);
    QCOMPARE(page.item(0)->fullPath(), dir.filePath(QStringLiteral("b")));
    QCOMPARE(page.item(1)->fullPath(), dir.filePath(QStringLiteral("s/b")));
    page.rule = QStringLiteral("c");
    // The page keeps the names it has computed (see typedNameSurvivesUntilRecompute), so they are
    // dropped after the rule changes, and the second run computes c.
    page.invalidateNewNames();
    QCOMPARE(PageExecution::Execute(page, OperationMode::Rename, request)->done, 2);
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("c"))));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("s/c"))));
}

void tst_PageExecution::declinedUndoKeepsTheLog()
{
    QTemporaryDir dir;
    touch(dir.filePath(QStringLiteral("b")));
    // A finished log records a moved to b, and only b exists, so a confirmed undo could succeed.
    writeLog(logPath(),
             {dir.filePath(QStringLiteral("a")) + u',' + dir.filePath(QStringLiteral("b"))}, true);
    // Holds the text passed to the confirmation callback, which answers false to decline.
    QString asked;
    const UndoRun::Report report =
        PageExecution::Undo(QStringLiteral("Rename"), nullptr, nullptr, [&](const QString &t) {
            asked = t;
            return false;
        });
    // A declined undo leaves the log, the file b and an unheld lock behind.
    QVERIFY(report.declined);
    QCOMPARE(asked, PageExecution::ConfirmUndoText(QStringLiteral("Rename")));
    QVERIFY(asked.contains(QStringLiteral("01/02/2026 10:00:00")));
    QVERIFY(QFile::exists(logPath()));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("b"))));
    QVERIFY(!UndoLogLock::isHeld(logPath()));
}

void tst_PageExecution::undoMessageTellsWhatWasLeft()
{
    QTemporaryDir dir;
    // b cannot go back to a: a is taken meanwhile.
    touch(dir.filePath(QStringLiteral("a")));
    touch(dir.filePath(QStringLiteral("b")));
    writeLog(logPath(),
             {dir.filePath(QStringLiteral("a")) + u',' + dir.filePath(QStringLiteral("b"))}, true);
    // a already exists, so b cannot move back. One failure is reported and the log is kept for a
    // later try.
    const UndoRun::Report report = PageExecution::Undo(QStringLiteral("Rename"));
    QCOMPARE(report.failures.size(), 1);
    QVERIFY(report.logKept);
    const QString message = report.message();
    // The message must not be the full-success text (string 111), and it must carry both the
    // counts and the failure itself.
    QVERIFY(!message.contains(StringTable::text(111)));
    QVERIFY2(message.contains(QStringLiteral("0 restored, 0 no longer there, 1 not restored")),
             qPrintable(message));
    QVERIFY(message.contains(report.failures.first()));
    QVERIFY(QFile::exists(logPath()));

    // Once a is gone, the second undo restores b, gives the full-success text and removes the log.
    QVERIFY(QFile::remove(dir.filePath(QStringLiteral("a"))));
    const UndoRun::Report again = PageExecution::Undo(QStringLiteral("Rename"));
    QCOMPARE(again.message(), StringTable::text(111));
    QVERIFY(!QFile::exists(logPath()));
}

void tst_PageExecution::gateIsHeldDuringUndo()
{
    QTemporaryDir dir;
    touch(dir.filePath(QStringLiteral("b")));
    writeLog(logPath(),
             {dir.filePath(QStringLiteral("a")) + u',' + dir.filePath(QStringLiteral("b"))}, true);
    // The gate starts open, GateWatch sees it closed during an undo step, and afterwards it must
    // be open again, with waitForIdle(0) returning true at once.
    QVERIFY(OperationIdle::isIdle());
    GateWatch watch;
    TestPage page;
    (void)PageExecution::Undo(page, nullptr, &watch, false);
    QVERIFY(watch.sawBusy);
    QVERIFY(OperationIdle::isIdle());
    QVERIFY(OperationIdle::waitForIdle(0));
}

void tst_PageExecution::droppedPathsNotListedAreNamed_data()
{
    QTest::addColumn<QString>("path"); // below the test folder unless absolute-looking
    QTest::addColumn<bool>("named");
    QTest::newRow("existing file is listed, no problem") << "here" << false;
    QTest::newRow("missing file is named") << "gone" << true;
    QTest::newRow("file in a missing folder is named") << "nofolder/gone" << true;
    QTest::newRow("relative path is named") << "@relative/x" << true;
}

void tst_PageExecution::droppedPathsNotListedAreNamed()
{
    QFETCH(QString, path);
    QFETCH(bool, named);
    QTemporaryDir dir;
    touch(dir.filePath(QStringLiteral("here")));
    // An @ prefix is stripped and the rest is used unchanged, so "@relative/x" is passed as the
    // relative path "relative/x".
    const QString given = path.startsWith(u'@') ? path.mid(1) : dir.filePath(path);
    TestPage page;
    page.setTargetMode(CRenameBase::TargetMode::File);
    const int added = page.addDroppedPaths({given});
    // A path that cannot be listed adds no row and gives exactly one problem, naming the path as
    // it was given.
    QCOMPARE(added, named ? 0 : 1);
    const QList<CRenameBase::Problem> problems = page.problems();
    QCOMPARE(problems.size(), named ? 1 : 0);
    if (named)
        QCOMPARE(problems.first().path, given);
}

void tst_PageExecution::messagesFollowTheLanguage()
{
    // Both texts are built while the source tree's Japanese strings file is loaded, before the
    // language is reset.
    Language::current().setFile(QStringLiteral(VEXMOOR_SOURCE_DIR "/data/Vexmoor.ja.Strings.ini"));
    const QString inUse = UndoLogLock::inUseText(QStringLiteral("/s/Rename.log"));
    UndoRun::Report report;
    // Three records with one failure must appear as "1 / 3" in the text of an incomplete undo.
    report.records = 3;
    report.failures = {QStringLiteral("x")};
    const QString incomplete = report.text();
    // An empty file path returns to the default texts, which the last check expects to start with
    // "Another".
    Language::current().setFile(QString());
    QVERIFY2(inUse.startsWith(QStringLiteral("別の Vexmoor")), qPrintable(inUse));
    QVERIFY(inUse.contains(QStringLiteral("(/s/Rename.log)")));
    QVERIFY(inUse.contains(u'\n'));
    QVERIFY2(incomplete.contains(QStringLiteral("1 / 3")), qPrintable(incomplete));
    QVERIFY(UndoLogLock::inUseText(QStringLiteral("/s")).startsWith(QStringLiteral("Another")));
}

QTEST_GUILESS_MAIN(tst_PageExecution)
#include "tst_pageexecution.moc"
