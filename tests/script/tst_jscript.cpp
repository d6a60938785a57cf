/*
 * Tests CScriptObject, which keeps code added with AddCode and evaluates expressions with Eval
 * into the text of a name. Results come as Result values whose ScriptError carries a source, a
 * line and a text. The source is "expression" for Eval failures and the code's given name for load
 * failures. The rows fix how values convert to text, that string literals stay data, which host
 * globals the engine lacks, and how failed or repeated code is kept. They also check that a time
 * limit, a stop flag and two threads evaluating at once all leave the engine usable.
 */
#include "script/scriptobject.h"

#include <QtTest>

#include <thread>

class tst_JScript : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eval_data();
    void eval();
    void sandbox_data();
    void sandbox();
    void loadErrorNamesFileAndLine();
    void failedCodeIsNotKept();
    void procedureDefinedAgainReplacesEarlier();
    void setLanguageDiscardsCode();
    void runawayLoopEndsAtTimeLimit();
    void sameShapeWithOtherLiteralsGivesOtherValues();
    void stopFlagEndsEvaluationAtOnce();
    void runawayLoadEndsAtTimeLimit();
    void twoThreadsEvaluateAtOnce();
};

// An empty code column means no AddCode call before the expression.
void tst_JScript::eval_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("value"); // "!" + text start: an error whose text starts so
    QTest::newRow("string method") << ""
                                   << "'a.txt'.toUpperCase()"
                                   << "A.TXT";
    QTest::newRow("number prints as ToString") << ""
                                               << "1/4"
                                               << "0.25";
    // Numbers convert the way script ToString does: 2*3 gives "6" with no fraction and 1/4 gives
    // "0.25".
    QTest::newRow("integer-valued double prints without fraction") << ""
                                                                   << "2*3"
                                                                   << "6";
    QTest::newRow("boolean") << ""
                             << "1 < 2"
                             << "true";
    // undefined and null both give an empty string, which the row names read as keeping the
    // current name.
    QTest::newRow("undefined gives the current name") << ""
                                                      << "undefined"
                                                      << "";
    QTest::newRow("null gives the current name") << ""
                                                 << "null"
                                                 << "";
    // Objects and arrays are not converted but refused as a type mismatch.
    QTest::newRow("object is not a name") << ""
                                          << "({a: 1})"
                                          << "!Type mismatch";
    QTest::newRow("array is not a name") << ""
                                         << "[1, 2]"
                                         << "!Type mismatch";
    QTest::newRow("user function") << "function f(s) { return s + '_'; }"
                                   << "f('x')"
                                   << "x_";
    QTest::newRow("syntax error in expression") << ""
                                                << "'a"
                                                << "!SyntaxError";
    // expressions are compiled once with their string literals passed in: nothing may change
    QTest::newRow("lifted literals joined") << ""
                                            << "'a' + \"b\" + 'c'.toUpperCase()"
                                            << "abC";
    // The apostrophe inside the double-quoted literal must not end it when literals are picked
    // out.
    QTest::newRow("double-quoted literal holding a quote") << ""
                                                           << "\"x'y\""
                                                           << "x'y";
    QTest::newRow("escaped quote stays the parser's") << ""
                                                      << "'a\\'b'"
                                                      << "a'b";
    // The apostrophe in the name ends the literal early; the error stays with this row and later
    // rows still evaluate.
    QTest::newRow("name with a quote breaks only its row") << ""
                                                           << "'it's'.length"
                                                           << "!SyntaxError";
    // Text that would close the wrapping code and start new code still gives a SyntaxError, so an
    // expression cannot reach outside its wrapper.
    QTest::newRow("closing bracket cannot escape the wrapper") << ""
                                                               << "1); (2"
                                                               << "!SyntaxError";
    QTest::newRow("closing brace cannot escape the wrapper") << ""
                                                             << "1 }; { 2"
                                                             << "!SyntaxError";
    // The result is the completion value of the last statement, "b".
    QTest::newRow("statements keep their completion value") << ""
                                                            << "'a'; 'b'"
                                                            << "b";
    QTest::newRow("declaration then value") << ""
                                            << "var q = 'v'; q + q"
                                            << "vv";
    QTest::newRow("quoted property name stays a name") << ""
                                                       << "({'a': 1, \"b\" : 2})['a']"
                                                       << "1";
    QTest::newRow("literals around a conditional's colon") << ""
                                                           << "1 < 2 ? 'y' : 'n'"
                                                           << "y";
    // A comment running to the end must not swallow whatever the expression is wrapped in.
    QTest::newRow("trailing comment") << ""
                                      << "'a' // 'b'"
                                      << "a";
    // Quotes inside a regular expression literal are not taken as string delimiters.
    QTest::newRow("regular expression with quotes") << ""
                                                    << "/'/.test(\"'\")"
                                                    << "true";
    // A thrown string is reported as an error carrying its own text, not returned as a name.
    QTest::newRow("thrown string is an error, not a name") << "function boom() { throw 'boom'; }"
                                                           << "boom() + 'x'"
                                                           << "!boom";
    QTest::newRow("thrown error from a user function") << "function bad(s) { return s.nosuch(); }"
                                                       << "bad('a')"
                                                       << "!TypeError";
    QTest::newRow("reference error") << ""
                                     << "nosuch()"
                                     << "!ReferenceError";
    // A thrown non-Error value becomes the error text as is, here "5".
    QTest::newRow("thrown value that is not an Error") << ""
                                                       << "(function(){throw 5})()"
                                                       << "!5";
    // 4096 characters is the longest accepted result; one more is refused.
    QTest::newRow("4096 characters pass") << ""
                                          << "'x'.repeat(4096)" << QString(4096, u'x');
    QTest::newRow("4097 characters fail") << ""
                                          << "'x'.repeat(4097)"
                                          << "!the value is longer";
    // Endless recursion ends as a RangeError from the engine.
    QTest::newRow("unbounded recursion is a RangeError") << "function r(n) { return r(n + 1) + 1; }"
                                                         << "r(0)"
                                                         << "!RangeError";
    // A bare "!" matches any error text, so this row only requires that the ever-doubling string
    // ends in some error.
    QTest::newRow("string doubled without end ends in an error")
        << ""
        << "(function(){ var s = 'ab'; for (;;) { s += s; s.charAt(s.length - 1); } })()"
        << "!";
    QTest::newRow("name with a quote breaks only its row") << ""
                                                           << "'it's.txt'"
                                                           << "!SyntaxError";
}

void tst_JScript::eval()
{
    QFETCH(QString, code);
    QFETCH(QString, expression);
    QFETCH(QString, value);
    CScriptObject script;
    // SetLanguage discards loaded code, so it must come before AddCode.
    script.SetLanguage(QStringLiteral("JScript"));
    if (!code.isEmpty())
        QVERIFY(script.AddCode(code, QStringLiteral("Script.js")).has_value());
    const Result<QString, ScriptError> r = script.Eval(expression);
    if (value.startsWith(u'!')) {
        QVERIFY2(!r, qPrintable(r ? *r : QString()));
        QVERIFY2(r.error().text.startsWith(value.mid(1)), qPrintable(r.error().toString()));
        // Eval failures name "expression" as their source, not the script file.
        QCOMPARE(r.error().source, QStringLiteral("expression"));
    } else {
        QVERIFY2(r.has_value(), qPrintable(r ? QString() : r.error().toString()));
        QCOMPARE(*r, value);
    }
}

void tst_JScript::sandbox_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("value");
    // None of these host globals exist; ActiveXObject does exist, but it refuses the requested
    // classes with error number 429.
    QTest::newRow("no console") << "typeof console"
                                << "undefined";
    QTest::newRow("no print") << "typeof print"
                              << "undefined";
    QTest::newRow("no gc") << "typeof gc"
                           << "undefined";
    QTest::newRow("no Qt object") << "typeof Qt"
                                  << "undefined";
    QTest::newRow("no require") << "typeof require"
                                << "undefined";
    QTest::newRow("no XMLHttpRequest") << "typeof XMLHttpRequest"
                                       << "undefined";
    QTest::newRow("ActiveXObject exists") << "typeof ActiveXObject"
                                          << "function";
    QTest::newRow("unregistered class raises 429")
        << "(function(){ try { new ActiveXObject('Scripting.FileSystemObject'); return 'made'; }"
           " catch (e) { return e.number; } })()"
        << "429";
    QTest::newRow("shell object cannot be made")
        << "(function(){ try { new ActiveXObject('WScript.Shell'); return 'made'; }"
           " catch (e) { return e.number; } })()"
        << "429";
}

void tst_JScript::sandbox()
{
    QFETCH(QString, expression);
    QFETCH(QString, value);
    QTemporaryDir home;
    // VEXMOOR_HOME points at a fresh, empty folder before the object is built. No SetLanguage call
    // is made, so Eval runs in the object's default language.
    qputenv("VEXMOOR_HOME", home.path().toUtf8());
    CScriptObject script;
    const Result<QString, ScriptError> r = script.Eval(expression);
    QVERIFY2(r.has_value(), qPrintable(r ? QString() : r.error().toString()));
    QCOMPARE(*r, value);
}

void tst_JScript::loadErrorNamesFileAndLine()
{
    CScriptObject script;
    // The error is in "function (" on the fourth line; lines count from 1, and toString begins
    // with "source:line".
    const Result<void, ScriptError> r =
        script.AddCode(QStringLiteral("function f() {\n  return 1;\n}\nfunction (\n"),
                       QStringLiteral("/x/Script.js"));
    QVERIFY(!r);
    QCOMPARE(r.error().source, QStringLiteral("/x/Script.js"));
    QCOMPARE(r.error().line, 4);
    QVERIFY(r.error().toString().startsWith(QStringLiteral("/x/Script.js:4")));
}

void tst_JScript::failedCodeIsNotKept()
{
    CScriptObject script;
    QVERIFY(script.AddCode(QStringLiteral("function a() { return 'a'; }"), QStringLiteral("1"))
                .has_value());
    // This chunk defines b before its syntax error, yet b is not kept: a chunk is kept whole or
    // not at all, and earlier chunks survive.
    QVERIFY(
        !script.AddCode(QStringLiteral("function b() { return 'b'; }\n)"), QStringLiteral("2")));
    QCOMPARE(script.GetProcedures(), QStringList{QStringLiteral("a")});
    QCOMPARE(*script.Eval(QStringLiteral("a()")), QStringLiteral("a"));
    QVERIFY(!script.Eval(QStringLiteral("b()")));
}

void tst_JScript::procedureDefinedAgainReplacesEarlier()
{
    CScriptObject script;
    QVERIFY(script
                .AddCode(QStringLiteral("function f() { return 1; }\nfunction g() {}"),
                         QStringLiteral("Script.Preset.js"))
                .has_value());
    QVERIFY(
        script.AddCode(QStringLiteral("function f() { return 2; }"), QStringLiteral("Script.js"))
            .has_value());
    // The later f replaces the earlier one; GetProcedures lists f once, alongside g from the first
    // chunk.
    QCOMPARE(*script.Eval(QStringLiteral("f()")), QStringLiteral("2"));
    QCOMPARE(script.GetProcedures(), (QStringList{QStringLiteral("f"), QStringLiteral("g")}));
}

void tst_JScript::setLanguageDiscardsCode()
{
    CScriptObject script;
    QVERIFY(script.AddCode(QStringLiteral("function f() { return 1; }"), QStringLiteral("a"))
                .has_value());
    // Setting the same language again still drops all code, and new code can be added afterwards.
    script.SetLanguage(QStringLiteral("JScript"));
    QVERIFY(script.GetProcedures().isEmpty());
    QVERIFY(!script.Eval(QStringLiteral("f()")));
    QVERIFY(script.AddCode(QStringLiteral("function h() { return 1; }"), QStringLiteral("a"))
                .has_value());
    QCOMPARE(script.GetProcedures(), QStringList{QStringLiteral("h")});
}

void tst_JScript::runawayLoopEndsAtTimeLimit()
{
    CScriptObject script;
    // With a 50 ms limit the endless loop ends in an error naming the limit.
    script.setTimeLimit(50);
    const Result<QString, ScriptError> r = script.Eval(QStringLiteral("while (true) {}"));
    QVERIFY(!r);
    QCOMPARE(r.error().text, QStringLiteral("time limit of 50 ms"));
    // The engine is usable again afterwards.
    QCOMPARE(*script.Eval(QStringLiteral("'ok'")), QStringLiteral("ok"));
    // also an expression of the same shape, whose compiled function was the one interrupted
    QVERIFY(script.AddCode(QStringLiteral("function spin(s) { while (s === 'loop') {} return s; }"),
                           QStringLiteral("Script.js")));
    // spin('loop') and spin('ok') differ only in their literal. The compiled form interrupted by
    // the limit must still give the right value on the next call.
    const Result<QString, ScriptError> spun = script.Eval(QStringLiteral("spin('loop')"));
    QVERIFY(!spun);
    QCOMPARE(spun.error().text, QStringLiteral("time limit of 50 ms"));
    const Result<QString, ScriptError> again = script.Eval(QStringLiteral("spin('ok')"));
    QVERIFY2(again.has_value(), qPrintable(again ? QString() : again.error().toString()));
    QCOMPARE(*again, QStringLiteral("ok"));
}

void tst_JScript::sameShapeWithOtherLiteralsGivesOtherValues()
{
    CScriptObject script;
    script.SetLanguage(QStringLiteral("JScript"));
    // The four names give expressions of one shape. Each must yield its own literal upper-cased
    // plus "_", so the empty name gives "_".
    for (const char *name : {"a.txt", "b.txt", "c d.txt", ""}) {
        const QString n = QString::fromLatin1(name);
        QCOMPARE(*script.Eval(QStringLiteral("'%1'.toUpperCase() + '_'").arg(n)),
                 n.toUpper() + u'_');
    }
    // an error in one row does not stick to the next of the same shape
    QVERIFY(!script.Eval(QStringLiteral("'a'.nosuch()")));
    const Result<QString, ScriptError> ok = script.Eval(QStringLiteral("'b'.length"));
    QVERIFY(ok.has_value());
    QCOMPARE(*ok, QStringLiteral("1"));
}

void tst_JScript::stopFlagEndsEvaluationAtOnce()
{
    CScriptObject script;
    // The 600000 ms limit is far beyond the test, so only the flag, set by the other thread after
    // 30 ms, can end the loop. The text "stopped" tells this apart from the time limit.
    script.setTimeLimit(600000);
    std::atomic<bool> stop{false};
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        stop = true;
    });
    const Result<QString, ScriptError> r = script.Eval(QStringLiteral("while (true) {}"), &stop);
    stopper.join();
    QVERIFY(!r);
    QCOMPARE(r.error().text, QStringLiteral("stopped"));
}

void tst_JScript::runawayLoadEndsAtTimeLimit()
{
    CScriptObject script;
    script.setTimeLimit(50);
    // Loading code is bound by the time limit too. Its error names the source in toString but
    // gives no line.
    const Result<void, ScriptError> r =
        script.AddCode(QStringLiteral("for (;;) {}"), QStringLiteral("Script.js"));
    QVERIFY(!r);
    QCOMPARE(r.error().toString(), QStringLiteral("Script.js: time limit of 50 ms"));
}

void tst_JScript::twoThreadsEvaluateAtOnce()
{
    CScriptObject script;
    QVERIFY(script
                .AddCode(QStringLiteral("var n = 0; function f(s) { return s + '-' + s; }"),
                         QStringLiteral("Script.js"))
                .has_value());
    // Both threads call Eval 300 times each on the same object with different literals, so a
    // result crossing between threads shows up as a wrong value. Mismatches are counted in an
    // atomic and checked once after join, rather than compared inside the worker thread.
    std::atomic<int> wrong{0};
    auto work = [&](const QString &tag) {
        for (int i = 0; i < 300; ++i) {
            const QString s = tag + QString::number(i);
            const Result<QString, ScriptError> r = script.Eval(QStringLiteral("f('%1')").arg(s));
            if (!r || *r != s + u'-' + s)
                ++wrong;
        }
    };
    std::thread other([&] { work(QStringLiteral("b")); });
    work(QStringLiteral("a"));
    other.join();
    QCOMPARE(wrong.load(), 0);
}

QTEST_GUILESS_MAIN(tst_JScript)
#include "tst_jscript.moc"
