#pragma once

#include "engine/filetime.h"

#include <QExplicitlySharedDataPointer>
#include <QList>
#include <QSharedData>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>

/// One listed object: its names, folders, size, dates, sequence number and cached new name.
/// Owned by its list row (CRenameBase frees it with the row). Title, extension and the size
/// texts are derived from m_strName and m_nSize on demand instead of being stored, and what few
/// rows fill (done name, destination, group, script error, extra columns, children) sits in a
/// record made on demand, which keeps an item small enough for a million rows; the base folder,
/// sub path and parent are one record shared by the items of one folder.
class CRenameItem
{
public:
    CRenameItem() = default;
    CRenameItem(const CRenameItem &) = delete;
    CRenameItem &operator=(const CRenameItem &) = delete;

    QString m_strName;    ///< current name, without path
    QString m_strNewName; ///< cached or typed new name
    /// m_strNewName is current. Written with release by the preview thread after the name, so
    /// the owner thread may read a valid name while a preview pass runs.
    std::atomic<int> m_bNewNameValid{0};
    bool m_bFolder = false; ///< the object is a folder
    /// Size and dates are read when first asked for (size(), created(), updated()) where the
    /// listing left them out; the fields below hold them once read.
    mutable bool m_bStatusPending = false;
    int m_nNumber = -1;           ///< sequence number for "?" runs; -1 until assigned
    int m_nShuffleKey = -1;       ///< random key of "Shuffle"; -1 on creation
    mutable quint64 m_nSize = 0;  ///< size in bytes (0 for folders)
    mutable FileTime m_dtCreated; ///< birth time (invalid where the file system has none)
    mutable FileTime m_dtUpdated; ///< last modification time

    /// Folder the enumeration started from, no trailing "/" ("/" = root).
    const QString &baseFolder() const { return m_place ? m_place->baseFolder : emptyText(); }
    /// The parent's name, "/", unlisted folders; else the path below the base folder.
    const QString &subPath() const { return m_place ? m_place->subPath : emptyText(); }
    /// Item of the nearest listed folder above this.
    CRenameItem *parent() const { return m_place ? m_place->parent : nullptr; }
    /// All three at once; the items of one folder, made one after another on one thread,
    /// share one record.
    void setPlace(const QString &baseFolder, const QString &subPath, CRenameItem *parent);
    void setBaseFolder(const QString &folder) { placeForWrite().baseFolder = folder; }
    void setSubPath(const QString &subPath) { placeForWrite().subPath = subPath; }
    void setParent(CRenameItem *parent) { placeForWrite().parent = parent; }

    // Fields most rows never fill live in a record made by the first setter that stores
    // something; until then the getters answer the default.

    /// Name after the last executed operation; m_strName until an operation recorded another.
    const QString &doneName() const
    {
        const Rare *r = rare();
        return r && r->ownDoneName ? r->doneName : m_strName;
    }
    void setDoneName(const QString &name);
    /// Folder the object is in after execution; baseFolder() until an operation recorded
    /// another.
    const QString &destFolder() const
    {
        const Rare *r = rare();
        return r && r->ownDestFolder ? r->destFolder : baseFolder();
    }
    void setDestFolder(const QString &folder);
    /// Group label ("Show in groups", numbering per group).
    const QString &group() const { return field(&Rare::group); }
    void setGroup(const QString &label);
    /// Texts of the page's extra columns (column 7 on).
    const QStringList &extraTexts() const;
    void setExtraTexts(const QStringList &texts);
    /// Why the script step gave no name ("SOURCE:LINE:COLUMN: message"); written with the
    /// name, on the preview thread.
    const QString &scriptError() const { return field(&Rare::scriptError); }
    void setScriptError(const QString &error);
    /// Items found below this folder item.
    const QList<CRenameItem *> &children() const;
    void addChild(CRenameItem *child);
    void removeChild(CRenameItem *child);

    ~CRenameItem() { delete m_pRare.load(std::memory_order_relaxed); }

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

    /// Path below the base folder: the parent's relative path followed by subPath().
    QString relativePath() const;
    /// The item folder with a trailing "/": base folder, "/", relative path.
    QString folder() const;
    /// The item folder without its trailing "/" ("/" stays "/"): the "In Folder" column.
    QString folderDisplay() const;
    /// folder() followed by m_strName.
    QString fullPath() const;
    /// The folders between the parent and this item that are not listed ("x/y/"; empty for a
    /// direct child); without a parent, subPath().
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
    struct Place : QSharedData
    {
        QString baseFolder;
        QString subPath;
        CRenameItem *parent = nullptr;
    };
    Place &placeForWrite();

    struct Rare
    {
        QString doneName;
        QString destFolder;
        QString group;
        QString scriptError;
        QStringList extra;
        QList<CRenameItem *> children;
        bool ownDoneName = false;
        bool ownDestFolder = false;
    };

    const Rare *rare() const { return m_pRare.load(std::memory_order_acquire); }
    /// The record, made on first use. The preview thread may make it (the script error) while
    /// the owner thread makes it for another field: the first one stored wins.
    Rare &rareForWrite();
    const QString &field(QString Rare::*member) const
    {
        const Rare *r = rare();
        return r ? r->*member : emptyText();
    }
    static const QString &emptyText();

    std::atomic<Rare *> m_pRare{nullptr};
    QExplicitlySharedDataPointer<Place> m_place;

    void readPendingStatus() const
    {
        if (m_bStatusPending)
            readStatus();
    }
    void readStatus() const;
};
