/*
 * Tests the preset store: reading one stored preset line in the tab form and the older comma form,
 * writing it back, building menu text, editing presets in a settings file, the dialog row model
 * that shows presets in reverse, and merging a shipped preset file into the settings. Each test
 * builds its settings file in a temporary directory through CIniFile. Tests that check persistence
 * call CIniFile::clearCache and open a second PresetStore, so what they read comes from the file
 * and not from memory. Merge tests stamp the shipped file with a fixed modification time and
 * compare it with the "ApplyedPreset" value kept under the "Rename" section.
 */
#include "search/presetstore.h"

#include "core/inifile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

// Lets Preset be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Preset)

namespace {

// Arguments follow the order of the fields in a stored tab line, so preset(1, "VBScript", "a(.*)",
// "\\1", "Mine") matches "Preset=1\tVBScript\ta(.*)\t\\1\tMine".
Preset preset(int method, const QString &language, const QString &search, const QString &replace,
              const QString &name)
{
    return Preset{method, language, search, replace, name};
}

// QVERIFY in a void helper only returns from the helper, so a failed open marks the test failed
// while the caller goes on; Truncate keeps no tail from longer earlier contents.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Returns empty bytes when the file cannot be opened, so a before/after comparison also works for
// a file that was never created.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// setFileTime needs an open file; a fixed time makes the merge decisions and the written
// "ApplyedPreset" value predictable.
void setModified(const QString &path, const QDateTime &time)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

// Reduces presets to their names so order checks compare plain string lists.
QStringList names(const QList<Preset> &list)
{
    QStringList out;
    for (const Preset &p : list)
        out.append(p.name);
    return out;
}

} // namespace

class tst_PresetStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function, so cached settings from one test cannot reach the next,
    // which reuses the same file name in a new directory.
    void init() { CIniFile::clearCache(); }

    // A valid tab line has five fields, or four when the empty name's trailing tab was trimmed;
    // the old form is method, quoted search, quoted replace, then a name that keeps any commas. A
    // tab inside a text cannot be told from a separator, so "Preset=0\t\ta\tb\tc\td" splits into
    // six fields and is refused.
    void parse_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<Preset>("expected");
        QTest::newRow("tab form with a language") << "Preset=1\tVBScript\ta(.*)\t\\1\tMine" << true
                                                  << preset(1, "VBScript", "a(.*)", "\\1", "Mine");
        QTest::newRow("four fields: the store trimmed the tab of an empty name")
            << "Preset=0\t\t*.jpeg\t\\1.jpg" << true << preset(0, "", "*.jpeg", "\\1.jpg", "");
        QTest::newRow("old form") << "Preset=1,\"a(.*)\",\"\\1\",Old" << true
                                  << preset(1, "", "a(.*)", "\\1", "Old");
        QTest::newRow("old form, empty texts")
            << "Preset=0,\"\",\"\",Empty" << true << preset(0, "", "", "", "Empty");
        QTest::newRow("old form name keeps its commas")
            << "Preset=2,\"a\",\"b\",x, y" << true << preset(2, "", "a", "b", "x, y");
        QTest::newRow("three fields are damaged") << "Preset=0\t\t*" << false << Preset{};
        QTest::newRow("six fields (a tab in a text) are damaged")
            << "Preset=0\t\ta\tb\tc\td" << false << Preset{};
        QTest::newRow("no method number is damaged") << "Preset=x\t\ta\tb\tn" << false << Preset{};
        QTest::newRow("old form without quotes is damaged")
            << "Preset=1,a,b,c" << false << Preset{};
        QTest::newRow("old form with an open quote is damaged")
            << "Preset=1,\"a,\"b" << false << Preset{};
        QTest::newRow("nothing after the key is damaged") << "Preset=" << false << Preset{};
    }

    // A rejected line must carry a non-empty message, so the reason can be shown to the user.
    void parse()
    {
        QFETCH(QString, line);
        QFETCH(bool, valid);
        QFETCH(Preset, expected);
        const Result<Preset> got = ParsePreset(line);
        QCOMPARE(got.has_value(), valid);
        if (valid)
            QCOMPARE(*got, expected);
        else
            QVERIFY(!got.error().message.isEmpty());
    }

    // Quotes and commas are the delimiters of the old form, and the lone surrogate code units must
    // come back unchanged after the write and the read.
    void writerRoundTrips_data()
    {
        QTest::addColumn<Preset>("p");
        QTest::newRow("plain") << preset(0, "", "*.txt", "\\1.md", "Text");
        QTest::newRow("language") << preset(1, "JScript", "x", "y", "J");
        QTest::newRow("quotes and commas") << preset(1, "", "\"a\",b", "c,\"d\"", "n");
        QTest::newRow("bytes that are not UTF-8")
            << preset(0, "", QString(QChar(0xdcff)) + "*", "\\1", QString(QChar(0xdc80)));
    }

    // The second store reads the appended line from the file; the last check also pins the written
    // form to the tab form led by the method, e.g. method 1 gives "Preset=1\t".
    void writerRoundTrips()
    {
        QFETCH(Preset, p);
        QTemporaryDir dir;
        CIniFile ini(dir.filePath("Vexmoor.ini"));
        PresetStore store(ini, "Preset");
        QVERIFY(store.append(p));
        CIniFile::clearCache();
        PresetStore again(ini, "Preset");
        QCOMPARE(again.presets(), QList<Preset>{p});
        QVERIFY(presetLine(p).startsWith("Preset=" + QString::number(p.method) + "\t"));
    }

    // The text is name, tab, search "=>" replace, then the language in parentheses only when it is
    // non-empty; "&" is doubled so "R&D" gives "R&&D\t*=>x" and no mnemonic.
    void menuText_data()
    {
        QTest::addColumn<Preset>("p");
        QTest::addColumn<QString>("text");
        QTest::newRow("language in parentheses")
            << preset(1, "VBScript", "a", "b", "N") << "N\ta=>b(VBScript)";
        QTest::newRow("no language, no parentheses") << preset(0, "", "*", "x", "N") << "N\t*=>x";
        QTest::newRow("ampersand in the name is no mnemonic")
            << preset(0, "", "*", "x", "R&D") << "R&&D\t*=>x";
    }

    void menuText()
    {
        QFETCH(Preset, p);
        QFETCH(QString, text);
        QCOMPARE(presetMenuText(p), text);
    }

    // A preset whose fields would shift or split its line is refused and nothing is written.
    void refusesFieldsALineCannotHold_data()
    {
        // Each row places one character that would end a field or a line into one field: tab, line
        // feed, carriage return or NUL.
        QTest::addColumn<Preset>("p");
        QTest::newRow("tab in the search") << preset(0, "", "a\tb", "x", "n");
        QTest::newRow("tab in the replace") << preset(0, "", "a", "x\ty", "n");
        QTest::newRow("line break in the name") << preset(0, "", "a", "x", "n\nm");
        QTest::newRow("carriage return in the name") << preset(0, "", "a", "x", "n\r");
        QTest::newRow("NUL in the language") << preset(0, QString(QChar(0)), "a", "x", "n");
    }

    // The file is seeded and its bytes are saved, so a refused append must leave it byte for byte
    // as before; the message contains "tab" in every row, including the line-break and NUL rows.
    void refusesFieldsALineCannotHold()
    {
        QFETCH(Preset, p);
        QTemporaryDir dir;
        const QString path = dir.filePath("Vexmoor.ini");
        CIniFile ini(path);
        // A valid five-field value, so the store holds one preset before the refused append.
        QVERIFY(ini.WriteString("Preset", "Preset", "0\t\tkeep\tme\tK"));
        const QByteArray before = readFile(path);
        PresetStore store(ini, "Preset");
        const Result<void> added = store.append(p);
        QVERIFY(!added);
        QVERIFY(added.error().message.contains("tab"));
        QCOMPARE(readFile(path), before);
        PresetDialogRows rows(store.presets());
        // The add row is inserted without a name, so setName brings the bad name in; storedOrder
        // must then fail as append does, so the dialog cannot save what the store refuses.
        rows.insertAddRow(p);
        rows.setName(0, p.name);
        QVERIFY(!rows.storedOrder());
    }

    // Lines that cannot be read are not rows, so a rewrite must not drop them.
    void damagedLinesSurviveARewrite()
    {
        QTemporaryDir dir;
        CIniFile ini(dir.filePath("Vexmoor.ini"));
        // "Preset=broken" has no tabs and "Preset=0\t\tonly" has three fields, so presets() holds
        // only A and C, indexed 0 and 1, and damagedLines keeps both in file order.
        const QStringList lines{"Preset=0\t\ta\tb\tA", "Preset=broken", "Preset=1\t\tc\td\tC",
                                "Preset=0\t\tonly"};
        QVERIFY(ini.WriteSection("Preset", lines));
        PresetStore store(ini, "Preset");
        QCOMPARE(names(store.presets()), QStringList({"A", "C"}));
        QCOMPARE(store.damagedLines(), QStringList({"Preset=broken", "Preset=0\t\tonly"}));
        // After removing A, the rewritten section puts the damaged lines first and the remaining
        // presets after them, not at their earlier places.
        QVERIFY(store.remove(0));
        QStringList stored;
        ini.ReadSection("Preset", stored);
        QCOMPARE(stored, QStringList({"Preset=broken", "Preset=0\t\tonly", "Preset=1\t\tc\td\tC"}));
    }

    // Indexes are positions in presets(); move(from, to) leaves the moved preset at index to, so
    // move(0, 2) on A, B, C gives B, C, A. An index or target past the end returns a failed Result
    // and changes nothing.
    void editOperations_data()
    {
        QTest::addColumn<std::function<Result<void>(PresetStore &)>>("edit");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<bool>("ok");
        using Edit = std::function<Result<void>(PresetStore &)>;
        QTest::newRow("rename") << Edit([](PresetStore &s) { return s.rename(1, "Bee"); })
                                << QStringList{"A", "Bee", "C"} << true;
        QTest::newRow("move first to last") << Edit([](PresetStore &s) { return s.move(0, 2); })
                                            << QStringList{"B", "C", "A"} << true;
        QTest::newRow("move last to first") << Edit([](PresetStore &s) { return s.move(2, 0); })
                                            << QStringList{"C", "A", "B"} << true;
        QTest::newRow("remove middle")
            << Edit([](PresetStore &s) { return s.remove(1); }) << QStringList{"A", "C"} << true;
        QTest::newRow("append") << Edit([](PresetStore &s) {
            return s.append(preset(0, "", "z", "", "D"));
        }) << QStringList{"A", "B", "C", "D"}
                                << true;
        QTest::newRow("index past the end changes nothing")
            << Edit([](PresetStore &s) { return s.remove(3); }) << QStringList{"A", "B", "C"}
            << false;
        QTest::newRow("move to a place past the end changes nothing")
            << Edit([](PresetStore &s) { return s.move(0, 3); }) << QStringList{"A", "B", "C"}
            << false;
    }

    // Both the reopened store and the edited store are compared, so the file and the in-memory
    // list must agree after each edit, including after a failed one.
    void editOperations()
    {
        QFETCH(std::function<Result<void>(PresetStore &)>, edit);
        QFETCH(QStringList, order);
        QFETCH(bool, ok);
        QTemporaryDir dir;
        CIniFile ini(dir.filePath("Vexmoor.ini"));
        QVERIFY(ini.WriteSection(
            "Preset", {"Preset=0\t\ta\t\tA", "Preset=0\t\tb\t\tB", "Preset=0\t\tc\t\tC"}));
        PresetStore store(ini, "Preset");
        QCOMPARE(bool(edit(store)), ok);
        CIniFile::clearCache();
        PresetStore again(ini, "Preset");
        QCOMPARE(names(again.presets()), order);
        QCOMPARE(names(store.presets()), order);
    }

    // The dialog shows the reverse of the stored order and stores its bottom row first.
    void dialogRows_data()
    {
        QTest::addColumn<std::function<void(PresetDialogRows &)>>("gesture");
        QTest::addColumn<QStringList>("shown");
        using Gesture = std::function<void(PresetDialogRows &)>;
        // Stored A, B, C, D are shown as D, C, B, A; gesture indexes are shown rows.
        QTest::newRow("loading reverses")
            << Gesture([](PresetDialogRows &) {}) << QStringList{"D", "C", "B", "A"};
        // higher returns the new indexes of the selected rows: {1, 3} swaps C and A with the rows
        // above them, giving C, D, A, B and indexes {0, 2}.
        QTest::newRow("higher moves each selected row up") << Gesture([](PresetDialogRows &r) {
            QCOMPARE(r.higher({1, 3}), QList<int>({0, 2}));
        }) << QStringList{"C", "D", "A", "B"};
        // A selected row already on top stays, and the selected row under it does not pass it, so
        // {0, 1} is returned unchanged.
        QTest::newRow("higher keeps a block at the top together")
            << Gesture([](PresetDialogRows &r) {
                   QCOMPARE(r.higher({0, 1}), QList<int>({0, 1}));
               })
            << QStringList{"D", "C", "B", "A"};
        QTest::newRow("lower moves each selected row down") << Gesture([](PresetDialogRows &r) {
            QCOMPARE(r.lower({0, 2}), QList<int>({1, 3}));
        }) << QStringList{"C", "D", "A", "B"};
        QTest::newRow("lower keeps a block at the bottom together")
            << Gesture([](PresetDialogRows &r) {
                   QCOMPARE(r.lower({2, 3}), QList<int>({2, 3}));
               })
            << QStringList{"D", "C", "B", "A"};
        // Both higher and remove take an empty selection without changing any row.
        QTest::newRow("empty selection changes nothing") << Gesture([](PresetDialogRows &r) {
            QVERIFY(r.higher({}).isEmpty());
            r.remove({});
        }) << QStringList{"D", "C", "B", "A"};
        // Shown rows 0 and 2 are D and B, so C and A remain.
        QTest::newRow("delete several") << Gesture([](PresetDialogRows &r) {
            r.remove({0, 2});
        }) << QStringList{"C", "A"};
        // The add row copies the preset's texts to the top, but its name stays empty; the
        // "ignored" name is not taken.
        QTest::newRow("add mode puts an unnamed row on top") << Gesture([](PresetDialogRows &r) {
            r.insertAddRow(preset(1, "", "new", "x", "ignored"));
            QCOMPARE(r.rows().first().search, QString("new"));
        }) << QStringList{"", "D", "C", "B", "A"};
        QTest::newRow("name edit") << Gesture([](PresetDialogRows &r) { r.setName(3, "Z"); })
                                   << QStringList{"D", "C", "B", "Z"};
    }

    // Building new rows from storedOrder must show the same order again, so storedOrder undoes the
    // reversal the constructor applies.
    void dialogRows()
    {
        QFETCH(std::function<void(PresetDialogRows &)>, gesture);
        QFETCH(QStringList, shown);
        const QList<Preset> stored{preset(0, "", "a", "", "A"), preset(0, "", "b", "", "B"),
                                   preset(0, "", "c", "", "C"), preset(0, "", "d", "", "D")};
        PresetDialogRows rows(stored);
        gesture(rows);
        QCOMPARE(names(rows.rows()), shown);
        // Saving and reopening shows the same order.
        const Result<QList<Preset>> saved = rows.storedOrder();
        QVERIFY(saved);
        QCOMPARE(names(PresetDialogRows(*saved).rows()), shown);
    }

    // The merge of a shipped preset file into the settings.
    void merge_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("applied");
        QTest::addColumn<bool>("merged");
        QTest::addColumn<QStringList>("after");
        // Written in the same slash form the merge writes, and earlier than the shipped file's
        // stamped time of 2024/05/06 07:08:09.
        const QString before = "2020/01/02 03:04:05";
        // With no presets stored the whole section is taken whatever the time; with presets stored
        // the file is merged only when a readable "ApplyedPreset" time is earlier than the file's
        // time.
        QTest::newRow("no presets stored: the whole section")
            << QStringList{} << QString() << true << QStringList{"Ship", "Other", "Ship2"};
        QTest::newRow("presets stored, no merge time: nothing")
            << QStringList{"Preset=0\t\tmine\t\tMine"} << QString() << false << QStringList{"Mine"};
        QTest::newRow("merge time before the file: new lines appended")
            << QStringList{"Preset=0\t\tmine\t\tMine"} << before << true
            << QStringList{"Mine", "Ship", "Other", "Ship2"};
        QTest::newRow("merge time not before the file: nothing")
            << QStringList{"Preset=0\t\tmine\t\tMine"} << "2099/01/01 00:00:00" << false
            << QStringList{"Mine"};
        QTest::newRow("merge time unreadable: nothing")
            << QStringList{"Preset=0\t\tmine\t\tMine"} << "01.02.2020 03:04" << false
            << QStringList{"Mine"};
        // Duplicates are found by method, language, search and replace with the name left out, so
        // "Ship" is skipped while the rest are still appended.
        QTest::newRow("same method, language, search and replace under another name: not again")
            << QStringList{"Preset=1\t\t(\\d+)\t#\\1\tRenamed"} << before << true
            << QStringList{"Renamed", "Other", "Ship2"};
        // All shipped presets are present, so merged is false although the time is earlier, and
        // the unchanged bytes check below shows the time is not rewritten either.
        QTest::newRow("everything stored already: nothing")
            << QStringList{"Preset=1\t\t(\\d+)\t#\\1\tA", "Preset=0\t\t*.jpeg\t\\1.jpg\tB",
                           "Preset=0\t\tx\ty\tC"}
            << before << false << QStringList{"A", "B", "C"};
    }

    void merge()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, applied);
        QFETCH(bool, merged);
        QFETCH(QStringList, after);
        QTemporaryDir dir;
        const QString file = dir.filePath("Preset.ini");
        // The ";Hidden" line and the broken line never reach the settings in any row, as the
        // expected name lists show.
        writeFile(file, "[Preset]\r\n"
                        "Preset=1\t\t(\\d+)\t#\\1\tShip\r\n"
                        "Preset=0\t\tx\t\t;Hidden\r\n"
                        "Preset=0\t\t*.jpeg\t\\1.jpg\tOther\r\n"
                        "Preset=broken\r\n"
                        "Preset=0\t\tx\ty\tShip2\r\n");
        setModified(file, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
        const QString settings = dir.filePath("Vexmoor.ini");
        CIniFile ini(settings);
        if (!stored.isEmpty())
            QVERIFY(ini.WriteSection("Preset", stored));
        if (!applied.isEmpty())
            QVERIFY(ini.WriteString("Rename", "ApplyedPreset", applied));
        const QByteArray bytes = readFile(settings);
        const Result<bool> got = MergePresetFile(ini, "Preset", "Preset", file);
        // The outer Result must succeed in every row; the bool inside tells whether anything was
        // merged.
        QVERIFY(got);
        QCOMPARE(*got, merged);
        CIniFile::clearCache();
        QCOMPARE(names(PresetStore(ini, "Preset").presets()), after);
        // When nothing is merged the settings file keeps its exact bytes, so no write happens at
        // all.
        if (!merged)
            QCOMPARE(readFile(settings), bytes); // nothing written
    }

    void mergeWithoutAFileMergesNothing_data()
    {
        // The file in each row is absent, is a directory, or is larger than
        // PresetKey::kMaximumFileSize.
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << "absent.ini";
        QTest::newRow("a folder in its place") << "folder";
        QTest::newRow("larger than 16 MiB") << "huge.ini";
    }

    void mergeWithoutAFileMergesNothing()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        writeFile(dir.filePath("huge.ini"), "[Preset]\nPreset=0\t\ta\tb\tHuge\n");
        // resize pads the short valid file past the limit, so only its size keeps it from being
        // read.
        QVERIFY(QFile::resize(dir.filePath("huge.ini"), PresetKey::kMaximumFileSize + 1));
        CIniFile ini(dir.filePath("Vexmoor.ini"));
        // Each case returns success with false, and the settings file is never created.
        const Result<bool> got = mergeShippedPresets(ini, dir.filePath(name), QString(), QString());
        QVERIFY(got);
        QVERIFY(!*got);
        QVERIFY(!QFileInfo::exists(dir.filePath("Vexmoor.ini")));
    }

    // "ApplyedPreset" is written as the file's time and read back in that format, so the next
    // start merges nothing and a newer file merges again.
    void mergeTimeIsWrittenAndReadInOneFormat()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("Preset.ini");
        writeFile(file, "[Preset]\r\nPreset=0\t\ta\tb\tOne\r\n");
        setModified(file, QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58)));
        CIniFile ini(dir.filePath("Vexmoor.ini"));
        // A German default locale would format dates differently; the stored value still matches
        // the slash form, so writing and reading do not follow the locale.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        Result<bool> got = mergeShippedPresets(ini, file, QString(), QString());
        QVERIFY(got && *got);
        QCOMPARE(ini.GetString("Rename", "ApplyedPreset"), QString("2023/12/31 23:59:58"));
        // The stored time equals the file's time and is not before it, so a second start merges
        // nothing.
        got = mergeShippedPresets(ini, file, QString(), QString());
        QVERIFY(got && !*got);
        // The newer file adds "Two"; the third merge appends only that line because "One" is
        // already stored, then records the newer time.
        writeFile(file, "[Preset]\r\nPreset=0\t\ta\tb\tOne\r\nPreset=0\t\tc\td\tTwo\r\n");
        setModified(file, QDateTime(QDate(2024, 1, 1), QTime(0, 0, 1)));
        got = mergeShippedPresets(ini, file, QString(), QString());
        // The locale is reset before the checks, so a failing check cannot leave the German locale
        // for later tests.
        QLocale::setDefault(QLocale::c());
        QVERIFY(got && *got);
        QCOMPARE(names(PresetStore(ini, "Preset").presets()), QStringList({"One", "Two"}));
        QCOMPARE(ini.GetString("Rename", "ApplyedPreset"), QString("2024/01/01 00:00:01"));
    }

    // Only the "PropertyTag-6000" section matches the key "6000", so "Photos" goes into
    // "TagRename_PropertyTag" and "Old" from "PropertyTag-5100" does not; the shipped preset
    // section is empty, yet "ApplyedPreset" is still written.
    void propertyDefinitionsMergeFromTheirSection()
    {
        QTemporaryDir dir;
        const QString presets = dir.filePath("Preset.ini");
        const QString tags = dir.filePath("TagDef.ini");
        writeFile(presets, "[Preset]\r\n");
        writeFile(tags, "[PropertyTag-6000]\r\nPreset=1\t\tjpg;png\t2,3\tPhotos\r\n"
                        "[PropertyTag-5100]\r\nPreset=2\t\tmp3\t4\tOld\r\n");
        CIniFile ini(dir.filePath("Vexmoor.ini"));
        const Result<bool> got = mergeShippedPresets(ini, presets, tags, "6000");
        QVERIFY(got && *got);
        QCOMPARE(names(PresetStore(ini, "TagRename_PropertyTag").presets()),
                 QStringList({"Photos"}));
        QVERIFY(!ini.GetString("Rename", "ApplyedPreset").isEmpty());
    }
};

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this source file.
QTEST_GUILESS_MAIN(tst_PresetStore)
#include "tst_presetstore.moc"
