/*
 * Tests the property layer: the column catalogue looked up by number, CPropertyInfo reading a file
 * through its extension filter and the process-wide column selection, the fallback when the
 * extraction helper named in an environment variable fails, and the INI-based target lookup and
 * preset merge. It also tests the helpers behind the column dialog and the definition model.
 * SelectColumns is static, so each test that reads sets its own selection before calling Read and
 * then fetches values by tag name through the tag helper. initTestCase fixes the language and the
 * tag date format before any value is formatted.
 */
#include "core/inifile.h"
#include "mediainfo/propertydefs.h"
#include "mediainfo/propertyinfo.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <extractor.h>

using namespace MediaInfo;

namespace {

// Joins the build-defined fixtures root with its tags folder; the name is appended as Latin-1, so
// fixture names must be plain ASCII.
QString fixture(const char *name)
{
    return QStringLiteral(VEXMOOR_FIXTURES "/tags/") + QLatin1String(name);
}

// Gives an empty string for a number outside the catalogue, so a bad column in a data row fails
// its comparison instead of dereferencing null.
QString tag(int column)
{
    const PropertyColumn *c = propertyColumn(column);
    return c ? c->tagName() : QString();
}

// Creates or truncates the file and writes the bytes exactly as given, with no line end added, so
// scripts and INI text carry their own newlines.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestPropertyInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // LANGUAGE is read by gettext; C keeps library texts untranslated, so the comparisons do
        // not depend on the machine's locale.
        qputenv("LANGUAGE", "C");
        // Every field is backslash-escaped; the PDF row in read_data expects dates such as
        // 2009-08-15 10:20:30 under this format.
        setTagDateFormat(QStringLiteral("\\Y-\\m-\\d \\H:\\M:\\S"));
    }

    void columns()
    {
        // Column numbers for libextractor types are the library's own metatype values, so these
        // lookups go straight through the enum.
        QCOMPARE(propertyColumn(EXTRACTOR_METATYPE_TITLE)->title, QStringLiteral("title"));
        QCOMPARE(propertyColumn(EXTRACTOR_METATYPE_CREATOR)->title, QStringLiteral("creator"));
        // The second "creator" and "source" carry their numbers.
        QCOMPARE(propertyColumn(68)->title, QStringLiteral("creator 68"));
        QCOMPARE(propertyColumn(116)->title, QStringLiteral("source 116"));
        QCOMPARE(propertyColumn(FileName)->tagName(), QStringLiteral("<Name>"));
        QCOMPARE(propertyColumn(FileLinkTarget)->title, QStringLiteral("Link target"));
        // Zero and FileColumnEnd both lie outside the catalogue and give null rather than a
        // column.
        QVERIFY(!propertyColumn(0));
        QVERIFY(!propertyColumn(FileColumnEnd));
        // Titles must be unique over the whole catalogue: the set only matches the list size if no
        // two columns share a title, which is why repeated names carry their number.
        QSet<QString> titles;
        for (const PropertyColumn &c : propertyColumns())
            titles.insert(c.title);
        QCOMPARE(titles.size(), propertyColumns().size());
        // The same 1110 appears in the preset section name PropertyTag-1110 used by the merge
        // tests.
        QCOMPARE(propertyCatalogueVersion(), 1110);
    }

    // The helper is replaced before it first starts: one that exits, one that hangs.
    void failingHelperGivesUnknownTag_data()
    {
        // One script exits with status 3 before reading anything, one execs sleep 30 so it stays
        // alive without answering, and one reads a line, prints zz and exits, so Read must survive
        // a dead, silent or malformed helper.
        QTest::addColumn<QByteArray>("script");
        QTest::newRow("helper exits at once") << QByteArray("#!/bin/sh\nexit 3\n");
        QTest::newRow("helper hangs") << QByteArray("#!/bin/sh\nexec sleep 30\n");
        QTest::newRow("helper answers garbage then exits")
            << QByteArray("#!/bin/sh\nread x\necho 'zz'\n");
    }

    // Only png passes the filter here. Read still returns 1 and the name column is still filled,
    // so a failing helper costs only the helper-backed value, which falls back to UnknownTag.
    void failingHelperGivesUnknownTag()
    {
        QFETCH(QByteArray, script);
        QTemporaryDir dir;
        const QString helper = dir.filePath(QStringLiteral("helper"));
        writeFile(helper, script);
        // Owner read and execute only, enough for the script to be started.
        QFile::setPermissions(helper, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        qputenv("VEXMOOR_EXTRACT_HELPER", QFile::encodeName(helper));
        CPropertyInfo info;
        info.GetExtensions().set({QStringLiteral("png")});
        CPropertyInfo::SelectColumns({EXTRACTOR_METATYPE_TITLE, FileName});
        QCOMPARE(info.Read(fixture("titled.png")), 1);
        QCOMPARE(info.GetTagValue(tag(EXTRACTOR_METATYPE_TITLE)), QStringLiteral("UnknownTag"));
        QCOMPARE(info.GetTagValue(tag(FileName)), QStringLiteral("titled.png"));
        // Cleared so later tests use the default helper; QCOMPARE returns early on failure, so
        // this line runs only when every check above passed.
        qunsetenv("VEXMOOR_EXTRACT_HELPER");
    }

    // Each row pairs column numbers with expected strings by index, so both lists must have the
    // same length and order.
    void read_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QList<int>>("columns");
        QTest::addColumn<QStringList>("values");
        // Values as exiftool and vorbiscomment give them.
        QTest::newRow("libextractor reads a PNG")
            << fixture("titled.png")
            << QList<int>{EXTRACTOR_METATYPE_TITLE, EXTRACTOR_METATYPE_AUTHOR_NAME,
                          EXTRACTOR_METATYPE_IMAGE_DIMENSIONS}
            << QStringList{"Harbour at dusk", "Ines", "2x3"};
        QTest::newRow("our Ogg reader fills the music types")
            << fixture("song.ogg")
            << QList<int>{EXTRACTOR_METATYPE_TITLE, EXTRACTOR_METATYPE_ARTIST,
                          EXTRACTOR_METATYPE_TRACK_NUMBER, EXTRACTOR_METATYPE_ALBUM}
            << QStringList{QStringLiteral("Se\u00f1or Flamingos"), "Kaizers", "3", "Live at Vega"};
        QTest::newRow("our WMA reader")
            << fixture("tracktext.wma")
            << QList<int>{EXTRACTOR_METATYPE_ARTIST, EXTRACTOR_METATYPE_TRACK_NUMBER,
                          EXTRACTOR_METATYPE_GENRE}
            << QStringList{"Shoji Meguro", "1", "Alternative"};
        // libextractor's pdf plugin is left out and it reads nothing of docx: our readers fill
        // the document types (values as in tst_pdfinfo and tst_msoinfo).
        QTest::newRow("our PDF reader fills the document types")
            << QStringLiteral(VEXMOOR_FIXTURES "/pdf/classic.pdf")
            << QList<int>{EXTRACTOR_METATYPE_TITLE,
                          EXTRACTOR_METATYPE_AUTHOR_NAME,
                          EXTRACTOR_METATYPE_SUBJECT,
                          EXTRACTOR_METATYPE_KEYWORDS,
                          EXTRACTOR_METATYPE_CREATED_BY_SOFTWARE,
                          EXTRACTOR_METATYPE_CREATION_DATE,
                          EXTRACTOR_METATYPE_MODIFICATION_DATE,
                          EXTRACTOR_METATYPE_COMPANY}
            << QStringList{QStringLiteral("Caf\u00e9 menu (draft)"),
                           "Ada Quill",
                           "Small test page",
                           "pdf, fixture",
                           "Vexmoor fixture script",
                           "2009-08-15 10:20:30",
                           "2010-01-02 03:04:05",
                           "<UnknownTag>"};
        QTest::newRow("our Office reader fills the document types")
            << QStringLiteral(VEXMOOR_FIXTURES "/office/report.docx")
            << QList<int>{EXTRACTOR_METATYPE_TITLE, EXTRACTOR_METATYPE_SUBJECT,
                          EXTRACTOR_METATYPE_AUTHOR_NAME, EXTRACTOR_METATYPE_COMMENT,
                          EXTRACTOR_METATYPE_COMPANY}
            << QStringList{"Quarterly Report: Q3/2024", QStringLiteral("Caf\u00e9 finances"),
                           QStringLiteral("Zo\u00eb Author"), "Draft for the board",
                           QStringLiteral("Acme & S\u00f6hne")};
        // A column the file does not provide reads as <UnknownTag>, not as an empty string.
        QTest::newRow("a type the file lacks gives the unknown name")
            << fixture("song.ogg") << QList<int>{EXTRACTOR_METATYPE_CAMERA_MAKE}
            << QStringList{"<UnknownTag>"};
        // The size column comes back as a decimal byte count, and a link target on a regular file
        // is unknown.
        QTest::newRow("file-system columns")
            << fixture("song.ogg") << QList<int>{FileName, FileSize, FileLinkTarget}
            << QStringList{"song.ogg", "4485", "<UnknownTag>"};
    }

    // The * filter lets every file through, so only the reader and the selection decide the
    // result.
    void read()
    {
        QFETCH(QString, path);
        QFETCH(QList<int>, columns);
        QFETCH(QStringList, values);
        CPropertyInfo info;
        info.GetExtensions().set({QStringLiteral("*")});
        CPropertyInfo::SelectColumns(columns);
        QCOMPARE(info.Read(path), 1);
        // The clone is checked against the same values, so Clone must carry the values already
        // read, not only the settings.
        const auto clone = info.Clone();
        for (qsizetype i = 0; i < columns.size(); ++i) {
            QCOMPARE(info.GetTagValue(tag(columns[i])), values[i]);
            QCOMPARE(clone->GetTagValue(tag(columns[i])), values[i]);
        }
    }

    // The extension is compared without regard to case and without aliases: jpg takes JPG but
    // refuses jpeg. Only * also takes a name with no extension.
    void extensionFilter_data()
    {
        QTest::addColumn<QStringList>("filter");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("result");
        QTest::newRow("jpg takes a.JPG") << QStringList{"jpg"} << "a.JPG" << 1;
        QTest::newRow("jpg refuses a.jpeg") << QStringList{"jpg"} << "a.jpeg" << 0;
        QTest::newRow("star takes every file") << QStringList{"*"} << "a.anything" << 1;
        QTest::newRow("star takes a file without extension") << QStringList{"*"} << "README" << 1;
        QTest::newRow("no extension otherwise refused") << QStringList{"jpg"} << "README" << 0;
    }

    // A one-byte file is enough, because only the name column is selected. On refusal Read returns
    // 0 and the name column stays unknown.
    void extensionFilter()
    {
        QFETCH(QStringList, filter);
        QFETCH(QString, name);
        QFETCH(int, result);
        QTemporaryDir dir;
        writeFile(dir.filePath(name), "x");
        CPropertyInfo info;
        info.GetExtensions().set(filter);
        CPropertyInfo::SelectColumns({FileName});
        QCOMPARE(info.Read(dir.filePath(name)), result);
        QCOMPARE(info.GetTagValue(QStringLiteral("<Name>")),
                 result ? name : QStringLiteral("<UnknownTag>"));
    }

    // A path that cannot be opened returns 0 even when the filter takes every extension.
    void missingFileIsNotRead()
    {
        CPropertyInfo info;
        info.GetExtensions().set({QStringLiteral("*")});
        QCOMPARE(info.Read(QStringLiteral("/nonexistent/a.png")), 0);
    }

    // 99999 is not in the catalogue and is dropped, while the order of the rest is kept. A freshly
    // built CPropertyInfo lists the same tags, which shows the selection is shared static state.
    void selectLeavesOutUnknownColumns()
    {
        CPropertyInfo::SelectColumns({4, 99999, FileSize});
        QCOMPARE(CPropertyInfo::selectedColumns(), (QList<int>{4, FileSize}));
        QCOMPARE(CPropertyInfo().GetTagList().get(),
                 (QStringList{QStringLiteral("<title>"), QStringLiteral("<Size>")}));
        // Also resets the shared selection, so later tests start empty.
        CPropertyInfo::SelectColumns({});
        QVERIFY(CPropertyInfo().GetTagList().get().isEmpty());
    }

    // With keys 5100, 6000 and 9000, the target is the greatest key not above the system number:
    // 6110 gives 6000, 5100 gives itself, and 5000 lies below every key and gives an empty string.
    void target_data()
    {
        QTest::addColumn<int>("system");
        QTest::addColumn<QString>("target");
        QTest::newRow("below the first key: none") << 5000 << "";
        QTest::newRow("between keys: the lower") << 6110 << "6000";
        QTest::newRow("exactly a key") << 5100 << "5100";
    }

    // The keys carry empty values; only the key names are used as bounds.
    void target()
    {
        QFETCH(int, system);
        QFETCH(QString, target);
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("TagDef.ini")),
                  "[PropertyTagTarget]\n5100=\n6000=\n9000=\n");
        const CIniFile tagDef(dir.filePath(QStringLiteral("TagDef.ini")));
        QCOMPARE(propertyTarget(tagDef, system), target);
    }

    // Uses the INI file shipped in the source tree. The version string returned by
    // preparePropertyDefinitions names the preset section, and every stored definition may refer
    // only to columns that exist in the catalogue.
    void shippedDefinitionsMerge()
    {
        QTemporaryDir dir;
        const CIniFile tagDef(QStringLiteral(VEXMOOR_SOURCE_DIR "/data/TagDef.ini"));
        CIniFile settings(dir.filePath(QStringLiteral("settings.ini")));
        QCOMPARE(preparePropertyDefinitions(settings, tagDef), QStringLiteral("1110"));
        const auto definitions = storedDefinitions(settings);
        QVERIFY(definitions.size() >= 4);
        for (const PropertyDefinition &d : definitions) {
            for (const int column : d.columnNumbers())
                QVERIFY2(propertyColumn(column), qPrintable(d.name));
        }
        // The shipped file splits the columns into five groups with File first; column 200 falls
        // under Video.
        const auto groups = propertyGroups(tagDef, QStringLiteral("1110"));
        QCOMPARE(groups.size(), 5);
        QCOMPARE(groups.first().first, QStringLiteral("File"));
        QCOMPARE(propertyGroupOf(groups, FileSize), QStringLiteral("File"));
        QCOMPARE(propertyGroupOf(groups, 200), QStringLiteral("Video"));
        // A second start adds nothing.
        QVERIFY(!MergePresetFile(settings, QLatin1String(kPropertySection),
                                 QStringLiteral("PropertyTag-1110"), tagDef));
        // The definition count is unchanged after the repeated merge.
        QCOMPARE(storedDefinitions(settings).size(), definitions.size());
        // preparePropertyDefinitions records the catalogue version under TagRename/OSVersion.
        QCOMPARE(settings.GetInt(QStringLiteral("TagRename"), QStringLiteral("OSVersion"), 0),
                 1110);
    }

    // Preset lines are tab-separated: the number after Preset=, an empty field, the filter, the
    // columns and the name. Settings get two user lines, one reusing shipped number 0 with a new
    // name and one with the user's own number 7.
    void mergeKeepsTheUsersDefinitions()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("TagDef.ini")), "[PropertyTag-1110]\n"
                                                              "Preset=0\t\tmp3\t4\tShipped\n"
                                                              "Preset=1\t\tjpg\t95\t;hidden\n"
                                                              "Preset=2\t\tpng\t4\tNew one\n");
        const CIniFile tagDef(dir.filePath(QStringLiteral("TagDef.ini")));
        CIniFile settings(dir.filePath(QStringLiteral("settings.ini")));
        QVERIFY(settings
                    .WriteSection(QLatin1String(kPropertySection),
                                  {QStringLiteral("Preset=0\t\tmp3\t4\tMine renamed"),
                                   QStringLiteral("Preset=7\t\tdoc\t13\tOwn")})
                    .has_value());
        // Stored lines and no record of an earlier merge: nothing is merged.
        QVERIFY(!MergePresetFile(settings, QLatin1String(kPropertySection),
                                 QStringLiteral("PropertyTag-1110"), tagDef));
        // With this key present (any timestamp), the same call that refused above now merges.
        QVERIFY(settings
                    .WriteString(QStringLiteral("Rename"), QStringLiteral("ApplyedPreset"),
                                 QStringLiteral("2000/01/01 00:00:00"))
                    .has_value());
        // The merge keeps the user's name for number 0 and keeps number 7. It appends shipped
        // preset 2, so the names come out in stored order followed by the new one; shipped preset
        // 1 does not appear.
        QVERIFY(MergePresetFile(settings, QLatin1String(kPropertySection),
                                QStringLiteral("PropertyTag-1110"), tagDef));
        QStringList names;
        for (const PropertyDefinition &d : storedDefinitions(settings))
            names += d.name;
        QCOMPARE(names, (QStringList{"Mine renamed", "Own", "New one"}));
    }

    // 1000 is listed in two groups and 99999 is not in the catalogue. Since the row count equals
    // the catalogue size, each column appears exactly once and unknown numbers are dropped.
    void dialogRows()
    {
        const QList<QPair<QString, QList<int>>> groups = {{"File", {1000, 1001}},
                                                          {"Music", {130, 4, 1000, 99999}}};
        const auto rows = propertyDialogRows(groups);
        QCOMPARE(rows.size(), propertyColumns().size());
        // Group order and column order inside a group follow the input; rows[1] is the second File
        // column.
        QCOMPARE(rows[0], (QPair<QString, int>{"File", 1000}));
        QCOMPARE(rows[2], (QPair<QString, int>{"Music", 130}));
        QCOMPARE(rows[3], (QPair<QString, int>{"Music", 4}));
        // Columns in no group close the last group, in number order.
        QCOMPARE(rows[4], (QPair<QString, int>{"Music", 1}));
        // With no groups at all, every row has an empty group name and rows start at column 1.
        const auto ungrouped = propertyDialogRows({});
        QCOMPARE(ungrouped.first(), (QPair<QString, int>{"", 1}));
    }

    // Starts from one definition numbered 4 that ticks column 95.
    void definitionModel()
    {
        PropertyDefinition first;
        first.number = 4;
        first.filter = QStringLiteral("jpg");
        first.columns = QStringLiteral("95");
        first.name = QStringLiteral("Photos");
        CPropertyDefModel model({first});
        // A model fresh from its definitions is not editable.
        QVERIFY(!model.editable());
        // The row list sets the order in which ticked columns are written back.
        model.setRows({4, 13, 95, 1000});
        model.addNew();
        QCOMPARE(model.selected(), 1);
        // The new preset gets the highest number plus one (4 becomes 5), is placed after the
        // existing one and becomes the selection.
        QCOMPARE(model.definitions()[1].number, 5);
        QCOMPARE(model.definitions()[1].filter, QStringLiteral("*"));
        QCOMPARE(model.definitions()[1].name, QStringLiteral("New Preset"));
        // Ticks are written in row order, whatever order they were made in.
        model.setTicked(1000, true);
        model.setTicked(4, true);
        model.setTicked(95, true);
        QCOMPARE(model.definitions()[1].columns, QStringLiteral("4,95,1000"));
        model.setTicked(95, false);
        QCOMPARE(model.definitions()[1].columns, QStringLiteral("4,1000"));
        QVERIFY(model.isTicked(4));
        // Moving up swaps with the row above and the selection follows; at the top a further move
        // changes nothing.
        model.moveHigher();
        QCOMPARE(model.selected(), 0);
        QCOMPARE(model.definitions()[0].name, QStringLiteral("New Preset"));
        model.moveHigher();
        QCOMPARE(model.selected(), 0);
        // Numbers are not reused after a delete.
        model.deleteSelected();
        model.addNew();
        QCOMPARE(model.definitions().last().number, 6);
        model.select(0);
        // Definition 4 moves below number 6, so it becomes the last stored line.
        model.moveLower();
        QCOMPARE(model.selected(), 1);
        model.setName(QStringLiteral("Renamed"));
        model.setFilter(QStringLiteral("png;gif"));
        // The stored line keeps the column list 95 from construction and takes the new filter and
        // name in the tab layout the merge tests use.
        QCOMPARE(model.storeLines().last(), QStringLiteral("Preset=4\t\tpng;gif\t95\tRenamed"));
    }
};

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestPropertyInfo)
#include "tst_propertyinfo.moc"
