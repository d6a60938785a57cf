#pragma once

#include "core/result.h"
#include "script/scriptbudget.h"
#include "script/scripterror.h"
#include "script/vbscript/vbsyntax.h"

#include <QHash>

#include <chrono>
#include <memory>

namespace VBScript {

/// Our VBScript: runs added code and evaluates expressions, counting steps against a budget.
class Interpreter
{
public:
    /// The longest string a script may build (error 7 beyond it).
    static constexpr qsizetype kMaxString = qsizetype(16) << 20;
    /// The deepest call nesting (error 28 beyond it).
    static constexpr int kMaxDepth = 400;

    Interpreter();
    ~Interpreter();

    Result<void, ScriptError> addCode(const QString &source, const QString &code,
                                      const ScriptBudget &budget);
    Result<Value, ScriptError> evaluate(const QString &expression, const ScriptBudget &budget);
    /// The procedures in the order they were first defined.
    QStringList procedures() const;

    /// CStr as the result rule wants it ("" for Empty and Null); error 13 for arrays, objects.
    Result<QString, ScriptError> toName(const Value &v);

    struct Frame;
    struct Failure;

private:
    friend class Runner;
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace VBScript
