#pragma once

#include <QTableView>

#include <functional>

/// A table that says why it is empty ("Searching...", nothing found, drop objects here) in
/// its empty viewport.
class EmptyListView : public QTableView
{
public:
    using QTableView::QTableView;
    /// The text shown while the model has no rows ("" shows nothing).
    void setEmptyText(std::function<QString()> text) { m_text = std::move(text); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<QString()> m_text;
};
