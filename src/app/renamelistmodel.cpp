/*
 * Presents one of a rename page's item lists as a table model, relaying the page's row, reset and
 * layout signals into Qt's model protocol only when they name this model's list. After the page's
 * own columns it adds a status column of row fates from PageFates: small lists are refreshed in
 * one call, large ones are taken in time-bounded slices on the GUI thread and then evaluated on a
 * worker thread. m_fatesAgain records that the list changed while a pass ran, so another pass
 * follows once it ends. The model also caches icons per extension, edits the new-name column,
 * handles uri-list drag and drop and sorting, and keeps persistent indexes on their items across
 * reorders.
 */
#include "renamelistmodel.h"

#include "dragout.h"

#include "commandline.h"

#include "core/language.h"
#include "core/platform/realfilesystem.h"
#include "engine/pagefates.h"
#include "engine/renameitem.h"

#include <QElapsedTimer>
#include <QFileIconProvider>
#include <QGuiApplication>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPalette>
#include <QThread>

namespace {

// String-table ids of the column titles, in column order.
constexpr int kColumnTitles[] = {140, 141, 263, 156, 179, 180, 181};
// The page's column count follows the title table; the fate column is the one after them, as the
// static_assert requires.
constexpr int kColumnCount = int(std::size(kColumnTitles));
static_assert(RenameListModel::ColumnFate == kColumnCount);

// The longest the window's thread takes rows for a check before it serves events again.
constexpr qint64 kFateSliceMSecs = 40;

// One file system shared by every model's PageFates, made on first use.
Platform::RealFileSystem &fateFileSystem()
{
    static Platform::RealFileSystem fs;
    return fs;
}

} // namespace

RenameListModel::RenameListModel(CRenameBase *page, CRenameBase::TargetMode list, QObject *parent)
    : QAbstractTableModel(parent)
    , m_page(page)
    , m_list(list)
{
    // Each relay checks the list, so a model of the other list ignores the change.
    connect(page, &CRenameBase::rowsAboutToBeInserted, this,
            [this](CRenameBase::TargetMode l, int first, int last) {
                if (l == m_list)
                    beginInsertRows({}, first, last);
            });
    connect(page, &CRenameBase::rowsInserted, this, [this](CRenameBase::TargetMode l) {
        if (l == m_list)
            endInsertRows();
    });
    connect(page, &CRenameBase::rowsAboutToBeRemoved, this,
            [this](CRenameBase::TargetMode l, int first, int last) {
                if (l == m_list)
                    beginRemoveRows({}, first, last);
            });
    connect(page, &CRenameBase::rowsRemoved, this, [this](CRenameBase::TargetMode l) {
        if (l == m_list)
            endRemoveRows();
    });
    connect(page, &CRenameBase::listAboutToBeReset, this, [this](CRenameBase::TargetMode l) {
        if (l != m_list)
            return;
        beginResetModel();
        // The items go: new ones may take their places, so no fate is carried over.
        m_rowsReplaced = true;
        // Fates are dropped at once only while no thread runs; a running thread's results are
        // dropped in finishFates through m_rowsReplaced.
        if (m_fates && !m_fateThread)
            m_fates->forgetRows();
        // A job still being taken is then discarded at its next slice.
        if (m_fateJob && !m_fateThread)
            m_fatesAgain = true; // slices of the old rows
    });
    connect(page, &CRenameBase::listReset, this, [this](CRenameBase::TargetMode l) {
        if (l == m_list)
            endResetModel();
    });
    connect(page, &CRenameBase::layoutAboutToBeChanged, this,
            &RenameListModel::onLayoutAboutToBeChanged);
    connect(page, &CRenameBase::layoutChanged, this, &RenameListModel::onLayoutChanged);
    connect(page, &CRenameBase::newNamesChanged, this,
            [this](CRenameBase::TargetMode l, int first, int last) {
                // first greater than last is an empty range, with nothing to repaint.
                if (l != m_list || first > last)
                    return;
                Q_EMIT dataChanged(index(first, CRenameBase::ColumnNewName),
                                   index(last, CRenameBase::ColumnNewName),
                                   {Qt::DisplayRole, Qt::ForegroundRole});
                // A changed new name can change its row's fate, so a check is scheduled.
                scheduleFates();
            });
    // A single-shot zero-interval timer collapses many signals of one event-loop pass into one
    // refresh.
    m_fateTimer.setSingleShot(true);
    m_fateTimer.setInterval(0);
    connect(&m_fateTimer, &QTimer::timeout, this, &RenameListModel::refreshFates);
    connect(page, &CRenameBase::listChanged, this, &RenameListModel::scheduleFates);
    connect(page, &CRenameBase::listReset, this, &RenameListModel::scheduleFates);
    connect(page, &CRenameBase::layoutChanged, this, &RenameListModel::scheduleFates);
}

RenameListModel::~RenameListModel()
{
    if (m_fateThread) {
        // Its fates go with this model: a million-row check need not end first.
        m_fates->stop();
        m_fateThread->wait();
        delete m_fateThread;
    }
}

// While a job exists, requests are only remembered; the job's end or its next slice starts another
// pass.
void RenameListModel::scheduleFates()
{
    if (m_fateJob)
        m_fatesAgain = true;
    else
        m_fateTimer.start();
}

void RenameListModel::refreshFates()
{
    // A pass still running ends with listChanged, which brings the fates of its names.
    if (!isCurrent() || m_page->isSearching() || m_page->isPreviewing())
        return;
    // A pass already under way is not restarted; it notes the request instead.
    if (m_fateJob) {
        m_fatesAgain = true;
        return;
    }
    // PageFates is made on the first refresh of the current list.
    if (!m_fates)
        m_fates = std::make_unique<PageFates>(*m_page, fateFileSystem());
    // Cleared because this pass starts from the rows as they are now.
    m_rowsReplaced = false;
    // Below m_backgroundFateRows rows the check runs synchronously; the repaint spans the first to
    // the last entry of the changed list, clamped to the current row count.
    if (rowCount() < m_backgroundFateRows) {
        const QList<int> changed = m_fates->refresh();
        if (changed.isEmpty() || rowCount() == 0)
            return;
        const int last = std::min(changed.last(), rowCount() - 1);
        Q_EMIT dataChanged(index(changed.first(), ColumnFate), index(last, ColumnFate),
                           {Qt::DisplayRole, Qt::ToolTipRole, Qt::ForegroundRole});
        return;
    }
    // Checking a million rows holds the event loop for seconds: the rows are taken here in
    // slices between events, the table is made on a thread, and the column is blank while it
    // is made.
    m_fateJob = m_fates->startTaking();
    // Cleared at the start so only changes made after taking began cause a restart.
    m_fatesAgain = false;
    takeFateSlice();
}

void RenameListModel::takeFateSlice()
{
    // Nothing to take, or the thread is already running.
    if (!m_fateJob || m_fateThread)
        return;
    // exchange reads and clears the flag in one step, so one change restarts the pass once.
    if (std::exchange(m_fatesAgain, false) || !isCurrent() || m_page->isSearching() ||
        m_page->isPreviewing()) {
        // The list changed under the slices: they start again once it is quiet.
        m_fateJob.reset();
        m_fateTimer.start();
        return;
    }
    QElapsedTimer slice;
    slice.start();
    bool done = false;
    // Takes 4096 rows per call until done or 40 ms have passed; the first call always runs.
    while (!done && slice.elapsed() < kFateSliceMSecs)
        done = m_fates->takeSome(*m_fateJob, 4096);
    if (!done) {
        // Not finished: the next slice runs on a later turn of the event loop, after pending
        // events.
        QTimer::singleShot(0, this, &RenameListModel::takeFateSlice);
        return;
    }
    m_fates->launch(*m_fateJob);
    // After launch the whole column repaints, showing what the fates give until the thread ends.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, ColumnFate), index(rowCount() - 1, ColumnFate),
                           {Qt::DisplayRole, Qt::ToolTipRole, Qt::ForegroundRole});
    // The thread gets a raw pointer while m_fateJob keeps ownership; finishFates moves it on only
    // after the thread ended, and the destructor stops and waits before it goes.
    PageFates::Job *job = m_fateJob.get();
    m_fateThread = QThread::create([job] { PageFates::run(*job); });
    // finished is queued to this model's thread, so finishFates runs on the GUI thread.
    connect(m_fateThread, &QThread::finished, this, &RenameListModel::finishFates);
    m_fateThread->start();
}

void RenameListModel::finishFates()
{
    // The wait makes sure the thread has fully returned before it is deleted.
    m_fateThread->wait();
    delete m_fateThread;
    m_fateThread = nullptr;
    const QList<int> changed = m_fates->finish(std::move(m_fateJob));
    // Rows replaced while the thread ran: its results describe items that are gone, so they are
    // dropped.
    if (std::exchange(m_rowsReplaced, false))
        m_fates->forgetRows();
    if (std::exchange(m_fatesAgain, false)) {
        // The table follows the list as it was taken; the next refresh catches up.
        m_fateTimer.start();
    }
    // The rows as taken may be gone or elsewhere: every row shows what it has now.
    if (!changed.isEmpty() && rowCount() > 0)
        Q_EMIT dataChanged(index(0, ColumnFate), index(rowCount() - 1, ColumnFate),
                           {Qt::DisplayRole, Qt::ToolTipRole, Qt::ForegroundRole});
}

QVariant RenameListModel::fateData(int row, int role) const
{
    // Blank unless this is the current list, fates exist, the row is within the fate table, and
    // the row still holds the item it held when checked; rows that moved or changed show nothing
    // until the next pass.
    if (!isCurrent() || !m_fates || row >= m_fates->rowCount() || !m_fates->holds(row, itemAt(row)))
        return {};
    const RowFate fate = m_fates->fate(row);
    switch (role) {
    case Qt::DisplayRole:
        // Unchanged rows show no text, only a tooltip.
        return fate == RowFate::Unchanged ? QString() : fateName(fate);
    case Qt::ToolTipRole:
        return m_fates->explanation(row);
    case Qt::ForegroundRole:
        // Only blocking fates get a colour; others use the view's default.
        if (isBlockingFate(fate))
            return QBrush(QColor(0xc0, 0x1c, 0x28)); // red: the run would stop here
        return {};
    default:
        return {};
    }
}

int RenameListModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_page->items(m_list).size());
}

int RenameListModel::columnCount(const QModelIndex &parent) const
{
    // One more than the page's columns for the fate column.
    return parent.isValid() ? 0 : kColumnCount + 1;
}

CRenameItem *RenameListModel::itemAt(int row) const
{
    const CRenameBase::ItemList &items = m_page->items(m_list);
    // Out-of-range rows give null, which iconOf accepts.
    if (row < 0 || size_t(row) >= items.size())
        return nullptr;
    return items[size_t(row)].get();
}

QVariant RenameListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    const int column = index.column();
    if (column == ColumnFate)
        return fateData(row, role);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // Only the current list gets texts from the page; the other list shows its plain name in
        // both name columns.
        if (isCurrent())
            return m_page->columnText(row, column);
        // The engine computes texts for the current list only; the other one is hidden.
        if (column == CRenameBase::ColumnName || column == CRenameBase::ColumnNewName)
            return itemAt(row)->m_strName;
        return {};
    case Qt::DecorationRole:
        if (column == CRenameBase::ColumnName)
            return iconOf(itemAt(row));
        return {};
    case Qt::ForegroundRole:
        // New names the page reports as unchanged are drawn in the disabled text colour.
        if (column == CRenameBase::ColumnNewName && isCurrent() && m_page->newNameUnchanged(row))
            return QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        return {};
    case Qt::TextAlignmentRole:
        if (column == CRenameBase::ColumnSize)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags RenameListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index) | Qt::ItemIsDropEnabled;
    // Drags need a drag-source callback and the current list.
    if (index.isValid() && m_dragSource && isCurrent())
        f |= Qt::ItemIsDragEnabled;
    // Only the new-name column of the current list is editable.
    if (index.isValid() && index.column() == CRenameBase::ColumnNewName && isCurrent())
        f |= Qt::ItemIsEditable;
    return f;
}

bool RenameListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !isCurrent() || index.column() != CRenameBase::ColumnNewName ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    const QString text = value.toString();
    // Returning false for an unchanged text keeps the row's name computed instead of typed.
    if (text == m_page->displayNewName(index.row()))
        return false; // an edit left as it was keeps the name computed
    return m_page->setTypedNewName(index.row(), text); // the engine's signal repaints the row
}

QStringList RenameListModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

Qt::DropActions RenameListModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

bool RenameListModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int, int,
                                      const QModelIndex &) const
{
    // Rows of this program's own list dropped back on a list would list their copies.
    return data && data->hasFormat(QStringLiteral("text/uri-list")) &&
           !qobject_cast<const DragOutData *>(data);
}

QMimeData *RenameListModel::mimeData(const QModelIndexList &indexes) const
{
    // No drag data without a source callback or outside the current list.
    if (!m_dragSource || !isCurrent())
        return nullptr;
    QList<int> rows;
    for (const QModelIndex &index : indexes) {
        if (index.isValid())
            rows.append(index.row());
    }
    // Selections list each row once per column, so rows are sorted and duplicates removed.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows.isEmpty() ? nullptr : m_dragSource(rows);
}

Qt::DropActions RenameListModel::supportedDragActions() const
{
    // Only copy is offered when dragging out.
    return Qt::CopyAction;
}

bool RenameListModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row,
                                   int column, const QModelIndex &parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    // The raw bytes: QUrl::toLocalFile would decode names that are not UTF-8 wrongly.
    QStringList refused;
    // Entries pathsOfUriList rejects land in refused; both lists go out with pathsDropped.
    const QStringList paths =
        CVexmoorCLI::pathsOfUriList(data->data(QStringLiteral("text/uri-list")), &refused);
    Q_EMIT pathsDropped(paths, refused);
    // Nothing moves into the list: the source must not delete what it offered.
    return false;
}

QVariant RenameListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The fate column's title is fixed; other columns take theirs from the string table.
    if (orientation == Qt::Horizontal && section == ColumnFate && role == Qt::DisplayRole)
        return QStringLiteral("Status");
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return LoadMUIStr(kColumnTitles[section]);
    if (role == Qt::TextAlignmentRole && section == CRenameBase::ColumnSize)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

void RenameListModel::sort(int column, Qt::SortOrder order)
{
    if (!isCurrent())
        return;
    // sortChanged reports the page's resulting column and direction rather than the ones asked
    // for.
    m_page->sortItems(column, order == Qt::AscendingOrder);
    Q_EMIT sortChanged(m_page->sortColumn(), m_page->sortAscending());
}

// A header click on a new column sorts it in the current direction, ascending when unsorted; on
// the sorted column it goes from ascending to descending and from descending to unsorted. Three
// clicks on one column of an unsorted list give ascending, descending, unsorted.
void RenameListModel::sortByHeaderClick(int column)
{
    if (!isCurrent() || column < 0 || column >= kColumnCount)
        return;
    const int current = m_page->sortColumn();
    const bool sorted = current >= 0;
    if (column == current && m_page->sortAscending())
        m_page->sortItems(column, false);
    else if (column == current)
        m_page->sortItems(CRenameBase::kUnsorted, true);
    else
        m_page->sortItems(column, sorted ? m_page->sortAscending() : true);
    Q_EMIT sortChanged(m_page->sortColumn(), m_page->sortAscending());
}

QIcon RenameListModel::iconOf(const CRenameItem *item) const
{
    if (!item)
        return {};
    // The folder icon is looked up once and then reused.
    if (item->m_bFolder) {
        if (m_folderIcon.isNull())
            m_folderIcon = QIcon::fromTheme(QStringLiteral("folder"),
                                            QFileIconProvider().icon(QFileIconProvider::Folder));
        return m_folderIcon;
    }
    // File icons are cached per lowercase extension; misses ask the MIME database about a name
    // made from "x" and the extension, matched by extension only, then fall back to the type's
    // generic icon and then a plain file icon.
    const QString extension = item->extensionLower();
    const auto found = m_iconByExtension.constFind(extension);
    if (found != m_iconByExtension.cend())
        return *found;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("x") + extension,
                                                           QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull())
        icon = QFileIconProvider().icon(QFileIconProvider::File);
    m_iconByExtension.insert(extension, icon);
    return icon;
}

void RenameListModel::onLayoutAboutToBeChanged(CRenameBase::TargetMode list)
{
    if (list != m_list)
        return;
    // Before the page reorders, each persistent index is recorded with the item at its row, since
    // rows move but items do not.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    m_persistent = persistentIndexList();
    m_persistentItems.clear();
    m_persistentItems.reserve(m_persistent.size());
    for (const QModelIndex &index : std::as_const(m_persistent))
        m_persistentItems.append(itemAt(index.row()));
}

void RenameListModel::onLayoutChanged(CRenameBase::TargetMode list)
{
    if (list != m_list)
        return;
    if (!m_persistent.isEmpty()) {
        // One pass over the rows finds every tracked item, however many rows there are.
        QHash<const CRenameItem *, int> rowOf;
        for (const CRenameItem *item : std::as_const(m_persistentItems))
            rowOf.insert(item, -1);
        const CRenameBase::ItemList &items = m_page->items(m_list);
        for (size_t row = 0; row < items.size(); ++row) {
            const auto found = rowOf.find(items[row].get());
            if (found != rowOf.end())
                *found = int(row);
        }
        QModelIndexList from;
        QModelIndexList to;
        for (qsizetype i = 0; i < m_persistent.size(); ++i) {
            from.append(m_persistent[i]);
            const int row = rowOf.value(m_persistentItems[i], -1);
            // An item not found gets an invalid index; a found one keeps its column at its new
            // row.
            to.append(row < 0 ? QModelIndex() : index(row, m_persistent[i].column()));
        }
        changePersistentIndexList(from, to);
    }
    m_persistent.clear();
    m_persistentItems.clear();
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
