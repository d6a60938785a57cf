#pragma once

#include "core/result.h"

#include <QString>
#include <QStringList>

#include <functional>

class IniDocument;

/// Keyed access to one ini file with the semantics of the Windows profile functions.
/// Reads are served from a process-wide cache of parsed files that is refreshed only when
/// the file changed on disk (device, inode, size, times). Writes lock the file against other
/// writers (also in other processes), re-read it, and replace it atomically: a temporary file
/// in the same folder is written, flushed to disk and renamed over the old one, so a reader
/// never sees a half-written file. A missing file reads as all defaults. Thread-safe.
class CIniFile
{
public:
    CIniFile() = default;
    explicit CIniFile(const QString &path);
    virtual ~CIniFile();

    /// Sets the path of the ini file.
    void SetPath(const QString &path);
    /// The path of the ini file.
    QString GetPath() const { return m_path; }

    /// The whole value of the first `key` in the first `section`, or `def` when there is none.
    QString GetString(const QString &section, const QString &key, const QString &def = {}) const;
    /// The value as a number like GetPrivateProfileInt: `def` when missing or empty, else the
    /// leading integer (decimal, or hexadecimal after "0x"), 0 when there is none.
    int GetInt(const QString &section, const QString &key, int def) const;
    /// Appends the entries of `section` ("key=value" lines as stored, trimmed) to `list` and
    /// returns how many there were.
    int ReadSection(const QString &section, QStringList &list) const;
    /// The names of the sections in file order.
    QStringList GetSectionNames() const;
    /// Whether the file has `section`.
    bool HasSection(const QString &section) const;

    /// Sets `key` in `section`. Fails, writing nothing, when section, key or value hold a line
    /// break or NUL, the key holds "=" or starts with "[" or ";", or the file cannot be written.
    Result<void> WriteString(const QString &section, const QString &key, const QString &value);
    /// WriteString with a decimal number.
    Result<void> WriteInt(const QString &section, const QString &key, int value);
    /// Replaces the whole `section` by `entries` ("key=value" lines); same checks as above.
    Result<void> WriteSection(const QString &section, const QStringList &entries);
    /// Removes `key` from `section` (no error when it is missing).
    Result<void> DeleteKey(const QString &section, const QString &key);
    /// Removes `section` with all its keys (no error when it is missing).
    Result<void> DeleteSection(const QString &section);

    /// Whether writes can go to the file: not when it exists without any write permission
    /// bit (made read-only on purpose, which even root's writes respect) or cannot be written
    /// by this user. A missing file counts as writable.
    Result<void> CheckWritable() const;

    /// Creates the file, when it does not exist, as UTF-16LE holding only the mark and CR LF.
    Result<void> CreateIfMissing() const;

    /// Drops every cached file, so the next read parses from disk (tests, benchmarks).
    static void clearCache();

    /// While a Batch lives, the writes this thread makes to its file (through any CIniFile of
    /// the same path) are kept in memory, and this thread's reads see them. Commit() writes
    /// them out at once: one lock, one re-read, one replace, one flush to disk. A refusal that
    /// needs no write (a line break, a read-only file) still comes from the write itself; a
    /// failed write-out comes from Commit(). Batches of one file nest: the outermost writes.
    class Batch
    {
    public:
        explicit Batch(const CIniFile &file);
        /// Writes out what Commit() did not (its result is lost then).
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

        /// Writes out the collected changes; an inner batch leaves them to the outermost.
        Result<void> Commit();

        struct Pending; // the changes of one file, kept per thread

    private:
        Pending *m_pending = nullptr;
        bool m_outermost = false;
    };

private:
    using Change = std::function<void(IniDocument &)>;
    Result<void> modify(Change change) const;

    QString m_path;
};
