/*
 * Tests the parts of conflict handling. numberText fills a format's runs of question marks with a
 * number, numberedName puts that text at the end of a name's title or at the start of its last
 * path part, and passCount reports how many passes a format needs. ConflictTreatment carries the
 * chosen conflict answer and the numbering settings through a run. beginRun comes first, then
 * choose and numberedTarget. numberedTarget learns which paths exist only through the callbacks it
 * is given, so these tests describe the disk with a set.
 */
#include "engine/conflicttreatment.h"

#include <QSet>
#include <QTest>

class tst_ConflictTreatment : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void numberText_data();
    void numberText();
    void numberedName_data();
    void numberedName();
    void passCount_data();
    void passCount();
    void consecutiveNumbersPerTarget();
    void stepZeroCountsAsOne();
    void autoNumberingModeUsesProgramSettings();
    void choiceSwitchesAskingOff_data();
    void choiceSwitchesAskingOff();
};

void tst_ConflictTreatment::numberText_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("expected");
    // A run of question marks sets the minimum width, padded with zeros; a longer number simply
    // widens the run, and every run in a format gets the same number at its own width.
    QTest::newRow("default") << "(?)" << 1 << "(1)";
    QTest::newRow("padded") << "??_" << 1 << "01_";
    QTest::newRow("wider than the run") << "(?)" << 123 << "(123)";
    QTest::newRow("two runs show one number") << "?"
                                                 "?-???"
                                              << 7 << "07-007";
    // Without a question mark the number is appended, before the last dot when there is one.
    QTest::newRow("no question mark appends") << "-" << 1 << "-1";
    QTest::newRow("no question mark, before the dot") << "x.y" << 1 << "x1.y";
    QTest::newRow("literal percent") << "100%(?)" << 1 << "100%(1)";
    // Percent signs and printf conversions are copied as plain text, never used as a format
    // string.
    QTest::newRow("printf conversions stay literal") << "%d%s(?)" << 2 << "%d%s(2)";
    // For -5 in a run of three the result is -05: the minus sign takes one of the three places.
    QTest::newRow("negative, sign counts in the width") << "???" << -5 << "-05";
    QTest::newRow("empty format") << "" << 3 << "3";
}

void tst_ConflictTreatment::numberText()
{
    QFETCH(QString, format);
    QFETCH(int, n);
    QFETCH(QString, expected);
    QCOMPARE(ConflictTreatment::numberText(format, n), expected);
}

void tst_ConflictTreatment::numberedName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("atEnd");
    QTest::addColumn<QString>("expected");
    // Only the last path part is searched for a dot, so a dot in a folder name is ignored. A name
    // starting with a dot has an empty title, so the number goes in front of the dot.
    QTest::newRow("end of title") << "photo.jpg"
                                  << "(1)" << true << "photo(1).jpg";
    QTest::newRow("start of name") << "a.txt"
                                   << "01_" << false << "01_a.txt";
    QTest::newRow("no extension") << "README"
                                  << "(2)" << true << "README(2)";
    QTest::newRow("last dot only") << "a.b.c"
                                   << "(1)" << true << "a.b(1).c";
    QTest::newRow("folder part kept") << "sub/b.txt"
                                      << "(1)" << true << "sub/b(1).txt";
    QTest::newRow("folder part kept at start") << "sub/b.txt"
                                               << "1_" << false << "sub/1_b.txt";
    QTest::newRow("dot in folder only") << "x.d/name"
                                        << "(1)" << true << "x.d/name(1)";
    QTest::newRow("leading dot") << ".profile"
                                 << "(1)" << true << "(1).profile";
}

void tst_ConflictTreatment::numberedName()
{
    QFETCH(QString, name);
    QFETCH(QString, number);
    QFETCH(bool, atEnd);
    QFETCH(QString, expected);
    QCOMPARE(ConflictTreatment::numberedName(name, number, atEnd), expected);
}

void tst_ConflictTreatment::passCount_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("expected");
    QTest::newRow("no run") << "-" << 1;
    QTest::newRow("one run") << "(?"
                                "?)"
                             << 2;
    QTest::newRow("two runs") << "?_?" << 3;
}

void tst_ConflictTreatment::passCount()
{
    QFETCH(QString, format);
    QFETCH(int, expected);
    NumberingSettings s;
    s.format = format;
    QCOMPARE(s.passCount(), expected);
}

void tst_ConflictTreatment::consecutiveNumbersPerTarget()
{
    // The run starts with default page and program settings and no program mode, then Auto
    // Numbering is chosen. The first collision on b.txt tries b(1).txt, which is free, and the
    // name pointer receives the bare new name.
    ConflictTreatment t;
    t.beginRun(NumberingSettings{}, false, NumberingSettings{});
    t.choose(ConflictChoice::AutoNumbering, NumberingSettings{});
    QSet<QString> existing{QStringLiteral("/d/b.txt")};
    int tests = 0;
    const auto exists = [&](const QString &p) {
        ++tests;
        return existing.contains(p);
    };
    const auto targetFor = [](const QString &n) { return QStringLiteral("/d/") + n; };
    QString name;
    QCOMPARE(t.numberedTarget(QStringLiteral("/d/b.txt"), QStringLiteral("b.txt"), targetFor,
                              exists, &name),
             QStringLiteral("/d/b(1).txt"));
    QCOMPARE(name, QStringLiteral("b(1).txt"));
    // Adding b(1).txt to the set has the same effect as the first numbered rename having happened
    // on disk.
    existing.insert(QStringLiteral("/d/b(1).txt"));
    tests = 0;
    QCOMPARE(t.numberedTarget(QStringLiteral("/d/b.txt"), QStringLiteral("b.txt"), targetFor,
                              exists, &name),
             QStringLiteral("/d/b(2).txt"));
    QCOMPARE(tests, 1); // the map skips the numbers already tried
    // Another collided target starts from the start again.
    QCOMPARE(t.numberedTarget(QStringLiteral("/d/c.txt"), QStringLiteral("c.txt"), targetFor,
                              exists, &name),
             QStringLiteral("/d/c(1).txt"));
}

// Start 5 with step 0: a(5) and a(6) exist, and the search reaches a(7), so a step of 0 advances
// by one instead of testing 5 forever. A null name pointer is accepted.
void tst_ConflictTreatment::stepZeroCountsAsOne()
{
    NumberingSettings s;
    s.step = 0;
    s.start = 5;
    ConflictTreatment t;
    t.beginRun(s, false, NumberingSettings{});
    const QSet<QString> existing{QStringLiteral("/d/a(5)"), QStringLiteral("/d/a(6)")};
    QCOMPARE(t.numberedTarget(
                 QStringLiteral("/d/a"), QStringLiteral("a"),
                 [](const QString &n) { return QStringLiteral("/d/") + n; },
                 [&](const QString &p) { return existing.contains(p); }, nullptr),
             QStringLiteral("/d/a(7)"));
}

// The boolean passed to beginRun selects the program's numbering. When it is true, the run starts
// with Auto Numbering remembered, asking off and the program format. When it is false, nothing is
// remembered and the page settings apply, whose default format is (?).
void tst_ConflictTreatment::autoNumberingModeUsesProgramSettings()
{
    NumberingSettings page;
    NumberingSettings program;
    program.format = QStringLiteral("_?");
    program.atEnd = false;
    ConflictTreatment t;
    t.beginRun(page, true, program);
    QCOMPARE(t.remembered(), std::optional(ConflictChoice::AutoNumbering));
    QVERIFY(t.askAgainOff());
    QCOMPARE(t.numbering().format, QStringLiteral("_?"));
    t.beginRun(page, false, program);
    QVERIFY(!t.remembered());
    QVERIFY(!t.askAgainOff());
    QCOMPARE(t.numbering().format, QStringLiteral("(?)"));
}

void tst_ConflictTreatment::choiceSwitchesAskingOff_data()
{
    // The test casts these integers to ConflictChoice, so they must follow the enum's order: 0 for
    // Retry up to 5 for Auto Numbering.
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("askAgainOff");
    QTest::newRow("Retry") << 0 << false;
    QTest::newRow("Skip") << 1 << false;
    // Only choices that cover the rest of the run, Skip All, Overwrite All and Auto Numbering,
    // turn asking off, yet every choice is remembered.
    QTest::newRow("Skip All") << 2 << true;
    QTest::newRow("Overwrite") << 3 << false;
    QTest::newRow("Overwrite All") << 4 << true;
    QTest::newRow("Auto Numbering") << 5 << true;
}

void tst_ConflictTreatment::choiceSwitchesAskingOff()
{
    QFETCH(int, choice);
    QFETCH(bool, askAgainOff);
    ConflictTreatment t;
    t.beginRun(NumberingSettings{}, false, NumberingSettings{});
    t.choose(ConflictChoice(choice), NumberingSettings{});
    QCOMPARE(t.askAgainOff(), askAgainOff);
    QCOMPARE(t.remembered(), std::optional(ConflictChoice(choice)));
}

QTEST_GUILESS_MAIN(tst_ConflictTreatment)
#include "tst_conflicttreatment.moc"
