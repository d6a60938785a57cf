#include "trash.h"

#include "posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace Platform {

namespace {

struct Place
{
    QByteArray folder; // holds files/ and info/
    QByteArray top;    // the mount's top folder; empty for the home trash
};

int mountStatus(const QByteArray &path, struct statx &sx, bool follow = false)
{
    const int flags = follow ? 0 : AT_SYMLINK_NOFOLLOW;
    return ::statx(AT_FDCWD, path.constData(), flags, STATX_INO | STATX_MNT_ID, &sx) == 0 ? 0
                                                                                          : errno;
}

// Mount ids tell bind mounts of one file system apart, which rename(2) refuses to cross.
bool sameMount(const struct statx &a, const struct statx &b)
{
    if ((a.stx_mask & STATX_MNT_ID) && (b.stx_mask & STATX_MNT_ID))
        return a.stx_mnt_id == b.stx_mnt_id;
    return a.stx_dev_major == b.stx_dev_major && a.stx_dev_minor == b.stx_dev_minor;
}

QByteArray homeTrash()
{
    QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    if (!dataHome.startsWith('/'))
        dataHome = qgetenv("HOME") + "/.local/share";
    return Posix::join(dataHome, "Trash");
}

// A trash folder must be a real folder that belongs to the user; only the home trash itself
// may be a link to one (users move it elsewhere that way).
int ownFolder(const QByteArray &path, bool follow = false)
{
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return errno;
    struct stat st;
    if (follow ? ::stat(path.constData(), &st) != 0 : ::lstat(path.constData(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    return st.st_uid == ::getuid() ? 0 : EPERM;
}

int makeLayout(const QByteArray &trash, bool home = false)
{
    if (const int e = ownFolder(trash, home))
        return e;
    if (const int e = ownFolder(trash + "/files"))
        return e;
    return ownFolder(trash + "/info");
}

int makeParents(const QByteArray &path)
{
    const QByteArray parent = Posix::parentOf(path);
    struct stat st;
    if (parent == path || ::stat(parent.constData(), &st) == 0)
        return 0;
    if (const int e = makeParents(parent))
        return e;
    return ::mkdir(parent.constData(), 0700) == 0 || errno == EEXIST ? 0 : errno;
}

Result<Place> placeFor(const QByteArray &path)
{
    struct statx object;
    if (const int e = mountStatus(path, object))
        return Error{e, {}};
    const QByteArray home = homeTrash();
    QByteArray probe = home;
    struct statx homeMount;
    while (mountStatus(probe, homeMount, true) != 0) {
        if (probe == "/")
            break;
        probe = Posix::parentOf(probe);
    }
    if (sameMount(object, homeMount)) {
        int e = makeParents(home);
        if (e == 0)
            e = makeLayout(home, true);
        if (e)
            return Error{e, {}};
        return Place{home, {}};
    }

    QByteArray top = Posix::parentOf(path);
    struct statx folder;
    if (mountStatus(top, folder) != 0 || !sameMount(object, folder))
        return Error{EBUSY, {}}; // path is a mount point
    for (;;) {
        const QByteArray up = Posix::parentOf(top);
        if (up == top || mountStatus(up, folder) != 0 || !sameMount(object, folder))
            break;
        top = up;
    }

    const QByteArray uid = QByteArray::number(::getuid());
    const QByteArray shared = Posix::join(top, ".Trash");
    struct stat st;
    // lstat: a link named .Trash is refused, as is a .Trash without the sticky bit.
    if (Posix::linkStatus(shared, st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const QByteArray mine = Posix::join(shared, uid);
        if (makeLayout(mine) == 0)
            return Place{mine, top};
    }
    const QByteArray own = Posix::join(top, ".Trash-" + uid);
    if (const int e = makeLayout(own))
        return Error{e, {}};
    return Place{own, top};
}

// Names in info/ get ".trashinfo" appended, so a trash name stays within 245 bytes; the
// extension is kept and a cut never splits a UTF-8 sequence.
QByteArray trashName(const QByteArray &name, int attempt)
{
    constexpr qsizetype limit = 255 - 10;
    if (attempt == 1 && name.size() <= limit)
        return name;
    QByteArray stem = name;
    QByteArray extension;
    const qsizetype dot = name.lastIndexOf('.');
    if (dot > 0 && name.size() - dot <= 32) {
        stem = name.left(dot);
        extension = name.mid(dot);
    }
    const QByteArray suffix = attempt == 1 ? QByteArray() : "." + QByteArray::number(attempt);
    qsizetype keep = qMin(stem.size(), limit - suffix.size() - extension.size());
    while (keep > 0 && keep < stem.size() && (uchar(stem.at(keep)) & 0xC0) == 0x80)
        --keep;
    return stem.left(keep) + suffix + extension;
}

QByteArray trashInfo(const QByteArray &originalPath)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + originalPath.toPercentEncoding("/") +
           "\nDeletionDate=" + QByteArray(date) + "\n";
}

int writeAll(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += n;
    }
    return 0;
}

} // namespace

Result<QByteArray> Trash::folderFor(const QByteArray &path)
{
    const Result<Place> place = placeFor(Posix::absolute(path));
    if (!place)
        return place.error();
    return place->folder;
}

Result<void> Trash::moveToTrash(const QByteArray &path)
{
    const QString what =
        QStringLiteral("Cannot move \"%1\" to the trash").arg(Posix::display(path));
    const QByteArray source = Posix::absolute(path);
    const Result<Place> place = placeFor(source);
    if (!place)
        return Posix::error(place.error().code, what);
    // Home trash entries keep the absolute path; entries of a mount's own trash are relative to
    // its top folder, so they stay valid wherever the medium is mounted next.
    QByteArray original = source;
    if (!place->top.isEmpty())
        original = source.mid(place->top == "/" ? 1 : place->top.size() + 1);
    const QByteArray info = trashInfo(original);
    const QByteArray name = Posix::nameOf(source);

    for (int attempt = 1; attempt < 10000; ++attempt) {
        const QByteArray trashed = trashName(name, attempt);
        // The .trashinfo comes first and exclusively: it reserves the name in files/.
        const QByteArray infoPath = place->folder + "/info/" + trashed + ".trashinfo";
        const int fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return Posix::error(errno, what);
        }
        int e = writeAll(fd, info);
        if (::close(fd) != 0 && e == 0)
            e = errno;
        if (e == 0)
            e = Posix::renameNoReplace(source, place->folder + "/files/" + trashed);
        if (e == 0)
            return {};
        ::unlink(infoPath.constData());
        if (e != EEXIST) // a stale entry without its .trashinfo: take the next name
            return Posix::error(e, what);
    }
    return Posix::error(EEXIST, what);
}

} // namespace Platform
