/*
 * Byte-path helpers and system-call wrappers for the file-system layer. Each int-returning
 * function gives 0 or an errno value. parentOf, nameOf, join and absolute split and build the
 * paths that the rename, sync, removability and removal routines take. checkRemovableTree and
 * removeTree recurse over a folder's entries, reading all names first and visiting them after.
 * removeTree works from open folder descriptors and never follows symbolic links.
 */
#include "posix.h"

#include "core/filename.h"

#include <QRandomGenerator>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace Platform::Posix {

QByteArray native(const QString &path)
{
    return FileName::encode(path);
}

QString display(const QByteArray &path)
{
    return FileName::decode(path);
}

Error error(int code, const QString &what)
{
    return Error{code, what + QStringLiteral(": ") + qt_error_string(code)};
}

namespace {

qsizetype endWithoutSlashes(const QByteArray &path)
{
    // The returned end keeps at least one byte, so "/" stays "/". For example, "a//" gives 1 and
    // "///" gives 1.
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == '/')
        --end;
    return end;
}

} // namespace

QByteArray parentOf(const QByteArray &path)
{
    const qsizetype end = endWithoutSlashes(path);
    // The search starts before the trailing slashes: for "a/b/", end is 3 and the slash found is
    // at 1.
    const qsizetype slash = path.lastIndexOf('/', end - 1);
    if (slash < 0)
        return QByteArrayLiteral(".");
    // Repeated slashes before the name are trimmed: "a//b" gives "a", and "//b" cuts down to 0,
    // which gives "/".
    qsizetype cut = slash;
    while (cut > 0 && path.at(cut - 1) == '/')
        --cut;
    return cut == 0 ? QByteArrayLiteral("/") : path.left(cut);
}

QByteArray nameOf(const QByteArray &path)
{
    const qsizetype end = endWithoutSlashes(path);
    const qsizetype slash = path.lastIndexOf('/', end - 1);
    // When there is no slash, slash is -1 and the whole trimmed name is kept. For "a/b//", end is
    // 3 and slash is 1, giving "b". For "/", the result is empty.
    return path.mid(slash + 1, end - slash - 1);
}

QByteArray join(const QByteArray &folder, const QByteArray &name)
{
    if (folder.endsWith('/'))
        return folder + name;
    return folder + '/' + name;
}

QByteArray absolute(const QByteArray &path)
{
    if (path.startsWith('/'))
        return path;
    QByteArray cwd(4096, '\0');
    // getcwd fails with ERANGE while the buffer is too small, so the buffer doubles until the path
    // fits. Any other failure returns the relative path unchanged.
    while (!::getcwd(cwd.data(), size_t(cwd.size()))) {
        if (errno != ERANGE)
            return path;
        cwd.resize(cwd.size() * 2);
    }
    // The buffer's trailing zero bytes are cut so that join appends directly after the folder
    // path.
    cwd.truncate(qsizetype(qstrlen(cwd.constData())));
    return join(cwd, path);
}

QByteArray temporaryName(const QByteArray &folder, const QByteArray &hint)
{
    const quint64 random = QRandomGenerator::global()->generate64();
    // The 64-bit random number is written in base 36, which takes at most 13 characters after the
    // 9-character prefix.
    QByteArray name = ".vexmoor-" + QByteArray::number(random, 36);
    if (hint.isEmpty())
        return join(folder, name + ".tmp");
    name += '-';
    // keep is the number of hint bytes that fit in a 255-byte name after the prefix and the dash.
    qsizetype keep = qMin(hint.size(), 255 - name.size());
    // The cut steps back over UTF-8 continuation bytes (10xxxxxx), so a multi-byte character at
    // the cut is dropped whole instead of being split.
    while (keep > 0 && keep < hint.size() && (uchar(hint.at(keep)) & 0xC0) == 0x80)
        --keep;
    return join(folder, name + hint.left(keep));
}

int linkStatus(const QByteArray &path, struct stat &st)
{
    return ::lstat(path.constData(), &st) == 0 ? 0 : errno;
}

int renameNoReplace(const QByteArray &source, const QByteArray &target)
{
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return 0;
    const int refused = errno;
    // FUSE, NFS and 9p answer EINVAL when the flag is unknown to them; ENOSYS on old kernels.
    if (refused != EINVAL && refused != ENOSYS)
        return refused;
    // Folders cannot be hard-linked, so they skip straight to the check-and-rename path.
    struct stat st;
    if (const int e = linkStatus(source, st))
        return e;
    if (!S_ISDIR(st.st_mode)) {
        // link() fails with EEXIST when target exists, so this pair never replaces anything.
        if (::link(source.constData(), target.constData()) == 0) {
            // After link both names exist. If unlinking the source fails, the new name is removed
            // again and the unlink error is returned.
            if (::unlink(source.constData()) == 0)
                return 0;
            const int e = errno;
            ::unlink(target.constData());
            return e;
        }
        const int e = errno;
        // These errors mean the file system cannot hard-link here. Any other error, such as
        // EEXIST, is final.
        if (e != EPERM && e != EOPNOTSUPP && e != ENOSYS && e != EMLINK)
            return e;
    }
    // Last resort (exfat, vfat over FUSE): a file created between the check and rename(2)
    // would be replaced. Nothing cheaper exists on these file systems.
    struct stat existing;
    const int absent = linkStatus(target, existing);
    if (absent == 0)
        return EEXIST;
    // Any lstat error other than ENOENT leaves the target's absence unproven, so that error is
    // returned.
    if (absent != ENOENT)
        return absent;
    return ::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
}

int syncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int e = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    // Some file systems cannot sync a folder; that is no reason to fail the operation.
    if (e == EINVAL || e == EROFS || e == EOPNOTSUPP)
        e = 0;
    return e;
}

namespace {

unsigned inodeFlags(const QByteArray &path)
{
    // O_NONBLOCK keeps a FIFO from blocking. With O_NOFOLLOW, a symbolic link fails to open. A
    // failed open or ioctl yields 0, meaning no flags, so the check is skipped rather than failed.
    const int fd =
        ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return 0;
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0)
        flags = 0;
    ::close(fd);
    return unsigned(flags);
}

} // namespace

int checkRemovable(const QByteArray &path)
{
    const QByteArray folder = parentOf(path);
    // access() also reports a read-only mount (EROFS) and an immutable folder (EPERM).
    if (::access(folder.constData(), W_OK | X_OK) != 0)
        return errno;
    // An append-only folder accepts new entries but refuses removals.
    if (inodeFlags(folder) & FS_APPEND_FL)
        return EPERM;
    struct stat st;
    if (const int e = linkStatus(path, st))
        return e;
    // Only regular files and folders are opened for their flags. Links, devices and FIFOs are
    // never opened here.
    if ((S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) &&
        (inodeFlags(path) & (FS_IMMUTABLE_FL | FS_APPEND_FL)))
        return EPERM;
    struct stat folderStatus;
    // In a sticky folder, only root, the entry's owner or the folder's owner may remove an entry.
    // If stat fails, this check is skipped.
    if (::stat(folder.constData(), &folderStatus) == 0 && (folderStatus.st_mode & S_ISVTX)) {
        const uid_t user = ::geteuid();
        if (user != 0 && user != st.st_uid && user != folderStatus.st_uid)
            return EPERM;
    }
    return 0;
}

int checkRemovableTree(const QByteArray &path)
{
    if (const int e = checkRemovable(path))
        return e;
    struct stat st;
    // A non-folder, or a path that can no longer be read, ends the walk with success once its own
    // check has passed.
    if (linkStatus(path, st) != 0 || !S_ISDIR(st.st_mode))
        return 0;
    DIR *dir = ::opendir(path.constData());
    if (!dir)
        return errno;
    // Names are collected and the stream closed before recursing, so only one folder stream is
    // open at a time, however deep the tree.
    std::vector<QByteArray> names;
    // readdir returns null both at the end and on error, and only errno tells the two apart.
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    int e = errno;
    ::closedir(dir);
    for (const QByteArray &name : names) {
        // A readdir error stored in e skips every entry, and the first failing entry stops the
        // walk.
        if (e)
            break;
        e = checkRemovableTree(join(path, name));
    }
    return e;
}

int readNames(int folderFd, std::vector<QByteArray> &names)
{
    // A duplicate, because closedir closes the descriptor it was given.
    const int fd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        const int e = errno;
        ::close(fd);
        return e;
    }
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    const int e = errno;
    ::closedir(dir);
    return e;
}

namespace {

int removeAt(int folderFd, const char *name, bool *removedAny)
{
    struct stat st;
    // AT_SYMLINK_NOFOLLOW means a symbolic link is removed as itself and never followed to what it
    // points at.
    if (::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (S_ISDIR(st.st_mode)) {
        // If a link has replaced the folder since fstatat, O_NOFOLLOW makes the open fail instead
        // of descending into the link's target.
        const int fd = ::openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return errno;
        std::vector<QByteArray> names;
        int e = readNames(fd, names);
        for (const QByteArray &entryName : names) {
            if (e)
                break;
            e = removeAt(fd, entryName.constData(), removedAny);
        }
        ::close(fd);
        // The folder's contents are removed depth-first through its descriptor, and the folder
        // itself only once they are all gone. On failure, whatever remains stays in place.
        if (e)
            return e;
        if (::unlinkat(folderFd, name, AT_REMOVEDIR) != 0)
            return errno;
    } else if (::unlinkat(folderFd, name, 0) != 0) {
        return errno;
    }
    // This flag is set after every successful removal, so it stays true even when a later removal
    // fails.
    if (removedAny)
        *removedAny = true;
    return 0;
}

} // namespace

int removeTree(const QByteArray &path, bool *removedAny)
{
    const QByteArray folder = parentOf(path);
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // The name is taken relative to the parent's descriptor: for "a/b/", that is "b" inside "a".
    const int e = removeAt(fd, nameOf(path).constData(), removedAny);
    ::close(fd);
    return e;
}

qint64 residentBytes()
{
    std::FILE *f = std::fopen("/proc/self/statm", "re");
    if (!f)
        return 0;
    long long total = 0, resident = 0;
    const int read = std::fscanf(f, "%lld %lld", &total, &resident);
    std::fclose(f);
    // statm gives its sizes in pages, total size first: a resident count of 1000 with 4096-byte
    // pages gives 4096000 bytes.
    return read == 2 ? qint64(resident) * qint64(::sysconf(_SC_PAGESIZE)) : 0;
}

} // namespace Platform::Posix
