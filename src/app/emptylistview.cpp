/*
 * Draws the text from the callback set by setEmptyText, in the disabled text colour, centred at
 * the top of the viewport after the normal table painting, but only while the model has no rows.
 */
#include "emptylistview.h"

#include <QPainter>

void EmptyListView::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    if (!m_text || !model() || model()->rowCount() > 0)
        return;
    const QString text = m_text();
    if (text.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    const QRect area = viewport()->rect().adjusted(8, 12, -8, -8);
    painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
}
