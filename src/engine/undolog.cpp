#include "undolog.h"

#include "core/filename.h"
#include "core/folders.h"

#include <QDateTime>
#include <QSysInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kLineEnd = QStringLiteral("\r\n");

Error systemError(const QString &what, const QString &path)
{
    const int code = errno;
    return Error{
        code,
        QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(code)))};
}

char *putUtf16le(char *out, QStringView text)
{
    if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        // An empty view may carry a null pointer, which memcpy must never get.
        if (!text.isEmpty())
            std::memcpy(out, text.utf16(), size_t(text.size()) * 2);
        return out + text.size() * 2;
    }
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        *out++ = char(u & 0xFF);
        *out++ = char(u >> 8);
    }
    return out;
}

QByteArray utf16le(std::initializer_list<QStringView> parts)
{
    qsizetype size = 0;
    for (const QStringView part : parts)
        size += part.size() * 2;
    QByteArray bytes(size, Qt::Uninitialized);
    char *out = bytes.data();
    for (const QStringView part : parts)
        out = putUtf16le(out, part);
    return bytes;
}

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

QString oneLine(QString text)
{
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

// Syncs the folder so that the log's own name survives a power cut.
void syncFolderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const QByteArray folder = FileName::encode(slash > 0 ? path.left(slash) : QStringLiteral("/"));
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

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
    close();
}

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
    close();
    Result<UndoLogLock> held = UndoLogLock::acquire(path);
    if (!held)
        return held.error();
    const QByteArray encoded = FileName::encode(path);
    const QByteArray previous = FileName::encode(previousPath(path));
    QByteArray fresh;
    static const char bom[] = {char(0xFF), char(0xFE)};
    Result<int> fd = writeFresh(path, QByteArray(bom, 2), &fresh);
    if (!fd)
        return fd.error();
    // The new log replaces the older one in one rename, so that a crash finds either; the older
    // one stays linked aside until the run has recorded something.
    ::unlink(previous.constData());
    m_keptPrevious = ::link(encoded.constData(), previous.constData()) == 0;
    if (::rename(fresh.constData(), encoded.constData()) != 0) {
        Error e = systemError(QStringLiteral("Cannot create the undo log"), path);
        ::close(*fd);
        ::unlink(fresh.constData());
        if (m_keptPrevious)
            ::unlink(previous.constData());
        m_keptPrevious = false;
        return e;
    }
    m_fd = *fd;
    m_lock = std::move(*held);
    m_path = path;
    m_size = 2;
    syncFolderOf(path);
    {
        std::lock_guard lock(m_mutex);
        m_stop = false;
    }
    m_dirty = false;
    m_syncThread = std::thread([this] { syncLoop(); });
    return {};
}

Result<void> UndoLog::writeText(std::initializer_list<QStringView> parts)
{
    if (m_fd < 0)
        return Error{EBADF, QStringLiteral("The undo log is not open")};
    const QByteArray bytes = utf16le(parts);
    if (!writeAll(m_fd, bytes.constData(), bytes.size())) {
        Error e = systemError(QStringLiteral("Cannot write the undo log"), m_path);
        forget(m_size); // no half record
        return e;
    }
    m_size += bytes.size();
    m_dirty.store(true, std::memory_order_relaxed);
    return {};
}

Result<void> UndoLog::writeHeader(const QString &description)
{
    const QString line = oneLine(description);
    return writeText({titleText(), kLineEnd, line, kLineEnd});
}

Result<void> UndoLog::appendRecord(const QString &source, const QString &target)
{
    return writeText({source, u",", target, kLineEnd});
}

Result<void> UndoLog::appendFolderRecord(const QString &folder)
{
    return writeText({folder, u"/", kLineEnd});
}

Result<void> UndoLog::appendCompletion()
{
    return writeText({completionText()});
}

Result<void> UndoLog::forget(qint64 mark)
{
    if (m_fd < 0)
        return Error{EBADF, QStringLiteral("The undo log is not open")};
    if (::ftruncate(m_fd, mark) != 0 || ::lseek(m_fd, mark, SEEK_SET) != mark)
        return systemError(QStringLiteral("Cannot write the undo log"), m_path);
    m_size = mark;
    m_dirty.store(true, std::memory_order_relaxed);
    return {};
}

Result<void> UndoLog::close()
{
    if (m_fd < 0)
        return {};
    stopSyncThread();
    Result<void> result;
    if (::fdatasync(m_fd) != 0 && errno != EINVAL)
        result = systemError(QStringLiteral("Cannot sync the undo log"), m_path);
    if (::close(m_fd) != 0 && result)
        result = systemError(QStringLiteral("Cannot close the undo log"), m_path);
    m_fd = -1;
    if (m_keptPrevious)
        ::unlink(FileName::encode(previousPath(m_path)).constData());
    m_keptPrevious = false;
    m_lock.release();
    return result;
}

Result<void> UndoLog::discard()
{
    if (m_fd < 0)
        return {};
    stopSyncThread();
    ::close(m_fd);
    m_fd = -1;
    const QByteArray encoded = FileName::encode(m_path);
    Result<void> result;
    if (m_keptPrevious) {
        const QByteArray previous = FileName::encode(previousPath(m_path));
        if (::rename(previous.constData(), encoded.constData()) != 0)
            result = systemError(QStringLiteral("Cannot restore the undo log"), m_path);
    } else if (::unlink(encoded.constData()) != 0) {
        result = systemError(QStringLiteral("Cannot remove the undo log"), m_path);
    }
    m_keptPrevious = false;
    syncFolderOf(m_path);
    m_lock.release();
    return result;
}

void UndoLog::syncLoop()
{
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        m_wake.wait_for(lock, std::chrono::milliseconds(100));
        if (m_dirty.exchange(false)) {
            lock.unlock();
            ::fdatasync(m_fd);
            lock.lock();
        }
    }
}

void UndoLog::stopSyncThread()
{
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
    return QDateTime::currentDateTime().toString(QStringLiteral("MM/dd/yyyy HH:mm:ss"));
}

QString UndoLog::baseDescription(const QString &folder, const QString &replace)
{
    return currentDate() + u',' + folder + u',' + replace;
}

UndoLog::Contents UndoLog::parse(const QByteArray &bytes)
{
    Contents contents;
    if (bytes.size() < 2 || uchar(bytes[0]) != 0xFF || uchar(bytes[1]) != 0xFE)
        return contents;
    const qsizetype units = (bytes.size() - 2) / 2;
    QString text(units, Qt::Uninitialized);
    const auto *in = reinterpret_cast<const uchar *>(bytes.constData()) + 2;
    for (qsizetype i = 0; i < units; ++i)
        text[i] = QChar(char16_t(in[2 * i] | (in[2 * i + 1] << 8)));

    // A power cut can leave the file longer than its written data, as zeros.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isNull())
        --end;
    text.truncate(end);

    // Lines end with CR LF only, so a lone CR inside a name survives.
    QStringList lines;
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype end = text.indexOf(kLineEnd, start);
        if (end < 0) {
            lines.append(text.mid(start));
            break;
        }
        lines.append(text.mid(start, end - start));
        start = end + 2;
    }
    if (!lines.isEmpty())
        contents.title = lines.at(0);
    if (lines.size() > 1)
        contents.description = lines.at(1);
    for (qsizetype i = 2; i < lines.size() && lines.at(i) != completionText(); ++i)
        contents.records.append(lines.at(i));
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
    return parse(bytes);
}

UndoLog::Description UndoLog::splitDescription(const QString &line)
{
    Description d;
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
    return contents && !contents->complete;
}

Result<void> UndoLog::completeOnClose(const QString &path)
{
    const QByteArray encoded = FileName::encode(path);
    const int fd = ::open(encoded.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return {};
        return systemError(QStringLiteral("Cannot open the undo log"), path);
    }
    // A log another run or undo holds is its to end.
    const Result<UndoLogLock> held = UndoLogLock::acquire(path);
    if (!held && held.error().code == EWOULDBLOCK) {
        ::close(fd);
        return {};
    }
    const QByteArray bytes = utf16le({kLineEnd, completionText()});
    Result<void> result;
    if (!writeAll(fd, bytes.constData(), bytes.size()) || ::fdatasync(fd) != 0)
        result = systemError(QStringLiteral("Cannot write the undo log"), path);
    ::close(fd);
    return result;
}

Result<void> UndoLog::rewrite(const QString &path, const Contents &contents,
                              const QStringList &records)
{
    QByteArray bytes("\xFF\xFE", 2);
    bytes += utf16le({oneLine(contents.title), kLineEnd, oneLine(contents.description), kLineEnd});
    for (const QString &record : records)
        bytes += utf16le({record, kLineEnd});
    bytes += utf16le({completionText()});
    QByteArray fresh;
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
    return !path.contains(u'\n');
}
