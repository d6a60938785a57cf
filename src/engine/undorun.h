#pragma once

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

/// Reverses the records of an undo log, most recent first, then deletes the log. Failures of
/// single records are collected, never fatal: an object that has disappeared, or whose former
/// name has been taken meanwhile, is left as it is.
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
        int restored = 0;       // objects moved back
        int foldersRemoved = 0; // created folders removed
        int absent = 0;         // objects no longer there (or never moved: a crash came first)
        QStringList failures;   // one line per record left as it is
    };

    explicit UndoRun(Platform::FileSystem &fs);

    /// Undoes the log at path and deletes it.
    Report run(const QString &logPath, UndoProgress *progress = nullptr);

    /// Splits a record. A path may itself hold ", /": of all splits into two absolute paths the
    /// one whose target exists wins (and of those, one whose source is free); a record that stays
    /// ambiguous, or holds no such split, gives nothing.
    static std::optional<Record> splitRecord(const QString &line,
                                             const std::function<bool(const QString &)> &exists);

private:
    Platform::FileSystem &m_fs;
};
