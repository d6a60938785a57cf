/*
 * Adapts VBScript::Interpreter to the ScriptEngine interface: adding code and listing procedures
 * pass straight through, while eval first evaluates to a Value and then converts it with toName,
 * returning the error of whichever step fails.
 */
#pragma once

#include "script/scriptengine.h"
#include "script/vbscript/vbinterpreter.h"

/// VBScript through our interpreter.
class VbEngine final : public ScriptEngine
{
public:
    Result<void, ScriptError> addCode(const QString &source, const QString &code,
                                      const ScriptBudget &budget) override
    {
        return m_interpreter.addCode(source, code, budget);
    }
    Result<QString, ScriptError> eval(const QString &expression,
                                      const ScriptBudget &budget) override
    {
        const Result<VBScript::Value, ScriptError> v = m_interpreter.evaluate(expression, budget);
        if (!v)
            return v.error();
        return m_interpreter.toName(*v);
    }
    QStringList procedures() const override { return m_interpreter.procedures(); }

private:
    VBScript::Interpreter m_interpreter;
};
