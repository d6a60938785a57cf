#pragma once

#include "core/result.h"

#include <QByteArray>
#include <QString>

/// The exclusive lock of a page's undo log, held by whoever writes or undoes the log for the
/// whole of its run, so that no other window or command reads a running run as cut off, undoes
/// it, or appends to it. The lock is an flock(2) on "<log>.lock" beside the log: the log itself
/// is replaced by a new file when a run starts and when an undo keeps records, so a lock on it
/// would not cover its name. The holder removes the lock file when it lets go; a taker checks
/// that the file it locked is still the one at the path.
class UndoLogLock
{
public:
    UndoLogLock() = default;
    UndoLogLock(UndoLogLock &&other) noexcept;
    UndoLogLock &operator=(UndoLogLock &&other) noexcept;
    UndoLogLock(const UndoLogLock &) = delete;
    UndoLogLock &operator=(const UndoLogLock &) = delete;
    ~UndoLogLock();

    /// Takes the lock of the log at logPath without waiting: EWOULDBLOCK (with inUseText)
    /// while another holder has it, even one in this process.
    static Result<UndoLogLock> acquire(const QString &logPath);
    /// Whether someone holds the lock of the log at logPath now.
    static bool isHeld(const QString &logPath);
    /// The user's message for a log in use.
    static QString inUseText(const QString &logPath);

    bool isLocked() const { return m_fd >= 0; }
    void release();

private:
    int m_fd = -1;
    QByteArray m_path;
};
