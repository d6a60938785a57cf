#include "mainwindow.h"

#include "commandlineview.h"
#include "emptylistview.h"
#include "favoritesmenu.h"
#include "languagemenu.h"
#include "optionsdialog.h"

#include "foldermonitor.h"
#include "foldertreemodel.h"
#include "mnemonicguard.h"
#include "newnamesdialog.h"
#include "renamelistmodel.h"
#include "renamepagewidget.h"
#include "wheelguard.h"

#include "core/application.h"
#include "core/filename.h"
#include "core/language.h"
#include "core/textformat.h"
#include "engine/pageexecution.h"
#include "engine/previewline.h"
#include "search/renamepage.h"
#include "search/typicalrenamepage.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include <sys/stat.h>

namespace {

// String-table ids of the frame's texts.
enum : int {
    TextFolder = 204,
    TextSelectFolder = 112,
    TextDisplayed = 186,
    TextSelected = 187,
    TipList = 129,
    TextNoneAdded = 268,
    TextLeftOut = 965,
    TextApplication = 106,
    TextFolderList = 203,
    TextSearching = 264,
    TextNothingFound = 189,
    TextDropHere = 250,
};

// The reasons shown at most in the problems' tooltip; the rest are counted.
constexpr int kProblemLines = 30;

const QString kBarSection = QStringLiteral("BarState");
const QString kBarKey = QStringLiteral("State");
const QString kFrameSection = QStringLiteral("MainFrame");
const QString kFrameKey = QStringLiteral("WindowPos");

// A menu or button text in the language in use.
QString ui(const QString &text)
{
    return GetMUIStr(QStringLiteral("Resource"), text);
}

bool isFolder(const QString &path)
{
    struct stat status = {};
    return ::stat(FileName::encode(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , m_page(std::make_unique<CRenamePage>())
{
    setWindowTitle(LoadMUIStr(TextApplication));
    resize(1000, 650);

    CIniFile &ini = mainSettings();
    m_page->loadPageSettings(&ini);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *folderRow = new QHBoxLayout;
    auto *folderLabel = new QLabel(LoadMUIStr(TextFolder) + u':', central);
    m_folder = new QLineEdit(central);
    m_folder->setObjectName(QStringLiteral("folder"));
    folderLabel->setBuddy(m_folder);
    auto *browse = new QToolButton(central);
    browse->setObjectName(QStringLiteral("browse"));
    browse->setText(QStringLiteral("..."));
    browse->setToolTip(LoadMUIStr(TextSelectFolder));
    folderRow->addWidget(folderLabel);
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(browse);
    layout->addLayout(folderRow);
    connect(m_folder, &QLineEdit::returnPressed, this, [this] { openFolder(m_folder->text()); });
    connect(browse, &QToolButton::clicked, this, &MainWindow::browse);
    auto *toFolder = new QAction(this);
    toFolder->setObjectName(QStringLiteral("focusFolder"));
    toFolder->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    toFolder->setShortcutContext(Qt::WindowShortcut);
    connect(toFolder, &QAction::triggered, this, [this] {
        m_folder->setFocus(Qt::ShortcutFocusReason);
        m_folder->selectAll();
    });
    addAction(toFolder);

    m_model = new RenameListModel(m_page.get(), CRenameBase::TargetMode::Folder, this);
    auto *list = new EmptyListView(central);
    list->setEmptyText([this] { return emptyListText(); });
    m_view = list;
    m_view->setObjectName(QStringLiteral("list"));
    m_view->setModel(m_model);
    m_view->setToolTip(LoadMUIStr(TipList));
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // New Name is edited in place: F2, or a click on the selected row's cell.
    m_view->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    m_view->setAcceptDrops(true);
    m_view->setDragDropMode(QAbstractItemView::DragDrop);
    m_view->setDefaultDropAction(Qt::CopyAction);
    m_view->setDropIndicatorShown(false);
    m_view->setShowGrid(false);
    m_view->setWordWrap(false);
    m_view->setAlternatingRowColors(false);
    m_view->verticalHeader()->hide();
    // Rows of one height need no measuring: a million rows stay as quick as ten.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    QHeaderView *header = m_view->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSectionsMovable(true);
    header->setSortIndicatorShown(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->resizeSection(CRenameBase::ColumnName, 200);
    header->resizeSection(CRenameBase::ColumnNewName, 200);
    header->resizeSection(CRenameBase::ColumnFolder, 300);
    layout->addWidget(m_view, 1);
    setCentralWidget(central);

    m_pageWidget = new RenamePageWidget(m_page.get(), this);
    m_pageWidget->setSelectedRows([this] { return selectedRows(); });
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(m_pageWidget);
    scroll->setWidgetResizable(true);
    WheelGuard::install(scroll);
    auto *dock = new QDockWidget(LoadMUIStr(TextApplication), this);
    dock->setObjectName(QStringLiteral("panel"));
    dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    dock->setWidget(scroll);
    addDockWidget(Qt::LeftDockWidgetArea, dock);

    buildFolderTree();
    buildListActions();
    buildHeaderMenu();

    auto *undo = new QAction(ui(QStringLiteral("&Undo")), this);
    undo->setObjectName(QStringLiteral("undoAction"));
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    undo->setShortcutContext(Qt::WindowShortcut);
    connect(undo, &QAction::triggered, m_pageWidget, &RenamePageWidget::undo);
    addAction(undo);
    // A mnemonic whose button is disabled must not turn into a typed letter.
    MnemonicGuard::install(this);

    m_monitor = new FolderMonitor(this);
    // The monitor's thread emits these; they are handled here, on the window's.
    connect(m_monitor, &FolderMonitor::folderChanged, this, &MainWindow::onFolderChanged,
            Qt::QueuedConnection);
    connect(m_monitor, &FolderMonitor::folderGone, this, &MainWindow::moveToExistingFolder,
            Qt::QueuedConnection);
    // A run's own changes are no news from outside; they are told once it has ended.
    connect(m_pageWidget, &RenamePageWidget::runningChanged, m_monitor, &FolderMonitor::setPaused);
    connect(m_pageWidget, &RenamePageWidget::recursionChanged, this, &MainWindow::watchFolder);

    m_displayed = new QLabel(this);
    m_displayed->setObjectName(QStringLiteral("displayedCount"));
    m_selected = new QLabel(this);
    m_selected->setObjectName(QStringLiteral("selectedCount"));
    m_problems = new QLabel(this);
    m_problems->setObjectName(QStringLiteral("problems"));
    statusBar()->addPermanentWidget(m_problems);
    statusBar()->addPermanentWidget(m_displayed);
    statusBar()->addPermanentWidget(m_selected);
    // Said once here: every later write fails the same way, quietly.
    if (const Result<void> writable = ini.CheckWritable(); !writable) {
        auto *unsaved = new QLabel(
            QStringLiteral("Settings are not saved (%1)").arg(writable.error().message), this);
        unsaved->setObjectName(QStringLiteral("settingsNotSaved"));
        statusBar()->addPermanentWidget(unsaved);
        m_settingsNotSavedShown = true;
    }
    connect(m_page.get(), &CRenameBase::listChanged, this, &MainWindow::showProblems);
    // The counts held back while rows arrive show in full once the list is complete.
    connect(m_page.get(), &CRenameBase::listChanged, this, &MainWindow::showCounts);
    connect(m_page.get(), &CRenameBase::busyChanged, this, &MainWindow::showCounts);
    // The empty list's text follows the search.
    connect(m_page.get(), &CRenameBase::busyChanged, m_view->viewport(),
            qOverload<>(&QWidget::update));
    connectModel();
    connect(m_page.get(), &CRenameBase::statusChanged, this,
            [this](int id, const QString &argument) {
                QString text = LoadMUIStr(id);
                if (!argument.isEmpty())
                    text = TextFormat::format(text, {argument});
                statusBar()->showMessage(text);
            });
    showCounts();
    connect(m_pageWidget, &RenamePageWidget::runningChanged, this, [this](bool running) {
        if (!running && m_closeWhenIdle)
            QTimer::singleShot(0, this, &MainWindow::closeWhenIdle);
    });
    menuBar()->addMenu(new FavoritesMenu(this));
    QMenu *tool = menuBar()->addMenu(ui(QStringLiteral("Too&l")));
    tool->setObjectName(QStringLiteral("toolMenu"));
    tool->addAction(ui(QStringLiteral("&Options...")), this, [this] {
        OptionsDialog options({}, {}, this);
        options.exec();
    });
    buildCommandLineView();
    menuNamed(QStringLiteral("helpMenu"), QStringLiteral("&Help"))->addMenu(new LanguageMenu(this));
    buildFrameCommands();
    applyDefaultLayout();
    restoreFrameState();
    restoreColumnLayouts();
}

// The first start, with nothing saved: the panel gets the room its controls ask for, so that
// none of them hides behind its scroll bars; the list takes what is left.
void MainWindow::applyDefaultLayout()
{
    QSize size(1200, 800);
    if (const QScreen *shown = screen())
        size = size.boundedTo(shown->availableGeometry().size() * 0.95);
    resize(size);
    auto *panel = findChild<QDockWidget *>(QStringLiteral("panel"));
    auto *folders = findChild<QDockWidget *>(QStringLiteral("folders"));
    auto *scroll = qobject_cast<QScrollArea *>(panel->widget());
    // Both faces of the page must fit: the taller of them decides.
    QSize wanted = m_pageWidget->sizeHint();
    const auto *rule = m_pageWidget->findChild<QWidget *>(QStringLiteral("ruleFace"));
    const auto *typical = m_pageWidget->findChild<QWidget *>(QStringLiteral("typicalPanel"));
    if (rule && typical) {
        const bool ruleShown = rule->isVisibleTo(m_pageWidget);
        // Widths of a face not shown yet are guesses: only its height counts.
        const int shown = (ruleShown ? rule : typical)->sizeHint().height();
        const int hidden = (ruleShown ? typical : rule)->sizeHint().height();
        wanted.rheight() += std::max(0, hidden - shown);
    }
    const int frame = 2 * scroll->frameWidth();
    const int bar = scroll->verticalScrollBar()->sizeHint().width();
    resizeDocks({panel}, {wanted.width() + frame + bar}, Qt::Horizontal);
    // The dock's title and the separator between the panel and the tree come off its height.
    const int title =
        panel->fontMetrics().height() + 4 +
        2 * panel->style()->pixelMetric(QStyle::PM_DockWidgetTitleMargin, nullptr, panel) +
        style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, this);
    int bars = 0; // the tool bars share one line
    for (const QToolBar *bar : std::as_const(m_toolBars))
        bars = std::max(bars, bar->sizeHint().height());
    const int height =
        size.height() - menuBar()->sizeHint().height() - statusBar()->sizeHint().height() - bars;
    const int panelHeight = std::min(wanted.height() + frame + title,
                                     height - folders->minimumSizeHint().height() - 60);
    resizeDocks({panel, folders}, {panelHeight, height - panelHeight}, Qt::Vertical);
}

MainWindow::~MainWindow()
{
    // The bars hide as they go, while the actions they would update go too.
    for (QToolBar *bar : std::as_const(m_toolBars))
        bar->disconnect(this);
    CIniFile &ini = mainSettings();
    // Dozens of keys change here: one write of the file, with one flush to disk, not one each.
    CIniFile::Batch batch(ini);
    // A name that is not UTF-8 would not come back from the settings file as it was: the
    // last folder that can stays.
    if (const QString folder = currentFolder();
        m_keepFolder && !folder.isEmpty() && !FileName::hasEscapedBytes(folder))
        (void)ini.WriteString(programSection(), SettingsKey::kCurrentFolder, folder); // told below
    saveFrameState();
    saveColumnLayouts();
    m_monitor->stop();
    m_page->stopSearch();
    m_page->stopPreview();
    Result<void> saved = m_page->SaveSettings(ini);
    m_page->SaveMethodTexts(false);
    m_page->SaveFilterHistory();
    if (CTypicalRenamePage *typical = m_page->typical())
        typical->saveSettings();
    if (Result<void> written = batch.Commit(); saved && !written)
        saved = std::move(written);
    // A file known to be read-only was named in the status bar already: no question at exit.
    if (!saved && !m_settingsNotSavedShown)
        m_pageWidget->inform(saved.error().message);
    // Not written, the next start finds the log unfinished and says so.
    (void)PageExecution::CompleteLogOnClose(*m_page);
    // The views read the page until they go: remove them first.
    delete m_view;
    m_view = nullptr;
    delete m_pageWidget;
    m_pageWidget = nullptr;
    delete m_model;
    m_model = nullptr;
}

QString MainWindow::currentFolder() const
{
    return m_folder->text();
}

void MainWindow::openFolder(const QString &path)
{
    QString folder = QDir::cleanPath(QDir::fromNativeSeparators(path.trimmed()));
    if (folder.isEmpty())
        return;
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir())
        folder = info.absolutePath();
    else if (info.isRelative())
        folder = info.absoluteFilePath();
    m_folder->setText(folder);
    m_page->setCurrentFolder(folder);
    m_page->Reload(true);
    selectInTree(folder);
    watchFolder();
}

void MainWindow::watchFolder()
{
    const QString folder = m_folder->text();
    if (folder.isEmpty() || m_page->targetMode() != CRenameBase::TargetMode::Folder ||
        !m_monitor->start(folder, m_page->settings().enableSub))
        m_monitor->stop(); // a folder that cannot be watched is simply not refreshed
}

void MainWindow::onFolderChanged()
{
    if (!isFolder(m_folder->text())) {
        moveToExistingFolder();
        return;
    }
    m_page->Reload(true);
    if (m_tree->currentIndex().isValid())
        m_treeModel->readInBackground(m_tree->currentIndex());
}

void MainWindow::moveToExistingFolder()
{
    QString folder = m_folder->text();
    if (folder.isEmpty() || isFolder(folder)) {
        watchFolder();
        return;
    }
    while (folder != u'/' && !isFolder(folder)) {
        const qsizetype slash = folder.lastIndexOf(u'/');
        if (slash < 0)
            return;
        folder = slash == 0 ? QStringLiteral("/") : folder.left(slash);
    }
    m_treeModel->refreshAll();
    openFolder(folder);
}

void MainWindow::connectModel()
{
    connect(m_view->horizontalHeader(), &QHeaderView::sectionClicked, m_model,
            &RenameListModel::sortByHeaderClick);
    connect(m_model, &RenameListModel::sortChanged, this, &MainWindow::onSortChanged);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &MainWindow::showCounts);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &MainWindow::showCounts);
    connect(m_model, &QAbstractItemModel::modelReset, this, &MainWindow::showCounts);
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainWindow::showCounts);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &MainWindow::updateCommands);
    m_model->setDragSource([this](const QList<int> &rows) { return dragOut(rows); });
    connect(m_model, &RenameListModel::pathsDropped, this,
            [this](const QStringList &paths, const QStringList &refused) {
                dropPaths(paths, refused);
            });
}

void MainWindow::dropPaths(const QStringList &paths, const QStringList &refused)
{
    if (m_pageWidget->isRunning())
        return;
    if (!refused.isEmpty())
        m_pageWidget->inform(refused.join(u'\n'));
    if (paths.isEmpty())
        return;
    if (m_page->targetMode() == CRenameBase::TargetMode::Folder) {
        openFolder(paths.first()); // a file stands for its folder
        return;
    }
    if (m_adding)
        return;
    const int before = m_page->rowCount();
    const bool canceled = addWithProgress(paths);
    m_droppedPaths += paths;
    showProblems();
    if (m_page->rowCount() == before && !canceled) {
        QString text = LoadMUIStr(TextNoneAdded);
        const QList<CRenameBase::Problem> problems = m_page->problems();
        for (qsizetype i = 0; i < problems.size() && i < kProblemLines; ++i)
            text += u'\n' + problems.at(i).path + QStringLiteral(": ") + problems.at(i).reason;
        m_pageWidget->inform(text);
    }
}

QList<int> MainWindow::selectedRows() const
{
    QList<int> rows;
    for (const QItemSelectionRange &range : m_view->selectionModel()->selection()) {
        if (range.left() != 0)
            continue;
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

QByteArray MainWindow::selectedRowsAsTsv()
{
    QByteArray text;
    if (m_model->list() != m_page->targetMode())
        return text;
    for (const int row : selectedRows())
        text += previewTsvLine(*m_page, row);
    return text;
}

void MainWindow::deleteSelectedRows()
{
    if (m_page->targetMode() != CRenameBase::TargetMode::File || m_pageWidget->isRunning())
        return;
    const QList<int> rows = selectedRows();
    if (!rows.isEmpty() && m_page->deleteRows(rows)) {
        m_droppedRowsDeleted = true;
        m_page->RefreshPreview(); // numbers follow the rows that are left
    }
}

void MainWindow::invertSelection()
{
    const int rows = m_model->rowCount();
    if (rows == 0)
        return;
    // One range for the whole list: nothing per row.
    const QItemSelection all(m_model->index(0, 0), m_model->index(rows - 1, 0));
    m_view->selectionModel()->select(all, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
}

namespace {

QUrl localUrl(const QString &path)
{
    // From the bytes: QUrl::fromLocalFile would spoil names that are not UTF-8.
    return QUrl::fromEncoded(QByteArray("file://") + FileName::encode(path).toPercentEncoding("/"));
}

QString pathOf(const CRenameItem *item)
{
    QString folder = item->folderDisplay();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + item->m_strName;
}

} // namespace

void MainWindow::buildListActions()
{
    const auto add = [this](const char *name, const QString &text, const QKeySequence &key,
                            auto slot) {
        auto *action = new QAction(text, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, slot);
        m_view->addAction(action);
        return action;
    };
    add("deleteFromList", ui(QStringLiteral("&Delete from List")), QKeySequence(Qt::Key_Delete),
        &MainWindow::deleteSelectedRows);
    add("invertSelection", ui(QStringLiteral("&Invert Selection")),
        QKeySequence(Qt::CTRL | Qt::Key_I), &MainWindow::invertSelection);
    add("copyRows", ui(QStringLiteral("&Copy")), QKeySequence::Copy, [this] {
        const QByteArray text = selectedRowsAsTsv();
        if (text.isEmpty())
            return;
        auto *data = new QMimeData;
        data->setData(QStringLiteral("text/plain"), text);
        QGuiApplication::clipboard()->setMimeData(data);
    });
    // The new names in a text editor, taken back as typed names; anywhere in the window.
    QAction *asText = add("editNewNamesAsText", ui(QStringLiteral("Edit New Names as &Text...")),
                          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), [this] {
                              if (m_pageWidget->isRunning() || m_page->rowCount() == 0)
                                  return;
                              NewNamesDialog dialog(*m_page, this);
                              dialog.exec();
                          });
    asText->setShortcutContext(Qt::WindowShortcut);
    addAction(asText);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, &MainWindow::showListMenu);
}

void MainWindow::showListMenu(const QPoint &position)
{
    const QModelIndex index = m_view->indexAt(position);
    const CRenameItem *item = index.isValid() ? m_model->itemAt(index.row()) : nullptr;
    if (!item)
        return;
    const QString path = pathOf(item);
    const QString folder = path.left(std::max<qsizetype>(1, path.lastIndexOf(u'/')));
    QMenu menu(this);
    connect(menu.addAction(ui(QStringLiteral("&Open"))), &QAction::triggered, this,
            [path] { QDesktopServices::openUrl(localUrl(path)); });
    connect(menu.addAction(ui(QStringLiteral("Open Containing &Folder"))), &QAction::triggered,
            this, [folder] { QDesktopServices::openUrl(localUrl(folder)); });
    connect(menu.addAction(ui(QStringLiteral("Copy &Path"))), &QAction::triggered, this, [path] {
        auto *data = new QMimeData;
        data->setData(QStringLiteral("text/plain"), FileName::encode(path));
        data->setData(QStringLiteral("text/uri-list"), localUrl(path).toEncoded() + "\r\n");
        QGuiApplication::clipboard()->setMimeData(data);
    });
    // The rows chosen, or the one clicked when it is not among them.
    QList<int> rows = selectedRows();
    if (!rows.contains(index.row()))
        rows = {index.row()};
    QAction *trash = menu.addAction(ui(QStringLiteral("Move to T&rash")));
    trash->setObjectName(QStringLiteral("moveToTrash"));
    trash->setEnabled(canMoveToTrash());
    connect(trash, &QAction::triggered, this, [this, rows] { moveRowsToTrash(rows); });
    menu.addSeparator();
    for (QAction *action : m_view->actions())
        menu.addAction(action);
    menu.exec(m_view->viewport()->mapToGlobal(position));
}

QString MainWindow::emptyListText() const
{
    if (m_model->rowCount() > 0)
        return {};
    if (m_page->isSearching() || m_page->isPreviewing())
        return LoadMUIStr(TextSearching);
    if (m_model->list() == CRenameBase::TargetMode::File)
        return LoadMUIStr(TextDropHere);
    if (m_folder->text().isEmpty())
        return {};
    // An unreadable folder says why nothing is listed.
    const QList<CRenameBase::Problem> problems = m_page->problems();
    if (!problems.isEmpty())
        return problems.first().path + QStringLiteral(": ") + problems.first().reason;
    return LoadMUIStr(TextNothingFound);
}

QString MainWindow::problemsText() const
{
    return m_problems->text();
}

void MainWindow::showProblems()
{
    const QList<CRenameBase::Problem> problems = m_page->problems();
    if (problems.isEmpty()) {
        m_problems->clear();
        m_problems->setToolTip(QString());
        return;
    }
    m_problems->setText(
        TextFormat::format(LoadMUIStr(TextLeftOut), {QString::number(problems.size())}));
    QStringList lines;
    for (qsizetype i = 0; i < problems.size() && i < kProblemLines; ++i)
        lines.append(problems.at(i).path + QStringLiteral(": ") + problems.at(i).reason);
    if (problems.size() > kProblemLines)
        lines.append(QStringLiteral("..."));
    m_problems->setToolTip(lines.join(u'\n'));
}

void MainWindow::showList(CRenameBase::TargetMode list)
{
    if (m_model->list() == list)
        return;
    keepColumnLayout();
    const CRenameBase::TargetMode previous = m_model->list();
    RenameListModel *old = m_model;
    QItemSelectionModel *oldSelection = m_view->selectionModel();
    m_model = new RenameListModel(m_page.get(), list, this);
    m_view->setModel(m_model);
    delete oldSelection;
    delete old;
    connectModel();
    showColumnLayout(previous);
    const int column = m_model->sortColumn();
    onSortChanged(column == int(CRenameBase::kUnsorted) ? -1 : column, m_model->sortAscending());
    showCounts();
}

void MainWindow::openTargets(const QStringList &paths)
{
    // The objects count as they are: files and folders alike, nothing from below them.
    setTargetMode(CRenameBase::TargetMode::File);
    m_page->SetRecursive(false);
    m_page->SetTargetFiles(true);
    m_page->SetTargetFolders(true);
    // Many paths from a start are read like a drop of as many, in sight and with Cancel.
    if (!paths.isEmpty() && !m_adding)
        (void)addWithProgress(paths); // what a cancel left out is simply not listed
    m_droppedPaths += paths;
}

void MainWindow::buildFolderTree()
{
    m_treeModel = new FolderTreeModel(this);
    m_tree = new QTreeView(this);
    m_tree->setObjectName(QStringLiteral("folderTree"));
    m_tree->setModel(m_treeModel);
    m_tree->setHeaderHidden(true);
    m_tree->setUniformRowHeights(true);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                if (m_selectingInTree || !current.isValid())
                    return;
                const QString folder = m_treeModel->path(current);
                if (folder != m_folder->text())
                    openFolder(folder);
            });

    auto *refresh = new QAction(ui(QStringLiteral("Re&fresh")), this);
    refresh->setObjectName(QStringLiteral("refreshTree"));
    refresh->setShortcut(QKeySequence(Qt::Key_F5));
    refresh->setShortcutContext(Qt::WindowShortcut);
    connect(refresh, &QAction::triggered, this, &MainWindow::refreshFolderTree);
    m_tree->addAction(refresh);
    addAction(refresh);
    auto *toTree = new QAction(this);
    toTree->setObjectName(QStringLiteral("focusTree"));
    toTree->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab));
    toTree->setShortcutContext(Qt::WindowShortcut);
    connect(toTree, &QAction::triggered, m_tree, qOverload<>(&QWidget::setFocus));
    addAction(toTree);
    auto *hidden = new QAction(ui(QStringLiteral("Show &Hidden Folders")), this);
    hidden->setObjectName(QStringLiteral("showHiddenFolders"));
    hidden->setCheckable(true);
    connect(hidden, &QAction::toggled, this, [this](bool show) {
        m_treeModel->setShowHidden(show);
        selectInTree(m_folder->text());
    });
    m_tree->addAction(hidden);

    auto *dock = new QDockWidget(LoadMUIStr(TextFolderList), this);
    dock->setObjectName(QStringLiteral("folders"));
    dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    dock->setWidget(m_tree);
    addDockWidget(Qt::LeftDockWidgetArea, dock);
}

void MainWindow::selectInTree(const QString &folder)
{
    const QModelIndex index = m_treeModel->indexOfPath(folder);
    if (!index.isValid())
        return;
    m_selectingInTree = true;
    m_tree->setCurrentIndex(index);
    m_tree->scrollTo(index);
    m_selectingInTree = false;
    // The folder may hold a million files: its subfolders are read off this thread.
    m_treeModel->readInBackground(index, [this](const QModelIndex &read) {
        if (m_tree->currentIndex() == read)
            m_tree->expand(read);
    });
}

void MainWindow::refreshFolderTree()
{
    m_treeModel->refreshAll();
    selectInTree(m_folder->text());
}

void MainWindow::saveScreenshotWhenListed(const QString &file)
{
    auto *poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this, poll, file] {
        if (!isVisible() || m_page->isSearching() || m_page->isPreviewing())
            return;
        poll->deleteLater();
        poll->stop();
        // The last batch of rows is drawn before the picture is taken.
        QCoreApplication::processEvents();
        const bool saved = grab().save(file, "PNG");
        if (!saved)
            qWarning("cannot write %s", qPrintable(file));
        Q_EMIT screenshotTaken(saved);
    });
    poll->start(50);
}

void MainWindow::browse()
{
    const QString chosen =
        QFileDialog::getExistingDirectory(this, LoadMUIStr(TextSelectFolder), m_folder->text());
    if (!chosen.isEmpty())
        openFolder(chosen);
}

void MainWindow::showCounts()
{
    // While rows arrive the counts move in steps of 20 (what a count updated row by row would
    // show at that moment), so the status bar does not churn at every batch.
    const bool filling = m_adding || m_page->isSearching();
    const auto shown = [filling](int count) { return filling ? count - count % 20 : count; };
    const int displayed = m_model->rowCount();
    m_displayed->setText(TextFormat::format(LoadMUIStr(TextDisplayed), {shown(displayed)}));
    // Whole rows are selected: counting the ranges costs nothing per row.
    int selected = 0;
    for (const QItemSelectionRange &range : m_view->selectionModel()->selection()) {
        if (range.left() == 0)
            selected += range.height();
    }
    m_selected->setText(TextFormat::format(LoadMUIStr(TextSelected), {shown(selected)}));
    if (m_commandLine)
        m_commandLine->scheduleRefresh();
    updateCommands();
}

void MainWindow::onSortChanged(int column, bool ascending)
{
    QHeaderView *header = m_view->horizontalHeader();
    header->setSortIndicatorShown(column >= 0);
    if (column >= 0)
        header->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void MainWindow::closeWhenIdle()
{
    // The drop's adding runs inside this loop's stack: stop it, so that the loop can end.
    if (m_adding) {
        m_addingStopped = true;
        m_page->cancelAdding();
        // Paths given at start are read before the main loop runs, where quit() does nothing.
        m_closeAfterAdding = true;
    }
    if (m_pageWidget && m_pageWidget->isRunning()) {
        m_closeWhenIdle = true;
        return;
    }
    // Questions still open are answered with their escape; the main loop ends after them.
    QCoreApplication::quit();
}

void MainWindow::saveFrameState() const
{
    CIniFile &ini = mainSettings();
    // A frame not saved opens as it did before; the page's settings tell a failed file.
    (void)ini.WriteString(kBarSection, kBarKey, QString::fromLatin1(saveState().toBase64()));
    (void)ini.WriteString(kFrameSection, kFrameKey, QString::fromLatin1(saveGeometry().toBase64()));
    // Qt's state leaves the status bar out.
    (void)ini.WriteInt(kBarSection, QStringLiteral("StatusBar"), statusBar()->isHidden() ? 0 : 1);
    (void)ini.WriteInt(kFrameSection, QStringLiteral("ShowShellFolderBar"),
                       folderTreeWanted() ? 1 : 0);
    keepPanelScroll();
    (void)ini.WriteInt(programSection(), QStringLiteral("Page"), 0);
    (void)ini.WriteInt(programSection(), QStringLiteral("Specify"),
                       m_page->targetMode() == CRenameBase::TargetMode::Folder ? 1 : 0);
}

void MainWindow::restoreFrameState()
{
    const CIniFile &ini = mainSettings();
    if (m_defaultLayout.isEmpty())
        m_defaultLayout = saveState();
    const QByteArray geometry =
        QByteArray::fromBase64(ini.GetString(kFrameSection, kFrameKey).toLatin1());
    if (!geometry.isEmpty())
        (void)restoreGeometry(geometry);
    const QByteArray state = QByteArray::fromBase64(ini.GetString(kBarSection, kBarKey).toLatin1());
    if (!state.isEmpty())
        (void)restoreState(state);
    statusBar()->setVisible(ini.GetInt(kBarSection, QStringLiteral("StatusBar"), 1) != 0);
    m_showFolderTree = ini.GetInt(kFrameSection, QStringLiteral("ShowShellFolderBar"), 1) != 0;
    if (ini.GetInt(programSection(), QStringLiteral("Specify"), 1) == 0)
        setTargetMode(CRenameBase::TargetMode::File);
    showFolderTree();
    restorePanelScroll();
    updateCommands();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A run or an undo must finish: its log and the objects would be left half done.
    if (m_pageWidget && m_pageWidget->isRunning()) {
        event->ignore();
        return;
    }
    // The window goes once the drop's adding has stopped.
    if (m_adding) {
        m_addingStopped = true;
        m_page->cancelAdding();
        m_closeAfterAdding = true;
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}
