#pragma once

#include "framecommands.h"

#include "engine/renamebase.h"
#include "search/equivalentcommand.h"

#include <QHash>
#include <QMainWindow>

#include <functional>
#include <memory>

class CRenamePage;
class CommandLineView;
class FolderMonitor;
class FolderTreeModel;
class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QTableView;
class QToolBar;
class QTreeView;
class RenameListModel;
class RenamePageWidget;

/// The main frame: the function panel with the Rename page on the left, the folder line and
/// the list of the current target mode in the middle, the counts in the status bar.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    CRenamePage *renamePage() const { return m_page.get(); }
    RenamePageWidget *renamePageWidget() const { return m_pageWidget; }
    QTableView *listView() const { return m_view; }
    RenameListModel *listModel() const { return m_model; }
    QTreeView *folderTree() const { return m_tree; }
    FolderTreeModel *folderTreeModel() const { return m_treeModel; }
    FolderMonitor *folderMonitor() const { return m_monitor; }

    /// Makes path the current folder (a file stands for its folder) and lists it.
    void openFolder(const QString &path);
    /// Lists the given objects themselves as the targets of the file-mode list.
    void openTargets(const QStringList &paths);
    /// The folder shown at the close is where the next start without a path begins.
    void keepFolderForNextStart() { m_keepFolder = true; }
    /// Objects dropped on the list: in folder mode the first one's folder is opened; in file
    /// mode they are added, and a drop that adds nothing says so. refused names URIs that
    /// named no local file.
    void dropPaths(const QStringList &paths, const QStringList &refused = {});
    /// The status bar's note of objects left out of the list or their new names ("" if none).
    QString problemsText() const;
    /// What the list says while it has no rows: searching, nothing found (or why an unreadable
    /// folder gave nothing), or where objects are dropped.
    QString emptyListText() const;
    /// The selected rows of the list, ascending.
    QList<int> selectedRows() const;
    /// The selected rows as `vexmoor-cli preview --format tsv` lines (Ctrl+C copies them).
    QByteArray selectedRowsAsTsv();
    /// Delete from List: removes the selected rows of the file-mode list.
    void deleteSelectedRows();
    /// Move to Trash: after the user's OK, sends the objects of rows to the trash; their rows
    /// leave the list and what stayed is reported with the system's reason.
    void moveRowsToTrash(const QList<int> &rows);
    /// Invert Selection: toggles the selection of every row.
    void invertSelection();
    /// The current folder as shown in the folder line.
    QString currentFolder() const;
    /// Once the list is complete (no search or preview pass running), saves a picture of the
    /// window as a PNG file and reports it with screenshotTaken.
    void saveScreenshotWhenListed(const QString &file);
    /// Ends the program as a close by the user would, once no run or undo is going on.
    void closeWhenIdle();
    /// Where rows dragged out of the list are copied: the process's own Temp folder (none
    /// given: rows are not dragged out).
    void setScratchFolder(std::function<QString()> scratch) { m_scratch = std::move(scratch); }
    /// The data of a drag of the rows out of the list; null when they cannot be dragged (the
    /// user is told why where a new name or a gone object is the reason).
    QMimeData *dragOut(const QList<int> &rows);
    /// The list header's menu (grouping, Shuffle, the columns shown), as a right click shows it.
    void headerMenu(QMenu &menu) { fillHeaderMenu(menu); }
    /// Writes the bars' layout and the window's placement to the settings.
    void saveFrameState() const;
    /// Takes back what saveFrameState wrote; a state that does not fit is left alone.
    void restoreFrameState();
    /// View > Command Line's view.
    CommandLineView *commandLineView() const { return m_commandLine; }
    /// Copies the page's `vexmoor-cli preview` command (Ctrl+Shift+C); where there is none,
    /// the status bar says why.
    void copyCommandLine();

    /// The frame's action of a command (View, Edit, Help menus and the tool bars).
    QAction *command(FrameCommand::Id id) const;
    /// What the commands' enable rules see now.
    FrameCommand::State commandState() const;
    /// Switches the list, the folder line and the folder tree to the target mode.
    void setTargetMode(CRenameBase::TargetMode mode);
    /// The Specify File / Specify Folder commands: setTargetMode, except that Specify Folder in
    /// folder mode shows or hides the folder tree instead.
    void specify(CRenameBase::TargetMode mode);
    /// The function panel's font (sizes kept within 7..11 points); keep writes it to the
    /// settings for the next start.
    void setPanelFont(const QFont &font, bool keep = true);
    /// Help > Help: opens the HTML help of the language in use, or says why it cannot.
    void showHelp();
    /// The same with the help looked for below dataFolder.
    void showHelpFrom(const QString &dataFolder);
    /// View > Reset Window Layout: every bar back where it was when the window was made.
    void resetWindowLayout();

Q_SIGNALS:
    void screenshotTaken(bool saved);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void browse();
    void showCounts();
    void onSortChanged(int column, bool ascending);
    void connectModel();
    void showList(CRenameBase::TargetMode list);
    void buildFolderTree();
    void selectInTree(const QString &folder);
    void refreshFolderTree();
    void watchFolder();
    void onFolderChanged();
    void moveToExistingFolder();
    void showProblems();
    void buildListActions();
    void showListMenu(const QPoint &position);
    bool canMoveToTrash() const;
    bool addWithProgress(const QStringList &paths);
    void buildHeaderMenu();
    void fillHeaderMenu(QMenu &menu);
    void restoreColumnLayouts();
    void keepColumnLayout();
    void showColumnLayout(CRenameBase::TargetMode previous);
    void saveColumnLayouts();
    QMenu *menuNamed(const QString &name, const QString &title);
    void buildCommandLineView();
    EquivalentCommand::Context commandContext() const;
    void applyDefaultLayout();
    void buildFrameCommands();
    void buildToolBars();
    void updateCommands();
    void chooseFont();
    void showFolderTree();
    bool folderTreeWanted() const;
    void keepPanelScroll() const;
    void restorePanelScroll();

    std::unique_ptr<CRenamePage> m_page;
    RenamePageWidget *m_pageWidget = nullptr;
    RenameListModel *m_model = nullptr;
    QTableView *m_view = nullptr;
    QLineEdit *m_folder = nullptr;
    QLabel *m_displayed = nullptr;
    QLabel *m_selected = nullptr;
    QLabel *m_problems = nullptr;
    FolderTreeModel *m_treeModel = nullptr;
    QTreeView *m_tree = nullptr;
    bool m_closeWhenIdle = false;
    bool m_selectingInTree = false; // the tree follows the folder, it does not choose it
    FolderMonitor *m_monitor = nullptr;
    std::function<QString()> m_scratch;
    QString m_columnLayouts[2]; // per list (folder, file): the value kept for the settings
    CommandLineView *m_commandLine = nullptr;
    QStringList m_droppedPaths;        // file mode: what was dropped, in order
    bool m_droppedRowsDeleted = false; // rows were deleted from the file-mode list since
    QByteArray m_defaultLayout;        // the bars as the window made them (Reset Window Layout)
    bool m_showFolderTree = true;      // in folder mode; file mode hides the tree regardless
    QList<QToolBar *> m_toolBars;
    QHash<int, QAction *> m_commands; // by command number, once the menus are made
    QWidget *m_undoButton = nullptr;  // the page's, whose state Undo follows
    QLabel *m_idle = nullptr;
    bool m_settingsNotSavedShown = false; // the settings file was read-only at start
    bool m_keepFolder = false;
    bool m_adding = false; // dropped objects are being added (events are pumped)
    bool m_closeAfterAdding = false;
    bool m_addingStopped = false; // by a close: the adding's end is no news
};
