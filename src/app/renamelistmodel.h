#pragma once

#include "engine/pagefates.h"
#include "engine/renamebase.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QTimer>

#include <memory>

#include <functional>

class CRenameItem;
class QThread;

/// The table of one list of a rename page (folder mode or file mode). It reads the engine's
/// rows on demand and follows its batched signals, so a list of a million rows costs nothing
/// per row here: no index, widget or proxy is made per row.
///
/// The engine's text operations work on the list of the current mode; while the other list is
/// current this model shows its names from the items themselves.
class RenameListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    /// The status column after the page's columns: each row's fate (see RowFate), with the
    /// rows it meets in its tooltip.
    static constexpr int ColumnFate = 7;

    RenameListModel(CRenameBase *page, CRenameBase::TargetMode list, QObject *parent = nullptr);
    ~RenameListModel() override;

    CRenameBase *page() const { return m_page; }
    CRenameBase::TargetMode list() const { return m_list; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    /// New Name is edited in place in the current list; every row takes drops.
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    /// A typed new name (not empty) replaces the row's computed one until the next
    /// recomputation.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    /// Drops of "text/uri-list" are taken; they only announce their paths (pathsDropped).
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    /// Rows dragged out are offered by source (null: no drag); without one nothing is dragged.
    using DragSource = std::function<QMimeData *(const QList<int> &rows)>;
    void setDragSource(DragSource source) { m_dragSource = std::move(source); }
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    /// Sorts through the engine; every sort changes the numbers of "?" runs.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    /// A click on a column header: the sort column ascending turns descending, descending
    /// turns unsorted (the rows keep their order), any other column sorts in the current
    /// direction (ascending when nothing was sorted).
    void sortByHeaderClick(int column);
    /// The engine's sort column (CRenameBase::kUnsorted when none) and direction.
    int sortColumn() const { return m_page->sortColumn(); }
    bool sortAscending() const { return m_page->sortAscending(); }

    /// The item of a row; nullptr outside the list.
    CRenameItem *itemAt(int row) const;

    /// The icon of an item: the folder icon, or the theme's icon of its extension (looked up
    /// once per extension).
    QIcon iconOf(const CRenameItem *item) const;
    /// Whether the status column waits for the fates of a change (being checked, or due).
    bool fatesPending() const { return m_fateJob || m_fateTimer.isActive(); }
    /// From this many rows on the fates are checked off the window's thread.
    static constexpr int kBackgroundFateRows = 20000;
    void setBackgroundFateRows(int rows) { m_backgroundFateRows = rows; }

Q_SIGNALS:
    /// The sort state changed (the header follows it).
    void sortChanged(int column, bool ascending);
    /// Objects were dropped on the list: their paths, and the URIs that named no local file.
    void pathsDropped(const QStringList &paths, const QStringList &refused);

private:
    bool isCurrent() const { return m_page->targetMode() == m_list; }
    void onLayoutAboutToBeChanged(CRenameBase::TargetMode list);
    void onLayoutChanged(CRenameBase::TargetMode list);

    CRenameBase *m_page;
    CRenameBase::TargetMode m_list;
    void scheduleFates();
    void refreshFates();
    QVariant fateData(int row, int role) const;

    void takeFateSlice();
    void finishFates();

    std::unique_ptr<PageFates> m_fates;
    QTimer m_fateTimer; // one refresh for a burst of changes
    // A long list's fates are checked on a thread of their own.
    std::unique_ptr<PageFates::Job> m_fateJob;
    QThread *m_fateThread = nullptr;
    bool m_fatesAgain = false; // the list or its names changed while the thread ran
    bool m_rowsReplaced = false;
    int m_backgroundFateRows = kBackgroundFateRows;
    mutable QHash<QString, QIcon> m_iconByExtension;
    mutable QIcon m_folderIcon;
    // Rows of the persistent indexes (the view's selection and current index) across a sort,
    // held by item so they can be found again.
    QModelIndexList m_persistent;
    QList<const CRenameItem *> m_persistentItems;
    DragSource m_dragSource;
};
