/*
 * Qt Test cases for CExifInfo. Each feeds it TIFF blocks and JPEG wrappers built by TiffBuilder
 * and compares the strings GetTagValue returns. initTestCase loads the English strings file and a
 * date format that many expectations depend on, and tests that change either restore it before
 * comparing. entryValue runs each row in both byte orders, while layout and directoryChains check
 * which containers and damaged directories still yield values. The remaining tests cover an Exif
 * directory moved past byte 512, clearing after a failed read, Clone(), a language change, and
 * reading from disk.
 */
#include "core/language.h"
#include "mediainfo/exifinfo.h"
#include "tiffbuilder.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace MediaInfo;

// Lets Entry serve as a QTest data column.
Q_DECLARE_METATYPE(TiffBuilder::Entry)

class TestExifInfo : public QObject
{
    Q_OBJECT

private:
    // Each call uses a fresh CExifInfo so that no earlier values leak in. The tag is looked up
    // whatever ReadFrom returned, and result receives that return value when given.
    static QString readTag(const QByteArray &file, const QString &tag, int *result = nullptr)
    {
        CExifInfo exif;
        const int ok = exif.ReadFrom(MemorySource(file));
        if (result)
            *result = ok;
        return exif.GetTagValue(tag);
    }

private Q_SLOTS:
    void initTestCase()
    {
        Language::current().setFile(
            QStringLiteral(VEXMOOR_SOURCE_DIR "/data/Vexmoor.en.Strings.ini"));
        // The backslashed letters are fields, so "2009:08:15 10:20:30" prints as "2009-08-15
        // 10.20.30", which several rows expect.
        setTagDateFormat(QStringLiteral("\\Y-\\m-\\d \\H.\\M.\\S"));
    }

    // Rows are built little-endian; entryValue re-encodes SHORT and RATIONAL data for the
    // big-endian pass.
    void entryValue_data()
    {
        QTest::addColumn<TiffBuilder::Entry>("entry");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("expected");
        TiffBuilder t;
        // Exposures below half a second print as 1/x with x the rounded inverse (10/300 gives
        // 1/30), longer ones print one decimal (2/1 gives 2.0 s), and exactly 1/2 keeps the
        // fraction form.
        QTest::newRow("exposure 1/250 below half a second")
            << t.rational(33434, 1, 250) << "<EXIF.ExposureTime>"
            << "1/250 s";
        QTest::newRow("exposure 2/1 above half a second")
            << t.rational(33434, 2, 1) << "<EXIF.ExposureTime>"
            << "2.0 s";
        QTest::newRow("exposure exactly 1/2") << t.rational(33434, 1, 2) << "<EXIF.ExposureTime>"
                                              << "1/2 s";
        QTest::newRow("exposure 10/300 rounds its inverse")
            << t.rational(33434, 10, 300) << "<EXIF.ExposureTime>"
            << "1/30 s";
        // A zero in either part of an exposure rational gives an empty value instead of a division
        // result.
        QTest::newRow("exposure zero denominator stays empty")
            << t.rational(33434, 1, 0) << "<EXIF.ExposureTime>"
            << "";
        QTest::newRow("exposure zero numerator stays empty")
            << t.rational(33434, 0, 10) << "<EXIF.ExposureTime>"
            << "";
        // F-numbers keep one decimal unless whole: 28/10 gives F/2.8, while 40/10 gives F/4.
        QTest::newRow("f-number 28/10") << t.rational(33437, 28, 10) << "<EXIF.F-Number>"
                                        << "F/2.8";
        QTest::newRow("f-number 40/10") << t.rational(33437, 40, 10) << "<EXIF.F-Number>"
                                        << "F/4";
        QTest::newRow("f-number zero denominator") << t.rational(33437, 28, 0) << "<EXIF.F-Number>"
                                                   << "";
        // 185/10 is 18.5 and rounds up to 19.
        QTest::newRow("focal length rounds") << t.rational(37386, 185, 10) << "<EXIF.FocalLength>"
                                             << "19 mm";
        // Signed rationals (type 10) keep their sign and truncate: 20/6 is 3.33 and prints +3, and
        // -10/10 prints -1.
        QTest::newRow("exposure bias -1/1 is -1 EV, not divided by 10")
            << t.rational(37380, -1, 1, true) << "<EXIF.ExposureCompensation>"
            << "-1 EV";
        QTest::newRow("exposure bias 20/6 truncates toward zero")
            << t.rational(37380, 20, 6, true) << "<EXIF.ExposureCompensation>"
            << "+3 EV";
        QTest::newRow("exposure bias -10/10")
            << t.rational(37380, -10, 10, true) << "<EXIF.ExposureCompensation>"
            << "-1 EV";
        QTest::newRow("exposure bias zero denominator stays empty")
            << t.rational(37380, 3, 0, true) << "<EXIF.ExposureCompensation>"
            << "";
        // Value 16 has bit 0 clear and yields no text, while 1 yields "Flash fired".
        QTest::newRow("flash 16 (not fired, compulsory) stays empty")
            << t.shortValue(37385, 16) << "<EXIF.Flash>"
            << "";
        QTest::newRow("flash 1 fired") << t.shortValue(37385, 1) << "<EXIF.Flash>"
                                       << "Flash fired";
        QTest::newRow("metering 255") << t.shortValue(37383, 255) << "<EXIF.MeteringMode>"
                                      << "Other";
        QTest::newRow("metering 2") << t.shortValue(37383, 2) << "<EXIF.MeteringMode>"
                                    << "Center-weighted average";
        // Codes without their own string fall back to the tag's default text.
        QTest::newRow("metering 7 is the default text")
            << t.shortValue(37383, 7) << "<EXIF.MeteringMode>"
            << "Unknown metering";
        QTest::newRow("light source 21") << t.shortValue(37384, 21) << "<EXIF.LightSource>"
                                         << "D65";
        QTest::newRow("program 9 is the default text")
            << t.shortValue(34850, 9) << "<EXIF.ExposureProgram>"
            << "Unknown program";
        QTest::newRow("color space 65535") << t.shortValue(40961, 65535) << "<EXIF.ColorSpace>"
                                           << "Uncalibrated";
        QTest::newRow("iso") << t.shortValue(34855, 400) << "<EXIF.ISOSpeed>"
                             << "ISO-400";
        QTest::newRow("model text trailing blanks removed")
            << t.ascii(272, "E-M5  ") << "<EXIF.Model>"
            << "E-M5";
        QTest::newRow("maker short text inside the entry") << t.ascii(271, "Foo") << "<EXIF.Maker>"
                                                           << "Foo";
        // The value is type 7 with 14 bytes, and the first 8 bytes are a character code that is
        // skipped, leaving "hello!".
        QTest::newRow("user comment skips the code")
            << TiffBuilder::Entry{37510, 7, 14, QByteArray("ASCII\0\0\0hello!", 14), -1}
            << "<EXIF.UserComment>"
            << "hello!";
        QTest::newRow("date taken")
            << t.ascii(36867, "2009:08:15 10:20:30") << "<EXIF.OriginalTime>"
            << "2009-08-15 10.20.30";
        // Blank fields and a date missing from the calendar (February 30) both report "Invalid
        // DateTime" rather than an empty string.
        QTest::newRow("blank date taken is invalid")
            << t.ascii(36867, "    :  :     :  :  ") << "<EXIF.OriginalTime>"
            << "Invalid DateTime";
        QTest::newRow("impossible date taken is invalid")
            << t.ascii(36867, "2009:02:30 10:20:30") << "<EXIF.OriginalTime>"
            << "Invalid DateTime";
        QTest::newRow("unknown tag name") << t.ascii(271, "Foo") << "<EXIF.Nothing>"
                                          << "<UnknownTag>";
        // Type 13 is not read, so this entry is skipped and the first entry's Maker value remains.
        QTest::newRow("unknown type skipped")
            << TiffBuilder::Entry{271, 13, 4, QByteArray("abc\0", 4), -1} << "<EXIF.Maker>"
            << "Maker";
    }

    void entryValue()
    {
        QFETCH(TiffBuilder::Entry, entry);
        QFETCH(QString, tag);
        QFETCH(QString, expected);
        // Running each row in both byte orders covers the reader's byte-order handling for every
        // type used.
        for (const bool bigEndian : {false, true}) {
            TiffBuilder t;
            t.bigEndian = bigEndian;
            TiffBuilder::Entry e = entry;
            // Rebuild the value in this byte order.
            if (bigEndian && (e.type == 3 || e.type == 5 || e.type == 10)) {
                if (e.type == 3)
                    e.data = t.u16(qFromLittleEndian<quint16>(e.data.constData())) + t.u16(0);
                else
                    e.data = t.u32(qFromLittleEndian<quint32>(e.data.constData())) +
                             t.u32(qFromLittleEndian<quint32>(e.data.constData() + 4));
            }
            // A Maker entry always comes first, so a row whose entry also has tag 271 replaces it,
            // and the unknown-type row expects it to stay.
            t.directories = {{{t.ascii(271, "Maker"), e}}};
            QCOMPARE(readTag(TiffBuilder::exifJpeg(t.build()), tag), expected);
        }
    }

    void layout_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("model");
        TiffBuilder t;
        // One directory of one Model entry, shared by every row below in different containers.
        t.directories = {{{t.ascii(272, "Camera X")}}};
        const QByteArray tiff = t.build();
        QTest::newRow("exif first") << TiffBuilder::exifJpeg(tiff) << 1 << "Camera X";
        QTest::newRow("jfif then exif") << TiffBuilder::jfifExifJpeg(tiff) << 1 << "Camera X";
        QByteArray other = TiffBuilder::exifJpeg(tiff);
        // Inserting an APP2 segment right after the start marker makes APP1 the second segment,
        // and the read then finds nothing.
        other.insert(2, TiffBuilder::segment(0xE2, QByteArray(10, 'x')));
        QTest::newRow("another segment before APP1 gives nothing") << other << 0 << "";
        QTest::newRow("plain tiff") << tiff << 1 << "Camera X";
        // 31 bytes fall below the minimum input length, so even a valid TIFF start fails.
        QTest::newRow("shorter than 32 bytes") << tiff.left(31) << 0 << "";
        // Cutting at 40 bytes leaves the APP1 length pointing past the end of the data.
        QTest::newRow("APP1 cut short fails") << TiffBuilder::exifJpeg(tiff).left(40) << 0 << "";
        QTest::newRow("not an image") << QByteArray(100, 'a') << 0 << "";
    }

    void layout()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, result);
        QFETCH(QString, model);
        int ok = -1;
        QCOMPARE(readTag(file, QStringLiteral("<EXIF.Model>"), &ok), model);
        QCOMPARE(ok, result);
    }

    void dateAtTheEndOfTheSegmentIsRead()
    {
        // The date string is the last thing in the APP1 payload; a walk that stopped short of
        // the segment's end would miss it.
        TiffBuilder t;
        // Directory 1 is reached through the pointer entry in directory 0. Because build() places
        // each directory's long values after it, the date string ends the file, as the endsWith
        // check confirms.
        t.directories = {{{t.ascii(271, "Maker"), t.pointer(34665, 1)}},
                         {{t.ascii(36867, "2001:01:01 01:11:11")}}};
        const QByteArray tiff = t.build();
        QVERIFY(tiff.endsWith(QByteArray("2001:01:01 01:11:11\0", 20)));
        CExifInfo exif;
        QCOMPARE(exif.ReadFrom(MemorySource(TiffBuilder::exifJpeg(tiff))), 1);
        QCOMPARE(exif.dateTaken().state, TagDate::State::Valid);
        QCOMPARE(exif.dateTaken().value, QDateTime(QDate(2001, 1, 1), QTime(1, 11, 11)));
        // The same block behind a 20-byte JFIF APP0 must also be read to its end.
        CExifInfo jfif;
        QCOMPARE(jfif.ReadFrom(MemorySource(TiffBuilder::jfifExifJpeg(tiff))), 1);
        QCOMPARE(jfif.dateTaken().state, TagDate::State::Valid);
    }

    void directoryChains_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("maker");
        QTest::addColumn<QString>("model");
        TiffBuilder t;
        // The raw next offset 100000 lies past the data; the read still returns 1 and keeps First.
        t.directories = {{{t.ascii(271, "First")}, -1, 100000}};
        QTest::newRow("next directory out of reach keeps what was read")
            << TiffBuilder::exifJpeg(t.build()) << 1 << "First"
            << "";
        // Directory 0's next is directory 1, and directory 1's next is index 0, which resolves to
        // directory 0's offset 8.
        t.directories = {{{t.ascii(271, "First")}, 1}, {{t.ascii(272, "Second")}, 0}};
        QTest::newRow("chained directory") << TiffBuilder::exifJpeg(t.build()) << 1 << "First"
                                           << "Second";
        t.directories = {{{t.ascii(271, "First")}, 1}, {{t.ascii(272, "Second")}, 0}};
        t.directories[1].next = 0;
        QTest::newRow("chain looping back ends") << TiffBuilder::exifJpeg(t.build()) << 1 << "First"
                                                 << "Second";
        // Directory 1 holds a pointer back to directory 0, a pointer to itself and a next link to
        // 0, and the walk must stop while still reading Sub.
        t.directories = {{{t.ascii(271, "First"), t.pointer(34665, 1)}},
                         {{t.pointer(40965, 0), t.pointer(34665, 1), t.ascii(272, "Sub")}, 0}};
        QTest::newRow("pointer loops end") << TiffBuilder::exifJpeg(t.build()) << 1 << "First"
                                           << "Sub";
        // The count claims 65535 entries of 12 bytes, far more than the block holds, so the read
        // fails with 0 and keeps nothing.
        t.directories = {{{t.ascii(271, "First")}, -1, -1, 65535}};
        QTest::newRow("65535 entries in a small block")
            << TiffBuilder::exifJpeg(t.build()) << 0 << ""
            << "";
        // With a count of 0xFFFFFFFF, count times element size exceeds 32 bits, so the entry is
        // skipped and First remains.
        t.directories = {
            {{t.ascii(271, "First"), TiffBuilder::Entry{272, 2, 0xFFFFFFFF, t.u32(40), -1}}}};
        QTest::newRow("count times size beyond 32 bits skipped")
            << TiffBuilder::exifJpeg(t.build()) << 1 << "First"
            << "";
        // A count of 8 needs an offset, and 0xFFFFFFF8 plus 8 wraps to zero in 32 bits, so only
        // this entry is skipped and the next one is read.
        t.directories = {
            {{TiffBuilder::Entry{271, 2, 8, t.u32(0xFFFFFFF8), -1}, t.ascii(272, "Kept")}}};
        QTest::newRow("wrapping offset skipped") << TiffBuilder::exifJpeg(t.build()) << 1 << ""
                                                 << "Kept";
        // The Exif pointer names its own directory, which must not make the walk repeat.
        t.directories = {{{t.ascii(271, "First"), t.pointer(34665, 0)}}};
        QTest::newRow("exif pointer to itself") << TiffBuilder::exifJpeg(t.build()) << 1 << "First"
                                                << "";
    }

    void directoryChains()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, result);
        QFETCH(QString, maker);
        QFETCH(QString, model);
        CExifInfo exif;
        QCOMPARE(exif.ReadFrom(MemorySource(file)), result);
        QCOMPARE(exif.GetTagValue(QStringLiteral("<EXIF.Maker>")), maker);
        QCOMPARE(exif.GetTagValue(QStringLiteral("<EXIF.Model>")), model);
    }

    void tiffReadsOnlyItsFirst512Bytes()
    {
        TiffBuilder t;
        t.directories = {{{t.ascii(271, "First"), t.pointer(34665, 1)}},
                         {{t.ascii(272, "Second")}}};
        QByteArray tiff = t.build();
        // Move the Exif directory past byte 512.
        TiffBuilder far;
        far.directories = {{{far.ascii(271, "First"), far.pointer(34665, 1)}},
                           {{far.ascii(272, "Second")}}};
        QByteArray big = far.build();
        // The offset of directory 1 is 8 header bytes, a 2-byte count, two 12-byte entries, a
        // 4-byte next offset and the 6 bytes of "First\0", giving 44.
        const qint64 second = 8 + 2 + 2 * 12 + 4 + 6; // after the first directory and "First"
        // 600 zero bytes push directory 1 to offset 644, past 512.
        big.insert(int(second), QByteArray(600, '\0'));
        // Patch the pointer (second entry's value) to the moved directory.
        const QByteArray moved = far.u32(quint32(second + 600));
        // Offset 8 + 2 + 12 reaches the second entry, and +8 skips its tag, type and count to
        // reach its value field.
        big.replace(8 + 2 + 12 + 8, 4, moved);
        CExifInfo exif;
        // The same object is reused; each read replaces the previous values, so Model is empty
        // after the moved-directory read even though the first read set it.
        QCOMPARE(exif.ReadFrom(MemorySource(tiff)), 1);
        QCOMPARE(exif.GetTagValue(QStringLiteral("<EXIF.Model>")), QStringLiteral("Second"));
        QCOMPARE(exif.ReadFrom(MemorySource(big)), 1);
        QCOMPARE(exif.GetTagValue(QStringLiteral("<EXIF.Maker>")), QStringLiteral("First"));
        QCOMPARE(exif.GetTagValue(QStringLiteral("<EXIF.Model>")), QString());
    }

    void failedReadClearsEarlierValues()
    {
        TiffBuilder t;
        t.directories = {{{t.ascii(272, "Camera X")}}};
        CExifInfo exif;
        QCOMPARE(exif.ReadFrom(MemorySource(TiffBuilder::exifJpeg(t.build()))), 1);
        // 64 bytes of 'x' are not an image, and the failed read must leave neither the old model
        // nor the old date.
        QCOMPARE(exif.ReadFrom(MemorySource(QByteArray(64, 'x'))), 0);
        QCOMPARE(exif.GetTagValue(QStringLiteral("<EXIF.Model>")), QString());
        QCOMPARE(exif.GetTagValue(QStringLiteral("<EXIF.OriginalTime>")),
                 QStringLiteral("Invalid DateTime"));
    }

    void cloneKeepsValues()
    {
        TiffBuilder t;
        t.directories = {{{t.ascii(272, "Camera X"), t.ascii(36867, "2009:08:15 10:20:30")}}};
        CExifInfo exif;
        QCOMPARE(exif.ReadFrom(MemorySource(TiffBuilder::exifJpeg(t.build()))), 1);
        // The clone is taken before the original is cleared, and its values must not depend on the
        // original.
        const auto clone = exif.Clone();
        exif.Clear();
        QCOMPARE(clone->GetTagValue(QStringLiteral("<EXIF.Model>")), QStringLiteral("Camera X"));
        QCOMPARE(clone->GetTagValue(QStringLiteral("<EXIF.OriginalTime>")),
                 QStringLiteral("2009-08-15 10.20.30"));
    }

    void cloneFollowsALaterDateFormat()
    {
        TiffBuilder t;
        t.directories = {{{t.ascii(36867, "2009:08:15 10:20:30")}}};
        CExifInfo exif;
        QCOMPARE(exif.ReadFrom(MemorySource(TiffBuilder::exifJpeg(t.build()))), 1);
        const auto clone = exif.Clone();
        // The clone formats its stored date with the format current at lookup time. The previous
        // format is restored before the comparisons, so a failing QCOMPARE cannot leave later
        // tests with the changed format.
        const QString before = tagDateFormat();
        setTagDateFormat(QStringLiteral("\\d.\\m.\\Y"));
        const QString after = clone->GetTagValue(QStringLiteral("<EXIF.OriginalTime>"));
        setTagDateFormat(before);
        QCOMPARE(after, QStringLiteral("15.08.2009"));
        QCOMPARE(clone->GetTagValue(QStringLiteral("<EXIF.OriginalTime>")),
                 QStringLiteral("2009-08-15 10.20.30"));
    }

    void codedValuesFollowALanguageChange_data()
    {
        QTest::addColumn<quint16>("metering");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("translated");
        // Code 2 has its own entry in both strings files, while code 7 has only the Default entry.
        QTest::newRow("value with its own text") << quint16(2) << "Center-weighted average"
                                                 << "Mittenbetont";
        QTest::newRow("value with the default text") << quint16(7) << "Unknown metering"
                                                     << "Andere";
    }

    void codedValuesFollowALanguageChange()
    {
        QFETCH(quint16, metering);
        QFETCH(QString, english);
        QFETCH(QString, translated);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("Vexmoor.de.Strings.ini"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The temporary strings file starts with a UTF-8 BOM and holds one entry for code 0002 and
        // one Default fallback for the metering tag.
        f.write("\xEF\xBB\xBF[Language]\nShortName=de\n[PictureTag]\n"
                "<EXIF.MeteringMode>(0002)=Mittenbetont\n"
                "<EXIF.MeteringMode>(Default)=Andere\n");
        f.close();
        TiffBuilder t;
        t.directories = {{{t.shortValue(37383, metering)}}};
        const QByteArray file = TiffBuilder::exifJpeg(t.build());
        const QString tag = QStringLiteral("<EXIF.MeteringMode>");
        const QString english1 = readTag(file, tag);
        Language::current().setFile(path);
        const QString german = readTag(file, tag);
        // The English file is restored before any QCOMPARE, so a failure does not leave later
        // tests translated; the final readTag shows the switch back takes effect.
        Language::current().setFile(
            QStringLiteral(VEXMOOR_SOURCE_DIR "/data/Vexmoor.en.Strings.ini"));
        QCOMPARE(english1, english);
        QCOMPARE(german, translated);
        QCOMPARE(readTag(file, tag), english);
    }

    void readsRegularFilesOnly()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The extension set is changed through a temporary CExifInfo, and the later Read calls
        // depend on that change still being in effect.
        exifExtensions();
        TiffBuilder t;
        t.directories = {{{t.ascii(272, "Camera X")}}};
        QFile file(dir.filePath(QStringLiteral("a.jpg")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(TiffBuilder::exifJpeg(t.build()));
        file.close();
        CExifInfo exif;
        QCOMPARE(exif.Read(file.fileName()), 1);
        QCOMPARE(exif.GetTagValue(QStringLiteral("<EXIF.Model>")), QStringLiteral("Camera X"));
        // A FIFO with a photo's name must not hang the read.
        const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("pipe.jpg")));
        // Opening a FIFO that has no writer blocks a reader, so the expected 0 must come without
        // such an open.
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        QCOMPARE(exif.Read(QFile::decodeName(fifo)), 0);
        QCOMPARE(exif.Read(dir.filePath(QStringLiteral("missing.jpg"))), 0);
        // A directory path and a name whose extension is not in the set must also return 0.
        QCOMPARE(exif.Read(dir.path() + QStringLiteral("/")), 0);
        QCOMPARE(exif.Read(dir.filePath(QStringLiteral("a.png"))), 0);
    }

private:
    static void exifExtensions()
    {
        CExifInfo().GetExtensions().set({QStringLiteral("jpg"), QStringLiteral("tif")});
    }
};

// The test runs without a GUI application object, and the moc include supplies the Q_OBJECT code
// for this class, which is defined in the .cpp file.
QTEST_GUILESS_MAIN(TestExifInfo)
#include "tst_exifinfo.moc"
