/*
 * Runs JScript on a QJSEngine. The constructor removes non-standard globals and installs
 * ActiveXObject through a JavaScript bootstrap that calls a JsHost QObject for object creation,
 * member lookup and invocation. Every program, compile and call goes through guarded, which arms
 * the process-wide watchdog for the budget and turns thrown values or budget ends into
 * ScriptError. addCode records the global functions that code defines. eval compiles each
 * expression shape once, with its string literals as parameters, caches it, and falls back to
 * running the plain text.
 */
#include "jsengine.h"

#include "script/scriptclass.h"

#include <QDateTime>
#include <QJSValueIterator>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <vector>

namespace {

/// What scripts reach of the host: object creation by ProgID, nothing else.
class JsHost : public QObject
{
    Q_OBJECT
public:
    // The engine is kept only to build arrays and error objects; m_objects holds dispatch pointers
    // from libraries that ScriptClass keeps loaded.
    explicit JsHost(QJSEngine *engine)
        : m_engine(engine)
    {
    }

    /// A handle (a number) for a registered ProgID's object, or the error text (a string).
    Q_INVOKABLE QJSValue create(const QString &progId)
    {
        // A registry or load failure comes back as a plain string message, which the bootstrap's
        // ActiveXObject tells apart by typeof and rethrows as error 429.
        const Result<const LexalDispatch *> made = ScriptClass::create(progId);
        if (!made)
            return QJSValue(made.error().message);
        // the objects have no state: one handle per class, however often a script makes one
        const auto known = std::find(m_objects.begin(), m_objects.end(), *made);
        // Handles are indexes into m_objects: the first class created gets 0 and the next new one
        // 1, and creating the first class again yields 0 because its dispatch pointer is found.
        if (known != m_objects.end())
            return QJSValue(int(known - m_objects.begin()));
        m_objects.push_back(*made);
        return QJSValue(int(m_objects.size() - 1));
    }

    /// [dispatch id, is a constant] of a member, or -1 when the object has none of that name.
    Q_INVOKABLE QJSValue member(int handle, const QString &name)
    {
        // dispatch gives nullptr for any handle outside 0..size-1, so a number made up by a script
        // cannot index past m_objects.
        const LexalDispatch *d = dispatch(handle);
        if (!d)
            return QJSValue(-1);
        int32_t isProperty = 0;
        // The name goes in as UTF-16 code units with an explicit length, not null-terminated.
        // isProperty comes back set for constants, and a negative id means no member matched.
        const int32_t id = d->getIdOfName(reinterpret_cast<const uint16_t *>(name.utf16()),
                                          int32_t(name.size()), &isProperty);
        if (id < 0)
            return QJSValue(-1);
        // The bootstrap reads m[0] as the id and m[1] as the constant flag; the not-found case
        // stays the plain number -1, so `m === -1` separates the two.
        QJSValue pair = m_engine->newArray(2);
        pair.setProperty(0, id);
        pair.setProperty(1, isProperty != 0);
        return pair;
    }

    /// The members' names as the class declares them.
    Q_INVOKABLE QJSValue names(int handle)
    {
        const LexalDispatch *d = dispatch(handle);
        QStringList list;
        // Ids are walked upward from LEXAL_DISPID_BASE until nameOf returns null, so only names
        // without a gap after the base are listed; a null dispatch yields an empty list.
        for (int32_t id = LEXAL_DISPID_BASE; d && d->nameOf(id); ++id)
            list << QString::fromLatin1(d->nameOf(id));
        return m_engine->toScriptValue(list);
    }

    /// The member's value, or an object {number, text} for the error it raised.
    Q_INVOKABLE QJSValue invoke(int handle, int id, const QJSValue &args)
    {
        const LexalDispatch *d = dispatch(handle);
        if (!d)
            return failure(438, QStringLiteral("Object doesn't support this property or method"));
        // The marshal owns the strings and nested arrays that the LexalValues point into, so it
        // must live until d->invoke returns.
        Marshal m;
        std::vector<LexalValue> values;
        static const QString length = QStringLiteral("length");
        // args is either an array or a function's arguments object; both give length and indexed
        // properties, which is all this loop reads.
        const int count = args.property(length).toInt();
        for (int i = 0; i < count; ++i) {
            LexalValue v{};
            // Only arrays nested too deeply make of fail; every other value converts, unsupported
            // ones as LEXAL_OBJECT.
            if (!m.of(args.property(quint32(i)), v, 0))
                return failure(28, QStringLiteral("Out of stack space: arrays nested too deeply"));
            values.push_back(v);
        }
        LexalResult result{};
        // On failure the library's error number is the return code, and its message arrives in
        // result.text.
        const int32_t error = d->invoke(id, values.data(), int32_t(values.size()), &result);
        // Text, kind and integer are all read out before d->clear hands the result back to the
        // library.
        const QString text =
            result.text
                ? QString::fromUtf16(reinterpret_cast<const char16_t *>(result.text), result.length)
                : QString();
        const int32_t kind = result.kind;
        const qint64 integer = result.integer;
        d->clear(&result);
        if (error != 0)
            return failure(error, text);
        // Any kind other than a string is reported through the integer field as a JavaScript
        // number.
        if (kind == LEXAL_STRING)
            return QJSValue(text);
        return QJSValue(double(integer));
    }

private:
    /// JavaScript values as the library takes them; texts and arrays live in the keeper.
    struct Marshal
    {
        // A deque keeps earlier elements in place on push_back, so pointers taken from
        // texts.back() and arrays.back() stay valid while later arguments are added.
        std::deque<QString> texts;
        std::deque<std::vector<LexalValue>> arrays;

        // x is reset first so no field from an earlier value leaks through. The function returns
        // false only when arrays nest too deeply.
        bool of(const QJSValue &v, LexalValue &x, int depth)
        {
            x = LexalValue{};
            if (v.isUndefined()) {
                x.kind = LEXAL_EMPTY;
            } else if (v.isNull()) {
                x.kind = LEXAL_NULL;
            } else if (v.isBool()) {
                x.kind = LEXAL_BOOL;
                // true is stored as -1 (all bits set) and false as 0.
                x.integer = v.toBool() ? -1 : 0;
            } else if (v.isNumber()) {
                x.kind = LEXAL_REAL64;
                x.real = v.toNumber();
            } else if (v.isString()) {
                texts.push_back(v.toString());
                x.kind = LEXAL_STRING;
                x.text = reinterpret_cast<const uint16_t *>(texts.back().utf16());
                x.count = int32_t(texts.back().size());
            } else if (v.isDate()) {
                // a date serial counts local days and times
                const QDateTime when = v.toDateTime().toLocalTime();
                // Adding the UTC offset turns the instant into local wall-clock milliseconds, so
                // the serial's whole part is the local day.
                const qint64 local = when.toMSecsSinceEpoch() + qint64(when.offsetFromUtc()) * 1000;
                x.kind = LEXAL_DATE;
                // Divides by one day in milliseconds and adds 25569: local midnight of 1970-01-01
                // gives 25569.0, and noon on 1970-01-02 gives 25570.5.
                x.real = double(local) / 86400000.0 + 25569.0;
                if (x.real < 0) { // before 1899 the time of day still counts forward
                    // For -1.25 the floor is -2 and the fraction 0.75, so the serial becomes
                    // -2.75. The whole part counts days backward while the time of day keeps
                    // adding to its size.
                    const double days = std::floor(x.real);
                    x.real = days - (x.real - days);
                }
            } else if (v.isArray()) {
                // Depth is 0 for an argument itself and grows by one per nested array, so arrays
                // may nest 64 levels; a 65th makes invoke fail with error 28.
                if (depth >= 64)
                    return false;
                const quint32 n = v.property(QStringLiteral("length")).toUInt();
                // Items are converted into a local vector and then moved into the keeper. Moving a
                // vector keeps its buffer, so arrays.back().data() points at the converted items.
                std::vector<LexalValue> items(n);
                for (quint32 i = 0; i < n; ++i) {
                    if (!of(v.property(i), items[i], depth + 1))
                        return false;
                }
                arrays.push_back(std::move(items));
                x.kind = LEXAL_ARRAY;
                x.items = arrays.back().data();
                x.count = int32_t(arrays.back().size());
            } else {
                // Functions, plain objects and any other unmatched value pass as LEXAL_OBJECT with
                // no payload.
                x.kind = LEXAL_OBJECT;
            }
            return true;
        }
    };

    const LexalDispatch *dispatch(int handle) const
    {
        return handle >= 0 && size_t(handle) < m_objects.size() ? m_objects[size_t(handle)]
                                                                : nullptr;
    }

    // Builds the {number, text} object that the bootstrap's call rethrows. Successes are only
    // numbers or strings, so any object from invoke means failure.
    QJSValue failure(int number, const QString &text)
    {
        QJSValue e = m_engine->newObject();
        e.setProperty(QStringLiteral("number"), number);
        e.setProperty(QStringLiteral("text"), text);
        return e;
    }

    // m_objects only grows, so a handle, once given out, stays valid for the engine's life.
    QJSEngine *m_engine;
    std::vector<const LexalDispatch *> m_objects;
};

// Globals a bare QJSEngine may carry beyond ECMAScript; none of them is for scripts.
const char *const kRemovedGlobals[] = {"print",  "gc",          "console",    "Qt",
                                       "qsTr",   "qsTranslate", "QT_TR_NOOP", "QT_TRANSLATE_NOOP",
                                       "qsTrId", "QT_TRID_NOOP"};

// Objects of registered classes are proxies: members by name without case, constants as
// properties, methods as functions; errors the library raises are thrown with their number.
const char kInstallActiveX[] =
    "(function (host, global) {\n"
    "    function raise(number, text) {\n"
    "        var e = new Error(text);\n"
    "        e.number = number;\n"
    "        throw e;\n"
    "    }\n"
    "    function wrap(handle) {\n"
    "        var known = Object.create(null); // members looked up before: value or function\n"
    "        function member(name) {\n"
    "            var m = host.member(handle, name);\n"
    "            if (m === -1)\n"
    "                raise(438, \"Object doesn't support this property or method: '\" +\n"
    "                           name + \"'\");\n"
    "            var id = m[0];\n"
    "            function call(args) {\n"
    "                var r = host.invoke(handle, id, args);\n"
    "                if (typeof r === 'object' && r !== null)\n"
    "                    raise(r.number, r.text);\n"
    "                return r;\n"
    "            }\n"
    "            if (m[1])\n"
    "                return {value: call([])}; // constants never change\n"
    "            var lower = name.toLowerCase();\n"
    "            var dated = lower === 'getdateformat' || lower === 'gettimeformat';\n"
    "            return {value: function () {\n"
    "                if (!dated || typeof arguments[2] !== 'string')\n"
    "                    return call(arguments);\n"
    "                var args = Array.prototype.slice.call(arguments);\n"
    "                var d = new Date(args[2]);\n"
    "                if (isNaN(d.getTime()))\n"
    "                    raise(13, 'Type mismatch: the Date argument is not a date');\n"
    "                args[2] = d;\n"
    "                return call(args);\n"
    "            }};\n"
    "        }\n"
    "        var other = new Proxy({}, {\n"
    "            get: function (target, name) {\n"
    "                if (typeof name !== 'string')\n"
    "                    return undefined;\n"
    "                var m = known[name];\n"
    "                if (m === undefined)\n"
    "                    m = known[name] = member(name);\n"
    "                return m.value;\n"
    "            },\n"
    "            set: function () { return false; }\n"
    "        });\n"
    "        // members as declared are plain properties (fast); other spellings go through\n"
    "        // the proxy behind them\n"
    "        var object = Object.create(other);\n"
    "        var names = host.names(handle);\n"
    "        for (var i = 0; i < names.length; ++i)\n"
    "            Object.defineProperty(object, names[i], {value: member(names[i]).value});\n"
    "        return Object.freeze(object);\n"
    "    }\n"
    "    function ActiveXObject(id) {\n"
    "        var made = host.create(String(id));\n"
    "        if (typeof made === 'string')\n"
    "            raise(429, made);\n"
    "        return wrap(made);\n"
    "    }\n"
    "    Object.defineProperty(global, 'ActiveXObject',\n"
    "                          {value: ActiveXObject, writable: true, configurable: true});\n"
    "})";

// The line comes from lineNumber (0 when absent). The number is taken only from a numeric number
// property, such as the one the bootstrap's raise sets, and is otherwise 0.
ScriptError errorOf(const QJSValue &error, const QString &source)
{
    ScriptError e;
    e.source = source;
    e.line = error.property(QStringLiteral("lineNumber")).toInt();
    const QJSValue number = error.property(QStringLiteral("number"));
    e.number = number.isNumber() ? number.toInt() : 0;
    const QString name = error.property(QStringLiteral("name")).toString();
    const QString message = error.property(QStringLiteral("message")).toString();
    // An Error with a name reads like "TypeError: x is not a function", or just the name when the
    // message is empty; any other thrown value, such as a thrown string, becomes its toString.
    if (error.isError() && !name.isEmpty())
        e.text = message.isEmpty() ? name : name + QStringLiteral(": ") + message;
    else
        e.text = error.toString(); // a thrown value that is not an Error
    return e;
}

} // namespace

JsEngine::JsEngine()
{
    QJSValue global = m_engine.globalObject();
    // The globals are deleted before the bootstrap runs and before m_builtins is taken, so scripts
    // do not find them by name.
    for (const char *name : kRemovedGlobals)
        global.deleteProperty(QString::fromLatin1(name));
    auto *host = new JsHost(&m_engine);
    // The bootstrap text evaluates to a function of (host, global) that defines ActiveXObject on
    // global. newQObject exposes host's Q_INVOKABLE create, member, names and invoke to it.
    QJSValue install = m_engine.evaluate(QString::fromLatin1(kInstallActiveX));
    install.call({m_engine.newQObject(host), global}); // the engine owns host from here
    // The global names present now, after ActiveXObject is installed, are recorded so that
    // collectProcedures later lists only functions added by code.
    QJSValueIterator it(global);
    while (it.hasNext()) {
        it.next();
        m_builtins.insert(it.name());
    }
}

JsEngine::~JsEngine() = default;

Result<QJSValue, ScriptError> JsEngine::run(const QString &program, const QString &source,
                                            const ScriptBudget &budget)
{
    // A non-empty trace marks a throw even when the thrown value is not an Error, for example
    // throw 5.
    QStringList trace; // filled only when the program threw, whatever it threw
    return guarded(
        source, budget, [&] { return m_engine.evaluate(program, source, 1, &trace); },
        [&](const QJSValue &value) { return value.isError() || !trace.isEmpty(); });
}

Result<QJSValue, ScriptError> JsEngine::guarded(const QString &source, const ScriptBudget &budget,
                                                const std::function<QJSValue()> &body,
                                                const std::function<bool(const QJSValue &)> &threw)
{
    // A pass that is already stopped ends here, before any code runs and without arming the
    // watchdog.
    if (budget.stop && budget.stop->load(std::memory_order_relaxed))
        return ScriptError{source, 0, 0, 0, budgetEndText(BudgetEnd::Stopped, 0)};
    std::atomic<BudgetEnd> end{BudgetEnd::None};
    QJSEngine *engine = &m_engine;
    // The interrupt runs on the watchdog thread: it records why in end and sets the engine's
    // interrupted flag, which makes the running script stop. Capturing end by reference holds
    // because disarm returns only after any running interrupt has finished.
    const quint64 id = ScriptWatchdog::instance().arm(budget, [engine, &end](BudgetEnd why) {
        end.store(why);
        engine->setInterrupted(true);
    });
    QJSValue value = body();
    // Disarm before clearing the flag; the other way round, the watchdog could set the flag again
    // after the reset, and the next evaluation would start interrupted.
    ScriptWatchdog::instance().disarm(id);
    m_engine.setInterrupted(false);
    // A budget end takes precedence over whatever body returned or threw.
    if (const BudgetEnd why = end.load(); why != BudgetEnd::None) {
        (void)m_engine.catchError(); // the interruption's own error is replaced by ours
        ScriptError e{source, 0, 0, 0, budgetEndText(why, budget.timeLimitMs)};
        // Only the memory end carries an error number (7, with the text "Out of memory"); a stop
        // leaves it 0, and a time limit leaves it 0 with outOfTime set.
        if (why == BudgetEnd::Memory)
            e.number = 7;
        e.outOfTime = why == BudgetEnd::TimeLimit;
        return e;
    }
    // An error still pending in the engine is taken first; otherwise threw decides whether the
    // returned value stands for a throw.
    if (m_engine.hasError())
        return errorOf(m_engine.catchError(), source);
    if (threw(value))
        return errorOf(value, source);
    return value;
}

Result<void, ScriptError> JsEngine::addCode(const QString &source, const QString &code,
                                            const ScriptBudget &budget)
{
    const Result<QJSValue, ScriptError> done = run(code, source, budget);
    // Procedures are collected even when the code failed, because functions defined before the
    // throw remain in the global object.
    collectProcedures();
    if (!done)
        return done.error();
    return {};
}

// m_procedures is rebuilt from scratch each time, so a function deleted or overwritten by later
// code drops out; only callable globals not in m_builtins are listed.
void JsEngine::collectProcedures()
{
    QStringList found;
    QJSValueIterator it(m_engine.globalObject());
    while (it.hasNext()) {
        it.next();
        if (!m_builtins.contains(it.name()) && it.value().isCallable())
            found.append(it.name());
    }
    m_procedures = found;
}

// For example, x == 'a' gives the shape "x ==  __lit0 " and the literals ["a"], so x == 'b' reuses
// the same compiled function with another argument. On false the caller evaluates the text
// unchanged.
bool JsEngine::liftLiterals(const QString &expression, QString &shape, QStringList &literals)
{
    shape.clear();
    literals.clear();
    int depth = 0;
    for (qsizetype i = 0; i < expression.size(); ++i) {
        const QChar c = expression[i];
        // Both quote kinds are lifted, and a literal ends at the next quote of its own kind, so
        // "it's" is one literal.
        if (c == u'\'' || c == u'"') {
            const qsizetype start = i + 1;
            qsizetype end = start;
            while (end < expression.size() && expression[end] != c) {
                const char16_t e = expression[end].unicode();
                // escapes and line breaks are left to the parser
                if (e == u'\\' || e == u'\n' || e == u'\r' || e == 0x2028 || e == 0x2029)
                    return false;
                ++end;
            }
            // An unclosed quote fails the lift.
            if (end >= expression.size())
                return false;
            // a literal before ":" or "(" may be a property name ({'a': 1}), which a
            // parameter would rename
            qsizetype after = end + 1;
            while (after < expression.size() && expression[after].isSpace())
                ++after;
            if (after < expression.size() &&
                (expression[after] == u':' || expression[after] == u'('))
                return false;
            // The spaces around the parameter keep it from merging with neighbouring tokens: a+'b'
            // becomes "a+ __lit0 ".
            shape += QStringLiteral(" __lit%1 ").arg(literals.size());
            literals.append(expression.mid(start, end - start));
            // i moves to the closing quote, and the loop's ++i steps past it.
            i = end;
            continue;
        }
        // comments, regular expressions and templates could hide quotes or brackets
        if (c == u'/' || c == u'`' || c == u'\\')
            return false;
        // Brackets are counted only outside literals. A closer without an opener fails at once,
        // and an unclosed opener fails at the end.
        if (c == u'(' || c == u'[' || c == u'{')
            ++depth;
        else if (c == u')' || c == u']' || c == u'}')
            --depth;
        if (depth < 0)
            return false;
        shape += c;
    }
    return depth == 0;
}

const JsEngine::Compiled *JsEngine::compiled(const QString &shape, int literalCount,
                                             const ScriptBudget &budget)
{
    // A shape that failed to compile is cached too, with a non-callable function, so it is not
    // compiled again and nullptr comes back at once.
    auto it = m_compiled.find(shape);
    if (it != m_compiled.end())
        return it->function.isCallable() ? &*it : nullptr;
    // When 1024 shapes are cached the whole cache is dropped rather than one entry evicted; later
    // shapes compile afresh.
    if (m_compiled.size() >= kMaxCompiled)
        m_compiled.clear();
    // Parameters are named __lit0, __lit1 and so on, in the order liftLiterals numbered the
    // literals, which matches the args eval passes.
    QStringList parameters;
    for (int i = 0; i < literalCount; ++i)
        parameters << QStringLiteral("__lit%1").arg(i);
    // The expression's own line is the second; errors report it as the first. A thrown value
    // is kept in the holder, as a call cannot tell a thrown value from a returned one.
    const QString text = QStringLiteral("(function (__held) { return function (%1) { try { "
                                        "return (\n%2\n); } catch (e) { __held.thrown = true; "
                                        "__held.error = e; } }; })")
                             .arg(parameters.join(u','), shape);
    // Running the text yields the outer function; calling it with the holder binds __held and
    // returns the per-shape function. A syntax error leaves c with an undefined function, which
    // marks the shape as failed.
    Compiled c;
    // Compiling runs under the caller's budget like any other program.
    const Result<QJSValue, ScriptError> outer =
        run(text, QString::fromUtf16(kExpressionSource), budget);
    if (outer && outer->isCallable()) {
        c.holder = m_engine.newObject();
        c.holder.setProperty(QStringLiteral("thrown"), false);
        // Each shape gets its own holder, shared by every later call of that function; eval clears
        // it after reading a throw.
        c.function = outer->call({c.holder});
    }
    // The returned pointer points into the hash and stays valid only until the hash is next
    // changed.
    it = m_compiled.insert(shape, c);
    return it->function.isCallable() ? &*it : nullptr;
}

Result<QString, ScriptError> JsEngine::eval(const QString &expression, const ScriptBudget &budget)
{
    const QString source = QString::fromUtf16(kExpressionSource);
    QString shape;
    QStringList literals;
    const Compiled *function = nullptr;
    // If lifting fails or the shape does not compile as an expression, function stays null and the
    // text runs as a plain program.
    if (liftLiterals(expression, shape, literals))
        function = compiled(shape, int(literals.size()), budget);
    Result<QJSValue, ScriptError> done = QJSValue();
    if (function) {
        QJSValueList args;
        args.reserve(literals.size());
        for (const QString &l : std::as_const(literals))
            args.append(QJSValue(l));
        // holder is a handle to the same object the compiled function writes through __held, so
        // reading it after the call sees a caught error.
        QJSValue holder = function->holder;
        // The wrapper catches every exception, so the call returns normally; the holder, not the
        // return value, shows whether the expression threw.
        done = guarded(
            source, budget, [&] { return function->function.call(args); },
            [](const QJSValue &value) { return value.isError(); });
        if (holder.property(QStringLiteral("thrown")).toBool()) {
            const QJSValue thrown = holder.property(QStringLiteral("error"));
            holder.setProperty(QStringLiteral("thrown"), false);
            holder.setProperty(QStringLiteral("error"), QJSValue());
            if (done) { // else the budget ended it, which says more
                ScriptError e = errorOf(thrown, source);
                e.line = std::max(0, e.line - 1);
                done = e;
            }
        }
    } else {
        // A program's value is its completion value, so "1 + 1" gives 2 here as well.
        done = run(expression, source, budget);
    }
    if (!done)
        return done.error();
    const QJSValue &v = *done;
    // undefined and null both give an empty string; strings, numbers and booleans convert by
    // toString, so 2.5 gives "2.5" and true gives "true".
    if (v.isUndefined() || v.isNull())
        return QString();
    if (v.isString() || v.isNumber() || v.isBool())
        return v.toString();
    // Objects, arrays, functions and dates are refused with error 13 rather than converted.
    return ScriptError{source, 0, 0, 13,
                       QStringLiteral("Type mismatch: the value is not a string, number or "
                                      "boolean")};
}

#include "jsengine.moc"
