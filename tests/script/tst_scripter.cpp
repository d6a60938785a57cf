/*
 * Checks CScripter's function catalogue. After Initialize for a language, FindFunction locates a
 * built-in by name and menuText renders its signature, with optional parameters in brackets and no
 * spaces after commas. An unknown language has to fail Initialize and leave nothing to list or
 * find.
 */
#include "script/scripter.h"

#include <QtTest>

class tst_Scripter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void params_data();
    void params();
    void unknownLanguageLeavesNoFunctions();
};

void tst_Scripter::params_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("menuText");
    QTest::newRow("one required, one optional") << "VBScript"
                                                << "Mid"
                                                << "Mid(string,start,[length])";
    // Brackets mark each optional parameter wherever it falls, including first.
    QTest::newRow("optional first") << "VBScript"
                                    << "InStr"
                                    << "InStr([start],string1,string2,[compare])";
    // A function with no parameters still gets empty parentheses.
    QTest::newRow("no parameters") << "VBScript"
                                   << "Now"
                                   << "Now()";
    QTest::newRow("JScript global") << "JScript"
                                    << "parseInt"
                                    << "parseInt(string,[radix])";
}

void tst_Scripter::params()
{
    QFETCH(QString, language);
    QFETCH(QString, name);
    QFETCH(QString, menuText);
    CScripter scripter;
    QVERIFY(scripter.Initialize(language));
    // menuText is checked only after FindFunction reports the name at index 0 or above.
    QVERIFY(scripter.FindFunction(name) >= 0);
    QCOMPARE(scripter.menuText(name), menuText);
}

void tst_Scripter::unknownLanguageLeavesNoFunctions()
{
    CScripter scripter;
    QVERIFY(!scripter.Initialize(QStringLiteral("Perl")));
    QVERIFY(!scripter.isInitialized());
    QStringList names;
    scripter.ListFunctions(names);
    QVERIFY(names.isEmpty());
    // -1 is the not-found result.
    QCOMPARE(scripter.FindFunction(QStringLiteral("Mid")), -1);
}

QTEST_GUILESS_MAIN(tst_Scripter)
#include "tst_scripter.moc"
