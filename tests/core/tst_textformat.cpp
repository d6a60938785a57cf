/*
 * Tests TextFormat. format fills a printf-style pattern from a list of typed arguments, and
 * formatInto does the same into a fixed char16_t buffer and returns the length written. tsvField
 * and appendTsvField turn text into a tab-separated field. The format rows wrap each call in a
 * std::function, because the argument lists mix strings, 8-bit text and integers, and each call
 * runs only when its row is tested. A missing or mismatched argument prints <?>, and an unknown
 * conversion is copied through.
 */
#include "core/textformat.h"

#include <QTest>

#include <functional>

class tst_TextFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void format_data()
    {
        QTest::addColumn<std::function<QString()>>("run");
        QTest::addColumn<QString>("expected");
        using TextFormat::format;
        QTest::newRow("text") << std::function([] { return format(u"i:\t%s", {u"CApp::Init"}); })
                              << "i:\tCApp::Init";
        QTest::newRow("QString") << std::function([] {
            return format(u"%s : %s", {QStringLiteral("a"), QStringLiteral("b")});
        }) << "a : b";
        // %S takes 8-bit text and decodes it as UTF-8.
        QTest::newRow("8-bit %S") << std::function([] { return format(u"%S", {"caf\xC3\xA9"}); })
                                  << QStringLiteral("caf\u00e9");
        QTest::newRow("hex 0x%04x")
            << std::function([] { return format(u"0x%04x", {42}); }) << "0x002a";
        QTest::newRow("hr 0x%08X")
            << std::function([] { return format(u"%08X", {0x80004005u}); }) << "80004005";
        // -1 printed with %x shows its 32-bit two's complement, ffffffff.
        QTest::newRow("negative as hex")
            << std::function([] { return format(u"%x", {-1}); }) << "ffffffff";
        QTest::newRow("width") << std::function([] { return format(u"[%5d]", {42}); }) << "[   42]";
        QTest::newRow("left") << std::function([] { return format(u"[%-5d]", {42}); }) << "[42   ]";
        // With zero padding the sign comes first, then zeros up to a width of six.
        QTest::newRow("zero pad negative")
            << std::function([] { return format(u"%06d", {-42}); }) << "-00042";
        QTest::newRow("precision of text")
            << std::function([] { return format(u"%.2s", {u"abc"}); }) << "ab";
        QTest::newRow("percent") << std::function([] { return format(u"100%%", {}); }) << "100%";
        // A conversion with no argument left prints <?>, and the rest of the pattern still
        // follows.
        QTest::newRow("missing argument")
            << std::function([] { return format(u"%d %s", {1}); }) << "1 <?>";
        // A string given for %d is the wrong kind of argument and also prints <?>.
        QTest::newRow("wrong kind") << std::function([] { return format(u"%d", {u"x"}); }) << "<?>";
        QTest::newRow("unknown conversion kept")
            << std::function([] { return format(u"%q%y", {}); }) << "%q%y";
        // A % sequence that the end of the pattern cuts short is copied as it stands.
        QTest::newRow("unfinished at end")
            << std::function([] { return format(u"a%-", {}); }) << "a%-";
        // A 5000-character result is returned in full, not cut to a fixed size.
        QTest::newRow("long result grows")
            << std::function([] { return format(u"%s", {QString(5000, u'x')}); })
            << QString(5000, u'x');
    }
    void format()
    {
        QFETCH(std::function<QString()>, run);
        QFETCH(QString, expected);
        QCOMPARE(run(), expected);
    }

    void cutsAtCapacity()
    {
        char16_t buffer[8];
        // With no arguments, %s writes <?>, which is three units and fits the eight-unit buffer.
        const qsizetype n = TextFormat::formatInto(buffer, 8, u"%s", nullptr, 0);
        QCOMPARE(n, 3); // "<?>"
        const TextFormat::Arg arg(u"abcdefghij");
        // Ten letters into eight units give seven; QStringView(buffer) measures up to a
        // terminating zero, so the comparison also needs one in the last unit.
        QCOMPARE(TextFormat::formatInto(buffer, 8, u"%s", &arg, 1), 7);
        QCOMPARE(QStringView(buffer), QStringView(u"abcdefg"));
    }

    void tsvField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("plain") << QStringLiteral("IMG_0001.jpg") << QByteArray("IMG_0001.jpg");
        QTest::newRow("empty") << QString() << QByteArray();
        QTest::newRow("escapes after plain text")
            << QStringLiteral("a\\b\tc\nd\re") << QByteArray("a\\\\b\\tc\\nd\\re");
        QTest::newRow("non-ASCII after plain text")
            << QStringLiteral("caf\u00e9") << QByteArray("caf\xC3\xA9");
        // The lone unit 0xDCFF is written back as the single byte FF, followed by the x.
        QTest::newRow("byte that was not UTF-8")
            << QString(QChar(0xDCFF)) + u'x' << QByteArray("\xFFx");
        // Names are checked several characters at a time: a character to escape in places of
        // such a group, and neighbours of the escaped ones that stand as they are.
        QTest::newRow("backslash last of the first four")
            << QStringLiteral("abc\\defgh") << QByteArray("abc\\\\defgh");
        QTest::newRow("tab in the second four")
            << QStringLiteral("abcdefg\tij") << QByteArray("abcdefg\\tij");
        QTest::newRow("line feed and carriage return in one four")
            << QStringLiteral("abcd\n\rgh") << QByteArray("abcd\\n\\rgh");
        QTest::newRow("non-ASCII first of eight") << QStringLiteral("\u00e9abcdefg")
                                                  << QByteArray("\xC3\xA9"
                                                                "abcdefg");
        // Control characters other than tab, LF and CR are not escaped.
        QTest::newRow("other control character kept as its byte") << QStringLiteral("abcd\u0001fgh")
                                                                  << QByteArray("abcd\x01"
                                                                                "fgh");
        QTest::newRow("backslash in the second eight")
            << QStringLiteral("abcdefghijkl\\mnopqrst") << QByteArray("abcdefghijkl\\\\mnopqrst");
        QTest::newRow("non-ASCII last of the second eight")
            << QStringLiteral("abcdefghijklmno\u00e9xyz")
            << QByteArray("abcdefghijklmno\xC3\xA9"
                          "xyz");
        // A unit of 0x8000 or more still becomes its three-byte UTF-8 form.
        QTest::newRow("unit from 0x8000 up")
            << QStringLiteral("abcdefgh\u9000") << QByteArray("abcdefgh\xE9\x80\x80");
        // Spaces and the characters whose codes lie next to the backslash's are copied and not
        // taken for a backslash.
        QTest::newRow("space and the neighbours of a backslash")
            << QStringLiteral("a b[]^ [ ]_") << QByteArray("a b[]^ [ ]_");
    }
    void tsvField()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, expected);
        QCOMPARE(TextFormat::tsvField(text), expected);
        // Appended to a line already holding text, the line before stays as it was.
        QByteArray line("x\t");
        TextFormat::appendTsvField(line, text);
        QCOMPARE(line, "x\t" + expected);
    }
};

QTEST_GUILESS_MAIN(tst_TextFormat)
#include "tst_textformat.moc"
