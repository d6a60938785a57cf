/*
 * Drives the typical-operations face of the rename page against a real temporary folder. Each test
 * builds a Fixture, starts the page on the shipped preset file and creates files with a fixed
 * modification time. It then selects a catalogue operation or a preset, sets parameters through
 * the setters and reloads synchronously before reading the new names. The data-driven operation
 * and preset tests record every name they run in m_covered, and everyShippedEntryHasARow then
 * checks those names against the shipped Typical and Preset sections. That check depends on QtTest
 * running slots in declaration order on one object.
 */
#include "search/typicalrenamepage.h"

#include "core/inifile.h"
#include "engine/undolog.h"
#include "search/presetstore.h"
#include "search/renamepage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

using Setup = std::function<void(CTypicalRenamePage &)>;

// The preset file from the source tree, read both by the page and directly by shippedNames.
const QString kShipped = QStringLiteral(VEXMOOR_SOURCE_DIR "/data/Preset.ini");
// Fixed modification time given to every test file. The timestamp rows expect 20240305060708,
// which is this time written as year, month, day, hour, minute and second.
const QDateTime kFileTime(QDate(2024, 3, 5), QTime(6, 7, 8));

// Creates or truncates an empty file and stamps its modification time, so timestamp operations
// give a stable name. A failed QVERIFY here marks the test failed but only returns from this
// helper, so the caller carries on.
void touch(const QString &path, const QDateTime &time = kFileTime)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

// Every name of a shipped section, to check that each has a row.
QStringList shippedNames(const QString &section)
{
    QStringList names;
    QStringList lines;
    // Each line of the section is split on tabs and only its last field is kept. For "a\tb\tName"
    // that is "Name", and a line without a tab gives itself whole.
    CIniFile(kShipped).ReadSection(section, lines);
    for (const QString &line : std::as_const(lines))
        names.append(line.section(u'\t', -1));
    return names;
}

} // namespace

class tst_TypicalRenamePage : public QObject
{
    Q_OBJECT

private:
    // Outlives single test functions because QtTest uses one object for all of them. It is filled
    // by both data-driven tests for each row and read by the coverage test.
    QSet<QString> m_covered;

    // Member order matters. dir is built before ini and page and destroyed after them, so the ini
    // path and the files folder exist for the page's whole life.
    struct Fixture
    {
        QTemporaryDir dir;
        CIniFile ini;
        CRenamePage page;

        // Points the ini into the temporary directory, so every setting a test writes goes away
        // with it.
        Fixture() { ini.SetPath(dir.filePath("Vexmoor.ini")); }
        // Steps run in this order: synchronous mode so Reload returns with rows ready, then the
        // preset file before loadPageSettings, which merges the presets, then the folder. aborted
        // stands for an abnormal previous end. QDir::mkdir returns false when the folder already
        // exists, so start may run only once per fixture.
        void start(bool aborted = false, const QString &presets = kShipped)
        {
            QVERIFY(QDir(dir.path()).mkdir("files"));
            page.setSynchronous(true);
            page.setPresetFile(presets);
            page.loadPageSettings(&ini, aborted);
            page.setCurrentFolder(dir.filePath("files"));
            // Every test dereferences typical() straight after start.
            QVERIFY(page.typical());
        }
        QString file(const QString &name) { return dir.filePath("files/" + name); }
    };

private Q_SLOTS:
    // QtTest calls init before every test function, so each test starts after
    // CIniFile::clearCache. settingsSurviveARestart calls it again between its two pages.
    void init() { CIniFile::clearCache(); }

    // One row per shipped operation: the name it gives a file.
    void shippedOperations_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("name");
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("expected");
        // Setup builders: add sets AddString, none keeps defaults and digits sets the count. The
        // lambdas capture t and d by value, so each Setup outlives the builder call.
        auto add = [](const QString &t) { return Setup([t](auto &p) { p.setAddString(t); }); };
        auto none = Setup([](auto &) {});
        auto digits = [](int d) { return Setup([d](auto &p) { p.setDigits(d); }); };
        // The row tag defaults to the operation name. A second row for the same operation passes
        // its own tag so row names stay distinct.
        auto row = [](const char *op, const char *name, const Setup &setup, const char *want,
                      const char *tag = nullptr) {
            QTest::newRow(tag ? tag : op) << QString(op) << QString(name) << setup << QString(want);
        };
        row("String at start", "abc.txt", add("x_"), "x_abc.txt");
        row("String at end of title", "abc.txt", add("_x"), "abc_x.txt");
        row("String at end of title", "abc", add("_x"), "abc_x",
            "end of a title without extension");
        row("String at position", "abc.txt", Setup([](auto &p) {
                p.setPosition(1);
                p.setAddString("-");
            }),
            "a-bc.txt");
        // Empty matches do not count: position 0 once matched nothing and listed no file.
        row("String at position", "abc.txt", add("-"), "-abc.txt", "string at position 0");
        row("String at position", "abc", Setup([](auto &p) {
                p.setPosition(3);
                p.setAddString("-");
            }),
            "abc-", "string at a position after the last character");
        // Start 1 with the digit count untouched gives "001_". The default count here therefore
        // yields three digits.
        row("Number and string at start", "abc.txt", Setup([](auto &p) {
                p.setAddString("_");
                p.setStart(1);
            }),
            "001_abc.txt");
        row("String and number at end of title", "abc.txt", Setup([](auto &p) {
                p.setAddString("-");
                p.setDigits(2);
                p.setStart(5);
            }),
            "abc-05.txt");
        row("Number at position", "abc.txt", Setup([](auto &p) {
                p.setPosition(2);
                p.setDigits(2);
                p.setStart(7);
            }),
            "ab07c.txt");
        row("Number at position", "abc.txt", digits(2), "00abc.txt", "number at position 0");
        // With the default format, kFileTime comes out as 20240305060708 before the added "_".
        row("Timestamp and string at start", "abc.txt", add("_"), "20240305060708_abc.txt");
        row("String and timestamp at end of title", "abc.txt", Setup([](auto &p) {
                p.setAddString(" ");
                // Escaped letters in the format expand to date parts, and the literal dashes stay,
                // giving "2024-03-05".
                p.setTimeFormat("\\Y-\\m-\\d");
            }),
            "abc 2024-03-05.txt");
        // A count of 2 drops "ab" from the front of "abcdef".
        row("First Digit characters", "abcdef.txt", digits(2), "cdef.txt");
        row("Last Digit characters of title", "abcdef.txt", digits(2), "abcd.txt");
        row("Last Digit characters of title", "abcdef", digits(2), "abcd",
            "last characters of a name without extension");
        // An empty expectation means the operation lists no row at all, so the test checks
        // rowCount of 0 and reads no name.
        row("Last Digit characters of title", "a.txt", digits(2), "",
            "a title shorter than the count is not listed");
        row("Digit characters at position", "abcdef.txt", Setup([](auto &p) {
                p.setPosition(1);
                p.setDigits(2);
            }),
            "adef.txt");
        row("Digits of title", "a1b22.mp3", none, "ab.mp3");
        // "a.b" is taken literally. The dot does not match the x in "axb", so only the leading
        // "a.b" goes.
        row("SrcString", "a.bxaxb.txt", Setup([](auto &p) { p.setSrcString("a.b"); }), "xaxb.txt");
        row("Spaces at start and end of title", " abc _.txt", none, "abc.txt");
        row("Title to upper case", "abc.txt", none, "ABC.txt");
        // Only the title is lowered here, while "Name to lower case" below lowers the extension
        // too.
        row("Title to lower case", "ABC.TXT", none, "abc.TXT");
        row("Capitalize words", "my big_file.txt", none, "My Big_File.txt");
        row("Name to lower case", "ABC.TXT", none, "abc.txt");
        row("Full-width to half-width", "ＡＢ１２.txt", none, "AB12.txt");
        row("Half-width to full-width", "ab 1.txt", none, "ａｂ　１.txt");
        // The destination ":" is inserted as typed, with no escaping of the replacement.
        row("SrcString by DestString", "a.b-axb.txt", Setup([](auto &p) {
                p.setSrcString("a.b");
                p.setDestString("c:d");
            }),
            "c:d-axb.txt");
        row("Spaces by underscores", "a b c.txt", none, "a_b_c.txt");
        row("Underscores by spaces", "a_b_c.txt", none, "a b c.txt");
        row("Runs of spaces by one space", "a   b.txt", none, "a b.txt");
        // The last number 12 is replaced by start 1 padded to 2 digits, giving 01.
        row("Renumber last number", "song12.mp3", Setup([](auto &p) {
                p.setDigits(2);
                p.setStart(1);
            }),
            "song01.mp3");
        // 1 is padded to 01 and 22 already has two digits.
        row("Pad numbers of title to 2 digits", "a1b22.mp3", none, "a01b22.mp3");
        row("Keep last Digit digits of numbers", "img12345.jpg", digits(2), "img45.jpg");
        row("Name by number", "abc.txt", Setup([](auto &p) {
                p.setDigits(4);
                p.setStart(1);
            }),
            "0001.txt");
        row("Change extension to AddString", "a.jpeg", add("jpg"), "a.jpg");
        // An AddString containing a dot replaces the whole old extension.
        row("Change extension to AddString", "a.tgz", add("tar.gz"), "a.tar.gz",
            "an extension with a dot");
        row("Add extension AddString", "a.txt", add("bak"), "a.txt.bak");
        row("Remove extension", "a.txt", none, "a");
        row("Extension to lower case", "A.JPG", none, "A.jpg");
        row("Extension to upper case", "a.jpg", none, "a.JPG");
    }

    void shippedOperations()
    {
        QFETCH(QString, operation);
        QFETCH(QString, name);
        QFETCH(Setup, setup);
        QFETCH(QString, expected);
        // The name is recorded before any check, so an entry counts as covered even when its row
        // fails. The coverage test only asks that a row exists.
        m_covered.insert(operation);
        Fixture f;
        f.start();
        touch(f.file(name));
        CTypicalRenamePage &typical = *f.page.typical();
        const int item = typical.catalogue().itemData(operation);
        // select(300) below acts as a heading, so an item that is a multiple of 100 means the name
        // did not give an operation.
        QVERIFY2(item % 100 != 0, qPrintable(operation));
        typical.select(item);
        setup(typical);
        // Reload(true) lists the folder. Synchronous mode makes rowCount valid right away.
        f.page.Reload(true);
        // A regular expression lists only the names it matches.
        QCOMPARE(f.page.rowCount(), expected.isEmpty() ? 0 : 1);
        if (!expected.isEmpty())
            QCOMPARE(f.page.newName(0), expected);
    }

    void shippedPresets_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("JPEG to JPG") << "JPEG to JPG"
                                     << "a.JPEG"
                                     << "a.jpg";
        QTest::newRow("Date and number") << "Date and number"
                                         << "x.jpg"
                                         << "IMG_20240305_001.jpg";
        QTest::newRow("Swap two leading numbers") << "Swap two leading numbers"
                                                  << "1-2 a.txt"
                                                  << "2-1 a.txt";
        QTest::newRow("Spaces to underscores") << "Spaces to underscores"
                                               << "a  b.txt"
                                               << "a_b.txt";
        QTest::newRow("Title in lower case") << "Title in lower case"
                                             << "AB.TXT"
                                             << "ab.TXT";
        QTest::newRow("Letters to lower case") << "Letters to lower case"
                                               << "AB.TXT"
                                               << "ab.txt";
        QTest::newRow("Underscores to spaces") << "Underscores to spaces"
                                               << "a_b.txt"
                                               << "a b.txt";
    }

    void shippedPresets()
    {
        QFETCH(QString, preset);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        m_covered.insert(preset);
        Fixture f;
        f.start();
        touch(f.file(name));
        // Reads the presets that start merged into the fixture ini under "Preset".
        PresetStore store(f.ini, "Preset");
        const int index = store.indexOf(preset);
        QVERIFY(index >= 0); // merged at the page's start
        const Preset p = store.presets()[index];
        CRenameBase::Settings s = f.page.settings();
        // Numbering starts at 1 so "Date and number" ends in _001.
        s.numberingBase = 1;
        f.page.setSettings(s);
        f.page.ApplyPreset(p.method, p.language, p.search, p.replace, false);
        f.page.Reload(true);
        QCOMPARE(f.page.newName(0), expected);
    }

    void everyShippedEntryHasARow()
    {
        // A name in both sections needs only one row.
        for (const QString &name : shippedNames("Typical") + shippedNames("Preset"))
            QVERIFY2(m_covered.contains(name), qPrintable(name));
    }

    // The page on WildCard: a RegExp operation escapes its source on the first selection.
    void escapingFollowsTheOperationNotThePage()
    {
        Fixture f;
        f.start();
        touch(f.file("a.b.txt"));
        touch(f.file("axb.txt"));
        CTypicalRenamePage &typical = *f.page.typical();
        // The page starts on WildCard. The escaping below comes from the RegExp operation, not
        // from the page's method.
        QCOMPARE(f.page.method(), int(CRenamePage::WildCard));
        typical.setSrcString("a.b");
        typical.setDestString("z");
        // Selecting the RegExp operation escapes the source set before it, turning "a.b" into
        // "a\.b".
        typical.select(typical.catalogue().itemData("SrcString by DestString"));
        QCOMPARE(f.page.searchText(), QString("a\\.b"));
        f.page.Reload(true);
        QStringList names;
        for (int row = 0; row < f.page.rowCount(); ++row)
            names << f.page.item(row)->m_strName + ">" + f.page.newName(row);
        names.sort();
        QCOMPARE(names, QStringList({"a.b.txt>z.txt"})); // "axb.txt" does not match
    }

    void headingAppliesWildCardStar()
    {
        Fixture f;
        f.start();
        CTypicalRenamePage &typical = *f.page.typical();
        // A real operation is selected first, so the heading below is seen to switch the link off.
        typical.select(typical.catalogue().itemData("Title to upper case"));
        QVERIFY(typical.linkEnabled());
        // Choosing a heading resets the page to WildCard "*" with an empty replace, and shows no
        // controls.
        typical.select(300);
        QVERIFY(!typical.linkEnabled());
        QCOMPARE(f.page.method(), int(CRenamePage::WildCard));
        QCOMPARE(f.page.searchText(), QString("*"));
        QCOMPARE(f.page.replaceText(), QString());
        QCOMPARE(typical.visibleControls(), quint32(0));
    }

    void controlsFollowTheOperation()
    {
        Fixture f;
        f.start();
        CTypicalRenamePage &typical = *f.page.typical();
        typical.select(typical.catalogue().itemData("String at position"));
        // visibleControls is a bit mask, and each operation shows exactly its own flags.
        QCOMPARE(typical.visibleControls(), quint32(ControlAddString | ControlPosition));
        typical.select(typical.catalogue().itemData("Renumber last number"));
        QCOMPARE(typical.visibleControls(), quint32(ControlStartNum | ControlDigit));
    }

    // StartNum and Value show one value: the page's numbering start.
    void startIsThePageNumberingStart()
    {
        Fixture f;
        f.start();
        CTypicalRenamePage &typical = *f.page.typical();
        // setStart writes through to the page's numberingBase, so both views read 42.
        typical.setStart(42);
        QCOMPARE(f.page.settings().numberingBase, 42);
        QCOMPARE(typical.parameters().start, 42);
        // Large starts are clamped to kMaximumStart.
        typical.setStart(2000000000);
        QCOMPARE(typical.parameters().start, TypicalParameters::kMaximumStart);
        // The digit count is clamped into 1..260: 0 becomes 1 and 999 becomes 260.
        typical.setDigits(0);
        QCOMPARE(typical.parameters().digits, 1);
        typical.setDigits(999);
        QCOMPARE(typical.parameters().digits, 260);
    }

    void settingsSurviveARestart()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Vexmoor.ini");
        int item = 0;
        {
            CIniFile ini(path);
            CRenamePage page;
            page.setPresetFile(kShipped);
            page.loadPageSettings(&ini);
            CTypicalRenamePage &typical = *page.typical();
            item = typical.catalogue().itemData("String at position");
            typical.select(item);
            typical.setPosition(7);
            typical.setAddString("add");
            typical.setTimeFormat("\\Y");
            // Settings are written explicitly before the scope ends.
            typical.saveSettings();
        }
        CIniFile::clearCache();
        CIniFile ini(path);
        CRenamePage page;
        page.setPresetFile(kShipped);
        page.loadPageSettings(&ini);
        CTypicalRenamePage &typical = *page.typical();
        QCOMPARE(typical.parameters().position, 7);
        QCOMPARE(typical.parameters().add, QString("add"));
        QCOMPARE(typical.parameters().timeFormat, QString("\\Y"));
        QCOMPARE(typical.selectedItem(), item);
        QCOMPARE(typical.currentItem(), item); // applied in the simple face
        // Position 7 gives "^(.{7})(.*)$": group 1 holds the first 7 characters and group 2 the
        // rest.
        QCOMPARE(page.searchText(), QString("^(.{7})(.*)$"));
    }

    void abnormalEndClearsTheSelection()
    {
        Fixture f;
        // A stored selection is planted before start so the aborted start has something to clear.
        QVERIFY(f.ini.WriteInt("Rename", "SelectedItem", 101));
        f.start(true);
        QCOMPARE(f.page.typical()->selectedItem(), 0);
        // The cleared selection is also written back to the ini, as 0.
        QCOMPARE(f.ini.GetInt("Rename", "SelectedItem", -1), 0);
        QCOMPARE(f.page.searchText(), QString("*"));
    }

    // A text change only recomputes names: a file made since the listing does not show up.
    void addStringChangeDoesNotRescan()
    {
        Fixture f;
        f.start();
        touch(f.file("a.txt"));
        CTypicalRenamePage &typical = *f.page.typical();
        typical.select(typical.catalogue().itemData("String at start"));
        f.page.Reload(true);
        QCOMPARE(f.page.rowCount(), 1);
        touch(f.file("b.txt"));
        // Changing the text only recomputes names for the current list, so b.txt, made after the
        // Reload, stays unlisted.
        typical.setAddString("new_");
        QCOMPARE(f.page.rowCount(), 1);
        QCOMPARE(f.page.newName(0), QString("new_a.txt"));
    }

    void clearingAdvancedReappliesTheOperation()
    {
        Fixture f;
        f.start();
        CTypicalRenamePage &typical = *f.page.typical();
        // AddString is set before the selection, so the generated replace already holds "x".
        typical.setAddString("x");
        typical.select(typical.catalogue().itemData("String at start"));
        // Entering advanced switches the page to RegExp with the texts generated for "String at
        // start".
        typical.enterAdvanced();
        QVERIFY(f.page.advanced());
        QCOMPARE(f.page.method(), int(CRenamePage::RegExp));
        QCOMPARE(f.page.replaceText(), QString("x\\1")); // the link keeps the generated texts
        f.page.OnReplaceChanged("edited");
        // Leaving advanced reapplies the selected operation, so the edited replace is overwritten
        // by "x\1" again.
        f.page.SwitchAdvanced(false, false);
        QCOMPARE(f.page.method(), int(CRenamePage::RegExp));
        QCOMPARE(f.page.replaceText(), QString("x\\1"));
    }

    void executionUpdatesTheHistoriesOfTheSimpleFace()
    {
        Fixture f;
        f.start();
        CTypicalRenamePage &typical = *f.page.typical();
        typical.setAddString("Keep");
        typical.setSrcString("a");
        // writeLogHeader serves here as the execution point that records the simple face's
        // histories.
        QVERIFY(f.page.writeLogHeader(nullptr));
        typical.setAddString("keep"); // the same text in another case stays where it is
        QVERIFY(f.page.writeLogHeader(nullptr));
        QCOMPARE(typical.addHistory(), QStringList({"Keep"}));
        QCOMPARE(typical.srcHistory(), QStringList({"a"}));
        // No destination was ever set, so its history stays empty.
        QVERIFY(typical.dstHistory().isEmpty());
        QVERIFY(f.page.searchHistory().isEmpty()); // the simple face's "*" is not kept
    }

    void sampleShowsTheFormatExpanded()
    {
        Fixture f;
        f.start();
        CTypicalRenamePage &typical = *f.page.typical();
        typical.setTimeFormat("\\Y-\\m-\\d_\\H");
        // The sample ends with " => " and the file time in the current format, 2024-03-05_06 for
        // kFileTime.
        QVERIFY(typical.sample(kFileTime).endsWith(" => 2024-03-05_06"));
        // The catalogue offers the full year-to-second format among its choices.
        QVERIFY(typical.catalogue().timeFormats().contains("\\Y\\m\\d\\H\\M\\S"));
    }

    // A missing preset file: no operations, no merge, the page still works.
    void missingPresetFileGivesAnEmptyTree()
    {
        Fixture f;
        f.start(false, f.dir.filePath("absent.ini"));
        // Groups run from 1 to kGroups inclusive, and none holds an operation.
        for (int g = 1; g <= TypicalCatalogue::kGroups; ++g)
            QVERIFY(f.page.typical()->catalogue().operations(g).isEmpty());
        // With no presets read, nothing is merged into the ini's "Preset" section.
        QVERIFY(!f.ini.HasSection("Preset"));
        QCOMPARE(f.page.searchText(), QString("*"));
    }
};

QTEST_GUILESS_MAIN(tst_TypicalRenamePage)
#include "tst_typicalrenamepage.moc"
