/*
 * Exercises the process-wide trace log by opening a fresh numbered file in a temporary folder
 * through run, emitting messages with the trace macros or a Qt logging category, then closing the
 * log and checking the CR LF separated lines that were written. The tests check which severities
 * each level lets through, the column layout (timestamp, zero-padded elapsed ticks, severity,
 * source position at level 3, message) and the message rules: line breaks, a length cut and UTF-8
 * output. Because the log is a singleton, run sets the level back to 0 after each body, so code
 * outside run writes nothing.
 */
#include "core/logging.h"
#include "core/tracelog.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

class tst_TraceLog : public QObject
{
    Q_OBJECT

private:
    // Holds every log file written by this test object; each call to run names a new file from the
    // counter below, so no test reads another test's output.
    QTemporaryDir m_dir;
    int m_count = 0;

    /// Opens a fresh log at `level`, runs `body`, and returns the lines written.
    template<typename F>
    QStringList run(int level, F body)
    {
        // The pre-increment gives Trace1.log, Trace2.log and so on, one new file per call.
        const QString path = m_dir.filePath(QStringLiteral("Trace%1.log").arg(++m_count));
        CTraceLog &log = CTraceLog::instance();
        // Resetting the start tick just before the body keeps the elapsed column small, which
        // elapsedIsSmallAndPadded relies on.
        log.SetStartTick();
        log.SetLevel(level);
        // A failed open returns a single marker line, so every size or content comparison in the
        // caller fails visibly instead of reading an old file.
        if (!log.OpenPath(path))
            return {QStringLiteral("<not opened>")};
        body();
        log.Close();
        // Level 0 silences the singleton again, so calls made after run, such as the closed-log
        // write in keepsErrno, produce nothing.
        log.SetLevel(0);
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
        if (!bytes.isEmpty() && !bytes.endsWith("\r\n"))
            lines.append(QStringLiteral("<no CR LF at end>"));
        // When the file ends with CR LF, the split leaves an empty last element, and this drops
        // it; for an empty file that empty element is the only one, so the list comes back empty.
        lines.removeLast();
        return lines;
    }

private Q_SLOTS:
    // Each row gives the expected count per severity: DevInfo appears only at level 3, Error at
    // levels 1 to 3, and levels 0, 5 and -1 write nothing.
    void levels_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("devInfoLines");
        QTest::addColumn<int>("errorLines");
        QTest::newRow("0 off") << 0 << 0 << 0;
        QTest::newRow("1 errors") << 1 << 0 << 1;
        QTest::newRow("2 errors") << 2 << 0 << 1;
        QTest::newRow("3 everything") << 3 << 1 << 1;
        QTest::newRow("5 nothing") << 5 << 0 << 0;
        QTest::newRow("-1 nothing") << -1 << 0 << 0;
    }
    void levels()
    {
        QFETCH(int, level);
        QFETCH(int, devInfoLines);
        QFETCH(int, errorLines);
        // One message of each severity is written, and the filters below count lines by the
        // tab-framed severity column.
        const QStringList lines = run(level, [] {
            TRACE_DEVINFO(u"i:\t%s", u"CTest::Method");
            TRACE_ERROR(u"e.ErrorMessage:\t%s %s", u"CTest::Method", QStringLiteral("boom"));
        });
        QCOMPARE(lines.filter(QStringLiteral("\tDevInfo\t")).size(), devInfoLines);
        QCOMPARE(lines.filter(QStringLiteral("\tError\t")).size(), errorLines);
    }

    void lineFormats()
    {
        const QStringList full =
            run(3, [] { TRACE_DEVINFO(u"o:\t%s 0x%04x", u"CMainFrame::OnCreate", 42); });
        QCOMPARE(full.size(), 1);
        // At level 3 a line holds the date, the time with milliseconds, an elapsed count of at
        // least six digits, the severity, the source file with its line, and the message; the
        // level 1 pattern has no file column.
        static const QRegularExpression level3(QStringLiteral(
            R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3}\t\d{6,}\tDevInfo\ttst_tracelog\.cpp\(\d+\)\to:\tCMainFrame::OnCreate 0x002a$)"));
        QVERIFY2(level3.match(full.first()).hasMatch(), qPrintable(full.first()));

        const QStringList brief = run(1, [] { TRACE_ERROR(u"Column(%d) is not found", 7); });
        QCOMPARE(brief.size(), 1);
        static const QRegularExpression level1(QStringLiteral(
            R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3}\t\d{6,}\tError\tColumn\(7\) is not found$)"));
        QVERIFY2(level1.match(brief.first()).hasMatch(), qPrintable(brief.first()));
    }

    void elapsedIsSmallAndPadded()
    {
        const QStringList lines = run(3, [] { TRACE_DEVINFO(u"x"); });
        // The elapsed value is the second tab field. Because the tick was reset just before, it
        // must be exactly six characters wide and start with 000, meaning a value below 1000
        // padded with zeros.
        const QString elapsed = lines.value(0).section(u'\t', 1, 1);
        QCOMPARE(elapsed.size(), 6);
        QVERIFY(elapsed.startsWith(QStringLiteral("000")));
    }

    void messageRules_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("expected");
        // The rows imply that CR and LF each become one bar, that 2000 characters are cut to 1024,
        // and that characters outside ASCII, one beyond the BMP included, come back unchanged
        // after the UTF-8 decode in run.
        QTest::newRow("CR LF becomes two bars") << "a\r\nb"
                                                << "a||b";
        QTest::newRow("lone LF") << "a\nb"
                                 << "a|b";
        QTest::newRow("cut at 1024") << QString(2000, u'x') << QString(1024, u'x');
        QTest::newRow("non-ASCII as UTF-8")
            << QStringLiteral("\u00e9\u4e2d\U0001F600") << QStringLiteral("\u00e9\u4e2d\U0001F600");
    }
    void messageRules()
    {
        QFETCH(QString, argument);
        QFETCH(QString, expected);
        const QStringList lines = run(1, [&] { TRACE_ERROR(u"%s", argument); });
        QCOMPARE(lines.size(), 1);
        // At level 1 the message is the fourth tab field, after date, elapsed and severity;
        // section with only a start index keeps any later tabs inside the message.
        QCOMPARE(lines.first().section(u'\t', 3), expected);
    }

    // Logging may sit between a failing call and the code that reads errno, so both a real write
    // and a call at level 0 must leave errno as it was.
    void keepsErrno()
    {
        run(3, [] {
            errno = ENOENT;
            TRACE_DEVINFO(u"i:\t%s", u"between a failing call and errno");
            QCOMPARE(errno, ENOENT);
        });
        errno = EACCES;
        TRACE_ERROR(u"closed log"); // level 0 now
        QCOMPARE(errno, EACCES);
    }

    void loggingCategoryFeedsTheLog()
    {
        // The installed handler sends category messages into the trace log. The warning must
        // arrive as an Error line with the category name in front, and the debug message must be
        // dropped at level 1.
        installTraceMessageHandler();
        const QStringList lines = run(1, [] {
            qCWarning(lcCore, "cannot read %s", "x.ini");
            qCDebug(lcCore, "not at level 1");
        });
        QCOMPARE(lines.size(), 1);
        QVERIFY2(
            lines.first().endsWith(QStringLiteral("\tError\tvexmoor.core:\tcannot read x.ini")),
            qPrintable(lines.first()));
    }

    // At level 3 with no file open, the macro must write nowhere, and the log must still report an
    // empty path.
    void unopenedLogWritesNothing()
    {
        CTraceLog::instance().SetLevel(3);
        TRACE_DEVINFO(u"nowhere %d", 1);
        CTraceLog::instance().SetLevel(0);
        QVERIFY(CTraceLog::instance().path().isEmpty());
    }

    void threadsWriteWholeLines()
    {
        // Four threads write 200 lines each. All 800 must arrive, and each must end with a whole
        // message, so no two writes mix within one line.
        const QStringList lines = run(3, [] {
            QList<QThread *> threads;
            for (int t = 0; t < 4; ++t) {
                threads.append(QThread::create([t] {
                    for (int i = 0; i < 200; ++i)
                        TRACE_DEVINFO(u"thread %d line %d", t, i);
                }));
                threads.last()->start();
            }
            for (QThread *t : threads) {
                // Deleting only after wait returns means no QThread is destroyed while its
                // function is still running.
                t->wait();
                delete t;
            }
        });
        QCOMPARE(lines.size(), 800);
        static const QRegularExpression whole(QStringLiteral(R"(\tthread \d line \d+$)"));
        for (const QString &line : lines)
            QVERIFY2(whole.match(line).hasMatch(), qPrintable(line));
    }
};

QTEST_GUILESS_MAIN(tst_TraceLog)
#include "tst_tracelog.moc"
