/*
 * Keeps each list item small by putting the fields most rows never fill into a record that is made
 * on first write, and by sharing one place record (base folder, sub path, parent) among the items
 * of a folder. Setters make the record only when they store something other than the default, and
 * the getters answer the default until then. Paths are built by walking up the parent items:
 * relativePath() joins the ancestors' sub paths, folder() puts the base folder in front, and
 * fullPath() adds the name. Size and dates come from a file system status call that runs the first
 * time one of them is asked for.
 */
#include "renameitem.h"

#include "core/filename.h"
#include "engine/folderscan.h"
#include "engine/typenamecache.h"

#include <QLocale>

#include <fcntl.h>

const QString &CRenameItem::emptyText()
{
    static const QString empty;
    return empty;
}

CRenameItem::Rare &CRenameItem::rareForWrite()
{
    // Acquire pairs with the release half of the exchange below, so a record made on another
    // thread is seen fully built.
    Rare *r = m_pRare.load(std::memory_order_acquire);
    if (r)
        return *r;
    auto *made = new Rare;
    // On failure compare_exchange_strong writes the pointer another thread stored into r, so the
    // loser deletes its own copy and both threads use the same record.
    if (m_pRare.compare_exchange_strong(r, made, std::memory_order_acq_rel))
        return *made;
    delete made;
    return *r;
}

void CRenameItem::setDoneName(const QString &name)
{
    // Setting the current name drops the own copy, so doneName() falls back to m_strName; no
    // record is made for it.
    if (name == m_strName) {
        if (Rare *r = m_pRare.load(std::memory_order_acquire); r && r->ownDoneName) {
            r->ownDoneName = false;
            r->doneName.clear();
        }
        return;
    }
    Rare &r = rareForWrite();
    r.doneName = name;
    r.ownDoneName = true;
}

void CRenameItem::setPlace(const QString &baseFolder, const QString &subPath, CRenameItem *parent)
{
    // Items come folder by folder: the latest record made on this thread serves the items after
    // it. A record is never changed while shared (placeForWrite), so any equal one will do.
    thread_local QExplicitlySharedDataPointer<Place> latest;
    // Consecutive items of one folder reuse the record; a change of folder or parent makes a new
    // one, and the thread_local reference keeps it alive for the items that follow.
    if (!latest || latest->parent != parent || latest->baseFolder != baseFolder ||
        latest->subPath != subPath) {
        latest = new Place;
        latest->baseFolder = baseFolder;
        latest->subPath = subPath;
        latest->parent = parent;
    }
    m_place = latest;
}

CRenameItem::Place &CRenameItem::placeForWrite()
{
    // detach() copies the record when other items share it, so a setter changes this item's place
    // only.
    if (!m_place)
        m_place = new Place;
    else
        m_place.detach();
    return *m_place;
}

void CRenameItem::setDestFolder(const QString &folder)
{
    // Same rule as setDoneName: the base folder is the default answer, so storing it only clears
    // an own copy.
    if (folder == baseFolder()) {
        if (Rare *r = m_pRare.load(std::memory_order_acquire); r && r->ownDestFolder) {
            r->ownDestFolder = false;
            r->destFolder.clear();
        }
        return;
    }
    Rare &r = rareForWrite();
    r.destFolder = folder;
    r.ownDestFolder = true;
}

void CRenameItem::setGroup(const QString &label)
{
    // An empty label with no record is already what group() answers, so no record is made.
    if (label.isEmpty() && !rare())
        return;
    rareForWrite().group = label;
}

const QStringList &CRenameItem::extraTexts() const
{
    static const QStringList none;
    const Rare *r = rare();
    return r ? r->extra : none;
}

void CRenameItem::setExtraTexts(const QStringList &texts)
{
    if (texts.isEmpty() && !rare())
        return;
    rareForWrite().extra = texts;
}

void CRenameItem::setScriptError(const QString &error)
{
    if (error.isEmpty() && !rare())
        return;
    rareForWrite().scriptError = error;
}

const QList<CRenameItem *> &CRenameItem::children() const
{
    static const QList<CRenameItem *> none;
    const Rare *r = rare();
    return r ? r->children : none;
}

void CRenameItem::addChild(CRenameItem *child)
{
    rareForWrite().children.append(child);
}

void CRenameItem::removeChild(CRenameItem *child)
{
    // Without a record there are no children to remove, and none is made.
    if (Rare *r = m_pRare.load(std::memory_order_acquire))
        r->children.removeOne(child);
}

void CRenameItem::readStatus() const
{
    // An object gone since the listing reads as empty and undated; renaming it fails on its own.
    m_bStatusPending = false;
    const FolderScan::Status s =
        FolderScan::statusAt(AT_FDCWD, FileName::encode(fullPath()).constData());
    if (!s.ok)
        return;
    // Folders report 0 whatever size the status gives.
    m_nSize = m_bFolder ? 0 : s.size;
    m_dtCreated = s.created;
    m_dtUpdated = s.updated;
}

qsizetype CRenameItem::titleLength(const QString &name)
{
    // "a.tar.gz" gives 5 (title "a.tar", extension ".gz"); ".bashrc" gives 0 (empty title); "name"
    // gives -1, so the whole length 4.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name.size() : dot;
}

QString CRenameItem::typeName() const
{
    return m_bFolder ? TypeNameCache::forFolder() : TypeNameCache::forExtension(extensionLower());
}

QString CRenameItem::title() const
{
    return m_strName.left(titleLength(m_strName));
}

QString CRenameItem::extension() const
{
    return m_strName.mid(titleLength(m_strName));
}

QString CRenameItem::extensionLower() const
{
    return extension().toLower();
}

QString CRenameItem::sizeText() const
{
    return QString::number(size());
}

QString CRenameItem::sizeGroupedText() const
{
    // Built once. The options are reset to the defaults so the thousands separator is shown even
    // where the system locale leaves it out.
    static const QLocale locale = [] {
        QLocale l = QLocale::system();
        l.setNumberOptions(QLocale::DefaultNumberOptions);
        return l;
    }();
    return locale.toString(size());
}

QString CRenameItem::relativePath() const
{
    // Recursive: a parent whose relative path is "" with a child sub path of "p/x/" gives "p/x/".
    const CRenameItem *up = parent();
    if (!up)
        return subPath();
    return up->relativePath() + subPath();
}

QString CRenameItem::joinFolder(const QString &baseFolder, const QString &relativePath)
{
    // The root "/" already ends with "/": "/" + "a/" = "/a/"; otherwise "/home" + "/" + "a/" =
    // "/home/a/", and an empty relative path gives "/home/".
    if (baseFolder.endsWith(u'/')) // the root
        return baseFolder + relativePath;
    QString folder;
    folder.reserve(baseFolder.size() + 1 + relativePath.size());
    folder += baseFolder;
    folder += u'/';
    folder += relativePath;
    return folder;
}

QString CRenameItem::folder() const
{
    return joinFolder(baseFolder(), relativePath());
}

QString CRenameItem::folderDisplay() const
{
    QString f = folder();
    // "/home/a/" becomes "/home/a"; "/" has size 1 and stays.
    if (f.size() > 1)
        f.chop(1);
    return f;
}

QString CRenameItem::fullPath() const
{
    return folder() + m_strName;
}

QString CRenameItem::belowParent(const QString &subPath)
{
    // With no "/" indexOf gives -1, so mid(0) keeps the whole string; "p/x/" gives "x/" and "p/"
    // gives "".
    return subPath.mid(subPath.indexOf(u'/') + 1);
}

QString CRenameItem::unlistedPath() const
{
    return parent() ? belowParent(subPath()) : subPath();
}
