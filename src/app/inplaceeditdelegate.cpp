/*
 * A line-edit delegate that records the edited cell as a persistent index in a property on the
 * editor, and the cell's width in a second property. The key filter and the widening code can then
 * work from the editor alone. eventFilter turns navigation keys into a row through targetRow, and
 * moveTo commits, closes and opens a fresh editor on that row. widen runs on each text change and
 * each geometry update, keeping the editor between the cell's width and the viewport's right edge.
 */
#include "inplaceeditdelegate.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPersistentModelIndex>

#include <algorithm>

namespace {

const char kIndexProperty[] = "inPlaceIndex";
const char kCellWidthProperty[] = "inPlaceCellWidth";
// Cells narrower than this get no editor at all.
constexpr int kNarrowestCell = 5;
// Extra pixels past the text, so the last character is not clipped.
constexpr int kTextRoom = 5;

QModelIndex editedIndex(const QObject *editor)
{
    // The index is persistent so it follows row moves, and it turns invalid if the row is removed
    // while the edit is open.
    return editor->property(kIndexProperty).value<QPersistentModelIndex>();
}

} // namespace

InPlaceEditDelegate::InPlaceEditDelegate(QAbstractItemView *view)
    : QStyledItemDelegate(view)
    , m_view(view)
{
}

QWidget *InPlaceEditDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                           const QModelIndex &index) const
{
    // Returning nullptr makes the view open no editor.
    if (option.rect.width() < kNarrowestCell)
        return nullptr;
    auto *editor = new QLineEdit(parent);
    editor->setObjectName(QStringLiteral("inPlaceEditor"));
    editor->setFont(m_view->font());
    editor->setProperty(kIndexProperty, QVariant::fromValue(QPersistentModelIndex(index)));
    // widen needs the cell width, which updateEditorGeometry stores.
    connect(editor, &QLineEdit::textChanged, this, [this, editor] { widen(editor); });
    return editor;
}

void InPlaceEditDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                       const QModelIndex &index) const
{
    const auto *line = qobject_cast<QLineEdit *>(editor);
    // With keep-on-empty set, empty text writes nothing and the cell keeps its old value.
    if (line && m_keepOnEmpty && line->text().isEmpty())
        return;
    QStyledItemDelegate::setModelData(editor, model, index);
}

void InPlaceEditDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                               const QModelIndex &index) const
{
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
    // The width is recorded after the base class fits the editor to the cell, and it is the lower
    // bound for widen.
    editor->setProperty(kCellWidthProperty, editor->width());
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        widen(line);
}

void InPlaceEditDelegate::widen(QLineEdit *editor) const
{
    const int cell = editor->property(kCellWidthProperty).toInt();
    const QMargins margins = editor->textMargins() + editor->contentsMargins();
    const int wanted = editor->fontMetrics().horizontalAdvance(editor->text()) + kTextRoom +
                       margins.left() + margins.right() +
                       2 * editor->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    const int room = m_view->viewport()->width() - editor->x();
    // For example, cell 120, wanted 300 and room 250 give 250, while wanted 80 gives 120. The cell
    // width wins even when room is smaller.
    editor->resize(std::max(cell, std::min(wanted, room)), editor->height());
}

int InPlaceEditDelegate::targetRow(int key, Qt::KeyboardModifiers modifiers, int row) const
{
    const int rows = m_view->model()->rowCount(m_view->rootIndex());
    const bool control = modifiers & Qt::ControlModifier;
    const QModelIndex index = m_view->model()->index(row, 0, m_view->rootIndex());
    // max(1) keeps the division below from dividing by zero when the row has no visible rect.
    const int rowHeight = std::max(1, m_view->visualRect(index).height());
    // A page is the rows that fit, minus one, and at least 1. For example, a 200-pixel viewport
    // with 20-pixel rows gives 9.
    const int page = std::max(1, m_view->viewport()->height() / rowHeight - 1);
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
    case Qt::Key_Tab:
        // -1 means no move. eventFilter then ends the edit for Return, Enter and Tab, and leaves
        // other keys to the line edit.
        return row + 1 < rows ? row + 1 : -1;
    case Qt::Key_Up:
    case Qt::Key_Backtab:
        return row > 0 ? row - 1 : -1;
    case Qt::Key_Home:
        // Home without Ctrl gives -1, so the line edit moves its caret to the start instead.
        return control && row > 0 ? 0 : -1;
    case Qt::Key_End:
        return control && row + 1 < rows ? rows - 1 : -1;
    case Qt::Key_PageUp:
        return row > 0 ? std::max(0, row - page) : -1;
    case Qt::Key_PageDown:
        return row + 1 < rows ? std::min(rows - 1, row + page) : -1;
    default:
        return -1;
    }
}

bool InPlaceEditDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QLineEdit *>(object);
    // Every other event, Escape included, goes to the base filter.
    if (!editor || event->type() != QEvent::KeyPress)
        return QStyledItemDelegate::eventFilter(object, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const QModelIndex index = editedIndex(editor);
    if (!index.isValid())
        return QStyledItemDelegate::eventFilter(object, event);
    const int target = targetRow(key->key(), key->modifiers(), index.row());
    if (target >= 0) {
        // Only Up asks to keep the caret's screen position.
        moveTo(editor, target, key->key() == Qt::Key_Up);
        return true;
    }
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Past the first or last row the edit just ends.
        Q_EMIT commitData(editor);
        Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
        return true;
    default:
        // Other keys, and navigation with nowhere to go, keep their meaning in the editor.
        return QStyledItemDelegate::eventFilter(object, event);
    }
}

void InPlaceEditDelegate::moveTo(QLineEdit *editor, int row, bool keepCaret)
{
    const QModelIndex from = editedIndex(editor);
    const QModelIndex target = from.sibling(row, from.column());
    // Where the caret stands on screen, as cursorPositionAt() measures it.
    const int caretX =
        editor->x() + editor->contentsRect().left() + editor->textMargins().left() +
        editor->fontMetrics().horizontalAdvance(editor->text().left(editor->cursorPosition()));
    // caretX is measured before the editor closes. Committing first puts the typed text into the
    // model before the edit leaves the row.
    Q_EMIT commitData(editor);
    Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
    m_view->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
    m_view->scrollTo(target);
    // edit() may open no editor, for example on a narrow cell, so the new widget is checked below.
    m_view->edit(target);
    if (!keepCaret)
        return;
    if (auto *next = qobject_cast<QLineEdit *>(m_view->indexWidget(target))) {
        // Converts the old screen x into the new editor's coordinates at mid-height, so the caret
        // lands under the same spot.
        next->setCursorPosition(
            next->cursorPositionAt(QPoint(caretX - next->x(), next->height() / 2)));
    }
}
