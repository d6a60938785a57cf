/*
 * Checks that FileName::decode and encode round-trip any byte sequence. Valid UTF-8 becomes plain
 * text, while bytes that are not UTF-8 become escaped characters that hasEscapedBytes reports, and
 * U+FFFD never appears. appendEncoded must add exactly the encoded bytes after whatever a buffer
 * already holds.
 */
#include "core/filename.h"

#include <QTest>

class tst_FileName : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // escaped is true exactly for rows whose bytes are not valid UTF-8; valid text, even 4-byte
    // sequences, is never escaped.
    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("escaped");
        QTest::newRow("ascii") << QByteArray("photo.jpg") << false;
        QTest::newRow("utf-8 umlaut") << QByteArray("\xc3\xa4pfel.txt") << false;
        QTest::newRow("4-byte emoji") << QByteArray("\xf0\x9f\x98\x80.txt") << false;
        QTest::newRow("latin-1 byte") << QByteArray("caf\xe9.txt") << true;
        QTest::newRow("lone continuation") << QByteArray("a\x80z") << true;
        QTest::newRow("truncated sequence at end") << QByteArray("ab\xe2\x82") << true;
        QTest::newRow("overlong slash") << QByteArray("a\xc0\xafz") << true;
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xb2\x80") << true;
        QTest::newRow("255 bytes") << QByteArray(255, '\xff') << true;
        // Names are checked for plain ASCII eight bytes at a time.
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("ascii longer than eight") << QByteArray("IMG_20240101_0001.jpg") << false;
        QTest::newRow("utf-8 after eight ascii") << QByteArray("abcdefgh\xc3\xa4ijklmnop") << false;
        QTest::newRow("utf-8 in the first eight") << QByteArray("\xc3\xa4"
                                                                "bcdefghijkl")
                                                  << false;
        // The bad byte sits at index 10, past the first eight-byte block, so the check must go on
        // past a block that was plain ASCII.
        QTest::newRow("latin-1 byte after ten ascii") << QByteArray("abcdefghij\xe9") << true;
    }

    void roundTrip()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, escaped);
        const QString name = FileName::decode(bytes);
        QCOMPARE(FileName::encode(name), bytes);
        // Appended to what a reused buffer holds, whose room outlasts a shorter name.
        QByteArray buffer("/x/");
        FileName::appendEncoded(buffer, name);
        QCOMPARE(buffer, "/x/" + bytes);
        buffer.resize(0);
        FileName::appendEncoded(buffer, name);
        // After resize(0) the buffer keeps room from the longer "/x/" content, and the comparison
        // shows nothing of it is left over.
        QCOMPARE(buffer, bytes);
        QCOMPARE(FileName::hasEscapedBytes(name), escaped);
        // A U+FFFD would mean a byte was replaced and lost, so encode could not give the original
        // back.
        QVERIFY(!name.contains(QChar(0xFFFD)));
    }

    void decodesValidUtf8AsText()
    {
        QCOMPARE(FileName::decode(QByteArray("\xc3\xa4")), QString(QChar(0xE4)));
        // The lone byte 0xE9 is not UTF-8 and decodes to U+DCE9, 0xDC00 plus the byte's value.
        QCOMPARE(FileName::decode(QByteArray("\xe9")), QString(QChar(0xDCE9)));
    }
};

QTEST_GUILESS_MAIN(tst_FileName)
#include "tst_filename.moc"
