#pragma once

#include "script/vbscript/vbvalue.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace VBScript {

/// Operators, also of unary expressions (Neg, Not).
enum class Op {
    Pow,
    Neg,
    Mul,
    Div,
    IntDiv,
    Mod,
    Add,
    Sub,
    Cat,
    Eq,
    Ne,
    Lt,
    Gt,
    Le,
    Ge,
    Is,
    Not,
    And,
    Or,
    Xor,
    Eqv,
    Imp
};

struct Expr
{
    enum Kind { Literal, Name, Member, Unary, Binary, New };
    Kind kind = Literal;
    int line = 0, column = 0;
    Value literal;
    QString name;    ///< lower case: the variable, function or member
    QString display; ///< as written
    Op op = Op::Add;
    std::unique_ptr<Expr> left, right; ///< operands; left is the object of a Member
    std::vector<std::unique_ptr<Expr>> args;
    bool hasArgs = false;       ///< written with "(...)"
    bool parenthesized = false; ///< written in "( )" itself: an argument passed by value
};
using ExprPtr = std::unique_ptr<Expr>;

struct Stmt;
using Block = std::vector<std::unique_ptr<Stmt>>;

struct Stmt
{
    enum Kind {
        Dim,
        ReDim,
        Const,
        Erase,
        Assign,
        Set,
        Call,
        If,
        Select,
        For,
        ForEach,
        Do,
        While,
        Exit,
        OnErrorResumeNext,
        OnErrorGoto0
    };
    struct Declared
    {
        QString name;
        std::vector<ExprPtr> bounds;
        bool isArray = false;
        ExprPtr value; ///< Const
    };
    struct Branch
    {
        std::vector<ExprPtr> tests; ///< If: one condition; Case: the values; empty: Else
        Block body;
    };
    Kind kind = Call;
    int line = 0, column = 0;
    std::vector<Declared> declared; ///< Dim, ReDim, Const, Erase (names only)
    bool preserve = false;
    ExprPtr target, value, to, step; ///< Assign/Set/For/ForEach/Select/Do/While
    QString variable;                ///< For, For Each (lower case)
    std::vector<Branch> branches;    ///< If, Select
    Block body;                      ///< loops
    bool until = false, testFirst = true;
    QString exitWhat; ///< "do", "for", "function", "sub"
};

struct Procedure
{
    QString name; ///< lower case
    QString display;
    QString source; ///< the script it came from, for its errors
    bool isFunction = false;
    struct Param
    {
        QString name;
        bool byVal = false;
    };
    std::vector<Param> params;
    Block body;
};

struct Program
{
    std::vector<std::shared_ptr<Procedure>> procedures;
    Block globals;
    bool optionExplicit = false;
};

/// A compile error with its place.
struct SyntaxError
{
    int number = 1002;
    QString text;
    int line = 0, column = 0;
};

/// Parses a whole script (statements, procedures) or one expression.
std::unique_ptr<Program> parseProgram(const QString &code, SyntaxError &error);
ExprPtr parseExpression(const QString &code, SyntaxError &error);

} // namespace VBScript
