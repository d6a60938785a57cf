#pragma once

#include "core/result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <ctime>
#include <optional>

namespace Platform {

/// What lstat/statx tells about one object; symbolic links are never followed.
struct FileStatus
{
    bool isFolder = false;
    bool isSymLink = false;
    std::uint64_t size = 0;
    std::uint32_t mode = 0; // st_mode
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t links = 0; // st_nlink
    timespec modified{};
    timespec accessed{};
    timespec changed{};
    timespec birth{};
    bool hasBirth = false; // the file system reported a birth time
};

/// The DOS attribute bits as the rest of the program counts them.
enum DosAttribute : std::uint32_t {
    DosReadOnly = 0x1,
    DosHidden = 0x2,
    DosSystem = 0x4,
    DosArchive = 0x20,
};

/// Where a file system keeps the DOS bits, learnt from the first object asked about, so that
/// the objects after it on the same file system cost one attribute read (or none).
enum class DosStore : std::uint8_t {
    Unknown, // not asked yet
    Ntfs,    // system.ntfs_attrib
    Samba,   // user.DOSATTRIB only
    None,    // neither can be held
};

/// A folder held open for the FileSystem calls whose names end in "At": they reach an entry by
/// its name from the open folder, one look-up instead of one per path component. Without a
/// descriptor (a test double, a folder that could not be opened) those calls take the path.
class OpenFolder
{
public:
    OpenFolder() = default;
    OpenFolder(const QString &path, int descriptor);
    OpenFolder(OpenFolder &&other) noexcept;
    OpenFolder &operator=(OpenFolder &&other) noexcept;
    OpenFolder(const OpenFolder &) = delete;
    OpenFolder &operator=(const OpenFolder &) = delete;
    ~OpenFolder();

    const QString &path() const { return m_path; }
    int descriptor() const { return m_descriptor; }
    /// The path of the entry name (bytes as stored) in this folder.
    QString pathOf(const QByteArray &name) const;

private:
    QString m_path;
    int m_descriptor = -1;
};

/// The file-system operations of execution and undo. Paths are UTF-16 with surrogate-escaped
/// bytes (core/filename.h). No operation ever replaces an existing object unless its name says
/// so. Failures carry errno and a message naming the path. Abstract so that tests can fail any
/// call on purpose.
class FileSystem
{
public:
    virtual ~FileSystem() = default;

    /// Status of the object itself (a link is not followed); ENOENT when absent.
    virtual Result<FileStatus> status(const QString &path) = 0;
    /// Whether an object (also a dangling link) exists at path. When that cannot be told
    /// (EACCES, EIO...) it answers true, so that nobody takes the name for free.
    virtual bool exists(const QString &path) = 0;
    /// Whether both paths name the same directory entry, also where a file system ignores case
    /// ("a.txt" and "A.TXT" on exfat) or a folder is reached through a symbolic link or a bind
    /// mount; two hard links are two entries.
    virtual bool sameObject(const QString &first, const QString &second) = 0;

    /// Renames or moves source to target; fails with EEXIST when target exists (succeeds without
    /// change when both are the same path). Across file systems it copies (keeping mode, owner,
    /// times and extended attributes) then removes the source, never leaving a partial target.
    virtual Result<void> move(const QString &source, const QString &target) = 0;
    /// Moves source over target, replacing target; only where the user chose to overwrite.
    /// Fails (EINVAL) when both are one file (rename(2) would do nothing and report success).
    virtual Result<void> moveReplacing(const QString &source, const QString &target) = 0;
    /// Renames source to a name that differs only in letter case, also on file systems that
    /// ignore case (through a unique temporary name in the same folder); EEXIST when target
    /// names another object.
    virtual Result<void> renameCaseOnly(const QString &source, const QString &target) = 0;
    /// Copies a file (or a folder, recursively; a link as a link) to target, keeping mode, times
    /// and extended attributes; never replaces anything and leaves nothing behind on failure.
    virtual Result<void> copy(const QString &source, const QString &target) = 0;
    /// Copies source over target, replacing target only once the copy is complete (a failed
    /// copy leaves target as it was); only where the user chose to overwrite. Fails (EINVAL) when
    /// both are one file.
    virtual Result<void> copyReplacing(const QString &source, const QString &target) = 0;
    /// Creates target as a hard link of source; never replaces.
    virtual Result<void> hardLink(const QString &source, const QString &target) = 0;
    /// Creates target as a symbolic link pointing to source's absolute path; never replaces.
    virtual Result<void> symbolicLink(const QString &source, const QString &target) = 0;
    /// Moves path to the user's trash (freedesktop.org Trash) on its own file system; fails
    /// rather than copying when that file system has no usable trash.
    virtual Result<void> moveToTrash(const QString &path) = 0;

    /// Creates one folder; EEXIST when something is there.
    virtual Result<void> makeFolder(const QString &path) = 0;
    /// Creates path and its missing parents; returns the folders created, outermost first (none
    /// when path is a folder already). On failure it removes what it created.
    virtual Result<QStringList> makeFolders(const QString &path) = 0;
    /// Removes a file or a symbolic link (never a folder).
    virtual Result<void> removeFile(const QString &path) = 0;
    /// Removes an empty folder.
    virtual Result<void> removeFolder(const QString &path) = 0;

    /// Writes the last-write and last-access times of the object itself (a link is not
    /// followed); a time not given is left as it is. The file system may round or clamp them.
    virtual Result<void> setTimes(const QString &path, const std::optional<timespec> &modified,
                                  const std::optional<timespec> &accessed) = 0;
    /// Writes the birth time where the file system lets it be written (NTFS mounts); fails with
    /// EOPNOTSUPP elsewhere.
    virtual Result<void> setBirthTime(const QString &path, const timespec &birth) = 0;
    /// Sets the permission bits (07777) of a file or folder; a link is refused (ELOOP).
    virtual Result<void> setMode(const QString &path, std::uint32_t mode) = 0;
    /// The DOS system and archive bits (DosAttribute) stored with the object; 0 where none
    /// are stored. A link has none.
    virtual Result<std::uint32_t> dosAttributes(const QString &path) = 0;
    /// dosAttributes of an object that is no symbolic link, for one of many objects on the
    /// file system whose store is given (Unknown: the call finds it out and sets it).
    virtual Result<std::uint32_t> dosAttributesOnStore(const QString &path, DosStore &store)
    {
        Q_UNUSED(store)
        return dosAttributes(path);
    }
    /// Stores the DOS bits of bits (system, archive; others are kept as stored), keeping the
    /// rest of an existing record; EOPNOTSUPP where the file system cannot hold them, ELOOP for
    /// a link.
    virtual Result<void> setDosAttributes(const QString &path, std::uint32_t bits) = 0;
    /// The names listed in folder's ".hidden" file, one a line; none when it is absent.
    virtual Result<QStringList> hiddenNames(const QString &folder) = 0;
    /// Replaces folder's ".hidden" list by names (the file is removed when names is empty),
    /// through a temporary file renamed into place, then puts the folder's times back. A
    /// ".hidden" that is not a plain file is refused.
    virtual Result<void> setHiddenNames(const QString &folder, const QStringList &names) = 0;
    /// Creates a new file of size bytes (sparse); EEXIST when something is there. A file whose
    /// length cannot be set is removed again.
    virtual Result<void> createFile(const QString &path, std::uint64_t size) = 0;

    /// Opens folder for the calls below (noFollow: a link as its last component is refused).
    /// When it cannot be opened the handle has no descriptor and the calls go by path, so a
    /// failure is told by the call on the entry, as without a handle.
    virtual OpenFolder openFolder(const QString &folder, bool noFollow);
    /// status of the entry name (bytes as stored) of folder.
    virtual Result<FileStatus> statusAt(const OpenFolder &folder, const QByteArray &name);
    /// setTimes of the entry name of folder.
    virtual Result<void> setTimesAt(const OpenFolder &folder, const QByteArray &name,
                                    const std::optional<timespec> &modified,
                                    const std::optional<timespec> &accessed);
    /// setMode of the entry name of folder.
    virtual Result<void> setModeAt(const OpenFolder &folder, const QByteArray &name,
                                   std::uint32_t mode);
    /// createFile of the entry name in folder.
    virtual Result<void> createFileAt(const OpenFolder &folder, const QByteArray &name,
                                      std::uint64_t size);
    /// move of the entry name of folder to newName in the same folder (a plain name, bytes as
    /// stored); never replaces. Its errors name the paths, as move's do.
    virtual Result<void> moveAt(const OpenFolder &folder, const QByteArray &name,
                                const QByteArray &newName);
};

/// The real file system of this machine.
FileSystem &realFileSystem();

} // namespace Platform
