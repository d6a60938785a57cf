/*
 * Undoes a page's rename log by walking its records from last to first, splitting each into former
 * and current path, then either removing a created folder or moving the object back, and tallying
 * every outcome in a Report. Both run() overloads take the log's lock and hand over to runHeld(),
 * which does the work. Records worth another try are collected in log order and written back
 * through UndoLog::rewrite; otherwise the log file is deleted. moveBack() keeps one folder open
 * across consecutive renames within that folder.
 */
#include "undorun.h"

#include "undolog.h"

#include "core/filename.h"
#include "core/language.h"
#include "core/path.h"
#include "core/textformat.h"

#include <cerrno>

namespace {

enum : int {
    TextUndoCompleted = 111,
    TextUndoIncomplete = 961,
    TextLogKeepsThem = 962,
    TextUndoCounts = 963,
};

// Sets logFound so that the caller shows the refusal rather than treating the log as missing.
UndoRun::Report refusedReport(const QString &why)
{
    UndoRun::Report report;
    report.logFound = true;
    report.refused = why;
    return report;
}

} // namespace

UndoRun::UndoRun(Platform::FileSystem &fs)
    : m_fs(fs)
{
}

// Tries every place where the record may split and chooses by what is on disk. For "/a,/b,/c" the
// candidates are ("/a", "/b,/c") and ("/a,/b", "/c"). When only one target exists, that candidate
// wins; when both exist, the one whose source is free wins; otherwise the result is nothing.
std::optional<UndoRun::Record>
UndoRun::splitRecord(const QString &line, const std::function<bool(const QString &)> &exists)
{
    // A rename record's target never ends with "/"; a created folder's record always does.
    if (line.endsWith(u'/')) {
        if (!line.startsWith(u'/'))
            return std::nullopt;
        // Every trailing slash is dropped, so "/new//" gives "/new", while a bare "/" ends up
        // empty and is rejected.
        QString folder = line.chopped(1);
        while (folder.endsWith(u'/'))
            folder.chop(1);
        if (folder.isEmpty())
            return std::nullopt;
        return Record{QString(), folder, true};
    }
    if (!line.startsWith(u'/'))
        return std::nullopt;

    // Each "," followed by "/" is a place the record may split; nearly every record has one.
    const auto nextSplit = [&line](qsizetype from) {
        for (qsizetype i = line.indexOf(u',', from); i >= 0; i = line.indexOf(u',', i + 1)) {
            if (i + 1 < line.size() && line.at(i + 1) == u'/')
                return i;
        }
        return qsizetype(-1);
    };
    const auto at = [&](qsizetype i) { return Record{line.left(i), line.mid(i + 1), false}; };
    const qsizetype first = nextSplit(0);
    if (first < 0)
        return std::nullopt;
    // With a single split, the answer is taken without asking the file system.
    if (nextSplit(first + 1) < 0)
        return at(first);
    QList<qsizetype> splits;
    for (qsizetype i = first; i >= 0; i = nextSplit(i + 1))
        splits.append(i);

    QList<Record> present;
    for (const qsizetype i : splits) {
        Record r = at(i);
        if (exists(r.target))
            present.append(r);
    }
    if (present.size() == 1)
        return present.first();
    QList<Record> free;
    for (const Record &r : std::as_const(present)) {
        if (!exists(r.source))
            free.append(r);
    }
    if (free.size() == 1)
        return free.first();
    return std::nullopt;
}

QString UndoRun::Report::text() const
{
    if (!refused.isEmpty())
        return refused;
    if (failures.isEmpty())
        return LoadMUIStr(TextUndoCompleted);
    QString text = TextFormat::format(LoadMUIStr(TextUndoIncomplete),
                                      {QString::number(failures.size()), QString::number(records)});
    if (logKept)
        text += u' ' + LoadMUIStr(TextLogKeepsThem);
    return text;
}

QString UndoRun::Report::message(int maxLines) const
{
    if (!refused.isEmpty() || failures.isEmpty())
        return text();
    QString message = text() + QStringLiteral("\n\n") +
                      TextFormat::format(LoadMUIStr(TextUndoCounts),
                                         {QString::number(restored), QString::number(absent),
                                          QString::number(failures.size())});
    // At most maxLines failure lines follow the counts; "..." marks that more were left out.
    for (qsizetype i = 0; i < failures.size() && i < maxLines; ++i)
        message += u'\n' + failures.at(i);
    if (failures.size() > maxLines)
        message += QStringLiteral("\n...");
    return message;
}

UndoRun::Report UndoRun::run(const QString &logPath, UndoProgress *progress)
{
    Result<UndoLogLock> lock = UndoLogLock::acquire(logPath);
    // Only a lock held elsewhere refuses the run. The Result stays in scope, so a lock that was
    // taken is released only after runHeld returns.
    if (!lock && lock.error().code == EWOULDBLOCK)
        return refusedReport(lock.error().message);
    const Result<UndoLog::Contents> contents = UndoLog::read(logPath);
    // An unreadable log gives an empty Report whose logFound stays false.
    if (!contents)
        return Report{};
    return runHeld(logPath, *contents, progress);
}

UndoRun::Report UndoRun::run(const QString &logPath, const UndoLog::Contents &contents,
                             UndoProgress *progress)
{
    Result<UndoLogLock> lock = UndoLogLock::acquire(logPath);
    if (!lock && lock.error().code == EWOULDBLOCK)
        return refusedReport(lock.error().message);
    return runHeld(logPath, contents, progress);
}

UndoRun::Report UndoRun::runHeld(const QString &logPath, const UndoLog::Contents &contents,
                                 UndoProgress *progress)
{
    Report report;
    report.logFound = true;
    const QStringList &records = contents.records;
    int done = 0;
    int total = 0;
    // Blank lines are skipped below, so they count toward neither total nor done.
    for (const QString &line : records)
        total += line.isEmpty() ? 0 : 1;
    report.records = total;

    QStringList again; // in log order
    bool retry = false;
    // Records are walked last to first, so prepending keeps again in log order. An empty failure
    // keeps the line without setting retry, so a folder left because it holds other objects does
    // not by itself keep the log.
    const auto keep = [&](const QString &line, const QString &failure) {
        again.prepend(line);
        if (failure.isEmpty())
            return;
        report.failures.append(failure);
        retry = true;
    };
    // Holds the folder of the last same-folder rename and is reused while consecutive records stay
    // in that folder.
    Platform::OpenFolder held;
    for (qsizetype i = records.size() - 1; i >= 0; --i) {
        const QString &line = records.at(i);
        if (line.isEmpty())
            continue;
        const std::optional<Record> record =
            splitRecord(line, [this](const QString &p) { return m_fs.exists(p); });
        if (progress) {
            const QString shown = record ? record->target : line;
            progress->undoStep(Path::nameOf(shown), done, total);
        }
        ++done;
        if (!record) {
            keep(line, QStringLiteral("Cannot tell the two paths apart: %1").arg(line));
            continue;
        }
        if (record->folder) {
            held = Platform::OpenFolder(); // it may be the one removed
            const Result<void> r = m_fs.removeFolder(record->target);
            if (r) {
                ++report.foldersRemoved;
            } else if (r.error().code == ENOTEMPTY || r.error().code == EEXIST) {
                report.keptFolders.append(record->target);
                keep(line, QString());
            } else if (r.error().code != ENOENT) {
                keep(line, r.error().message);
            }
            continue;
        }
        // A record whose two paths are equal moved nothing, so it is skipped and counted nowhere.
        if (record->source == record->target)
            continue;
        Result<void> r = moveBack(*record, held);
        // A case-only rename on a file system that ignores case: both names reach one entry.
        if (!r && r.error().code == EEXIST && m_fs.sameObject(record->target, record->source)) {
            held = Platform::OpenFolder();
            r = m_fs.renameCaseOnly(record->target, record->source);
        }
        // ENOENT counts as absent only when the current path is really missing; otherwise the
        // record is kept with its error.
        if (r)
            ++report.restored;
        else if (r.error().code == ENOENT && !m_fs.exists(record->target))
            ++report.absent;
        else if (r.error().code == EEXIST && oneFile(record->source, record->target))
            ++report.absent; // a hard link overwritten by its twin kept its old name: a crash
        else
            keep(line, r.error().message);
    }
    // The log is deleted whenever no record needs another try, even if folders were kept.
    if (!retry) {
        (void)m_fs.removeFile(logPath); // a log left behind only offers an undo that does nothing
        return report;
    }
    report.logKept = true;
    // If the rewrite fails, the log still holds every record, as the appended message says.
    if (const Result<void> kept = UndoLog::rewrite(logPath, contents, again); !kept)
        report.failures.append(kept.error().message + QStringLiteral(" (it still holds every "
                                                                     "record)"));
    return report;
}

// Nearly every record renames within one folder: that folder is held open and the kernel is
// given the two names. Any other move may carry the held folder (or one above it) away, so it
// is let go first.
Result<void> UndoRun::moveBack(const Record &record, Platform::OpenFolder &held)
{
    // For target "/d/new.txt" and source "/d/old.txt", cut is 2, folder is "/d", and the names are
    // "new.txt" and "old.txt". A source "/d/sub/old.txt" has a "/" after cut, and a target "/x"
    // gives cut 0, so both of those take the plain move.
    const qsizetype cut = record.target.lastIndexOf(u'/');
    const QStringView folder = QStringView(record.target).left(cut);
    const bool sameFolder =
        cut > 0 && record.source.size() > cut && record.source.at(cut) == u'/' &&
        record.source.indexOf(u'/', cut + 1) < 0 && QStringView(record.source).left(cut) == folder;
    if (!sameFolder) {
        held = Platform::OpenFolder();
        return m_fs.move(record.target, record.source);
    }
    // The folder is reopened only when it differs from the one held, so a run of renames within
    // one folder opens it once.
    if (held.path() != folder)
        held = m_fs.openFolder(folder.toString(), false);
    // The name buffers are members, reused for each record rather than made anew.
    m_fromBytes.resize(0);
    m_toBytes.resize(0);
    FileName::appendEncoded(m_fromBytes, QStringView(record.target).mid(cut + 1));
    FileName::appendEncoded(m_toBytes, QStringView(record.source).mid(cut + 1));
    return m_fs.moveAt(held, m_fromBytes, m_toBytes);
}

// True when both paths stat to the same device and inode and the object is not a folder, meaning
// two hard links to one file. A failed stat gives false.
bool UndoRun::oneFile(const QString &first, const QString &second)
{
    const Result<Platform::FileStatus> a = m_fs.status(first);
    const Result<Platform::FileStatus> b = m_fs.status(second);
    return a && b && !a->isFolder && a->device == b->device && a->inode == b->inode;
}
