/*
 * Turns VBScript source text into syntax trees. A hand-written lexer produces one token at a time
 * into m_tok, and a recursive-descent parser reads those tokens to build either a Program (Option
 * Explicit flag, procedures, global statements) or a single expression. Any error writes a
 * SyntaxError (number, message, line, column) and throws Stop, which the entry functions catch
 * before returning nullptr. Recursion is counted by Nest and capped at kMaxNesting with error 28.
 * Names are lowercased for lookup, while display keeps the spelling as written.
 */
#include "vbsyntax.h"

#include <cmath>

namespace VBScript {

namespace {

// One lexed unit with the position of its first character; m_tok holds the current one, and the
// parser looks further ahead only through peekProcedure.
struct Token
{
    // End marks the end of the code and is also what a default-constructed Token is; Date tokens
    // keep their text between the "#" signs unparsed.
    enum Kind { End, NewLine, Ident, Number, String, Date, Symbol };
    Kind kind = End;
    QString text; ///< identifier as written, symbol, string contents
    Value value;  ///< Number, Date
    int line = 1, column = 1;
    // Lets a one-line If tell a ":" separator, which it consumes, from the real line end, which
    // belongs to the If.
    bool colon = false; ///< a NewLine written as ":"
};

// Thrown by failAt after the SyntaxError has been written; it carries nothing and is caught only
// by program, expressionOnly and the two entry functions, so no partial tree escapes.
struct Stop
{
};

/// How deep expressions and blocks may nest before the parser refuses them.
constexpr int kMaxNesting = 200;

// Keeps lexer and parser state together: the lexer advances m_pos, m_line and m_column, and each
// next() replaces m_tok, which the parsing methods inspect through isWord and isSymbol before
// consuming it.
class Parser
{
public:
    Parser(const QString &code, SyntaxError &error)
        : m_code(code)
        , m_error(error)
    {
        // The first token is lexed here, so a bad first character throws Stop from the
        // constructor; the entry functions wrap construction in their own try for that reason.
        next();
    }

    std::unique_ptr<Program> program()
    {
        auto p = std::make_unique<Program>();
        try {
            // Option Explicit is accepted only as the first statement; anywhere later, statement()
            // rejects "option".
            skipNewLines();
            if (isWord(u"option")) {
                next();
                expectWord(u"explicit");
                p->optionExplicit = true;
                endOfStatement();
            }
            while (m_tok.kind != Token::End) {
                skipNewLines();
                if (m_tok.kind == Token::End)
                    break;
                // Public and Private also start variable declarations, so peekProcedure looks one
                // token past them; only a following Function or Sub makes it a procedure.
                if (isWord(u"function") || isWord(u"sub") ||
                    ((isWord(u"public") || isWord(u"private")) && peekProcedure())) {
                    p->procedures.push_back(procedure());
                    continue;
                }
                p->globals.push_back(statement());
            }
        } catch (Stop) {
            // m_error already holds the number, message and position set by failAt.
            return nullptr;
        }
        return p;
    }

    ExprPtr expressionOnly()
    {
        try {
            skipNewLines();
            ExprPtr e = expression();
            skipNewLines();
            // Anything left after the expression, such as the second number in "1 2", fails with
            // 1025 at the leftover token.
            if (m_tok.kind != Token::End)
                fail(1025, QStringLiteral("Expected end of statement"));
            return e;
        } catch (Stop) {
            return nullptr;
        }
    }

private:
    // ---- lexer ----
    QChar at(qsizetype i) const { return i < m_code.size() ? m_code[i] : QChar(); }

    void next() { m_tok = lex(); }

    // Reads the next token from m_pos, skipping blanks, line continuations and comments; at the
    // end of input it returns an End token positioned after the last character.
    Token lex()
    {
        for (;;) {
            // A non-breaking space (0xa0) counts as blank too; "\n" is not skipped because it ends
            // a statement.
            while (m_pos < m_code.size() &&
                   (m_code[m_pos] == u' ' || m_code[m_pos] == u'\t' || m_code[m_pos] == u'\r' ||
                    m_code[m_pos] == QChar(0xa0)))
                advance();
            // A line continuation: "_" before the end of the line.
            if (at(m_pos) == u'_') {
                // j scans past blanks after "_"; only when nothing else remains on the line are
                // "_", the blanks and the "\n" consumed, joining the next line to this one.
                // Example: "a = 1 + _\n2" lexes as "a = 1 + 2". An "_" followed by other text
                // falls through to the invalid-character error.
                qsizetype j = m_pos + 1;
                while (at(j) == u' ' || at(j) == u'\t' || at(j) == u'\r')
                    ++j;
                if (j >= m_code.size() || at(j) == u'\n') {
                    while (m_pos <= j && m_pos < m_code.size())
                        advance();
                    continue;
                }
            }
            break;
        }
        Token t;
        // The position is taken after blanks are skipped, so errors point at the token itself.
        t.line = m_line;
        t.column = m_column;
        if (m_pos >= m_code.size())
            return t;
        const QChar c = m_code[m_pos];
        // A "'" comment runs to the line end but leaves the "\n", so the recursive lex returns it
        // as the NewLine that ends the statement.
        if (c == u'\'') {
            while (m_pos < m_code.size() && m_code[m_pos] != u'\n')
                advance();
            return lex();
        }
        // ":" is a NewLine too, which is what lets several statements share a line.
        if (c == u'\n' || c == u':') {
            advance();
            t.kind = Token::NewLine;
            t.colon = c == u':';
            return t;
        }
        if (c.isLetter()) {
            qsizetype s = m_pos;
            while (m_pos < m_code.size() &&
                   (m_code[m_pos].isLetterOrNumber() || m_code[m_pos] == u'_'))
                advance();
            t.kind = Token::Ident;
            t.text = m_code.mid(s, m_pos - s);
            // Only the whole word Rem, in any case, starts a comment; "Remark" stays an
            // identifier. Like "'", it stops before the "\n".
            if (t.text.compare(u"rem", Qt::CaseInsensitive) == 0) {
                while (m_pos < m_code.size() && m_code[m_pos] != u'\n')
                    advance();
                return lex();
            }
            return t;
        }
        if (c == u'[') { // an identifier in brackets may hold anything but "]"
            advance();
            qsizetype s = m_pos;
            while (m_pos < m_code.size() && m_code[m_pos] != u']' && m_code[m_pos] != u'\n')
                advance();
            // A bracket not closed on its own line fails with 1010 at the "[".
            if (at(m_pos) != u']')
                failAt(1010, QStringLiteral("Expected identifier"), t.line, t.column);
            // The bracketed text becomes an ordinary Ident token without the brackets, so later
            // checks such as isWord and isReserved see only that text.
            t.kind = Token::Ident;
            t.text = m_code.mid(s, m_pos - s);
            advance();
            return t;
        }
        // A leading "." counts as a number only before a digit, so ".5" is a number while ".Name"
        // lexes as the "." symbol.
        if (c.isDigit() || (c == u'.' && at(m_pos + 1).isDigit()))
            return number(t);
        // Only "&H" and "&O", in either case, start radix literals; any other "&" is the
        // concatenation symbol.
        if (c == u'&' && (at(m_pos + 1).toLower() == u'h' || at(m_pos + 1).toLower() == u'o'))
            return radixNumber(t);
        if (c == u'"') {
            advance();
            QString s;
            for (;;) {
                if (m_pos >= m_code.size() || m_code[m_pos] == u'\n')
                    failAt(1033, QStringLiteral("Unterminated string constant"), t.line, t.column);
                // A doubled quote inside a string is one literal quote, so "a""b" gives a"b. A
                // string cannot span lines: reaching "\n" or the end of code fails with 1033 at
                // the opening quote.
                if (m_code[m_pos] == u'"') {
                    if (at(m_pos + 1) == u'"') {
                        s += u'"';
                        advance();
                        advance();
                        continue;
                    }
                    advance();
                    break;
                }
                s += m_code[m_pos];
                advance();
            }
            t.kind = Token::String;
            t.text = s;
            return t;
        }
        // A date literal keeps its text between the "#" signs for primary() to hand to CDate; a
        // missing closing "#" on the same line fails with 1002.
        if (c == u'#') {
            advance();
            qsizetype s = m_pos;
            while (m_pos < m_code.size() && m_code[m_pos] != u'#' && m_code[m_pos] != u'\n')
                advance();
            if (at(m_pos) != u'#')
                failAt(1002, QStringLiteral("Syntax error"), t.line, t.column);
            t.text = m_code.mid(s, m_pos - s);
            advance();
            t.kind = Token::Date;
            return t;
        }
        // Two-character operators are tried before the single-character set, so "<=" is one symbol
        // rather than "<" followed by "=".
        static const QString twoChar[] = {QStringLiteral("<>"), QStringLiteral("<="),
                                          QStringLiteral(">=")};
        for (const QString &op : twoChar) {
            if (m_code.mid(m_pos, 2) == op) {
                advance();
                advance();
                t.kind = Token::Symbol;
                t.text = op;
                return t;
            }
        }
        if (QStringLiteral("+-*/\\^&=<>(),.").contains(c)) {
            advance();
            t.kind = Token::Symbol;
            t.text = c;
            return t;
        }
        // Any character not handled above fails with 1032 at its own position.
        failAt(1032, QStringLiteral("Invalid character"), t.line, t.column);
    }

    Token number(Token t)
    {
        qsizetype s = m_pos;
        while (at(m_pos).isDigit())
            advance();
        bool real = false;
        if (at(m_pos) == u'.' && at(m_pos + 1).isDigit()) {
            real = true;
            advance();
            while (at(m_pos).isDigit())
                advance();
        } else if (at(m_pos) == u'.' && !at(m_pos + 1).isLetter()) {
            real = true;
            advance();
        }
        // The exponent is taken only when a digit follows "e" or its sign, so "2e" lexes as 2
        // followed by the identifier "e". The two advances consume "e" and then either its sign or
        // its first digit.
        if (at(m_pos).toLower() == u'e' &&
            (at(m_pos + 1).isDigit() ||
             ((at(m_pos + 1) == u'+' || at(m_pos + 1) == u'-') && at(m_pos + 2).isDigit()))) {
            real = true;
            advance();
            advance();
            while (at(m_pos).isDigit())
                advance();
        }
        const QString text = m_code.mid(s, m_pos - s);
        bool ok = false;
        const double d = text.toDouble(&ok);
        // An overflowing literal such as "1e999" converts to infinity and fails with 1013.
        if (!ok || !std::isfinite(d))
            failAt(1013, QStringLiteral("Invalid number"), t.line, t.column);
        t.kind = Token::Number;
        // Whole numbers up to INT32_MAX become integers; a fraction, an exponent or a larger value
        // gives a double. Example: "7" is integer 7, while "7.0", "1e3" and "3000000000" are
        // numbers.
        t.value = real || d > INT32_MAX ? Value::number(d) : Value::integer(qint64(d));
        return t;
    }

    // Reads "&H" hex or "&O" octal digits with an optional closing "&". With no digits toULongLong
    // reports failure, so "&H" alone fails with 1013, as does any value above 32 bits.
    Token radixNumber(Token t)
    {
        advance();
        const bool hex = m_code[m_pos].toLower() == u'h';
        advance();
        qsizetype s = m_pos;
        while (hex ? isHexDigit(at(m_pos)) : (at(m_pos) >= u'0' && at(m_pos) <= u'7'))
            advance();
        if (at(m_pos) == u'&')
            advance();
        // The closing "&" was passed by advance and so lies inside the mid range; remove drops it
        // before conversion, and it does not affect the Integer or Long choice below.
        const QString digits = m_code.mid(s, m_pos - s).remove(u'&');
        bool ok = false;
        const quint64 v = digits.toULongLong(&ok, hex ? 16 : 8);
        if (!ok || v > 0xffffffffULL)
            failAt(1013, QStringLiteral("Invalid number"), t.line, t.column);
        // Literals of up to 16 bits are Integers, up to 32 bits Longs (both signed).
        const qint64 sv = v <= 0xffff ? qint64(qint16(quint16(v))) : qint64(qint32(quint32(v)));
        // Traced: "&HFFFF" is 65535, within 16 bits, so it becomes Integer -1; "&H8000" gives
        // Integer -32768; "&H10000" gives Long 65536; "&HFFFFFFFF" gives Long -1.
        t.kind = Token::Number;
        t.value = v <= 0xffff ? Value::ofType(Value::Integer, double(sv))
                              : Value::ofType(Value::Long, double(sv));
        return t;
    }

    static bool isHexDigit(QChar c)
    {
        return c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f');
    }

    // Requires m_pos < m_code.size(), since it indexes m_code directly. Column restarts at 1 after
    // each "\n".
    void advance()
    {
        if (m_code[m_pos] == u'\n') {
            ++m_line;
            m_column = 1;
        } else {
            ++m_column;
        }
        ++m_pos;
    }

    // ---- helpers ----
    [[noreturn]] void failAt(int number, const QString &text, int line, int column)
    {
        // Writes the caller's SyntaxError before unwinding; Stop passes through every parse method
        // to the nearest catch, and Nest destructors on the way lower m_depth.
        m_error = SyntaxError{number, text, line, column};
        throw Stop{};
    }
    [[noreturn]] void fail(int number, const QString &text)
    {
        // Reports at the current token, usually the first one that did not fit.
        failAt(number, text, m_tok.line, m_tok.column);
    }
    bool isWord(const char16_t *w) const
    {
        // Words compare case-insensitively, so "END IF" and "end if" parse alike; symbols compare
        // exactly.
        return m_tok.kind == Token::Ident &&
               m_tok.text.compare(QStringView(w), Qt::CaseInsensitive) == 0;
    }
    bool isSymbol(const char16_t *s) const
    {
        return m_tok.kind == Token::Symbol && m_tok.text == QStringView(s);
    }
    void expectWord(const char16_t *w)
    {
        if (!isWord(w))
            fail(1002, QStringLiteral("Expected '%1'").arg(QString::fromUtf16(w)));
        next();
    }
    void expectSymbol(const char16_t *s)
    {
        // A missing ")" or "(" gets its own number, 1006 or 1005; any other missing symbol is
        // 1002.
        if (!isSymbol(s))
            fail(s == QStringView(u")")   ? 1006
                 : s == QStringView(u"(") ? 1005
                                          : 1002,
                 QStringLiteral("Expected '%1'").arg(QString::fromUtf16(s)));
        next();
    }
    QString identifier()
    {
        // Reserved words are refused as names with 1010, so "Dim If" fails here. Returns the
        // spelling as written; callers lowercase it for the name.
        if (m_tok.kind != Token::Ident || isReserved(m_tok.text))
            fail(1010, QStringLiteral("Expected identifier"));
        QString s = m_tok.text;
        next();
        return s;
    }
    static bool isReserved(const QString &w)
    {
        static const QStringList words = {
            QStringLiteral("and"),   QStringLiteral("call"),     QStringLiteral("case"),
            QStringLiteral("const"), QStringLiteral("dim"),      QStringLiteral("do"),
            QStringLiteral("each"),  QStringLiteral("else"),     QStringLiteral("elseif"),
            QStringLiteral("end"),   QStringLiteral("eqv"),      QStringLiteral("exit"),
            QStringLiteral("for"),   QStringLiteral("function"), QStringLiteral("if"),
            QStringLiteral("imp"),   QStringLiteral("in"),       QStringLiteral("is"),
            QStringLiteral("loop"),  QStringLiteral("mod"),      QStringLiteral("new"),
            QStringLiteral("next"),  QStringLiteral("not"),      QStringLiteral("or"),
            QStringLiteral("redim"), QStringLiteral("select"),   QStringLiteral("set"),
            QStringLiteral("step"),  QStringLiteral("sub"),      QStringLiteral("then"),
            QStringLiteral("to"),    QStringLiteral("until"),    QStringLiteral("wend"),
            QStringLiteral("while"), QStringLiteral("xor"),      QStringLiteral("class"),
            QStringLiteral("with"),  QStringLiteral("option"),   QStringLiteral("erase"),
            QStringLiteral("on"),    QStringLiteral("byval"),    QStringLiteral("byref"),
            QStringLiteral("true"),  QStringLiteral("false"),    QStringLiteral("empty"),
            QStringLiteral("null"),  QStringLiteral("nothing")};
        // The list is lowercase, so the lookup lowercases w. "Preserve", "Error", "Resume" and
        // "GoTo" are not in it and are matched as plain words where the grammar expects them.
        return words.contains(w.toLower());
    }
    void skipNewLines()
    {
        while (m_tok.kind == Token::NewLine)
            next();
    }
    bool atEndOfStatement() const
    {
        // Else also ends a statement so that, in "If a Then b Else c", the statement b stops at
        // Else.
        return m_tok.kind == Token::NewLine || m_tok.kind == Token::End || isWord(u"else");
    }
    void endOfStatement()
    {
        // A NewLine ("\n" or ":") is consumed; End is left for the outer loops to see; anything
        // else is trailing text and fails with 1025.
        if (m_tok.kind == Token::NewLine) {
            next();
            return;
        }
        if (m_tok.kind == Token::End)
            return;
        fail(1025, QStringLiteral("Expected end of statement"));
    }
    bool peekProcedure()
    {
        // "Public"/"Private" before Function or Sub (variables are not declared so here).
        const qsizetype pos = m_pos;
        // The lexer has no token buffer, so the position, line, column and current token are
        // saved, one token is lexed, and all four are restored; only the returned answer remains.
        const int line = m_line, column = m_column;
        const Token saved = m_tok;
        next();
        const bool proc = isWord(u"function") || isWord(u"sub");
        m_pos = pos;
        m_line = line;
        m_column = column;
        m_tok = saved;
        return proc;
    }
    // Counts recursion: each expression, block, primary, Not, unary minus and one-line If adds a
    // level, and passing kMaxNesting fails with error 28, so input such as a long run of opening
    // parentheses is refused instead of recursing further.
    struct Nest
    {
        Nest(Parser *p)
            : p(p)
        {
            if (++p->m_depth > kMaxNesting)
                p->fail(28, QStringLiteral("Out of stack space"));
        }
        ~Nest() { --p->m_depth; }
        Parser *p;
    };

    // ---- procedures and statements ----
    std::shared_ptr<Procedure> procedure()
    {
        // Public and Private are accepted and discarded; nothing records them.
        if (isWord(u"public") || isWord(u"private"))
            next();
        auto proc = std::make_shared<Procedure>();
        proc->isFunction = isWord(u"function");
        // Consumes the Function or Sub keyword that isFunction was read from.
        next();
        proc->display = identifier();
        // name is the lowercase lookup key; display keeps the spelling as written.
        proc->name = proc->display.toLower();
        if (isSymbol(u"(")) {
            next();
            // An empty "()" skips the loop. Each parameter is ByRef unless marked ByVal, and an
            // explicit ByRef is just consumed.
            while (!isSymbol(u")")) {
                Procedure::Param param;
                if (isWord(u"byval")) {
                    param.byVal = true;
                    next();
                } else if (isWord(u"byref")) {
                    next();
                }
                param.name = identifier().toLower();
                if (isSymbol(u"(")) { // an array parameter "a()"
                    next();
                    expectSymbol(u")");
                }
                // Parameter names are lowercased; the "()" of an array parameter is not recorded.
                proc->params.push_back(param);
                if (!isSymbol(u","))
                    break;
                next();
            }
            expectSymbol(u")");
        }
        endOfStatement();
        const char16_t *end = proc->isFunction ? u"function" : u"sub";
        // The body stops at the first End at statement level; nested If, Select and similar
        // statements consume their own End inside statement(), so the End seen here closes the
        // procedure.
        proc->body = block([&] { return isWord(u"end"); });
        expectWord(u"end");
        // End Sub closing a Function, or the reverse, fails here with "Expected 'function'" or
        // "Expected 'sub'".
        expectWord(end);
        endOfStatement();
        return proc;
    }

    // Collects statements until ends() holds at the start of a statement and leaves that ending
    // token for the caller to check and consume. Reaching the end of the code first fails with
    // 1002.
    template<typename Ends>
    Block block(Ends ends)
    {
        Nest nest(this);
        Block b;
        for (;;) {
            skipNewLines();
            if (m_tok.kind == Token::End)
                fail(1002, QStringLiteral("Syntax error: unexpected end of the script"));
            if (ends())
                return b;
            // Procedures may appear only at the top level; one inside a block fails.
            if (isWord(u"function") || isWord(u"sub"))
                fail(1002, QStringLiteral("Syntax error: a procedure inside a block"));
            b.push_back(statement());
        }
    }

    // Parses one statement by dispatching on its lowercased first word, and normally consumes the
    // NewLine that ends it; the position of the first token is stored in the Stmt.
    std::unique_ptr<Stmt> statement()
    {
        auto s = std::make_unique<Stmt>();
        s->line = m_tok.line;
        s->column = m_tok.column;
        if (m_tok.kind != Token::Ident)
            fail(1024, QStringLiteral("Expected statement"));
        const QString w = m_tok.text.toLower();
        // These words are recognised only to be refused with 1002.
        if (w == u"class" || w == u"with" || w == u"execute" || w == u"executeglobal" ||
            w == u"property" || w == u"goto")
            fail(1002, QStringLiteral("'%1' is not supported").arg(m_tok.text));
        // Public and Private reach here as variable declarations, because program() sends them to
        // procedure() only when Function or Sub follows.
        if (w == u"dim" || w == u"public" || w == u"private") {
            next();
            s->kind = Stmt::Dim;
            declarations(*s, false);
        } else if (w == u"redim") {
            next();
            s->kind = Stmt::ReDim;
            // Preserve is matched as a word rather than through identifier(), because it is not
            // reserved.
            if (isWord(u"preserve")) {
                s->preserve = true;
                next();
            }
            // redim=true makes a bounds list in parentheses mandatory.
            declarations(*s, true);
        } else if (w == u"const") {
            next();
            s->kind = Stmt::Const;
            for (;;) {
                Stmt::Declared d;
                d.name = identifier().toLower();
                expectSymbol(u"=");
                d.value = expression();
                s->declared.push_back(std::move(d));
                if (!isSymbol(u","))
                    break;
                next();
            }
        } else if (w == u"erase") {
            next();
            s->kind = Stmt::Erase;
            Stmt::Declared d;
            d.name = identifier().toLower();
            s->declared.push_back(std::move(d));
        } else if (w == u"set") {
            next();
            s->kind = Stmt::Set;
            s->target = reference();
            expectSymbol(u"=");
            s->value = expression();
        } else if (w == u"call") {
            next();
            s->kind = Stmt::Call;
            // Call takes its arguments from the reference's own parentheses, as in "Call f(a, b)";
            // without them hasArgs stays false.
            s->target = reference();
        } else if (w == u"if") {
            // ifStatement consumes its own ending, including the line end, and returns directly.
            return ifStatement(std::move(s));
        } else if (w == u"select") {
            next();
            expectWord(u"case");
            s->kind = Stmt::Select;
            s->value = expression();
            endOfStatement();
            for (;;) {
                skipNewLines();
                if (isWord(u"end"))
                    break;
                // Each branch must begin with Case; Case Else is kept as a branch with no tests.
                expectWord(u"case");
                Stmt::Branch br;
                if (isWord(u"else")) {
                    next();
                } else {
                    for (;;) {
                        br.tests.push_back(expression());
                        if (!isSymbol(u","))
                            break;
                        next();
                    }
                }
                if (m_tok.kind == Token::NewLine)
                    next();
                // Each body ends at the next Case or at End; the End is then checked to be End
                // Select.
                br.body = block([&] { return isWord(u"case") || isWord(u"end"); });
                s->branches.push_back(std::move(br));
            }
            expectWord(u"end");
            // The line end after End Select is consumed by the common code at the bottom.
            expectWord(u"select");
        } else if (w == u"for") {
            next();
            if (isWord(u"each")) {
                next();
                s->kind = Stmt::ForEach;
                // For Each keeps the collection expression in value; the counting For keeps the
                // start in value, the limit in to and the optional Step expression in step.
                s->variable = identifier().toLower();
                expectWord(u"in");
                s->value = expression();
            } else {
                s->kind = Stmt::For;
                s->variable = identifier().toLower();
                expectSymbol(u"=");
                s->value = expression();
                expectWord(u"to");
                s->to = expression();
                if (isWord(u"step")) {
                    next();
                    s->step = expression();
                }
            }
            endOfStatement();
            s->body = block([&] { return isWord(u"next"); });
            // next() consumes Next; an identifier after it is consumed without being compared to
            // the loop variable, except Else, which is left in place.
            next();
            if (m_tok.kind == Token::Ident && !isWord(u"else"))
                next(); // "Next i"
        } else if (w == u"do") {
            next();
            s->kind = Stmt::Do;
            // A test may stand after Do or after Loop but not both, since a second one fails with
            // 1002 below; until records which keyword was used, and a bare Do ... Loop leaves
            // value empty.
            if (isWord(u"while") || isWord(u"until")) {
                s->until = isWord(u"until");
                next();
                s->value = expression();
            }
            endOfStatement();
            s->body = block([&] { return isWord(u"loop"); });
            next();
            if (isWord(u"while") || isWord(u"until")) {
                if (s->value)
                    fail(1002, QStringLiteral("Syntax error"));
                s->until = isWord(u"until");
                // A test written after Loop clears testFirst.
                s->testFirst = false;
                next();
                s->value = expression();
            }
        } else if (w == u"while") {
            next();
            s->kind = Stmt::While;
            s->value = expression();
            endOfStatement();
            s->body = block([&] { return isWord(u"wend"); });
            next();
        } else if (w == u"exit") {
            next();
            s->kind = Stmt::Exit;
            // exitWhat keeps the lowercased keyword; whether a matching loop or procedure encloses
            // the Exit is not checked here.
            if (!(isWord(u"do") || isWord(u"for") || isWord(u"function") || isWord(u"sub")))
                fail(1002, QStringLiteral("Syntax error"));
            s->exitWhat = m_tok.text.toLower();
            next();
        } else if (w == u"on") {
            next();
            expectWord(u"error");
            // Only On Error Resume Next and On Error GoTo 0 are accepted; GoTo with any target
            // other than the number 0 fails with 1002.
            if (isWord(u"resume")) {
                next();
                expectWord(u"next");
                s->kind = Stmt::OnErrorResumeNext;
            } else {
                expectWord(u"goto");
                if (!(m_tok.kind == Token::Number && m_tok.value.num() == 0))
                    fail(1002, QStringLiteral("Syntax error"));
                next();
                s->kind = Stmt::OnErrorGoto0;
            }
        } else if (w == u"option") {
            fail(1002, QStringLiteral("Syntax error: Option Explicit must come first"));
        } else if (isReserved(w) && w != u"true" && w != u"false") {
            fail(1024, QStringLiteral("Expected statement"));
        } else {
            // Anything else is a reference: "x = 1" and "a(i).b = 2" assign, while a reference not
            // followed by "=" is a call.
            ExprPtr ref = reference();
            if (isSymbol(u"=")) {
                next();
                s->kind = Stmt::Assign;
                s->target = std::move(ref);
                s->value = expression();
            } else {
                s->kind = Stmt::Call;
                if (!atEndOfStatement()) {
                    // "Name a, b": the arguments without parentheses. "Name (a), b" parsed
                    // "(a)" as the reference's arguments: it was the first argument.
                    if (ref->hasArgs) {
                        // More than one parenthesized argument before further text, as in "f (a,
                        // b) c", fails with 1025.
                        if (ref->args.size() != 1)
                            fail(1025, QStringLiteral("Expected end of statement"));
                        ExprPtr first = std::move(ref->args[0]);
                        first->parenthesized = true;
                        ref->args.clear();
                        ref->hasArgs = false;
                        // Traced for "f (a) + 1, b": f was read with args [a]; a is taken out as a
                        // parenthesized first operand, continueExpression extends it to (a) + 1,
                        // and the comma loop adds b, giving args [(a) + 1, b].
                        ExprPtr rest = continueExpression(std::move(first));
                        ref->args.push_back(std::move(rest));
                    } else {
                        ref->args.push_back(expression());
                    }
                    while (isSymbol(u",")) {
                        next();
                        ref->args.push_back(expression());
                    }
                    // hasArgs marks that arguments were given, with or without parentheses.
                    ref->hasArgs = true;
                } else if (ref->hasArgs && ref->args.size() == 1) {
                    // "Name(a)" without Call: the parentheses are a's own, so a goes by value
                    ref->args[0]->parenthesized = true;
                }
                s->target = std::move(ref);
            }
        }
        // m_noEnd is set by statementNoEnd for statements inside a one-line If.
        if (m_noEnd) {
            // Inside a one-line If: ":" separates, the line's end belongs to the If.
            if (m_tok.kind == Token::NewLine && m_tok.colon)
                next();
            else if (!atEndOfStatement())
                fail(1025, QStringLiteral("Expected end of statement"));
            return s;
        }
        // When Else follows, the statement's end is left unconsumed so the enclosing If sees the
        // Else.
        if (!isWord(u"else"))
            endOfStatement();
        return s;
    }

    // s already holds the position of "If"; what follows Then decides between the one-line and
    // block forms.
    std::unique_ptr<Stmt> ifStatement(std::unique_ptr<Stmt> s)
    {
        next();
        s->kind = Stmt::If;
        Stmt::Branch first;
        first.tests.push_back(expression());
        expectWord(u"then");
        // Any token after Then on the same line chooses the one-line form. Because ":" lexes as a
        // NewLine, "If a Then: x = 1" takes the block form and needs End If.
        if (m_tok.kind != Token::NewLine && m_tok.kind != Token::End) {
            // One line: statements up to Else or the end of the line.
            Nest nest(this);
            while (m_tok.kind != Token::NewLine && m_tok.kind != Token::End && !isWord(u"else"))
                first.body.push_back(inlineStatement());
            s->branches.push_back(std::move(first));
            // After Else, statements run to the line's end; a second Else there is parsed as a
            // statement and refused with 1024.
            if (isWord(u"else")) {
                next();
                Stmt::Branch other;
                while (m_tok.kind != Token::NewLine && m_tok.kind != Token::End)
                    other.body.push_back(inlineStatement());
                s->branches.push_back(std::move(other));
            }
            if (isWord(u"end")) // "... End If" on the same line
                fail(1025, QStringLiteral("Expected end of statement"));
            // The one-line If consumes the line end that its statements left in place.
            endOfStatement();
            return s;
        }
        // Consumes the NewLine after Then; if the code ends there instead, block() fails with
        // 1002.
        next();
        first.body = block([&] { return isWord(u"elseif") || isWord(u"else") || isWord(u"end"); });
        s->branches.push_back(std::move(first));
        // ElseIf and Else branches are stored in order. An ElseIf after Else never reaches here,
        // because the Else block ends only at End, so that ElseIf is parsed as a statement and
        // refused with 1024.
        for (;;) {
            if (isWord(u"elseif")) {
                next();
                Stmt::Branch br;
                br.tests.push_back(expression());
                // No line end is required after Then in ElseIf: block() skips NewLines, so "ElseIf
                // b Then x = 1" on one line puts x = 1 in the branch.
                expectWord(u"then");
                br.body =
                    block([&] { return isWord(u"elseif") || isWord(u"else") || isWord(u"end"); });
                s->branches.push_back(std::move(br));
            } else if (isWord(u"else")) {
                next();
                Stmt::Branch br;
                // The Else branch is stored with no tests.
                br.body = block([&] { return isWord(u"end"); });
                s->branches.push_back(std::move(br));
            } else {
                break;
            }
        }
        expectWord(u"end");
        expectWord(u"if");
        endOfStatement();
        return s;
    }

    /// A statement inside a one-line If: ends at ":" (consumed), Else or the line's end.
    std::unique_ptr<Stmt> inlineStatement()
    {
        // Nested block statements are refused, so statementNoEnd is never re-entered and its
        // single flag is enough.
        if (isWord(u"if") || isWord(u"for") || isWord(u"do") || isWord(u"while") ||
            isWord(u"select"))
            fail(1002, QStringLiteral("Syntax error: a block statement in a one-line If"));
        return statementNoEnd();
    }

    std::unique_ptr<Stmt> statementNoEnd()
    {
        // statement() without consuming the end: parse and leave NewLine for the caller.
        m_noEnd = true;
        auto s = statement();
        // If statement() throws, the flag stays set, but the whole parse is then abandoned.
        m_noEnd = false;
        return s;
    }

    // Reads a comma list of names for Dim or ReDim: "Dim a()" gives an array with no bounds, "Dim
    // a(3, 4)" one with two bound expressions, and ReDim without parentheses fails with 1005.
    void declarations(Stmt &s, bool redim)
    {
        for (;;) {
            Stmt::Declared d;
            d.name = identifier().toLower();
            if (isSymbol(u"(")) {
                next();
                d.isArray = true;
                while (!isSymbol(u")")) {
                    d.bounds.push_back(expression());
                    if (!isSymbol(u","))
                        break;
                    next();
                }
                expectSymbol(u")");
            } else if (redim) {
                fail(1005, QStringLiteral("Expected '('"));
            }
            s.declared.push_back(std::move(d));
            if (!isSymbol(u","))
                break;
            next();
        }
    }

    // ---- expressions ----
    ExprPtr make(Expr::Kind kind, const Token &at)
    {
        auto e = std::make_unique<Expr>();
        e->kind = kind;
        e->line = at.line;
        e->column = at.column;
        return e;
    }

    /// A variable, call or member chain: name[(args)]{.name[(args)]}.
    ExprPtr reference()
    {
        // at is copied before identifier() advances m_tok.
        const Token at = m_tok;
        ExprPtr e = make(Expr::Name, at);
        e->display = identifier();
        e->name = e->display.toLower();
        arguments(*e);
        return members(std::move(e));
    }

    // Wraps e in one Member node per ".name", each with its own optional arguments, so "a.b(1).c"
    // becomes Member c over Member b(1) over Name a. Member names skip identifier(), so reserved
    // words are accepted after a dot.
    ExprPtr members(ExprPtr e)
    {
        while (isSymbol(u".")) {
            const Token at = m_tok;
            next();
            ExprPtr m = make(Expr::Member, at);
            if (m_tok.kind != Token::Ident)
                fail(1010, QStringLiteral("Expected identifier"));
            m->display = m_tok.text;
            m->name = m_tok.text.toLower();
            next();
            m->left = std::move(e);
            arguments(*m);
            e = std::move(m);
        }
        return e;
    }

    // hasArgs is set even for an empty "()", so "f()" is distinguished from a bare "f". A list
    // ended by anything other than ")" fails in expectSymbol with 1006.
    void arguments(Expr &e)
    {
        if (!isSymbol(u"("))
            return;
        next();
        e.hasArgs = true;
        while (!isSymbol(u")")) {
            e.args.push_back(expression());
            if (!isSymbol(u","))
                break;
            next();
        }
        expectSymbol(u")");
    }

    ExprPtr binary(Op op, ExprPtr l, ExprPtr r, const Token &at)
    {
        ExprPtr e = make(Expr::Binary, at);
        e->op = op;
        e->left = std::move(l);
        e->right = std::move(r);
        return e;
    }

    // Entry to the precedence ladder, lowest first: Imp, Eqv, Xor, Or, And, Not, comparisons and
    // Is, &, + and -, Mod, \, * and /, unary minus, ^. Each binary level loops, so operators of
    // one level group left to right: "a - b - c" is (a - b) - c. Each call adds a nesting level,
    // so every parenthesis deepens the count.
    ExprPtr expression()
    {
        Nest nest(this);
        return imp();
    }

    /// Goes on with an operand already parsed ("Name (a) + 1, b" as a call statement).
    ExprPtr continueExpression(ExprPtr first)
    {
        // The next primary() hands m_pending back instead of reading a token; notOp and negation
        // skip their prefix checks while it is set, so it becomes the leftmost operand.
        m_pending = std::move(first);
        return expression();
    }

    ExprPtr imp()
    {
        ExprPtr l = eqv();
        while (isWord(u"imp")) {
            const Token at = m_tok;
            next();
            l = binary(Op::Imp, std::move(l), eqv(), at);
        }
        return l;
    }
    ExprPtr eqv()
    {
        ExprPtr l = xorOp();
        while (isWord(u"eqv")) {
            const Token at = m_tok;
            next();
            l = binary(Op::Eqv, std::move(l), xorOp(), at);
        }
        return l;
    }
    ExprPtr xorOp()
    {
        ExprPtr l = orOp();
        while (isWord(u"xor")) {
            const Token at = m_tok;
            next();
            l = binary(Op::Xor, std::move(l), orOp(), at);
        }
        return l;
    }
    ExprPtr orOp()
    {
        ExprPtr l = andOp();
        while (isWord(u"or")) {
            const Token at = m_tok;
            next();
            l = binary(Op::Or, std::move(l), andOp(), at);
        }
        return l;
    }
    ExprPtr andOp()
    {
        ExprPtr l = notOp();
        while (isWord(u"and")) {
            const Token at = m_tok;
            next();
            l = binary(Op::And, std::move(l), notOp(), at);
        }
        return l;
    }
    ExprPtr notOp()
    {
        if (!m_pending && isWord(u"not")) {
            Nest nest(this);
            const Token at = m_tok;
            next();
            ExprPtr e = make(Expr::Unary, at);
            e->op = Op::Not;
            // Not applies to the whole comparison after it: "Not a = b" is Not (a = b).
            e->left = notOp();
            return e;
        }
        return comparison();
    }
    ExprPtr comparison()
    {
        ExprPtr l = concat();
        // Comparisons chain left to right: "a < b < c" parses as (a < b) < c.
        for (;;) {
            Op op;
            if (isSymbol(u"="))
                op = Op::Eq;
            else if (isSymbol(u"<>"))
                op = Op::Ne;
            else if (isSymbol(u"<"))
                op = Op::Lt;
            else if (isSymbol(u">"))
                op = Op::Gt;
            else if (isSymbol(u"<="))
                op = Op::Le;
            else if (isSymbol(u">="))
                op = Op::Ge;
            else if (isWord(u"is"))
                op = Op::Is;
            else
                return l;
            const Token at = m_tok;
            next();
            l = binary(op, std::move(l), concat(), at);
        }
    }
    ExprPtr concat()
    {
        ExprPtr l = additive();
        while (isSymbol(u"&")) {
            const Token at = m_tok;
            next();
            l = binary(Op::Cat, std::move(l), additive(), at);
        }
        return l;
    }
    ExprPtr additive()
    {
        ExprPtr l = modulo();
        while (isSymbol(u"+") || isSymbol(u"-")) {
            const Token at = m_tok;
            const Op op = isSymbol(u"+") ? Op::Add : Op::Sub;
            next();
            l = binary(op, std::move(l), modulo(), at);
        }
        return l;
    }
    ExprPtr modulo()
    {
        ExprPtr l = intDiv();
        while (isWord(u"mod")) {
            const Token at = m_tok;
            next();
            l = binary(Op::Mod, std::move(l), intDiv(), at);
        }
        return l;
    }
    ExprPtr intDiv()
    {
        ExprPtr l = multiplicative();
        while (isSymbol(u"\\")) {
            const Token at = m_tok;
            next();
            l = binary(Op::IntDiv, std::move(l), multiplicative(), at);
        }
        return l;
    }
    ExprPtr multiplicative()
    {
        ExprPtr l = negation();
        while (isSymbol(u"*") || isSymbol(u"/")) {
            const Token at = m_tok;
            const Op op = isSymbol(u"*") ? Op::Mul : Op::Div;
            next();
            l = binary(op, std::move(l), negation(), at);
        }
        return l;
    }
    ExprPtr negation()
    {
        // The operand of unary + is returned unwrapped, so "+x" produces no node of its own.
        if (!m_pending && (isSymbol(u"-") || isSymbol(u"+"))) {
            Nest nest(this);
            const Token at = m_tok;
            const bool minus = isSymbol(u"-");
            next();
            // Unary minus binds looser than ^ but tighter than * and /: "-2 ^ 2" is -(2 ^ 2) = -4,
            // and "-a * b" is (-a) * b.
            ExprPtr operand = negation();
            if (!minus)
                return operand;
            ExprPtr e = make(Expr::Unary, at);
            e->op = Op::Neg;
            e->left = std::move(operand);
            return e;
        }
        return power();
    }
    ExprPtr power()
    {
        // The right operand is only a primary, optionally with one "-", so "2 ^ 3 ^ 2" is (2 ^ 3)
        // ^ 2 = 64 and "2 ^ -1" is 2 ^ (-1).
        ExprPtr l = primary();
        while (isSymbol(u"^")) {
            const Token at = m_tok;
            next();
            ExprPtr r;
            if (isSymbol(u"-")) { // 2 ^ -1
                Nest nest(this);
                const Token minus = m_tok;
                next();
                r = make(Expr::Unary, minus);
                r->op = Op::Neg;
                r->left = primary();
            } else {
                r = primary();
            }
            l = binary(Op::Pow, std::move(l), std::move(r), at);
        }
        return l;
    }
    ExprPtr primary()
    {
        // The move leaves m_pending empty, so a pending operand is used only once.
        if (m_pending)
            return std::move(m_pending);
        Nest nest(this);
        const Token at = m_tok;
        switch (m_tok.kind) {
        case Token::Number: {
            ExprPtr e = make(Expr::Literal, at);
            e->literal = m_tok.value;
            next();
            return e;
        }
        case Token::String: {
            ExprPtr e = make(Expr::Literal, at);
            e->literal = Value::string(m_tok.text);
            next();
            return e;
        }
        case Token::Date: {
            ExprPtr e = make(Expr::Name, at); // a date literal: CDate of its text
            e->name = QStringLiteral("cdate");
            e->display = QStringLiteral("CDate");
            // hasArgs with the text as the one argument makes this the same node a written
            // CDate("...") call produces.
            e->hasArgs = true;
            ExprPtr text = make(Expr::Literal, at);
            text->literal = Value::string(m_tok.text);
            e->args.push_back(std::move(text));
            next();
            return e;
        }
        case Token::Symbol:
            if (isSymbol(u"(")) {
                next();
                ExprPtr e = expression();
                expectSymbol(u")");
                // The parenthesized mark stays on the inner node, and a member chain may follow,
                // as in "(x).Name".
                e->parenthesized = true;
                return members(std::move(e));
            }
            // A leading "." would be a With member access, which is refused.
            if (isSymbol(u".")) {
                fail(1002, QStringLiteral("'With' is not supported"));
            }
            fail(1002, QStringLiteral("Syntax error"));
        case Token::Ident: {
            const QString w = m_tok.text.toLower();
            if (w == u"true" || w == u"false") {
                ExprPtr e = make(Expr::Literal, at);
                e->literal = Value::boolean(w == u"true");
                next();
                return e;
            }
            // Empty leaves literal as the default Value; Null gets its own value and Nothing an
            // object value holding no object.
            if (w == u"empty" || w == u"null" || w == u"nothing") {
                ExprPtr e = make(Expr::Literal, at);
                if (w == u"null")
                    e->literal = Value::null();
                else if (w == u"nothing")
                    e->literal = Value::object(nullptr);
                next();
                return e;
            }
            // New takes only a class name; no arguments or member chain are read here.
            if (w == u"new") {
                next();
                ExprPtr e = make(Expr::New, at);
                e->display = identifier();
                e->name = e->display.toLower();
                return e;
            }
            if (w == u"getref")
                fail(1002, QStringLiteral("'GetRef' is not supported"));
            // reference() refuses reserved words through identifier(), so "x = Then" fails with
            // 1010.
            return reference();
        }
        // NewLine or End where an operand is needed, as in "x =", fails with 1002.
        case Token::NewLine:
        case Token::End:
            break;
        }
        fail(1002, QStringLiteral("Syntax error"));
    }

    // A reference: the string passed to the constructor must outlive the Parser.
    const QString &m_code;
    // failAt writes the caller's SyntaxError through this reference.
    SyntaxError &m_error;
    // Index of the next unread character; m_line and m_column give its position, both counted from
    // 1.
    qsizetype m_pos = 0;
    int m_line = 1, m_column = 1;
    // The current token, not yet consumed.
    Token m_tok;
    // Current Nest count, compared with kMaxNesting.
    int m_depth = 0;
    bool m_noEnd = false;
    // Set only by continueExpression and emptied by primary().
    ExprPtr m_pending;
};

} // namespace

// Returns the whole program, or nullptr with error filled in. The try covers the constructor,
// which lexes the first token and can throw; program() catches Stop itself.
std::unique_ptr<Program> parseProgram(const QString &code, SyntaxError &error)
{
    try {
        Parser p(code, error);
        return p.program();
    } catch (Stop) {
        return nullptr;
    }
}

// Same contract for one expression, with only newlines allowed around it.
ExprPtr parseExpression(const QString &code, SyntaxError &error)
{
    try {
        Parser p(code, error);
        return p.expressionOnly();
    } catch (Stop) {
        return nullptr;
    }
}

} // namespace VBScript
