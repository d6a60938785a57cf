/*
 * Checks MarkedText, a text in which each character is flagged either literal or typed. Values are
 * built through the append calls and compared with a notation in which «» encloses the literal
 * runs. The shown() and marked() helpers convert between the two forms, and the data-driven case
 * checks that a notation survives the round trip unchanged.
 */
#include "markednotation.h"

#include <QTest>

class tst_MarkedText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void building()
    {
        MarkedText text;
        text.appendLiteral(u"ab");
        QCOMPARE(shown(text), QString("«ab»")); // literal from the first character on
        text.appendTyped(u"?");
        // Appends one character starting at offset 1 of "cd", so only d arrives, and it keeps its
        // literal flag.
        text.append(MarkedText::literal("cd"), 1, 1);
        text.appendCodePoint(U'😀', true);
        QCOMPARE(shown(text), QString("«ab»?«d😀»"));
        // The emoji lies outside the Basic Multilingual Plane, so it takes two UTF-16 units, and
        // the flag must cover both of them.
        QVERIFY(text.isLiteral(text.size() - 1)); // both halves of the pair
        QVERIFY(text.isLiteral(text.size() - 2));

        MarkedText copy;
        copy.appendTyped(u"x");
        copy.append(text, 1, 3);
        QCOMPARE(shown(copy), QString("x«b»?«d»"));
        QCOMPARE(copy, marked("x«b»?«d»"));
        QVERIFY(!(copy == marked("x«b?d»")));
    }

    void typedCharacters_data()
    {
        QTest::addColumn<QString>("notation");
        QTest::addColumn<bool>("typedQuestionMark");
        QTest::addColumn<bool>("hasLiteral");
        QTest::newRow("all typed") << "a?b" << true << false;
        QTest::newRow("only in the name") << "«a?b»" << false << true;
        QTest::newRow("beside a literal one") << "«?»?" << true << true;
        QTest::newRow("empty") << "" << false << false;
    }

    void typedCharacters()
    {
        QFETCH(QString, notation);
        QFETCH(bool, typedQuestionMark);
        QFETCH(bool, hasLiteral);
        const MarkedText text = marked(notation);
        QCOMPARE(text.containsTyped(u'?'), typedQuestionMark);
        QCOMPARE(text.hasLiteral(), hasLiteral);
        QCOMPARE(shown(text), notation);
    }
};

QTEST_GUILESS_MAIN(tst_MarkedText)
#include "tst_markedtext.moc"
