/*
 * Keeps a script's language and added code under a mutex and gives every thread its own engine,
 * built lazily from that code and kept in a thread_local cache keyed by the object's id. A version
 * number, raised by each change to the language or the code, tells a thread whether its cached
 * engine is stale; a stale or missing engine is rebuilt by replaying all stored code texts in
 * order. A global set of live ids lets any thread's cache drop engines of destroyed objects,
 * because a destructor can only reach the cache of the thread that runs it.
 */
#include "scriptobject.h"

#include "script/scriptengine.h"

#include <memory>
#include <set>

namespace {

// Ids start at 1 and come from an atomic counter, so they are not reused within the process and a
// stale cache entry can never match a later object.
std::atomic<quint64> g_nextId{1};
std::mutex g_liveMutex;
std::set<quint64> g_live; // ids of the objects alive; guarded by g_liveMutex

bool isLive(quint64 id)
{
    std::lock_guard lock(g_liveMutex);
    return g_live.count(id) != 0;
}

} // namespace

/// This thread's engines, one per object, with the code version each was made from. Engines
/// of objects that are gone are dropped the next time the thread looks.
class CScriptObject::Cache
{
public:
    struct Entry
    {
        quint64 owner = 0;
        quint64 version = 0;
        std::unique_ptr<ScriptEngine> engine;
    };

    // While scanning, entries whose owners are no longer live are erased. The scan stops at the
    // owner's own entry, so dead entries after it stay until a later search passes them.
    static Entry *find(quint64 owner)
    {
        auto &entries = local();
        for (auto it = entries.begin(); it != entries.end();) {
            if (it->owner == owner)
                return &*it;
            if (!isLive(it->owner))
                it = entries.erase(it);
            else
                ++it;
        }
        return nullptr;
    }
    // A new entry has no engine, so the staleness tests in AddCode and Eval rebuild it whatever
    // its version.
    static Entry &make(quint64 owner)
    {
        local().push_back(Entry{owner, 0, nullptr});
        return local().back();
    }
    static void drop(quint64 owner)
    {
        auto &entries = local();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->owner == owner) {
                entries.erase(it);
                return;
            }
        }
    }

    static void clear() { local().clear(); }

private:
    static std::vector<Entry> &local()
    {
        thread_local std::vector<Entry> entries;
        return entries;
    }
};

// A new object starts with JScript, no code and version 0, and registers its id as live before any
// thread can cache an engine for it.
CScriptObject::CScriptObject()
    : m_id(g_nextId++)
    , m_language(QStringLiteral("JScript"))
{
    std::lock_guard lock(g_liveMutex);
    g_live.insert(m_id);
}

CScriptObject::~CScriptObject()
{
    {
        std::lock_guard lock(g_liveMutex);
        g_live.erase(m_id);
    }
    Cache::drop(m_id); // the owner thread's engine goes with the object
}

void CScriptObject::releaseThreadEngines()
{
    Cache::clear();
}

// Raising the version makes every thread's cached engine stale, so each one is rebuilt for the new
// language on its next use.
void CScriptObject::SetLanguage(const QString &language)
{
    std::lock_guard lock(m_mutex);
    m_language = language;
    m_code.clear();
    m_procedures.clear();
    ++m_version;
}

QString CScriptObject::GetLanguage() const
{
    std::lock_guard lock(m_mutex);
    return m_language;
}

bool CScriptObject::IsKnownLanguage() const
{
    return ScriptEngine::isKnownLanguage(GetLanguage());
}

// Atomic, so it needs no mutex; 0 and negative values become 1 ms.
void CScriptObject::setTimeLimit(int ms)
{
    m_timeLimitMs = std::max(1, ms);
}

QStringList CScriptObject::GetProcedures() const
{
    std::lock_guard lock(m_mutex);
    return m_procedures;
}

Result<void, ScriptError> CScriptObject::AddCode(const QString &code, const QString &source)
{
    std::unique_lock lock(m_mutex);
    // A snapshot is taken under the lock, which is then released so that compiling and running the
    // code, which can take up to the time limit, does not block other threads reading the language
    // or the procedures.
    const QString language = m_language;
    const std::vector<Code> before = m_code;
    const quint64 version = m_version;
    lock.unlock();

    const ScriptBudget budget{timeLimit(), nullptr};
    Cache::Entry *entry = Cache::find(m_id);
    if (!entry || entry->version != version || !entry->engine) {
        if (!entry)
            entry = &Cache::make(m_id);
        entry->engine = ScriptEngine::create(language);
        entry->version = version;
        if (!entry->engine)
            return ScriptError{source, 0, 0, 0,
                               QStringLiteral("unknown script language \"%1\"").arg(language)};
        // A rebuilt engine replays the stored code first, so the new text sees the same
        // definitions that it sees on other threads.
        for (const Code &c : before) {
            if (Result<void, ScriptError> r = entry->engine->addCode(c.source, c.text, budget); !r)
                return r;
        }
    }
    Result<void, ScriptError> added = entry->engine->addCode(source, code, budget);
    // The lock is taken again to publish the result and to compare against the version, which may
    // have moved while the code ran.
    lock.lock();
    if (!added) {
        // The engine may hold half of the failed code: make it again without it.
        entry->version = 0;
        return added;
    }
    if (m_version != version) // the language changed meanwhile
        return added;
    m_code.push_back(Code{source, code});
    // For example, with a snapshot at version 3, m_version becomes 4 and this thread's entry is
    // marked 4, so it is not rebuilt; other threads' entries at 3 replay all the code, this text
    // included, on their next use.
    m_version = version + 1;
    entry->version = m_version;
    // The procedure list is taken from this thread's engine right after the add, so it includes
    // the new text's definitions.
    m_procedures = entry->engine->procedures();
    return added;
}

Result<QString, ScriptError> CScriptObject::Eval(const QString &expression,
                                                 const std::atomic<bool> *stop)
{
    const QString source = QString::fromUtf16(kExpressionSource);
    if (expression.isEmpty())
        return ScriptError{source, 0, 0, 0, QStringLiteral("empty expression")};
    const ScriptBudget budget{timeLimit(), stop};
    // The cache is thread_local, so the lookup happens before the mutex is taken.
    Cache::Entry *entry = Cache::find(m_id);
    std::unique_lock lock(m_mutex);
    const quint64 version = m_version;
    if (!entry || entry->version != version || !entry->engine) {
        const QString language = m_language;
        const std::vector<Code> code = m_code;
        lock.unlock();
        if (!entry)
            entry = &Cache::make(m_id);
        // The entry records the version only after every stored text has been replayed, so a
        // replay that fails leaves it stale and the next Eval tries again.
        entry->version = 0;
        entry->engine = ScriptEngine::create(language);
        if (!entry->engine)
            return ScriptError{source, 0, 0, 0,
                               QStringLiteral("unknown script language \"%1\"").arg(language)};
        for (const Code &c : code) {
            if (Result<void, ScriptError> r = entry->engine->addCode(c.source, c.text, budget); !r)
                return r.error();
        }
        entry->version = version;
    } else {
        lock.unlock();
    }
    Result<QString, ScriptError> value = entry->engine->eval(expression, budget);
    // The length limit applies to the converted text, after the evaluation has run.
    if (value && value->size() > kMaxResultLength)
        return ScriptError{
            source, 0, 0, 0,
            QStringLiteral("the value is longer than %1 characters").arg(kMaxResultLength)};
    return value;
}
