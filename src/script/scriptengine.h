#pragma once

#include "core/result.h"
#include "script/scriptbudget.h"
#include "script/scripterror.h"

#include <QString>
#include <QStringList>

#include <memory>

/// One language engine, used on the thread that made it only.
class ScriptEngine
{
public:
    virtual ~ScriptEngine() = default;

    /// Compiles and runs a whole script text; source names it in errors.
    virtual Result<void, ScriptError> addCode(const QString &source, const QString &code,
                                              const ScriptBudget &budget) = 0;
    /// Evaluates an expression and converts its value by the result rules: strings, numbers and
    /// booleans as the language prints them, empty values as "".
    virtual Result<QString, ScriptError> eval(const QString &expression,
                                              const ScriptBudget &budget) = 0;
    /// The procedures the added code defines, in the order they were defined.
    virtual QStringList procedures() const = 0;

    /// An engine for a language name ("VBScript", "JScript", without case); nullptr for others.
    static std::unique_ptr<ScriptEngine> create(const QString &language);
    /// Whether create knows the language.
    static bool isKnownLanguage(const QString &language);
};
