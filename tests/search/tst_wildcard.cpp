/*
 * Table-driven checks of the wildcard matcher and its replacement helpers: WildcardMatch with
 * captures, WildcardReplace, Wildcard::replaceMarked, PrepareReplace and ApplyCaseEscapes on plain
 * and marked text. In the match rows each * and each run of ? yields one capture, in order, and
 * comparison ignores case unless told otherwise. Marked results are compared through shown(),
 * which brackets text taken from the name in « and ». marked() builds marked input from the same
 * notation. replaceMarked is also required to give the same plain text as WildcardReplace.
 */
#include "../engine/markednotation.h"
#include "search/replaceexpression.h"
#include "search/wildcard.h"

#include <QTest>

class tst_Wildcard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void match_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("matches");
        QTest::addColumn<QStringList>("captures");
        const QStringList none;
        QTest::newRow("star dot three") << "*.???"
                                        << "report.txt" << true << QStringList{"report", "txt"};
        QTest::newRow("three ? need three characters") << "*.???"
                                                       << "report.html" << false << none;
        QTest::newRow("? run reaches the end before *") << "a?*"
                                                        << "ab" << false << none;
        QTest::newRow("? run then trailing *") << "a?*"
                                               << "abc" << true << QStringList{"b", "c"};
        QTest::newRow("trailing * takes nothing") << "a*"
                                                  << "a" << true << QStringList{""};
        QTest::newRow("inner * needs a character") << "a**"
                                                   << "a" << false << none;
        QTest::newRow("case-insensitive") << "*.TXT"
                                          << "notes.txt" << true << QStringList{"notes"};
        QTest::newRow("unicode simple case mapping") << "ÄRGER*"
                                                     << "ärger.txt" << true << QStringList{".txt"};
        // The first * stops at the first dot, giving "a", and the second takes "b.c".
        QTest::newRow("leftmost shortest split") << "*.*"
                                                 << "a.b.c" << true << QStringList{"a", "b.c"};
        // The first * stops at the first "b", so it captures "a" and the last * captures "ab".
        QTest::newRow("lazy star before literal") << "*b*"
                                                  << "abab" << true << QStringList{"a", "ab"};
        // The emoji is two UTF-16 units in a QString, yet one ? takes the pair.
        QTest::newRow("? takes one code point") << "?.txt"
                                                << "😀.txt" << true << QStringList{"😀"};
        QTest::newRow("captures around a supplementary character")
            << "*😀*"
            << "a😀b😀c" << true << QStringList{"a", "b😀c"};
        // 0xDCE9 is a lone low surrogate, and one ? takes it as a whole character.
        QTest::newRow("escaped byte is one character")
            << "caf?" << QString("caf") + QChar(0xDCE9) << true
            << QStringList{QString(QChar(0xDCE9))};
        QTest::newRow("literal mismatch") << "abc"
                                          << "abd" << false << none;
        QTest::newRow("pattern longer than name") << "abc?"
                                                  << "abc" << false << none;
        // Even an empty name yields one empty capture for the lone *.
        QTest::newRow("lone star on empty name") << "*"
                                                 << "" << true << QStringList{""};
    }

    void match()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, name);
        QFETCH(bool, matches);
        QFETCH(QStringList, captures);
        QStringList got;
        QCOMPARE(WildcardMatch(pattern, name, &got), matches);
        // Failing rows carry no capture list, so captures are compared only on a match.
        if (matches)
            QCOMPARE(got, captures);
    }

    void caseSensitiveCompare()
    {
        // With the fourth argument false, case counts: "*.TXT" no longer matches "notes.txt" while
        // "*.txt" still does.
        QVERIFY(!WildcardMatch("*.TXT", "notes.txt", nullptr, false));
        QVERIFY(WildcardMatch("*.txt", "notes.txt", nullptr, false));
    }

    // Plain recursion takes exponential time here; the name is short on purpose.
    void manyStarsOnANearMiss()
    {
        // The pattern is "*a" twenty times and then "b", 41 characters. Two hundred a's with no b
        // must fail every split, while adding a "b" makes it match.
        const QString pattern = QString("*a").repeated(20) + "b";
        const QString name = QString(200, QLatin1Char('a'));
        QVERIFY(!WildcardMatch(pattern, name, nullptr));
        QVERIFY(WildcardMatch(pattern, name + "b", nullptr));
    }

    void replace_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("replace");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("result");
        // \2 is "txt" and \1 is "report".
        QTest::newRow("swap") << "*.???"
                              << "\\2.\\1"
                              << "report.txt"
                              << "txt.report";
        // Only two captures exist, so \5 is written as its digit 5.
        QTest::newRow("reference beyond captures is its digit") << "*.???"
                                                                << "\\1\\5"
                                                                << "report.txt"
                                                                << "report5";
        QTest::newRow("whole name") << "*.???"
                                    << "[\\0]"
                                    << "report.txt"
                                    << "[report.txt]";
        QTest::newRow("other escape drops the backslash") << "*"
                                                          << "x\\q"
                                                          << "a"
                                                          << "xq";
        QTest::newRow("trailing backslash kept") << "*"
                                                 << "x\\"
                                                 << "a"
                                                 << "x\\";
        // The C++ literal is a\\b, and the doubled backslash comes out as one.
        QTest::newRow("doubled backslash") << "*"
                                           << "a\\\\b"
                                           << "n"
                                           << "a\\b";
        QTest::newRow("case escapes") << "*.???"
                                      << "\\u\\1_\\U\\2"
                                      << "report.txt"
                                      << "Report_TXT";
        QTest::newRow("lower until E") << "*.*"
                                       << "\\L\\1\\E.\\2"
                                       << "ABC.DEF"
                                       << "abc.DEF";
        // A failed match gives an empty string, not the original name.
        QTest::newRow("no match gives empty") << "*.jpg"
                                              << "x"
                                              << "a.txt"
                                              << "";
        // PrepareReplace doubles the backslash of \t and \Y, so after replacement they come out
        // single for a later expansion, while \1 still takes the name.
        QTest::newRow("prepared meta-expression comes out single")
            << "*" << PrepareReplace("\\t-\\1\\Y") << "a.txt"
            << "\\t-a.txt\\Y";
        // \U raises the captured "ab" but leaves the letter of \e as it is.
        QTest::newRow("meta letter not case-changed") << "*" << PrepareReplace("\\U\\1\\e") << "ab"
                                                      << "AB\\e";
        // A ? in the replacement is copied literally.
        QTest::newRow("? kept for numbering") << "*"
                                              << "IMG_???"
                                              << "a.jpg"
                                              << "IMG_???";
    }

    void replace()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, replace);
        QFETCH(QString, name);
        QFETCH(QString, result);
        QCOMPARE(WildcardReplace(pattern, replace, name), result);
    }

    // Text from the name comes out literal (between « and »), what the replace gives typed.
    void replaceMarked_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("replace");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("result");
        // The ? inside the captured "Why?" is name text, so it stays inside the brackets.
        QTest::newRow("capture holding ?") << "*.txt"
                                           << "\\1.md"
                                           << "Why?.txt"
                                           << "«Why?».md";
        QTest::newRow("captures holding * and ?") << "*-*"
                                                  << "\\2_\\1"
                                                  << "a?-b*"
                                                  << "«b*»_«a?»";
        QTest::newRow("whole name holding \\Y") << "*"
                                                << "<\\0>"
                                                << "p\\Yq"
                                                << "<«p\\Yq»>";
        QTest::newRow("captured \\u is no case escape") << "*"
                                                        << "\\1"
                                                        << "a\\ub"
                                                        << "«a\\ub»";
        QTest::newRow("case escapes keep captures literal") << "*.???"
                                                            << "\\u\\1_\\U\\2"
                                                            << "report.txt"
                                                            << "«Report»_«TXT»";
        // In C++ this is \\\1: the pair gives one typed backslash, and then \1 inserts the
        // capture.
        QTest::newRow("typed backslash before a capture") << "*"
                                                          << "\\\\\\1"
                                                          << "Y"
                                                          << "\\«Y»";
        // \9 exceeds the captures, so its digit is typed text, not name text.
        QTest::newRow("reference beyond the captures is typed") << "*"
                                                                << "\\9?"
                                                                << "a"
                                                                << "9?";
        QTest::newRow("prepared meta-expression stays typed")
            << "*" << PrepareReplace("\\t\\1") << "x"
            << "\\t«x»";
        QTest::newRow("no match gives nothing") << "*.jpg"
                                                << "\\1"
                                                << "a.txt"
                                                << "";
    }

    void replaceMarked()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, replace);
        QFETCH(QString, name);
        QFETCH(QString, result);
        const MarkedText text = Wildcard(pattern).replaceMarked(replace, name);
        QCOMPARE(shown(text), result);
        // The marked result and the plain replace must agree on the text.
        QCOMPARE(WildcardReplace(pattern, replace, name), text.text());
    }

    void prepareReplace_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("prepared");
        QTest::newRow("no backslash") << "abc"
                                      << "abc";
        // Meta escapes get a second backslash, and the capture reference \1 does not.
        QTest::newRow("item meta") << "\\t-\\1"
                                   << "\\\\t-\\1";
        QTest::newRow("date meta with #") << "\\#m\\Y"
                                          << "\\\\#m\\\\Y";
        // After \# only date letters count, so \#t is left as it is.
        QTest::newRow("# before a non-date letter") << "\\#t"
                                                    << "\\#t";
        QTest::newRow("case escapes untouched") << "\\u\\L\\E"
                                                << "\\u\\L\\E";
        // \P, \: and \; each gain a backslash like the other meta escapes.
        QTest::newRow("path and sizes") << "\\P\\:\\;"
                                        << "\\\\P\\\\:\\\\;";
        QTest::newRow("doubled backslash then meta") << "\\\\t"
                                                     << "\\\\\\t";
    }

    void prepareReplace()
    {
        QFETCH(QString, raw);
        QFETCH(QString, prepared);
        QCOMPARE(PrepareReplace(raw), prepared);
    }

    void caseEscapes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        QTest::newRow("upper next") << "\\uabc"
                                    << "Abc";
        // \l applies to the next character even inside \U, giving "aBC".
        QTest::newRow("lower next wins over upper all") << "\\U\\lABC"
                                                        << "aBC";
        QTest::newRow("E ends a mode") << "\\Uab\\Ecd"
                                       << "ABcd";
        // \L ends the \U mode and starts lowering.
        QTest::newRow("L replaces U") << "\\Uab\\LCD"
                                      << "ABcd";
        // Other escapes keep their backslash, and their letter is not raised: \t stays, x becomes
        // X.
        QTest::newRow("other escapes kept") << "\\U\\tx"
                                            << "\\tX";
        QTest::newRow("trailing backslash") << "a\\"
                                            << "a\\";
        // Upper-casing maps one character to one, so ß stays ß.
        QTest::newRow("beyond latin") << "\\Uäöü straße"
                                      << "ÄÖÜ STRAßE";
    }

    void caseEscapes()
    {
        QFETCH(QString, text);
        QFETCH(QString, result);
        QCOMPARE(ApplyCaseEscapes(text), result);
    }

    // Only typed escapes count; literal characters change case and stay literal.
    void caseEscapesMarked_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        // « and » mark text taken from the name. Case escapes may change its letters, but it stays
        // marked.
        QTest::newRow("upper next on name text") << "\\u«abc»"
                                                 << "«Abc»";
        QTest::newRow("upper all keeps ? literal") << "\\U«a?»\\E?"
                                                   << "«A?»?";
        QTest::newRow("escape in the name is text") << "«\\u»x"
                                                    << "«\\u»x";
        QTest::newRow("typed backslash before a name letter") << "\\«u»x"
                                                              << "\\«u»x";
        QTest::newRow("typed backslash before name text is a character") << "\\u\\«ab»"
                                                                         << "\\«ab»";
        QTest::newRow("meta-expression stays typed") << "\\U\\t«x»"
                                                     << "\\t«X»";
        // The lone surrogate 0xDC80 survives \U unchanged next to the raised "A".
        QTest::newRow("escaped bytes kept")
            << QString("\\U«a") + QChar(0xDC80) + "»" << QString("«A") + QChar(0xDC80) + "»";
        // The supplementary small letter is raised as one code point to its capital.
        QTest::newRow("supplementary letter of the name") << "\\u«𐐨»"
                                                          << "«𐐀»";
    }

    void caseEscapesMarked()
    {
        QFETCH(QString, text);
        QFETCH(QString, result);
        // marked() parses the «» notation into MarkedText, and shown() writes it back for the
        // comparison.
        QCOMPARE(shown(ApplyCaseEscapes(marked(text))), result);
    }
};

QTEST_GUILESS_MAIN(tst_Wildcard)
#include "tst_wildcard.moc"
