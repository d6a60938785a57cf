/*
 * Checks CharTranslation, which expands dash ranges into character lists and maps each character
 * of a name found in the search list to the replace-list character at the same position. The
 * expand rows fix how ranges chain, run downward and treat a lone dash. The translate rows fix how
 * surplus or empty lists, repeated characters and the extension behave. The marked rows use
 * shown() from the marked notation header to check which output characters count as kept from the
 * name. Translation needs both setSearch and setReplace before translateName or
 * translateNameMarked; until then a name passes through unchanged.
 */
#include "../engine/markednotation.h"
#include "search/chartranslation.h"

#include <QTest>

class tst_CharTranslation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs a range text with its expected expansion; a dash between two characters
    // stands for every code point from the first to the second, inclusive.
    void expand_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("list");
        // The middle "c" ends one range and starts the next, so it appears once: a-c gives abc,
        // then c-e adds only de.
        QTest::newRow("chained ranges") << "a-c-e"
                                        << "abcde";
        // A range may run downward; e-a walks the code points from e back to a.
        QTest::newRow("downward") << "e-a"
                                  << "edcba";
        QTest::newRow("equal ends") << "a-a"
                                    << "a";
        // A dash with no character on one side has nothing to span, so it stays literal here and
        // in the next row.
        QTest::newRow("leading dash") << "-a"
                                      << "-a";
        QTest::newRow("trailing dash") << "a-"
                                       << "a-";
        // Only the two characters around the dash form a range, so the full-width zero stays as
        // written and the ten Roman numerals follow it.
        QTest::newRow("roman numerals after a zero") << "０ⅰ-ⅹ"
                                                     << "０ⅰⅱⅲⅳⅴⅵⅶⅷⅸⅹ";
        QTest::newRow("two ranges") << "A-Ca-c"
                                    << "ABCabc";
        // Each of these letters is two UTF-16 units in a QString, yet the range expands them as
        // single characters, giving three.
        QTest::newRow("beyond the basic plane") << "𝐀-𝐂"
                                                << "𝐀𝐁𝐂";
    }

    void expand()
    {
        QFETCH(QString, text);
        QFETCH(QString, list);
        QCOMPARE(CharTranslation::ExpandCharList(text), list);
    }

    void expandsTheMenuRanges()
    {
        // The hiragana range runs from U+3041 to U+3093, so 0x93 - 0x41 + 1 = 83 characters; the
        // two Latin ranges give 26 + 26 = 52.
        QCOMPARE(CharTranslation::ExpandCharList("ぁ-ん").size(), 83);
        QCOMPARE(CharTranslation::ExpandCharList("A-Za-z").size(), 52);
    }

    void translate_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("replace");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("result");
        // The extension goes from TXT to txt because swapping case only changes case there, which
        // the extension allows.
        QTest::newRow("swap case, extension changes only case") << "A-Za-z"
                                                                << "a-zA-Z"
                                                                << "Hello.TXT"
                                                                << "hELLO.txt";
        // a at index 0 maps to x; b and c have no partner and take the last replace character, so
        // "cab" becomes "xxx".
        QTest::newRow("surplus search maps to the last") << "abc"
                                                         << "x"
                                                         << "cab.txt"
                                                         << "xxx.txt";
        // An empty replace list drops the digits 1, 2 and 3 from "a12b3" and leaves the extension
        // alone.
        QTest::newRow("empty replace removes") << "0-9"
                                               << ""
                                               << "a12b3.txt"
                                               << "ab.txt";
        // t to d changes the letter and not just its case, so "test" becomes "desd" while ".txt"
        // keeps its t's.
        QTest::newRow("extension letters kept") << "t"
                                                << "d"
                                                << "test.txt"
                                                << "desd.txt";
        // Mapping a-z to A-Z only changes case, so it reaches the extension too.
        QTest::newRow("extension case may change") << "a-z"
                                                   << "A-Z"
                                                   << "notes.txt"
                                                   << "NOTES.TXT";
        // z-a expands downward, so index 0 pairs z with a; read backward, a maps to z, b to y and
        // c to x.
        QTest::newRow("mirror alphabet") << "z-a"
                                         << "a-z"
                                         << "abc"
                                         << "zyx";
        QTest::newRow("no dot translates whole") << "a"
                                                 << "b"
                                                 << "aaa"
                                                 << "bbb";
        // a appears twice in the search list; the first one, paired with x, wins and y is never
        // used.
        QTest::newRow("first occurrence decides") << "aa"
                                                  << "xy"
                                                  << "a"
                                                  << "x";
        // 0-9 has ten characters and the replace list eleven, the full-width zero then Ⅰ through
        // Ⅹ; 3 at index 3 gets Ⅲ, 0 gets the full-width zero, and Ⅹ is left over.
        QTest::newRow("digits to roman") << "0-9"
                                         << "０Ⅰ-Ⅹ"
                                         << "30"
                                         << "Ⅲ０";
        // Both ranges have the same length and order, so each hiragana maps to its katakana
        // counterpart.
        QTest::newRow("hiragana to katakana") << "ぁ-ん"
                                              << "ァ-ン"
                                              << "ひらがな.txt"
                                              << "ヒラガナ.txt";
        // Everything after the leading dot counts as the extension, so p to q, not a case change,
        // leaves ".profile" untouched.
        QTest::newRow("dot-only name keeps its extension") << "p"
                                                           << "q"
                                                           << ".profile"
                                                           << ".profile";
        QTest::newRow("empty search changes nothing") << ""
                                                      << "x"
                                                      << "abc"
                                                      << "abc";
        // The emoji are matched and replaced as whole characters, not as surrogate halves.
        QTest::newRow("supplementary characters") << "😀"
                                                  << "😃"
                                                  << "a😀.txt"
                                                  << "a😃.txt";
    }

    void translate()
    {
        QFETCH(QString, search);
        QFETCH(QString, replace);
        QFETCH(QString, name);
        QFETCH(QString, result);
        CharTranslation translation;
        // Both lists are set; unbuiltListsChangeNothing shows that the search list alone changes
        // nothing.
        translation.setSearch(search);
        translation.setReplace(replace);
        QCOMPARE(translation.translateName(name), result);
    }

    // Characters kept from the name come out literal (between « and »); those put in from the
    // replace list are typed, so a "?" there is a numbering run.
    void translateMarked_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("replace");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("result");
        // Only W is replaced; the rest, including the "?" that came from the name, is kept and so
        // shown literal.
        QTest::newRow("kept ? literal") << "W"
                                        << "w"
                                        << "Why?.txt"
                                        << "w«hy?.txt»";
        // This "?" was put in from the replace list, so it is typed and stands for a numbering
        // run.
        QTest::newRow("? from the replace list typed") << "x"
                                                       << "?"
                                                       << "x.txt"
                                                       << "?«.txt»";
        // Each replaced t stands outside the marks, while the kept stretches "es" and ".txt" sit
        // inside them.
        QTest::newRow("kept extension literal") << "t"
                                                << "d"
                                                << "test.txt"
                                                << "d«es»d«.txt»";
        // The removed digits leave nothing behind, so the kept characters join into one literal
        // run.
        QTest::newRow("removed characters") << "0-9"
                                            << ""
                                            << "a12b3.txt"
                                            << "«ab.txt»";
        // The backslash came from the name and stays inside the marks, while the replaced Y stands
        // outside them.
        QTest::newRow("letter after a name's backslash") << "y"
                                                         << "Y"
                                                         << "p\\yq"
                                                         << "«p\\»Y«q»";
        QTest::newRow("unbuilt lists keep the name") << ""
                                                     << ""
                                                     << "a?"
                                                     << "«a?»";
    }

    void translateMarked()
    {
        QFETCH(QString, search);
        QFETCH(QString, replace);
        QFETCH(QString, name);
        QFETCH(QString, result);
        CharTranslation translation;
        // The empty-search row skips both setters so that translateNameMarked runs on unbuilt
        // lists.
        if (!search.isEmpty()) {
            translation.setSearch(search);
            translation.setReplace(replace);
        }
        const MarkedText text = translation.translateNameMarked(name);
        QCOMPARE(shown(text), result);
        // The plain translation must equal the text of the marked one, so both paths give the same
        // name.
        QCOMPARE(translation.translateName(name), text.text());
    }

    void unbuiltListsChangeNothing()
    {
        CharTranslation translation;
        // Only the search list is set, so the lists stay unbuilt and TranslateChars returns its
        // input as it was.
        translation.setSearch("a");
        QCOMPARE(translation.TranslateChars("abc"), QString("abc"));
    }
};

QTEST_GUILESS_MAIN(tst_CharTranslation)
#include "tst_chartranslation.moc"
