#pragma once

#include <QByteArray>
#include <QList>

#include <map>
#include <utility>

#include <sys/stat.h>

namespace Platform {

/// Copies one object to a name that must not exist yet: a file (reflink, copy_file_range or
/// plain reads), a symbolic link as a link, a special file, or a folder with everything in it.
/// Each copy keeps permissions, nanosecond times and extended attributes (and the owner when
/// asked), and hard links inside a folder stay linked. A failed copy removes all it created.
class TreeCopy
{
public:
    struct Options
    {
        bool keepOwner = false; // as mv does; a plain copy belongs to whoever copies
        bool sync = false;      // flush the data before returning (the source is removed next)
    };

    explicit TreeCopy(Options options);

    /// Copies source to target; 0 or errno. EEXIST only when target itself exists.
    int copy(const QByteArray &source, const QByteArray &target);

private:
    int copyObject(const QByteArray &source, const QByteArray &target, const struct stat &st);
    int copyFile(const QByteArray &source, const QByteArray &target, const struct stat &st);
    int copyFolder(const QByteArray &source, const QByteArray &target, const struct stat &st);
    int copyLink(const QByteArray &source, const QByteArray &target, const struct stat &st);
    int copySpecial(const QByteArray &source, const QByteArray &target, const struct stat &st);
    int copyAttributes(const QByteArray &source, const QByteArray &target, const struct stat &st);

    Options m_options;
    std::map<std::pair<dev_t, ino_t>, QByteArray> m_linked; // copies of multiply-linked files
    bool m_syncFiles = false; // a folder is synced once at the end instead of file by file
};

} // namespace Platform
