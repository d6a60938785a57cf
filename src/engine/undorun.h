#pragma once

#include "undolog.h"

#include "core/platform/filesystem.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

/// Told about each record while an undo runs (an undo cannot be cancelled).
class UndoProgress
{
public:
    virtual ~UndoProgress() = default;
    /// The record for name (the object's current file name) is undone next; done of total.
    virtual void undoStep(const QString &name, int done, int total) = 0;
};

/// Reverses the records of an undo log, most recent first. Failures of single records are
/// collected, never fatal: an object that has disappeared counts as done; one whose former name
/// has been taken meanwhile, or that cannot be moved, is left as it is and its record kept in
/// the log for another try. The log is deleted once nothing is left to try.
class UndoRun
{
public:
    /// One record split into the object's former path (empty for a created folder) and its
    /// current path.
    struct Record
    {
        QString source;
        QString target;
        bool folder = false;
    };

    struct Report
    {
        bool logFound = false;
        int records = 0;
        int restored = 0;        // objects moved back
        int foldersRemoved = 0;  // created folders removed
        int absent = 0;          // objects no longer there (or never moved: a crash came first)
        QStringList failures;    // one line per record not restored, naming it and why
        QStringList keptFolders; // created folders left because they hold other objects
        bool logKept = false;    // the log now holds the records to try again
        QString refused;         // why the undo did not start (another run holds the log)
        bool declined = false;   // the user said no to the confirmation

        /// The closing message: "Undo Completed." only when every record was undone.
        QString text() const;
        /// The closing message for a window: text(), and when records were left, the counts
        /// and the first maxLines of them.
        QString message(int maxLines = 20) const;
    };

    explicit UndoRun(Platform::FileSystem &fs);

    /// Undoes the log at path; deletes it, or keeps in it the records worth another try.
    /// Holds the log's lock meanwhile; refused while another run or undo holds it.
    Report run(const QString &logPath, UndoProgress *progress = nullptr);
    /// The same with the log's contents as just read from logPath (a large log is read once).
    Report run(const QString &logPath, const UndoLog::Contents &contents,
               UndoProgress *progress = nullptr);

    /// Splits a record. A path may itself hold ", /": of all splits into two absolute paths the
    /// one whose target exists wins (and of those, one whose source is free); a record that stays
    /// ambiguous, or holds no such split, gives nothing.
    static std::optional<Record> splitRecord(const QString &line,
                                             const std::function<bool(const QString &)> &exists);

    /// run() for a caller that holds the log's lock itself (UndoLogLock).
    Report runHeld(const QString &logPath, const UndoLog::Contents &contents,
                   UndoProgress *progress = nullptr);

private:
    bool oneFile(const QString &first, const QString &second);
    Result<void> moveBack(const Record &record, Platform::OpenFolder &held);

    Platform::FileSystem &m_fs;
    QByteArray m_fromBytes; // the names of the record being undone, in buffers kept
    QByteArray m_toBytes;
};
