#pragma once

#include "engine/filetime.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>

class CRenameBase;

/// One listed object: its names, folders, size, dates, sequence number and cached new name.
/// Owned by its list row (CRenameBase frees it with the row). Title, extension and the size
/// texts are derived from m_strName and m_nSize on demand instead of being stored, which keeps
/// an item small enough for a million rows; folder strings are shared between the items of one
/// folder (implicit sharing).
class CRenameItem
{
public:
    CRenameItem() = default;
    CRenameItem(const CRenameItem &) = delete;
    CRenameItem &operator=(const CRenameItem &) = delete;

    QString m_strName;       ///< current name, without path
    QString m_strDoneName;   ///< name after the last executed operation
    QString m_strBaseFolder; ///< folder the enumeration started from, no trailing "/" ("/" = root)
    QString m_strDestFolder; ///< folder the object is in after execution
    QString m_strSubPath;    ///< parent's name, "/", unlisted folders; else the path below base
    QString m_strGroup;      ///< group label ("Show in groups", numbering per group)
    QStringList m_arrExtra;  ///< texts of the page's extra columns (column 7 on)
    /// m_strNewName is current. Written with release by the preview thread after the name, so
    /// the owner thread may read a valid name while a preview pass runs.
    std::atomic<int> m_bNewNameValid{0};
    bool m_bFolder = false; ///< the object is a folder
    /// Size and dates are read when first asked for (size(), created(), updated()) where the
    /// listing left them out; the fields below hold them once read.
    mutable bool m_bStatusPending = false;
    int m_nNumber = -1;                  ///< sequence number for "?" runs; -1 until assigned
    int m_nShuffleKey = -1;              ///< random key of "Shuffle"; -1 on creation
    mutable quint64 m_nSize = 0;         ///< size in bytes (0 for folders)
    mutable FileTime m_dtCreated;        ///< birth time (invalid where the file system has none)
    mutable FileTime m_dtUpdated;        ///< last modification time
    CRenameItem *m_pParent = nullptr;    ///< item of the nearest listed folder above this
    QList<CRenameItem *> m_listChildren; ///< items found below this folder item
    CRenameBase *m_pOwner = nullptr;     ///< the page that owns the list
    QString m_strNewName;                ///< cached or typed new name
    /// Why the script step gave no name ("SOURCE:LINE:COLUMN: message"); written with the name.
    QString m_strScriptError;

    quint64 size() const
    {
        readPendingStatus();
        return m_nSize;
    }
    FileTime created() const
    {
        readPendingStatus();
        return m_dtCreated;
    }
    FileTime updated() const
    {
        readPendingStatus();
        return m_dtUpdated;
    }

    /// The MIME type comment of the name's extension (looked up once per extension).
    QString typeName() const;

    /// Name up to (not including) the last "."; the whole name without a ".".
    QString title() const;
    /// Extension from the last "." (dot included) as found; empty without a ".".
    QString extension() const;
    /// extension() in lower case.
    QString extensionLower() const;
    /// m_nSize in plain digits.
    QString sizeText() const;
    /// m_nSize with the locale's thousands separators.
    QString sizeGroupedText() const;

    /// Path below the base folder: the parent's relative path followed by m_strSubPath.
    QString relativePath() const;
    /// The item folder with a trailing "/": base folder, "/", relative path.
    QString folder() const;
    /// The item folder without its trailing "/" ("/" stays "/"): the "In Folder" column.
    QString folderDisplay() const;
    /// folder() followed by m_strName.
    QString fullPath() const;
    /// The folders between the parent and this item that are not listed ("x/y/"; empty for a
    /// direct child); without a parent, m_strSubPath.
    QString unlistedPath() const;

    /// Splits a name at its last ".": the length of the title part (the whole length without
    /// a dot).
    static qsizetype titleLength(const QString &name);
    /// Joins a base folder (no trailing "/", root "/") and a relative path into a folder with
    /// a trailing "/".
    static QString joinFolder(const QString &baseFolder, const QString &relativePath);
    /// The part of a sub path below the parent's name ("p/x/" -> "x/").
    static QString belowParent(const QString &subPath);

private:
    void readPendingStatus() const
    {
        if (m_bStatusPending)
            readStatus();
    }
    void readStatus() const;
};
