/*
 * Writes, reads and rewrites undo logs as UTF-16LE text through POSIX calls. create() writes a
 * fresh file holding only the byte-order mark, links the older log aside, renames the fresh file
 * into place and starts a thread that fdatasyncs whenever writeText() has marked the log dirty.
 * Records pass through an UndoLogDevice, possibly wrapped by the filter, and m_size counts the
 * bytes so forget() can cut back to a mark. close() and discard() join that thread before touching
 * the device and release the lock last. The static functions read, complete and rewrite logs
 * without an open instance.
 */
#include "undolog.h"

#include "core/filename.h"
#include "core/folders.h"
#include "core/path.h"
#include "core/platform/posix.h"
#include "core/textcodec.h"

#include <QDateTime>
#include <QSysInfo>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every line ends with this pair, and parse() splits lines only at it.
const QString kLineEnd = QStringLiteral("\r\n");

// Reads errno when called, so callers build the error before any close or unlink that could
// overwrite errno.
Error systemError(const QString &what, const QString &path)
{
    return Platform::Posix::error(errno, what + u' ' + path);
}

// Encodes the parts in order into a new array, for bytes that do not go through an open device.
QByteArray utf16le(std::initializer_list<QStringView> parts)
{
    QByteArray bytes;
    for (const QStringView part : parts)
        TextCodec::appendUtf16Le(bytes, part);
    return bytes;
}

// Writes text as UTF-16LE at out, which has room for it; returns the end.
char *putUtf16Le(char *out, QStringView text)
{
    // On a little-endian host the QChar storage already is UTF-16LE, so one copy suffices;
    // otherwise each unit is stored byte by byte. The result advances by two bytes per unit: a
    // three-unit part moves out by 6.
    if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        // An empty view may carry a null pointer, which memcpy must never get.
        if (!text.isEmpty())
            std::memcpy(out, text.utf16(), size_t(text.size()) * 2);
    } else {
        for (qsizetype i = 0; i < text.size(); ++i)
            qToLittleEndian<char16_t>(text[i].unicode(), out + 2 * i);
    }
    return out + text.size() * 2;
}

// write may accept fewer bytes than asked, so the loop resumes after each partial write; EINTR
// retries, and any other failure returns false with errno left for the caller.
bool writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Turns each CR and LF into a space, so a header field cannot add or split a line.
QString oneLine(QString text)
{
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

// The log's own file.
class FileDevice final : public UndoLogDevice
{
public:
    // Takes ownership of fd; the destructor closes it unless close() already did.
    FileDevice(int fd, const QString &path)
        : m_fd(fd)
        , m_path(path)
    {
    }
    ~FileDevice() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    Result<void> append(const char *data, qsizetype size) override
    {
        if (!writeAll(m_fd, data, size))
            return systemError(QStringLiteral("Cannot write the undo log"), m_path);
        return {};
    }
    // ftruncate leaves the file offset where it was, past the cut; the lseek puts it back at size
    // so the next append continues there instead of leaving a gap of zeros.
    Result<void> truncate(qint64 size) override
    {
        if (::ftruncate(m_fd, size) != 0 || ::lseek(m_fd, size, SEEK_SET) != size)
            return systemError(QStringLiteral("Cannot write the undo log"), m_path);
        return {};
    }
    Result<void> sync() override
    {
        // EINVAL: a file system without sync, where there is nothing more to do.
        if (::fdatasync(m_fd) != 0 && errno != EINVAL)
            return systemError(QStringLiteral("Cannot sync the undo log"), m_path);
        return {};
    }
    Result<void> close() override
    {
        // m_fd becomes -1 before closing, so the destructor never closes the descriptor a second
        // time, even when this close fails.
        const int fd = std::exchange(m_fd, -1);
        if (::close(fd) != 0)
            return systemError(QStringLiteral("Cannot close the undo log"), m_path);
        return {};
    }

private:
    int m_fd;
    QString m_path;
};

// Syncs the folder so that the log's own name survives a power cut.
void syncFolderOf(const QString &path)
{
    // A folder that cannot be opened is left unsynced, without error.
    const QByteArray folder = FileName::encode(Path::folderOf(path));
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

// parse() compares lines against these exact texts.
const QString &UndoLog::titleText()
{
    static const QString text = QStringLiteral("This file is used to UNDO, and Error recovery.");
    return text;
}

const QString &UndoLog::completionText()
{
    static const QString text = QStringLiteral("Rename Completed Successfully!");
    return text;
}

UndoLog::~UndoLog()
{
    (void)close(); // a run reports its close; an unfinished one has its failure to tell
}

// A section "Rename" gives <state folder>/Rename.log.
QString UndoLog::pathForSection(const QString &section)
{
    return Folders::stateFolder() + u'/' + section + QStringLiteral(".log");
}

QString UndoLog::previousPath(const QString &path)
{
    return path + QStringLiteral(".previous");
}

namespace {

// Writes a whole log beside path; the caller renames it into place.
Result<int> writeFresh(const QString &path, const QByteArray &bytes, QByteArray *freshName)
{
    *freshName = FileName::encode(path + QStringLiteral(".new"));
    // The file is readable and writable only by its owner. On any failure the partial ".new" file
    // is unlinked; on success the open descriptor is returned, positioned after the written bytes.
    const int fd = ::open(freshName->constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return systemError(QStringLiteral("Cannot create the undo log"), path);
    if (!writeAll(fd, bytes.constData(), bytes.size()) || ::fdatasync(fd) != 0) {
        Error e = systemError(QStringLiteral("Cannot write the undo log"), path);
        ::close(fd);
        ::unlink(freshName->constData());
        return e;
    }
    return fd;
}

} // namespace

Result<void> UndoLog::create(const QString &path)
{
    // A log this object already holds is closed first, so its thread is joined and its lock
    // released; a failing close stops create.
    if (Result<void> closed = close(); !closed)
        return closed;
    // The lock is taken before any file changes, so a second run gets the lock's error while the
    // existing log stays as it was.
    Result<UndoLogLock> held = UndoLogLock::acquire(path);
    if (!held)
        return held.error();
    const QByteArray encoded = FileName::encode(path);
    const QByteArray previous = FileName::encode(previousPath(path));
    QByteArray fresh;
    static const char bom[] = {char(0xFF), char(0xFE)};
    // Only the two-byte mark 0xFF 0xFE, synced inside writeFresh before the rename.
    Result<int> fd = writeFresh(path, QByteArray(bom, 2), &fresh);
    if (!fd)
        return fd.error();
    // The new log replaces the older one in one rename, so that a crash finds either; the older
    // one stays linked aside until the run has recorded something.
    ::unlink(previous.constData());
    // link fails when its target exists, hence the unlink just before; it also fails when there is
    // no older log, and then discard() removes the file instead of restoring one.
    m_keptPrevious = ::link(encoded.constData(), previous.constData()) == 0;
    // On failure the log at path is untouched: the descriptor, the fresh file and the aside link
    // are all removed.
    if (::rename(fresh.constData(), encoded.constData()) != 0) {
        Error e = systemError(QStringLiteral("Cannot create the undo log"), path);
        ::close(*fd);
        ::unlink(fresh.constData());
        if (m_keptPrevious)
            ::unlink(previous.constData());
        m_keptPrevious = false;
        return e;
    }
    // The filter is applied only here, so setDeviceFilter affects logs created afterwards.
    m_device = std::make_unique<FileDevice>(*fd, path);
    if (m_deviceFilter)
        m_device = m_deviceFilter(std::move(m_device));
    m_lock = std::move(*held);
    m_path = path;
    // Counts the byte-order mark, so forget(2) drops everything written after it.
    m_size = 2;
    syncFolderOf(path);
    {
        std::lock_guard lock(m_mutex);
        // An earlier stopSyncThread left m_stop true; it is reset before the thread starts, or the
        // new thread would exit at once.
        m_stop = false;
    }
    m_dirty = false;
    // The thread captures this, and close() or discard(), also reached from the destructor, joins
    // it before the device goes.
    m_syncThread = std::thread([this] { syncLoop(); });
    return {};
}

Result<void> UndoLog::writeText(std::initializer_list<QStringView> parts)
{
    // EBADF when create() has not succeeded or the log was closed or discarded.
    if (!m_device)
        return Error{EBADF, QStringLiteral("The undo log is not open")};
    // Two bytes per UTF-16 unit: "a", ",", "b" and CR LF are five units, ten bytes.
    qsizetype size = 0;
    for (const QStringView part : parts)
        size += part.size() * 2;
    // Kept at its largest, so that a run allocates it a few times, not once per record; sized
    // once, each part copied into its place.
    m_buffer.resize(size);
    char *at = m_buffer.data();
    for (const QStringView part : parts)
        at = putUtf16Le(at, part);
    // On a failed append the file is cut back to m_size, removing any partial record, and m_size
    // does not advance.
    if (Result<void> written = m_device->append(m_buffer.constData(), m_buffer.size()); !written) {
        (void)forget(m_size); // no half record; the write's failure is the one to tell
        return written;
    }
    m_size += m_buffer.size();
    // Relaxed is enough: the bytes are already in the file, and the sync thread only needs to see
    // the flag eventually.
    m_dirty.store(true, std::memory_order_relaxed);
    return {};
}

Result<void> UndoLog::writeHeader(const QString &description)
{
    const QString line = oneLine(description);
    return writeText({titleText(), kLineEnd, line, kLineEnd});
}

QByteArray UndoLog::headerBytes(const QString &description)
{
    return utf16le({titleText(), kLineEnd, oneLine(description), kLineEnd});
}

Result<void> UndoLog::appendRecord(const QString &source, const QString &target)
{
    return writeText({source, u",", target, kLineEnd});
}

Result<void> UndoLog::appendRecordInFolder(QStringView folder, QStringView name,
                                           QStringView newName)
{
    // The slash is added only when folder lacks one: folder "/a", name "x", new name "y" give
    // "/a/x,/a/y"; folder "/" gives "/x,/y".
    const QStringView slash = folder.endsWith(u'/') ? QStringView() : QStringView(u"/");
    return writeText({folder, slash, name, u",", folder, slash, newName, kLineEnd});
}

Result<void> UndoLog::appendFolderRecord(const QString &folder)
{
    // A created folder is told apart by its trailing slash and missing comma.
    return writeText({folder, u"/", kLineEnd});
}

Result<void> UndoLog::appendCompletion()
{
    // No line end follows, so the completion line is the last thing in the file.
    return writeText({completionText()});
}

Result<void> UndoLog::forget(qint64 mark)
{
    if (!m_device)
        return Error{EBADF, QStringLiteral("The undo log is not open")};
    // m_size changes only after the cut succeeds.
    if (Result<void> cut = m_device->truncate(mark); !cut)
        return cut;
    m_size = mark;
    m_dirty.store(true, std::memory_order_relaxed);
    return {};
}

Result<void> UndoLog::close()
{
    if (!m_device)
        return {};
    // Joined first, so no background sync runs on a descriptor being closed.
    stopSyncThread();
    Result<void> result = m_device->sync();
    // A sync failure outranks a close failure; the close's error is kept only when the sync
    // succeeded.
    if (Result<void> closed = m_device->close(); !closed && result)
        result = closed;
    m_device.reset();
    // The aside link goes only after the final sync and close, leaving this log the only copy.
    if (m_keptPrevious)
        ::unlink(FileName::encode(previousPath(m_path)).constData());
    m_keptPrevious = false;
    // Released last, so no other run can replace the log while this one still writes.
    m_lock.release();
    return result;
}

Result<void> UndoLog::discard()
{
    if (!m_device)
        return {};
    stopSyncThread();
    (void)m_device->close(); // the file goes anyway
    m_device.reset();
    const QByteArray encoded = FileName::encode(m_path);
    Result<void> result;
    // With an older log kept aside, one rename puts it back over this run's file; otherwise this
    // run's file is removed.
    if (m_keptPrevious) {
        const QByteArray previous = FileName::encode(previousPath(m_path));
        if (::rename(previous.constData(), encoded.constData()) != 0)
            result = systemError(QStringLiteral("Cannot restore the undo log"), m_path);
    } else if (::unlink(encoded.constData()) != 0) {
        result = systemError(QStringLiteral("Cannot remove the undo log"), m_path);
    }
    m_keptPrevious = false;
    // Makes the rename or removal survive a power cut.
    syncFolderOf(m_path);
    m_lock.release();
    return result;
}

void UndoLog::syncLoop()
{
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        // Wakes every 100 ms, or at once when stopSyncThread notifies; m_stop is read under the
        // mutex.
        m_wake.wait_for(lock, std::chrono::milliseconds(100));
        // The flag is cleared before the sync, so a record written during the sync sets it again
        // and gets the next round.
        if (m_dirty.exchange(false)) {
            // The mutex is released during the sync so stopSyncThread can set m_stop without
            // waiting for the disk.
            lock.unlock();
            // A failure here is found again by the sync of close(), which reports it.
            (void)m_device->sync();
            lock.lock();
        }
    }
}

void UndoLog::stopSyncThread()
{
    // Not joinable when never started or already joined, so a second close or discard skips this.
    if (!m_syncThread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_syncThread.join();
}

QString UndoLog::currentDate()
{
    // Month/day/year with a 24-hour clock, in local time.
    return QDateTime::currentDateTime().toString(QStringLiteral("MM/dd/yyyy HH:mm:ss"));
}

QString UndoLog::baseDescription(const QString &folder, const QString &replace)
{
    return currentDate() + u',' + folder + u',' + replace;
}

UndoLog::Contents UndoLog::parse(const QByteArray &bytes)
{
    Contents contents;
    // Too short or lacking the mark: empty Contents, which counts as complete.
    if (bytes.size() < 2 || uchar(bytes[0]) != 0xFF || uchar(bytes[1]) != 0xFE)
        return contents;
    QString text = TextCodec::decodeUtf16Le(bytes.constData() + 2, bytes.size() - 2);

    // A power cut can leave the file longer than its written data, as zeros.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isNull())
        --end;
    text.truncate(end);

    // Lines end with CR LF only, so a lone CR inside a name survives. Found by their LF,
    // which a one-unit search finds far faster than the pair.
    QStringList lines;
    qsizetype start = 0;
    qsizetype from = 0;
    // An LF not preceded by CR stays inside the line: text "T\r\na\nb\r\n" gives the lines "T" and
    // "a\nb".
    while (start < text.size()) {
        const qsizetype lf = text.indexOf(u'\n', from);
        if (lf < 0) {
            // What follows the last CR LF becomes a final line; the completion line has no line
            // end.
            lines.append(text.mid(start));
            break;
        }
        from = lf + 1;
        // An LF at a line's very start cannot close that line, since any CR before it ended the
        // previous line.
        if (lf == start || text.at(lf - 1) != u'\r')
            continue;
        lines.append(text.mid(start, lf - 1 - start));
        start = lf + 1;
    }
    if (!lines.isEmpty())
        contents.title = lines.at(0);
    if (lines.size() > 1)
        contents.description = lines.at(1);
    // Records stop at the first completion line.
    for (qsizetype i = 2; i < lines.size() && lines.at(i) != completionText(); ++i)
        contents.records.append(lines.at(i));
    // A completion line followed by further lines gives complete false, though the records still
    // stop at it.
    contents.complete = lines.size() <= 2 || lines.constLast() == completionText();
    return contents;
}

Result<UndoLog::Contents> UndoLog::read(const QString &path)
{
    const QByteArray encoded = FileName::encode(path);
    const int fd = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return systemError(QStringLiteral("Cannot open the undo log"), path);
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        // Reads in 64 KiB chunks until end of file, retrying on EINTR.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Error e = systemError(QStringLiteral("Cannot read the undo log"), path);
            ::close(fd);
            return e;
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    ::close(fd);
    // parse() never fails, so an unreadable layout yields empty Contents rather than an error.
    return parse(bytes);
}

UndoLog::Description UndoLog::splitDescription(const QString &line)
{
    Description d;
    // Fields fill in order; at the first missing comma the rest goes into the current field and
    // later ones stay empty: "d,f" gives date "d", folder "f". replace takes everything after the
    // third comma, commas included.
    QString *fields[] = {&d.date, &d.folder, &d.search};
    qsizetype start = 0;
    for (QString *field : fields) {
        const qsizetype comma = line.indexOf(u',', start);
        if (comma < 0) {
            *field = line.mid(start);
            return d;
        }
        *field = line.mid(start, comma - start);
        start = comma + 1;
    }
    d.replace = line.mid(start);
    return d;
}

bool UndoLog::isInterrupted(const QString &path)
{
    const Result<Contents> contents = read(path);
    // A log that cannot be read counts as not interrupted.
    return contents && !contents->complete;
}

Result<void> UndoLog::completeOnClose(const QString &path)
{
    const QByteArray encoded = FileName::encode(path);
    // The open comes before the lock, so a missing log returns quietly with nothing locked.
    const int fd = ::open(encoded.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return {};
        return systemError(QStringLiteral("Cannot open the undo log"), path);
    }
    // A log another run or undo holds is its to end.
    const Result<UndoLogLock> held = UndoLogLock::acquire(path);
    // Only EWOULDBLOCK skips the append; another lock failure still lets it proceed.
    if (!held && held.error().code == EWOULDBLOCK) {
        ::close(fd);
        return {};
    }
    const QByteArray bytes = utf16le({kLineEnd, completionText()});
    Result<void> result;
    // Synced before closing, so the completion line survives a power cut.
    if (!writeAll(fd, bytes.constData(), bytes.size()) || ::fdatasync(fd) != 0)
        result = systemError(QStringLiteral("Cannot write the undo log"), path);
    ::close(fd);
    return result;
}

Result<void> UndoLog::rewrite(const QString &path, const Contents &contents,
                              const QStringList &records)
{
    // Built whole in memory with the same layout as a completed run: mark, flattened header lines,
    // one line per record, completion line without a line end.
    QByteArray bytes("\xFF\xFE", 2);
    bytes += utf16le({oneLine(contents.title), kLineEnd, oneLine(contents.description), kLineEnd});
    for (const QString &record : records)
        bytes += utf16le({record, kLineEnd});
    bytes += utf16le({completionText()});
    QByteArray fresh;
    // The fresh file is synced inside writeFresh, so the rename switches path from the old log
    // straight to a complete new one.
    const Result<int> fd = writeFresh(path, bytes, &fresh);
    if (!fd)
        return fd.error();
    ::close(*fd);
    if (::rename(fresh.constData(), FileName::encode(path).constData()) != 0) {
        Error e = systemError(QStringLiteral("Cannot write the undo log"), path);
        ::unlink(fresh.constData());
        return e;
    }
    syncFolderOf(path);
    return {};
}

bool UndoLog::canHold(const QString &path)
{
    // Only LF is refused: parse() ends lines at CR LF, which needs an LF, so a name with a lone CR
    // reads back intact.
    return !path.contains(u'\n');
}
