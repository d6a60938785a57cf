// The VBScript parser and interpreter on any text: the first line is evaluated as an
// expression after the rest was added as a script. Every outcome is a value or an error with
// a place inside the text; nothing may crash or run past its small budget.
#include "script/vbscript/vbinterpreter.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <cstdlib>

namespace {
void checkPlace(const ScriptError &e, const QString &expression, const QString &code)
{
    const QString &text = e.source == u"fuzz.vbs" ? code : expression;
    if (e.line < 0 || e.column < 0 || e.line > text.count(u'\n') + 2)
        std::abort();
    if (e.text.isEmpty())
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text =
        QString::fromUtf8(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const qsizetype cut = text.indexOf(u'\n');
    const QString expression = cut < 0 ? text : text.left(cut);
    const QString code = cut < 0 ? QString() : text.mid(cut + 1);
    VBScript::Interpreter interpreter;
    const ScriptBudget budget{50, nullptr};
    const auto start = std::chrono::steady_clock::now();
    const Result<void, ScriptError> added =
        interpreter.addCode(QStringLiteral("fuzz.vbs"), code, budget);
    if (!added)
        checkPlace(added.error(), expression, code);
    const Result<VBScript::Value, ScriptError> value = interpreter.evaluate(expression, budget);
    if (!value) {
        checkPlace(value.error(), expression, code);
    } else {
        const Result<QString, ScriptError> name = interpreter.toName(*value);
        if (!name)
            checkPlace(name.error(), expression, code);
    }
    // Both runs together stay near their budgets (generous for sanitizer builds).
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20))
        std::abort();
    return 0;
}
