#pragma once

#include "core/textformat.h"

#include <QString>
#include <QStringView>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

/// The process-wide diagnostic log "Trace.log". Off at level 0 (the default); levels 1 and 2
/// write "Error" lines, level 3 also "DevInfo" lines with their source position; other levels
/// open the file and write nothing. Lines are UTF-8 with CR LF. Thread-safe.
///
/// Trace through TRACE_DEVINFO / TRACE_ERROR only: they take the lock, record the source
/// position, write the line and keep errno. At level 0 a trace point is one relaxed atomic
/// load: no lock, no formatting, no allocation.
class CTraceLog
{
public:
    enum class Kind { DevInfo, Error };

    constexpr CTraceLog() = default;
    ~CTraceLog();
    CTraceLog(const CTraceLog &) = delete;
    CTraceLog &operator=(const CTraceLog &) = delete;

    /// The one log of the process.
    static CTraceLog &instance();

    /// Opens `fileName` in the state folder for appending, closing a previous file first.
    bool Open(const QString &fileName);
    /// Opens the file at `path` for appending, closing a previous file first.
    bool OpenPath(const QString &path);
    /// Closes the file; later lines are dropped.
    void Close();
    /// The path of the open log, or empty.
    QString path() const;
    /// Sets the level (the `LogLevel` setting).
    void SetLevel(int level) { m_level.store(level, std::memory_order_relaxed); }
    /// The level in force.
    int level() const { return m_level.load(std::memory_order_relaxed); }
    /// Starts the elapsed-milliseconds column now (when the application object is built).
    void SetStartTick();

    /// Whether a line of `kind` would be written at the current level.
    bool wants(Kind kind) const
    {
        const int l = level();
        return kind == Kind::DevInfo ? l == 3 : (l >= 1 && l <= 3);
    }

    /// Enters the trace lock (step 1 of a trace point).
    void Lock() { m_mutex.lock(); }
    /// Records the line and the base name of `file` for the next line (called under the lock).
    void SetSource(const char *file, int line);
    /// Writes a "DevInfo" line at level 3, then leaves the lock (always).
    template<typename... Args>
    void DevInfo(QStringView format, const Args &...args)
    {
        writeAndUnlock(Kind::DevInfo, format, args...);
    }
    /// Writes an "Error" line at levels 1 to 3, then leaves the lock (always).
    template<typename... Args>
    void Error(QStringView format, const Args &...args)
    {
        writeAndUnlock(Kind::Error, format, args...);
    }
    /// Flushes the log; lines are written unbuffered, so there is nothing to do.
    void Flush() {}

private:
    template<typename... Args>
    void writeAndUnlock(Kind kind, QStringView format, const Args &...args)
    {
        if constexpr (sizeof...(Args) == 0) {
            write(kind, format, nullptr, 0);
        } else {
            const TextFormat::Arg list[] = {TextFormat::Arg(args)...};
            write(kind, format, list, sizeof...(Args));
        }
        m_mutex.unlock();
    }
    void write(Kind kind, QStringView format, const TextFormat::Arg *args, qsizetype count);
    bool openLocked(const QString &path);

    std::mutex m_mutex; // the trace lock: serialises trace points and guards the fields below
    int m_fd = -1;
    std::int64_t m_startTick = 0;
    std::atomic<int> m_level{0};
    int m_sourceLine = 0;
    char m_sourceFile[260] = {};
    char16_t m_path[4096] = {};
};

/// The trace point: the five steps behind one macro, so every call records its own position.
#define VEXMOOR_TRACE_POINT(kind, ...)                                                             \
    do {                                                                                           \
        CTraceLog &vexmoorTrace_ = CTraceLog::instance();                                          \
        if (vexmoorTrace_.wants(CTraceLog::Kind::kind)) [[unlikely]] {                             \
            const int vexmoorErrno_ = errno;                                                       \
            vexmoorTrace_.Lock();                                                                  \
            vexmoorTrace_.SetSource(__FILE__, __LINE__);                                           \
            vexmoorTrace_.kind(__VA_ARGS__);                                                       \
            vexmoorTrace_.Flush();                                                                 \
            errno = vexmoorErrno_;                                                                 \
        }                                                                                          \
    } while (false)

/// A "DevInfo" trace point: TRACE_DEVINFO(u"i:\t%s", u"CClass::Method").
#define TRACE_DEVINFO(...) VEXMOOR_TRACE_POINT(DevInfo, __VA_ARGS__)
/// An "Error" trace point: TRACE_ERROR(u"e.ErrorMessage:\t%s %s", function, text).
#define TRACE_ERROR(...) VEXMOOR_TRACE_POINT(Error, __VA_ARGS__)
