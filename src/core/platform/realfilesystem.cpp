#include "realfilesystem.h"

#include "posix.h"
#include "trash.h"
#include "treecopy.h"

#include <QList>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace Platform {

using Posix::native;

namespace {

QString quoted(const QString &path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

Error failure(int code, const QString &text, const QString &first, const QString &second = {})
{
    // One pass, so that a "%1" inside a name stays as it is.
    if (text.contains(QLatin1String("%2")))
        return Posix::error(code, text.arg(quoted(first), quoted(second)));
    return Posix::error(code, text.arg(quoted(first)));
}

Error sameFile(const QString &text, const QString &first, const QString &second)
{
    return Error{EINVAL, text.arg(quoted(first), quoted(second)) +
                             QStringLiteral(": they are the same file")};
}

const QString moveText = QStringLiteral("Cannot move %1 to %2");

bool inside(const QByteArray &path, const QByteArray &folder)
{
    return path.startsWith(folder.endsWith('/') ? folder : folder + '/');
}

// Copies from under a fresh temporary name beside to and then puts the copy in place (over to
// when replacing, else never over anything), so that no partial object ever shows under to's
// name. 0 or errno; the temporary copy is gone on failure.
int copyThenPlace(TreeCopy &copier, const QByteArray &from, const QByteArray &to, bool replacing)
{
    QByteArray temporary;
    int e = EEXIST;
    for (int attempt = 0; attempt < 16 && e == EEXIST; ++attempt) {
        temporary = Posix::temporaryName(Posix::parentOf(to));
        e = copier.copy(from, temporary);
    }
    if (e)
        return e;
    if (replacing)
        e = ::rename(temporary.constData(), to.constData()) == 0 ? 0 : errno;
    else
        e = Posix::renameNoReplace(temporary, to);
    if (e)
        Posix::removeTree(temporary);
    return e;
}

// Copies source to a temporary name beside target, flushes it, puts it in place and only
// then removes the source: at no moment is a partial object visible under target's name.
Result<void> moveAcross(const QString &sourcePath, const QString &targetPath, bool replacing)
{
    const QString text = replacing ? QStringLiteral("Cannot move %1 over %2") : moveText;
    const QByteArray source = native(sourcePath);
    const QByteArray target = native(targetPath);
    struct stat st;
    if (const int e = Posix::linkStatus(source, st))
        return failure(e, text, sourcePath, targetPath);
    struct stat existing;
    const bool targetExists = Posix::linkStatus(target, existing) == 0;
    if (!replacing && targetExists)
        return failure(EEXIST, text, sourcePath, targetPath);
    // The same file seen through two mounts (a bind mount): replacing it with its copy and
    // then removing the source would delete the only copy.
    if (targetExists && existing.st_dev == st.st_dev && existing.st_ino == st.st_ino)
        return failure(EINVAL, text, sourcePath, targetPath);
    if (inside(Posix::absolute(target), Posix::absolute(source)))
        return failure(EINVAL, text, sourcePath, targetPath);
    // Checked first: a source that cannot be removed would leave two copies behind.
    if (const int e = Posix::checkRemovableTree(source))
        return failure(e, text, sourcePath, targetPath);

    TreeCopy copier({/*keepOwner=*/true, /*sync=*/true});
    int e = copyThenPlace(copier, source, target, replacing);
    if (e)
        return failure(e, text, sourcePath, targetPath);
    Posix::syncFolder(Posix::parentOf(target));

    bool removedAny = false;
    if (S_ISDIR(st.st_mode))
        e = Posix::removeTree(source, &removedAny);
    else if (::unlink(source.constData()) != 0)
        e = errno;
    if (e == 0) {
        Posix::syncFolder(Posix::parentOf(source));
        return {};
    }
    if (!removedAny && !replacing) {
        // Nothing of the source is gone yet: undo the copy, so the item simply failed.
        Posix::removeTree(target);
        return failure(e, text, sourcePath, targetPath);
    }
    return failure(e, QStringLiteral("Copied %1 to %2 but could not remove all of the source"),
                   sourcePath, targetPath);
}

// The name under which a listing holds the entry that name reaches: name itself, else the one
// entry equal to it ignoring case; empty when that is unclear.
QByteArray listedName(const QList<QByteArray> &listing, const QByteArray &name)
{
    if (listing.contains(name))
        return name;
    const QString wanted = Posix::display(name);
    QByteArray found;
    for (const QByteArray &entry : listing) {
        if (QString::compare(Posix::display(entry), wanted, Qt::CaseInsensitive) != 0)
            continue;
        if (!found.isEmpty())
            return {};
        found = entry;
    }
    return found;
}

bool listFolder(const QByteArray &folder, QList<QByteArray> &names)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return false;
    errno = 0;
    while (const dirent *entry = ::readdir(dir))
        names.append(QByteArray(entry->d_name));
    const bool ok = errno == 0;
    ::closedir(dir);
    return ok;
}

// A path's folders are reached following symbolic links, and a folder has one inode wherever
// it is mounted.
bool sameFolder(const QByteArray &first, const QByteArray &second)
{
    struct stat a;
    struct stat b;
    if (::stat(first.constData(), &a) != 0 || ::stat(second.constData(), &b) != 0)
        return false;
    return S_ISDIR(a.st_mode) && S_ISDIR(b.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool oneFile(const QByteArray &first, const QByteArray &second)
{
    struct stat a;
    struct stat b;
    return Posix::linkStatus(first, a) == 0 && Posix::linkStatus(second, b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Device and inode alone cannot decide it: FUSE file systems that ignore case give "a" and
// "A" different inodes, and two hard links share one. The folder listing tells.
bool sameEntry(const QByteArray &first, const QByteArray &second)
{
    struct stat a;
    struct stat b;
    if (Posix::linkStatus(first, a) != 0 || Posix::linkStatus(second, b) != 0)
        return false;
    if (first == second)
        return true;
    if (a.st_dev != b.st_dev)
        return false;
    // Folders have no hard links: one inode is one folder (however the path spells it).
    if (S_ISDIR(a.st_mode) && a.st_ino == b.st_ino)
        return true;
    const QByteArray folder = Posix::parentOf(first);
    const QByteArray otherFolder = Posix::parentOf(second);
    if (folder != otherFolder && !sameFolder(folder, otherFolder) &&
        !sameEntry(folder, otherFolder))
        return false;
    QList<QByteArray> listing;
    if (!listFolder(folder, listing))
        return a.st_ino == b.st_ino;
    const QByteArray nameA = listedName(listing, Posix::nameOf(first));
    const QByteArray nameB = listedName(listing, Posix::nameOf(second));
    if (nameA.isEmpty() || nameB.isEmpty())
        return a.st_ino == b.st_ino;
    return nameA == nameB;
}

timespec toTimespec(const statx_timestamp &t)
{
    timespec result{};
    result.tv_sec = t.tv_sec;
    result.tv_nsec = t.tv_nsec;
    return result;
}

} // namespace

bool RealFileSystem::statusOf(int folder, const char *name, FileStatus &result)
{
    struct statx sx;
    if (::statx(folder, name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return false;
    result = FileStatus();
    result.isFolder = S_ISDIR(sx.stx_mode);
    result.isSymLink = S_ISLNK(sx.stx_mode);
    result.size = sx.stx_size;
    result.mode = sx.stx_mode;
    result.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    result.inode = sx.stx_ino;
    result.links = sx.stx_nlink;
    result.modified = toTimespec(sx.stx_mtime);
    result.accessed = toTimespec(sx.stx_atime);
    result.changed = toTimespec(sx.stx_ctime);
    result.hasBirth = sx.stx_mask & STATX_BTIME;
    if (result.hasBirth)
        result.birth = toTimespec(sx.stx_btime);
    return true;
}

Result<FileStatus> RealFileSystem::status(const QString &path)
{
    FileStatus result;
    if (!statusOf(AT_FDCWD, native(path).constData(), result))
        return failure(errno, QStringLiteral("Cannot read %1"), path);
    return result;
}

bool RealFileSystem::exists(const QString &path)
{
    struct stat st;
    const int e = Posix::linkStatus(native(path), st);
    return e != ENOENT && e != ENOTDIR && e != ENAMETOOLONG;
}

bool RealFileSystem::sameObject(const QString &first, const QString &second)
{
    return sameEntry(native(first), native(second));
}

Result<void> RealFileSystem::move(const QString &source, const QString &target)
{
    const QByteArray from = native(source);
    const QByteArray to = native(target);
    if (from == to) {
        struct stat st;
        if (const int e = Posix::linkStatus(from, st))
            return failure(e, moveText, source, target);
        return {};
    }
    const int e = Posix::renameNoReplace(from, to);
    if (e == 0)
        return {};
    if (e == EXDEV)
        return moveAcross(source, target, false);
    return failure(e, moveText, source, target);
}

Result<void> RealFileSystem::moveAt(const OpenFolder &folder, const QByteArray &name,
                                    const QByteArray &newName)
{
    // One name looked up from the open folder instead of every component of two paths.
    if (folder.descriptor() >= 0 && name != newName) {
        const int fd = folder.descriptor();
        if (::renameat2(fd, name.constData(), fd, newName.constData(), RENAME_NOREPLACE) == 0)
            return {};
        const int e = errno;
        // A file system that refuses the flag takes the path way, which knows the fallbacks.
        if (e != EINVAL && e != ENOSYS && e != EXDEV)
            return failure(e, moveText, folder.pathOf(name), folder.pathOf(newName));
    }
    return move(folder.pathOf(name), folder.pathOf(newName));
}

Result<void> RealFileSystem::moveReplacing(const QString &source, const QString &target)
{
    if (oneFile(native(source), native(target)))
        return sameFile(QStringLiteral("Cannot move %1 over %2"), source, target);
    if (::rename(native(source).constData(), native(target).constData()) == 0)
        return {};
    if (errno == EXDEV)
        return moveAcross(source, target, true);
    return failure(errno, QStringLiteral("Cannot move %1 over %2"), source, target);
}

Result<void> RealFileSystem::renameCaseOnly(const QString &source, const QString &target)
{
    const QString text = QStringLiteral("Cannot rename %1 to %2");
    const QByteArray from = native(source);
    const QByteArray to = native(target);
    struct stat st;
    if (const int e = Posix::linkStatus(from, st))
        return failure(e, text, source, target);
    if (from == to)
        return {};
    if (exists(target) && !sameObject(source, target))
        return failure(EEXIST, text, source, target);
    QByteArray temporary;
    int e = EEXIST;
    for (int attempt = 0; attempt < 16 && e == EEXIST; ++attempt) {
        // Named after the object, so that one left here by a crash is easy to tell.
        temporary = Posix::temporaryName(Posix::parentOf(from), Posix::nameOf(to));
        e = Posix::renameNoReplace(from, temporary);
    }
    if (e)
        return failure(e, text, source, target);
    e = Posix::renameNoReplace(temporary, to);
    if (e == 0)
        return {};
    if (Posix::renameNoReplace(temporary, from) != 0) {
        return Posix::error(
            e, text.arg(quoted(source), quoted(target)) +
                   QStringLiteral(" (it is now named %1)").arg(quoted(Posix::display(temporary))));
    }
    return failure(e, text, source, target);
}

namespace {

// A copy cut short by a full disk or a crash never shows under target's name (copyThenPlace).
Result<void> copyInto(const QString &source, const QString &target, bool replacing)
{
    const QString text = replacing ? QStringLiteral("Cannot copy %1 over %2")
                                   : QStringLiteral("Cannot copy %1 to %2");
    const QByteArray from = native(source);
    const QByteArray to = native(target);
    struct stat st;
    if (!replacing && Posix::linkStatus(to, st) == 0)
        return failure(EEXIST, text, source, target);
    if (inside(Posix::absolute(to), Posix::absolute(from)))
        return failure(EINVAL, text, source, target);
    if (replacing && (from == to || oneFile(from, to)))
        return sameFile(text, source, target);
    TreeCopy copier({/*keepOwner=*/false, /*sync=*/false});
    if (const int e = copyThenPlace(copier, from, to, replacing))
        return failure(e, text, source, target);
    return {};
}

} // namespace

Result<void> RealFileSystem::copy(const QString &source, const QString &target)
{
    return copyInto(source, target, false);
}

Result<void> RealFileSystem::copyReplacing(const QString &source, const QString &target)
{
    return copyInto(source, target, true);
}

Result<void> RealFileSystem::hardLink(const QString &source, const QString &target)
{
    if (::linkat(AT_FDCWD, native(source).constData(), AT_FDCWD, native(target).constData(), 0) !=
        0)
        return failure(errno, QStringLiteral("Cannot create the hard link %2 to %1"), source,
                       target);
    return {};
}

Result<void> RealFileSystem::symbolicLink(const QString &source, const QString &target)
{
    const QByteArray pointee = Posix::absolute(native(source));
    if (::symlink(pointee.constData(), native(target).constData()) != 0)
        return failure(errno, QStringLiteral("Cannot create the symbolic link %2 to %1"), source,
                       target);
    return {};
}

Result<void> RealFileSystem::moveToTrash(const QString &path)
{
    return Trash::moveToTrash(native(path));
}

Result<void> RealFileSystem::makeFolder(const QString &path)
{
    if (::mkdir(native(path).constData(), 0777) != 0)
        return failure(errno, QStringLiteral("Cannot create the folder %1"), path);
    return {};
}

Result<QStringList> RealFileSystem::makeFolders(const QString &path)
{
    const QString text = QStringLiteral("Cannot create the folder %1");
    QList<QByteArray> missing;
    QByteArray folder = native(path);
    while (folder.size() > 1 && folder.endsWith('/'))
        folder.chop(1);
    for (;;) {
        struct stat st;
        if (::stat(folder.constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return failure(ENOTDIR, text, Posix::display(folder));
            break;
        }
        if (errno != ENOENT)
            return failure(errno, text, Posix::display(folder));
        missing.prepend(folder);
        const QByteArray up = Posix::parentOf(folder);
        if (up == folder)
            break;
        folder = up;
    }
    QStringList created;
    QList<QByteArray> ours;
    for (const QByteArray &each : std::as_const(missing)) {
        if (::mkdir(each.constData(), 0777) == 0) {
            ours.append(each);
            created.append(Posix::display(each));
            continue;
        }
        const int e = errno;
        struct stat st;
        if (e == EEXIST && ::stat(each.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            continue; // made by someone else meanwhile
        for (qsizetype i = ours.size() - 1; i >= 0; --i)
            ::rmdir(ours.at(i).constData());
        return failure(e, text, Posix::display(each));
    }
    return created;
}

Result<void> RealFileSystem::removeFile(const QString &path)
{
    const QString text = QStringLiteral("Cannot remove %1");
    const QByteArray file = native(path);
    struct stat st;
    if (const int e = Posix::linkStatus(file, st))
        return failure(e, text, path);
    if (S_ISDIR(st.st_mode))
        return failure(EISDIR, text, path);
    if (::unlink(file.constData()) != 0)
        return failure(errno, text, path);
    return {};
}

Result<void> RealFileSystem::removeFolder(const QString &path)
{
    if (::rmdir(native(path).constData()) != 0)
        return failure(errno, QStringLiteral("Cannot remove the folder %1"), path);
    return {};
}

FileSystem &realFileSystem()
{
    static RealFileSystem fileSystem;
    return fileSystem;
}

} // namespace Platform
