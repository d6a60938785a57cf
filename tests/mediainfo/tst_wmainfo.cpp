/*
 * Checks how CWmaInfo turns the objects of an ASF header into tag values. It runs first on fixture
 * files, then on headers assembled in memory with the AsfBuilder helpers. A read returning 1 means
 * the header was accepted and 0 means it was refused. The rows fix which object wins when several
 * set the same tag, how track numbers come from text and DWORD values, and how duration and size
 * come from the file properties. They also fix where a malformed object or record ends the walk
 * without failing the read. A last test goes through CMusicInfo, which picks its reader by file
 * extension.
 */
#include "asfbuilder.h"
#include "mediainfo/musicinfo.h"
#include "mediainfo/wmainfo.h"

#include <QFile>
#include <QtTest>

using namespace MediaInfo;
using namespace AsfBuilder;

using Expectations = QList<QPair<QString, QString>>;
// Registers the list of (tag name, expected value) pairs so QTest can carry it as a data column.
Q_DECLARE_METATYPE(Expectations)

namespace {

// Builds a path in the tags folder under the fixtures root that the build passes in as
// VEXMOOR_FIXTURES.
QString fixture(const char *name)
{
    return QStringLiteral(VEXMOOR_FIXTURES "/tags/") + QLatin1String(name);
}

} // namespace

class TestWmaInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Values checked with exiftool 12.57; durations are its raw play duration less its preroll.
    void realFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Expectations>("expected");
        QTest::newRow("text WM/TrackNumber 1 gives track 01, not -1")
            << fixture("tracktext.wma")
            << Expectations{{"<ID3.Track>", "Wake Up, Get Up, Get Out There"},
                            {"<ID3.Artist>", "Shoji Meguro"},
                            {"<ID3.Album>", "Persona 5: Sounds of Rebellion"},
                            {"<ID3.Genre>", "Alternative"},
                            {"<ID3.TrackNumber>", "01"},
                            {"<ID3v1.TrackNumber>", "01"},
                            {"<ID3v2.TRCK>", "1"},
                            {"<ID3v2.TPE2>", "Shoji Meguro"},
                            {"<ID3v2.TCON>", "Alternative"}};
        QTest::newRow("text 6/15 then DWORD WM/Track 5 agree on 06")
            << fixture("tracktext-dword.wma")
            << Expectations{{"<ID3.Track>", QStringLiteral("Se\u00f1or Flamingos Adieu")},
                            {"<ID3.Artist>", "Kaizers Orchestra"},
                            {"<ID3.Album>", "Live at Vega"},
                            {"<ID3.Year>", "2006"},
                            {"<ID3.TrackNumber>", "06"},
                            {"<ID3v2.TRCK>", "6/15"},
                            {"<ID3v2.TPOS>", "1"},
                            {"<ID3v2.TSIZ>", "680860"},
                            {"<ID3v2.TLEN>", "00:40"}};
        QTest::newRow("content description only")
            << fixture("silence.wma")
            << Expectations{{"<ID3.Track>", "test"},     {"<ID3v1.Track>", "test"},
                            {"<ID3v2.TIT2>", "test"},    {"<ID3.Artist>", ""},
                            {"<ID3.TrackNumber>", "-1"}, {"<ID3v2.TSIZ>", "35416"},
                            {"<ID3v2.TLEN>", "00:03"}};
    }

    void realFiles()
    {
        QFETCH(QString, path);
        QFETCH(Expectations, expected);
        CWmaInfo wma;
        QCOMPARE(wma.Read(path), 1);
        // Every expectation is checked on the reader and on its clone, so a clone made after Read
        // must carry every tag value over.
        const auto clone = wma.Clone();
        for (const auto &[name, value] : expected) {
            QCOMPARE(wma.GetTagValue(name), value);
            QCOMPARE(clone->GetTagValue(name), value);
        }
    }

    void built_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("result");
        QTest::addColumn<Expectations>("expected");
        QTest::newRow("not ASF") << QByteArray(100, 'x') << 0 << Expectations{{"<ID3v2.TIT2>", ""}};
        // The header holds only its fixed fields: a 16-byte GUID, a size of 30, an object count of
        // 0 and two reserved bytes. That leaves no room for any object, so the read is refused
        // with 0.
        QTest::newRow("header of 30 bytes or less")
            << kHeader + le(30, 8) + le(0, 4) + QByteArray(2, 0) << 0 << Expectations{};
        // An object of unknown type is passed over: the read still succeeds and the tags stay
        // empty.
        QTest::newRow("header without metadata is read")
            << header({object(QByteArray(16, 'u'), "unknown")}) << 1
            << Expectations{{"<ID3.Artist>", ""}};
        // An empty author in the content description does not block the extended Author, which
        // then fills both the generic artist and the ID3v1 artist.
        QTest::newRow("empty author, Author in extended content")
            << header(
                   {contentDescription("T", "", "", ""), extendedContent({text("Author", "Late")})})
            << 1 << Expectations{{"<ID3.Artist>", "Late"}, {"<ID3v1.Artist>", "Late"}};
        // A nonempty content-description author stays the artist, while the extended Author still
        // reaches TPE1, so the two tag families can hold different values.
        QTest::newRow("content author kept over extended Author")
            << header({contentDescription("T", "First", "", ""),
                       extendedContent({text("Author", "Late")})})
            << 1 << Expectations{{"<ID3.Artist>", "First"}, {"<ID3v2.TPE1>", "Late"}};
        // WM/Track counts from zero, so DWORD 0 becomes track 01, just as DWORD 5 gives 06 in the
        // fixture row.
        QTest::newRow("DWORD WM/Track 0 gives 01")
            << header({extendedContent({dword("WM/Track", 0)})}) << 1
            << Expectations{{"<ID3.TrackNumber>", "01"}};
        // WM/TrackNumber counts from one, so DWORD 12 stays 12 in both the two-digit track and
        // TRCK.
        QTest::newRow("DWORD WM/TrackNumber")
            << header({extendedContent({dword("WM/TrackNumber", 12)})}) << 1
            << Expectations{{"<ID3.TrackNumber>", "12"}, {"<ID3v2.TRCK>", "12"}};
        // The same zero-based offset applies when WM/Track holds text.
        QTest::newRow("text WM/Track 0 gives 01")
            << header({extendedContent({text("WM/Track", "0")})}) << 1
            << Expectations{{"<ID3.TrackNumber>", "01"}};
        // "A1" has no leading digits, so the track number keeps its unset value -1 while TRCK
        // keeps the raw text.
        QTest::newRow("text WM/TrackNumber without digits leaves the track")
            << header({extendedContent({text("WM/TrackNumber", "A1")})}) << 1
            << Expectations{{"<ID3.TrackNumber>", "-1"}, {"<ID3v2.TRCK>", "A1"}};
        // A flags value of 1 marks a broadcast file, whose play duration is not used, so TLEN is
        // 00:00 even though a duration is given; the size is still read.
        QTest::newRow("broadcast file has no duration")
            << header({fileProperties(1000, 50000000, 100, 1)}) << 1
            << Expectations{{"<ID3v2.TLEN>", "00:00"}, {"<ID3v2.TSIZ>", "1000"}};
        // 37250000000 units of 100 ns are 3725 s. The extra 15000000 units match the 1500 ms
        // preroll, which is subtracted, leaving 3725 s = 01:02:05.
        QTest::newRow("duration less preroll")
            << header({fileProperties(1000, 37250000000ULL + 15000000, 1500, 2)}) << 1
            << Expectations{{"<ID3v2.TLEN>", "01:02:05"}};
        // Types follow the ASF extended content numbering. Type 5 is WORD, so two bytes holding
        // 120 give TBPM 120. Type 2 is BOOL, so a four-byte 1 gives "True". Type 1 is a byte
        // array, which yields no text.
        QTest::newRow("BOOL and WORD values")
            << header({extendedContent({{"WM/BeatsPerMinute", 5, le(120, 2)},
                                        {"WM/Mood", 2, le(1, 4)},
                                        {"WM/Text", 1, QByteArray("bytes")}})})
            << 1
            << Expectations{
                   {"<ID3v2.TBPM>", "120"}, {"<ID3v2.TMOO>", "True"}, {"<ID3v2.TXXX>", ""}};
        // The composer from extended content is overwritten by the metadata library in the later
        // header extension, so objects are applied in file order.
        QTest::newRow("last object wins")
            << header({extendedContent({text("WM/Composer", "Early")}),
                       headerExtension({metadataLibrary({text("WM/Composer", "Late")})})})
            << 1 << Expectations{{"<ID3v2.TCOM>", "Late"}};
        // A 70000-byte value does not fit in 16 bits, so the walk must use the record's full
        // 32-bit length to land on the next record and find the composer.
        QTest::newRow("metadata library record of 64 KiB and more keeps the next one")
            << header({headerExtension({metadataLibrary(
                   {{"WM/Picture", 1, QByteArray(70000, 'p')}, text("WM/Composer", "Bach")})})})
            << 1 << Expectations{{"<ID3v2.TCOM>", "Bach"}};
        // Metadata library values reach only the ID3v2 frames; the generic album filled from
        // record fields stays empty.
        QTest::newRow("metadata library sets no record fields")
            << header({headerExtension({metadataLibrary({text("WM/AlbumTitle", "Lib")})})}) << 1
            << Expectations{{"<ID3v2.TALB>", "Lib"}, {"<ID3.Album>", ""}};
        const QByteArray name = utf16(QStringLiteral("WM/Composer"));
        // One record: count 1, language index 0, stream 0, the name's byte length, type 0 (a
        // string) and a data length of 1000. Only "x" follows the name, so the record runs past
        // its object.
        const QByteArray pastEnd = le(1, 2) + le(0, 2) + le(0, 2) + le(quint64(name.size()), 2) +
                                   le(0, 2) + le(1000, 4) + name + utf16(QStringLiteral("x"));
        QTest::newRow("metadata record past its object stops the walk")
            << header({headerExtension({object(kMetadataLibrary, pastEnd)})}) << 1
            << Expectations{{"<ID3v2.TCOM>", ""}};
        QByteArray small = object(kExtendedContent, QByteArray());
        // Bytes 16 to 23, the object size after the 16-byte GUID, become 10, less than the 24-byte
        // object header itself. The content description placed after it is therefore never
        // reached.
        small.replace(16, 8, le(10, 8));
        QTest::newRow("object size under 24 stops the walk")
            << header({small + QByteArray(14, 0), contentDescription("T", "", "", "")}) << 1
            << Expectations{{"<ID3.Track>", ""}};
        QByteArray huge = contentDescription("T", "", "", "");
        // A size of 2^62 reaches far beyond the header, so even this object's own title is not
        // read.
        huge.replace(16, 8, le(1ULL << 62, 8));
        QTest::newRow("object past the header end stops the walk")
            << header({huge}) << 1 << Expectations{{"<ID3.Track>", ""}};
        // The header claims 1000 objects but holds one; the walk ends at the header's end and
        // still reads the title that is present.
        QTest::newRow("more objects counted than present")
            << header({contentDescription("Title", "", "", "")}, 1000) << 1
            << Expectations{{"<ID3.Track>", "Title"}};
        // The value holds "ab" and then "cd"; the string ends at its first zero unit, so only "ab"
        // is kept.
        QTest::newRow("string stops at its first zero")
            << header({extendedContent({{"WM/Composer", 0, utf16("ab") + utf16("cd")}})}) << 1
            << Expectations{{"<ID3v2.TCOM>", "ab"}};
    }

    void built()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, result);
        QFETCH(Expectations, expected);
        CWmaInfo wma;
        // ReadWma takes the bytes from memory, so no file is involved and the return code is
        // compared directly.
        QCOMPARE(wma.ReadWma(MemorySource(file)), result);
        for (const auto &[name, value] : expected)
            QCOMPARE(wma.GetTagValue(name), value);
    }

    void musicReadsWmaAndOgg()
    {
        CMusicInfo music;
        // This extension list decides which reader CMusicInfo uses, so wma and ogg must both be in
        // it.
        music.GetExtensions().set({QStringLiteral("mp3"), QStringLiteral("wma"),
                                   QStringLiteral("ogg"), QStringLiteral("ape")});
        QCOMPARE(music.Read(fixture("tracktext.wma")), 1);
        QCOMPARE(music.GetTagValue(QStringLiteral("<ID3.Artist>")), QStringLiteral("Shoji Meguro"));
        QCOMPARE(music.Read(fixture("song.ogg")), 1);
        QCOMPARE(music.GetTagValue(QStringLiteral("<ID3.Artist>")), QStringLiteral("Kaizers"));
        // No TPE2 from the earlier WMA read survives the Ogg read, so each Read starts from empty
        // tags.
        QCOMPARE(music.GetTagValue(QStringLiteral("<ID3v2.TPE2>")), QString());
        // An ASF header in an .ogg file is not looked for.
        QFile wma(fixture("tracktext.wma"));
        QVERIFY(wma.open(QIODevice::ReadOnly));
        QCOMPARE(music.ReadFrom(QStringLiteral("x.ogg"), MemorySource(wma.readAll())), 0);
        // The failed read also clears the artist left by the previous successful read.
        QCOMPARE(music.GetTagValue(QStringLiteral("<ID3.Artist>")), QString());
    }
};

QTEST_GUILESS_MAIN(TestWmaInfo)
#include "tst_wmainfo.moc"
