#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;
class QLineEdit;

/// The in-place editor of a list's name column: Enter and Down end the edit and go on to the
/// next row, Up to the previous one (the caret keeps its place on screen), Tab and Shift+Tab
/// likewise, Ctrl+Home and Ctrl+End to the first and last row, Page Up and Page Down one page;
/// Escape cancels and gives the list back its focus. The editor widens with its text up to
/// the list's right edge. Cells narrower than 5 pixels are not edited.
class InPlaceEditDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit InPlaceEditDelegate(QAbstractItemView *view);

    /// Whether an edit that ends with no text leaves the cell as it was.
    void setKeepOnEmpty(bool keep) { m_keepOnEmpty = keep; }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    /// The row a navigation key leads to from row, or -1 when the key has no such meaning.
    int targetRow(int key, Qt::KeyboardModifiers modifiers, int row) const;
    void moveTo(QLineEdit *editor, int row, bool keepCaret);
    void widen(QLineEdit *editor) const;

    QAbstractItemView *m_view;
    bool m_keepOnEmpty = false;
};
