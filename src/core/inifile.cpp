#include "inifile.h"

#include "filename.h"
#include "inidocument.h"
#include "platform/posix.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Files larger than this are not settings files; they read as empty and are never rewritten.
constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

// Reads see a change by another process at most this long after it (1 ms).
constexpr std::int64_t kRecheckInterval = 1000000;

std::int64_t monotonicNanoseconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

struct Signature
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};

    static Signature of(const struct stat &st)
    {
        Signature s;
        s.exists = true;
        s.device = st.st_dev;
        s.inode = st.st_ino;
        s.size = st.st_size;
        s.mtime = st.st_mtim;
        s.ctime = st.st_ctim;
        return s;
    }

    bool operator==(const Signature &o) const
    {
        if (!exists || !o.exists)
            return exists == o.exists;
        return device == o.device && inode == o.inode && size == o.size &&
               mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
               ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

struct Loaded
{
    Signature signature;
    std::shared_ptr<const IniDocument> document;
    QByteArray encodedPath;     // the path as bytes, kept to stat it without converting again
    std::int64_t checkedAt = 0; // monotonic time of the last look at the file
    bool tooLarge = false;
};

struct Cache
{
    std::mutex mutex; // guards entries
    QHash<QString, Loaded> entries;
};

Cache &cache()
{
    static Cache c;
    return c;
}

Error errnoError(int code, const QString &what, const QString &path)
{
    return Platform::Posix::error(code, what + u' ' + path);
}

// A hidden file beside path: ".NAME" and suffix in path's folder.
QByteArray besidePath(const QByteArray &path, const QByteArray &suffix)
{
    return Platform::Posix::join(Platform::Posix::parentOf(path),
                                 '.' + Platform::Posix::nameOf(path) + suffix);
}

/// Reads and parses the file; the signature is taken from the same open file.
Loaded load(const QByteArray &path)
{
    Loaded loaded;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        loaded.document = std::make_shared<IniDocument>();
        if (fd >= 0)
            loaded.tooLarge = true; // not a regular file: never replace it
        return loaded;
    }
    loaded.signature = Signature::of(st);
    if (st.st_size > kMaxFileSize) {
        ::close(fd);
        loaded.document = std::make_shared<IniDocument>();
        loaded.tooLarge = true;
        return loaded;
    }
    QByteArray bytes;
    bytes.reserve(st.st_size);
    char buffer[65536];
    while (bytes.size() <= kMaxFileSize) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.append(buffer, n);
    }
    ::close(fd);
    loaded.document = std::make_shared<IniDocument>(IniDocument::fromBytes(bytes));
    return loaded;
}

Signature statPath(const QByteArray &path)
{
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return Signature();
    return Signature::of(st);
}

/// The parsed file, from the cache when the file did not change since it was parsed.
std::shared_ptr<const IniDocument> document(const QString &path)
{
    Cache &c = cache();
    std::lock_guard lock(c.mutex);
    auto it = c.entries.find(path);
    const std::int64_t now = monotonicNanoseconds();
    // A stat per read would cost more than the lookup itself; the file is looked at again
    // once the last look is older than kRecheckInterval.
    if (it != c.entries.end() && now - it->checkedAt < kRecheckInterval)
        return it->document;
    const QByteArray bytes = it != c.entries.end() ? it->encodedPath : FileName::encode(path);
    const Signature signature = statPath(bytes);
    if (it != c.entries.end() && it->signature == signature) {
        it->checkedAt = now;
        return it->document;
    }
    Loaded loaded = load(bytes);
    loaded.encodedPath = bytes;
    loaded.checkedAt = now;
    auto doc = loaded.document;
    c.entries.insert(path, std::move(loaded));
    return doc;
}

bool hasLineBreak(const QString &s)
{
    for (QChar ch : s) {
        if (ch == u'\n' || ch == u'\r' || ch == QChar(0))
            return true;
    }
    return false;
}

Result<void> checkName(const QString &section, const QString &key)
{
    if (hasLineBreak(section) || hasLineBreak(key))
        return Error{EINVAL, QStringLiteral("A section or key name holds a line break")};
    const QString k = key.trimmed();
    if (k.contains(u'=') || k.startsWith(u'[') || k.startsWith(u';'))
        return Error{EINVAL, QStringLiteral("The key \"%1\" cannot be stored").arg(key)};
    return {};
}

/// Holds an exclusive flock on the lock file beside the ini file while it lives.
class WriteLock
{
public:
    explicit WriteLock(const QByteArray &lockPath)
    {
        m_fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (m_fd < 0) {
            m_error = errno;
            return;
        }
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_error = errno;
                break;
            }
        }
    }
    ~WriteLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    WriteLock(const WriteLock &) = delete;
    WriteLock &operator=(const WriteLock &) = delete;

    int error() const { return m_error; }

private:
    int m_fd = -1;
    int m_error = 0;
};

/// Writes all bytes to a new file beside `target`, flushes it and renames it over `target`.
Result<void> replaceFile(const QByteArray &target, const QByteArray &bytes, mode_t mode,
                         const QString &displayPath)
{
    static std::atomic<unsigned> counter{0};
    const QByteArray folder = Platform::Posix::parentOf(target);
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = besidePath(target, '.' + QByteArray::number(::getpid()) + '.' +
                                      QByteArray::number(counter.fetch_add(1)) + ".tmp");
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return errnoError(errno, QStringLiteral("Cannot write"), displayPath);
    if (mode != 0)
        ::fchmod(fd, mode & 07777);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int code = n < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlink(temp.constData());
            return errnoError(code, QStringLiteral("Cannot write"), displayPath);
        }
        done += n;
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int code = errno;
        ::unlink(temp.constData());
        return errnoError(code, QStringLiteral("Cannot write"), displayPath);
    }
    // Replacing our own settings file is the point of this write: the new content is complete
    // on disk before the old file goes, so a crash leaves either the old or the new file.
    if (::rename(temp.constData(), target.constData()) != 0) {
        const int code = errno;
        ::unlink(temp.constData());
        return errnoError(code, QStringLiteral("Cannot replace"), displayPath);
    }
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

} // namespace

struct CIniFile::Batch::Pending
{
    QString path;
    std::vector<Change> changes;
    std::shared_ptr<IniDocument> view; // the file as this thread's reads see it meanwhile
};

namespace {

// The open batches of this thread, outermost first.
thread_local std::vector<CIniFile::Batch::Pending *> t_batches;

CIniFile::Batch::Pending *pendingFor(const QString &path)
{
    for (auto *pending : t_batches) {
        if (pending->path == path)
            return pending;
    }
    return nullptr;
}

/// The document reads see: this thread's batched changes, else the cached file.
std::shared_ptr<const IniDocument> current(const QString &path)
{
    if (!t_batches.empty()) {
        if (const auto *pending = pendingFor(path); pending && pending->view)
            return pending->view;
    }
    return document(path);
}

} // namespace

CIniFile::CIniFile(const QString &path)
    : m_path(path)
{
}

CIniFile::~CIniFile() = default;

void CIniFile::SetPath(const QString &path)
{
    m_path = path;
}

QString CIniFile::GetString(const QString &section, const QString &key, const QString &def) const
{
    if (m_path.isEmpty())
        return def;
    const auto doc = current(m_path);
    return doc->value(section, key).value_or(def);
}

int CIniFile::GetInt(const QString &section, const QString &key, int def) const
{
    const QString value = GetString(section, key);
    if (value.isEmpty())
        return def;
    qsizetype i = 0;
    bool negative = false;
    if (value[i] == u'-' || value[i] == u'+')
        negative = value[i++] == u'-';
    int base = 10;
    if (i + 1 < value.size() && value[i] == u'0' && (value[i + 1] == u'x' || value[i + 1] == u'X'))
        base = 16, i += 2;
    quint64 result = 0;
    for (; i < value.size(); ++i) {
        const char16_t c = value[i].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0)
            break;
        result = std::min<quint64>(result * base + digit, 0xFFFFFFFFu);
    }
    // Wraps like the 32-bit conversion of the profile functions.
    const quint32 bits = quint32(result);
    return negative ? int(0u - bits) : int(bits);
}

int CIniFile::ReadSection(const QString &section, QStringList &list) const
{
    if (m_path.isEmpty())
        return 0;
    const auto entries = current(m_path)->section(section);
    if (!entries)
        return 0;
    list.append(*entries);
    return int(entries->size());
}

QStringList CIniFile::GetSectionNames() const
{
    return m_path.isEmpty() ? QStringList() : current(m_path)->sectionNames();
}

bool CIniFile::HasSection(const QString &section) const
{
    return !m_path.isEmpty() && current(m_path)->section(section).has_value();
}

Result<void> CIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    if (auto ok = checkName(section, key); !ok)
        return ok;
    if (hasLineBreak(value))
        return Error{EINVAL, QStringLiteral("The value of \"%1\" holds a line break").arg(key)};
    return modify([section, key, value](IniDocument &doc) { doc.setValue(section, key, value); });
}

Result<void> CIniFile::WriteInt(const QString &section, const QString &key, int value)
{
    return WriteString(section, key, QString::number(value));
}

Result<void> CIniFile::WriteSection(const QString &section, const QStringList &entries)
{
    if (auto ok = checkName(section, QString()); !ok)
        return ok;
    for (const QString &entry : entries) {
        if (hasLineBreak(entry))
            return Error{EINVAL,
                         QStringLiteral("An entry of [%1] holds a line break").arg(section)};
    }
    return modify([section, entries](IniDocument &doc) { doc.replaceSection(section, entries); });
}

Result<void> CIniFile::DeleteKey(const QString &section, const QString &key)
{
    return modify([section, key](IniDocument &doc) { doc.removeKey(section, key); });
}

Result<void> CIniFile::DeleteSection(const QString &section)
{
    return modify([section](IniDocument &doc) { doc.removeSection(section); });
}

Result<void> CIniFile::CreateIfMissing() const
{
    if (m_path.isEmpty())
        return Error{EINVAL, QStringLiteral("No settings file")};
    const QByteArray path = FileName::encode(m_path);
    struct stat st;
    if (::lstat(path.constData(), &st) == 0)
        return {};
    static const char kEmpty[] = "\xFF\xFE\r\0\n\0";
    const QByteArray bytes(kEmpty, 6);
    // Write a complete temporary file and link it into place: link() never replaces an
    // existing file, so a file another process created meanwhile is kept.
    const QByteArray temp = besidePath(path, '.' + QByteArray::number(::getpid()) + ".new");
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errnoError(errno, QStringLiteral("Cannot create"), m_path);
    const bool written =
        ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        const int code = errno;
        ::unlink(temp.constData());
        return errnoError(code, QStringLiteral("Cannot create"), m_path);
    }
    int code = 0;
    if (::link(temp.constData(), path.constData()) != 0) {
        code = errno;
        if (code == EEXIST) {
            code = 0;
        } else {
            // File systems without hard links: create exclusively and fill in place.
            const int out = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (out >= 0) {
                code = ::write(out, bytes.constData(), size_t(bytes.size())) == bytes.size()
                           ? 0
                           : errno;
                ::close(out);
            } else {
                code = errno == EEXIST ? 0 : errno;
            }
        }
    }
    ::unlink(temp.constData());
    if (code != 0)
        return errnoError(code, QStringLiteral("Cannot create"), m_path);
    return {};
}

Result<void> CIniFile::CheckWritable() const
{
    if (m_path.isEmpty())
        return Error{EINVAL, QStringLiteral("No settings file")};
    const QByteArray path = FileName::encode(m_path);
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return {};
    // The replacing write below would pass over a read-only mode: the folder decides a rename.
    if ((st.st_mode & 0222) == 0 || ::access(path.constData(), W_OK) != 0)
        return Error{EACCES, QStringLiteral("%1 is read-only").arg(m_path)};
    return {};
}

namespace {

/// Applies `changes` to the file under its lock and replaces it once.
Result<void> writeOut(const QString &displayPath,
                      const std::vector<std::function<void(IniDocument &)>> &changes)
{
    // Write through a symbolic link to its target, so a linked settings file stays linked.
    QString target = displayPath;
    const QFileInfo info(displayPath);
    if (info.isSymLink() && info.exists())
        target = info.canonicalFilePath();
    const QByteArray path = FileName::encode(target);
    const QByteArray lockPath = besidePath(path, ".lock");

    WriteLock lock(lockPath);
    if (lock.error())
        return errnoError(lock.error(), QStringLiteral("Cannot lock"), displayPath);

    // Always re-read under the lock: another process may have written a moment ago.
    Loaded loaded = load(path);
    if (loaded.tooLarge)
        return Error{EFBIG, QStringLiteral("%1 is not a settings file").arg(displayPath)};
    IniDocument doc = *loaded.document;
    for (const auto &change : changes)
        change(doc);
    struct stat st;
    const mode_t mode = ::stat(path.constData(), &st) == 0 ? st.st_mode : 0;
    if (auto ok = replaceFile(path, doc.toBytes(), mode, displayPath); !ok)
        return ok;

    Cache &c = cache();
    std::lock_guard cacheLock(c.mutex);
    Loaded fresh;
    fresh.encodedPath = FileName::encode(displayPath);
    fresh.signature = statPath(fresh.encodedPath);
    fresh.checkedAt = monotonicNanoseconds();
    fresh.document = std::make_shared<IniDocument>(std::move(doc));
    c.entries.insert(displayPath, std::move(fresh));
    return {};
}

} // namespace

Result<void> CIniFile::modify(Change change) const
{
    if (m_path.isEmpty())
        return Error{EINVAL, QStringLiteral("No settings file")};
    if (Result<void> writable = CheckWritable(); !writable)
        return writable;
    if (Batch::Pending *pending = t_batches.empty() ? nullptr : pendingFor(m_path)) {
        if (!pending->view)
            pending->view = std::make_shared<IniDocument>(*document(m_path));
        change(*pending->view);
        pending->changes.push_back(std::move(change));
        return {};
    }
    return writeOut(m_path, {std::move(change)});
}

CIniFile::Batch::Batch(const CIniFile &file)
{
    m_pending = pendingFor(file.GetPath());
    if (m_pending)
        return;
    m_outermost = true;
    m_pending = new Pending;
    m_pending->path = file.GetPath();
    t_batches.push_back(m_pending);
}

CIniFile::Batch::~Batch()
{
    if (m_outermost) // nothing can tell a failure here: callers that care commit first
        (void)Commit();
}

Result<void> CIniFile::Batch::Commit()
{
    if (!m_outermost)
        return {};
    m_outermost = false;
    std::unique_ptr<Pending> pending(m_pending);
    m_pending = nullptr;
    std::erase(t_batches, pending.get());
    if (pending->changes.empty())
        return {};
    if (pending->path.isEmpty())
        return Error{EINVAL, QStringLiteral("No settings file")};
    if (Result<void> writable = CIniFile(pending->path).CheckWritable(); !writable)
        return writable;
    return writeOut(pending->path, pending->changes);
}

void CIniFile::clearCache()
{
    Cache &c = cache();
    std::lock_guard lock(c.mutex);
    c.entries.clear();
}
