#pragma once

#include "core/result.h"

#include <QByteArray>

namespace Platform {

/// The user's trash as the freedesktop.org Trash rules lay it out: the home trash
/// for objects on the file system of $XDG_DATA_HOME, else `$topdir/.Trash/$uid` (when .Trash
/// is a real folder with the sticky bit) or `$topdir/.Trash-$uid` on the object's own mount.
class Trash
{
public:
    /// Moves path into the trash of its mount with a .trashinfo naming where it came from;
    /// never copies across file systems.
    static Result<void> moveToTrash(const QByteArray &path);

    /// The trash folder (holding files/ and info/) that path would go to; created if missing.
    static Result<QByteArray> folderFor(const QByteArray &path);
};

} // namespace Platform
