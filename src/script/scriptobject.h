#pragma once

#include "core/result.h"
#include "script/scripterror.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

/// Runs the user's script: a language, the code added to it in order, evaluation of
/// expressions and the procedures the code defines. Thread-safe: every thread that evaluates
/// gets its own engine, made there from the same added code, so no engine is ever entered from
/// two threads.
class CScriptObject
{
public:
    /// The longest text an evaluation may give.
    static constexpr int kMaxResultLength = 4096;
    static constexpr int kDefaultTimeLimitMs = 1000;

    CScriptObject();
    ~CScriptObject();
    CScriptObject(const CScriptObject &) = delete;
    /// Destroys the calling thread's engines now. A worker thread calls it before it ends:
    /// thread_local destructors run after QThread::wait() has returned, when the program
    /// may already be on its way out.
    static void releaseThreadEngines();
    CScriptObject &operator=(const CScriptObject &) = delete;

    /// Stores the language name and discards all added code.
    void SetLanguage(const QString &language);
    QString GetLanguage() const;
    /// Whether the language is one the host can run.
    bool IsKnownLanguage() const;
    /// Adds a whole script text (source names it in errors); it is compiled and its global code
    /// run on this thread at once. Code that fails is not kept.
    Result<void, ScriptError> AddCode(const QString &code, const QString &source);
    /// Evaluates expression to a name text: "" for an empty value, an error for a value that is
    /// not text, a number or a boolean, or longer than kMaxResultLength. stop is the flag of the
    /// pass the evaluation belongs to: once set, the evaluation ends at once.
    Result<QString, ScriptError> Eval(const QString &expression,
                                      const std::atomic<bool> *stop = nullptr);
    /// The procedures the added code defines, in order.
    QStringList GetProcedures() const;

    /// The time each load and each evaluation may take (ms, at least 1).
    void setTimeLimit(int ms);
    int timeLimit() const { return m_timeLimitMs.load(); }

private:
    class Cache;
    struct Code
    {
        QString source;
        QString text;
    };

    const quint64 m_id;
    std::atomic<int> m_timeLimitMs{kDefaultTimeLimitMs};
    mutable std::mutex m_mutex;
    QString m_language;       ///< guarded by m_mutex
    std::vector<Code> m_code; ///< guarded by m_mutex
    quint64 m_version = 0;    ///< guarded by m_mutex; changes with the code
    QStringList m_procedures; ///< guarded by m_mutex
};
