/*
 * Tests CHtmlInfo's title reading. A table of pages is fed through PieceSource at several chunk
 * sizes, and each run checks the decoded <HTML.Title> value, that a clone gives the same title,
 * and that an unknown tag name answers <UnknownTag>. Further cases check three things: reading
 * stops soon after the title is found, a large page whose title comes last is still read to its
 * end, and a source whose reads all fail makes ReadHtml return 0 with an empty title.
 */
#include "mediainfo/htmlinfo.h"

#include <QtTest>

using namespace MediaInfo;

/// Bytes handed out in small pieces, so that tags fall across the reader's chunks.
class PieceSource : public ByteSource
{
public:
    PieceSource(QByteArray bytes, qint64 piece)
        : m_bytes(std::move(bytes))
        , m_piece(piece)
    {
    }
    qint64 size() const override { return m_bytes.size(); }
    // Returns at most m_piece bytes per call, whatever length is asked, so the reader must loop to
    // get more. mid clamps at the end, so a read near or past the end yields fewer bytes or none.
    // Each call is counted in reads.
    std::optional<QByteArray> read(qint64 offset, qint64 length) const override
    {
        ++reads;
        return m_bytes.mid(offset, std::min(length, m_piece));
    }
    // Mutable because read is const; stopsAtTheTitle checks it to see how much of the page was
    // fetched.
    mutable int reads = 0;

private:
    QByteArray m_bytes;
    qint64 m_piece;
};

class TestHtmlInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Titles checked with exiftool 12.57 where it reads them the same way.
    void title_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("title");
        QTest::newRow("lower case") << QByteArray("<html><head><title>Plain</title>") << "Plain";
        QTest::newRow("upper case") << QByteArray("<HTML><TITLE>Upper</TITLE>") << "Upper";
        QTest::newRow("capital T") << QByteArray("<Title>Mixed</Title>") << "Mixed";
        QTest::newRow("attributes and blanks")
            << QByteArray("<title lang=\"en\" >With attrs</title >") << "With attrs";
        QTest::newRow("other element starting with title")
            << QByteArray("<titles>x</titles><title>Real</title>") << "Real";
        // Line breaks are removed, not turned into spaces: "\r\nGCC\r\nnews\n" becomes "GCCnews".
        QTest::newRow("lines joined without breaks")
            << QByteArray("<title>\r\nGCC\r\nnews\n</title>") << "GCCnews";
        QTest::newRow("entities decoded")
            << QByteArray(
                   "<title>Using Box&lt;T&gt; &amp; Rc&#60;T&#x3E; &eacute;t&eacute;</title>")
            << QStringLiteral("Using Box<T> & Rc<T> \u00e9t\u00e9");
        QTest::newRow("unknown and unterminated references stay")
            << QByteArray("<title>&bogus; AT&T &#xZZ;</title>") << "&bogus; AT&T &#xZZ;";
        // 1114112 is 0x110000, one past the highest Unicode code point, and 0 is NUL; both come
        // out as U+FFFD.
        QTest::newRow("numeric reference out of range")
            << QByteArray("<title>a&#1114112;b&#0;</title>") << QStringLiteral("a\ufffdb\ufffd");
        QTest::newRow("UTF-8 title")
            << QByteArray("<title>Caf\xc3\xa9</title>") << QStringLiteral("Caf\u00e9");
        QTest::newRow("no title") << QByteArray("<html><body>nothing</body></html>") << "";
        // An opening tag with no closing one gives an empty title, yet ReadHtml still returns 1.
        QTest::newRow("start without end") << QByteArray("<title>open ended") << "";
        QTest::newRow("empty file") << QByteArray() << "";
    }

    void title()
    {
        QFETCH(QByteArray, page);
        QFETCH(QString, title);
        // Pieces of 1, 3 and 7 bytes split tags and entities at many positions; 1 MiB hands each
        // of these pages over in one read.
        for (const qint64 piece : {qint64(1), qint64(3), qint64(7), qint64(1 << 20)}) {
            CHtmlInfo html;
            QCOMPARE(html.ReadHtml(PieceSource(page, piece)), 1);
            QCOMPARE(html.GetTagValue(QStringLiteral("<HTML.Title>")), title);
            // The clone must carry the parsed title rather than start empty.
            QCOMPARE(html.Clone()->GetTagValue(QStringLiteral("<HTML.Title>")), title);
            QCOMPARE(html.GetTagValue(QStringLiteral("<HTML.Other>")),
                     QStringLiteral("<UnknownTag>"));
        }
    }

    void stopsAtTheTitle()
    {
        // A page much larger than its head is not read to its end.
        const QByteArray page = "<title>Early</title>" + QByteArray(10 * 1024 * 1024, 'x');
        CHtmlInfo html;
        PieceSource source(page, 1 << 20);
        QCOMPARE(html.ReadHtml(source), 1);
        QCOMPARE(html.GetTagValue(QStringLiteral("<HTML.Title>")), QStringLiteral("Early"));
        // The page is over 10 MiB, so reading it all in 1 MiB pieces would take 11 reads; at most
        // 2 shows the reader stops soon after the closing title tag.
        QVERIFY(source.reads <= 2);
    }

    void largePageWithoutTitleIsScannedOnce()
    {
        // 8 MiB of short lines: the old rescanning of the whole text per line never ends.
        QByteArray page;
        page.reserve(8 * 1024 * 1024);
        // Each appended line is 42 bytes, so the loop ends just past 8 MiB and the title sits at
        // the very end, forcing a scan of the whole page.
        while (page.size() < 8 * 1024 * 1024)
            page += "<p>line of a generated log &amp; more</p>\n";
        page += "<title>Late</title>";
        CHtmlInfo html;
        QCOMPARE(html.ReadHtml(MemorySource(page)), 1);
        QCOMPARE(html.GetTagValue(QStringLiteral("<HTML.Title>")), QStringLiteral("Late"));
    }

    void unreadableSourceClears()
    {
        class Failing : public ByteSource
        {
        public:
            qint64 size() const override { return 100; }
            std::optional<QByteArray> read(qint64, qint64) const override { return std::nullopt; }
        };
        CHtmlInfo html;
        // Every read fails, so ReadHtml returns 0 and the title reads as an empty QString rather
        // than <UnknownTag>.
        QCOMPARE(html.ReadHtml(Failing()), 0);
        QCOMPARE(html.GetTagValue(QStringLiteral("<HTML.Title>")), QString());
    }
};

QTEST_GUILESS_MAIN(TestHtmlInfo)
#include "tst_htmlinfo.moc"
