/*
 * Exercises the VBScript engine behind CScriptObject in four ways: Eval of a bare expression,
 * AddCode of a script followed by Eval, AddCode alone for compile errors, and single tests for the
 * time limit, error positions and redefinition. Each row and test builds a fresh CScriptObject, so
 * no state passes between them. Expected results are the text Eval returns. Rows starting with "!"
 * instead expect a failure, compared by error number, while compile errors are matched by a text
 * fragment, a line and a column.
 */
#include "script/scriptobject.h"
#include "script/vbscript/vbsyntax.h"

#include <QtTest>

class tst_VBScript : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void eval_data();
    void eval();
    void script_data();
    void script();
    void compileError_data();
    void compileError();
    void runawayLoopEndsAtTimeLimit();
    void errorNamesLineAndColumn();
    void procedureDefinedAgainReplacesEarlier();

private:
    // Home directory for the run, exported as VEXMOOR_HOME in initTestCase.
    QTemporaryDir m_home;
};

void tst_VBScript::initTestCase()
{
    // QtTest runs initTestCase before the other tests, so every CScriptObject below sees the
    // temporary home.
    qputenv("VEXMOOR_HOME", m_home.path().toUtf8());
}

void tst_VBScript::eval_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("value"); // "!N": an error with number N
    // operators and their order
    QTest::newRow("power is left to right") << "2^3^2"
                                            << "64";
    // The minus applies after the power: -(2^2) = -4.
    QTest::newRow("unary minus below power") << "-2^2"
                                             << "-4";
    // A minus may begin the exponent: 2^-1 = 0.5.
    QTest::newRow("power of a negative exponent") << "2^-1"
                                                  << "0.5";
    // * binds tighter than \, so this is 7\(2*2) = 7\4 = 1.
    QTest::newRow("integer division below multiplication") << "7\\2*2"
                                                           << "1";
    QTest::newRow("mod below integer division") << "7 Mod 4\\2"
                                                << "1";
    // Operands are rounded to whole numbers before \, half to even: 5.5 becomes 6, and 6\1 = 6.
    QTest::newRow("integer division rounds half to even") << "5.5\\1"
                                                          << "6";
    // Mod rounds the same way: 2.5 becomes 2, and 2 Mod 3 = 2.
    QTest::newRow("mod rounds 2.5 to 2") << "2.5 Mod 3"
                                         << "2";
    // The result takes the dividend's sign, so -7 Mod 3 is -1, not 2.
    QTest::newRow("mod keeps the dividend's sign") << "-7 Mod 3"
                                                   << "-1";
    // + runs before &: 1+2 = 3, then 3 & 3 joins to "33".
    QTest::newRow("concatenation below addition") << "1+2 & 3"
                                                  << "33";
    QTest::newRow("plus joins two strings") << "\"1\"+\"2\""
                                            << "12";
    // A string that reads as a number is added, so "1"+2 = 3, while two strings are joined as in
    // the row above.
    QTest::newRow("plus adds a numeric string") << "\"1\"+2"
                                                << "3";
    QTest::newRow("plus of a word and a number is a type mismatch") << "\"a\"+1"
                                                                    << "!13";
    QTest::newRow("ampersand treats Null as empty") << "\"a\" & Null"
                                                    << "a";
    QTest::newRow("Null propagates through plus") << "IsNull(1 + Null)"
                                                  << "True";
    // Null and Empty both come back from Eval as empty text.
    QTest::newRow("Null as the value gives the current name") << "Null"
                                                              << "";
    QTest::newRow("Empty gives the current name") << "Empty"
                                                  << "";
    // 32767 is the largest Integer, so the sum is held as a Long; likewise 2147483647 + 1 goes
    // past Long into Double.
    QTest::newRow("integer overflow widens to Long") << "TypeName(32767 + 1)"
                                                     << "Long";
    QTest::newRow("Long overflow widens to Double") << "TypeName(2147483647 + 1)"
                                                    << "Double";
    // Doubles print with 15 significant digits and no trailing zeros.
    QTest::newRow("doubles print 15 digits") << "1/3"
                                             << "0.333333333333333";
    QTest::newRow("large double in exponent form") << "1E+20 * 1"
                                                   << "1E+20";
    QTest::newRow("small double in exponent form") << "0.00001 * 1"
                                                   << "1E-05";
    // In binary doubles the sum is 0.30000000000000004; rounding to 15 digits prints 0.3.
    QTest::newRow("sum of tenths") << "0.1 + 0.2"
                                   << "0.3";
    // Division by zero is error 11.
    QTest::newRow("division by zero") << "1/0"
                                      << "!11";
    QTest::newRow("boolean prints as True") << "1 < 2"
                                            << "True";
    QTest::newRow("not of a boolean") << "Not True"
                                      << "False";
    // 12 is 1100 and 10 is 1010 in binary, so And gives 1000, which is 8.
    QTest::newRow("and of numbers is bitwise") << "12 And 10"
                                               << "8";
    QTest::newRow("xor, eqv and imp") << "(True Xor False) & (True Eqv False) & (False Imp False)"
                                      << "TrueFalseTrue";
    // A number compares below any string, even a string holding a smaller number.
    QTest::newRow("a number is less than a string") << "5 < \"4\""
                                                    << "True";
    // Empty equals both 0 and "", taking the type of the other side.
    QTest::newRow("Empty compares as zero") << "Empty = 0"
                                            << "True";
    QTest::newRow("Empty compares as empty string") << "Empty = \"\""
                                                    << "True";
    // Binary compare goes by character code: "B" is 66 and "a" is 97, so "a" < "B" is False.
    QTest::newRow("strings compare by code") << "\"a\" < \"B\""
                                             << "False";
    // functions
    QTest::newRow("UCase of a name") << "UCase(\"a.txt\")"
                                     << "A.TXT";
    // Mid("abcdef", 2, 3) is "bcd"; without a length, Mid("abc", 2) runs to the end, giving "bc".
    QTest::newRow("Mid with and without length") << "Mid(\"abcdef\", 2, 3) & Mid(\"abc\", 2)"
                                                 << "bcdbc";
    // Positions start at 1, so start 0 gives error 5.
    QTest::newRow("Mid start zero is invalid") << "Mid(\"abc\", 0)"
                                               << "!5";
    QTest::newRow("Left and Right") << "Left(\"abc\", 2) & Right(\"abc\", 2)"
                                    << "abbc";
    // Compare mode 1 ignores case, so searching from position 2 finds "X" there.
    QTest::newRow("InStr with start and text compare") << "InStr(2, \"aXbx\", \"x\", 1)"
                                                       << "2";
    // InStrRev gives the position of the last ".", counted from the start: 4.
    QTest::newRow("InStrRev") << "InStrRev(\"a.b.c\", \".\")"
                              << "4";
    // With start 1 and count 2, only the first two "a" are replaced.
    QTest::newRow("Replace with count") << "Replace(\"aaaa\", \"a\", \"b\", 1, 2)"
                                        << "bbaa";
    QTest::newRow("Replace case-insensitive") << "Replace(\"AbA\", \"a\", \"x\", 1, -1, 1)"
                                              << "xbx";
    QTest::newRow("Split and Join") << "Join(Split(\"a,b,c\", \",\"), \"-\")"
                                    << "a-b-c";
    // Split with no delimiter splits at spaces; the two items have indexes 0 and 1, so UBound is
    // 1.
    QTest::newRow("UBound of Split") << "UBound(Split(\"a b\"))"
                                     << "1";
    QTest::newRow("Trim keeps tabs") << "\"[\" & Trim(\"  a \") & \"]\""
                                     << "[a]";
    QTest::newRow("StrReverse") << "StrReverse(\"abc\")"
                                << "cba";
    QTest::newRow("String of a character") << "String(3, \"x\")"
                                           << "xxx";
    // Text compare of "a" and "A" gives 0; binary "a" against "b" gives -1, joined as "0-1".
    QTest::newRow("StrComp") << "StrComp(\"a\", \"A\", 1) & StrComp(\"a\", \"b\")"
                             << "0-1";
    QTest::newRow("Asc and Chr") << "Asc(\"A\") & Chr(66)"
                                 << "65B";
    QTest::newRow("Filter") << "Join(Filter(Array(\"ab\", \"cd\", \"ba\"), \"a\"), \",\")"
                            << "ab,ba";
    // Half to even: 2.5 becomes 2 and 3.5 becomes 4.
    QTest::newRow("CInt rounds half to even") << "CInt(2.5) & CInt(3.5)"
                                              << "24";
    // 40000 is beyond the Integer range, so CInt overflows with error 6.
    QTest::newRow("CInt overflow") << "CInt(40000)"
                                   << "!6";
    QTest::newRow("CLng of a text") << "CLng(\"12\") + 1"
                                    << "13";
    // Fix cuts toward zero, giving -2; Int rounds down, giving -3.
    QTest::newRow("Fix and Int of a negative") << "Fix(-2.5) & Int(-2.5)"
                                               << "-2-3";
    // Round(2.5) is 2 by half to even, and Round(0.125, 2) is 0.12.
    QTest::newRow("Round half to even") << "Round(2.5) & Round(0.125, 2)"
                                        << "20.12";
    // -1 is an Integer, so it prints as its 16-bit pattern FFFF.
    QTest::newRow("Hex of a negative Integer") << "Hex(-1)"
                                               << "FFFF";
    QTest::newRow("Oct") << "Oct(8)"
                         << "10";
    QTest::newRow("FormatNumber groups and rounds") << "FormatNumber(1234.567)"
                                                    << "1,234.57";
    QTest::newRow("FormatPercent") << "FormatPercent(0.256, 1)"
                                   << "25.6%";
    QTest::newRow("CStr of a date") << "CStr(DateSerial(2024, 3, 5))"
                                    << "3/5/2024";
    QTest::newRow("long date") << "FormatDateTime(DateSerial(2024, 3, 5), vbLongDate)"
                               << "Tuesday, March 5, 2024";
    QTest::newRow("long time") << "FormatDateTime(TimeSerial(14, 5, 9), vbLongTime)"
                               << "2:05:09 PM";
    QTest::newRow("date literal") << "Year(#3/5/2024#) & Month(#3/5/2024#) & Day(#3/5/2024#)"
                                  << "202435";
    // Adding a month to January 31 is clipped to the last day of February, the 29th in the leap
    // year 2024.
    QTest::newRow("DateAdd month end") << "DateAdd(\"m\", 1, #1/31/2024#)"
                                       << "2/29/2024";
    QTest::newRow("DateDiff in days") << "DateDiff(\"d\", #3/1/2024#, #3/5/2024#)"
                                      << "4";
    QTest::newRow("Weekday and its name") << "WeekdayName(Weekday(#3/5/2024#))"
                                          << "Tuesday";
    QTest::newRow("MonthName abbreviated") << "MonthName(3, True)"
                                           << "Mar";
    QTest::newRow("Sqr and Abs") << "Sqr(16) & Abs(-3)"
                                 << "43";
    QTest::newRow("Log of zero is invalid") << "Log(0)"
                                            << "!5";
    // VarType of a Double is 5.
    QTest::newRow("TypeName and VarType") << "TypeName(\"x\") & VarType(1.5)"
                                          << "String5";
    QTest::newRow("IsNumeric") << "IsNumeric(\"1.5\") & IsNumeric(\"x\")"
                               << "TrueFalse";
    QTest::newRow("vbCrLf is two characters") << "Len(vbCrLf)"
                                              << "2";
    QTest::newRow("New RegExp test") << "TypeName(New RegExp)"
                                     << "IRegExp2";
    QTest::newRow("unknown function") << "NoSuch(1)"
                                      << "!35";
    // Eval returns text, and an array cannot become text, so it gives error 13.
    QTest::newRow("array value is not a name") << "Array(1, 2)"
                                               << "!13";
    QTest::newRow("MsgBox is refused") << "MsgBox(\"x\")"
                                       << "!70";
    QTest::newRow("InputBox is refused") << "InputBox(\"x\")"
                                         << "!70";
    QTest::newRow("CreateObject of an unregistered class") << "CreateObject(\"WScript.Shell\")"
                                                           << "!429";
    QTest::newRow("a name with a quote breaks its row") << "UCase(\"it\"s\")"
                                                        << "!1006";
    // 16 Mi is 16777216 characters; one more than that fails with error 7.
    QTest::newRow("String over 16 Mi characters") << "Len(Space(16777217))"
                                                  << "!7";
    // "!0" is longer than one character, so eval() treats it as an expected error with number 0.
    QTest::newRow("4097 characters are too long for a name") << "Space(4097)"
                                                             << "!0";
}

void tst_VBScript::eval()
{
    QFETCH(QString, expression);
    QFETCH(QString, value);
    CScriptObject script;
    script.SetLanguage(QStringLiteral("VBScript"));
    const Result<QString, ScriptError> r = script.Eval(expression);
    // Only values longer than a lone "!" are error rows; a lone "!" would be compared as text.
    if (value.startsWith(u'!') && value.size() > 1) {
        QVERIFY2(!r, qPrintable(r ? *r : QString()));
        // Error rows compare the number only, not the message.
        QCOMPARE(r.error().number, value.mid(1).toInt());
    } else {
        QVERIFY2(r.has_value(), qPrintable(r ? QString() : r.error().toString()));
        QCOMPARE(*r, value);
    }
}

void tst_VBScript::script_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("value");
    // Bump adds one to its parameter, which is ByRef by default, so the caller sees the change
    // only when it passes a variable or element by reference.
    const QString bump = QStringLiteral("Sub Bump(x)\n  x = x + 1\nEnd Sub\n");
    // a(1) = 5 is passed by reference and comes back as 6.
    QTest::newRow("array element passed ByRef")
        << bump + "Function F()\n  Dim a(2)\n  a(1) = 5\n  Bump a(1)\n  F = a(1)\nEnd Function"
        << "F()"
        << "6";
    QTest::newRow("element of a two-dimensional array passed ByRef")
        << bump + "Function F()\n  Dim m(1, 1)\n  m(1, 1) = 7\n  Call Bump(m(1, 1))\n"
                  "  F = m(1, 1)\nEnd Function"
        << "F()"
        << "8";
    // b(0) starts at 1; Inc raises it to 2 and returns 2, so the result joins to "22".
    QTest::newRow("element of a dynamic array passed ByRef to a function")
        << "Function Inc(x)\n  x = x + 1\n  Inc = x\nEnd Function\nFunction F()\n"
           "  Dim b: b = Array(1, 2)\n  Dim r: r = Inc(b(0))\n  F = b(0) & r\nEnd Function"
        << "F()"
        << "22";
    // Without Call, both Bump(y) and Bump (y) wrap y in parentheses, which passes a copy, so y
    // stays 1.
    QTest::newRow("parenthesised argument goes ByVal")
        << bump + "Function F()\n  Dim y: y = 1\n  Bump(y)\n  Bump (y)\n  F = y\nEnd Function"
        << "F()"
        << "1";
    QTest::newRow("parenthesised array element goes ByVal")
        << bump + "Function F()\n  Dim a(1)\n  a(0) = 1\n  Bump(a(0))\n  F = a(0)\nEnd Function"
        << "F()"
        << "1";
    // With Call the parentheses belong to the call, so y is passed by reference and becomes 2.
    QTest::newRow("Call keeps ByRef with parentheses")
        << bump + "Function F()\n  Dim y: y = 1\n  Call Bump(y)\n  F = y\nEnd Function"
        << "F()"
        << "2";
    // While g(2) is bound to x, the array is locked, so Erase inside Clear fails with error 10.
    QTest::newRow("Erase of an array whose element is passed ByRef")
        << "Dim g()\nSub Clear(x)\n  Erase g\n  x = 9\nEnd Sub\nFunction F()\n"
           "  ReDim g(3)\n  g(2) = 1\n  Clear g(2)\n  F = UBound(g)\nEnd Function"
        << "F()"
        << "!10";
    // ReDim Preserve of g while one of its elements is bound ByRef also fails with error 10.
    QTest::newRow("ReDim of an array whose element is passed ByRef")
        << "Dim g()\nSub Grow(x)\n  ReDim Preserve g(1000)\n  x = 9\nEnd Sub\nFunction F()\n"
           "  ReDim g(3)\n  g(2) = 1\n  Grow g(2)\n  F = UBound(g) & \"/\" & g(2)\nEnd Function"
        << "F()"
        << "!10";
    // After Bump returns the lock is gone: ReDim Preserve g(5) works, and g(0) keeps the 1 it got
    // from Empty + 1.
    QTest::newRow("array is unlocked after the call")
        << bump + "Dim g()\nFunction F()\n  ReDim g(1)\n  Bump g(0)\n  ReDim Preserve g(5)\n"
                  "  F = UBound(g) & \"/\" & g(0)\nEnd Function"
        << "F()"
        << "5/1";
    QTest::newRow("function with ByRef default")
        << "Sub Twice(x)\n  x = x * 2\nEnd Sub\nFunction F(n)\n  Dim v: v = n\n  Twice v\n  F = "
           "v\nEnd Function"
        << "F(4)"
        << "8";
    // ByVal hands Twice a copy, so v stays 4.
    QTest::newRow("ByVal leaves the caller's variable")
        << "Sub Twice(ByVal x)\n  x = x * 2\nEnd Sub\nFunction F(n)\n  Dim v: v = n\n  Call "
           "Twice(v)\n  F = v\nEnd Function"
        << "F(4)"
        << "4";
    // i takes 10, 7 and 4; at 4 the test i < 5 leaves the loop, giving "1074".
    QTest::newRow("For with Step and Exit For")
        << "Function F()\n  Dim i, s\n  For i = 10 To 1 Step -3\n    s = s & i\n    If i < 5 Then "
           "Exit For\n  Next\n  F = s\nEnd Function"
        << "F()"
        << "1074";
    QTest::newRow("For Each over an array")
        << "Function F()\n  Dim x, s\n  For Each x In Array(\"a\", \"b\")\n    s = s & x\n  Next\n "
           " F = s\nEnd Function"
        << "F()"
        << "ab";
    // Do Until stops at 3, then the While loop raises i on to 5.
    QTest::newRow("Do Until and While Wend")
        << "Function F()\n  Dim i: i = 0\n  Do Until i >= 3\n    i = i + 1\n  Loop\n  While i < "
           "5\n    i = i + 1\n  Wend\n  F = i\nEnd Function"
        << "F()"
        << "5";
    // The body runs once before the test, so i becomes 11 even though 10 < 5 is false.
    QTest::newRow("Do Loop While tests at the end")
        << "Function F()\n  Dim i: i = 10\n  Do\n    i = i + 1\n  Loop While i < 5\n  F = i\nEnd "
           "Function"
        << "F()"
        << "11";
    QTest::newRow("Select Case with a list and Else")
        << "Function F(x)\n  Select Case x\n    Case 1, 2\n      F = \"low\"\n    Case Else\n      "
           "F = \"high\"\n  End Select\nEnd Function"
        << "F(2) & F(9)"
        << "lowhigh";
    QTest::newRow("If ElseIf Else block")
        << "Function F(x)\n  If x = 1 Then\n    F = \"one\"\n  ElseIf x = 2 Then\n    F = "
           "\"two\"\n  Else\n    F = \"many\"\n  End If\nEnd Function"
        << "F(1) & F(2) & F(3)"
        << "onetwomany";
    QTest::newRow("one-line If with Else")
        << "Function F(x)\n  If x Then F = \"y\" Else F = \"n\"\nEnd Function"
        << "F(True) & F(False)"
        << "yn";
    QTest::newRow("ReDim Preserve keeps elements")
        << "Function F()\n  Dim a()\n  ReDim a(1)\n  a(0) = \"x\"\n  ReDim Preserve a(3)\n  a(3) = "
           "\"y\"\n  F = a(0) & UBound(a) & a(3)\nEnd Function"
        << "F()"
        << "x3y";
    // Top-level statements run during AddCode, so counter is already 5 when Eval reads it.
    QTest::newRow("Const and globals") << "Const Prefix = \"p_\"\nDim counter\ncounter = 5"
                                       << "Prefix & counter"
                                       << "p_5";
    // The error is recorded instead of raised: 1 / 0 leaves Err.Number at 11.
    QTest::newRow("On Error Resume Next sets Err") << "Function F()\n  On Error Resume Next\n  Dim "
                                                      "x: x = 1 / 0\n  F = Err.Number\nEnd Function"
                                                   << "F()"
                                                   << "11";
    QTest::newRow("line continuation") << "Function F()\n  F = \"a\" & _\n      \"b\"\nEnd Function"
                                       << "F()"
                                       << "ab";
    QTest::newRow("RegExp replace with a group")
        << "Function F(s)\n  Dim re: Set re = New RegExp\n  re.Pattern = \"(\\d+)\"\n  re.Global = "
           "True\n  F = re.Replace(s, \"<$1>\")\nEnd Function"
        << "F(\"a1b22\")"
        << "a<1>b<22>";
    // Endless recursion is stopped and reported as error 28.
    QTest::newRow("recursion without end is out of stack space")
        << "Function R(n)\n  R = R(n + 1)\nEnd Function"
        << "R(0)"
        << "!28";
    QTest::newRow("Option Explicit refuses an undeclared variable")
        << "Option Explicit\nFunction F()\n  y = 1\n  F = y\nEnd Function"
        << "F()"
        << "!500";
    // s keeps doubling until a size limit ends it with error 7.
    QTest::newRow("string doubled without end runs out of memory")
        << "Function F()\n  Dim s: s = \"ab\"\n  Do\n    s = s & s\n  Loop\nEnd Function"
        << "F()"
        << "!7";
    // Dim a(2) has indexes 0 to 2, so a(3) gives error 9.
    QTest::newRow("subscript out of range") << "Function F()\n  Dim a(2)\n  F = a(3)\nEnd Function"
                                            << "F()"
                                            << "!9";
    // F takes two arguments but gets one, which is error 450.
    QTest::newRow("wrong number of arguments") << "Function F(a, b)\n  F = a\nEnd Function"
                                               << "F(1)"
                                               << "!450";
}

void tst_VBScript::script()
{
    QFETCH(QString, code);
    QFETCH(QString, expression);
    QFETCH(QString, value);
    CScriptObject script;
    script.SetLanguage(QStringLiteral("VBScript"));
    // A failed AddCode ends the row before Eval is reached.
    const Result<void, ScriptError> added = script.AddCode(code, QStringLiteral("Script.vbs"));
    QVERIFY2(added.has_value(), qPrintable(added ? QString() : added.error().toString()));
    const Result<QString, ScriptError> r = script.Eval(expression);
    // Unlike eval(), any value starting with "!" is an error row here.
    if (value.startsWith(u'!')) {
        QVERIFY2(!r, qPrintable(r ? *r : QString()));
        QCOMPARE(r.error().number, value.mid(1).toInt());
    } else {
        QVERIFY2(r.has_value(), qPrintable(r ? QString() : r.error().toString()));
        QCOMPARE(*r, value);
    }
}

void tst_VBScript::compileError_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::newRow("unterminated string") << "x = 1\ny = \"abc\n"
                                         << 2 << 5 << "Unterminated string constant";
    QTest::newRow("missing End If") << "If x Then\n  y = 1\n" << 3 << 1 << "Syntax error";
    // The text checks only that the message names the keyword in quotes.
    QTest::newRow("Class is not supported") << "Class C\nEnd Class" << 1 << 1 << "'Class'";
    QTest::newRow("With is not supported") << "With x\nEnd With" << 1 << 1 << "'With'";
    QTest::newRow("Execute is not supported") << "Execute \"x\"" << 1 << 1 << "'Execute'";
    // "Set f = " is eight characters, so GetRef starts at column 9.
    QTest::newRow("GetRef is not supported") << "Set f = GetRef(\"g\")" << 1 << 9 << "'GetRef'";
    // 500 nested parentheses exceed the parser's depth limit; the column of 0 means the column is
    // not checked.
    QTest::newRow("nesting beyond the limit")
        << QStringLiteral("x = ") + QString(500, u'(') + u'1' + QString(500, u')') << 1 << 0
        << "Out of stack space";
}

void tst_VBScript::compileError()
{
    QFETCH(QString, code);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QString, text);
    CScriptObject script;
    script.SetLanguage(QStringLiteral("VBScript"));
    const Result<void, ScriptError> r = script.AddCode(code, QStringLiteral("Script.vbs"));
    QVERIFY(!r);
    QVERIFY2(r.error().text.contains(text), qPrintable(r.error().toString()));
    QCOMPARE(r.error().line, line);
    // A column of 0 skips the column check.
    if (column)
        QCOMPARE(r.error().column, column);
}

void tst_VBScript::runawayLoopEndsAtTimeLimit()
{
    CScriptObject script;
    script.SetLanguage(QStringLiteral("VBScript"));
    // The limit is in milliseconds, as the expected message shows.
    script.setTimeLimit(50);
    QVERIFY(script
                .AddCode(QStringLiteral("Function F()\n  Do\n  Loop\nEnd Function"),
                         QStringLiteral("Script.vbs"))
                .has_value());
    // The empty Do loop never ends on its own, so only the time limit can stop it.
    const Result<QString, ScriptError> r = script.Eval(QStringLiteral("F()"));
    QVERIFY(!r);
    QVERIFY(r.error().outOfTime);
    QCOMPARE(r.error().text, QStringLiteral("time limit of 50 ms"));
    // The same object still accepts AddCode after a timeout, and top-level code run during AddCode
    // is held to the same limit.
    const Result<void, ScriptError> load =
        script.AddCode(QStringLiteral("While True\nWend"), QStringLiteral("Script2.vbs"));
    QVERIFY(!load);
    QVERIFY(load.error().outOfTime);
}

void tst_VBScript::errorNamesLineAndColumn()
{
    CScriptObject script;
    script.SetLanguage(QStringLiteral("VBScript"));
    QVERIFY(script
                .AddCode(QStringLiteral("Function F()\n  Dim x\n  x = 1 / 0\nEnd Function"),
                         QStringLiteral("/s/Script.vbs"))
                .has_value());
    const Result<QString, ScriptError> r = script.Eval(QStringLiteral("F()"));
    QVERIFY(!r);
    QCOMPARE(r.error().number, 11);
    QCOMPARE(r.error().source, QStringLiteral("/s/Script.vbs")); // where the procedure is
    QCOMPARE(r.error().line, 3);
    QCOMPARE(r.error().column, 9);
}

void tst_VBScript::procedureDefinedAgainReplacesEarlier()
{
    CScriptObject script;
    script.SetLanguage(QStringLiteral("VBScript"));
    QVERIFY(script
                .AddCode(QStringLiteral("Function F()\n F = 1\nEnd Function\nSub G()\nEnd Sub"),
                         QStringLiteral("Script.Preset.vbs"))
                .has_value());
    // The second file defines f, which matches F without regard to case and replaces it.
    QVERIFY(script
                .AddCode(QStringLiteral("Function f()\n f = 2\nEnd Function"),
                         QStringLiteral("Script.vbs"))
                .has_value());
    // F() now runs the newer body and returns 2.
    QCOMPARE(*script.Eval(QStringLiteral("F()")), QStringLiteral("2"));
    // The list keeps one entry for the procedure, spelled f as in the newer file, and G from the
    // first file stays.
    QCOMPARE(script.GetProcedures(), (QStringList{QStringLiteral("f"), QStringLiteral("G")}));
}

QTEST_GUILESS_MAIN(tst_VBScript)
#include "tst_vbscript.moc"
