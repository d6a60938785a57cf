#include "jsengine.h"

#include "script/classregistry.h"

#include <QJSValueIterator>
#include <QObject>

#include <atomic>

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

    /// The object for a registered ProgID, or the error text (a string) when there is none.
    Q_INVOKABLE QJSValue create(const QString &progId)
    {
        const Result<QString> known = ClassRegistry::lookUp(progId);
        if (!known)
            return QJSValue(known.error().message);
        return QJSValue(ClassRegistry::notLoadedText(progId));
    }

private:
    QJSEngine *m_engine;
};

// Globals a bare QJSEngine may carry beyond ECMAScript; none of them is for scripts.
const char *const kRemovedGlobals[] = {"print",  "gc",          "console",    "Qt",
                                       "qsTr",   "qsTranslate", "QT_TR_NOOP", "QT_TRANSLATE_NOOP",
                                       "qsTrId", "QT_TRID_NOOP"};

const char kInstallActiveX[] =
    "(function (host, global) {\n"
    "    function ActiveXObject(id) {\n"
    "        var made = host.create(String(id));\n"
    "        if (typeof made === 'string') {\n"
    "            var e = new Error(made);\n"
    "            e.number = 429;\n"
    "            throw e;\n"
    "        }\n"
    "        return made;\n"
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
