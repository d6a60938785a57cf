#pragma once

// Small fixtures for the file-system tests: files made and read byte-exact, a readable
// description of what a path holds, mounts that always go away again.

#include "core/filename.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

namespace Fixture {

inline QByteArray bytes(const QString &path)
{
    return FileName::encode(path);
}

inline bool writeFile(const QString &path, const QByteArray &content, mode_t mode = 0644)
{
    const int fd = ::open(bytes(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    ::close(fd);
    ::chmod(bytes(path).constData(), mode); // past the umask; exfat refuses, which is fine
    return ok;
}

inline QByteArray readFile(const QString &path)
{
    QByteArray content;
    const int fd = ::open(bytes(path).constData(), O_RDONLY);
    if (fd < 0)
        return "<missing>";
    char buffer[65536];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, n);
    ::close(fd);
    return content;
}

inline struct stat linkStatus(const QString &path)
{
    struct stat st
    {
    };
    ::lstat(bytes(path).constData(), &st);
    return st;
}

/// The names in a folder (hidden ones too), sorted, byte-exact.
inline QStringList entries(const QString &folder)
{
    QStringList names;
    if (DIR *dir = ::opendir(bytes(folder).constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names.append(FileName::decode(name));
        }
        ::closedir(dir);
    }
    names.sort();
    return names;
}

/// What is at path, as a short text a comparison shows readably.
inline QString describe(const QString &path)
{
    const struct stat st = linkStatus(path);
    if (st.st_mode == 0)
        return QStringLiteral("absent");
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        const ssize_t n = ::readlink(bytes(path).constData(), target, sizeof target);
        return QStringLiteral("link:") + FileName::decode(target, n > 0 ? n : 0);
    }
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("folder:") + entries(path).join(QLatin1Char(','));
    return QStringLiteral("file:") + QString::fromLatin1(readFile(path));
}

inline QString extendedAttributes(const QString &path)
{
    char names[4096];
    const ssize_t size = ::llistxattr(bytes(path).constData(), names, sizeof names);
    QStringList result;
    for (ssize_t i = 0; i < size; i += ssize_t(std::strlen(names + i)) + 1) {
        if (std::strncmp(names + i, "user.", 5) != 0)
            continue;
        char value[4096];
        const ssize_t n = ::lgetxattr(bytes(path).constData(), names + i, value, sizeof value);
        result.append(QString::fromLatin1(names + i) + QLatin1Char('=') +
                      QString::fromLatin1(value, n > 0 ? n : 0));
    }
    result.sort();
    return result.join(QLatin1Char(';'));
}

/// Every object under root (root itself first) with type, mode, owner, nanosecond times,
/// user extended attributes, content digest, link target and hard-link partners; two trees
/// with equal snapshots are equal copies.
inline QStringList snapshot(const QString &root, bool withTimes = true)
{
    QStringList lines;
    std::map<ino_t, QString> seen;
    std::function<void(const QString &, const QString &)> walk = [&](const QString &path,
                                                                     const QString &relative) {
        const struct stat st = linkStatus(path);
        QString line = relative + QStringLiteral(" mode=%1 owner=%2:%3 size=%4")
                                      .arg(st.st_mode, 0, 8)
                                      .arg(st.st_uid)
                                      .arg(st.st_gid)
                                      .arg(S_ISDIR(st.st_mode) ? 0 : st.st_size);
        if (withTimes && !S_ISLNK(st.st_mode))
            line += QStringLiteral(" atime=%1.%2 mtime=%3.%4")
                        .arg(st.st_atim.tv_sec)
                        .arg(st.st_atim.tv_nsec, 9, 10, QLatin1Char('0'))
                        .arg(st.st_mtim.tv_sec)
                        .arg(st.st_mtim.tv_nsec, 9, 10, QLatin1Char('0'));
        if (withTimes && S_ISLNK(st.st_mode))
            line += QStringLiteral(" mtime=%1.%2")
                        .arg(st.st_mtim.tv_sec)
                        .arg(st.st_mtim.tv_nsec, 9, 10, QLatin1Char('0'));
        line += QStringLiteral(" xattr=") + extendedAttributes(path);
        if (!S_ISDIR(st.st_mode) && st.st_nlink > 1) {
            const auto found = seen.find(st.st_ino);
            if (found != seen.end())
                line += QStringLiteral(" same-as=") + found->second;
            else
                seen.emplace(st.st_ino, relative);
        }
        if (S_ISREG(st.st_mode))
            line += QStringLiteral(" sha=") +
                    QString::fromLatin1(
                        QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha1)
                            .toHex()
                            .left(12));
        if (S_ISLNK(st.st_mode))
            line += QStringLiteral(" ") + describe(path);
        lines.append(line);
        if (S_ISDIR(st.st_mode)) {
            for (const QString &name : entries(path))
                walk(path + QLatin1Char('/') + name, relative + QLatin1Char('/') + name);
        }
    };
    walk(root, QStringLiteral("."));
    return lines;
}

/// Content that differs from byte to byte, so a misplaced block shows.
inline QByteArray pattern(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char((i * 7 + i / 4096) & 0xFF);
    return data;
}

/// Gives path an extended attribute, a foreign owner if asked, an access time in the future
/// (so reading it does not update it) and a modification time with nanoseconds.
inline void stamp(const QString &path, bool foreignOwner)
{
    const QByteArray native = bytes(path);
    const struct stat st = linkStatus(path);
    if (!S_ISLNK(st.st_mode)) {
        const QByteArray origin = native.mid(native.lastIndexOf('/') + 1);
        ::lsetxattr(native.constData(), "user.origin", origin.constData(), size_t(origin.size()),
                    0);
    }
    if (foreignOwner)
        ::lchown(native.constData(), 1234, 5678);
    const timespec times[2] = {{::time(nullptr) + 2 * 86400, 123456789}, {1600000000, 987654321}};
    ::utimensat(AT_FDCWD, native.constData(), times, AT_SYMLINK_NOFOLLOW);
}

/// A file, or a folder holding a file, a subfolder, a hard link, a relative symbolic link and
/// a FIFO, each with its own mode, times and attributes.
inline bool makeSample(const QString &root, bool folder, bool foreignOwner = false)
{
    if (!folder) {
        if (!writeFile(root, pattern(300000), 0640))
            return false;
        stamp(root, foreignOwner);
        return true;
    }
    const QByteArray r = bytes(root);
    if (::mkdir(r.constData(), 0750) != 0 || ::mkdir((r + "/sub").constData(), 0700) != 0)
        return false;
    if (!writeFile(root + "/photo.jpg", pattern(300000), 0604) ||
        !writeFile(root + "/sub/deep.txt", "deep", 0600))
        return false;
    if (::link((r + "/photo.jpg").constData(), (r + "/sub/hard.jpg").constData()) != 0 ||
        ::symlink("../photo.jpg", (r + "/sub/link").constData()) != 0 ||
        ::mkfifo((r + "/pipe").constData(), 0620) != 0)
        return false;
    for (const char *each : {"/photo.jpg", "/sub/deep.txt", "/sub/link", "/pipe", "/sub", ""})
        stamp(root + QLatin1String(each), foreignOwner);
    return true;
}

/// A temporary folder removed byte-exact when it goes (QTemporaryDir cannot remove names
/// that are not UTF-8), never crossing into a mount left inside it.
class TemporaryFolder
{
public:
    TemporaryFolder() { m_dir.setAutoRemove(false); }
    explicit TemporaryFolder(const QString &pattern)
        : m_dir(pattern)
    {
        m_dir.setAutoRemove(false);
    }
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;
    ~TemporaryFolder()
    {
        if (!m_dir.isValid())
            return;
        const auto remove = [](const char *path, const struct stat *, int, FTW *) {
            ::remove(path);
            return 0;
        };
        ::nftw(bytes(m_dir.path()).constData(), remove, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
    }
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

/// Runs a program; empty when it succeeded, else what it said.
inline QString run(const QString &program, const QStringList &arguments,
                   QByteArray *output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return program + QStringLiteral(": ") + process.errorString();
    }
    const QByteArray said = process.readAll();
    if (output)
        *output = said.trimmed();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + QStringLiteral(": ") +
               QString::fromLocal8Bit(said.trimmed().split('\n').value(0));
    return {};
}

/// A file system mounted for one test; unmounted (and its loop device freed) when it goes.
class Mount
{
public:
    Mount() = default;
    Mount(const Mount &) = delete;
    Mount &operator=(const Mount &) = delete;
    ~Mount() { release(); }

    /// Mounts a tmpfs with options at point; empty or why it could not.
    QString tmpfs(const QString &point, const QByteArray &options)
    {
        if (const QString refused = prepare(point); !refused.isEmpty())
            return refused;
        if (::mount("tmpfs", bytes(point).constData(), "tmpfs", 0, options.constData()) != 0)
            return QStringLiteral("mounting a tmpfs was refused: ") + qt_error_string(errno);
        m_point = point;
        return {};
    }

    /// Binds folder at point, read-only if asked.
    QString bind(const QString &folder, const QString &point, bool readOnly)
    {
        if (const QString refused = prepare(point); !refused.isEmpty())
            return refused;
        if (::mount(bytes(folder).constData(), bytes(point).constData(), nullptr, MS_BIND,
                    nullptr) != 0)
            return QStringLiteral("a bind mount was refused: ") + qt_error_string(errno);
        m_point = point;
        if (readOnly && ::mount(nullptr, bytes(point).constData(), nullptr,
                                MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            return QStringLiteral("a read-only remount was refused: ") + qt_error_string(errno);
        return {};
    }

    /// Shows folder at point through bindfs, a FUSE file system without RENAME_NOREPLACE.
    QString bindfs(const QString &folder, const QString &point)
    {
        if (const QString refused = prepare(point); !refused.isEmpty())
            return refused;
        if (QString failed = run(QStringLiteral("bindfs"), {folder, point}); !failed.isEmpty())
            return failed;
        m_point = point;
        return {};
    }

    /// Makes a file system of kibibytes in an image beside point (mkfs.<type> with options)
    /// and mounts it at point through a loop device; fuse: with exfat-fuse.
    QString image(const QString &point, const QString &type, const QStringList &mkfsOptions,
                  int kibibytes, bool fuse = false)
    {
        if (const QString refused = prepare(point); !refused.isEmpty())
            return refused;
        const QString image = point + QStringLiteral(".img");
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(kibibytes) << 10))
            return QStringLiteral("cannot make the image ") + image;
        file.close();
        if (QString failed = run(QStringLiteral("mkfs.") + type, mkfsOptions + QStringList{image});
            !failed.isEmpty())
            return failed;
        QByteArray device;
        if (QString failed = run(QStringLiteral("losetup"),
                                 {QStringLiteral("-f"), QStringLiteral("--show"), image}, &device);
            !failed.isEmpty())
            return QStringLiteral("no loop device: ") + failed;
        m_loop = QString::fromLatin1(device);
        const QString failed =
            fuse ? run(QStringLiteral("mount.exfat-fuse"), {m_loop, point})
                 : run(QStringLiteral("mount"), {QStringLiteral("-t"), type, m_loop, point});
        if (!failed.isEmpty())
            return failed;
        m_point = point;
        m_type = type;
        return {};
    }

    /// Unmounts an image and mounts it again, as after a reboot.
    QString mountAgain()
    {
        if (::umount2(bytes(m_point).constData(), 0) != 0)
            return QStringLiteral("cannot unmount: ") + qt_error_string(errno);
        const QString point = m_point;
        m_point.clear();
        if (QString failed =
                run(QStringLiteral("mount"), {QStringLiteral("-t"), m_type, m_loop, point});
            !failed.isEmpty())
            return failed;
        m_point = point;
        return {};
    }

    void release()
    {
        if (!m_point.isEmpty() && ::umount2(bytes(m_point).constData(), 0) != 0)
            ::umount2(bytes(m_point).constData(), MNT_DETACH);
        m_point.clear();
        if (!m_loop.isEmpty())
            run(QStringLiteral("losetup"), {QStringLiteral("-d"), m_loop});
        m_loop.clear();
    }

private:
    static QString prepare(const QString &point)
    {
        if (::geteuid() != 0)
            return QStringLiteral("mounting needs root");
        if (!QDir().mkpath(point))
            return QStringLiteral("cannot make the mount point ") + point;
        return {};
    }

    QString m_point;
    QString m_loop;
    QString m_type;
};

/// Sets inode flags (FS_IMMUTABLE_FL...) on path and clears them again when it goes.
class InodeFlags
{
public:
    InodeFlags(const QString &path, int flags)
        : m_path(bytes(path))
    {
        m_set = change(flags);
    }
    ~InodeFlags()
    {
        if (m_set)
            change(0);
    }
    bool isSet() const { return m_set; }

private:
    bool change(int flags)
    {
        const int fd = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK);
        if (fd < 0)
            return false;
        int current = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &current) == 0;
        current = flags ? current | flags : current & ~(FS_IMMUTABLE_FL | FS_APPEND_FL);
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &current) == 0;
        ::close(fd);
        return ok;
    }

    QByteArray m_path;
    bool m_set = false;
};

} // namespace Fixture
