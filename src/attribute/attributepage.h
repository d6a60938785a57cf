#pragma once

#include "attributesettings.h"
#include "phototaken.h"

#include "core/platform/filesystem.h"
#include "engine/executionfeedback.h"
#include "engine/filetime.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>

class FolderScan;

/// One listed object with its current values.
struct AttributeRow
{
    QString path;
    bool isFolder = false;
    bool isSymLink = false;
    bool ghosted = false; // a folder listed only because of recursion (drawn cut)
    std::uint64_t size = 0;
    std::uint32_t attributes = 0; // AttributeBit
    std::uint32_t mode = 0;       // st_mode
    FileTime updated;
    FileTime created; // invalid when the file system gives no birth time
    FileTime accessed;
    FileTime changed; // ctime: any later change to mode, times or attributes moves it
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

/// What becomes of one object.
enum class AttributeStatus {
    NotReached, // the run ended (Cancel) before it
    Done,
    PartlyDone, // some of it was written; problems say what was not
    Skipped,    // nothing of it could be written, for a reason that is no failure
    Failed,     // nothing of it was written (or it was put back)
};

/// One object's old and new values and its outcome; the dry run fills all but the outcome.
struct AttributeOutcome
{
    QString path;
    bool isFolder = false;
    std::uint32_t attributes = 0;
    std::uint32_t newAttributes = 0;
    std::uint32_t mode = 0; // the permission bits before the run
    FileTime created;       // old values; invalid when absent
    FileTime updated;
    FileTime accessed;
    std::optional<FileTime> newCreated; // the stamps to write
    std::optional<FileTime> newUpdated;
    std::optional<FileTime> newAccessed;
    QStringList problems;        // what will not be done, known before writing
    bool planFails = false;      // a problem that leaves the whole object alone
    bool waitsForHidden = false; // settled once its folder's hidden list is written
    AttributeStatus status = AttributeStatus::NotReached;
    QString reason; // why it failed (the system's text), or was skipped

    /// The letters R, H, S, A of bits, in this order.
    static QString letters(std::uint32_t bits);
};

/// The counts of a finished run.
struct AttributeSummary
{
    int done = 0;
    int partlyDone = 0;
    int skipped = 0;
    int failed = 0;
    int notReached = 0;
    bool cancelled = false;
    QString birthTimeNote; // said once when creation times cannot be written here

    bool allDone() const { return partlyDone + skipped + failed + notReached == 0 && !cancelled; }
};

/// The Attribute page without its window: the settings, the target list and the run that
/// writes attributes and timestamps. Every object gets an outcome; nothing is cleared first,
/// so an interrupted run never leaves an object without its read-only, hidden or system bit.
class CAttributePage
{
public:
    explicit CAttributePage(Platform::FileSystem &fileSystem = Platform::realFileSystem());

    AttributeSettings &settings() { return m_settings; }
    const AttributeSettings &settings() const { return m_settings; }

    /// The controls a mode shows, and which apply boxes are enabled.
    ModeControls SetMode(TimestampMode mode) const;

    /// Seeds the random generator (the page seeds it from the clock when made).
    void setSeed(std::uint32_t seed);
    /// Where Make the Same reads the date a picture was taken; null: nowhere.
    void setPhotoTakenSource(PhotoTakenSource *source);
    /// Whether outcomes carry the old system and archive bits where the run keeps them (the
    /// default); a front end whose report does not show them spares a run that keeps them an
    /// extended-attribute read per object.
    void setReportsKeptDosBits(bool reports) { m_reportsKeptDosBits = reports; }
    /// Called with true when a run begins and false when it ends, also after a failure, so
    /// that the folder monitor holds its notifications meanwhile.
    void setOperationIdleHook(std::function<void(bool running)> hook);

    /// Lists the folder's entries that pass the target boxes (one level), stopping between
    /// entries once stop is set; the rows so far stay. Replaces the list. Without values the
    /// rows hold only path and kind, all a run needs (it reads each object again): for a
    /// front end that shows no list.
    Result<void> loadFolder(const QString &folder, const std::atomic<bool> *stop = nullptr,
                            bool withValues = true);
    /// Adds dropped objects that pass the target boxes; returns how many were added. progress
    /// (above ExecutionProgress::kProgressWindowThreshold paths) may cancel the adding.
    int addDropped(const QStringList &paths, ExecutionProgress *progress = nullptr);
    const QList<AttributeRow> &rows() const { return m_rows; }
    void clearRows() { m_rows.clear(); }
    /// The text of a list column (0 name ... 7 attribute letters).
    static QString rowText(const AttributeRow &row, int column);

    /// Whether Start Modify has something to do; when not, the page shows string 255.
    bool hasWork() const;
    /// Runs over the rows (all when selection is empty), each folder's contents right after
    /// it. dryRun computes every outcome without writing; with the same seed it equals the
    /// run. progress and question may be null (no progress; failures are skipped).
    QList<AttributeOutcome> StartModify(const QList<int> &selection, ExecutionProgress *progress,
                                        ErrorQuestion *question, bool dryRun = false);
    const AttributeSummary &summary() const { return m_summary; }
    /// Objects processed in the current or last run (folders and contents included).
    qint64 counter() const { return m_counter; }

private:
    struct HiddenEdit
    {
        QSet<QString> add;
        QSet<QString> remove;
        QList<qsizetype> pending; // outcomes waiting for this folder's list
    };

    /// The current values of the object at path (a dropped one).
    std::optional<AttributeRow> readRow(const QString &path);
    /// A row from the object's status; name is its last component. listed: the same object as
    /// listed, whose DOS bits still hold when its change time has not moved (they cost an
    /// extended-attribute read). withDos false leaves the system and archive bits unread.
    AttributeRow rowOf(const Platform::FileStatus &status, const QString &path, QStringView name,
                       const AttributeRow *listed, bool withDos);
    bool isListedHidden(QStringView folder, QStringView name);
    bool passesTargets(bool isFolder) const;

    /// name and bytes: the object's entry in folder, as shown and as stored.
    void ModifyObject(const Platform::OpenFolder &folder, QStringView name, const QByteArray &bytes,
                      const QString &path, const AttributeRow *listed = nullptr);
    /// Opens and reads a folder's entries for ModifyFolderContents (a link is refused).
    static Result<void> readContents(const QString &folder, FolderScan &scan);
    /// The walk over the contents read into scan (listed: how that reading went).
    void ModifyFolderContents(const QString &folder, const FolderScan &scan,
                              const Result<void> &listed);
    void planObject(AttributeOutcome &outcome, const AttributeRow &row, QStringView name);
    Result<void> writeObject(qsizetype index, const Platform::OpenFolder &folder,
                             const QByteArray &name);
    void putBack(const AttributeOutcome &outcome);
    void finishHidden(const QString &folder);
    void settle(AttributeOutcome &outcome);
    void finish(qsizetype index);
    bool stopping();
    ErrorChoice ask(const QString &path, const Error &error);

    Platform::FileSystem &m_fs;
    AttributeSettings m_settings;
    QList<AttributeRow> m_rows;
    PhotoTakenSource *m_photoTaken = nullptr;
    std::function<void(bool)> m_idleHook;
    std::mt19937 m_random;

    // The run under way.
    QList<AttributeOutcome> m_outcomes;
    QHash<QString, HiddenEdit> m_hiddenEdits;
    QHash<QString, QSet<QString>> m_hiddenLists; // folder -> names in its ".hidden"
    QString m_hiddenFolder;                      // the folder of m_hiddenNames
    QSet<QString> m_hiddenNames;
    QHash<std::uint64_t, Platform::DosStore> m_dosStores; // device -> where its DOS bits live
    AttributeSummary m_summary;
    ExecutionProgress *m_progress = nullptr;
    ErrorQuestion *m_question = nullptr;
    bool m_dryRun = false;
    bool m_reportsKeptDosBits = true;
    bool m_readsDos = true; // the run reads the DOS bits of each object
    bool m_skipAll = false;
    bool m_cancelled = false;
    bool m_birthUnsupported = false;
    qint64 m_counter = 0;
    int m_percent = 0;
};
