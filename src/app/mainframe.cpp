// The frame's commands: File, Edit, View and Help menus, the tool bars, the status bar's
// prompts, the target mode, the panel's font, the help and the about box.

#include "mainwindow.h"

#include "aboutdialog.h"
#include "helpfiles.h"
#include "renamelistmodel.h"
#include "renamepagewidget.h"

#include "core/application.h"
#include "core/dialogsettings.h"
#include "core/folders.h"
#include "core/language.h"
#include "core/stringtable.h"
#include "core/textformat.h"
#include "search/renamepage.h"

#include <QAction>
#include <QActionGroup>
#include <QDesktopServices>
#include <QDockWidget>
#include <QEvent>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// String-table ids of the frame's texts.
enum : int {
    TextSpecifyFolder = 261,
    TextSpecifyFile = 262,
    TextFirstPage = 243, // 243..246: the pages' names
    TextDonationAddress = 237,
    TextWebAddress = 212,
    TextHelpMissing = 990,
    TextNoOpener = 991,
};

const QString kBarSection = QStringLiteral("BarState");
const QString kStatusBarKey = QStringLiteral("StatusBar");
const QString kFrameSection = QStringLiteral("MainFrame");
const QString kFolderTreeKey = QStringLiteral("ShowShellFolderBar");
const QString kSpecifyKey = QStringLiteral("Specify");
const QString kPageKey = QStringLiteral("Page");
// The panel's scroll position is kept once per target mode under these keys of the program
// section: keepPanelScroll writes the one of the mode being left, restorePanelScroll reads the one
// of the mode entered.
const QString kScrollFolderKey = QStringLiteral("Scroll_SpecifyFolder");
const QString kScrollFileKey = QStringLiteral("Scroll_SpecifyFile");

// The function panel's font sizes, in points.
constexpr int kSmallestFont = 7;
// setPanelFont clamps a point size into this range: a chosen 14 pt face is shown at 11 pt, a 6 pt
// one at 7 pt.
constexpr int kLargestFont = 11;

QString ui(const QString &text)
{
    return GetMUIStr(QStringLiteral("Resource"), text);
}

// Theme icons of the tool buttons; without an icon theme the buttons show their text only.
const char *iconName(FrameCommand::Id id)
{
    switch (id) {
    case FrameCommand::SpecifyFile:
        return "text-x-generic";
    case FrameCommand::SpecifyFolder:
        return "folder";
    case FrameCommand::PageRename:
        return "edit-rename";
    case FrameCommand::PageTagRename:
        return "audio-x-generic";
    case FrameCommand::PageAttribute:
        return "document-properties";
    case FrameCommand::PageNumberedObject:
        return "document-new";
    default:
        return "";
    }
}

// Calls back whenever a widget is enabled or disabled (the page's Undo button).
class EnabledWatcher : public QObject
{
public:
    // Parented to the watched widget, so the watcher and its filter are destroyed along with it.
    EnabledWatcher(QWidget *watched, std::function<void()> changed)
        : QObject(watched)
        , m_changed(std::move(changed))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::EnabledChange)
            m_changed();
        // The event is only observed: passing it on lets the widget handle its change as usual.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_changed;
};

} // namespace

// Until buildFrameCommands fills m_commands, actions are found by their object name; afterwards
// only the hash is asked, so an id with no action, or one made later, gives nullptr.
QAction *MainWindow::command(FrameCommand::Id id) const
{
    // Looked up on every change of the list: no search through the window's children then.
    if (!m_commands.isEmpty())
        return m_commands.value(id);
    return findChild<QAction *>(QString::fromLatin1(FrameCommand::entry(id).objectName));
}

FrameCommand::State MainWindow::commandState() const
{
    FrameCommand::State state;
    state.page = 0;
    state.folderMode = m_page->targetMode() == CRenameBase::TargetMode::Folder;
    state.hasSelection = m_view->selectionModel() && m_view->selectionModel()->hasSelection();
    // A current index alone is not enough: the list must hold rows too. Without an Undo button
    // found on the page, undo counts as disabled.
    state.hasCurrentItem = m_view->currentIndex().isValid() && m_model->rowCount() > 0;
    state.undoEnabled = m_undoButton && m_undoButton->isEnabled();
    state.running = m_pageWidget->isRunning();
    state.pagesShown = 1; // the other pages have no window yet
    return state;
}

// The menus, tool bars and status line are assembled in one pass; m_commands stays empty until the
// end, so each command() call here still finds its action by object name, including one made just
// before by action().
void MainWindow::buildFrameCommands()
{
    using namespace FrameCommand;
    // Every letter of "File" and "Edit" belongs to a control shown at the same time: these two
    // menus are reached with the arrow keys from another menu.
    QMenu *file = menuNamed(QStringLiteral("fileMenu"), QStringLiteral("File"));
    QMenu *edit = menuNamed(QStringLiteral("editMenu"), QStringLiteral("Edit"));
    QMenu *view = menuNamed(QStringLiteral("viewMenu"), QStringLiteral("&View"));
    QMenu *help = menuNamed(QStringLiteral("helpMenu"), QStringLiteral("&Help"));
    // File, Edit and View lead the bar, before the menus made earlier.
    QAction *first = menuBar()->actions().value(0);
    // Each menu is taken off the bar and inserted before the same first action, so one already on
    // the bar moves instead of showing twice and the three end up as File, Edit, View; on an empty
    // bar they are appended.
    for (QMenu *menu : {file, edit, view}) {
        menuBar()->removeAction(menu->menuAction());
        menuBar()->insertMenu(first, menu);
    }

    // Actions made elsewhere keep their object and slot; the rest are made here.
    const auto action = [this](Id id) {
        const Entry &e = entry(id);
        QAction *a = findChild<QAction *>(QString::fromLatin1(e.objectName));
        if (!a) {
            a = new QAction(ui(QString::fromLatin1(e.menuText)), this);
            a->setObjectName(QString::fromLatin1(e.objectName));
            if (!e.key.isEmpty()) {
                a->setShortcut(e.key);
                a->setShortcutContext(Qt::WindowShortcut);
                addAction(a);
            }
        }
        a->setStatusTip(prompt(id));
        return a;
    };

    connect(action(Exit), &QAction::triggered, this, &QWidget::close);
    file->addAction(command(Exit));

    edit->addAction(action(Undo));
    edit->addSeparator();
    edit->addAction(action(DeleteFromList));
    connect(action(SelectAll), &QAction::triggered, m_view, &QAbstractItemView::selectAll);
    edit->addAction(command(SelectAll));
    edit->addAction(action(InvertSelection));
    // Moves the current cell to New Name of the same row without changing the selection, and gives
    // the view focus first so that the editor opened there takes the keys. Nothing happens without
    // a current row.
    connect(action(EditName), &QAction::triggered, this, [this] {
        const QModelIndex current = m_view->currentIndex();
        if (!current.isValid())
            return;
        const QModelIndex newName = m_model->index(current.row(), CRenameBase::ColumnNewName);
        m_view->setFocus(Qt::ShortcutFocusReason);
        m_view->selectionModel()->setCurrentIndex(newName, QItemSelectionModel::NoUpdate);
        m_view->edit(newName);
    });
    edit->addAction(command(EditName));
    edit->addSeparator();
    for (const char *name : {"copyRows", "editNewNamesAsText"}) {
        if (auto *a = findChild<QAction *>(QString::fromLatin1(name)))
            edit->addAction(a);
    }

    // Must come before the View items: the mode and page commands listed there are the tool bars'
    // buttons, and m_toolBars must be filled for the Tool Bar toggle.
    buildToolBars();
    QList<QAction *> viewItems;
    QAction *toolBar = action(ToolBar);
    toolBar->setCheckable(true);
    toolBar->setChecked(true);
    // One toggle for all bars; its mark is set again in updateCommands, checked while any bar is
    // not hidden.
    connect(toolBar, &QAction::triggered, this, [this](bool shown) {
        for (QToolBar *bar : std::as_const(m_toolBars))
            bar->setVisible(shown);
    });
    QAction *status = action(StatusBar);
    status->setCheckable(true);
    status->setChecked(true);
    connect(status, &QAction::triggered, statusBar(), &QWidget::setVisible);
    // A nullptr entry stands for a separator in the loop below.
    viewItems << toolBar << status << nullptr << command(SpecifyFile) << command(SpecifyFolder)
              << nullptr;
    for (Id page : {PageRename, PageTagRename, PageAttribute, PageNumberedObject})
        viewItems << command(page);
    viewItems << nullptr;
    connect(action(Font), &QAction::triggered, this, &MainWindow::chooseFont);
    viewItems << command(Font) << action(RefreshTree);
    connect(action(ResetLayout), &QAction::triggered, this, &MainWindow::resetWindowLayout);
    viewItems << command(ResetLayout) << nullptr;
    // Ahead of what the view menu holds already (the command line).
    QAction *before = view->actions().value(0);
    for (QAction *item : std::as_const(viewItems)) {
        if (item)
            view->insertAction(before, item);
        else
            view->insertSeparator(before);
    }

    // The Options item added by the constructor takes the Options entry's object name, so
    // command(Options) finds it and its state and prompt are handled like the others; a missing or
    // empty Tool menu is left alone.
    if (auto *tool = menuBar()->findChild<QMenu *>(QStringLiteral("toolMenu"));
        tool && !tool->actions().isEmpty()) {
        QAction *options = tool->actions().first();
        options->setObjectName(QString::fromLatin1(entry(Options).objectName));
        options->setStatusTip(prompt(Options));
    }

    // Help and a separator go ahead of the item already first in the Help menu; the web, donation
    // and About items follow at its end.
    QAction *language = help->actions().value(0);
    connect(action(Help), &QAction::triggered, this, &MainWindow::showHelp);
    help->insertAction(language, command(Help));
    help->insertSeparator(language);
    help->addSeparator();
    // Addresses are left out of a build that has none: their items are not shown then.
    const QString web = LoadMUIStr(TextWebAddress);
    connect(action(OnlinePage), &QAction::triggered, this,
            [web] { QDesktopServices::openUrl(QUrl(web)); });
    command(OnlinePage)->setVisible(!web.isEmpty());
    const QString donation = StringTable::text(TextDonationAddress);
    connect(action(DonationPage), &QAction::triggered, this,
            [donation] { QDesktopServices::openUrl(QUrl(donation)); });
    command(DonationPage)->setVisible(!donation.isEmpty());
    connect(action(About), &QAction::triggered, this, [this] {
        AboutDialog about(AboutTexts::current(), this);
        about.exec();
    });
    help->addAction(command(OnlinePage));
    help->addAction(command(DonationPage));
    help->addAction(command(About));

    m_idle = new QLabel(LoadMUIStr(kIdleText), this);
    m_idle->setObjectName(QStringLiteral("idleText"));
    // A prompt or a message covers it; it shows again when they go. Qt hides it only when it is
    // visible at the message, so one given before the window shows left both drawn over each other.
    statusBar()->addWidget(m_idle, 1);
    connect(statusBar(), &QStatusBar::messageChanged, m_idle,
            [this](const QString &message) { m_idle->setVisible(message.isEmpty()); });

    // Found by the object name "undo" on the page widget; its enabled state feeds commandState,
    // and the watcher refreshes the commands whenever it changes, since QWidget has no signal for
    // that.
    m_undoButton = m_pageWidget->findChild<QPushButton *>(QStringLiteral("undo"));
    if (m_undoButton)
        new EnabledWatcher(m_undoButton, [this] { updateCommands(); });
    // Filled only after every action above exists; from here on command() reads just this hash,
    // and an entry whose action was not found maps to nullptr, which updateCommands skips.
    QHash<int, QAction *> commands;
    for (const Entry &e : table())
        commands.insert(e.id, command(e.id));
    m_commands = commands;
    // A run starting or ending, or a menu about to open, brings the enabled states up to date.
    connect(m_pageWidget, &RenamePageWidget::runningChanged, this, &MainWindow::updateCommands);
    for (QMenu *menu : {file, edit, view, help})
        connect(menu, &QMenu::aboutToShow, this, &MainWindow::updateCommands);
    // The saved height is in pixels at 96 per inch, its sign ignored: -16 gives 16 × 72 / 96 = 12
    // pt, which setPanelFont then clamps to 11. A height of 0 keeps the current size, weights from
    // 600 up count as bold, and false keeps this load from being saved straight back.
    if (const std::optional<DialogFont> saved = LoadDialogFont(mainSettings(), programSection())) {
        QFont font = m_pageWidget->font();
        font.setFamily(saved->faceName);
        if (saved->height != 0)
            font.setPointSizeF(std::abs(saved->height) * 72.0 / 96.0);
        font.setWeight(saved->weight >= 600 ? QFont::Bold : QFont::Normal);
        font.setItalic(saved->italic != 0);
        setPanelFont(font, false);
    }
    updateCommands();
}

void MainWindow::buildToolBars()
{
    using namespace FrameCommand;
    // Each bar is kept in m_toolBars and refreshes the commands when shown or hidden, so the Tool
    // Bar mark follows a bar hidden by any means.
    const auto bar = [this](const char *name, const QString &title) {
        auto *toolBar = new QToolBar(title, this);
        toolBar->setObjectName(QString::fromLatin1(name));
        toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        toolBar->setIconSize(QSize(24, 24));
        addToolBar(Qt::TopToolBarArea, toolBar);
        m_toolBars.append(toolBar);
        connect(toolBar, &QToolBar::visibilityChanged, this, &MainWindow::updateCommands);
        return toolBar;
    };
    // An action made with a group as parent joins it, and a QActionGroup is exclusive by default,
    // so checking one button of a bar unchecks the others. label is a string-table id for the text
    // beside the icon.
    const auto button = [this](Id id, int label, QActionGroup *group) {
        auto *a = new QAction(ui(QString::fromLatin1(entry(id).menuText)), group);
        a->setObjectName(QString::fromLatin1(entry(id).objectName));
        a->setIconText(LoadMUIStr(label));
        a->setIcon(QIcon::fromTheme(QString::fromLatin1(iconName(id))));
        a->setCheckable(true);
        a->setStatusTip(prompt(id));
        a->setToolTip(FrameCommand::toolTip(id));
        return a;
    };

    QToolBar *modes = bar("modeBar", ui(QStringLiteral("Target")));
    auto *modeGroup = new QActionGroup(this);
    QAction *file = button(SpecifyFile, TextSpecifyFile, modeGroup);
    QAction *folder = button(SpecifyFolder, TextSpecifyFolder, modeGroup);
    connect(file, &QAction::triggered, this, [this] { specify(CRenameBase::TargetMode::File); });
    connect(folder, &QAction::triggered, this,
            [this] { specify(CRenameBase::TargetMode::Folder); });
    modes->addAction(file);
    modes->addAction(folder);

    QToolBar *pages = bar("pageBar", ui(QStringLiteral("Pages")));
    auto *pageGroup = new QActionGroup(this);
    // Page labels take consecutive ids from TextFirstPage, one per page in this order: Rename gets
    // 243, Numbered Object 246.
    int label = TextFirstPage;
    for (Id id : {PageRename, PageTagRename, PageAttribute, PageNumberedObject}) {
        QAction *page = button(id, label++, pageGroup);
        // One page has a window so far: choosing it again changes nothing.
        connect(page, &QAction::triggered, this, &MainWindow::updateCommands);
        pages->addAction(page);
    }
}

void MainWindow::updateCommands()
{
    using namespace FrameCommand;
    // Called from many signals; does nothing while the page widget or the list view is null, as
    // once the destructor has cleared them.
    if (!m_pageWidget || !m_view)
        return;
    const State state = commandState();
    for (const Entry &e : table()) {
        if (QAction *a = command(e.id))
            a->setEnabled(FrameCommand::isEnabled(e.id, state));
    }
    if (QAction *a = command(SpecifyFile))
        a->setChecked(!state.folderMode);
    if (QAction *a = command(SpecifyFolder))
        a->setChecked(state.folderMode);
    const Id pages[] = {PageRename, PageTagRename, PageAttribute, PageNumberedObject};
    for (int i = 0; i < 4; ++i) {
        if (QAction *a = command(pages[i]))
            a->setChecked(i == state.page);
    }
    // isHidden, not isVisible: it reads the bar's own flag, which is right even before the window
    // is first shown.
    if (QAction *a = command(StatusBar))
        a->setChecked(!statusBar()->isHidden());
    if (QAction *a = command(ToolBar))
        a->setChecked(std::any_of(m_toolBars.cbegin(), m_toolBars.cend(),
                                  [](const QToolBar *bar) { return !bar->isHidden(); }));
}

void MainWindow::specify(CRenameBase::TargetMode mode)
{
    if (m_pageWidget->isRunning())
        return;
    // Clicking Folder while folder mode is on toggles the folder tree instead, starting from the
    // dock's real visibility; File clicked again reaches setTargetMode, which returns without
    // change.
    if (mode == CRenameBase::TargetMode::Folder && mode == m_page->targetMode()) {
        m_showFolderTree = !folderTreeWanted();
        showFolderTree();
        updateCommands();
        return;
    }
    setTargetMode(mode);
    updateCommands(); // the button clicked again keeps its mark
}

void MainWindow::setTargetMode(CRenameBase::TargetMode mode)
{
    if (m_pageWidget->isRunning())
        return;
    const bool folderMode = mode == CRenameBase::TargetMode::Folder;
    // Taken before the mode changes: in folder mode folderTreeWanted reads the dock, which file
    // mode hides, so reading it afterwards would lose the user's choice. It is refreshed even when
    // the mode stays.
    m_showFolderTree = folderTreeWanted();
    if (mode == m_page->targetMode())
        return;
    // Saved under the key of the mode being left and restored under the one entered: Folder to
    // File writes Scroll_SpecifyFolder, then reads Scroll_SpecifyFile.
    keepPanelScroll();
    m_page->setTargetMode(mode);
    showList(mode);
    m_folder->setVisible(folderMode);
    for (QLabel *label : m_folder->parentWidget()->findChildren<QLabel *>()) {
        if (label->buddy() == m_folder)
            label->setVisible(folderMode);
    }
    if (auto *browse = findChild<QToolButton *>(QStringLiteral("browse")))
        browse->setVisible(folderMode);
    showFolderTree();
    if (folderMode) {
        // The folder's list is made anew: the folder may have changed meanwhile.
        const QString folder = m_folder->text();
        if (!folder.isEmpty())
            openFolder(folder);
    } else {
        watchFolder(); // nothing to watch while the targets are dropped
        m_page->Reload(true);
    }
    restorePanelScroll();
    updateCommands();
}

bool MainWindow::folderTreeWanted() const
{
    // In folder mode the user may have hidden the tree by the bars' own menu too.
    const auto *folders = findChild<QDockWidget *>(QStringLiteral("folders"));
    if (folders && m_page->targetMode() == CRenameBase::TargetMode::Folder)
        return !folders->isHidden();
    // In file mode, or without the dock, the flag kept from folder mode or from the settings
    // answers.
    return m_showFolderTree;
}

void MainWindow::showFolderTree()
{
    // File mode always hides the dock without touching m_showFolderTree, so going back to folder
    // mode shows it as before.
    if (auto *folders = findChild<QDockWidget *>(QStringLiteral("folders")))
        folders->setVisible(m_page->targetMode() == CRenameBase::TargetMode::Folder &&
                            m_showFolderTree);
}

// Const although it writes the settings; it does nothing unless the panel dock holds a
// QScrollArea, and a failed write leaves the last saved position.
void MainWindow::keepPanelScroll() const
{
    auto *panel = findChild<QDockWidget *>(QStringLiteral("panel"));
    auto *scroll = panel ? qobject_cast<QScrollArea *>(panel->widget()) : nullptr;
    if (!scroll)
        return;
    const bool folderMode = m_page->targetMode() == CRenameBase::TargetMode::Folder;
    (void)mainSettings().WriteInt(programSection(), folderMode ? kScrollFolderKey : kScrollFileKey,
                                  scroll->verticalScrollBar()->value());
}

void MainWindow::restorePanelScroll()
{
    auto *panel = findChild<QDockWidget *>(QStringLiteral("panel"));
    auto *scroll = panel ? qobject_cast<QScrollArea *>(panel->widget()) : nullptr;
    if (!scroll)
        return;
    const bool folderMode = m_page->targetMode() == CRenameBase::TargetMode::Folder;
    scroll->verticalScrollBar()->setValue(
        mainSettings().GetInt(programSection(), folderMode ? kScrollFolderKey : kScrollFileKey, 0));
}

void MainWindow::chooseFont()
{
    bool chosen = false;
    const QFont font =
        QFontDialog::getFont(&chosen, m_pageWidget->font(), this, ui(QStringLiteral("Font")),
                             QFontDialog::ScalableFonts | QFontDialog::NonScalableFonts);
    if (chosen)
        setPanelFont(font);
}

void MainWindow::setPanelFont(const QFont &font, bool keep)
{
    QFont panel = font;
    // A font sized in pixels reports a point size of -1 and keeps its size unclamped.
    if (panel.pointSizeF() > 0)
        panel.setPointSizeF(
            std::clamp(panel.pointSizeF(), double(kSmallestFont), double(kLargestFont)));
    m_pageWidget->setFont(panel);
    // The start button stands out in the same face.
    if (auto *start = m_pageWidget->findChild<QPushButton *>(QStringLiteral("rename"))) {
        QFont bold = panel;
        bold.setBold(true);
        start->setFont(bold);
    }
    m_pageWidget->update();
    // Loading passes false, so that a saved font is not written back at start.
    if (!keep)
        return;
    DialogFont saved;
    // Stored as negative pixels at 96 per inch, the inverse of the load in buildFrameCommands: 9
    // pt becomes -12, which reads back as 9 pt.
    saved.height = -std::lround(panel.pointSizeF() * 96.0 / 72.0);
    saved.weight = panel.bold() ? 700 : 400;
    saved.italic = panel.italic() ? 1 : 0;
    saved.faceName = panel.family();
    (void)SaveDialogFont(mainSettings(), programSection(), saved);
}

void MainWindow::showHelp()
{
    showHelpFrom(Folders::dataFolder());
}

void MainWindow::showHelpFrom(const QString &data)
{
    // With no help page for the current language, the message names the English start page under
    // the data folder instead; a page found but not opened names that page.
    const QString page = HelpFiles::find(data, Language::current().shortName());
    if (page.isEmpty()) {
        m_pageWidget->inform(TextFormat::format(
            LoadMUIStr(TextHelpMissing), {HelpFiles::startPage(data, QStringLiteral("en"))}));
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(page)))
        m_pageWidget->inform(TextFormat::format(LoadMUIStr(TextNoOpener), {page}));
}

void MainWindow::resetWindowLayout()
{
    // m_defaultLayout is the state taken before any saved one was restored; when empty, only the
    // bars, the status bar and the tree are reset.
    if (!m_defaultLayout.isEmpty())
        (void)restoreState(m_defaultLayout);
    for (QToolBar *bar : std::as_const(m_toolBars))
        bar->show();
    statusBar()->show();
    m_showFolderTree = true;
    showFolderTree();
    updateCommands();
}
