/*
 * A single-column item model of folders under a few roots: home, desktop, the whole file system
 * and mounted volumes. Each index carries a Node pointer, and each node's row must equal its place
 * among its parent's children or in m_roots. Folders are read lazily: fetch() stats a folder to
 * catch link loops, readSubfolders lists its subfolders, and merge() turns the new list into
 * remove and insert signals. readInBackground does the listing on a QThread and merges on the
 * model's thread, finding the node again by path. The default constructor also watches
 * /proc/self/mounts and keeps the Volume roots in step with it.
 */
#include "foldertreemodel.h"

#include "core/filename.h"
#include "engine/folderscan.h"

#include <QDir>
#include <QFileIconProvider>
#include <QIcon>
#include <QSet>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Nodes own their children; parent is null for a root, and indexOf uses row, so every insertion or
// removal renumbers the rows after it.
struct FolderTreeModel::Node
{
    Node *parent = nullptr;
    int row = 0;
    QByteArray path; ///< full path, no trailing "/" except for the root folder
    QByteArray name; ///< the last component as stored (a root: its path)
    QString display;
    bool isRoot = false;
    RootKind kind = RootKind::FileSystem;
    // Set once the folder has been looked at, even when that failed, so canFetchMore offers it
    // only once.
    bool fetched = false;
    bool loop = false; ///< the folder is one of its own ancestors, reached through a link
    // device and inode are valid only when this is set, that is, when stat succeeded.
    bool identified = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::vector<std::unique_ptr<Node>> children;
};

namespace {

constexpr int kMountQuietMs = 1000;

QByteArray childPath(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

QByteArray readWholeFile(const QByteArray &path)
{
    QByteArray content;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return content;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        content.append(buffer, got);
    }
    ::close(fd);
    return content;
}

/// The names the folder's ".hidden" file lists (the file managers' convention).
QSet<QByteArray> hiddenNames(const QByteArray &folder)
{
    QSet<QByteArray> names;
    // A missing file gives an empty set; each line holds one name, matched as exact bytes.
    for (const QByteArray &line : readWholeFile(childPath(folder, ".hidden")).split('\n')) {
        if (!line.isEmpty())
            names.insert(line);
    }
    return names;
}

/// A field of /proc/self/mounts with its octal escapes ("\040" for a space) undone.
QByteArray unescapeMountField(const QByteArray &field)
{
    QByteArray bytes;
    bytes.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // Only a backslash followed by three octal digits, the first at most 3 so the value fits a
        // byte, is undone: My\040Disk gives "My Disk". Any other backslash is copied as it is.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
            field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
            field[i + 3] >= '0' && field[i + 3] <= '7') {
            bytes.append(
                char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
            i += 3;
        } else {
            bytes.append(field[i]);
        }
    }
    return bytes;
}

// "/home" holds "/home/me" but not "/homework"; "/" holds only itself here, since the test becomes
// a prefix of "//", so callers check for "/" separately.
bool isUnder(const QByteArray &path, const QByteArray &folder)
{
    return path == folder || path.startsWith(folder + '/');
}

QString lastComponent(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return FileName::decode(slash < 0 ? path : path.mid(slash + 1));
}

} // namespace

FolderTreeModel::FolderTreeModel(QObject *parent)
    : FolderTreeModel(standardRoots(), parent)
{
    // Without the mount table there are no volume roots and nothing watches for mounts.
    m_mountsFd = ::open("/proc/self/mounts", O_RDONLY | O_CLOEXEC);
    if (m_mountsFd < 0)
        return;
    m_mountQuiet = new QTimer(this);
    m_mountQuiet->setSingleShot(true);
    m_mountQuiet->setInterval(kMountQuietMs);
    connect(m_mountQuiet, &QTimer::timeout, this, &FolderTreeModel::readMountTable);
    // The mount table signals a change as an exceptional condition; a burst of mounts is
    // read once, a second after its last change.
    m_mountNotifier = new QSocketNotifier(m_mountsFd, QSocketNotifier::Exception, this);
    connect(m_mountNotifier, &QSocketNotifier::activated, m_mountQuiet,
            qOverload<>(&QTimer::start));
    // The first read inserts the volumes that are already mounted.
    readMountTable();
}

FolderTreeModel::FolderTreeModel(const QList<Root> &roots, QObject *parent)
    : QAbstractItemModel(parent)
{
    for (const Root &root : roots)
        insertRoot(int(m_roots.size()), root);
}

FolderTreeModel::~FolderTreeModel()
{
    // Each reader still running is waited for before it is deleted, since a QThread must not be
    // destroyed while it runs.
    for (QThread *reader : m_readers) {
        reader->wait();
        delete reader;
    }
    delete m_mountNotifier;
    if (m_mountsFd >= 0)
        ::close(m_mountsFd);
}

QList<FolderTreeModel::Root> FolderTreeModel::standardRoots()
{
    QList<Root> roots;
    // HOME is used first, and Qt's home path only when HOME is empty; either one is cleaned, so
    // "/home/me/" becomes "/home/me".
    QByteArray home = qgetenv("HOME");
    if (home.isEmpty())
        home = FileName::encode(QDir::homePath());
    home = FileName::encode(QDir::cleanPath(FileName::decode(home)));
    roots.append({RootKind::Home, home, QStringLiteral("Home")});
    const QByteArray desktop = FileName::encode(
        QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)));
    struct stat status = {};
    // Desktop becomes a root only when it differs from home and is an existing folder; otherwise
    // there are just two roots.
    if (desktop != home && ::stat(desktop.constData(), &status) == 0 && S_ISDIR(status.st_mode))
        roots.append({RootKind::Desktop, desktop, QStringLiteral("Desktop")});
    roots.append({RootKind::FileSystem, QByteArray("/"), QStringLiteral("File System")});
    return roots;
}

QList<QByteArray> FolderTreeModel::volumesOfMountTable(const QByteArray &mounts)
{
    static const QByteArray systemFolders[] = {"/boot", "/efi", "/etc",  "/proc", "/sys",
                                               "/dev",  "/run", "/snap", "/var",  "/usr",
                                               "/opt",  "/srv", "/tmp",  "/home"};
    static const QByteArray mediaFolders[] = {"/media", "/run/media", "/mnt"};
    QList<QByteArray> volumes;
    // Each line reads "source point type ...", separated by spaces, with any spaces inside a field
    // escaped.
    for (const QByteArray &line : mounts.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 3)
            continue;
        const QByteArray source = unescapeMountField(fields[0]);
        const QByteArray point = unescapeMountField(fields[1]);
        const QByteArray &type = fields[2];
        // The root mount, swap and a mount point seen already are skipped.
        if (point == "/" || type == "swap" || volumes.contains(point))
            continue;
        const bool media =
            std::any_of(std::begin(mediaFolders), std::end(mediaFolders),
                        [&](const QByteArray &f) { return point.startsWith(f + '/'); });
        const bool system = std::any_of(std::begin(systemFolders), std::end(systemFolders),
                                        [&](const QByteArray &f) { return isUnder(point, f); });
        // A point is kept when it lies strictly below a media folder, or when it is mounted from a
        // /dev device outside the system folders: "/dev/sdb1 /data ext4" gives "/data", "/dev/sda1
        // /boot vfat" is skipped, and "tmpfs /run/user/1000 tmpfs" fails both tests.
        if (media || (source.startsWith("/dev/") && !system))
            volumes.append(point);
    }
    return volumes;
}

void FolderTreeModel::readMountTable()
{
    if (m_mountsFd < 0)
        return;
    // The descriptor stays open for the notifier, so each read seeks back to the top for a full
    // snapshot.
    QByteArray table;
    ::lseek(m_mountsFd, 0, SEEK_SET);
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(m_mountsFd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        table.append(buffer, got);
    }
    updateVolumes(volumesOfMountTable(table));
}

void FolderTreeModel::updateVolumes(const QList<QByteArray> &mountPoints)
{
    // Rows are removed from the end backwards, so the rows still to be checked keep their numbers;
    // only Volume roots can be removed.
    for (int row = int(m_roots.size()) - 1; row >= 0; --row) {
        const Node *node = m_roots[size_t(row)].get();
        if (node->kind == RootKind::Volume && !mountPoints.contains(node->path)) {
            beginRemoveRows({}, row, row);
            m_roots.erase(m_roots.begin() + row);
            for (size_t i = size_t(row); i < m_roots.size(); ++i)
                m_roots[i]->row = int(i);
            endRemoveRows();
        }
    }
    for (const QByteArray &point : mountPoints) {
        const bool known = std::any_of(m_roots.begin(), m_roots.end(), [&](const auto &node) {
            return node->kind == RootKind::Volume && node->path == point;
        });
        if (!known)
            insertRoot(int(m_roots.size()), {RootKind::Volume, point, lastComponent(point)});
    }
}

void FolderTreeModel::insertRoot(int row, const Root &root)
{
    auto node = std::make_unique<Node>();
    node->path = root.path;
    node->name = root.path;
    node->display = root.name;
    node->isRoot = true;
    node->kind = root.kind;
    beginInsertRows({}, row, row);
    m_roots.insert(m_roots.begin() + row, std::move(node));
    // Rows from the insertion point on are renumbered, since indexes use the stored row.
    for (size_t i = size_t(row); i < m_roots.size(); ++i)
        m_roots[i]->row = int(i);
    endInsertRows();
}

FolderTreeModel::Node *FolderTreeModel::nodeOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : nullptr;
}

QModelIndex FolderTreeModel::indexOf(Node *node) const
{
    // A root's parent is null, which gives the invalid top index.
    return node ? createIndex(node->row, 0, node) : QModelIndex();
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    const Node *node = nodeOf(parent);
    const auto &children = node ? node->children : m_roots;
    if (size_t(row) >= children.size())
        return {};
    return createIndex(row, 0, children[size_t(row)].get());
}

QModelIndex FolderTreeModel::parent(const QModelIndex &child) const
{
    const Node *node = nodeOf(child);
    return node ? indexOf(node->parent) : QModelIndex();
}

int FolderTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    const Node *node = nodeOf(parent);
    return int(node ? node->children.size() : m_roots.size());
}

int FolderTreeModel::columnCount(const QModelIndex &parent) const
{
    return parent.column() > 0 ? 0 : 1;
}

bool FolderTreeModel::hasChildren(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return false;
    const Node *node = nodeOf(parent);
    if (!node)
        return !m_roots.empty();
    // Unread folders offer the expander; reading them tells.
    return node->fetched ? !node->children.empty() : !node->loop;
}

bool FolderTreeModel::canFetchMore(const QModelIndex &parent) const
{
    const Node *node = nodeOf(parent);
    return node && !node->fetched && !node->loop;
}

void FolderTreeModel::fetchMore(const QModelIndex &parent)
{
    if (Node *node = nodeOf(parent))
        fetch(node);
}

bool FolderTreeModel::identify(Node *node)
{
    // True means no read is needed. fetched is set before the stat, so a folder that cannot be
    // stat'ed is still read once and then never offered again.
    if (node->fetched || node->loop)
        return true;
    node->fetched = true;
    struct stat status = {};
    if (::stat(node->path.constData(), &status) == 0) {
        node->identified = true;
        node->device = status.st_dev;
        node->inode = status.st_ino;
        // A folder whose device and inode match those of an identified ancestor is a loop: a link
        // from "/home/me/back" to "/home/me" marks that node, which then shows no expander and is
        // never read.
        for (const Node *above = node->parent; above; above = above->parent) {
            if (above->identified && above->device == node->device && above->inode == node->inode) {
                node->loop = true;
                return true;
            }
        }
    }
    return false;
}

void FolderTreeModel::fetch(Node *node)
{
    // Reads on the caller's thread; a failed read leaves the children as they were, which for a
    // new node means none.
    if (identify(node))
        return;
    std::vector<QByteArray> names;
    if (readChildren(node, names))
        merge(node, names);
}

void FolderTreeModel::readInBackground(const QModelIndex &index,
                                       std::function<void(const QModelIndex &)> done)
{
    Node *node = nodeOf(index);
    if (!node)
        return;
    const bool again = node->fetched;
    // A loop, found now or earlier, needs no read, so done is called at once; otherwise, on a
    // first read, identify() has already marked the node as fetched.
    if (node->loop || (!again && identify(node))) {
        if (done)
            done(index);
        return;
    }
    struct Read
    {
        QByteArray path;
        bool showHidden = false;
        bool ok = false;
        std::vector<QByteArray> names;
    };
    // The thread gets only this shared record and not the node, because the node may be removed
    // before the read ends.
    auto read = std::make_shared<Read>();
    read->path = node->path;
    read->showHidden = m_showHidden;
    QThread *reader = QThread::create(
        [read] { read->ok = readSubfolders(read->path, read->showHidden, read->names); });
    m_readers.push_back(reader);
    // Connected with the model as context, so this runs on the model's thread after the reader has
    // finished.
    connect(reader, &QThread::finished, this, [this, reader, read, again, done] {
        m_readers.erase(std::find(m_readers.begin(), m_readers.end(), reader));
        reader->deleteLater();
        Node *node = loadedNode(read->path);
        // Gone, or shown with other folders meanwhile: that state's own read decides.
        if (!node || read->showHidden != m_showHidden)
            return;
        // A failed first read leaves the children as they are; a failed re-read empties the node.
        if (!read->ok)
            read->names.clear();
        if (read->ok || again)
            merge(node, read->names);
        // A re-read also refreshes, on this thread, every child below that was already read.
        if (again) {
            for (const auto &child : node->children)
                refreshNode(child.get());
        }
        if (done)
            done(indexOf(node));
    });
    reader->start();
}

FolderTreeModel::Node *FolderTreeModel::loadedNode(const QByteArray &path) const
{
    // The deepest root first, as indexOfPath chooses it.
    std::vector<Node *> roots;
    for (const auto &root : m_roots)
        roots.push_back(root.get());
    // stable_sort keeps roots of equal path length in their given order.
    std::stable_sort(roots.begin(), roots.end(),
                     [](const Node *a, const Node *b) { return a->path.size() > b->path.size(); });
    for (Node *root : roots) {
        // "/" holds every path, which isUnder alone does not give.
        if (!isUnder(path, root->path) && root->path != "/")
            continue;
        Node *node = root;
        // Descends only through loaded children whose path holds the target; when no child does,
        // this root's walk ends with null and the next root is tried.
        while (node && node->path != path) {
            Node *below = nullptr;
            for (const auto &child : node->children) {
                if (isUnder(path, child->path)) {
                    below = child.get();
                    break;
                }
            }
            node = below;
        }
        if (node)
            return node;
    }
    return nullptr;
}

bool FolderTreeModel::readChildren(Node *node, std::vector<QByteArray> &names) const
{
    return readSubfolders(node->path, m_showHidden, names);
}

bool FolderTreeModel::readSubfolders(const QByteArray &path, bool showHidden,
                                     std::vector<QByteArray> &names)
{
    // Only a folder that cannot be opened or read gives false; names keep the scan's order.
    FolderScan scan;
    if (!scan.open(path, false) || !scan.readEntries())
        return false;
    // Unless showHidden is set, names that start with a dot and names listed in the folder's
    // .hidden file are left out.
    const QSet<QByteArray> hidden = showHidden ? QSet<QByteArray>() : hiddenNames(path);
    for (const FolderScan::Entry &entry : scan.entries()) {
        if (!showHidden && (entry.bytes().startsWith('.') || hidden.contains(entry.bytes())))
            continue;
        bool folder = false;
        switch (entry.kind) {
        case FolderScan::Kind::Folder:
            folder = true;
            break;
        case FolderScan::Kind::Unknown:
            folder = scan.status(entry).isFolder;
            break;
        case FolderScan::Kind::SymLink: {
            // A link to a folder is shown as one; loops are caught when it is read.
            struct stat status = {};
            // stat follows the link, so a broken link or a link to a file does not count as a
            // folder.
            folder = ::stat(childPath(path, entry.bytes()).constData(), &status) == 0 &&
                     S_ISDIR(status.st_mode);
            break;
        }
        case FolderScan::Kind::File:
        case FolderScan::Kind::Special:
            break;
        }
        if (folder)
            names.emplace_back(entry.data, entry.size);
    }
    return true;
}

// Three passes: unwanted rows are removed in runs; if the rows kept are then out of the new order,
// all rows are removed; finally runs of new names are inserted. Children [a, b, c] with names [c,
// a, d]: b goes, leaving [a, c]; only a matches in order, so both go, and c, a, d come back as one
// run. With [a, c] and names [a, b, c], only b is inserted, at row 1.
void FolderTreeModel::merge(Node *node, const std::vector<QByteArray> &names)
{
    const QModelIndex parent = indexOf(node);
    auto &children = node->children;
    const QSet<QByteArray> wanted(names.begin(), names.end());
    // Walking backwards, each unwanted row is grouped with the unwanted rows just above it and
    // removed with one signal; row is then set to the run's first row so the loop carries on above
    // it.
    for (int row = int(children.size()) - 1; row >= 0; --row) {
        if (wanted.contains(children[size_t(row)]->name))
            continue;
        int first = row;
        while (first > 0 && !wanted.contains(children[size_t(first - 1)]->name))
            --first;
        beginRemoveRows(parent, first, row);
        children.erase(children.begin() + first, children.begin() + row + 1);
        for (size_t i = size_t(first); i < children.size(); ++i)
            children[i]->row = int(i);
        endRemoveRows();
        row = first;
    }
    // The rows kept must come in the new order, else everything is read afresh.
    size_t kept = 0;
    // Counts the kept rows that appear in names in the same order; once the unwanted rows are
    // gone, that is all of them when nothing has moved.
    for (const QByteArray &name : names) {
        if (kept < children.size() && children[kept]->name == name)
            ++kept;
    }
    if (kept != children.size()) {
        beginRemoveRows(parent, 0, int(children.size()) - 1);
        children.clear();
        endRemoveRows();
    }
    size_t position = 0;
    for (size_t i = 0; i < names.size();) {
        if (position < children.size() && children[position]->name == names[i]) {
            ++position;
            ++i;
            continue;
        }
        // A run of new names goes in with one signal.
        size_t end = i;
        while (end < names.size() &&
               !(position < children.size() && children[position]->name == names[end]))
            ++end;
        const int first = int(position);
        beginInsertRows(parent, first, first + int(end - i) - 1);
        for (size_t k = i; k < end; ++k) {
            auto child = std::make_unique<Node>();
            child->parent = node;
            child->name = names[k];
            child->path = childPath(node->path, names[k]);
            child->display = FileName::decode(names[k]);
            children.insert(children.begin() + qsizetype(position), std::move(child));
            ++position;
        }
        // Everything from the run on is renumbered, including the kept rows after it.
        for (size_t r = size_t(first); r < children.size(); ++r)
            children[r]->row = int(r);
        endInsertRows();
        i = end;
    }
}

void FolderTreeModel::refresh(const QModelIndex &index)
{
    if (Node *node = nodeOf(index))
        refreshNode(node);
}

// Only nodes read before are read again, on the caller's thread, followed by their children in
// turn; a failed read empties the node.
void FolderTreeModel::refreshNode(Node *node)
{
    if (!node->fetched || node->loop)
        return;
    std::vector<QByteArray> names;
    if (!readChildren(node, names))
        names.clear();
    merge(node, names);
    for (const auto &child : node->children)
        refreshNode(child.get());
}

void FolderTreeModel::refreshAll()
{
    // The mount table is read first, so volumes that are no longer mounted are not read.
    readMountTable();
    for (const auto &root : m_roots)
        refreshNode(root.get());
}

void FolderTreeModel::setShowHidden(bool show)
{
    if (m_showHidden == show)
        return;
    // Every loaded folder is read again at once; background reads started earlier see the changed
    // setting and drop their result.
    m_showHidden = show;
    for (const auto &root : m_roots)
        refreshNode(root.get());
}

QString FolderTreeModel::path(const QModelIndex &index) const
{
    const Node *node = nodeOf(index);
    return node ? FileName::decode(node->path) : QString();
}

QByteArray FolderTreeModel::pathBytes(const QModelIndex &index) const
{
    const Node *node = nodeOf(index);
    return node ? node->path : QByteArray();
}

QModelIndex FolderTreeModel::indexOfPath(const QString &path)
{
    // A relative path gives an invalid index.
    const QByteArray bytes = FileName::encode(QDir::cleanPath(path));
    if (!bytes.startsWith('/'))
        return {};
    Node *best = nullptr;
    // The deepest root that holds the path is chosen, and "/" holds every path: with roots
    // "/home/me" and "/", "/home/me/src/x" starts at home with "src/x" left to walk.
    for (const auto &root : m_roots) {
        const bool holds = root->path == "/" || isUnder(bytes, root->path);
        if (holds && (!best || root->path.size() > best->path.size()))
            best = root.get();
    }
    if (!best)
        return {};
    QByteArray rest = best->path == "/" ? bytes.mid(1) : bytes.mid(best->path.size() + 1);
    Node *node = best;
    // Each level is read on this thread as needed; a component that is not found stops the walk,
    // so the index of the deepest existing folder is returned.
    for (const QByteArray &component : rest.split('/')) {
        if (component.isEmpty())
            continue;
        fetch(node);
        const auto found =
            std::find_if(node->children.begin(), node->children.end(),
                         [&](const auto &child) { return child->name == component; });
        if (found == node->children.end())
            break;
        node = found->get();
    }
    return indexOf(node);
}

QVariant FolderTreeModel::data(const QModelIndex &index, int role) const
{
    const Node *node = nodeOf(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return node->display;
    case Qt::ToolTipRole:
    case PathRole:
        return FileName::decode(node->path);
    case PathBytesRole:
        return node->path;
    case Qt::DecorationRole: {
        // The icon provider is created on the first icon request and then kept.
        if (!m_icons)
            m_icons = std::make_unique<QFileIconProvider>();
        const QFileIconProvider &provider = *m_icons;
        if (!node->isRoot)
            return provider.icon(QAbstractFileIconProvider::Folder);
        switch (node->kind) {
        case RootKind::Home:
            // Home uses the theme's user-home icon and falls back to a plain folder icon.
            return QIcon::fromTheme(QStringLiteral("user-home"),
                                    provider.icon(QAbstractFileIconProvider::Folder));
        case RootKind::Desktop:
            return provider.icon(QAbstractFileIconProvider::Desktop);
        case RootKind::FileSystem:
            return provider.icon(QAbstractFileIconProvider::Computer);
        case RootKind::Volume:
            return provider.icon(QAbstractFileIconProvider::Drive);
        }
        return {};
    }
    default:
        return {};
    }
}

Qt::ItemFlags FolderTreeModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
