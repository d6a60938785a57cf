/*
 * Tests CRegExp, which compiles a pattern and applies a replace text to a name, together with
 * PrepareReplace, which gets a typed replace text ready for SetFormat. The usual order is
 * SetPattern, then SetFormat with prepared text, then Replace or ReplaceMarked; the second
 * argument of SetPattern set to true makes matching ignore case, and false keeps it
 * case-sensitive. ReplaceMarked returns the same characters as Replace, but text taken from the
 * name is shown between « and ». Other tests cover translation to the library's format syntax,
 * search and whole-string checks, failing patterns, giving up on runaway backtracking, copies and
 * clearing.
 */
#include "../engine/markednotation.h"
#include "search/regexp.h"
#include "search/replaceexpression.h"

#include <QTest>

#include <thread>

class tst_RegExp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replace_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("replace");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("result");
        // Each row gives the pattern, the typed replace text, the name and the expected result;
        // every row compiles with ignored case and replaces with MatchNotNull.
        QTest::newRow("swap groups") << "(.*)\\.(...)"
                                     << "\\2.\\1"
                                     << "report.txt"
                                     << "txt.report";
        QTest::newRow("every match replaced") << "a"
                                              << "b"
                                              << "banana"
                                              << "bbnbnb";
        // MatchNotNull skips empty matches, so "x*" matches nothing in "abc" and the name is
        // unchanged.
        QTest::newRow("empty matches ignored") << "x*"
                                               << "-"
                                               << "abc"
                                               << "abc";
        QTest::newRow("no match keeps the name") << "z"
                                                 << "y"
                                                 << "abc"
                                                 << "abc";
        // A group reference takes one digit only, so "\\12" is group 1 followed by a literal "2".
        QTest::newRow("group then digit") << "(a)(b)"
                                          << "\\12"
                                          << "ab"
                                          << "a2";
        // \U applies to the group reference it precedes and not to the typed text after it, so "a"
        // becomes "A2ab".
        QTest::newRow("digits after a group are not upper-cased") << "(a)"
                                                                  << "\\U\\12ab"
                                                                  << "a"
                                                                  << "A2ab";
        QTest::newRow("whole match") << "b+"
                                     << "[\\0]"
                                     << "abbc"
                                     << "a[bb]c";
        QTest::newRow("case escapes") << "(\\w+)\\.(\\w+)"
                                      << "\\u\\1_\\U\\2"
                                      << "report.txt"
                                      << "Report_TXT";
        // "?" and the "\\t" and "\\#m" sequences are passed through unchanged for later steps to
        // expand.
        QTest::newRow("? stays for numbering") << "^(.)"
                                               << "??_\\1"
                                               << "a"
                                               << "??_a";
        QTest::newRow("meta-expressions carried through") << "(.*)"
                                                          << "\\t-\\1\\#m"
                                                          << "ab"
                                                          << "\\t-ab\\#m";
        QTest::newRow("group that took no part is empty") << "(x)?b"
                                                          << "[\\1]"
                                                          << "b"
                                                          << "[]";
        // ^ and $ match only at the ends of the whole name and not beside its line breaks, so only
        // the first "a" and the last "b" are replaced.
        QTest::newRow("anchors only at the ends") << "^a|b$"
                                                  << "-"
                                                  << "a\nb\na\nb"
                                                  << "-\nb\na\n-";
        QTest::newRow("dollar forms") << "(a)"
                                      << "$1$$"
                                      << "a"
                                      << "a$";
        QTest::newRow("case-insensitive by default") << "ABC"
                                                     << "x"
                                                     << "abc.txt"
                                                     << "x.txt";
        // Ignoring case and the \p{Nd} class both reach beyond ASCII, so a non-ASCII decimal digit
        // is also replaced.
        QTest::newRow("case-insensitive beyond ascii") << "ä"
                                                       << "_"
                                                       << "ÄBä"
                                                       << "_B_";
        QTest::newRow("unicode class") << "\\p{Nd}"
                                       << "#"
                                       << "a١2"
                                       << "a##";
        // "." matches a whole surrogate pair, so the emoji is wrapped once and not split.
        QTest::newRow("supplementary plane") << "."
                                             << "<\\0>"
                                             << "😀"
                                             << "<😀>";
        // A lone surrogate in the name is kept between the replaced letters.
        QTest::newRow("escaped bytes kept")
            << "a"
            << "b" << QString("a") + QChar(0xDC80) + "a" << QString("b") + QChar(0xDC80) + "b";
    }

    // SetPattern must report StatusOk before the replace result means anything.
    void replace()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, replace);
        QFETCH(QString, name);
        QFETCH(QString, result);
        CRegExp regExp;
        QCOMPARE(regExp.SetPattern(pattern, true), CRegExp::StatusOk);
        regExp.SetFormat(PrepareReplace(replace));
        QCOMPARE(regExp.Replace(name, CRegExp::MatchNotNull), result);
    }

    // Text from the name comes out literal (between « and »), what the replace gives typed.
    void replaceMarked_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("replace");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("result");
        // "Why?" comes from the name and is marked, while the typed ".md" stays unmarked.
        QTest::newRow("untouched text") << "\\.txt$"
                                        << ".md"
                                        << "Why?.txt"
                                        << "«Why?».md";
        QTest::newRow("groups holding \\ and %") << "(.*)-(.*)"
                                                 << "\\2_\\1"
                                                 << "100%-x\\t"
                                                 << "«x\\t»_«100%»";
        QTest::newRow("whole match") << "b+"
                                     << "[\\0]"
                                     << "abbc"
                                     << "«a»[«bb»]«c»";
        // $` and $' insert the text before and after the match, and both are marked as name text.
        QTest::newRow("prefix and suffix") << "b"
                                           << "<$`|$'>"
                                           << "abc"
                                           << "«a»<«a»|«c»>«c»";
        QTest::newRow("dollar forms") << "(a)"
                                      << "$1$$"
                                      << "a?"
                                      << "«a»$«?»";
        QTest::newRow("nothing matches") << "z"
                                         << "?"
                                         << "a*b"
                                         << "«a*b»";
        QTest::newRow("case escapes keep groups literal") << "(\\w+)\\.(\\w+)"
                                                          << "\\u\\1_\\U\\2"
                                                          << "report.txt"
                                                          << "«Report»_«TXT»";
        // A "\\U" that comes from the name is only text and changes no case.
        QTest::newRow("group holding \\U is no case escape") << "(.*)\\.txt"
                                                             << "\\1"
                                                             << "a\\Ub.txt"
                                                             << "«a\\Ub»";
        QTest::newRow("typed ? beside a group") << "^(.)"
                                                << "??_\\1"
                                                << "?"
                                                << "??_«?»";
        QTest::newRow("Boost's own case escape still applies to a group") << "(abc)"
                                                                          << "\\\\u\\1"
                                                                          << "abc"
                                                                          << "\\«Abc»";
        QTest::newRow("escaped bytes kept")
            << "a"
            << "b" << QString("a") + QChar(0xDC80) + "a" << QString("b«") + QChar(0xDC80) + "»b";
        QTest::newRow("supplementary plane") << "."
                                             << "<\\0>"
                                             << "😀"
                                             << "<«😀»>";
    }

    // The last check requires the marked text without its markers to equal the plain Replace
    // result.
    void replaceMarked()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, replace);
        QFETCH(QString, name);
        QFETCH(QString, result);
        CRegExp regExp;
        QCOMPARE(regExp.SetPattern(pattern, true), CRegExp::StatusOk);
        regExp.SetFormat(PrepareReplace(replace));
        const MarkedText text = regExp.ReplaceMarked(name, CRegExp::MatchNotNull);
        QCOMPARE(shown(text), result);
        QCOMPARE(regExp.Replace(name, CRegExp::MatchNotNull), text.text());
    }

    void translateFormat_data()
    {
        QTest::addColumn<QString>("replace");
        QTest::addColumn<QString>("format");
        // A reference followed by a digit becomes $1 with an escape before the 2, so the library
        // cannot read it as group 12; case escapes are doubled and "?" is escaped.
        QTest::newRow("prepared meta") << PrepareReplace("\\t-\\1") << "\\\\t-$1";
        QTest::newRow("long reference") << "\\12"
                                        << "$1\\\\E2";
        QTest::newRow("whole match") << "\\0"
                                     << "$0";
        QTest::newRow("case escape doubled") << "\\u"
                                             << "\\\\u";
        QTest::newRow("question mark escaped") << "a?"
                                               << "a\\?";
    }

    void translateFormat()
    {
        QFETCH(QString, replace);
        QFETCH(QString, format);
        QCOMPARE(CRegExp().TranslateFormat(replace), format);
    }

    // SetPattern returns 0 on success; SearchAny finds the pattern anywhere, while MatchWhole
    // needs the whole string, so "b" is found in "abc" but does not match it whole.
    void listingTests()
    {
        CRegExp regExp;
        QCOMPARE(regExp.SetPattern("b", true), 0);
        QVERIFY(regExp.SearchAny("abc", CRegExp::MatchNotNull));
        QVERIFY(!regExp.MatchWhole("abc", CRegExp::MatchNotNull));
        // Without MatchNotNull, "x*" matches the empty string, so the plain SearchAny succeeds.
        QCOMPARE(regExp.SetPattern("x*", true), 0);
        QVERIFY(!regExp.SearchAny("abc", CRegExp::MatchNotNull));
        QVERIFY(regExp.SearchAny("abc"));
        // With false the pattern is case-sensitive, so "ABC" fails on "abc" and matches "ABC".
        QCOMPARE(regExp.SetPattern("ABC", false), 0);
        QVERIFY(!regExp.MatchWhole("abc"));
        QVERIFY(regExp.MatchWhole("ABC"));
    }

    void invalidPattern_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::newRow("unbalanced open") << "(";
        QTest::newRow("unbalanced close") << "a)";
        QTest::newRow("bad repeat") << "*a";
        QTest::newRow("bad bracket") << "[a";
        QTest::newRow("bad escape at end") << "a\\";
        QTest::newRow("bad class") << "[[:nope:]]";
        // An unterminated set that ends in a range of surrogate pairs must also fail.
        QTest::newRow("unterminated set ending in a range") << "[a-z😀-😃";
    }

    void invalidPattern()
    {
        QFETCH(QString, pattern);
        CRegExp regExp;
        // After a failed SetPattern the object is invalid, carries a message, matches nothing, and
        // Replace returns the name unchanged.
        QVERIFY(regExp.SetPattern(pattern, true) != CRegExp::StatusOk);
        QVERIFY(!regExp.isValid());
        QVERIFY(!regExp.errorMessage().isEmpty());
        QVERIFY(!regExp.SearchAny("a(b)c"));
        QVERIFY(!regExp.MatchWhole("a(b)c"));
        regExp.SetFormat("x");
        QCOMPARE(regExp.Replace("a(b)c", CRegExp::MatchNotNull), QString("a(b)c"));
    }

    void errorPositionCountsUtf16()
    {
        CRegExp regExp;
        // The emoji takes two UTF-16 code units, so the error position counted in UTF-16 is at
        // least 2.
        QVERIFY(regExp.SetPattern("😀(", true) != 0);
        QVERIFY(regExp.errorPosition() >= 2);
    }

    // Nested quantifiers backtrack exponentially; Boost gives up and we report it.
    void catastrophicBacktrackingGivesUp()
    {
        CRegExp regExp;
        QCOMPARE(regExp.SetPattern("(a+)+b", true), 0);
        regExp.SetFormat("x");
        // Two hundred "a" with no "b" make the nested quantifiers backtrack far enough to give up.
        const QString name(200, QLatin1Char('a'));
        QVERIFY(!regExp.SearchAny(name));
        QCOMPARE(regExp.Replace(name, CRegExp::MatchNotNull), name);
        QVERIFY(regExp.gaveUp());
        // Setting the pattern again resets gaveUp.
        QCOMPARE(regExp.SetPattern("(a+)+b", true), 0);
        QVERIFY(!regExp.gaveUp());
    }

    void deeplyNestedPatternCompilesOnASmallStack()
    {
        int status = -1;
        // The compile runs on a separate std::thread; any returned status, success or error,
        // passes, as long as SetPattern returns while nesting 5000 groups.
        std::thread worker([&status] {
            const QString pattern =
                QString(5000, QLatin1Char('(')) + "a" + QString(5000, QLatin1Char(')'));
            CRegExp regExp;
            status = regExp.SetPattern(pattern, true);
        });
        worker.join();
        QVERIFY(status >= 0);
    }

    void hugeReplaceText()
    {
        // A 100 KiB replace text followed by a group reference must come out whole in front of the
        // matched name.
        const QString big(100 * 1024, QLatin1Char('x'));
        CRegExp regExp;
        QCOMPARE(regExp.SetPattern("(.*)", true), 0);
        regExp.SetFormat(PrepareReplace(big + "\\1"));
        QCOMPARE(regExp.Replace("ab", CRegExp::MatchNotNull), big + "ab");
    }

    void copiesKeepTheirExpression()
    {
        CRegExp regExp;
        regExp.SetPattern("a", true);
        regExp.SetFormat("b");
        // The copy keeps its own pattern and format, so it still turns "an" into "bn" while the
        // original now gives "am".
        const CRegExp snapshot = regExp;
        regExp.SetPattern("n", true);
        regExp.SetFormat("m");
        QCOMPARE(snapshot.Replace("an"), QString("bn"));
        QCOMPARE(regExp.Replace("an"), QString("am"));
    }

    void clearedMatchesNothing()
    {
        CRegExp regExp;
        regExp.SetPattern("a", true);
        // clear leaves the object invalid, and Replace then returns the name unchanged.
        regExp.clear();
        QVERIFY(!regExp.isValid());
        QCOMPARE(regExp.Replace("a"), QString("a"));
    }
};

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this source file.
QTEST_GUILESS_MAIN(tst_RegExp)
#include "tst_regexp.moc"
