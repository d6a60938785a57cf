/*
 * Shows a store's presets in a table where only the name column is editable, and lets the user
 * move, rename and delete selected rows before writing them all back. Every change is made to
 * m_rows first; showRows rebuilds the whole table from it, and takeName carries name edits the
 * other way, with m_showing keeping the rebuild's own cellChanged signals out. Column widths and
 * order are restored on the first show and saved in done, which accept and reject both pass
 * through. The store is only written by save, and only a successful write closes the dialog.
 */
#include "presetdialog.h"

#include "executiondialogs.h"
#include "inplaceeditdelegate.h"

#include "core/application.h"
#include "core/language.h"
#include "core/listcolumnlayout.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// String-table ids of the column headings.
enum : int {
    TextPresetName = 160,
    TextSearchMethod = 157,
    TextScript = 236,
    TextSearch = 158,
    TextReplace = 159,
};

// Columns is the column count, used for the table size and the layout loops.
enum Column { ColumnName, ColumnMethod, ColumnScript, ColumnSearch, ColumnReplace, Columns };

// The dialog id of the list, which names its column layout.
constexpr int kListId = 1088;

// Method codes 0 to 2 get a label; any other code is shown as its number.
QString methodText(int method)
{
    switch (method) {
    case 0:
        return QStringLiteral("Wildcard");
    case 1:
        return QStringLiteral("Regular-Expression");
    case 2:
        return QStringLiteral("Letter-Translation");
    default:
        return QString::number(method);
    }
}

// Each cell carries its text as a tooltip for texts wider than the column; cells built as not
// editable lose ItemIsEditable, so only the name column opens editors.
QTableWidgetItem *cell(const QString &text, bool editable)
{
    auto *item = new QTableWidgetItem(text);
    item->setToolTip(text);
    if (!editable)
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

PresetDialog::PresetDialog(PresetStore &store, std::optional<Preset> adding, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_rows(store.presets())
    , m_adding(std::move(adding))
    , m_inform([this](const QString &text) { ExecutionDialogs::inform(this, text); })
{
    setWindowTitle(QStringLiteral("Order Preset"));
    setSizeGripEnabled(true);
    resize(720, 360);
    auto *layout = new QHBoxLayout(this);
    m_table = new QTableWidget(0, Columns, this);
    m_table->setObjectName(QStringLiteral("presets"));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Editors open by double click or the platform's edit key; modifyName also opens them
    // directly.
    m_table->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::DoubleClicked);
    m_table->verticalHeader()->hide();
    m_table->setHorizontalHeaderLabels({LoadMUIStr(TextPresetName), LoadMUIStr(TextSearchMethod),
                                        LoadMUIStr(TextScript), LoadMUIStr(TextSearch),
                                        LoadMUIStr(TextReplace)});
    m_table->horizontalHeader()->setStretchLastSection(true);
    // Only the name column gets the in-place delegate; the other columns are never edited.
    m_table->setItemDelegateForColumn(ColumnName, new InPlaceEditDelegate(m_table));
    layout->addWidget(m_table, 1);

    auto *buttons = new QVBoxLayout;
    // Each action button's object name equals its text.
    const std::pair<const char *, void (PresetDialog::*)()> actions[] = {
        {"Higher", &PresetDialog::higher},
        {"Lower", &PresetDialog::lower},
        {"Modify Name", &PresetDialog::modifyName},
        {"Delete", &PresetDialog::removeRows},
    };
    for (const auto &[text, action] : actions) {
        auto *button = new QPushButton(QString::fromLatin1(text), this);
        button->setObjectName(QString::fromLatin1(text));
        // With autoDefault off, Enter in the dialog does not press a move or delete button.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, action);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    auto *box = new QDialogButtonBox(Qt::Vertical, this);
    // The doubled ampersand shows one literal '&' rather than a mnemonic.
    QPushButton *save =
        box->addButton(QStringLiteral("Save && Close"), QDialogButtonBox::AcceptRole);
    save->setObjectName(QStringLiteral("save"));
    box->addButton(QDialogButtonBox::Cancel);
    // accepted goes to save, not to accept, so the dialog closes only after the store is written.
    connect(box, &QDialogButtonBox::accepted, this, &PresetDialog::save);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    buttons->addWidget(box);
    layout->addLayout(buttons);

    // takeName receives every cell change, including those made by showRows, which it filters
    // through m_showing.
    connect(m_table, &QTableWidget::cellChanged, this, &PresetDialog::takeName);
    m_table->setWordWrap(false);
    showRows();
}

PresetDialog::~PresetDialog()
{
    // An editor still open commits while the base class hides the dialog: the rows are gone.
    disconnect(m_table, nullptr, this, nullptr);
}

// The layout key is the store's section plus "Dlg", so each store keeps its own column layout.
QString PresetDialog::layoutSection() const
{
    return m_store.section() + QStringLiteral("Dlg");
}

// Restores saved widths and visual order when a layout is stored, otherwise derives default widths
// from the viewport.
void PresetDialog::restoreColumns()
{
    QHeaderView *header = m_table->horizontalHeader();
    if (const std::optional<ListColumnLayout> saved =
            LoadListColumns(mainSettings(), layoutSection(), kListId, Columns)) {
        for (int c = 0; c < Columns; ++c) {
            m_table->setColumnWidth(c, saved->widths[c]);
            // The column's current visual index is looked up on each step because earlier moves
            // shift it; the move puts logical column c at its saved visual position.
            header->moveSection(header->visualIndex(c), saved->order[c]);
        }
        return;
    }
    // Default split in nine units: name and search take three each, the others one. With 920
    // pixels left after the scroll bar, unit is (920 - 2) / 9 = 102, giving 306, 102, 102, 306,
    // 102; unit never drops below 24.
    int width = m_table->viewport()->width();
    // A hidden scroll bar's width is taken off in advance, so the columns still fit once rows make
    // it appear.
    if (!m_table->verticalScrollBar()->isVisible())
        width -= style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int unit = std::max(24, (width - 2) / 9);
    const int widths[Columns] = {3 * unit, unit, unit, 3 * unit, unit};
    for (int c = 0; c < Columns; ++c)
        m_table->setColumnWidth(c, widths[c]);
}

void PresetDialog::saveColumns()
{
    const QHeaderView *header = m_table->horizontalHeader();
    // widths are by logical column and order holds each logical column's visual index, the form
    // restoreColumns reads back.
    ListColumnLayout layout;
    for (int c = 0; c < Columns; ++c) {
        layout.widths.append(header->sectionSize(c));
        layout.order.append(header->visualIndex(c));
    }
    // The layout is a convenience: a settings file that cannot take it changes nothing else.
    if (const Result<void> saved =
            SaveListColumns(mainSettings(), layoutSection(), kListId, layout);
        !saved)
        qWarning("%s", qPrintable(saved.error().message));
}

void PresetDialog::done(int result)
{
    // Skipped when the dialog never showed, so widths that were never restored do not replace a
    // stored layout.
    if (m_columnsShown)
        saveColumns();
    QDialog::done(result);
}

void PresetDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Restoring waits for the first show because the viewport's width is only known once the
    // dialog is laid out.
    if (!m_columnsShown) {
        restoreColumns();
        m_columnsShown = true;
    }
    if (!m_adding)
        return;
    // The added row goes in once; resetting m_adding keeps a later show from adding it again.
    m_rows.insertAddRow(*m_adding);
    m_adding.reset();
    showRows();
    // Row 0 is the added one: it is selected and focused, and its name editor opens from a
    // zero-delay timer after this show event returns.
    selectRows({0});
    m_table->setFocus();
    // The new row is named first.
    QTimer::singleShot(0, this, [this] { m_table->editItem(m_table->item(0, ColumnName)); });
}

// Rebuilds every row from m_rows; m_showing is true meanwhile so the cellChanged signals of
// setItem are not taken as user edits.
void PresetDialog::showRows()
{
    m_showing = true;
    const QList<Preset> &rows = m_rows.rows();
    m_table->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const Preset &p = rows[r];
        m_table->setItem(r, ColumnName, cell(p.name, true));
        m_table->setItem(r, ColumnMethod, cell(methodText(p.method), false));
        m_table->setItem(r, ColumnScript, cell(p.language, false));
        m_table->setItem(r, ColumnSearch, cell(p.search, false));
        m_table->setItem(r, ColumnReplace, cell(p.replace, false));
    }
    m_showing = false;
}

void PresetDialog::takeName(int row, int column)
{
    // Only user edits of the name column reach m_rows; the row index matches m_rows because the
    // table is always rebuilt from it.
    if (m_showing || column != ColumnName)
        return;
    m_rows.setName(row, m_table->item(row, column)->text());
}

// Selected row indices in ascending order, the form higher, lower and remove are given.
QList<int> PresetDialog::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : m_table->selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Clears the selection and selects each given row whole, scrolling each into view so the last one
// ends visible; the first becomes current without altering the selection.
void PresetDialog::selectRows(const QList<int> &rows)
{
    m_table->clearSelection();
    for (int row : rows) {
        m_table->selectionModel()->select(m_table->model()->index(row, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        m_table->scrollToItem(m_table->item(row, 0));
    }
    if (!rows.isEmpty())
        m_table->selectionModel()->setCurrentIndex(m_table->model()->index(rows.first(), 0),
                                                   QItemSelectionModel::NoUpdate);
}

bool PresetDialog::checkSelection(const QList<int> &rows)
{
    // With no row selected the "select" message is shown and the action does nothing.
    if (!rows.isEmpty())
        return true;
    m_inform(LoadMUIStr(PresetTextSelect));
    return false;
}

void PresetDialog::higher()
{
    const QList<int> rows = selectedRows();
    if (!checkSelection(rows))
        return;
    // m_rows returns the moved rows' new indices, so the selection follows them after the rebuild.
    const QList<int> moved = m_rows.higher(rows);
    showRows();
    selectRows(moved);
}

void PresetDialog::lower()
{
    const QList<int> rows = selectedRows();
    if (!checkSelection(rows))
        return;
    const QList<int> moved = m_rows.lower(rows);
    showRows();
    selectRows(moved);
}

void PresetDialog::modifyName()
{
    const QList<int> rows = selectedRows();
    if (!checkSelection(rows))
        return;
    // One editor at a time: the first selected row's name; F2 moves on to the others.
    m_table->setCurrentCell(rows.first(), ColumnName, QItemSelectionModel::NoUpdate);
    m_table->editItem(m_table->item(rows.first(), ColumnName));
}

void PresetDialog::removeRows()
{
    const QList<int> rows = selectedRows();
    if (!checkSelection(rows))
        return;
    // The table is rebuilt afterwards and no selection is restored.
    m_rows.remove(rows);
    showRows();
}

void PresetDialog::save()
{
    // storedOrder can refuse the rows, and setPresets can fail to write; either failure shows its
    // message and leaves the dialog open with the rows unchanged.
    const Result<QList<Preset>> order = m_rows.storedOrder();
    if (!order) {
        m_inform(order.error().message);
        return;
    }
    if (const Result<void> written = m_store.setPresets(*order); !written) {
        m_inform(written.error().message);
        return;
    }
    accept();
}

void PresetDialog::keyPressEvent(QKeyEvent *event)
{
    // F2 reaching the dialog renames the first selected row through modifyName.
    if (event->key() == Qt::Key_F2) {
        modifyName();
        return;
    }
    QDialog::keyPressEvent(event);
}
