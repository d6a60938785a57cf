// Microseconds per script evaluation, as the preview calls them: the same text again, a new
// text per row (file names pasted into the expression), a user function, and Lexal's sprintf
// beside a built-in function of the same shape. Median of 7 runs of N evaluations each, in CPU
// time of the evaluating thread, which other processes on a busy machine disturb less than
// the wall clock.
#include "lexal/lexal.h"
#include "script/classregistry.h"
#include "script/scriptobject.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

// Runs the n evaluations 7 times, each timed in CPU time of the calling thread, turns each run
// into microseconds per call (ns / 1000 / n) and returns the middle of the 7 sorted values. n is
// at least 1, as main guarantees.
double medianMicroseconds(int n, const std::function<void(int)> &evaluate)
{
    std::vector<double> runs;
    for (int r = 0; r < 7; ++r) {
        timespec start{}, end{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        for (int i = 0; i < n; ++i)
            evaluate(i);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        // Combines seconds and nanoseconds; the nanosecond difference can be negative. For
        // example, from 1 s + 200000000 ns to 2 s + 100000000 ns gives 1e9 − 1e8 = 9e8 ns.
        const double ns =
            double(end.tv_sec - start.tv_sec) * 1e9 + double(end.tv_nsec - start.tv_nsec);
        runs.push_back(ns / 1000.0 / n);
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

// One measured case: its printed label, and a function that builds the expression for evaluation
// i. The lambdas in the tables capture nothing, so they convert to this plain function pointer.
struct Case
{
    const char *what;
    QString (*expression)(int);
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Clamps the count to at least 1, so "0" or a non-numeric argument still gives one evaluation
    // per run, and medianMicroseconds never divides by zero.
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 2000;
    QTemporaryDir home;
    qputenv("VEXMOOR_HOME", home.path().toUtf8());
    // Looks for the library in ../lib relative to the executable's own folder, not the working
    // directory.
    QLibrary lexal(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/liblexal.so"));
    auto registerServer =
        reinterpret_cast<int32_t (*)(const char *)>(lexal.resolve("DllRegisterServer"));
    // Fails both when the symbol cannot be resolved and when the registration function returns a
    // nonzero value.
    if (!registerServer || registerServer(QFile::encodeName(ClassRegistry::path()).constData())) {
        std::fprintf(stderr, "bench_script: cannot register liblexal.so\n");
        return 1;
    }

    // Both tables keep the same five cases in the same order. Every case except "constant" pastes
    // i into the text, so each evaluation sees a new expression.
    const Case vb[] = {
        {"constant", [](int) { return QStringLiteral("UCase(\"abc.txt\")"); }},
        {"distinct texts",
         [](int i) { return QStringLiteral("UCase(\"file%1.txt\") & \"_\"").arg(i); }},
        {"user function", [](int i) { return QStringLiteral("F(\"name%1\")").arg(i); }},
        {"built-in (Replace)",
         [](int i) { return QStringLiteral("Replace(\"name%1\", \"a\", \"b\")").arg(i); }},
        {"Lexal.sprintf",
         [](int i) { return QStringLiteral("L.sprintf(\"%s_%03d\", \"name%1\", 7)").arg(i); }},
    };
    const Case js[] = {
        {"constant", [](int) { return QStringLiteral("'abc.txt'.toUpperCase()"); }},
        {"distinct texts",
         [](int i) { return QStringLiteral("'file%1.txt'.toUpperCase() + '_'").arg(i); }},
        {"user function", [](int i) { return QStringLiteral("F('name%1')").arg(i); }},
        {"built-in (replace)",
         [](int i) { return QStringLiteral("'name%1'.replace('a', 'b')").arg(i); }},
        {"Lexal.sprintf",
         [](int i) { return QStringLiteral("L.sprintf('%s_%03d', 'name%1', 7)").arg(i); }},
    };
    // code is loaded once per language before its cases run; it defines F and the object L that
    // the "user function" and "Lexal.sprintf" cases call.
    struct Language
    {
        const char *name;
        const char *code;
        const Case *cases;
    };
    const Language languages[] = {
        {"VBScript",
         "Function F(s)\n  F = UCase(s) & \"_\"\nEnd Function\n"
         "Dim L\nSet L = CreateObject(\"Lexal.Wrapper\")\n",
         vb},
        {"JScript",
         "function F(s) { return s.toUpperCase() + '_'; }\n"
         "var L = new ActiveXObject('Lexal.Wrapper');\n",
         js},
    };
    std::printf("language\tcase\tus per call (median of 7 x %d)\n", n);
    for (const Language &l : languages) {
        // A fresh script object per language, so the code of one language never reaches the other.
        CScriptObject script;
        script.SetLanguage(QString::fromLatin1(l.name));
        if (!script.AddCode(QString::fromLatin1(l.code), QStringLiteral("bench"))) {
            std::fprintf(stderr, "bench_script: the %s code does not load\n", l.name);
            return 1;
        }
        // The bound of 5 matches the length of both the vb and js tables.
        for (int c = 0; c < 5; ++c) {
            const Case &k = l.cases[c];
            bool failed = false;
            // Building the expression with k.expression(i) happens inside the timed loop, so its
            // cost is part of each figure. failed stays set if any Eval in any of the 7 runs
            // returns false.
            const double us = medianMicroseconds(n, [&](int i) {
                if (!script.Eval(k.expression(i)))
                    failed = true;
            });
            std::printf("%s\t%s\t%.2f%s\n", l.name, k.what, us, failed ? " (errors!)" : "");
        }
    }
    return 0;
}
