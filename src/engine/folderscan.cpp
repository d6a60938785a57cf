#include "folderscan.h"

#include "core/filename.h"
#include "core/platform/dosattrib.h"
#include "core/platform/posix.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr unsigned kDosSystem = 0x4;

Error errnoError(int code, const QByteArray &path)
{
    return Platform::Posix::error(code, FileName::decode(path));
}

// getxattrat(2) (Linux 6.13) reads an entry's attribute relative to its open folder: no path to
// build and no walk of it in the kernel, once per entry while system objects are hidden.
#ifdef SYS_getxattrat
constexpr long kGetXattrAt = SYS_getxattrat;
#else
constexpr long kGetXattrAt = 464; // the same number on every architecture but alpha
#endif

struct XattrArgs
{
    std::uint64_t value;
    std::uint32_t size;
    std::uint32_t flags;
};

std::atomic<bool> g_xattrAtMissing{false};

/// Attribute name of the entry of an open folder (never through a link): its length, or -1
/// with errno set, as lgetxattr answers.
ssize_t entryAttribute(int folderFd, const QByteArray &folderPath, const FolderScan::Entry &entry,
                       const char *name, void *buffer, size_t size)
{
    if (!g_xattrAtMissing.load(std::memory_order_relaxed)) {
        XattrArgs args{std::uint64_t(reinterpret_cast<std::uintptr_t>(buffer)), std::uint32_t(size),
                       0};
        const long n = ::syscall(kGetXattrAt, folderFd, entry.data, AT_SYMLINK_NOFOLLOW, name,
                                 &args, sizeof args);
        // An older kernel knows no such call; a sandbox may refuse calls it does not know.
        // Reading these attributes is not refused otherwise.
        if (n >= 0 || (errno != ENOSYS && errno != EPERM))
            return ssize_t(n);
        g_xattrAtMissing.store(true, std::memory_order_relaxed);
    }
    const QByteArray path = folderPath + entry.bytes();
    return ::lgetxattr(path.constData(), name, buffer, size);
}

QChar upperOf(QChar c)
{
    return c.unicode() < 128
               ? QChar(c.unicode() >= 'a' && c.unicode() <= 'z' ? c.unicode() - 32 : c.unicode())
               : c.toUpper();
}

} // namespace

FolderScan::~FolderScan()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

Result<void> FolderScan::open(const QByteArray &path, bool noFollow)
{
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    if (noFollow)
        flags |= O_NOFOLLOW;
    m_fd = ::open(path.constData(), flags);
    if (m_fd < 0)
        return errnoError(errno, path);
    m_path = path;
    if (!m_path.endsWith('/'))
        m_path += '/';
    probeAttributes();
    return {};
}

Result<void> FolderScan::openChild(const FolderScan &parent, const Entry &entry)
{
    m_fd = ::openat(parent.m_fd, entry.data, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (m_fd < 0)
        return errnoError(errno, parent.m_path + entry.bytes());
    m_path = parent.m_path + entry.bytes() + '/';
    probeAttributes();
    return {};
}

void FolderScan::probeAttributes()
{
    // Memory file systems hold no DOS attributes worth asking for per entry.
    struct statfs fs
    {
    };
    if (::fstatfs(m_fd, &fs) == 0) {
        constexpr long kTmpfs = 0x01021994, kRamfs = 0x858458f6, kProc = 0x9fa0,
                       kSysfs = 0x62656572;
        const long type = long(fs.f_type);
        if (type == kTmpfs || type == kRamfs || type == kProc || type == kSysfs) {
            m_dosAttrib = m_ntfsAttrib = false;
            return;
        }
    }
    // A file system answers for all its objects whether it can hold an attribute at all
    // (ext4 holds user.DOSATTRIB but knows no system.ntfs_attrib): asked once per folder,
    // not twice per entry.
    char buf[8];
    m_dosAttrib = ::fgetxattr(m_fd, "user.DOSATTRIB", buf, sizeof buf) >= 0 || errno != ENOTSUP;
    m_ntfsAttrib =
        ::fgetxattr(m_fd, "system.ntfs_attrib", buf, sizeof buf) >= 0 || errno != ENOTSUP;
}

Result<void> FolderScan::readEntries(bool ordered)
{
    const int dupFd = ::dup(m_fd);
    if (dupFd < 0)
        return errnoError(errno, m_path);
    DIR *dir = ::fdopendir(dupFd);
    if (!dir) {
        const int err = errno;
        ::close(dupFd);
        return errnoError(err, m_path);
    }
    m_entries.clear();
    m_names.clear();
    // Names go into one buffer first (few allocations for a million entries); the entries
    // point into it once it has stopped growing.
    std::vector<std::pair<qsizetype, Kind>> found;
    const auto stopped = [this] { return m_stop && m_stop->load(std::memory_order_relaxed); };
    errno = 0;
    while (const dirent *d = ::readdir(dir)) {
        if ((found.size() & 1023) == 1023 && stopped()) {
            ::closedir(dir);
            return Error{ECANCELED, QString()};
        }
        const char *n = d->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        Kind kind;
        switch (d->d_type) {
        case DT_DIR:
            kind = Kind::Folder;
            break;
        case DT_REG:
            kind = Kind::File;
            break;
        case DT_LNK:
            kind = Kind::SymLink;
            break;
        case DT_CHR:
        case DT_BLK:
        case DT_FIFO:
        case DT_SOCK:
            kind = Kind::Special;
            break;
        default:
            kind = Kind::Unknown;
        }
        found.emplace_back(m_names.size(), kind);
        m_names.append(n, qsizetype(std::strlen(n)) + 1);
    }
    m_entries.reserve(found.size());
    for (const auto &[offset, kind] : found) {
        const char *n = m_names.constData() + offset;
        const qsizetype len = qsizetype(std::strlen(n));
        Entry e;
        e.data = n;
        e.size = std::uint32_t(len);
        e.name = FileName::decode(n, len);
        e.kind = kind;
        m_entries.push_back(std::move(e));
    }
    const int err = errno;
    ::closedir(dir);
    if (err)
        return errnoError(err, m_path);
    if (!ordered)
        return {};
    if (stopped())
        return Error{ECANCELED, QString()};
    // Upper-cased once per entry into one buffer rather than twice per comparison; the keys
    // then compare as plain UTF-16, which is the order lessByUpperName gives, four units at a
    // time up to the first difference.
    qsizetype units = 0;
    for (const Entry &e : m_entries)
        units += e.name.size();
    std::vector<char16_t> keys(size_t(units) + 4);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans; // offset, length
    spans.reserve(m_entries.size());
    char16_t *key = keys.data();
    for (const Entry &e : m_entries) {
        const char16_t *name = reinterpret_cast<const char16_t *>(e.name.constData());
        for (qsizetype i = 0; i < e.name.size(); ++i)
            key[i] = upperOf(QChar(name[i])).unicode();
        spans.emplace_back(std::uint32_t(key - keys.data()), std::uint32_t(e.name.size()));
        key += e.name.size();
    }
    std::vector<std::uint32_t> order(m_entries.size());
    for (std::uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const char16_t *const base = keys.data();
    const auto less = [&spans, base, this](std::uint32_t a, std::uint32_t b) {
        const char16_t *x = base + spans[a].first;
        const char16_t *y = base + spans[b].first;
        const std::uint32_t n = std::min(spans[a].second, spans[b].second);
        std::uint32_t i = 0;
        for (; i + 4 <= n; i += 4) {
            std::uint64_t p, q;
            std::memcpy(&p, x + i, sizeof p);
            std::memcpy(&q, y + i, sizeof q);
            if (p != q)
                break;
        }
        for (; i < n; ++i) {
            if (x[i] != y[i])
                return x[i] < y[i];
        }
        if (spans[a].second != spans[b].second)
            return spans[a].second < spans[b].second;
        // Names equal but for case ("a", "A") in one order whatever order the folder gives.
        return m_entries[a].name < m_entries[b].name;
    };
    // Folders often give their names in order or in reverse (tmpfs lists the newest first,
    // and files are often made in name order): one pass finds out before sorting.
    if (std::is_sorted(order.rbegin(), order.rend(), less))
        std::reverse(order.begin(), order.end());
    else if (!std::is_sorted(order.begin(), order.end(), less))
        std::sort(order.begin(), order.end(), less);
    std::vector<Entry> sorted;
    sorted.reserve(m_entries.size());
    for (const std::uint32_t i : order)
        sorted.push_back(std::move(m_entries[i]));
    m_entries = std::move(sorted);
    return {};
}

bool FolderScan::lessByUpperName(const QString &a, const QString &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ca = upperOf(a[i]).unicode();
        const char16_t cb = upperOf(b[i]).unicode();
        if (ca != cb)
            return ca < cb;
    }
    return a.size() < b.size();
}

FolderScan::Status FolderScan::status(const Entry &entry) const
{
    return statusAt(m_fd, entry.data);
}

FolderScan::Status FolderScan::statusOfKind(Kind kind)
{
    Status s;
    s.ok = true;
    s.isFolder = kind == Kind::Folder;
    s.isSpecial = kind == Kind::Special;
    return s;
}

FolderScan::Status FolderScan::statusAt(int folderFd, const char *name)
{
    Status s;
    struct statx sx
    {
    };
    if (::statx(folderFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &sx) != 0) {
        s.error = errno;
        return s;
    }
    s.ok = true;
    const unsigned type = sx.stx_mode & S_IFMT;
    s.isFolder = type == S_IFDIR;
    s.isSpecial = type == S_IFCHR || type == S_IFBLK || type == S_IFIFO || type == S_IFSOCK;
    s.size = s.isFolder ? 0 : sx.stx_size;
    if (sx.stx_mask & STATX_MTIME)
        s.updated =
            FileTime::fromTimespec({time_t(sx.stx_mtime.tv_sec), long(sx.stx_mtime.tv_nsec)});
    if (sx.stx_mask & STATX_BTIME)
        s.created =
            FileTime::fromTimespec({time_t(sx.stx_btime.tv_sec), long(sx.stx_btime.tv_nsec)});
    return s;
}

bool FolderScan::isSystem(const Entry &entry, const Status &status) const
{
    if (status.isSpecial || entry.kind == Kind::Special)
        return true;
    if ((!m_dosAttrib && !m_ntfsAttrib) || entry.kind == Kind::SymLink)
        return false;
    if (m_dosAttrib) {
        // Samba's records run past 64 bytes in their older versions.
        char buf[256];
        const ssize_t n = entryAttribute(m_fd, m_path, entry, "user.DOSATTRIB", buf, sizeof buf);
        if (n > 0) {
            const std::optional<std::uint32_t> bits =
                Platform::DosAttrib::decode(QByteArray::fromRawData(buf, qsizetype(n)));
            return bits && (*bits & kDosSystem);
        }
    }
    if (m_ntfsAttrib) {
        std::uint32_t ntfs = 0;
        if (entryAttribute(m_fd, m_path, entry, "system.ntfs_attrib", &ntfs, sizeof ntfs) ==
            sizeof ntfs)
            return ntfs & kDosSystem;
    }
    return false;
}

bool FolderScan::matchesFilter(const QString &pattern, const QString &name)
{
    if (pattern.size() == 1 && pattern[0] == u'*')
        return true;
    // "*.jpg", the filter of most lists: a suffix comparison, no backtracking per name.
    if (pattern.size() > 1 && pattern[0] == u'*' && !pattern.endsWith(u'.')) {
        const QStringView suffix = QStringView(pattern).mid(1);
        if (!suffix.contains(u'*') && !suffix.contains(u'?')) {
            if (name.size() < suffix.size())
                return false;
            const QStringView tail = QStringView(name).right(suffix.size());
            for (qsizetype i = 0; i < suffix.size(); ++i) {
                if (upperOf(suffix[i]) != upperOf(tail[i]))
                    return false;
            }
            return true;
        }
    }
    // "*.*" and "x.*" accept a name without a dot, as the Windows finder does.
    QString pat = pattern;
    if (!name.contains(u'.')) {
        if (pat.endsWith(QLatin1String(".*")))
            pat.chop(2);
        else if (pat.size() > 1 && pat.endsWith(u'.'))
            pat.chop(1);
    }
    // Iterative matching with one backtrack point: linear in practice, never exponential.
    qsizetype p = 0, n = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pat.size() && pat[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (p < pat.size() && (pat[p] == u'?' || upperOf(pat[p]) == upperOf(name[n]))) {
            ++p;
            ++n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pat.size() && pat[p] == u'*')
        ++p;
    return p == pat.size();
}
