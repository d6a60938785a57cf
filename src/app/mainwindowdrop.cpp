// Objects dropped on the file-mode list: "Adding to List..." while they are read.

#include "mainwindow.h"

#include "taskbarprogress.h"

#include "core/language.h"
#include "search/renamepage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTimer>

#include <memory>

namespace {

enum : int {
    TextAdding = 266,
};

// Up to this many dropped paths without recursion are read at once, with no window.
constexpr qsizetype kQuietPaths = 100;
// How often the window is drawn and Cancel read while adding.
constexpr qint64 kPumpMSecs = 50;

} // namespace

bool MainWindow::addWithProgress(const QStringList &paths)
{
    const bool recursive = m_page->settings().enableSub;
    if (paths.size() <= kQuietPaths && !recursive) {
        m_page->addDroppedPaths(paths);
        return false;
    }
    auto progress = std::make_unique<QProgressDialog>(this);
    progress->setObjectName(QStringLiteral("addingProgress"));
    progress->setWindowTitle(LoadMUIStr(TextAdding));
    progress->setWindowModality(Qt::WindowModal);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setMinimumDuration(0);
    progress->setMinimumWidth(480);
    const bool counted = paths.size() > kQuietPaths;
    // Few paths (a recursive drop): only the path line, no share done.
    auto *bar = new QProgressBar(progress.get());
    progress->setBar(bar);
    bar->setVisible(counted);
    progress->setRange(0, counted ? int(paths.size()) : 0);
    progress->setLabelText(paths.first());
    bool canceled = false;
    connect(progress.get(), &QProgressDialog::canceled, this, [this, &canceled] {
        canceled = true;
        m_page->cancelAdding();
    });
    progress->show();

    QElapsedTimer pumped;
    pumped.start();
    const auto pump = [&](const QString &path) {
        if (pumped.elapsed() < kPumpMSecs)
            return;
        progress->setLabelText(path);
        QCoreApplication::processEvents();
        pumped.restart();
    };
    QList<QMetaObject::Connection> connections;
    connections << connect(
        m_page.get(), &CRenameBase::addingProgress, this, [&](int done, int, const QString &path) {
            if (counted) {
                progress->setValue(done);
                TaskbarProgress::instance().setProgress(double(done) / paths.size());
            }
            pump(path);
        });
    // Within one big dropped folder: the folder being read, or the rows as they come.
    connections << connect(m_page.get(), &CRenameBase::statusChanged, this,
                           [&](int, const QString &folder) { pump(folder); });
    connections << connect(m_page.get(), &CRenameBase::rowsInserted, this,
                           [&] { pump(progress->labelText()); });

    m_adding = true;
    m_addingStopped = false;
    m_page->addDroppedPaths(paths);
    m_adding = false;
    showCounts(); // in full now
    for (const QMetaObject::Connection &connection : std::as_const(connections))
        disconnect(connection);
    progress.reset();
    TaskbarProgress::instance().clear();
    if (m_closeAfterAdding)
        QTimer::singleShot(0, this, &QWidget::close);
    return canceled || m_addingStopped;
}
