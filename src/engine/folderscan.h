#pragma once

#include "core/result.h"
#include "engine/filetime.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <vector>

/// One folder's entries for target gathering: read with getdents, ordered like NTFS orders
/// them (ordinal comparison of the upper-cased names) and examined with statx without ever
/// following a symbolic link.
class FolderScan
{
public:
    /// Kind of an entry as far as readdir tells (Unknown: ask statx).
    enum class Kind : std::uint8_t { Unknown, Folder, File, SymLink, Special };

    struct Entry
    {
        QString name; ///< decoded with FileName::decode
        /// The name as stored, NUL-terminated: in the scan's own buffer, or in one the maker
        /// of the entry keeps.
        const char *data = nullptr;
        std::uint32_t size = 0;
        Kind kind = Kind::Unknown;

        QByteArray bytes() const { return QByteArray::fromRawData(data, qsizetype(size)); }
    };

    /// What statx tells about one entry.
    struct Status
    {
        bool ok = false;
        int error = 0; ///< errno when not ok
        bool isFolder = false;
        bool isSpecial = false; ///< device, FIFO or socket
        quint64 size = 0;
        FileTime created;
        FileTime updated;
    };

    FolderScan() = default;
    FolderScan(const FolderScan &) = delete;
    FolderScan &operator=(const FolderScan &) = delete;
    ~FolderScan();

    /// Opens a folder by path (bytes); noFollow refuses a symbolic link as the last component.
    Result<void> open(const QByteArray &path, bool noFollow);
    /// Opens the subfolder entry of an open parent relative to it (never through a link), so
    /// neither a swapped-in link above it nor the length of the full path matters.
    Result<void> openChild(const FolderScan &parent, const Entry &entry);
    /// Reads and orders all entries ("." and ".." left out); unordered, as the folder gives
    /// them (for a look-up of names, where the order costs more than the reading).
    Result<void> readEntries(bool ordered = true);
    /// A flag that, once set (by any thread), ends a readEntries under way with ECANCELED: a
    /// folder of a million entries takes seconds to read.
    void setStopFlag(const std::atomic<bool> *stop) { m_stop = stop; }

    const std::vector<Entry> &entries() const { return m_entries; }
    /// statx of an entry (a link is not followed).
    Status status(const Entry &entry) const;
    /// statx of a name relative to a folder descriptor, or of a path with AT_FDCWD.
    static Status statusAt(int folderFd, const char *name);
    /// What readdir alone tells of an entry whose kind it gave: no size, no dates.
    static Status statusOfKind(Kind kind);
    /// Whether an entry is a system object: a special file, or the DOS system bit is set
    /// (user.DOSATTRIB as Samba writes it, or the NTFS attribute).
    bool isSystem(const Entry &entry, const Status &status) const;
    /// The folder's own path bytes with a trailing "/".
    const QByteArray &pathBytes() const { return m_path; }

    /// The NTFS-like order of two names: ordinal comparison of their upper-cased forms.
    static bool lessByUpperName(const QString &a, const QString &b);
    /// Windows-style wildcard test of a filter piece ("*", "?", case-insensitive; a trailing
    /// ".*" also matches names without a dot).
    static bool matchesFilter(const QString &pattern, const QString &name);

private:
    void probeAttributes();

    int m_fd = -1;
    QByteArray m_path;
    std::vector<Entry> m_entries;
    QByteArray m_names;       ///< all entry names, NUL-separated; entries point into it
    bool m_dosAttrib = true;  ///< the file system can hold user.DOSATTRIB
    bool m_ntfsAttrib = true; ///< and system.ntfs_attrib
    const std::atomic<bool> *m_stop = nullptr;
};
