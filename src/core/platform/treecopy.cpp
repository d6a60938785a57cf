/*
 * Copies one object, after copy() has read its status, by dispatching in copyObject on its type;
 * folders recurse back into copyObject for each child. Regular files go through copyData, which
 * tries a reflink clone, then a hole-keeping segment copy, then a whole-range copy, falling back
 * from copy_file_range to pread/pwrite. Each object gets its owner, extended attributes, mode and
 * times after its content. m_linked is shared across the whole recursion, so a later name of an
 * already copied multiply-linked file becomes a hard link. Every helper removes what it created
 * when it fails.
 */
#include "treecopy.h"

#include "posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace Platform {

namespace {

bool ignorableAttributeError(int e)
{
    // The target cannot hold this attribute (no xattrs, a namespace only root may write, user
    // attributes on a link, a mode vfat cannot store); mv goes on in the same cases.
    return e == ENOTSUP || e == EOPNOTSUPP || e == EPERM || e == EACCES;
}

int copyExtendedAttributes(const QByteArray &source, const QByteArray &target)
{
    QByteArray names;
    for (;;) {
        // The list is sized first, then read; if attributes were added in between, the read fails
        // with ERANGE and the loop sizes it again.
        const ssize_t size = ::llistxattr(source.constData(), nullptr, 0);
        if (size < 0)
            return ignorableAttributeError(errno) ? 0 : errno;
        if (size == 0)
            return 0;
        names.resize(size);
        const ssize_t got = ::llistxattr(source.constData(), names.data(), names.size());
        if (got >= 0) {
            names.truncate(got);
            break;
        }
        if (errno != ERANGE)
            return errno;
    }
    QByteArray value;
    // The list holds NUL-terminated names, so splitting leaves an empty last element, which is
    // skipped.
    for (const QByteArray &name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        ssize_t got = -1;
        for (;;) {
            const ssize_t size = ::lgetxattr(source.constData(), name.constData(), nullptr, 0);
            // got stays -1 and errno comes from the size query; ENODATA there means the attribute
            // vanished after listing, which is skipped below.
            if (size < 0)
                break;
            value.resize(size);
            got = ::lgetxattr(source.constData(), name.constData(), value.data(), value.size());
            if (got >= 0 || errno != ERANGE)
                break;
        }
        if (got < 0) {
            if (errno == ENODATA || ignorableAttributeError(errno))
                continue;
            return errno;
        }
        if (::lsetxattr(target.constData(), name.constData(), value.constData(), size_t(got), 0) !=
                0 &&
            !ignorableAttributeError(errno))
            return errno;
    }
    return 0;
}

int writeAllAt(int fd, const char *data, ssize_t size, off_t offset)
{
    // pwrite may write less than asked; data, size and offset advance together until all is
    // written, and EINTR just retries.
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size_t(size), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        size -= n;
        offset += n;
    }
    return 0;
}

// copy_file_range is refused for this pair of files: plain reads and writes do it.
bool refusedRange(int e)
{
    return e == EXDEV || e == EINVAL || e == ENOSYS || e == EOPNOTSUPP || e == EBADF || e == EPERM;
}

// Copies bytes from..to of in to the same place in out, stopping early at the end of in.
int copyRange(int in, int out, off_t from, off_t to, bool &ranged)
{
    // Both offsets start at from, so bytes land at the same position in out; copySegments relies
    // on this to leave the gaps between segments as holes.
    off_t inOffset = from;
    off_t outOffset = from;
    std::vector<char> buffer;
    while (inOffset < to) {
        // ranged is shared by the caller across segments, so once copy_file_range is refused,
        // later segments go straight to reads.
        if (ranged) {
            const ssize_t n =
                ::copy_file_range(in, &inOffset, out, &outOffset, size_t(to - inOffset), 0);
            if (n > 0 || (n < 0 && errno == EINTR))
                continue;
            // 0 is the end of the file, or a file system that stops early: reads tell which.
            if (n < 0 && !refusedRange(errno))
                return errno;
            // After a 0 or a refused error, the rest is read with pread; a pread of 0 then marks
            // the real end of in.
            ranged = false;
            continue;
        }
        // The 256 KiB buffer is only allocated once the fallback is actually used.
        if (buffer.empty())
            buffer.resize(size_t(256) * 1024);
        const ssize_t n =
            ::pread(in, buffer.data(), size_t(qMin(off_t(buffer.size()), to - inOffset)), inOffset);
        if (n == 0)
            return 0;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (const int e = writeAllAt(out, buffer.data(), n, outOffset))
            return e;
        inOffset += n;
        outOffset += n;
    }
    return 0;
}

// Copies only the data of a file with holes, so the copy keeps them as mv does; ENOTSUP
// (nothing written) where the file system cannot tell data from holes.
int copySegments(int in, int out, off_t size, bool &ranged)
{
    // Example: a 10 MiB file with data in 0..1 MiB and 9..10 MiB: SEEK_DATA gives 0 and SEEK_HOLE
    // 1 MiB, then SEEK_DATA gives 9 MiB and SEEK_HOLE the file end; only 2 MiB are copied.
    off_t position = 0;
    while (position < size) {
        const off_t data = ::lseek(in, position, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) // only a hole is left
                break;
            // ENOTSUP only before anything was copied, so copyData can still redo the file in
            // full; a later failure is returned as is.
            return position == 0 ? ENOTSUP : errno;
        }
        const off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0)
            return errno;
        if (const int e = copyRange(in, out, data, qMin(hole, size), ranged))
            return e;
        position = hole;
    }
    // Extending out to size recreates a trailing hole, which no segment wrote.
    return ::ftruncate(out, size) == 0 ? 0 : errno;
}

int copyData(int in, int out, const struct stat &st)
{
    // A clone shares the source's extents where the file system supports it; any failure just
    // moves on to copying bytes.
    if (::ioctl(out, FICLONE, in) == 0)
        return 0;
    bool ranged = true;
    // st_blocks counts 512-byte units; fewer allocated bytes than the size means holes, e.g.
    // st_size 1048576 with st_blocks 8 (4096 bytes).
    if (off_t(st.st_blocks) * 512 < st.st_size) {
        const int e = copySegments(in, out, st.st_size, ranged);
        if (e != ENOTSUP)
            return e;
    }
    return copyRange(in, out, 0, st.st_size, ranged);
}

// Not being allowed to give the copy away is no failure: it then belongs to whoever moves it.
void keepOwner(const QByteArray &target, const struct stat &st)
{
    // First the full owner, then only the group; if both fail the copy keeps the caller's
    // ownership.
    if (::lchown(target.constData(), st.st_uid, st.st_gid) == 0)
        return;
    if (::lchown(target.constData(), uid_t(-1), st.st_gid) == 0)
        return;
}

int openSource(const QByteArray &source)
{
    // O_NOATIME keeps the source's access time as it was; only its owner (or root) may ask.
    int fd = ::open(source.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOATIME);
    if (fd < 0 && errno == EPERM)
        fd = ::open(source.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    return fd;
}

} // namespace

TreeCopy::TreeCopy(Options options)
    : m_options(options)
{
}

int TreeCopy::copy(const QByteArray &source, const QByteArray &target)
{
    struct stat st;
    if (const int e = Posix::linkStatus(source, st))
        return e;
    const bool folder = S_ISDIR(st.st_mode);
    // Files of a single-file copy fsync themselves; a folder copy skips per-file fsync and flushes
    // once with syncfs below.
    m_syncFiles = m_options.sync && !folder;
    int e = copyObject(source, target, st);
    if (e == 0 && m_options.sync && folder) {
        const int fd = ::open(target.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // syncfs flushes the whole file system holding target; if it fails the finished tree is
        // removed, so the error leaves nothing behind.
        e = fd >= 0 && ::syncfs(fd) == 0 ? 0 : errno;
        if (fd >= 0)
            ::close(fd);
        if (e)
            Posix::removeTree(target);
    }
    return e;
}

int TreeCopy::copyObject(const QByteArray &source, const QByteArray &target, const struct stat &st)
{
    if (S_ISDIR(st.st_mode))
        return copyFolder(source, target, st);
    // Device and inode identify the file, so every name of one multiply-linked file maps to the
    // same key.
    const auto key = std::make_pair(st.st_dev, st.st_ino);
    if (st.st_nlink > 1) {
        const auto found = m_linked.find(key);
        // If linking to the earlier copy fails, the file is copied in full instead.
        if (found != m_linked.end() && ::link(found->second.constData(), target.constData()) == 0)
            return 0;
    }
    int e = 0;
    if (S_ISREG(st.st_mode))
        e = copyFile(source, target, st);
    else if (S_ISLNK(st.st_mode))
        e = copyLink(source, target, st);
    else
        e = copySpecial(source, target, st);
    // Only successful copies are recorded, so a link is never made to a removed or partial target.
    if (e == 0 && st.st_nlink > 1)
        m_linked.emplace(key, target);
    return e;
}

int TreeCopy::copyFile(const QByteArray &source, const QByteArray &target, const struct stat &st)
{
    const int in = openSource(source);
    if (in < 0)
        return errno;
    // O_EXCL makes an existing target fail with EEXIST instead of being overwritten; 0600 keeps
    // the file private until its real mode is set.
    const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        const int e = errno;
        ::close(in);
        return e;
    }
    int e = copyData(in, out, st);
    // Owner first: chown clears set-user-id bits and capabilities, so mode and attributes follow.
    if (e == 0 && m_options.keepOwner)
        keepOwner(target, st);
    if (e == 0)
        e = copyExtendedAttributes(source, target);
    // Set-user-id and set-group-id bits survive only when the owner is kept; e.g. 04755 without
    // keepOwner becomes 0755.
    const mode_t mode = st.st_mode & (m_options.keepOwner ? 07777 : 01777);
    if (e == 0 && ::fchmod(out, mode) != 0 && !ignorableAttributeError(errno))
        e = errno;
    // Times are set after all writes and attribute changes, which would otherwise move them.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (e == 0 && ::futimens(out, times) != 0)
        e = errno;
    if (e == 0 && m_syncFiles && ::fsync(out) != 0)
        e = errno;
    // close() may be the first to hear of a full disk (NFS, FUSE).
    if (::close(out) != 0 && e == 0)
        e = errno;
    ::close(in);
    if (e)
        ::unlink(target.constData());
    return e;
}

int TreeCopy::copyFolder(const QByteArray &source, const QByteArray &target, const struct stat &st)
{
    // Names are read and the descriptor closed before recursing, so a deep tree does not hold one
    // open folder per level.
    const int fd = ::open(source.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    std::vector<QByteArray> names;
    int e = Posix::readNames(fd, names);
    ::close(fd);
    if (e)
        return e;
    // An existing target fails here with EEXIST; 0700 keeps the new folder writable for its
    // contents until copyAttributes sets the source's mode.
    if (::mkdir(target.constData(), 0700) != 0)
        return errno;
    for (const QByteArray &name : names) {
        const QByteArray from = Posix::join(source, name);
        struct stat child;
        e = Posix::linkStatus(from, child);
        if (e == 0)
            e = copyObject(from, Posix::join(target, name), child);
        if (e)
            break;
    }
    // After the contents, whose creation changed the folder's times.
    if (e == 0)
        e = copyAttributes(source, target, st);
    if (e)
        Posix::removeTree(target);
    return e;
}

int TreeCopy::copyLink(const QByteArray &source, const QByteArray &target, const struct stat &st)
{
    // A link's st_size is its text length; one spare byte lets a full buffer signal truncation,
    // e.g. size 11 gives 12 bytes and readlink returns 11. Sizes of 0 start at 256.
    QByteArray text(st.st_size > 0 ? st.st_size + 1 : 256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(source.constData(), text.data(), size_t(text.size()));
        if (n < 0)
            return errno;
        if (n < text.size()) {
            text.truncate(n);
            break;
        }
        // A completely filled buffer may be cut short, so it is doubled and read again.
        text.resize(text.size() * 2);
    }
    if (::symlink(text.constData(), target.constData()) != 0)
        return errno;
    const int e = copyAttributes(source, target, st);
    if (e)
        ::unlink(target.constData());
    return e;
}

int TreeCopy::copySpecial(const QByteArray &source, const QByteArray &target, const struct stat &st)
{
    // Only the type and owner read/write bits are used at creation; copyAttributes sets the real
    // mode afterwards.
    if (::mknod(target.constData(), st.st_mode & (S_IFMT | 0600), st.st_rdev) != 0)
        return errno;
    const int e = copyAttributes(source, target, st);
    if (e)
        ::unlink(target.constData());
    return e;
}

int TreeCopy::copyAttributes(const QByteArray &source, const QByteArray &target,
                             const struct stat &st)
{
    if (m_options.keepOwner)
        keepOwner(target, st);
    if (const int e = copyExtendedAttributes(source, target))
        return e;
    // chmod would follow a symbolic link to its target, so links keep their own mode.
    if (!S_ISLNK(st.st_mode) &&
        ::chmod(target.constData(), st.st_mode & (m_options.keepOwner ? 07777 : 01777)) != 0 &&
        !ignorableAttributeError(errno))
        return errno;
    const timespec times[2] = {st.st_atim, st.st_mtim};
    // AT_SYMLINK_NOFOLLOW sets a link's own times rather than its target's.
    if (::utimensat(AT_FDCWD, target.constData(), times, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    return 0;
}

} // namespace Platform
