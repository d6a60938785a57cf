#pragma once

#include <QAbstractItemModel>
#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QFileIconProvider;
class QSocketNotifier;
class QThread;
class QTimer;

/// The folder tree beside the function panel: Home, Desktop, the file system's root and the
/// mounted volumes, each with its subfolders read on demand. Names are kept as the bytes on
/// disk, so a folder whose name is not valid UTF-8 can be chosen like any other. A folder
/// reached again through a symbolic link below itself shows no children.
class FolderTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Role {
        PathRole = Qt::UserRole, ///< the folder's path, decoded as FileName does
        PathBytesRole,           ///< the folder's path as bytes
    };
    enum class RootKind { Home, Desktop, FileSystem, Volume };
    struct Root
    {
        RootKind kind;
        QByteArray path;
        QString name;
    };

    /// A model over the standard roots that follows the mount table.
    explicit FolderTreeModel(QObject *parent = nullptr);
    /// A model over the given roots only (volumes still follow updateVolumes).
    explicit FolderTreeModel(const QList<Root> &roots, QObject *parent = nullptr);
    ~FolderTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    QString path(const QModelIndex &index) const;
    QByteArray pathBytes(const QModelIndex &index) const;

    /// The node of a folder, reading the folders on the way as needed: the deepest node that
    /// exists on the way when the folder itself is not in the tree (invalid when no root holds
    /// the path).
    QModelIndex indexOfPath(const QString &path);

    bool showHidden() const { return m_showHidden; }
    /// Shows or hides folders whose names begin with "." or are listed in ".hidden".
    void setShowHidden(bool show);

    /// Reads a folder again: gone subfolders leave, new ones come; the others keep their rows
    /// and what was read below them.
    void refresh(const QModelIndex &index);
    /// Reads a folder's subfolders on a thread of its own, for the first time (as fetchMore
    /// does) or again (as refresh does), and calls done with its index once they are in the
    /// tree: a folder of a million files is read without holding up the window. done is not
    /// called when the folder left the tree meanwhile.
    void readInBackground(const QModelIndex &index,
                          std::function<void(const QModelIndex &)> done = {});
    /// Reads the volumes and every folder read so far again.
    void refreshAll();

    /// Replaces the volume roots by the given mount points (bytes, in order).
    void updateVolumes(const QList<QByteArray> &mountPoints);
    /// The mount points of /proc/self/mounts that are worth a root of their own: removable
    /// and other data volumes, not the system's own file systems.
    static QList<QByteArray> volumesOfMountTable(const QByteArray &mounts);
    /// The standard roots: Home, Desktop (when it exists and is not Home), "/".
    static QList<Root> standardRoots();

private:
    struct Node;

    Node *nodeOf(const QModelIndex &index) const;
    QModelIndex indexOf(Node *node) const;
    void fetch(Node *node);
    /// The subfolder names of a node's folder, in display order; false when it cannot be read.
    bool readChildren(Node *node, std::vector<QByteArray> &names) const;
    static bool readSubfolders(const QByteArray &path, bool showHidden,
                               std::vector<QByteArray> &names);
    /// Whether fetching a node ends before its folder is read (a loop, or read already).
    bool identify(Node *node);
    /// The node of a path among those read so far; nullptr when it is not in the tree.
    Node *loadedNode(const QByteArray &path) const;
    void merge(Node *node, const std::vector<QByteArray> &names);
    void refreshNode(Node *node);
    void insertRoot(int row, const Root &root);
    void readMountTable();

    std::vector<std::unique_ptr<Node>> m_roots;
    bool m_showHidden = false;
    QSocketNotifier *m_mountNotifier = nullptr;
    QTimer *m_mountQuiet = nullptr;
    int m_mountsFd = -1;
    mutable std::unique_ptr<QFileIconProvider> m_icons;
    std::vector<QThread *> m_readers; // background reads still running
};
