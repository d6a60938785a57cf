#pragma once

#include "core/result.h"

#include <QByteArray>
#include <QString>

#include <vector>

#include <sys/stat.h>

// Small wrappers around the Linux system calls that the file-system layer shares. Paths are
// bytes here; every function returns 0 or an errno value instead of setting errno.
namespace Platform::Posix {

/// The bytes of a path as the system calls take them.
QByteArray native(const QString &path);
/// The path of native bytes as the rest of the program sees it.
QString display(const QByteArray &path);
/// An Error for errno code: "<what>: <system text>".
Error error(int code, const QString &what);

/// The folder that holds path ("." for a bare name, "/" for a top-level entry).
QByteArray parentOf(const QByteArray &path);
/// The last component of path.
QByteArray nameOf(const QByteArray &path);
/// folder + "/" + name without doubling the slash.
QByteArray join(const QByteArray &folder, const QByteArray &name);
/// path itself when it is absolute, else path under the current folder (no links resolved).
QByteArray absolute(const QByteArray &path);
/// A fresh, unlikely-to-exist name for a hidden temporary object in folder, ending in hint
/// (cut to fit a name's 255 bytes) when one is given; creating it must still be exclusive.
QByteArray temporaryName(const QByteArray &folder, const QByteArray &hint = {});

/// lstat; 0 or errno.
int linkStatus(const QByteArray &path, struct stat &st);
/// Renames source to target, never replacing target: renameat2 RENAME_NOREPLACE; where the file
/// system refuses the flag, link+unlink for non-folders; where that is refused too, a check that
/// target is absent followed by rename(2) (a small race, the only one). 0 or errno (EEXIST).
int renameNoReplace(const QByteArray &source, const QByteArray &target);
/// fsync of a folder, so that entries created or removed in it survive a power cut.
int syncFolder(const QByteArray &folder);
/// Whether the kernel would let us remove path from its folder: the file system is writable,
/// the folder grants write access and neither it nor path is immutable or append-only.
int checkRemovable(const QByteArray &path);
/// checkRemovable for path and, for a folder, for everything in it, so that a move across
/// file systems fails before copying rather than half-way through removing the source.
int checkRemovableTree(const QByteArray &path);
/// Reads the entry names of the open folder folderFd, without "." and ".."; folderFd stays
/// open. 0 or errno.
int readNames(int folderFd, std::vector<QByteArray> &names);
/// Removes path and, for a folder, everything in it without following symbolic links. Sets
/// removedAny once something was removed. 0 or errno.
int removeTree(const QByteArray &path, bool *removedAny = nullptr);
/// The resident memory of this process in bytes; 0 when it cannot be read.
qint64 residentBytes();

} // namespace Platform::Posix
