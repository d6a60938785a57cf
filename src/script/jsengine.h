#pragma once

#include "script/scriptengine.h"

#include <QHash>
#include <QJSEngine>
#include <QSet>

#include <functional>

/// JScript on QJSEngine: ECMAScript without extensions (no console, print, gc, Qt or modules)
/// and with `ActiveXObject` for the classes of the class registry only.
class JsEngine final : public ScriptEngine
{
public:
    JsEngine();
    ~JsEngine() override;

    Result<void, ScriptError> addCode(const QString &source, const QString &code,
                                      const ScriptBudget &budget) override;
    Result<QString, ScriptError> eval(const QString &expression,
                                      const ScriptBudget &budget) override;
    QStringList procedures() const override { return m_procedures; }

private:
    /// Runs program under budget; the value, or the error with source and position.
    Result<QJSValue, ScriptError> run(const QString &program, const QString &source,
                                      const ScriptBudget &budget);
    /// Runs body under budget: its value, or the error it threw or the budget's end.
    Result<QJSValue, ScriptError> guarded(const QString &source, const ScriptBudget &budget,
                                          const std::function<QJSValue()> &body,
                                          const std::function<bool(const QJSValue &)> &threw);
    void collectProcedures();

    /// An expression compiled once per shape: a function of its lifted string literals.
    struct Compiled
    {
        QJSValue function;
        QJSValue holder; ///< {thrown, error} of the last call
    };
    /// The expression with its string literals replaced by parameters, when that cannot change
    /// its meaning (no escapes, comments, regular expressions or templates; brackets balanced).
    static bool liftLiterals(const QString &expression, QString &shape, QStringList &literals);
    /// The compiled function for shape, or nullptr when it does not compile as an expression.
    const Compiled *compiled(const QString &shape, int literalCount, const ScriptBudget &budget);
    static constexpr qsizetype kMaxCompiled = 1024;
    QHash<QString, Compiled> m_compiled;

    QJSEngine m_engine;
    QSet<QString> m_builtins; ///< global names before any code was added
    QStringList m_procedures;
};
