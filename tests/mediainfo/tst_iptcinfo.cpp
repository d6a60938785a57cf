/*
 * Tests CIptcInfo against IPTC blocks carried inside a JPEG APP13 Photoshop segment, a Photoshop
 * file and a TIFF directory entry. Files are assembled with TiffBuilder: sampleSets supplies the
 * data sets the rows expect, and jpegWith wraps a resource into a JPEG. Each row gives the
 * expected ReadFrom result and the Byline and Caption values. keywordsAreCollected checks that
 * repeated keyword sets build a list and that a clone keeps the parsed values.
 */
#include "mediainfo/iptcinfo.h"
#include "tiffbuilder.h"

#include <QtTest>

using namespace MediaInfo;

class TestIptcInfo : public QObject
{
    Q_OBJECT

private:
    // Record 2 data sets as the tests read them: 80 gives <IPTC.Byline>, 120 gives <IPTC.Caption>,
    // and the two 25 sets give the keywords "one" and "two".
    static QByteArray sampleSets()
    {
        return TiffBuilder::dataSet(2, 80, "CREDIT") +
               TiffBuilder::dataSet(2, 120, "Caption text") + TiffBuilder::dataSet(2, 25, "one") +
               TiffBuilder::dataSet(2, 25, "two");
    }
    // Builds a JPEG from the header, an optional APP1 of padding bytes that pushes APP13 further
    // from the start, the APP13 with the Photoshop signature and its NUL, and then a start-of-scan
    // marker.
    static QByteArray jpegWith(const QByteArray &resource, int padding = 0)
    {
        QByteArray file = TiffBuilder::jfifHeader();
        if (padding)
            file += TiffBuilder::segment(0xE1, QByteArray(padding, 'p'));
        file += TiffBuilder::segment(0xED, QByteArray("Photoshop 3.0\0", 14) + resource);
        file += QByteArray("\xFF\xDA\x00\x02", 4);
        // Some image data, so the file is longer than the 512 bytes the header read takes.
        return file + QByteArray(600, '\x55');
    }

private Q_SLOTS:
    void read_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("byline");
        QTest::addColumn<QString>("caption");
        const QByteArray sets = sampleSets();
        // Photoshop resource names are length-prefixed and padded to an even size, so empty, odd
        // and even names each exercise a different padding step before the data.
        QTest::newRow("resource with an empty name")
            << jpegWith(TiffBuilder::iptcResource(sets)) << 1 << "CREDIT"
            << "Caption text";
        QTest::newRow("resource with an odd-length name")
            << jpegWith(TiffBuilder::iptcResource(sets, "abc")) << 1 << "CREDIT"
            << "Caption text";
        QTest::newRow("resource with an even-length name")
            << jpegWith(TiffBuilder::iptcResource(sets, "ab")) << 1 << "CREDIT"
            << "Caption text";
        // A record 1 set placed before the record 2 sets must be skipped, not taken as the end of
        // the block.
        QTest::newRow("envelope record first does not stop the parse")
            << jpegWith(TiffBuilder::iptcResource(TiffBuilder::dataSet(1, 90, "\x1B%G") + sets))
            << 1 << "CREDIT"
            << "Caption text";
        QByteArray extended = QByteArray("\x1C\x02\x78\x80\x04\x00\x00\x00\x03xyz", 12);
        QTest::newRow("extended-length data set is passed over")
            << jpegWith(TiffBuilder::iptcResource(extended + sets)) << 1 << "CREDIT"
            << "Caption text";
        // Text is decoded as UTF-8, so the two bytes after "ig " become one character; with no
        // byline set present, Byline is empty.
        QTest::newRow("UTF-8 text") << jpegWith(TiffBuilder::iptcResource(TiffBuilder::dataSet(
                                           2, 120, "Der Goalie bin ig \xC3\xA4")))
                                    << 1 << "" << QString::fromUtf8("Der Goalie bin ig \xC3\xA4");
        // 2000 bytes of APP1 padding put APP13 past the 512-byte header read, so the reader must
        // walk segments further into the file.
        QTest::newRow("APP13 beyond the first 512 bytes is found")
            << jpegWith(TiffBuilder::iptcResource(sets), 2000) << 1 << "CREDIT"
            << "Caption text";
        // An empty block still counts as found: result 1 with empty values.
        QTest::newRow("block without data sets still succeeds")
            << jpegWith(TiffBuilder::iptcResource(QByteArray())) << 1 << ""
            << "";
        QByteArray cut = TiffBuilder::iptcResource(sets);
        cut[10] = char(0x7F); // a total length far beyond the segment
        QTest::newRow("block length beyond the segment stays inside")
            << jpegWith(cut) << 1 << "CREDIT"
            << "Caption text";
        // A zero byte where the next set's 0x1C marker should be ends parsing, so the byline
        // before it is kept and the caption set after it is never read.
        QByteArray stop = TiffBuilder::dataSet(2, 80, "CREDIT") + QByteArray("\x00\x02\x78", 3) +
                          TiffBuilder::dataSet(2, 120, "late");
        QTest::newRow("a byte that is not 0x1C ends the parse")
            << jpegWith(TiffBuilder::iptcResource(stop)) << 1 << "CREDIT"
            << "";
        // APP13 holds the Photoshop signature but no resource after it, so ReadFrom returns 0.
        QByteArray noIptc = TiffBuilder::jfifHeader() +
                            TiffBuilder::segment(0xED, QByteArray("Photoshop 3.0\0", 14)) +
                            QByteArray("\xFF\xDA\x00\x02", 4) + QByteArray(600, 0);
        QTest::newRow("APP13 without the resource fails") << noIptc << 0 << ""
                                                          << "";
        QByteArray exifFirst = jpegWith(TiffBuilder::iptcResource(sets));
        // Sets the byte at offset 3 to 0xE1 so that, as the row name says, the file's first
        // segment reads as APP1; the reader then returns 0 even though an APP13 follows.
        exifFirst[3] = char(0xE1);
        QTest::newRow("a camera file starting with APP1 gives nothing") << exifFirst << 0 << ""
                                                                        << "";
        // Photoshop file signature and version 1, followed by zero bytes up to the resource.
        QByteArray psd("8BPS\x00\x01", 6);
        psd += QByteArray(28, '\0');
        psd += TiffBuilder::iptcResource(sets);
        psd += QByteArray(600, '\0');
        QTest::newRow("photoshop file") << psd << 1 << "CREDIT"
                                        << "Caption text";
        TiffBuilder t;
        const QByteArray resource = TiffBuilder::iptcResource(sets);
        // The resource sits only in the second directory, so the reader must follow the chain past
        // the first, which holds just an ASCII entry.
        t.directories = {{{t.ascii(271, "x")}, 1},
                         {{TiffBuilder::Entry{34377, 7, quint32(resource.size()), resource, -1}}}};
        QTest::newRow("tiff with image resources in a second directory")
            << t.build() << 1 << "CREDIT"
            << "Caption text";
        t.directories = {{{t.ascii(271, "x")}, 0}};
        QTest::newRow("tiff without resources") << t.build() << 0 << ""
                                                << "";
        // The entry claims 0x7FFFFFFF bytes, far beyond the file, so ReadFrom must return 0 rather
        // than read out of range.
        t.directories = {{{TiffBuilder::Entry{34377, 7, 0x7FFFFFFF, t.u32(100), -1}}, 0}};
        QTest::newRow("tiff resource size beyond the file") << t.build() << 0 << ""
                                                            << "";
        // Three bytes are too few to hold any of the formats above.
        QTest::newRow("too short") << QByteArray("\xFF\xD8\xFF", 3) << 0 << ""
                                   << "";
    }

    void read()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, result);
        QFETCH(QString, byline);
        QFETCH(QString, caption);
        CIptcInfo iptc;
        QCOMPARE(iptc.ReadFrom(MemorySource(file)), result);
        QCOMPARE(iptc.GetTagValue(QStringLiteral("<IPTC.Byline>")), byline);
        QCOMPARE(iptc.GetTagValue(QStringLiteral("<IPTC.Caption>")), caption);
        // Keywords have no tag name of their own and are reached through keywords().
        QCOMPARE(iptc.GetTagValue(QStringLiteral("<IPTC.Keywords>")),
                 QStringLiteral("<UnknownTag>"));
    }

    void keywordsAreCollected()
    {
        CIptcInfo iptc;
        QCOMPARE(iptc.ReadFrom(MemorySource(jpegWith(TiffBuilder::iptcResource(sampleSets())))), 1);
        QCOMPARE(iptc.keywords(), QStringList({QStringLiteral("one"), QStringLiteral("two")}));
        // The clone must keep the parsed byline, not start empty.
        const auto clone = iptc.Clone();
        QCOMPARE(clone->GetTagValue(QStringLiteral("<IPTC.Byline>")), QStringLiteral("CREDIT"));
    }
};

QTEST_GUILESS_MAIN(TestIptcInfo)
#include "tst_iptcinfo.moc"
