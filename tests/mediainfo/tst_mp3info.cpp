/*
 * Table-driven Qt tests build file images in memory and feed them through MemorySource to
 * CMp3Info, CApeInfo and CMusicInfo, then compare the returned status and tag values looked up by
 * name. Each *_data slot adds rows with three parts: a file image, the expected return (1 read, 0
 * not) and a list of tag name and value pairs. The matching slot reads the image once and checks
 * every pair; for MP3 it also checks a Clone, so the copy must carry the same values. Other slots
 * write real files in a QTemporaryDir to cover read-only files, FIFOs, links and folders found
 * under a song's name, where a read must fail rather than block.
 */
#include "id3builder.h"
#include "mediainfo/apeinfo.h"
#include "mediainfo/musicinfo.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace MediaInfo;
using namespace Id3Builder;

using Expectations = QList<QPair<QString, QString>>;
// Registers the list of tag name and value pairs with the meta-type system so QTest can hold it in
// a data column.
Q_DECLARE_METATYPE(Expectations)

class TestMp3Info : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void read_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("result");
        QTest::addColumn<Expectations>("expected");
        // 200 filler bytes, so that a file holds more than the tag alone.
        const QByteArray audio(200, '\xAA');
        // These four v2.3 frames are reused by the first two rows; TRCK "3/12" gives track number
        // 03 in the generic view, while the raw frame keeps 3/12.
        const QByteArray basic = frame23("TPE1", text("AC/DC")) +
                                 frame23("TIT2", text("Back in Black")) +
                                 frame23("TRCK", text("3/12")) + frame23("TYER", text("1980"));
        QTest::newRow("v2.3 basic")
            << tag(3, basic) + audio << 1
            << Expectations{{"<ID3.Artist>", "AC/DC"},   {"<ID3.Track>", "Back in Black"},
                            {"<ID3.TrackNumber>", "03"}, {"<ID3v2.TRCK>", "3/12"},
                            {"<ID3.Year>", "1980"},      {"<ID3v2.TPE1>", "AC/DC"}};
        // When both tags are present, the ID3 values come from v2 and the v1 view is left empty,
        // with track number -1, even though a v1 tag with track 5 ends the file.
        QTest::newRow("v2 and v1: the v1 view is empty")
            << tag(3, basic) + audio + id3v1("T", "A", "B", "1999", "c", 5, 17) << 1
            << Expectations{{"<ID3.Artist>", "AC/DC"},
                            {"<ID3v1.Artist>", ""},
                            {"<ID3v1.TrackNumber>", "-1"}};
        // A file with only a v1 tag fills both the generic and v1 views: genre byte 17 reads as
        // Rock and track 7 as 07, while the v2 frames stay empty.
        QTest::newRow("only v1") << audio + id3v1("Title", "Artist", "Album", "1999", "Note", 7, 17)
                                 << 1
                                 << Expectations{
                                        {"<ID3.Artist>", "Artist"},  {"<ID3v1.Artist>", "Artist"},
                                        {"<ID3v2.TPE1>", ""},        {"<ID3v1.TrackNumber>", "07"},
                                        {"<ID3.TrackNumber>", "07"}, {"<ID3.Genre>", "Rock"},
                                        {"<ID3v1.Genre>", "Rock"},   {"<ID3.Year>", "1999"}};
        // A 30-byte title fills its field with no terminator; the value must stop at 30 characters
        // rather than run on into the artist field that follows.
        QTest::newRow("v1 title of 30 bytes keeps all and nothing of the artist")
            << audio + id3v1(QByteArray(30, 'x'), "Artist", "", "", "", 1, 0) << 1
            << Expectations{{"<ID3v1.Track>", QString(30, u'x')}};
        // A v2.3 genre given as a parenthesised number is named from the genre list, here 17 as
        // Rock, in both the raw and generic views.
        QTest::newRow("TCON (17)")
            << tag(3, frame23("TCON", text("(17)"))) << 1
            << Expectations{{"<ID3v2.TCON>", "Rock"}, {"<ID3.Genre>", "Rock"}};
        // Free text in TCON is kept in the raw frame, but the generic genre falls back to (Other)
        // because no number is given.
        QTest::newRow("TCON free text")
            << tag(3, frame23("TCON", text("Rock"))) << 1
            << Expectations{{"<ID3v2.TCON>", "Rock"}, {"<ID3.Genre>", "(Other)"}};
        // v2.4 writes the genre number bare; 13 reads as Pop.
        QTest::newRow("v2.4 numeric TCON")
            << tag(4, frame24("TCON", text("13"))) << 1
            << Expectations{{"<ID3v2.TCON>", "Pop"}, {"<ID3.Genre>", "Pop"}};
        // TLEN is in milliseconds: 215000 ms is 215 s, shown as 03:35.
        QTest::newRow("TLEN minutes") << tag(3, frame23("TLEN", text("215000"))) << 1
                                      << Expectations{{"<ID3v2.TLEN>", "03:35"}};
        // 3725000 ms is 3725 s, or 1 h 2 min 5 s; once an hour is reached the value gains an hour
        // field, 01:02:05.
        QTest::newRow("TLEN hours") << tag(3, frame23("TLEN", text("3725000"))) << 1
                                    << Expectations{{"<ID3v2.TLEN>", "01:02:05"}};
        // With no TYER in v2.4, the year is the first four characters of the TDRC timestamp.
        QTest::newRow("v2.4 year from TDRC") << tag(4, frame24("TDRC", text("1966-05-01"))) << 1
                                             << Expectations{{"<ID3.Year>", "1966"}};
        // The v2.4-only sort-order and encoding-time frames are each reachable by their own ID3v2
        // key.
        QTest::newRow("v2.4 sort and encoding-time frames")
            << tag(4, frame24("TSOP", text("Beatles, The")) + frame24("TSOA", text("Abbey")) +
                          frame24("TSOT", text("Come")) + frame24("TSST", text("Side A")) +
                          frame24("TDEN", text("2001")))
            << 1
            << Expectations{{"<ID3v2.TSOP>", "Beatles, The"},
                            {"<ID3v2.TSOA>", "Abbey"},
                            {"<ID3v2.TSOT>", "Come"},
                            {"<ID3v2.TSST>", "Side A"},
                            {"<ID3v2.TDEN>", "2001"}};
        const QByteArray longText = text(QByteArray(200, 'a'));
        // The TXXX body here is 1 + 1 + 1 + 199 = 202 bytes, over 127, so its plain big-endian
        // size bytes are not a valid syncsafe size; the reader must still step over it and find
        // the TPE1 that follows.
        QTest::newRow("v2.4 written with plain sizes")
            << tag(4,
                   frame24("TXXX", QByteArray(1, 0) + "d" + '\0' + QByteArray(199, 'a'), 0, true) +
                       frame24("TPE1", text("Plain"), 0, true))
            << 1 << Expectations{{"<ID3v2.TPE1>", "Plain"}};
        // v2.2 three-letter ids are mapped to their four-letter forms, so TT2 answers to TIT2 and
        // TP1 feeds the artist.
        QTest::newRow("v2.2 ids read as v2.3 frames")
            << tag(2, frame22("TT2", text("Title")) + frame22("TP1", text("Artist"))) << 1
            << Expectations{
                   {"<ID3.Track>", "Title"}, {"<ID3v2.TIT2>", "Title"}, {"<ID3.Artist>", "Artist"}};
        // The artist holds 0xFF bytes, one of them followed by a byte with its top bits set, which
        // is the pattern unsynchronisation escapes; the decoded text shows whether the escape
        // bytes were removed.
        const QByteArray ff = frame23("TPE1", text("\xFF\xE0x\xFF")) + frame23("TIT2", text("T"));
        // Tag flag 0x80 marks the whole tag as unsynchronised; both frames must decode to their
        // original bytes.
        QTest::newRow("v2.3 unsynchronised tag")
            << tag(3, unsynchronise(ff), char(0x80)) << 1
            << Expectations{
                   {"<ID3.Artist>",
                    QString::fromLatin1("\xFF\xE0x\xFF").replace(QChar(0xE0), QChar(0xE0))},
                   {"<ID3.Track>", "T"}};
        // In v2.4 unsynchronisation is per frame.
        const QByteArray unsyncBody = unsynchronise(text("\xFF\xE0q"));
        // Flags 0x0003 set the unsynchronised and data-length bits, and the syncsafe length 4
        // comes before the escaped body.
        QTest::newRow("v2.4 unsynchronised frame with data length")
            << tag(4, frame24("TPE1", syncsafe(4) + unsyncBody, 0x0003)) << 1
            << Expectations{{"<ID3.Artist>", QString::fromLatin1("\xFF\xE0q")}};
        // Shared by the v2.3 and v2.4 compressed-frame rows.
        const QByteArray plain = text("Compressed artist");
        // Flag 0x0080 marks a v2.3 frame as zlib compressed; its body starts with the inflated
        // size as a big-endian 32-bit number.
        QTest::newRow("v2.3 zlib frame")
            << tag(3, frame23("TPE1", be32(quint32(plain.size())) + compress(plain), 0x0080)) << 1
            << Expectations{{"<ID3.Artist>", "Compressed artist"}};
        // About 8 MiB of one letter compresses to a small stream but would inflate far beyond the
        // frame.
        const QByteArray bomb = text(QByteArray(8 * 1024 * 1024, 'z'));
        // The declared size of 20 bounds the output, so only a short prefix is inflated and the
        // artist comes out as 19 characters rather than megabytes.
        QTest::newRow("zlib bomb inflates only its declared size")
            << tag(3, frame23("TPE1", be32(20) + compress(bomb), 0x0080)) << 1
            << Expectations{{"<ID3.Artist>", QString(19, u'z')}};
        // v2.4 flags 0x0009 combine compression with the data-length indicator, whose syncsafe
        // value gives the inflated size.
        QTest::newRow("v2.4 zlib frame with data length")
            << tag(4, frame24("TPE1", syncsafe(quint32(plain.size())) + compress(plain), 0x0009))
            << 1 << Expectations{{"<ID3.Artist>", "Compressed artist"}};
        // Flag 0x0040 marks an encrypted frame; its value is left empty while the frame after it
        // is still read.
        QTest::newRow("encrypted frame skipped")
            << tag(3, frame23("TPE1", QByteArray(1, 1) + "secret", 0x0040) +
                          frame23("TIT2", text("Open")))
            << 1 << Expectations{{"<ID3.Artist>", ""}, {"<ID3.Track>", "Open"}};
        // The frames use different text-encoding bytes and byte orders: TCOM is UTF-8 (encoding 3)
        // and TALB is plain Latin-1, and every one must decode to the same characters.
        QTest::newRow("encodings")
            << tag(3, frame23("TPE1", utf16Text(QStringLiteral("Zoë"), false, true, 1)) +
                          frame23("TPE2", utf16Text(QStringLiteral("Ünd"), true, true, 1)) +
                          frame23("TPE3", utf16Text(QStringLiteral("Çé"), true, false, 2)) +
                          frame23("TCOM", text("\xC3\xA9t\xC3\xA9", 3)) +
                          frame23("TALB", text("caf\xE9")))
            << 1
            << Expectations{{"<ID3v2.TPE1>", QStringLiteral("Zoë")},
                            {"<ID3v2.TPE2>", QStringLiteral("Ünd")},
                            {"<ID3v2.TPE3>", QStringLiteral("Çé")},
                            {"<ID3v2.TCOM>", QStringLiteral("été")},
                            {"<ID3.Album>", QStringLiteral("café")}};
        // Tag flag 0x40 announces an extended header; v2.3 gives its size as a plain 32-bit number
        // that leaves out the size field itself, so six bytes follow before the first frame.
        QTest::newRow("v2.3 extended header")
            << tag(3, be32(6) + QByteArray(6, 0) + frame23("TPE1", text("Ext")), char(0x40)) << 1
            << Expectations{{"<ID3.Artist>", "Ext"}};
        // v2.4 gives the extended header size as syncsafe and counts the whole header: four size
        // bytes, a flag-byte count of 1 and one flag byte make six.
        QTest::newRow("v2.4 extended header")
            << tag(4, syncsafe(6) + QByteArray("\x01\x00", 2) + frame24("TPE1", text("Ext")),
                   char(0x40))
            << 1 << Expectations{{"<ID3.Artist>", "Ext"}};
        // The header claims 256 MiB minus one, far beyond the bytes present; the read must stop at
        // the end of the data and still return the frame it holds.
        QTest::newRow("tag larger than the file")
            << tag(3, frame23("TPE1", text("Short")), 0, 256 * 1024 * 1024 - 1) << 1
            << Expectations{{"<ID3.Artist>", "Short"}};
        // TIT2 claims a million bytes inside a tiny tag, so the walk stops there, keeping the
        // earlier artist and leaving the title empty.
        QTest::newRow("frame size beyond the tag ends the walk")
            << tag(3, frame23("TPE1", text("Kept")) + "TIT2" + be32(1000000) + "\0\0x") << 1
            << Expectations{{"<ID3.Artist>", "Kept"}, {"<ID3.Track>", ""}};
        // A COMM frame described as "ID3v1 Comment" is passed over, so both the generic and the
        // raw comment take the later frame.
        QTest::newRow("comment marked as ID3v1 passed over")
            << tag(3, frame23("COMM", comment("ID3v1 Comment", "old")) +
                          frame23("COMM", comment("", "new")))
            << 1 << Expectations{{"<ID3.Comment>", "new"}, {"<ID3v2.COMM>", "new"}};
        // A URL frame has no encoding byte, so its whole body is the value.
        QTest::newRow("URL frame") << tag(3, frame23("WOAR", "http://x.example/a")) << 1
                                   << Expectations{{"<ID3v2.WOAR>", "http://x.example/a"}};
        // A file with no tag returns 0, and lookups give empty strings.
        QTest::newRow("no tag") << audio << 0 << Expectations{{"<ID3.Artist>", ""}};
        // Size byte 0x80 has its top bit set, which a syncsafe size never has, so the header is
        // refused as a tag.
        QTest::newRow("bad size byte is no tag")
            << QByteArray("ID3\x03\x00\x00\x80\x00\x00\x00", 10) + audio << 0
            << Expectations{{"<ID3.Artist>", ""}};
    }

    // Every expected value is checked both on the reader and on its Clone, so a copy must keep all
    // of the tag state.
    void read()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, result);
        QFETCH(Expectations, expected);
        CMp3Info mp3;
        QCOMPARE(mp3.ReadMp3(MemorySource(file)), result);
        const auto clone = mp3.Clone();
        for (const auto &[tagName, value] : expected) {
            QCOMPARE(mp3.GetTagValue(tagName), value);
            QCOMPARE(clone->GetTagValue(tagName), value);
        }
    }

    void ape_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("result");
        QTest::addColumn<Expectations>("expected");
        // 300 filler bytes ahead of the tag that each row appends at the end.
        const QByteArray audio(300, '\x11');
        // Item names match in any case. Track 260 shows as 04, the genre gains an upper-case first
        // letter, and the artist also appears in the ID3v1 view.
        QTest::newRow("APE v2 items, names in any case")
            << audio + apeTag({apeItem("ARTIST", "Band"), apeItem("title", "Song"),
                               apeItem("Track", "260"), apeItem("genre", "synthpop")})
            << 1
            << Expectations{{"<ID3.Artist>", "Band"},
                            {"<ID3.Track>", "Song"},
                            {"<ID3.TrackNumber>", "04"},
                            {"<ID3.Genre>", "Synthpop"},
                            {"<ID3v1.Artist>", "Band"}};
        // APE values are UTF-8, so the two-byte sequence must decode to one character.
        QTest::newRow("APE UTF-8 value") << audio + apeTag({apeItem("Artist", "Bj\xC3\xB6rk")}) << 1
                                         << Expectations{{"<ID3.Artist>", "Björk"}};
        // A declared tag size of 8 is under 32, and the tag is refused.
        QTest::newRow("APE size below 32") << audio + apeTag({apeItem("Artist", "X")}, 8) << 0
                                           << Expectations{{"<ID3.Artist>", ""}};
        // A size of 4096 behind only 10 bytes of file cannot fit, so the read fails.
        QTest::newRow("APE size beyond the file")
            << QByteArray(10, 0) + apeTag({apeItem("Artist", "X")}, 4096) << 0
            << Expectations{{"<ID3.Artist>", ""}};
        // An item count of 65537 is over the limit and is refused outright.
        QTest::newRow("APE count 65537 refused")
            << audio + apeTag({apeItem("Artist", "X")}, -1, 65537) << 0
            << Expectations{{"<ID3.Artist>", ""}};
        // A count of 65536 is allowed; reading stops when the bytes run out after the one real
        // item, and that item is kept.
        QTest::newRow("APE count 65536 stops at the bytes")
            << audio + apeTag({apeItem("Artist", "X")}, -1, 65536) << 1
            << Expectations{{"<ID3.Artist>", "X"}};
        // One item whose value size of 100000 overruns the tag fails the whole read rather than
        // giving a partial artist.
        QTest::newRow("APE value size beyond the tag")
            << audio + apeTag({le32(100000) + le32(0) + "Artist" + '\0' + "X"}) << 0
            << Expectations{{"<ID3.Artist>", ""}};
        // ReadApe also takes a plain ID3v1 tag at the end of the file; genre byte 123 reads as A
        // Cappella.
        QTest::newRow("ID3v1 at the end of an APE file")
            << audio + id3v1("Title", "Artist", "", "2001", "c", 3, 123) << 1
            << Expectations{{"<ID3.Artist>", "Artist"},
                            {"<ID3.Genre>", "A Cappella"},
                            {"<ID3.TrackNumber>", "03"}};
    }

    void ape()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, result);
        QFETCH(Expectations, expected);
        CApeInfo ape;
        QCOMPARE(ape.ReadApe(MemorySource(file)), result);
        for (const auto &[tagName, value] : expected)
            QCOMPARE(ape.GetTagValue(tagName), value);
    }

    // ReadFrom picks a reader from the extension of the given name alone, against the list set
    // through GetExtensions.
    void musicChoosesTheFormatByExtension()
    {
        CMusicInfo music;
        music.GetExtensions().set({QStringLiteral("mp3"), QStringLiteral("ape"),
                                   QStringLiteral("mpc"), QStringLiteral("mp+")});
        // One image is 100 zero bytes followed by an APE tag; the other is only a v2.3 tag.
        const QByteArray ape = QByteArray(100, 0) + apeTag({apeItem("Artist", "Ape")});
        const QByteArray mp3 = tag(3, frame23("TPE1", text("Mp3")));
        QCOMPARE(music.ReadFrom(QStringLiteral("a.mp3"), MemorySource(mp3)), 1);
        QCOMPARE(music.GetTagValue(QStringLiteral("<ID3.Artist>")), QStringLiteral("Mp3"));
        QCOMPARE(music.ReadFrom(QStringLiteral("a.ape"), MemorySource(ape)), 1);
        QCOMPARE(music.GetTagValue(QStringLiteral("<ID3.Artist>")), QStringLiteral("Ape"));
        // "mp" of the APE list takes mp+ files; an MP3 tag in an .ape file is not looked for.
        QCOMPARE(music.ReadFrom(QStringLiteral("a.mp+"), MemorySource(ape)), 1);
        QCOMPARE(music.ReadFrom(QStringLiteral("a.ape"), MemorySource(mp3)), 0);
        // The failed read leaves the artist empty, replacing the Ape value kept from the read just
        // before.
        QCOMPARE(music.GetTagValue(QStringLiteral("<ID3.Artist>")), QString());
    }

    void readsFilesReadOnly()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("song.ape"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 100 zero bytes followed by an APE tag carrying artist Ape.
        file.write(QByteArray(100, 0) + apeTag({apeItem("Artist", "Ape")}));
        file.close();
        // A file the user cannot write is read all the same.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
        CApeInfo ape;
        QCOMPARE(ape.Read(path), 1);
        QCOMPARE(ape.GetTagValue(QStringLiteral("<ID3.Artist>")), QStringLiteral("Ape"));
        // Next, a FIFO named like an MP3 song.
        const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("pipe.mp3")));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        CMp3Info mp3;
        // Reading a FIFO must return 0 without waiting, since no writer ever opens it; the test
        // only finishes if the read does not block.
        QCOMPARE(mp3.Read(QFile::decodeName(fifo)), 0);
    }

    // A file the listing gave as regular is opened without a status call: whatever is found
    // under its name by then must be read or refused as before, and never hang.
    void readsListedFiles_data()
    {
        // Each kind names what is placed under song.mp3, with the read's expected return and
        // artist.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("artist");
        // 300 bytes plus a v1 tag fit within the first read, which is then enough to locate the v1
        // tag at the end.
        QTest::newRow("small file: its size comes from the short head") << "small" << 1 << "V1";
        // 100 KiB of audio puts the v1 tag past the first read, so finding it needs the file's
        // size.
        QTest::newRow("large file: ID3v1 after the head needs the size") << "large" << 1 << "V1";
        QTest::newRow("large file with ID3v2") << "largeV2" << 1 << "V2";
        QTest::newRow("empty file") << "empty" << 0 << "";
        QTest::newRow("FIFO swapped in must not hang") << "fifo" << 0 << "";
        QTest::newRow("link to a FIFO must not hang") << "fifoLink" << 0 << "";
        QTest::newRow("folder swapped in") << "folder" << 0 << "";
        QTest::newRow("link to a song is followed") << "songLink" << 1 << "V1";
        QTest::newRow("missing") << "missing" << 0 << "";
    }

    void readsListedFiles()
    {
        QFETCH(QString, kind);
        QFETCH(int, result);
        QFETCH(QString, artist);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("song.mp3"));
        // True only if the file opened and every byte was written.
        const auto write = [](const QString &to, const QByteArray &bytes) {
            QFile file(to);
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        // v1 carries artist V1 and v2 is a v2.3 tag carrying V2; each row's expected artist tells
        // which one the read must use.
        const QByteArray v1 = id3v1("T", "V1", "B", "1999", "c", 5, 17);
        const QByteArray v2 = tag(3, frame23("TPE1", text("V2")));
        // A separate name for the FIFO that fifoLink points at, apart from song.mp3.
        const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("pipe")));
        if (kind == u"small")
            QVERIFY(write(path, QByteArray(300, '\xAA') + v1));
        else if (kind == u"large")
            QVERIFY(write(path, QByteArray(100 * 1024, '\xAA') + v1));
        else if (kind == u"largeV2")
            QVERIFY(write(path, v2 + QByteArray(100 * 1024, '\xAA')));
        else if (kind == u"empty")
            QVERIFY(write(path, QByteArray()));
        else if (kind == u"fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == u"fifoLink" || kind == u"songLink") {
            // For the link rows the real object is made first under another name, and song.mp3
            // then becomes a link to it.
            const QString target = kind == u"fifoLink" ? QFile::decodeName(fifo)
                                                       : dir.filePath(QStringLiteral("a.mp3"));
            if (kind == u"fifoLink")
                QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
            else
                QVERIFY(write(target, QByteArray(300, '\xAA') + v1));
            // On Unix, QFile::link makes a symbolic link.
            QVERIFY(QFile::link(target, path));
        } else if (kind == u"folder")
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("song.mp3")));
        CMp3Info mp3;
        // Built from the path once the object under it is in place, and alive through the Read
        // call and the artist check.
        const ListedFile listed(path);
        QCOMPARE(mp3.Read(path), result);
        QCOMPARE(mp3.GetTagValue(QStringLiteral("<ID3.Artist>")), artist);
    }
};

// Runs the slots without a GUI application object.
QTEST_GUILESS_MAIN(TestMp3Info)
#include "tst_mp3info.moc"
