// View > Command Line: the CLI commands of the page's state, shown and copied.

#include "mainwindow.h"

#include "commandlineview.h"
#include "renamepagewidget.h"

#include "core/application.h"
#include "core/folders.h"
#include "core/language.h"
#include "engine/pageexecution.h"
#include "search/renamepage.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDockWidget>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>

namespace {

// Looks the text up in the "Resource" strings of the language in use, so titles follow the chosen
// language.
QString ui(const QString &text)
{
    return GetMUIStr(QStringLiteral("Resource"), text);
}

} // namespace

// Returns the menu bar's menu with this object name and makes one with the translated title only
// when none exists, so several builders can add to the same View menu without making a second one.
QMenu *MainWindow::menuNamed(const QString &name, const QString &title)
{
    if (auto *menu = menuBar()->findChild<QMenu *>(name))
        return menu;
    QMenu *menu = menuBar()->addMenu(ui(title));
    menu->setObjectName(name);
    return menu;
}

// Makes the Command Line dock, hidden at the bottom, and its View entries. The view is also told
// to refresh when the page's mode, number type, start and step controls change or any of its menus
// is used; a control not found by its object name is simply not connected.
void MainWindow::buildCommandLineView()
{
    m_commandLine = new CommandLineView(
        m_page.get(), [this] { return commandContext(); }, this);
    auto *dock = new QDockWidget(ui(QStringLiteral("Command Line")), this);
    dock->setObjectName(QStringLiteral("commandLine"));
    dock->setWidget(m_commandLine);
    addDockWidget(Qt::BottomDockWidgetArea, dock);
    dock->hide();
    // Settings that change no new name give the page no signal of their own.
    for (const char *name : {"mode", "numberType"}) {
        if (auto *combo = m_pageWidget->findChild<QComboBox *>(QString::fromLatin1(name)))
            connect(combo, &QComboBox::currentIndexChanged, m_commandLine,
                    &CommandLineView::scheduleRefresh);
    }
    for (const char *name : {"numberStart", "numberStep"}) {
        if (auto *spin = m_pageWidget->findChild<QSpinBox *>(QString::fromLatin1(name)))
            connect(spin, &QSpinBox::valueChanged, m_commandLine,
                    &CommandLineView::scheduleRefresh);
    }
    // Any entry chosen in any of the page widget's menus schedules a refresh as well.
    for (QMenu *menu : m_pageWidget->findChildren<QMenu *>())
        connect(menu, &QMenu::triggered, m_commandLine, &CommandLineView::scheduleRefresh);

    QMenu *view = menuNamed(QStringLiteral("viewMenu"), QStringLiteral("&View"));
    // The dock's own toggle action is reused, so its check mark follows the dock even when the
    // dock is closed from its title bar.
    QAction *show = dock->toggleViewAction();
    show->setObjectName(QStringLiteral("showCommandLine"));
    show->setText(ui(QStringLiteral("&Command Line")));
    show->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    show->setShortcutContext(Qt::WindowShortcut);
    view->addAction(show);
    // Added to the window as well, the shortcut works while the menu is closed, anywhere in the
    // window.
    addAction(show);

    auto *copy = new QAction(ui(QStringLiteral("Co&py Preview Command")), this);
    copy->setObjectName(QStringLiteral("copyCommandLine"));
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    copy->setShortcutContext(Qt::WindowShortcut);
    connect(copy, &QAction::triggered, this, &MainWindow::copyCommandLine);
    view->addAction(copy);
    addAction(copy);
}

// Gathers what the command needs besides the page itself: the home folder, how many rows are
// selected, the last destination kept in the settings, and what was dropped on the file-mode list.
EquivalentCommand::Context MainWindow::commandContext() const
{
    EquivalentCommand::Context context;
    context.home = Folders::home();
    // Whole rows are selected: counting the ranges costs nothing per row.
    for (const QItemSelectionRange &range : m_view->selectionModel()->selection()) {
        // Only ranges starting at column 0 are counted: ranges over rows 2..4 and row 7 give 3 + 1
        // = 4.
        if (range.left() == 0)
            context.selectedRows += range.height();
    }
    // The run offers the last destination first.
    const QStringList destinations =
        PageExecution::loadDestinations(mainSettings(), m_page->GetSection());
    // With no destination kept, the context's destination stays as it was constructed.
    if (!destinations.isEmpty())
        context.destination = destinations.first();
    context.droppedPaths = m_droppedPaths;
    context.droppedRowsDeleted = m_droppedRowsDeleted;
    return context;
}

void MainWindow::copyCommandLine()
{
    const EquivalentCommand::Line line = EquivalentCommand::preview(*m_page, commandContext());
    // A reason means no command can be given; its string is shown in the status bar and the
    // clipboard keeps what it had.
    if (line.reason) {
        statusBar()->showMessage(LoadMUIStr(line.reason));
        return;
    }
    // The clipboard takes ownership of the mime data, so it is not deleted here.
    auto *data = new QMimeData;
    data->setText(line.text);
    QGuiApplication::clipboard()->setMimeData(data);
}
