/*
 * Declares the FileSystem implementation that acts on this machine's real files. It covers
 * path-based status, move, copy, link and trash calls, folder creation and removal, times,
 * permissions and DOS-style attributes. A further set of calls works on a name inside an
 * OpenFolder handle. When that handle holds no descriptor, statusAt, setTimesAt, setModeAt and
 * createFileAt hand the work to the FileSystem base versions.
 */
#pragma once

#include "filesystem.h"

namespace Platform {

/// The file system of this machine through Linux system calls (see docs/platform.md, "File
/// operations").
class RealFileSystem : public FileSystem
{
public:
    Result<FileStatus> status(const QString &path) override;
    bool exists(const QString &path) override;
    bool sameObject(const QString &first, const QString &second) override;

    Result<void> move(const QString &source, const QString &target) override;
    Result<void> moveReplacing(const QString &source, const QString &target) override;
    Result<void> renameCaseOnly(const QString &source, const QString &target) override;
    Result<void> copy(const QString &source, const QString &target) override;
    Result<void> copyReplacing(const QString &source, const QString &target) override;
    Result<void> hardLink(const QString &source, const QString &target) override;
    Result<void> symbolicLink(const QString &source, const QString &target) override;
    Result<void> moveToTrash(const QString &path) override;

    Result<void> makeFolder(const QString &path) override;
    Result<QStringList> makeFolders(const QString &path) override;
    Result<void> removeFile(const QString &path) override;
    Result<void> removeFolder(const QString &path) override;

    // A nullopt time is left as it is, and both times are set on a symbolic link itself rather
    // than on its target.
    Result<void> setTimes(const QString &path, const std::optional<timespec> &modified,
                          const std::optional<timespec> &accessed) override;
    // Works only where the NTFS creation-time attribute already exists; elsewhere it fails with
    // EOPNOTSUPP.
    Result<void> setBirthTime(const QString &path, const timespec &birth) override;
    Result<void> setMode(const QString &path, std::uint32_t mode) override;
    Result<std::uint32_t> dosAttributes(const QString &path) override;
    // store is read and written: starting from Unknown, the first call settles it to Ntfs, Samba
    // or None, and later calls with that value skip the stores ruled out, None returning 0 at
    // once.
    Result<std::uint32_t> dosAttributesOnStore(const QString &path, DosStore &store) override;
    // Replaces only the system and archive bits and keeps the rest of the stored word; a symbolic
    // link is refused with ELOOP.
    Result<void> setDosAttributes(const QString &path, std::uint32_t bits) override;
    // Reads the folder's .hidden file, one name per line; a missing or non-regular file gives an
    // empty list.
    Result<QStringList> hiddenNames(const QString &folder) override;
    Result<void> setHiddenNames(const QString &folder, const QStringList &names) override;
    // Fails if the name already exists; on any failure after the file was created, it is removed
    // again.
    Result<void> createFile(const QString &path, std::uint64_t size) override;

    // The returned handle holds a negative descriptor when the open fails; noFollow refuses a
    // symbolic link as the folder itself.
    OpenFolder openFolder(const QString &folder, bool noFollow) override;
    Result<FileStatus> statusAt(const OpenFolder &folder, const QByteArray &name) override;
    Result<void> setTimesAt(const OpenFolder &folder, const QByteArray &name,
                            const std::optional<timespec> &modified,
                            const std::optional<timespec> &accessed) override;
    Result<void> setModeAt(const OpenFolder &folder, const QByteArray &name,
                           std::uint32_t mode) override;
    Result<void> createFileAt(const OpenFolder &folder, const QByteArray &name,
                              std::uint64_t size) override;
    Result<void> moveAt(const OpenFolder &folder, const QByteArray &name,
                        const QByteArray &newName) override;

private:
    /// One object's status through statx; false with errno set when it cannot be read.
    static bool statusOf(int folder, const char *name, FileStatus &result);
};

} // namespace Platform
