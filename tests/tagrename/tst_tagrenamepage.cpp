/*
 * Tests the tag-based rename page on small files written into temporary folders: ID3-tagged MP3s
 * built by song() and EXIF JPEGs built with TiffBuilder. Most tests follow one order: make the
 * page on the tag definition file, make it synchronous, choose a category, set the format, point
 * it at the folder and Reload, then read rows, new names and extra column text. Others check
 * format rewriting, category guessing, property definitions and the conversion table without
 * files, and one runs the page's threads over 300 files.
 */
#include "../mediainfo/id3builder.h"
#include "../mediainfo/tiffbuilder.h"
#include "core/language.h"
#include "tagrename/tagrenamepage.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace Id3Builder;

namespace {

// Built at compile time from the source-tree macro, so the tests read the tag definitions kept
// with the sources.
const QString kTagDef = QStringLiteral(VEXMOOR_SOURCE_DIR "/data/TagDef.ini");

// Builds a version-3 ID3 tag with an artist (TPE1) and title (TIT2) frame, followed by 64 filler
// bytes as the file body; a null argument leaves its frame out.
QByteArray song(const QByteArray &artist, const QByteArray &title)
{
    QByteArray frames;
    if (!artist.isNull())
        frames += frame23("TPE1", text(artist));
    if (!title.isNull())
        frames += frame23("TIT2", text(title));
    return tag(3, frames) + QByteArray(64, '\xAA');
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestTagRenamePage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Loads the English strings once so that texts such as group menu names ("Artist") match
        // the expected values.
        Language::current().setFile(
            QStringLiteral(VEXMOOR_SOURCE_DIR "/data/Vexmoor.en.Strings.ini"));
    }

    void applyRule_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        // The expected names show '/' in a tag value turned into '%' and '?' into '@', and
        // <ID3.Track> yielding the TIT2 title.
        const QByteArray acdc = song("AC/DC", "Back in Black");
        QTest::newRow("slash in a tag never makes a path")
            << "01.mp3" << acdc << "<ID3.Artist> - <ID3.Track>"
            << "AC%DC - Back in Black.mp3";
        QTest::newRow("dot-dot artist stays in the folder")
            << "02.mp3" << song("../../x", "t") << "<ID3.Artist>"
            << "..%..%x.mp3";
        // \0 is the whole current name and the extension is still appended: a.mp3 becomes
        // a.mp3.mp3.
        QTest::newRow("current name again") << "a.mp3" << acdc << "\\0"
                                            << "a.mp3.mp3";
        QTest::newRow("upper-case the artist") << "b.mp3" << acdc << "\\U<ID3.Artist> x"
                                               << "AC%DC X.mp3";
        QTest::newRow("one letter upper-cased")
            << "c.mp3" << song("abc", "def") << "\\u<ID3.Artist>\\E-\\L<ID3.Track>"
            << "Abc-def.mp3";
        // Without a readable tag the tag fields become empty while the rest of the format stays;
        // the expected name shows \t giving the stem "a".
        QTest::newRow("unreadable file keeps the format without tags")
            << "a.mp3" << QByteArray("no tags here") << "<ID3.Artist> - \\t"
            << " - a.mp3";
        // The frames are present but empty: with nothing from the tags the name stays as it was
        // instead of becoming ".mp3".
        QTest::newRow("every tag empty keeps the current name")
            << "keep.mp3" << song("", "") << "<ID3.Artist><ID3.Track>"
            << "keep.mp3";
        QTest::newRow("misspelt tag stays") << "d.mp3" << acdc << "<ID3.Artst>"
                                            << "<ID3.Artst>.mp3";
        // Numbering is filled in after the tag text, and with one row the two-digit counter gives
        // 00.
        QTest::newRow("numbering after the tags") << "e.mp3" << acdc << "?? <ID3.Track>"
                                                  << "00 Back in Black.mp3";
        QTest::newRow("question mark in a tag is not numbering")
            << "f.mp3" << song("Who?", "x") << "<ID3.Artist>"
            << "Who@.mp3";
    }

    void applyRule()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, format);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        writeFile(dir.filePath(name), bytes);
        CTagRenamePage page(nullptr, kTagDef);
        // Synchronous mode makes Reload finish listing and tag reading before it returns; category
        // 0 is the ID3 one, as categoryOfFormat below shows.
        page.setSynchronous(true);
        QVERIFY(page.selectCategory(0));
        page.setFormat(format);
        page.setCurrentFolder(dir.path());
        page.Reload(true);
        // The folder holds only the one written file, so a single row is expected.
        QCOMPARE(page.rowCount(), 1);
        QCOMPARE(page.newName(0), expected);
    }

    void extraColumnsAndFilter()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("a.mp3")), song("Band", "Song"));
        writeFile(dir.filePath(QStringLiteral("b.txt")), "text");
        writeFile(dir.filePath(QStringLiteral("c.mp3")), "no tag");
        CTagRenamePage page(nullptr, kTagDef);
        page.setSynchronous(true);
        QVERIFY(page.selectCategory(0));
        QCOMPARE(page.filterText(), QStringLiteral("mp3;ape;mpc;mp+;wma;wmv;asf;ogg"));
        page.setFormat(QStringLiteral("<ID3.Artist>"));
        page.setCurrentFolder(dir.path());
        page.Reload(true);
        // b.txt falls outside the category's extension filter, while c.mp3 is listed even though
        // it has no tag.
        QCOMPARE(page.rowCount(), 2);
        page.sortItems(CRenameBase::ColumnName, true);
        const CRenameItem *a = page.item(0);
        QCOMPARE(a->m_strName, QStringLiteral("a.mp3"));
        // Extra columns follow the category's tag list: the expected texts put the title at offset
        // 0 and the artist at offset 1.
        QCOMPARE(page.columnText(0, CRenameBase::ColumnFirstExtra + 1),
                 QStringLiteral("Band")); // <ID3.Artist>
        QCOMPARE(page.columnText(0, CRenameBase::ColumnFirstExtra), QStringLiteral("Song"));
        const int tagCount = int(page.currentCategory()->m_pInfo->GetTagList().get().size());
        QVERIFY(tagCount > 2);
        // Runs to tagCount inclusive, one past the last tag column, and every cell of the untagged
        // c.mp3 is expected empty.
        for (int e = 0; e <= tagCount; ++e)
            QCOMPARE(page.columnText(1, CRenameBase::ColumnFirstExtra + e), QString());
        // Still 0 after columnText has answered, since the columns are made only on demand.
        QCOMPARE(page.GetExtraColumnCount(), 0);
        QCOMPARE(page.GetGroupFormat(2), QStringLiteral("<ID3.Artist>"));
        QCOMPARE(page.GetGroupMenuText(2), QStringLiteral("Artist"));
        // Grouping by the third group format puts a.mp3 under its artist and the untagged file
        // under an empty group.
        page.SetGroupMode(CRenameBase::GroupExtension + 2);
        for (int r = 0; r < page.rowCount(); ++r)
            QCOMPARE(page.item(r)->group(),
                     page.item(r)->m_strName == u"a.mp3" ? QStringLiteral("Band") : QString());
    }

    void sortsByTagColumn()
    {
        // The columns are made on demand, so the sort must ask the page for their text.
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("1.mp3")), song("Cello", "x"));
        writeFile(dir.filePath(QStringLiteral("2.mp3")), song("Alto", "x"));
        writeFile(dir.filePath(QStringLiteral("3.mp3")), song("Bass", "x"));
        writeFile(dir.filePath(QStringLiteral("4.mp3")), "no tag");
        CTagRenamePage page(nullptr, kTagDef);
        page.setSynchronous(true);
        QVERIFY(page.selectCategory(0));
        page.setFormat(QStringLiteral("<ID3.Artist>"));
        page.setCurrentFolder(dir.path());
        page.Reload(true);
        // Sorting by name first gives a known starting order before the sort on the tag column.
        page.sortItems(CRenameBase::ColumnName, true);
        page.sortItems(CRenameBase::ColumnFirstExtra + 1, true);
        QStringList order;
        for (int r = 0; r < page.rowCount(); ++r)
            order << page.item(r)->m_strName;
        // The untagged 4.mp3 has an empty artist and sorts first; the rest follow as Alto, Bass,
        // Cello.
        QCOMPARE(order, QStringList({"4.mp3", "2.mp3", "3.mp3", "1.mp3"}));
    }

    void columnsShowTheDateInTheCurrentFormat()
    {
        QTemporaryDir dir;
        TiffBuilder t;
        // One directory with a single ASCII date-time entry, which the page reads back as
        // <EXIF.OriginalTime>.
        t.directories = {{{t.ascii(36867, "2009:08:15 10:20:30")}}};
        writeFile(dir.filePath(QStringLiteral("IMG_1.jpg")), TiffBuilder::exifJpeg(t.build()));
        CTagRenamePage page(nullptr, kTagDef);
        page.setSynchronous(true);
        page.setTagDateFormat(QStringLiteral("\\Y-\\m-\\d"));
        QVERIFY(page.selectCategory(1));
        page.setFormat(QStringLiteral("<EXIF.OriginalTime>"));
        page.setCurrentFolder(dir.path());
        page.Reload(true);
        QCOMPARE(page.rowCount(), 1);
        // A tag's column is ColumnFirstExtra plus its index in the category's tag list; indexOf
        // gives -1 for a missing tag, which the next check catches.
        const int column = CRenameBase::ColumnFirstExtra +
                           int(page.currentCategory()->m_pInfo->GetTagList().get().indexOf(
                               QStringLiteral("<EXIF.OriginalTime>")));
        QVERIFY(column >= CRenameBase::ColumnFirstExtra);
        QCOMPARE(page.columnText(0, column), QStringLiteral("2009-08-15"));
        QCOMPARE(page.newName(0), QStringLiteral("2009-08-15.jpg"));
        // The column follows the new date format without a Reload, because the text is formatted
        // when asked for: 10:20:30 becomes 102030.
        page.setTagDateFormat(QStringLiteral("\\H\\M\\S"));
        QCOMPARE(page.columnText(0, column), QStringLiteral("102030"));
    }

    void noCategoryListsNothing()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("a.mp3")), song("Band", "Song"));
        CTagRenamePage page(nullptr, kTagDef);
        page.setSynchronous(true);
        // With no category chosen, the reload lists nothing even though the folder holds a tagged
        // MP3.
        page.setCurrentFolder(dir.path());
        page.Reload(true);
        QCOMPARE(page.rowCount(), 0);
    }

    void documentFormatFix()
    {
        CTagRenamePage page(nullptr, kTagDef);
        // In the document category (3), an <MSO.*> field is rewritten to <DOC.*>; in the ID3
        // category the same text stays as typed.
        QVERIFY(page.selectCategory(3));
        page.setFormat(QStringLiteral("<MSO.Title> x"));
        QCOMPARE(page.format(), QStringLiteral("<DOC.Title> x"));
        QVERIFY(page.selectCategory(0));
        page.setFormat(QStringLiteral("<MSO.Title>"));
        QCOMPARE(page.format(), QStringLiteral("<MSO.Title>"));
    }

    void categoryOfFormat_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("index");
        // The first known group decides: ID3 wins over a later EXIF field, and ID3v2 counts as the
        // ID3 category.
        QTest::newRow("ID3") << "<ID3.Artist> - <EXIF.Model>" << 0;
        QTest::newRow("ID3v2") << "x <ID3v2.TALB>" << 0;
        QTest::newRow("EXIF") << "<EXIF.OriginalTime>" << 1;
        QTest::newRow("IPTC") << "<IPTC.City>" << 2;
        QTest::newRow("DOC") << "<DOC.Title> (<DOC.Author>)" << 3;
        QTest::newRow("HTML") << "<HTML.Title>" << 4;
        // -1 when the format has no tag field or only unknown groups.
        QTest::newRow("none") << "\\0" << -1;
        QTest::newRow("unknown group") << "<FOO.Bar>" << -1;
    }

    void categoryOfFormat()
    {
        QFETCH(QString, format);
        QFETCH(int, index);
        QCOMPARE(CTagRenamePage::categoryOfFormat(format), index);
    }

    void propertyDefinitionSwitchesTheMode()
    {
        CTagRenamePage page(nullptr, kTagDef);
        page.selectCategory(0);
        MediaInfo::PropertyDefinition definition;
        definition.filter = QStringLiteral("ogg;PNG");
        // The three column numbers give two tags in the expected list, and the filter's PNG comes
        // back lower-cased.
        definition.columns = QStringLiteral("4,1000,99999");
        page.selectPropertyDefinition(definition);
        QVERIFY(page.propertyMode());
        QCOMPARE(page.currentCategory()->m_pInfo->GetTagList().get(),
                 (QStringList{QStringLiteral("<title>"), QStringLiteral("<Name>")}));
        QCOMPARE(page.currentCategory()->m_pInfo->GetExtensions().get(),
                 (QStringList{QStringLiteral("ogg"), QStringLiteral("png")}));
        // Choosing a regular category leaves property mode and restores that category's own name.
        page.selectCategory(1);
        QVERIFY(!page.propertyMode());
        QCOMPARE(page.currentCategory()->m_strName, QStringLiteral("Picture"));
    }

    void conversionTableRefusesSlash()
    {
        CTagRenamePage page(nullptr, kTagDef);
        QStringList table = MediaInfo::defaultConversionTable();
        table[0] = QStringLiteral("/");
        // A table with '/' as its first entry is refused as a whole, leaving the default table in
        // place.
        QVERIFY(!page.setConversionTable(table));
        QCOMPARE(page.conversionTable(), MediaInfo::defaultConversionTable());
    }

    void photosByDateTaken()
    {
        QTemporaryDir dir;
        TiffBuilder t;
        t.directories = {{{t.ascii(36867, "2009:08:15 10:20:30")}}};
        writeFile(dir.filePath(QStringLiteral("IMG_1.JPG")), TiffBuilder::exifJpeg(t.build()));
        writeFile(dir.filePath(QStringLiteral("IMG_2.jpg")), "not a photo");
        CTagRenamePage page(nullptr, kTagDef);
        page.setSynchronous(true);
        page.setTagDateFormat(QStringLiteral("\\Y-\\m-\\d"));
        QVERIFY(page.selectCategory(1));
        page.setFormat(QStringLiteral("<EXIF.OriginalTime>"));
        page.setCurrentFolder(dir.path());
        page.Reload(true);
        page.sortItems(CRenameBase::ColumnName, true);
        QCOMPARE(page.rowCount(), 2);
        // The new name keeps the upper-case .JPG extension, and the .jpg file without EXIF data
        // keeps its name.
        QCOMPARE(page.newName(0), QStringLiteral("2009-08-15.JPG"));
        QCOMPARE(page.newName(1), QStringLiteral("IMG_2.jpg"));
    }

    void searchAndPreviewThreadsShareThePage()
    {
        // Tags are read on the search thread for new rows and on the preview thread; the
        // reader and the cache must hold up while both run (run under ASan too).
        QTemporaryDir dir;
        for (int i = 0; i < 300; ++i)
            writeFile(dir.filePath(QStringLiteral("%1.mp3").arg(i)),
                      song("Artist " + QByteArray::number(i), "T"));
        CTagRenamePage page(nullptr, kTagDef);
        QVERIFY(page.selectCategory(0));
        page.setFormat(QStringLiteral("<ID3.Artist>"));
        page.setCurrentFolder(dir.path());
        for (int round = 0; round < 3; ++round) {
            // No setSynchronous here: Reload returns at once and waitForIdle blocks until the
            // search and preview work has ended.
            page.Reload(true);
            page.waitForIdle();
            QCOMPARE(page.rowCount(), 300);
            for (int r = 0; r < page.rowCount(); ++r) {
                const QString name = page.item(r)->m_strName;
                // File i.mp3 carries the artist "Artist i", so its new name is "Artist " plus the
                // name without its four-character ".mp3".
                QCOMPARE(page.newName(r),
                         QStringLiteral("Artist ") + name.left(name.size() - 4) + ".mp3");
            }
        }
    }
};

// Runs the tests under a QCoreApplication, with no GUI application.
QTEST_GUILESS_MAIN(TestTagRenamePage)
#include "tst_tagrenamepage.moc"
