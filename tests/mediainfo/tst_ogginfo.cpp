/*
 * Reads Ogg tags through COggInfo and checks them against expected name and value pairs, on the
 * reader and on its Clone. Fixture files go through Read(path). Raw byte arrays go through
 * ReadOgg(MemorySource), which must return 0 for empty, foreign, truncated or damaged input and
 * leave no tags behind. A last case puts filler between the first page and the later header pages
 * to show that the bytes scanned for headers are limited by kMaxHeaderBytes.
 */
#include "mediainfo/ogginfo.h"

#include <QFile>
#include <QtTest>

using namespace MediaInfo;

using Expectations = QList<QPair<QString, QString>>;
// Registering the list type lets QTest data columns and QFETCH carry a whole list of tag name and
// value pairs per row.
Q_DECLARE_METATYPE(Expectations)

namespace {

QString fixture(const char *name)
{
    // VEXMOOR_FIXTURES must expand to a string literal, because it is joined to "/tags/" by
    // literal concatenation inside QStringLiteral.
    return QStringLiteral(VEXMOOR_FIXTURES "/tags/") + QLatin1String(name);
}

QByteArray bytesOf(const char *name)
{
    QFile file(fixture(name));
    // A fixture that cannot be opened yields an empty array instead of a test failure, so callers
    // that need real bytes must check for emptiness themselves.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestOggInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Values as vorbiscomment -l lists them (the first of each name counts).
    void read_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Expectations>("expected");
        // Track "3/11" is expected as "03": only the number before the slash is kept, written with
        // two digits; an ID3v2 frame name reads as an empty string for this file.
        QTest::newRow("lower-case names, first TITLE, track 3/11 gives 3")
            << fixture("song.ogg")
            << Expectations{{"<ID3.Track>", QStringLiteral("Se\u00f1or Flamingos")},
                            {"<ID3.Artist>", "Kaizers"},
                            {"<ID3.Album>", "Live at Vega"},
                            {"<ID3.Year>", "2006"},
                            {"<ID3.Comment>", "first note"},
                            {"<ID3.Genre>", "Rock"},
                            {"<ID3.TrackNumber>", "03"},
                            {"<ID3v1.TrackNumber>", "03"},
                            {"<ID3v1.Artist>", "Kaizers"},
                            {"<ID3v2.TIT2>", ""}};
        QTest::newRow("comment packet over several pages")
            << fixture("bigcomment.ogg")
            << Expectations{{"<ID3.Track>", "After the big one"},
                            {"<ID3.Artist>", "Pages"},
                            {"<ID3.TrackNumber>", "07"}};
        QTest::newRow("setup header over several pages")
            << fixture("multipage-setup.ogg")
            << Expectations{{"<ID3.Track>", "Burst"},
                            {"<ID3.Artist>", "UVERworld"},
                            {"<ID3.Album>", "Timeless"},
                            {"<ID3.Genre>", "JRock"},
                            {"<ID3.TrackNumber>", "07"}};
    }

    void read()
    {
        QFETCH(QString, path);
        QFETCH(Expectations, expected);
        COggInfo ogg;
        // Read returns 1 on success; every tag is compared on both the reader and the clone, so
        // the clone has to carry every value.
        QCOMPARE(ogg.Read(path), 1);
        const auto clone = ogg.Clone();
        for (const auto &[name, value] : expected) {
            QCOMPARE(ogg.GetTagValue(name), value);
            QCOMPARE(clone->GetTagValue(name), value);
        }
    }

    void broken_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray song = bytesOf("song.ogg");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not Ogg") << QByteArray(8192, 'x');
        QTest::newRow("cut inside the comment header") << song.left(200);
        QTest::newRow("cut before the setup header ends") << song.left(song.size() / 2);
        QByteArray corrupt = song;
        corrupt[100] = char(corrupt[100] ^ 0x55); // the page checksum fails
        QTest::newRow("damaged header page") << corrupt;
        QTest::newRow("ASF bytes") << bytesOf("silence.wma");
    }

    void broken()
    {
        QFETCH(QByteArray, bytes);
        COggInfo ogg;
        // A failed read must leave no partial tags: the title reads empty and the track number
        // reads "-1".
        QCOMPARE(ogg.ReadOgg(MemorySource(bytes)), 0);
        QCOMPARE(ogg.GetTagValue(QStringLiteral("<ID3.Track>")), QString());
        QCOMPARE(ogg.GetTagValue(QStringLiteral("<ID3.TrackNumber>")), QStringLiteral("-1"));
    }

    void headersPastTheCapAreNotRead()
    {
        // Pages of another stream before the headers are passed over only up to the cap.
        QByteArray song = bytesOf("song.ogg");
        QVERIFY(!song.isEmpty());
        // The first page (identification header) stays; garbage fills the cap after it.
        const qsizetype second = song.indexOf("OggS", 4);
        QVERIFY(second > 0);
        const QByteArray padded =
            song.left(second) + QByteArray(COggInfo::kMaxHeaderBytes, 'z') + song.mid(second);
        COggInfo ogg;
        QCOMPARE(ogg.ReadOgg(MemorySource(padded)), 0);
        // With 100000 filler bytes the read is expected to succeed, so the limit must leave room
        // for that much filler plus the header pages.
        const QByteArray near = song.left(second) + QByteArray(100000, 'z') + song.mid(second);
        QCOMPARE(ogg.ReadOgg(MemorySource(near)), 1);
        // The same object that just failed is read again, so a successful read after a failure
        // must fill in every tag.
        QCOMPARE(ogg.GetTagValue(QStringLiteral("<ID3.Artist>")), QStringLiteral("Kaizers"));
    }
};

QTEST_GUILESS_MAIN(TestOggInfo)
#include "tst_ogginfo.moc"
