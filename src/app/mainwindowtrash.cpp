// Move to Trash in the list's menu.

#include "mainwindow.h"

#include "executiondialogs.h"
#include "listtrash.h"
#include "renamelistmodel.h"
#include "renamepagewidget.h"

#include "core/platform/filesystem.h"
#include "search/renamepage.h"

#include <QApplication>
#include <QMessageBox>

bool MainWindow::canMoveToTrash() const
{
    return !m_pageWidget->isRunning() && m_model->list() == m_page->targetMode() &&
           !m_page->isSearching();
}

void MainWindow::moveRowsToTrash(const QList<int> &rows)
{
    if (!canMoveToTrash())
        return;
    const QList<ListTrash::Target> targets = ListTrash::targets(*m_page, rows);
    if (targets.isEmpty())
        return;
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(),
                    ListTrash::question(targets), QMessageBox::Ok | QMessageBox::Cancel, this);
    box.setDefaultButton(QMessageBox::Ok);
    ExecutionDialogs::allowCopy(box);
    // A run may have begun while the question waited: the objects are its now.
    if (box.exec() != QMessageBox::Ok || m_pageWidget->isRunning())
        return;
    const ListTrash::Outcome outcome = ListTrash::moveToTrash(targets, Platform::realFileSystem());
    // While a search runs the rows stay; the reload that follows the change drops them.
    if (!m_page->isSearching()) {
        m_page->stopPreview();
        const QList<int> gone = ListTrash::goneRows(*m_page, outcome.trashed);
        if (!gone.isEmpty() && m_page->deleteRows(gone)) {
            if (m_page->targetMode() == CRenameBase::TargetMode::File)
                m_droppedRowsDeleted = true;
            m_page->RefreshPreview(); // numbers follow the rows that are left
        }
    }
    if (!outcome.failures.isEmpty())
        m_pageWidget->inform(outcome.failures.join(u'\n'));
}
