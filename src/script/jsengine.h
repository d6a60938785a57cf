#pragma once

#include "script/scriptengine.h"

#include <QJSEngine>
#include <QSet>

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
    void collectProcedures();

    QJSEngine m_engine;
    QSet<QString> m_builtins; ///< global names before any code was added
    QStringList m_procedures;
};
