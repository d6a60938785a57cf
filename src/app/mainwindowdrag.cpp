// Rows dragged out of the list.

#include "mainwindow.h"

#include "dragout.h"
#include "renamelistmodel.h"
#include "renamepagewidget.h"

#include "search/renamepage.h"

#include <QPointer>
#include <QTimer>

QMimeData *MainWindow::dragOut(const QList<int> &rows)
{
    if (!m_scratch || m_pageWidget->isRunning() || m_model->list() != m_page->targetMode())
        return nullptr;
    const DragOut::Plan plan = DragOut::plan(*m_page, rows, Platform::realFileSystem());
    // Told once the drag gesture is over, not in the middle of the mouse's move.
    const auto tell = [window = QPointer<MainWindow>(this)](const QString &text) {
        QTimer::singleShot(0, window, [window, text] {
            if (window && window->m_pageWidget)
                window->m_pageWidget->inform(text);
        });
    };
    if (!plan.refusal.isEmpty()) {
        tell(plan.refusal);
        return nullptr;
    }
    if (plan.entries.isEmpty())
        return nullptr;
    return new DragOutData(plan, m_scratch, tell);
}
