/*
 * Drives the script step of a rename page through a minimal page whose rule is one fixed
 * expression, checking the new names it gives, which rows fail and why, and how load errors in the
 * user script and its preset are reported. Each test starts in a fresh temporary home, writes the
 * user script (Script.js or Script.vbs) and sometimes a preset into its config folder, fills the
 * page with names, turns the script step on through settings or setters, and reads names and
 * errors back. All but one test keep the preview synchronous; one switches to a background pass to
 * check it alongside evaluation on the owner thread.
 */
#include "core/folders.h"
#include "engine/renamebase.h"
#include "script/scriptobject.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

/// A page whose rule is a fixed expression.
class ScriptPage : public CRenameBase
{
public:
    ScriptPage()
        : CRenameBase(QStringLiteral("Rename"))
    {
        // Kept on so names can be read right after RefreshPreview; the background test turns it
        // off and has to call waitForIdle instead.
        setSynchronous(true);
        setTargetMode(TargetMode::File);
    }
    QString rule;
    QString GetHintText() override { return {}; }
    void ApplyPreset(int, const QString &, const QString &, const QString &, bool) override {}
    // The same expression serves every row; the per-row values come from the metas it holds.
    QString ApplyRule(const CRenameItem *) override { return rule; }
    QString NewNameExpression() const override { return rule; }
    void add(const QString &name)
    {
        // Every item is added as a file under /data; only the name differs between calls.
        AddItem(TargetMode::File, nullptr, QStringLiteral("/data"), QString(), name, false, 0,
                FileTime(), FileTime());
    }
};

void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Truncate, so a script written twice in one test, as in editedScriptReplacesTheLoadedOne,
    // holds only the second text.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

class tst_ScriptStep : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void newNames_data();
    void newNames();
    void userScriptThatDoesNotLoadNeverGivesTheExpressionAsNames();
    void presetThatDoesNotLoadIsReported();
    void rowsAfterATimeoutAreNotEvaluated();
    void editedScriptReplacesTheLoadedOne();
    void previewThreadEvaluatesBesideOwnerThread();
    void shippedScriptsLoadClean_data();
    void shippedScriptsLoadClean();

private:
    // Replaced in init before each test, which deletes the previous folder, so no script from one
    // test is seen by another.
    std::unique_ptr<QTemporaryDir> m_home;
};

void tst_ScriptStep::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    // configFolder is read after this call, so every script a test writes lands under this
    // temporary home.
    Folders::setHome(m_home->path());
}

void tst_ScriptStep::newNames_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("newNames");
    QTest::addColumn<int>("failedRows");
    const QStringList two{QStringLiteral("a.txt"), QStringLiteral("b.txt")};
    QTest::newRow("metas and numbering are replaced inside the quotes first")
        << "JScript"
        << ""
        << "'\\t' + '_' + '?"
           "?' + '\\e'"
        << two << QStringList{QStringLiteral("a_01.txt"), QStringLiteral("b_02.txt")} << 0;
    QTest::newRow("user function")
        << "JScript"
        << "function up(s) { return s.toUpperCase(); }"
        << "up('\\t') + '\\e'" << two
        << QStringList{QStringLiteral("A.txt"), QStringLiteral("B.txt")} << 0;
    // The rule is cut off, so every row fails and keeps its name: two failures.
    QTest::newRow("invalid expression keeps every name") << "JScript"
                                                         << ""
                                                         << "'\\t' +" << two << two << 2;
    // it's.txt puts a quote inside the quoted '\t' and breaks the syntax for that row only; b.txt
    // gives 'b'.toUpperCase(), and with no \e the extension is dropped, so B.
    QTest::newRow("a name with a quote fails only its own row")
        << "JScript"
        << ""
        << "'\\t'.toUpperCase()" << QStringList{QStringLiteral("it's.txt"), QStringLiteral("b.txt")}
        << QStringList{QStringLiteral("it's.txt"), QStringLiteral("B")} << 1;
    // An empty result is not an error: the row keeps its name and counts no failure.
    QTest::newRow("empty value keeps the name") << "JScript"
                                                << ""
                                                << "''" << two << two << 0;
    // f throws for a, so that row keeps a.txt and fails; b returns b and gets .txt back, which
    // equals its old name.
    QTest::newRow("a runtime error in one row only")
        << "JScript"
        << "function f(s) { if (s == 'a') throw new Error('no'); return s; }"
        << "f('\\t') + '\\e'" << two
        << QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")} << 1;
    QTest::newRow("VBScript: metas and numbering inside the quotes")
        << "VBScript"
        << ""
        << "\"\\t\" & \"_\" & \"?"
           "?\" & \"\\e\""
        << two << QStringList{QStringLiteral("a_01.txt"), QStringLiteral("b_02.txt")} << 0;
    QTest::newRow("VBScript: user function")
        << "VBScript"
        << "Function Up(s)\n  Up = UCase(s)\nEnd Function"
        << "Up(\"\\t\") & \"\\e\"" << two
        << QStringList{QStringLiteral("A.txt"), QStringLiteral("B.txt")} << 0;
    // The VBScript form of the quote case: the double quote in the name closes the string early.
    QTest::newRow("VBScript: a name with a quote fails only its own row")
        << "VBScript"
        << ""
        << "UCase(\"\\t\")" << QStringList{QStringLiteral("say\"hi.txt"), QStringLiteral("b.txt")}
        << QStringList{QStringLiteral("say\"hi.txt"), QStringLiteral("B")} << 1;
}

void tst_ScriptStep::newNames()
{
    QFETCH(QString, language);
    QFETCH(QString, script);
    QFETCH(QString, rule);
    QFETCH(QStringList, names);
    QFETCH(QStringList, newNames);
    QFETCH(int, failedRows);
    // Each row writes its script, possibly empty, as the user script for its language before the
    // page reads it.
    write(Folders::configFolder() + QStringLiteral("/Script") +
              (language == u"JScript" ? QStringLiteral(".js") : QStringLiteral(".vbs")),
          script.toUtf8());
    ScriptPage page;
    for (const QString &n : names)
        page.add(n);
    page.rule = rule;
    CRenameBase::Settings s = page.settings();
    s.numberingBase = 1;
    s.scriptLanguage = language;
    s.useScript = true;
    page.setSettings(s);
    // Settings alone must switch the step on; the checks below assume it ran.
    QVERIFY(page.scriptStepOn());
    page.RefreshPreview();
    int failed = 0;
    for (int r = 0; r < page.rowCount(); ++r) {
        QCOMPARE(page.newName(r), newNames[r]);
        // A row counts as failed when its item carries a script error; the page's problems list
        // must hold one entry per such row.
        failed += page.item(r)->scriptError().isEmpty() ? 0 : 1;
    }
    QCOMPARE(failed, failedRows);
    QCOMPARE(page.problems().size(), failedRows);
}

void tst_ScriptStep::userScriptThatDoesNotLoadNeverGivesTheExpressionAsNames()
{
    // The first line is a syntax error, so the user script does not load.
    write(Folders::configFolder() + QStringLiteral("/Script.js"), "var x = ;\nvar y = 1;\n");
    ScriptPage page;
    page.add(QStringLiteral("a.txt"));
    page.rule = QStringLiteral("'\\t'.toUpperCase()");
    page.SetScriptLanguage(QStringLiteral("JScript"));
    page.SetUseScript(true);
    // Without a loaded user script the step stays off, and the row keeps a.txt instead of taking
    // the rule text as its name.
    QVERIFY(!page.scriptStepOn());
    QCOMPARE(page.scriptLoadErrors().size(), 1);
    const ScriptError e = page.scriptLoadErrors().first();
    QVERIFY(e.source.endsWith(QStringLiteral("/Script.js")));
    QCOMPARE(e.line, 1);
    QCOMPARE(page.newName(0), QStringLiteral("a.txt"));
    // The row's error points at the file and line that failed to load.
    QVERIFY(page.item(0)->scriptError().contains(QStringLiteral("Script.js:1")));
}

void tst_ScriptStep::presetThatDoesNotLoadIsReported()
{
    write(Folders::configFolder() + QStringLiteral("/Script.Preset.js"), "\n}");
    ScriptPage page;
    page.add(QStringLiteral("a.txt"));
    page.rule = QStringLiteral("'\\t'.toUpperCase()");
    page.SetScriptLanguage(QStringLiteral("JScript"));
    page.SetUseScript(true);
    QVERIFY(page.scriptStepOn()); // the user script decides on the step
    QCOMPARE(page.scriptLoadErrors().size(), 1);
    QVERIFY(page.scriptLoadErrors().first().toString().contains(QStringLiteral("Preset.js:2")));
    // No Script.js was written in this home, yet the rule still runs: a gives A.
    QCOMPARE(page.newName(0), QStringLiteral("A"));
}

void tst_ScriptStep::rowsAfterATimeoutAreNotEvaluated()
{
    // f loops forever only for b; the other names come back in upper case.
    write(Folders::configFolder() + QStringLiteral("/Script.js"),
          "function f(s) { if (s == 'b') for (;;) {} return s.toUpperCase(); }");
    ScriptPage page;
    for (const char *n : {"a", "b", "c"})
        page.add(QString::fromLatin1(n));
    page.rule = QStringLiteral("f('\\t')");
    CRenameBase::Settings s = page.settings();
    s.scriptLanguage = QStringLiteral("JScript");
    s.useScript = true;
    // Milliseconds, as the expected error text shows.
    s.scriptTimeLimit = 50;
    page.setSettings(s);
    page.RefreshPreview();
    QCOMPARE(page.newName(0), QStringLiteral("A"));
    // b hits the limit and keeps its name.
    QCOMPARE(page.newName(1), QStringLiteral("b"));
    QVERIFY(page.item(1)->scriptError().contains(QStringLiteral("time limit of 50 ms")));
    // After the timeout, later rows are not run at all: c keeps its name and is marked not
    // evaluated.
    QCOMPARE(page.newName(2), QStringLiteral("c"));
    QVERIFY(page.item(2)->scriptError().contains(QStringLiteral("not evaluated")));
}

void tst_ScriptStep::editedScriptReplacesTheLoadedOne()
{
    const QString path = Folders::configFolder() + QStringLiteral("/Script.js");
    write(path, "function gone() { return 'x'; }\nfunction kept() { return 'k'; }");
    ScriptPage page;
    page.add(QStringLiteral("a"));
    page.rule = QStringLiteral("gone()");
    page.SetScriptLanguage(QStringLiteral("JScript"));
    page.SetUseScript(true);
    // The first load defines gone, so the rule gives x.
    QCOMPARE(page.newName(0), QStringLiteral("x"));
    write(path, "function kept() { return 'k2'; }");
    page.SetUseScript(true); // what the editor's change does
    // The reload must replace the engine's functions, not add to them, so gone is absent
    // afterwards.
    const QStringList procedures = page.scriptObject()->GetProcedures();
    QVERIFY(procedures.contains(QStringLiteral("kept")));
    QVERIFY(!procedures.contains(QStringLiteral("gone")));
    // Calling the dropped function now fails with a ReferenceError and the row keeps a.
    QCOMPARE(page.newName(0), QStringLiteral("a"));
    QVERIFY(page.item(0)->scriptError().contains(QStringLiteral("ReferenceError")));
}

void tst_ScriptStep::previewThreadEvaluatesBesideOwnerThread()
{
    write(Folders::configFolder() + QStringLiteral("/Script.js"),
          "function f(s) { return s + '!'; }");
    ScriptPage page;
    // Many rows give the background pass work to do while the owner thread asks for a row.
    for (int i = 0; i < 3000; ++i)
        page.add(QStringLiteral("n%1").arg(i));
    page.rule = QStringLiteral("f('\\t')");
    CRenameBase::Settings s = page.settings();
    s.scriptLanguage = QStringLiteral("JScript");
    s.useScript = true;
    page.setSettings(s);
    // Turned off here only, so the check below may run while the pass is still going.
    page.setSynchronous(false);
    page.RefreshPreview(); // a pass on its own thread
    // The owner thread computes rows meanwhile through its own engine.
    QCOMPARE(page.displayNewName(2999).isEmpty(), false);
    // Names are read only after the pass ends; every 499th row, from 0 to 2994, must be its name
    // plus an exclamation mark.
    page.waitForIdle();
    for (int r = 0; r < page.rowCount(); r += 499)
        QCOMPARE(page.newName(r), QStringLiteral("n%1!").arg(r));
}

void tst_ScriptStep::shippedScriptsLoadClean_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("value");
    // ProperCase gives The Big Day, PadNumber(7, 3) gives 007 and Squeeze turns a  _b into a_b,
    // joined as the value below.
    QTest::newRow("VBScript presets") << "VBScript"
                                      << "ProperCase(\"the big day\") & PadNumber(7, 3) & "
                                         "Squeeze(\"a  _b\", \"_\")"
                                      << "The Big Day007a_b";
    QTest::newRow("JScript presets") << "JScript"
                                     << "ProperCase('the big day') + PadNumber(7, 3) + "
                                        "Squeeze('a  _b', '_')"
                                     << "The Big Day007a_b";
}

void tst_ScriptStep::shippedScriptsLoadClean()
{
    QFETCH(QString, language);
    QFETCH(QString, expression);
    QFETCH(QString, value);
    ScriptPage page;
    CRenameBase::Settings s = page.settings();
    s.scriptLanguage = language;
    s.useScript = true;
    page.setSettings(s);
    const QString ext = language == u"JScript" ? QStringLiteral(".js") : QStringLiteral(".vbs");
    const QString data = QStringLiteral(VEXMOOR_SOURCE_DIR "/data/");
    // The user script is the shipped one, read from the source tree instead of the config folder.
    page.setScriptFile(data + QStringLiteral("Script") + ext);
    // The shipped preset, as the data folder of this source tree holds it.
    write(Folders::configFolder() + QStringLiteral("/Script.Preset") + ext, [&] {
        QFile f(data + QStringLiteral("Script.Preset") + ext);
        // A missing shipped preset writes an empty file instead of stopping here.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }());
    // With strict loading on, both shipped scripts must still load without a single error.
    page.setScriptLoadStrict(true);
    QVERIFY(page.scriptStepOn());
    QVERIFY(page.scriptLoadErrors().isEmpty());
    // EvalScript runs the expression on its own, without any row.
    const Result<QString, ScriptError> r = page.EvalScript(expression);
    QVERIFY2(r.has_value(), qPrintable(r ? QString() : r.error().toString()));
    QCOMPARE(*r, value);
}

QTEST_GUILESS_MAIN(tst_ScriptStep)
#include "tst_scriptstep.moc"
