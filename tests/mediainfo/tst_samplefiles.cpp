// Real files from the public test data of other tag libraries (tests/fixtures/samples/README.md
// names each source). The expected values are what exiftool 12 prints for these files, written
// in our display forms: its "2008:05:30 15:56:01" is our date format below, its ExposureTime
// "1/160" our "1/160 s", its "9.0" our "F/9", its Length "216 s" our "03:36".
#include "core/language.h"
#include "core/platform/readonlyfile.h"
#include "mediainfo/apeinfo.h"
#include "mediainfo/exifinfo.h"
#include "mediainfo/iptcinfo.h"

#include <QtTest>

#include <limits>
#include <memory>

using namespace MediaInfo;

// Reads real sample files with one reader per data row and compares display values by tag name. It
// also checks that FileSource returns exactly the file's bytes for any range, and that the Exif
// reader sets its date taken.
class TestSampleFiles : public QObject
{
    Q_OBJECT

private:
    // The reader name picks the class, and any name other than exif, iptc or mp3 uses the APE
    // reader. A file that cannot be opened gives null and leaves ok as the caller set it.
    // Otherwise the reader is returned even when parsing failed, so ok alone tells success.
    static std::unique_ptr<CMediaInfo> read(const QString &reader, const QString &name, int &ok)
    {
        auto file =
            Platform::ReadOnlyFile::open(QStringLiteral(VEXMOOR_FIXTURES "/samples/") + name);
        if (!file)
            return nullptr;
        // The opened file is moved into the source, and every reader parses through this one
        // source object.
        const FileSource source(std::move(*file));
        if (reader == u"exif") {
            auto exif = std::make_unique<CExifInfo>();
            ok = exif->ReadFrom(source);
            return exif;
        }
        if (reader == u"iptc") {
            auto iptc = std::make_unique<CIptcInfo>();
            ok = iptc->ReadFrom(source);
            return iptc;
        }
        if (reader == u"mp3") {
            auto mp3 = std::make_unique<CMp3Info>();
            ok = mp3->ReadMp3(source);
            return mp3;
        }
        auto ape = std::make_unique<CApeInfo>();
        ok = ape->ReadApe(source);
        return ape;
    }

private Q_SLOTS:
    // Loads the English string table so that texts such as Manual or No flash come out in English,
    // and sets the date format used by the date expectations below.
    void initTestCase()
    {
        Language::current().setFile(
            QStringLiteral(VEXMOOR_SOURCE_DIR "/data/Vexmoor.en.Strings.ini"));
        setTagDateFormat(QStringLiteral("\\Y-\\m-\\d \\H:\\M:\\S"));
    }

    void tagValue_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("expected");
        // Names, readers, files and tags are converted from Latin-1; expected is a QString, so
        // non-ASCII values can be passed.
        const auto row = [](const char *name, const char *reader, const char *file, const char *tag,
                            const QString &expected) {
            QTest::newRow(name) << QString::fromLatin1(reader) << QString::fromLatin1(file)
                                << QString::fromLatin1(tag) << expected;
        };

        // JFIF segment, then the Exif APP1.
        const char *canon40d = "exif-samples-Canon_40D.jpg";
        row("jfif then exif: date taken", "exif", canon40d, "<EXIF.OriginalTime>",
            "2008-05-30 15:56:01");
        row("jfif then exif: maker", "exif", canon40d, "<EXIF.Maker>", "Canon");
        row("jfif then exif: model", "exif", canon40d, "<EXIF.Model>", "Canon EOS 40D");
        row("jfif then exif: exposure time", "exif", canon40d, "<EXIF.ExposureTime>", "1/160 s");
        // A fractional aperture keeps one decimal (F/7.1) while whole ones drop it (F/9, F/14).
        row("jfif then exif: f-number with a fraction", "exif", canon40d, "<EXIF.F-Number>",
            "F/7.1");
        row("jfif then exif: focal length", "exif", canon40d, "<EXIF.FocalLength>", "135 mm");
        row("jfif then exif: iso", "exif", canon40d, "<EXIF.ISOSpeed>", "ISO-100");
        row("jfif then exif: exposure program", "exif", canon40d, "<EXIF.ExposureProgram>",
            "Manual");
        row("jfif then exif: metering mode", "exif", canon40d, "<EXIF.MeteringMode>",
            "Multi-segment");
        row("jfif then exif: software", "exif", canon40d, "<EXIF.Software>", "GIMP 2.4.5");
        const char *nikon = "exif-samples-Nikon_D70.jpg";
        // The rational -1/1 must be divided as signed, giving -1, rather than being lost to 0.
        row("exposure bias -1/1 is -1 EV, not 0", "exif", nikon, "<EXIF.ExposureCompensation>",
            "-1 EV");
        row("nikon: date taken", "exif", nikon, "<EXIF.OriginalTime>", "2008-03-15 09:52:01");
        row("nikon: f-number 9", "exif", nikon, "<EXIF.F-Number>", "F/9");
        row("nikon: flash not fired", "exif", nikon, "<EXIF.Flash>", "No flash");
        row("nikon: center-weighted metering", "exif", nikon, "<EXIF.MeteringMode>",
            "Center-weighted average");
        // The Exif APP1 first.
        const char *canon = "exiftool-Canon.jpg";
        row("exif first: date taken", "exif", canon, "<EXIF.OriginalTime>", "2003-12-04 06:46:52");
        row("exif first: model", "exif", canon, "<EXIF.Model>", "Canon EOS DIGITAL REBEL");
        // A four-second exposure prints as decimal seconds, 4.0 s, while a short one stays a
        // fraction, 1/160 s.
        row("exif first: four-second exposure", "exif", canon, "<EXIF.ExposureTime>", "4.0 s");
        row("exif first: f-number 14", "exif", canon, "<EXIF.F-Number>", "F/14");
        row("exif first: metering of the exif directory", "exif", canon, "<EXIF.MeteringMode>",
            "Average");
        const char *mwg = "exiftool-MWG.jpg";
        row("date taken in the last bytes of the segment", "exif", mwg, "<EXIF.OriginalTime>",
            "2001-01-01 01:11:11");
        row("mwg: description", "exif", mwg, "<EXIF.ImageDescription>", "RIGHT-EXIF-Description");
        row("mwg: artist", "exif", mwg, "<EXIF.Artist>",
            "RIGHT1of2-EXIF-Creator; RIGHT2of2-EXIF-Creator");

        // IPTC in the APP13 after a JFIF segment.
        const char *iptc = "exiftool-IPTC.jpg";
        row("iptc: by-line", "iptc", iptc, "<IPTC.Byline>", "Phil Harvey");
        row("iptc: caption", "iptc", iptc, "<IPTC.Caption>", "A witty caption");
        row("iptc: object name", "iptc", iptc, "<IPTC.ObjectName>", "Test IPTC picture");
        row("iptc: writer", "iptc", iptc, "<IPTC.CaptionWriter>", "I wrote it");
        row("iptc: headline", "iptc", iptc, "<IPTC.Headline>", "No headline");
        row("iptc: credit", "iptc", iptc, "<IPTC.Credits>", "My Credit");
        // The IPTC date is shown in its stored digit form, not in the tag date format.
        row("iptc: date created", "iptc", iptc, "<IPTC.DateCreated>", "20040226");
        row("iptc: city", "iptc", iptc, "<IPTC.City>", "Kingston");
        row("iptc: province", "iptc", iptc, "<IPTC.State>", "Ont");
        row("iptc: country", "iptc", iptc, "<IPTC.Country>", "Canada");
        row("iptc: copyright", "iptc", iptc, "<IPTC.CopyrightNotice>",
            "Copyright 2004 Phil Harvey");

        // ID3v2.2 and ID3v1 (the v2 tag wins).
        const char *v22 = "exiftool-MP3.mp3";
        row("v2.2: artist", "mp3", v22, "<ID3.Artist>", "Phil Harvey");
        row("v2.2: title", "mp3", v22, "<ID3.Track>", "ExifTool Test");
        row("v2.2: album", "mp3", v22, "<ID3.Album>", "Phil's Greatest Hits");
        row("v2.2: year", "mp3", v22, "<ID3.Year>", "2005");
        row("v2.2: track of a set", "mp3", v22, "<ID3.TrackNumber>", "01");
        // ID3v2.* tags address single frames, and v2.2's three-letter frames are reported under
        // the four-letter v2.3 ids.
        row("v2.2: composer under its v2.3 id", "mp3", v22, "<ID3v2.TCOM>", "A Composer");
        row("v2.2: grouping under its v2.3 id", "mp3", v22, "<ID3v2.TIT1>", "This group");
        row("v2.2: free-text genre", "mp3", v22, "<ID3v2.TCON>", "Testing");
        row("v2.2: part of set", "mp3", v22, "<ID3v2.TPOS>", "1/2");
        const char *v22b = "mutagen-id3v22-test.mp3";
        row("v2.2 of another tagger: album", "mp3", v22b, "<ID3.Album>", "Hymns for the Exiled");
        row("v2.2 of another tagger: year", "mp3", v22b, "<ID3.Year>", "2004");
        row("v2.2 of another tagger: track", "mp3", v22b, "<ID3v2.TRCK>", "3/11");
        // ID3v2.3 with the whole tag unsynchronised.
        const char *unsync23 = "mutagen-id3v23_unsynch.id3";
        row("unsynchronised v2.3: artist", "mp3", unsync23, "<ID3.Artist>", "Nina Simone");
        row("unsynchronised v2.3: title", "mp3", unsync23, "<ID3.Track>",
            "My babe just cares for me");
        row("unsynchronised v2.3: album", "mp3", unsync23, "<ID3.Album>", "100% Jazz");
        // TLEN holds milliseconds under the ID3 standard: 216000 ms is 216 s, which is 3 minutes
        // 36 seconds, shown as 03:36.
        row("unsynchronised v2.3: length 216 s", "mp3", unsync23, "<ID3v2.TLEN>", "03:36");
        // ID3v2.4.
        const char *combined = "mutagen-id3v1v2-combined.mp3";
        row("v2.4 and v1: artist", "mp3", combined, "<ID3.Artist>", "Anais Mitchell");
        row("v2.4 and v1: title", "mp3", combined, "<ID3.Track>", "cosmic american");
        row("v2.4 and v1: track number", "mp3", combined, "<ID3.TrackNumber>", "03");
        // A v2.4 tag carrying the older TYER frame still fills the year.
        row("v2.4 and v1: TYER in a v2.4 tag", "mp3", combined, "<ID3.Year>", "2004");
        const char *exthdr = "mutagen-id3v24_extended_header.id3";
        row("v2.4 extended header: artist", "mp3", exthdr, "<ID3.Artist>", "Snild Dolkow");
        row("v2.4 extended header: year from TDRC", "mp3", exthdr, "<ID3.Year>", "2023");
        row("v2.4 extended header: album", "mp3", exthdr, "<ID3.Album>", "Mutagen Bug Reports");
        row("v2.4 extended header: comment", "mp3", exthdr, "<ID3.Comment>", "This is a comment!");
        row("v2.4 extended header: genre text", "mp3", exthdr, "<ID3v2.TCON>", "Relaxation..? :)");
        const char *tdrc = "taglib-extended-header.mp3";
        row("v2.4 year from TDRC", "mp3", tdrc, "<ID3.Year>", "2013");
        row("v2.4 genre with a slash", "mp3", tdrc, "<ID3v2.TCON>", "Folk/Power Metal");
        row("v2.4 track 03", "mp3", tdrc, "<ID3.TrackNumber>", "03");
        const char *rare = "taglib-rare_frames.mp3";
        // A genre stored as the number 13 is shown under its standard genre name, both in the
        // frame tag and in the combined genre.
        row("v2.4 numeric TCON 13 is Pop", "mp3", rare, "<ID3v2.TCON>", "Pop");
        row("v2.4 numeric TCON in the combined genre", "mp3", rare, "<ID3.Genre>", "Pop");
        row("v2.4 comment with a language", "mp3", rare, "<ID3.Comment>", "A COMMENT");
        row("unsynchronised v2.4 frame", "mp3", "taglib-unsynch24.id3", "<ID3v2.TIT2>", "Hi");
        // ID3v1.1 only.
        const char *v1 = "mutagen-silence-44-s-v1.mp3";
        // ID3v1.* tags read only the v1 fields, while the ID3.* tag on the last row combines v2
        // and v1.
        row("v1.1: title", "mp3", v1, "<ID3v1.Track>", "Silence");
        row("v1.1: artist", "mp3", v1, "<ID3v1.Artist>", "piman");
        row("v1.1: album", "mp3", v1, "<ID3v1.Album>", "Quod Libet Test Data");
        row("v1.1: year", "mp3", v1, "<ID3v1.Year>", "2004");
        row("v1.1: track", "mp3", v1, "<ID3v1.TrackNumber>", "02");
        row("v1.1: genre 98", "mp3", v1, "<ID3v1.Genre>", "Darkwave");
        row("v1.1: combined artist", "mp3", v1, "<ID3.Artist>", "piman");

        // APEv2 of a Monkey's Audio file.
        const char *ape = "exiftool-APE.ape";
        // The APE reader fills the same ID3.* tags as the MP3 reader, so one set of tag names
        // serves both formats.
        row("ape: artist", "ape", ape, "<ID3.Artist>", "Kraftwerk");
        row("ape: title", "ape", ape, "<ID3.Track>", "Men Machine Live");
        row("ape: album", "ape", ape, "<ID3.Album>", "Cover Art Test");
        row("ape: year", "ape", ape, "<ID3.Year>", "2005");
        row("ape: genre", "ape", ape, "<ID3.Genre>", "Electronic");
        row("ape: track", "ape", ape, "<ID3.TrackNumber>", "04");
        // A Musepack file ending in an ID3v1 tag: that tag is read, not the APE tag before it.
        const char *mpc = "exiftool-APE.mpc";
        row("musepack with v1 last: artist", "ape", mpc, "<ID3.Artist>", "Who Knows");
        row("musepack with v1 last: album", "ape", mpc, "<ID3.Album>", "The Test Album");
        row("musepack with v1 last: genre", "ape", mpc, "<ID3.Genre>", "Funk");
        row("musepack with v1 last: year", "ape", mpc, "<ID3.Year>", "2006");
    }

    // A null reader fails with the file name in the message; ok must be nonzero before any value
    // is compared.
    void tagValue()
    {
        QFETCH(QString, reader);
        QFETCH(QString, file);
        QFETCH(QString, tag);
        QFETCH(QString, expected);
        int ok = 0;
        const auto info = read(reader, file, ok);
        QVERIFY2(info, qPrintable(file));
        QVERIFY(ok);
        QCOMPARE(info->GetTagValue(tag), expected);
    }

    // Pairs of offset and length, all read from one source in the given order. Reads fall inside,
    // across and past earlier reads, so any buffering the source keeps must not change the bytes
    // returned.
    void fileSourceServesEveryRangeAsTheFileHolds_data()
    {
        QTest::addColumn<QList<qint64>>("ranges"); // offset, length pairs, read in this order
        QTest::newRow("small head, then inside it") << QList<qint64>{0, 32, 0, 2498, 100, 10};
        QTest::newRow("small head, then beyond it") << QList<qint64>{0, 32, 0, 9000, 8000, 100};
        QTest::newRow("whole file at once, then the end")
            << QList<qint64>{0, 65536, 13906, 128, 14000, 100};
        QTest::newRow("first read away from the start") << QList<qint64>{13906, 128, 0, 10};
        QTest::newRow("past the end") << QList<qint64>{0, 10, 14034, 10, 20000, 5};
        // The offset plus this length would overflow qint64; the expected result is the rest of
        // the file, 14024 bytes.
        QTest::newRow("huge length") << QList<qint64>{10, std::numeric_limits<qint64>::max() - 5};
    }

    // The expected bytes are the file's own: empty from an offset at or past the end, otherwise at
    // most the bytes left. For example, 14000 with length 100 gives the last 34 bytes.
    void fileSourceServesEveryRangeAsTheFileHolds()
    {
        QFETCH(QList<qint64>, ranges);
        const QString path = QStringLiteral(VEXMOOR_FIXTURES "/samples/exif-samples-Nikon_D70.jpg");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray all = file.readAll();
        // The fixed size 14034 makes offset 14034 the exact end, so the past-the-end rows test
        // both the boundary and beyond it.
        QCOMPARE(all.size(), 14034);
        auto opened = Platform::ReadOnlyFile::open(path);
        QVERIFY(opened);
        const FileSource source(std::move(*opened));
        // Stepping by two with i + 1 below the size ignores a trailing odd value.
        for (qsizetype i = 0; i + 1 < ranges.size(); i += 2) {
            const qint64 offset = ranges.at(i), length = ranges.at(i + 1);
            const std::optional<QByteArray> got = source.read(offset, length);
            // Every read must give a value, even an empty one past the end; nullopt would fail
            // here.
            QVERIFY(got);
            const QByteArray want =
                offset >= all.size()
                    ? QByteArray()
                    : all.mid(offset, qsizetype(std::min<qint64>(length, all.size() - offset)));
            QCOMPARE(*got, want);
        }
    }

    // Expectations use colon separators because dateTaken compares the raw QDateTime, not the
    // display form.
    void dateTaken_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expected"); // exiftool's DateTimeOriginal; empty: none
        QTest::newRow("jfif then exif") << "exif-samples-Canon_40D.jpg"
                                        << "2008:05:30 15:56:01";
        QTest::newRow("exif first") << "exiftool-Canon.jpg"
                                    << "2003:12:04 06:46:52";
        QTest::newRow("date at the end of the segment") << "exiftool-MWG.jpg"
                                                        << "2001:01:01 01:11:11";
        QTest::newRow("iptc only") << "exiftool-IPTC.jpg"
                                   << "";
        QTest::newRow("no picture") << "exiftool-MP3.mp3"
                                    << "";
    }

    // ok is not checked, since files without Exif, even an MP3, still produce a reader object
    // whose date must then be anything but Valid.
    void dateTaken()
    {
        QFETCH(QString, file);
        QFETCH(QString, expected);
        int ok = 0;
        const auto info = read(QStringLiteral("exif"), file, ok);
        QVERIFY(info);
        // The cast holds because the exif name always builds a CExifInfo.
        const TagDate &date = static_cast<const CExifInfo &>(*info).dateTaken();
        if (expected.isEmpty()) {
            QVERIFY(date.state != TagDate::State::Valid);
            return;
        }
        QCOMPARE(date.state, TagDate::State::Valid);
        QCOMPARE(date.value.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")), expected);
    }
};

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestSampleFiles)
#include "tst_samplefiles.moc"
