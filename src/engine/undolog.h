#pragma once

#include "undologdevice.h"
#include "undologlock.h"

#include "core/result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <initializer_list>
#include <memory>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

/// The undo log of a page: UTF-16LE with a byte-order mark, CR LF line ends, two header lines,
/// one record per rename, move or created folder, and the completion line at the end of a run
/// that ended normally. Each record reaches the file with one write(2) as soon as it is
/// appended, so a crash loses nothing; a background thread syncs the file to disk at least every
/// 100 ms while records arrive (one fdatasync per record would cost far more), and closing syncs
/// once more.
class UndoLog
{
public:
    /// Line 1 of every log.
    static const QString &titleText();
    /// The completion line.
    static const QString &completionText();

    /// The parsed content of a log.
    struct Contents
    {
        QString title;        // line 1
        QString description;  // line 2
        QStringList records;  // lines 3.. up to (not including) a completion line
        bool complete = true; // no record line, or the last line is the completion line
    };

    /// The fields of line 2 split at its first three commas (later fields empty when missing).
    struct Description
    {
        QString date;
        QString folder;
        QString search;
        QString replace;
    };

    UndoLog() = default;
    UndoLog(const UndoLog &) = delete;
    UndoLog &operator=(const UndoLog &) = delete;
    /// Closes the log (syncing it) without adding the completion line.
    ~UndoLog();

    /// Full path of the log of a page's settings section: <state folder>/<section>.log.
    static QString pathForSection(const QString &section);

    /// Creates (replacing an older log) and opens the log at path and writes the byte-order mark.
    /// The older log is kept aside until close(), so that discard() can put it back. The log's
    /// lock is held until close() or discard(); EWOULDBLOCK while another run or undo has it.
    [[nodiscard]] Result<void> create(const QString &path);
    /// Wraps the device of every log created from now on (tests fail it on purpose).
    void setDeviceFilter(UndoLogDeviceFilter filter) { m_deviceFilter = std::move(filter); }
    /// Whether a log is open for writing.
    bool isOpen() const { return m_device != nullptr; }
    /// The path given to create().
    QString path() const { return m_path; }

    /// Writes line 1 and the given line 2; line breaks inside it become spaces.
    [[nodiscard]] Result<void> writeHeader(const QString &description);
    /// Lines 1 and 2 as writeHeader() writes them, without the byte-order mark.
    static QByteArray headerBytes(const QString &description);
    /// Appends "source,target".
    [[nodiscard]] Result<void> appendRecord(const QString &source, const QString &target);
    /// Appends the record of a rename within folder, as appendRecord writes it with the joined
    /// paths.
    [[nodiscard]] Result<void> appendRecordInFolder(QStringView folder, QStringView name,
                                                    QStringView newName);
    /// Appends a created folder: its path followed by "/".
    [[nodiscard]] Result<void> appendFolderRecord(const QString &folder);
    /// Appends the completion line (without a line end).
    [[nodiscard]] Result<void> appendCompletion();
    /// Bytes written so far: a mark for forget().
    qint64 size() const { return m_size; }
    /// Drops everything written after mark (a record written ahead of an operation that
    /// then failed).
    [[nodiscard]] Result<void> forget(qint64 mark);
    /// Syncs and closes the log; the completion line is not added. The older log is gone.
    [[nodiscard]] Result<void> close();
    /// Closes and removes the log and puts the older log back (a run that changed nothing).
    [[nodiscard]] Result<void> discard();

    /// Line 2 as the base page writes it: date, folder and replace expression, comma-separated.
    static QString baseDescription(const QString &folder, const QString &replace);
    /// The current local time as line 2 writes it ("%m/%d/%Y %H:%M:%S").
    static QString currentDate();

    /// Parses the bytes of a log; never fails (a log without a byte-order mark is read as empty).
    static Contents parse(const QByteArray &bytes);
    /// Reads and parses the log at path; ENOENT when there is none.
    [[nodiscard]] static Result<Contents> read(const QString &path);
    /// Splits line 2 for the undo confirmation.
    static Description splitDescription(const QString &line);

    /// Whether a log exists at path and lacks its completion line (an interrupted run).
    static bool isInterrupted(const QString &path);
    /// Appends "\r\n" and the completion line to an existing log (the page's close); nothing
    /// happens when there is no log, or when another run or undo holds its lock.
    [[nodiscard]] static Result<void> completeOnClose(const QString &path);
    /// Replaces the log at path, at once, by one with contents' header lines, the given records
    /// and the completion line (the records an undo could not restore, for another try).
    [[nodiscard]] static Result<void> rewrite(const QString &path, const Contents &contents,
                                              const QStringList &records);

    /// Whether a name or path can be written as one record (it holds no line break).
    static bool canHold(const QString &path);

private:
    [[nodiscard]] Result<void> writeText(std::initializer_list<QStringView> parts);
    void syncLoop();
    void stopSyncThread();

    static QString previousPath(const QString &path);

    QString m_path;
    bool m_keptPrevious = false; // the replaced log waits at previousPath()
    std::unique_ptr<UndoLogDevice> m_device;
    UndoLogDeviceFilter m_deviceFilter;
    QByteArray m_buffer; // the record being written, reused so that a run allocates it once
    UndoLogLock m_lock;
    qint64 m_size = 0;
    std::thread m_syncThread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::atomic<bool> m_dirty{false}; // written since the last sync
    bool m_stop = false;              // guarded by m_mutex
};
