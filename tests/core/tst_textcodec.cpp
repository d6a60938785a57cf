/*
 * Checks the UTF-16 helpers on each row: decoding the little-endian bytes, decoding the same bytes
 * after swapping each pair, and, when the byte count is even, encoding the text back to the
 * original bytes.
 */
#include "core/textcodec.h"

#include <QTest>

class tst_TextCodec : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void utf16_data();
    void utf16();
};

void tst_TextCodec::utf16_data()
{
    QTest::addColumn<QByteArray>("littleEndian");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("ascii") << QByteArray("a\0b\0", 4) << QStringLiteral("ab");
    QTest::newRow("beyond Latin-1 and a surrogate pair")
        << QByteArray("\xAC\x20\x3D\xD8\x00\xDE", 6) << QStringLiteral("\u20AC\U0001F600");
    // The odd trailing byte is dropped when decoding, and this row skips the encode check because
    // its bytes cannot round-trip.
    QTest::newRow("odd byte at the end is dropped") << QByteArray("a\0b", 3) << QStringLiteral("a");
}

void tst_TextCodec::utf16()
{
    QFETCH(QByteArray, littleEndian);
    QFETCH(QString, text);
    QCOMPARE(TextCodec::decodeUtf16Le(littleEndian.constData(), littleEndian.size()), text);
    QByteArray bigEndian = littleEndian;
    // The i + 1 bound leaves an odd last byte unswapped, so both decoders see the same byte to
    // drop.
    for (qsizetype i = 0; i + 1 < bigEndian.size(); i += 2)
        std::swap(bigEndian[i], bigEndian[i + 1]);
    QCOMPARE(TextCodec::decodeUtf16Be(bigEndian.constData(), bigEndian.size()), text);
    if (littleEndian.size() % 2 == 0)
        QCOMPARE(TextCodec::encodeUtf16Le(text), littleEndian);
}

QTEST_GUILESS_MAIN(tst_TextCodec)
#include "tst_textcodec.moc"
