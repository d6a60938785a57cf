// The attribute, time and creation calls of RealFileSystem (see docs/platform.md, "Attributes
// and times"). Path calls only: nothing here opens an existing object, so a FIFO cannot block.
#include "dosattrib.h"
#include "posix.h"
#include "realfilesystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QtEndian>

#include <cerrno>
#include <limits>

namespace Platform {

using Posix::native;

namespace {

QString quoted(const QString &path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

// Builds the Result error: code keeps the errno value, and the path, in double quotes, replaces %1
// of text.
Error failure(int code, const QString &text, const QString &path)
{
    return Posix::error(code, text.arg(quoted(path)));
}

// Extended attribute names: the NTFS mount's attribute word and creation time, and the user
// attribute that carries Samba's DOS attributes.
constexpr char kNtfsAttributes[] = "system.ntfs_attrib";
constexpr char kNtfsBirth[] = "system.ntfs_crtime";
constexpr char kSambaAttributes[] = "user.DOSATTRIB";
// Only these two bits are read back or changed; any other bit in a stored word is kept as it was
// on write.
constexpr std::uint32_t kDosBits = DosSystem | DosArchive;

// 0 or errno; value holds the attribute's bytes.
int readAttribute(const QByteArray &path, const char *name, QByteArray &value)
{
    // Asks for the size first, then reads into a buffer of that size. An attribute that grew in
    // between fails the second call with ERANGE, and the loop starts over. A zero-length attribute
    // yields an empty value and 0.
    for (;;) {
        // lgetxattr reads a symbolic link's own attributes, never its target's.
        const ssize_t size = ::lgetxattr(path.constData(), name, nullptr, 0);
        if (size < 0)
            return errno;
        value.resize(size);
        const ssize_t got = ::lgetxattr(path.constData(), name, value.data(), size_t(size));
        if (got >= 0) {
            value.resize(got);
            return 0;
        }
        if (errno != ERANGE) // grew meanwhile: ask again
            return errno;
    }
}

// True only when the path itself is a symbolic link; a path whose status cannot be read counts as
// not a link.
bool isLink(const QByteArray &path)
{
    struct stat st;
    return Posix::linkStatus(path, st) == 0 && S_ISLNK(st.st_mode);
}

// The system call number shared by the architectures' unified table.
#ifdef SYS_fchmodat2
constexpr long kFchmodat2 = SYS_fchmodat2;
#else
constexpr long kFchmodat2 = 452;
#endif

// Callers treat these codes as a store or call the system lacks, not as a failure of the object.
bool unsupported(int code)
{
    return code == ENOTSUP || code == EOPNOTSUPP || code == ENOSYS;
}

// The calls below take a folder descriptor (AT_FDCWD for a path) and a name in it; 0 or errno.

int timesIn(int folder, const char *name, const std::optional<timespec> &modified,
            const std::optional<timespec> &accessed)
{
    // utimensat takes access time first and modification time second; UTIME_OMIT in tv_nsec leaves
    // that time untouched, so a nullopt argument changes nothing.
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = times[0];
    if (accessed)
        times[0] = *accessed;
    if (modified)
        times[1] = *modified;
    // AT_SYMLINK_NOFOLLOW sets a link's own times rather than its target's.
    return ::utimensat(folder, name, times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

// mode & 07777 keeps only the permission, set-id and sticky bits, so a mode of 0100644 taken from
// a status becomes 0644.
int modeIn(int folder, const char *name, std::uint32_t mode)
{
    // fchmodat2 (Linux 6.6) refuses a link itself, in one call; the C library's fchmodat
    // needs four (and the status read below) to do the same. Any failure (a link, an older
    // kernel, a filter on new calls) takes the long way, which gives the reason.
    if (::syscall(kFchmodat2, folder, name, mode & 07777, AT_SYMLINK_NOFOLLOW) == 0)
        return 0;
    // The status is read without following, so a link is refused with ELOOP before fchmodat is
    // tried.
    struct stat st;
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (S_ISLNK(st.st_mode))
        return ELOOP;
    if (::fchmodat(folder, name, mode & 07777, AT_SYMLINK_NOFOLLOW) == 0)
        return 0;
    // errno is saved before the retry below can overwrite it.
    const int e = errno;
    // Without /proc the C library cannot honour the flag; the check above has to do.
    if (unsupported(e))
        return ::fchmodat(folder, name, mode & 07777, 0) == 0 ? 0 : errno;
    return e;
}

int createIn(int folder, const char *name, std::uint64_t size)
{
    // A size beyond off_t cannot be given to ftruncate, so EFBIG comes back before anything is
    // created.
    if (size > quint64(std::numeric_limits<off_t>::max()))
        return EFBIG;
    // O_EXCL with O_CREAT fails with EEXIST on any existing name, a dangling symbolic link
    // included, so no existing object is truncated; 0666 is narrowed by the umask.
    const int fd =
        ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    int e = 0;
    // ftruncate extends the empty file to size bytes that read as zeros; a size of 0 skips it.
    if (size > 0 && ::ftruncate(fd, off_t(size)) != 0)
        e = errno;
    // A failing close also counts, but it never hides an earlier error.
    if (::close(fd) != 0 && e == 0)
        e = errno;
    // A file of the wrong length under the final name would pass for a finished one.
    if (e)
        ::unlinkat(folder, name, 0);
    return e;
}

} // namespace

Result<void> RealFileSystem::setTimes(const QString &path, const std::optional<timespec> &modified,
                                      const std::optional<timespec> &accessed)
{
    if (const int e = timesIn(AT_FDCWD, native(path).constData(), modified, accessed))
        return failure(e, QStringLiteral("Cannot set the times of %1"), path);
    return {};
}

Result<void> RealFileSystem::setBirthTime(const QString &path, const timespec &birth)
{
    const QString text = QStringLiteral("Cannot set the creation time of %1");
    const QByteArray file = native(path);
    QByteArray old;
    // The current value is read only to learn whether the attribute exists; ENODATA or an
    // unsupported store is reported as EOPNOTSUPP.
    if (const int e = readAttribute(file, kNtfsBirth, old)) {
        // Only NTFS mounts offer a writable birth time; elsewhere the kernel keeps it.
        return failure(e == ENODATA || unsupported(e) ? EOPNOTSUPP : e, text, path);
    }
    // 100-nanosecond ticks since 1601-01-01 UTC.
    const qint64 ticks = (qint64(birth.tv_sec) + 11644473600LL) * 10000000LL + birth.tv_nsec / 100;
    // Worked example: tv_sec 0 and tv_nsec 250 give 11644473600 × 10000000 + 2 =
    // 116444736000000002 ticks, since nanoseconds below 100 are dropped. The value is written as
    // eight little-endian bytes.
    const quint64 value = qToLittleEndian<quint64>(quint64(ticks));
    // XATTR_REPLACE fails rather than creating the attribute if it vanished since the read.
    if (::lsetxattr(file.constData(), kNtfsBirth, &value, sizeof value, XATTR_REPLACE) != 0)
        return failure(errno, text, path);
    return {};
}

Result<void> RealFileSystem::setMode(const QString &path, std::uint32_t mode)
{
    if (const int e = modeIn(AT_FDCWD, native(path).constData(), mode))
        return failure(e, QStringLiteral("Cannot change the permissions of %1"), path);
    return {};
}

// A symbolic link reports 0 without reading anything. The NTFS word is tried first and used only
// if it holds at least 4 bytes; every other outcome falls through to the Samba attribute.
// Undecodable Samba content gives 0, and only a Samba read error other than ENODATA or an
// unsupported store is reported.
Result<std::uint32_t> RealFileSystem::dosAttributes(const QString &path)
{
    const QByteArray file = native(path);
    if (isLink(file))
        return std::uint32_t(0);
    QByteArray value;
    int e = readAttribute(file, kNtfsAttributes, value);
    if (e == 0 && value.size() >= 4)
        return qFromLittleEndian<quint32>(value.constData()) & kDosBits;
    e = readAttribute(file, kSambaAttributes, value);
    if (e == 0) {
        if (const std::optional<std::uint32_t> bits = DosAttrib::decode(value))
            return *bits & kDosBits;
        return std::uint32_t(0);
    }
    if (e == ENODATA || unsupported(e))
        return std::uint32_t(0);
    return failure(e, QStringLiteral("Cannot read the attributes of %1"), path);
}

// Reads like dosAttributes, but store remembers which attribute the file system carries. From
// Unknown, an NTFS read that succeeds or gives ENODATA sets Ntfs, and the Samba attribute is still
// tried. An unsupported NTFS read leaves Unknown, and the Samba read then sets None if it too is
// unsupported, else Samba. With None the call returns 0 without reading; with Samba it skips the
// NTFS read.
Result<std::uint32_t> RealFileSystem::dosAttributesOnStore(const QString &path, DosStore &store)
{
    const QByteArray file = native(path);
    QByteArray value;
    int e = 0;
    if (store == DosStore::Unknown || store == DosStore::Ntfs) {
        e = readAttribute(file, kNtfsAttributes, value);
        if (e == 0 && value.size() >= 4) {
            store = DosStore::Ntfs;
            return qFromLittleEndian<quint32>(value.constData()) & kDosBits;
        }
        if (store == DosStore::Unknown && (e == 0 || e == ENODATA))
            store = DosStore::Ntfs;
    }
    if (store == DosStore::None)
        return std::uint32_t(0);
    e = readAttribute(file, kSambaAttributes, value);
    if (store == DosStore::Unknown)
        store = unsupported(e) ? DosStore::None : DosStore::Samba;
    if (e == 0) {
        if (const std::optional<std::uint32_t> bits = DosAttrib::decode(value))
            return *bits & kDosBits;
        return std::uint32_t(0);
    }
    if (e == ENODATA || unsupported(e))
        return std::uint32_t(0);
    return failure(e, QStringLiteral("Cannot read the attributes of %1"), path);
}

Result<void> RealFileSystem::setDosAttributes(const QString &path, std::uint32_t bits)
{
    const QString text = QStringLiteral("Cannot set the attributes of %1");
    const QByteArray file = native(path);
    // A link is refused, since lsetxattr would write the link's own attributes.
    if (isLink(file))
        return failure(ELOOP, text, path);
    QByteArray value;
    int e = readAttribute(file, kNtfsAttributes, value);
    if (e == 0 && value.size() >= 4) {
        const quint32 old = qFromLittleEndian<quint32>(value.constData());
        // The stored word is little-endian: it is read, the two bits are replaced, and four bytes
        // are written back.
        const quint32 next = qToLittleEndian<quint32>((old & ~kDosBits) | (bits & kDosBits));
        if (::lsetxattr(file.constData(), kNtfsAttributes, &next, sizeof next, 0) != 0)
            return failure(errno, text, path);
        return {};
    }
    // Any NTFS outcome other than a readable 4-byte word, failures included, moves on to the Samba
    // attribute.
    e = readAttribute(file, kSambaAttributes, value);
    // With no Samba attribute yet, the edit starts from an empty value and stored bits 0.
    if (e == ENODATA)
        value.clear();
    else if (e)
        return failure(e, text, path);
    std::uint32_t stored = 0;
    if (!value.isEmpty()) {
        const std::optional<std::uint32_t> old = DosAttrib::decode(value);
        // Content that does not decode is left unchanged and reported as EPROTO rather than
        // overwritten.
        if (!old)
            return failure(EPROTO, text, path);
        stored = *old;
    }
    // encode receives the old bytes (empty when there were none) together with the new bits; flag
    // 0 in lsetxattr creates or replaces the attribute.
    const std::optional<QByteArray> next =
        DosAttrib::encode(value, (stored & ~kDosBits) | (bits & kDosBits));
    if (!next)
        return failure(EPROTO, text, path);
    if (::lsetxattr(file.constData(), kSambaAttributes, next->constData(), size_t(next->size()),
                    0) != 0)
        return failure(errno, text, path);
    return {};
}

Result<QStringList> RealFileSystem::hiddenNames(const QString &folder)
{
    const QString text = QStringLiteral("Cannot read the hidden list of %1");
    // The list lives in a file named .hidden inside the folder.
    const QByteArray list = Posix::join(native(folder), ".hidden");
    struct stat st;
    // The status is read without following: a missing list counts as an empty one, and any other
    // status error is reported.
    if (const int e = Posix::linkStatus(list, st))
        return e == ENOENT ? Result<QStringList>(QStringList()) : failure(e, text, folder);
    if (!S_ISREG(st.st_mode))
        return QStringList(); // not a list a file manager would read either
    // O_NOFOLLOW and O_NONBLOCK make a link or FIFO put in place after the status check fail or
    // return, instead of being followed or blocking the open.
    const int fd = ::open(list.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return failure(errno, text, folder);
    QByteArray content;
    char buffer[65536];
    ssize_t n = 0;
    // Reads until end of file; a read error ends the loop with n below 0 and is reported after the
    // descriptor is closed.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, n);
    const int e = n < 0 ? errno : 0;
    ::close(fd);
    if (e)
        return failure(e, text, folder);
    QStringList names;
    // Each line holds one name; a trailing CR is dropped and empty lines are skipped, so a, CR,
    // LF, an empty line and b give the two names a and b.
    for (QByteArray line : content.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            names.append(Posix::display(line));
    }
    return names;
}

Result<void> RealFileSystem::setHiddenNames(const QString &folder, const QStringList &names)
{
    const QString text = QStringLiteral("Cannot write the hidden list of %1");
    const QByteArray where = native(folder);
    const QByteArray list = Posix::join(where, ".hidden");
    // The folder's status is taken first so that its times can be put back after the edit, whether
    // or not the edit succeeds.
    struct stat folderStatus;
    if (const int e = Posix::linkStatus(where, folderStatus))
        return failure(e, text, folder);
    struct stat st;
    // A new list gets 0644 and an existing one keeps its permission bits; an existing non-regular
    // .hidden, a link included, is refused with EEXIST.
    mode_t mode = 0644;
    const int absent = Posix::linkStatus(list, st);
    if (absent == 0) {
        if (!S_ISREG(st.st_mode))
            return failure(EEXIST, text, folder);
        mode = st.st_mode & 07777;
    } else if (absent != ENOENT) {
        return failure(absent, text, folder);
    }

    int e = 0;
    // An empty list removes the file instead of leaving an empty one; when there is no file, there
    // is nothing to do.
    if (names.isEmpty()) {
        if (absent == 0 && ::unlink(list.constData()) != 0)
            e = errno;
    } else {
        QByteArray content;
        // Each name is followed by a newline: a and b become a, newline, b, newline.
        for (const QString &name : names)
            content += native(name) + '\n';
        QByteArray temporary;
        int fd = -1;
        // Up to 16 fresh temporary names are tried in the folder. Only EEXIST moves on to the next
        // one, any other open error stops at once, and errno from the last open is reported.
        for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
            temporary = Posix::temporaryName(where);
            fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        if (fd < 0)
            return failure(errno, text, folder);
        const char *data = content.constData();
        qsizetype left = content.size();
        // Partial writes advance through the buffer; EINTR leaves e at 0 and retries the same
        // bytes.
        while (left > 0 && e == 0) {
            const ssize_t n = ::write(fd, data, size_t(left));
            if (n < 0) {
                e = errno == EINTR ? 0 : errno;
                continue;
            }
            data += n;
            left -= n;
        }
        // fsync comes before the rename, so the new list is on disk when it takes the old one's
        // place.
        if (e == 0 && ::fsync(fd) != 0)
            e = errno;
        ::fchmod(fd, mode); // past the umask
        if (::close(fd) != 0 && e == 0)
            e = errno;
        // Replacing the list is the edit itself; the check above keeps it to a plain file.
        if (e == 0 && ::rename(temporary.constData(), list.constData()) != 0)
            e = errno;
        // On any failure the temporary file is removed, and the old list stays as it was.
        if (e)
            ::unlink(temporary.constData());
    }
    // The edit is ours, not the user's: the folder keeps the times it had.
    const timespec times[2] = {folderStatus.st_atim, folderStatus.st_mtim};
    (void)::utimensat(AT_FDCWD, where.constData(), times, AT_SYMLINK_NOFOLLOW);
    // The time restore's own result is ignored; only the edit's error is reported.
    if (e)
        return failure(e, text, folder);
    return {};
}

Result<void> RealFileSystem::createFile(const QString &path, std::uint64_t size)
{
    if (const int e = createIn(AT_FDCWD, native(path).constData(), size))
        return failure(e, QStringLiteral("Cannot create the file %1"), path);
    return {};
}

OpenFolder RealFileSystem::openFolder(const QString &folder, bool noFollow)
{
    // O_PATH: only a handle for look-ups, so no read permission is needed and nothing blocks.
    const int fd = ::open(native(folder).constData(),
                          O_PATH | O_DIRECTORY | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0));
    // A failed open leaves -1 in the handle, and the calls below then fall back to the FileSystem
    // path versions.
    return OpenFolder(folder, fd);
}

Result<FileStatus> RealFileSystem::statusAt(const OpenFolder &folder, const QByteArray &name)
{
    // With no descriptor, the base class handles the name by path.
    if (folder.descriptor() < 0)
        return FileSystem::statusAt(folder, name);
    FileStatus result;
    if (!statusOf(folder.descriptor(), name.constData(), result))
        return failure(errno, QStringLiteral("Cannot read %1"), folder.pathOf(name));
    return result;
}

Result<void> RealFileSystem::setTimesAt(const OpenFolder &folder, const QByteArray &name,
                                        const std::optional<timespec> &modified,
                                        const std::optional<timespec> &accessed)
{
    if (folder.descriptor() < 0)
        return FileSystem::setTimesAt(folder, name, modified, accessed);
    if (const int e = timesIn(folder.descriptor(), name.constData(), modified, accessed))
        return failure(e, QStringLiteral("Cannot set the times of %1"), folder.pathOf(name));
    return {};
}

Result<void> RealFileSystem::setModeAt(const OpenFolder &folder, const QByteArray &name,
                                       std::uint32_t mode)
{
    if (folder.descriptor() < 0)
        return FileSystem::setModeAt(folder, name, mode);
    if (const int e = modeIn(folder.descriptor(), name.constData(), mode))
        return failure(e, QStringLiteral("Cannot change the permissions of %1"),
                       folder.pathOf(name));
    return {};
}

Result<void> RealFileSystem::createFileAt(const OpenFolder &folder, const QByteArray &name,
                                          std::uint64_t size)
{
    if (folder.descriptor() < 0)
        return FileSystem::createFileAt(folder, name, size);
    if (const int e = createIn(folder.descriptor(), name.constData(), size))
        return failure(e, QStringLiteral("Cannot create the file %1"), folder.pathOf(name));
    return {};
}

} // namespace Platform
