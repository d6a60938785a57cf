// OpenFolder, and the calls on an open folder's entries for file systems that only have paths
// (test doubles): they take the entry's full path, so their faults and journals stay the same.
#include "filesystem.h"

#include "core/filename.h"

#include <unistd.h>

#include <utility>

namespace Platform {

OpenFolder::OpenFolder(const QString &path, int descriptor)
    : m_path(path)
    , m_descriptor(descriptor)
{
}

// Ownership of the descriptor passes to the new object, and the source is left holding -1, so its
// destructor closes nothing.
OpenFolder::OpenFolder(OpenFolder &&other) noexcept
    : m_path(std::move(other.m_path))
    , m_descriptor(std::exchange(other.m_descriptor, -1))
{
}

OpenFolder &OpenFolder::operator=(OpenFolder &&other) noexcept
{
    // Without this check, a self-move would close the descriptor and then keep its number as if it
    // were still open.
    if (this != &other) {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_path = std::move(other.m_path);
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

OpenFolder::~OpenFolder()
{
    // A value of -1 means there is no descriptor, and openFolder here always gives -1.
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

QString OpenFolder::pathOf(const QByteArray &name) const
{
    const QString decoded = FileName::decode(name);
    // The name is decoded from bytes and joined with exactly one slash, so "/a/" with "b" and "/a"
    // with "b" both give "/a/b".
    return m_path.endsWith(QLatin1Char('/')) ? m_path + decoded
                                             : m_path + QLatin1Char('/') + decoded;
}

OpenFolder FileSystem::openFolder(const QString &folder, bool noFollow)
{
    // noFollow has no effect here, because the folder is only a path and every *At call below goes
    // through pathOf.
    Q_UNUSED(noFollow)
    return OpenFolder(folder, -1);
}

Result<FileStatus> FileSystem::statusAt(const OpenFolder &folder, const QByteArray &name)
{
    return status(folder.pathOf(name));
}

Result<void> FileSystem::setTimesAt(const OpenFolder &folder, const QByteArray &name,
                                    const std::optional<timespec> &modified,
                                    const std::optional<timespec> &accessed)
{
    return setTimes(folder.pathOf(name), modified, accessed);
}

Result<void> FileSystem::setModeAt(const OpenFolder &folder, const QByteArray &name,
                                   std::uint32_t mode)
{
    return setMode(folder.pathOf(name), mode);
}

Result<void> FileSystem::createFileAt(const OpenFolder &folder, const QByteArray &name,
                                      std::uint64_t size)
{
    return createFile(folder.pathOf(name), size);
}

Result<void> FileSystem::moveAt(const OpenFolder &folder, const QByteArray &name,
                                const QByteArray &newName)
{
    // Both names are resolved in the same folder, so the move only renames within it.
    return move(folder.pathOf(name), folder.pathOf(newName));
}

} // namespace Platform
