/*
 * Checks the Lexal.Wrapper automation object from the script side. initTestCase loads the built
 * lexal library and has it register its classes, then each call() row builds a fresh
 * CScriptObject, binds L to a new Lexal.Wrapper in VBScript or JScript, and evaluates one
 * expression. Results are compared as text, and error rows match only the start of the error text.
 * initTestCase has to run first, because call() depends on the registration it writes, while the
 * last test relies on the scripting class it asks for not being registered.
 */
#include "lexal/lexal.h"
#include "script/classregistry.h"
#include "script/scriptobject.h"

#include <QLibrary>
#include <QtTest>

// Lexal.Wrapper as scripts reach it: registered in a test home, created by ProgID, called by
// name from both languages.
class tst_LexalScript : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void call_data();
    void call();
    void unregisteredClassIsError429();

private:
    // Temporary directory that VEXMOOR_HOME is pointed at, so this run keeps apart from any real
    // home; QTemporaryDir removes it when the test object is destroyed.
    QTemporaryDir m_home;
};

void tst_LexalScript::initTestCase()
{
    // Set first, before the registry path is asked for below.
    qputenv("VEXMOOR_HOME", m_home.path().toUtf8());
    // A fixed C locale keeps locale-dependent output from following the machine's settings, so the
    // expected rows hold anywhere.
    qputenv("LC_ALL", "C");
    // VEXMOOR_BIN_DIR is a string literal joined at compile time in front of the relative library
    // path.
    QLibrary library(QStringLiteral(VEXMOOR_BIN_DIR "/../lib/liblexal.so"));
    QVERIFY2(library.load(), qPrintable(library.errorString()));
    auto registerServer =
        reinterpret_cast<int32_t (*)(const char *)>(library.resolve("DllRegisterServer"));
    QVERIFY(registerServer);
    // DllRegisterServer takes the registry file path in the local 8-bit encoding and must return
    // 0; any other result fails the test case before call() runs.
    QCOMPARE(registerServer(QFile::encodeName(ClassRegistry::path()).constData()), 0);
}

void tst_LexalScript::call_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("value"); // "!" + text start: an error
    const QString vb = QStringLiteral("VBScript");
    const QString js = QStringLiteral("JScript");
    // Each expression sees L, which call() binds to a new Lexal.Wrapper; VBScript rows quote
    // strings with double quotes, JScript rows with single quotes.
    QTest::newRow("vb sprintf") << vb << "L.sprintf(\"%s-%03d\", \"a\", 7)"
                                << "a-007";
    // CSng passes a Single, which the floating conversion %.2f must still accept.
    QTest::newRow("vb single takes %.2f") << vb << "L.sprintf(\"%.2f\", CSng(1.25))"
                                          << "1.25";
    // The date is dropped from the argument list, so %d takes the 3 that follows it.
    QTest::newRow("vb date argument is skipped")
        << vb << "L.sprintf(\"%d\", CDate(\"2024-03-05\"), 3)"
        << "3";
    // Array(1, Array(2, 3)) is read depth first as 1, 2, 3, one value for each %d.
    QTest::newRow("vb nested arrays are flattened")
        << vb << "L.sprintf(\"%d%d%d\", Array(1, Array(2, 3)))"
        << "123";
    QTest::newRow("vb vsprintf with an array") << vb << "L.vsprintf(\"%s=%d\", Array(\"n\", 4))"
                                               << "n=4";
    // VBScript True is -1 as an integer.
    QTest::newRow("vb boolean is -1") << vb << "L.sprintf(\"%d\", True)"
                                      << "-1";
    // Lower-case l and vbpropercase still find L and vbProperCase, so names are matched without
    // regard to case.
    QTest::newRow("vb constant without case") << vb << "l.vbpropercase"
                                              << "3";
    QTest::newRow("vb proper case") << vb << "L.StrConv(\"hello world\", L.vbProperCase)"
                                    << "Hello World";
    QTest::newRow("vb date text is read as CDate")
        << vb << "L.GetDateFormat(1033, 0, \"March 5, 2024\", \"yyyy-MM-dd\")"
        << "2024-03-05";
    QTest::newRow("vb date value")
        << vb << "L.GetDateFormat(1033, L.DATE_LONGDATE, DateSerial(2024, 3, 5), \"\")"
        << "Tuesday, March 5, 2024";
    // Half a day, 0.5, comes out as 12:00.
    QTest::newRow("vb time of a number") << vb << "L.GetTimeFormat(1033, 0, 0.5, \"HH:mm\")"
                                         << "12:00";
    QTest::newRow("vb date that is no date is a type mismatch")
        << vb << "L.GetDateFormat(1033, 0, \"soon\", \"\")"
        << "!Type mismatch";
    QTest::newRow("vb %s given an integer is an error, not a name")
        << vb << "L.sprintf(\"%s\", 5)"
        << "!Type mismatch: sprintf conversion 1";
    QTest::newRow("vb %n is refused") << vb << "L.sprintf(\"%n\", 5)"
                                      << "!Invalid procedure call or argument: sprintf";
    // Two %d conversions with only one argument.
    QTest::newRow("vb missing argument") << vb << "L.sprintf(\"%d %d\", 5)"
                                         << "!Wrong number of arguments";
    QTest::newRow("vb unknown member") << vb << "L.Nothing(1)"
                                       << "!Object doesn't support this property or method";

    QTest::newRow("js sprintf") << js << "L.sprintf('%s-%03d', 'a', 7)"
                                << "a-007";
    // -1 read as unsigned 32 bits is 2^32 - 1 = 4294967295.
    QTest::newRow("js %u of -1 is 32-bit") << js << "L.sprintf('%u', -1)"
                                           << "4294967295";
    QTest::newRow("js arrays are flattened") << js << "L.sprintf('%d%d%d', [1, [2, 3]])"
                                             << "123";
    // 255 has no fraction, so it passes as an integer and %x prints ff.
    QTest::newRow("js numbers take %d when integral") << js << "L.sprintf('%x', 255)"
                                                      << "ff";
    // 1.5 has a fraction, so %d refuses it; JScript error text starts with "Error: ".
    QTest::newRow("js fraction given to %d") << js << "L.sprintf('%d', 1.5)"
                                             << "!Error: Type mismatch";
    QTest::newRow("js constant is a property") << js << "L.LCMAP_UPPERCASE"
                                               << "512";
    // 0x200 is 512, the LCMAP_UPPERCASE value read in the row above.
    QTest::newRow("js members without case") << js << "L.lcmapstring(0, 0x200, 'abc')"
                                             << "ABC";
    // JScript months count from 0, so month 2 is March; 23:30 is late enough that reading the Date
    // in UTC instead of local time would give the next day in zones west of UTC.
    QTest::newRow("js date in local time")
        << js << "L.GetDateFormat(1033, 0, new Date(2024, 2, 5, 23, 30), 'yyyy-MM-dd')"
        << "2024-03-05";
    QTest::newRow("js time in local time")
        << js << "L.GetTimeFormat(1033, 8, new Date(2024, 2, 5, 23, 30, 1), '')"
        << "23:30:01";
    QTest::newRow("js date text") << js
                                  << "L.GetDateFormat(1033, 0, '2024-03-05T10:00', 'd.M.yyyy')"
                                  << "5.3.2024";
    // The number is taken as a date serial.
    QTest::newRow("js number as a date serial") << js << "L.GetDateFormat(1033, 0, 45356, 'dddd')"
                                                << "Tuesday";
    QTest::newRow("js unknown member") << js << "L.nothing"
                                       << "!Error: Object doesn't support";
    // e.number brings the error number into JScript; the refused %p conversion gives 5.
    QTest::newRow("js error carries its number")
        << js << "(function () { try { L.sprintf('%p', 1); } catch (e) { return e.number; } })()"
        << "5";
}

void tst_LexalScript::call()
{
    QFETCH(QString, language);
    QFETCH(QString, expression);
    QFETCH(QString, value);
    CScriptObject script;
    script.SetLanguage(language);
    // Any language other than "VBScript" gets the JScript binding.
    const QString code = language == u"VBScript"
                             ? QStringLiteral("Dim L\nSet L = CreateObject(\"Lexal.Wrapper\")\n")
                             : QStringLiteral("var L = new ActiveXObject('Lexal.Wrapper');\n");
    // Top-level code runs when added, so L already exists when Eval runs.
    const Result<void, ScriptError> added = script.AddCode(code, QStringLiteral("Script"));
    QVERIFY2(added.has_value(), qPrintable(added ? QString() : added.error().toString()));
    const Result<QString, ScriptError> r = script.Eval(expression);
    // "!" rows expect a failure and check only a prefix of the error text, so the message may
    // carry more after it.
    if (value.startsWith(u'!')) {
        QVERIFY2(!r, qPrintable(r ? *r : QString()));
        QVERIFY2(r.error().text.startsWith(value.mid(1)), qPrintable(r.error().toString()));
    } else {
        QVERIFY2(r.has_value(), qPrintable(r ? QString() : r.error().toString()));
        QCOMPARE(*r, value);
    }
}

void tst_LexalScript::unregisteredClassIsError429()
{
    // Each language gets its own CScriptObject; no code is added, so the expression alone tries to
    // create the class.
    for (const char *language : {"VBScript", "JScript"}) {
        CScriptObject script;
        script.SetLanguage(QString::fromLatin1(language));
        const Result<QString, ScriptError> r =
            script.Eval(QString::fromLatin1(language) == u"VBScript"
                            ? QStringLiteral("CreateObject(\"Scripting.FileSystemObject\")")
                            : QStringLiteral("new ActiveXObject('Scripting.FileSystemObject')"));
        QVERIFY(!r);
        // The message has to point at "lexal register"; only the text is checked, not an error
        // number.
        QVERIFY2(r.error().text.contains(u"lexal register"), qPrintable(r.error().toString()));
    }
}

QTEST_GUILESS_MAIN(tst_LexalScript)
#include "tst_lexalscript.moc"
