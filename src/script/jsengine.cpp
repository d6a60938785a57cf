#include "jsengine.h"

#include "script/scriptclass.h"

#include <QDateTime>
#include <QJSValueIterator>
#include <QObject>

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
    explicit JsHost(QJSEngine *engine)
        : m_engine(engine)
    {
    }

    /// A handle (a number) for a registered ProgID's object, or the error text (a string).
    Q_INVOKABLE QJSValue create(const QString &progId)
    {
        const Result<const LexalDispatch *> made = ScriptClass::create(progId);
        if (!made)
            return QJSValue(made.error().message);
        m_objects.push_back(*made);
        return QJSValue(int(m_objects.size() - 1));
    }

    /// [dispatch id, is a constant] of a member, or -1 when the object has none of that name.
    Q_INVOKABLE QJSValue member(int handle, const QString &name)
    {
        const LexalDispatch *d = dispatch(handle);
        if (!d)
            return QJSValue(-1);
        int32_t isProperty = 0;
        const int32_t id = d->getIdOfName(reinterpret_cast<const uint16_t *>(name.utf16()),
                                          int32_t(name.size()), &isProperty);
        if (id < 0)
            return QJSValue(-1);
        QJSValue pair = m_engine->newArray(2);
        pair.setProperty(0, id);
        pair.setProperty(1, isProperty != 0);
        return pair;
    }

    /// The member's value, or an object {number, text} for the error it raised.
    Q_INVOKABLE QJSValue invoke(int handle, int id, const QJSValue &args)
    {
        const LexalDispatch *d = dispatch(handle);
        if (!d)
            return failure(438, QStringLiteral("Object doesn't support this property or method"));
        Marshal m;
        std::vector<LexalValue> values;
        const int count = args.property(QStringLiteral("length")).toInt();
        for (int i = 0; i < count; ++i) {
            LexalValue v{};
            if (!m.of(args.property(quint32(i)), v, 0))
                return failure(28, QStringLiteral("Out of stack space: arrays nested too deeply"));
            values.push_back(v);
        }
        LexalResult result{};
        const int32_t error = d->invoke(id, values.data(), int32_t(values.size()), &result);
        const QString text =
            result.text ? QString::fromUtf16(reinterpret_cast<const char16_t *>(result.text),
                                             result.length)
                        : QString();
        const int32_t kind = result.kind;
        const qint64 integer = result.integer;
        d->clear(&result);
        if (error != 0)
            return failure(error, text);
        if (kind == LEXAL_STRING)
            return QJSValue(text);
        return QJSValue(double(integer));
    }

private:
    /// JavaScript values as the library takes them; texts and arrays live in the keeper.
    struct Marshal
    {
        std::deque<QString> texts;
        std::deque<std::vector<LexalValue>> arrays;

        bool of(const QJSValue &v, LexalValue &x, int depth)
        {
            x = LexalValue{};
            if (v.isUndefined()) {
                x.kind = LEXAL_EMPTY;
            } else if (v.isNull()) {
                x.kind = LEXAL_NULL;
            } else if (v.isBool()) {
                x.kind = LEXAL_BOOL;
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
                const qint64 local =
                    when.toMSecsSinceEpoch() + qint64(when.offsetFromUtc()) * 1000;
                x.kind = LEXAL_DATE;
                x.real = double(local) / 86400000.0 + 25569.0;
                if (x.real < 0) { // before 1899 the time of day still counts forward
                    const double days = std::floor(x.real);
                    x.real = days - (x.real - days);
                }
            } else if (v.isArray()) {
                if (depth >= 64)
                    return false;
                const quint32 n = v.property(QStringLiteral("length")).toUInt();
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

    QJSValue failure(int number, const QString &text)
    {
        QJSValue e = m_engine->newObject();
        e.setProperty(QStringLiteral("number"), number);
        e.setProperty(QStringLiteral("text"), text);
        return e;
    }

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
    "        return new Proxy({}, {\n"
    "            get: function (target, name) {\n"
    "                if (typeof name !== 'string')\n"
    "                    return undefined;\n"
    "                var m = host.member(handle, name);\n"
    "                if (m === -1)\n"
    "                    raise(438, \"Object doesn't support this property or method: '\" +\n"
    "                               name + \"'\");\n"
    "                function call(args) {\n"
    "                    var r = host.invoke(handle, m[0], args);\n"
    "                    if (typeof r === 'object' && r !== null)\n"
    "                        raise(r.number, r.text);\n"
    "                    return r;\n"
    "                }\n"
    "                if (m[1])\n"
    "                    return call([]);\n"
    "                var lower = name.toLowerCase();\n"
    "                var dated = lower === 'getdateformat' || lower === 'gettimeformat';\n"
    "                return function () {\n"
    "                    var args = Array.prototype.slice.call(arguments);\n"
    "                    if (dated && typeof args[2] === 'string') {\n"
    "                        var d = new Date(args[2]);\n"
    "                        if (isNaN(d.getTime()))\n"
    "                            raise(13, 'Type mismatch: the Date argument is not a date');\n"
    "                        args[2] = d;\n"
    "                    }\n"
    "                    return call(args);\n"
    "                };\n"
    "            },\n"
    "            set: function () { return false; }\n"
    "        });\n"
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

ScriptError errorOf(const QJSValue &error, const QString &source)
{
    ScriptError e;
    e.source = source;
    e.line = error.property(QStringLiteral("lineNumber")).toInt();
    const QJSValue number = error.property(QStringLiteral("number"));
    e.number = number.isNumber() ? number.toInt() : 0;
    const QString name = error.property(QStringLiteral("name")).toString();
    const QString message = error.property(QStringLiteral("message")).toString();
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
    for (const char *name : kRemovedGlobals)
        global.deleteProperty(QString::fromLatin1(name));
    auto *host = new JsHost(&m_engine);
    QJSValue install = m_engine.evaluate(QString::fromLatin1(kInstallActiveX));
    install.call({m_engine.newQObject(host), global}); // the engine owns host from here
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
    if (budget.stop && budget.stop->load(std::memory_order_relaxed))
        return ScriptError{source, 0, 0, 0, budgetEndText(BudgetEnd::Stopped, 0)};
    std::atomic<BudgetEnd> end{BudgetEnd::None};
    QJSEngine *engine = &m_engine;
    const quint64 id = ScriptWatchdog::instance().arm(budget, [engine, &end](BudgetEnd why) {
        end.store(why);
        engine->setInterrupted(true);
    });
    QStringList trace; // filled only when the program threw, whatever it threw
    QJSValue value = m_engine.evaluate(program, source, 1, &trace);
    ScriptWatchdog::instance().disarm(id);
    m_engine.setInterrupted(false);
    if (const BudgetEnd why = end.load(); why != BudgetEnd::None) {
        (void)m_engine.catchError(); // the interruption's own error is replaced by ours
        ScriptError e{source, 0, 0, 0, budgetEndText(why, budget.timeLimitMs)};
        if (why == BudgetEnd::Memory)
            e.number = 7;
        e.outOfTime = why == BudgetEnd::TimeLimit;
        return e;
    }
    if (m_engine.hasError())
        return errorOf(m_engine.catchError(), source);
    if (value.isError() || !trace.isEmpty())
        return errorOf(value, source);
    return value;
}

Result<void, ScriptError> JsEngine::addCode(const QString &source, const QString &code,
                                            const ScriptBudget &budget)
{
    const Result<QJSValue, ScriptError> done = run(code, source, budget);
    collectProcedures();
    if (!done)
        return done.error();
    return {};
}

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

Result<QString, ScriptError> JsEngine::eval(const QString &expression, const ScriptBudget &budget)
{
    const QString source = QString::fromUtf16(kExpressionSource);
    const Result<QJSValue, ScriptError> done = run(expression, source, budget);
    if (!done)
        return done.error();
    const QJSValue &v = *done;
    if (v.isUndefined() || v.isNull())
        return QString();
    if (v.isString() || v.isNumber() || v.isBool())
        return v.toString();
    return ScriptError{source, 0, 0, 13,
                       QStringLiteral("Type mismatch: the value is not a string, number or "
                                      "boolean")};
}

#include "jsengine.moc"
