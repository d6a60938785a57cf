/*
 * Checks the main window's frame commands. FrameCommand::isEnabled is tested on its own against a
 * table of states. The other tests build a MainWindow and check each action's shortcut, menu,
 * status tip, checked state and toggles, and how these reach the list, the docks, the bars and the
 * status bar. init points Folders at a new temporary home before every test function. Where a test
 * destroys one window and builds a second, the second is expected to read back what the first left
 * behind: target mode, bar state or panel font. Help lookup, the about box and translations are
 * fed their own folders, texts and language file.
 */
#include "app/aboutdialog.h"
#include "app/framecommands.h"
#include "app/helpfiles.h"
#include "app/mainwindow.h"
#include "app/renamelistmodel.h"
#include "app/renamepagewidget.h"

#include "core/application.h"
#include "core/folders.h"
#include "core/language.h"
#include "core/stringtable.h"
#include "search/renamepage.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <memory>

// Lets QTest::addColumn and QFETCH carry FrameCommand::Id in data rows. Without this declaration
// the data-driven tests over command ids would not compile.
Q_DECLARE_METATYPE(FrameCommand::Id)

namespace {

// Creates an empty file at path, or truncates an existing one. A failed QVERIFY here only returns
// from this helper after recording the failure, so the calling test keeps running.
void touch(const QString &path)
{
    QFile file(path);
    // Nothing is written; the file is closed when the QFile goes out of scope.
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// Records what the window hands to the desktop instead of starting a browser.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // Every URL passed to open, in the order it arrived.
    QList<QUrl> opened;

public Q_SLOTS:
    // Qt calls this slot by name, so its name must match the "open" string given to
    // QDesktopServices::setUrlHandler.
    void open(const QUrl &url) { opened.append(url); }
};

// The menu holding action, or null.
QMenu *menuOf(MainWindow &window, QAction *action)
{
    // findChildren searches recursively, so submenus are included. The first menu whose actions
    // contain the action wins.
    for (QMenu *menu : window.menuBar()->findChildren<QMenu *>()) {
        if (menu->actions().contains(action))
            return menu;
    }
    // Reached when the action sits in no menu under the menu bar, for example one that lives only
    // on a tool bar.
    return nullptr;
}

} // namespace

// The frame's commands: keys, enable rules, bars, prompts, help and about box.
class tst_FrameCommands : public QObject
{
    Q_OBJECT

private:
    // Replacing the pointer in init destroys the previous QTemporaryDir, which removes that
    // directory.
    std::unique_ptr<QTemporaryDir> m_home;

private Q_SLOTS:
    // Test mode sends QStandardPaths locations to test-only folders, so the run does not read or
    // write the user's real settings.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        // Runs before every test function and every data row, so each window starts from an empty
        // home.
        Folders::setHome(m_home->path());
    }

    // Each column maps onto one State field in enableRules. As the row names use them, page 0 is
    // the rename page, 1 the tag page, 2 the attribute page and 3 the numbering page.
    void enableRules_data()
    {
        QTest::addColumn<FrameCommand::Id>("id");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("folderMode");
        QTest::addColumn<bool>("selection");
        QTest::addColumn<bool>("current");
        QTest::addColumn<bool>("undo");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("enabled");
        using namespace FrameCommand;
        // id, page, folder mode, selection, focused item, undo button, running -> enabled
        QTest::newRow("undo follows the page's button")
            << Undo << 0 << true << false << false << true << false << true;
        // Undo simply mirrors the page's undo flag: false in, false out.
        QTest::newRow("undo without a log does nothing")
            << Undo << 0 << true << false << false << false << false << false;
        QTest::newRow("undo on the tag page")
            << Undo << 1 << true << false << false << true << false << true;
        // On page 2 Undo stays disabled even with the flag set; only pages 0 and 1 pass it through
        // in these rows.
        QTest::newRow("undo is not the attribute page's")
            << Undo << 2 << true << false << false << true << false << false;
        QTest::newRow("delete in file mode with a selection")
            << DeleteFromList << 0 << false << true << true << false << false << true;
        // Folder mode disables delete even with a selection and a current item. Running disables
        // it the same way, as the row below that one shows.
        QTest::newRow("delete in folder mode would hide found files")
            << DeleteFromList << 0 << true << true << true << false << false << false;
        QTest::newRow("delete with nothing selected")
            << DeleteFromList << 0 << false << false << true << false << false << false;
        QTest::newRow("delete during a run")
            << DeleteFromList << 0 << false << true << true << false << true << false;
        QTest::newRow("edit name with a focused item")
            << EditName << 0 << true << false << true << false << false << true;
        // A selection alone is not enough: EditName needs a current item.
        QTest::newRow("edit name with no focused item")
            << EditName << 0 << true << true << false << false << false << false;
        // Page 3 disables EditName even with a current item. It also disables SpecifyFile, which
        // page 0 enables.
        QTest::newRow("edit name on the numbering page")
            << EditName << 3 << true << false << true << false << false << false;
        QTest::newRow("specify file on the numbering page")
            << SpecifyFile << 3 << true << false << false << false << false << false;
        QTest::newRow("specify file on the rename page")
            << SpecifyFile << 0 << true << false << false << false << false << true;
        // A run in progress disables SpecifyFolder.
        QTest::newRow("specify folder during a run")
            << SpecifyFolder << 0 << false << false << false << false << true << false;
        QTest::newRow("select all always")
            << SelectAll << 0 << true << false << false << false << false << true;
        QTest::newRow("invert always")
            << InvertSelection << 0 << false << false << false << false << false << true;
        // Every state field matches the enabled PageRename row; only the id differs, yet
        // PageTagRename comes out disabled.
        QTest::newRow("a page without a window")
            << PageTagRename << 0 << true << false << false << false << false << false;
        QTest::newRow("the rename page")
            << PageRename << 0 << true << false << false << false << false << true;
        // Exit stays enabled even while running.
        QTest::newRow("exit always")
            << Exit << 0 << true << false << false << false << true << true;
    }

    // Copies each fetched column into a default-constructed State, then compares isEnabled against
    // the expected column.
    void enableRules()
    {
        QFETCH(FrameCommand::Id, id);
        FrameCommand::State state;
        QFETCH(int, page);
        state.page = page;
        QFETCH(bool, folderMode);
        state.folderMode = folderMode;
        QFETCH(bool, selection);
        state.hasSelection = selection;
        QFETCH(bool, current);
        state.hasCurrentItem = current;
        QFETCH(bool, undo);
        state.undoEnabled = undo;
        QFETCH(bool, running);
        state.running = running;
        QFETCH(bool, enabled);
        QCOMPARE(FrameCommand::isEnabled(id, state), enabled);
    }

    // Each row gives the expected shortcut and the objectName of the menu holding the action. An
    // empty QKeySequence means the action has no shortcut.
    void everyCommandIsInAMenuWithItsKey_data()
    {
        QTest::addColumn<FrameCommand::Id>("id");
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<QString>("menu");
        using namespace FrameCommand;
        QTest::newRow("exit") << Exit << QKeySequence(Qt::ALT | Qt::Key_F4) << "fileMenu";
        QTest::newRow("undo") << Undo << QKeySequence(Qt::CTRL | Qt::Key_Z) << "editMenu";
        QTest::newRow("delete") << DeleteFromList << QKeySequence(Qt::Key_Delete) << "editMenu";
        QTest::newRow("select all")
            << SelectAll << QKeySequence(Qt::CTRL | Qt::Key_A) << "editMenu";
        QTest::newRow("invert") << InvertSelection << QKeySequence(Qt::CTRL | Qt::Key_I)
                                << "editMenu";
        QTest::newRow("edit name") << EditName << QKeySequence(Qt::Key_F2) << "editMenu";
        QTest::newRow("tool bar") << ToolBar << QKeySequence() << "viewMenu";
        QTest::newRow("status bar") << StatusBar << QKeySequence() << "viewMenu";
        QTest::newRow("specify file") << SpecifyFile << QKeySequence() << "viewMenu";
        QTest::newRow("specify folder") << SpecifyFolder << QKeySequence() << "viewMenu";
        QTest::newRow("rename page") << PageRename << QKeySequence() << "viewMenu";
        QTest::newRow("numbering page") << PageNumberedObject << QKeySequence() << "viewMenu";
        QTest::newRow("font") << Font << QKeySequence() << "viewMenu";
        QTest::newRow("refresh") << RefreshTree << QKeySequence(Qt::Key_F5) << "viewMenu";
        QTest::newRow("reset layout") << ResetLayout << QKeySequence() << "viewMenu";
        QTest::newRow("options") << Options << QKeySequence() << "toolMenu";
        QTest::newRow("help") << Help << QKeySequence() << "helpMenu";
        QTest::newRow("about") << About << QKeySequence() << "helpMenu";
    }

    void everyCommandIsInAMenuWithItsKey()
    {
        QFETCH(FrameCommand::Id, id);
        QFETCH(QKeySequence, key);
        QFETCH(QString, menu);
        MainWindow window;
        // command returns the window's QAction for the id. The QVERIFY stops the row before a null
        // action is dereferenced.
        QAction *action = window.command(id);
        QVERIFY(action);
        QCOMPARE(action->shortcut(), key);
        QMenu *holder = menuOf(window, action);
        QVERIFY(holder);
        QCOMPARE(holder->objectName(), menu);
        // The prompt is the first line of the command's string.
        QVERIFY(!action->statusTip().isEmpty());
        // section takes the text before the first newline. For example, "Remove the selected items
        // from the list\nDelete from List" gives the prompt "Remove the selected items from the
        // list".
        QCOMPARE(action->statusTip(), StringTable::text(id).section(u'\n', 0, 0));
    }

    // The rules reach the real actions: the keys of a disabled command do nothing.
    void windowFollowsTheRules()
    {
        // Two empty files give the list two rows to select and delete.
        QTemporaryDir dir;
        for (const char *name : {"a.txt", "b.txt"})
            touch(dir.filePath(QString::fromLatin1(name)));
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.openFolder(dir.path());
        // Listing may finish after openFolder returns, so the test waits for the page to go idle.
        // QTRY_COMPARE then polls until the model shows both rows.
        window.renamePage()->waitForIdle();
        QTRY_COMPARE(window.listModel()->rowCount(), 2);
        using namespace FrameCommand;
        // Just after a folder opens there is no undo log and the window is in folder mode. So Undo
        // and Delete are off, SpecifyFolder and the rename page are checked, and the attribute
        // page is disabled.
        QVERIFY(!window.command(Undo)->isEnabled());
        QVERIFY(!window.command(DeleteFromList)->isEnabled());
        QVERIFY(window.command(SpecifyFolder)->isChecked());
        QVERIFY(!window.command(SpecifyFile)->isChecked());
        QVERIFY(window.command(PageRename)->isChecked());
        QVERIFY(!window.command(PageAttribute)->isEnabled());

        // The list view needs focus so the keyClick shortcuts reach it.
        window.listView()->setFocus();
        QTest::keyClick(window.listView(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(window.selectedRows(), QList<int>({0, 1}));
        // Delete does nothing in folder mode: the rows stay.
        QTest::keyClick(window.listView(), Qt::Key_Delete);
        QCOMPARE(window.listModel()->rowCount(), 2);
        // EditName follows the current item, not the mode, so it stays enabled in folder mode.
        QVERIFY(window.command(EditName)->isEnabled());

        // Passing explicit file paths switches the window to file mode, which the SpecifyFile
        // check below confirms.
        window.openTargets(
            {dir.filePath(QStringLiteral("a.txt")), dir.filePath(QStringLiteral("b.txt"))});
        window.renamePage()->waitForIdle();
        QTRY_COMPARE(window.listModel()->rowCount(), 2);
        QVERIFY(window.command(SpecifyFile)->isChecked());
        // With nothing selected yet after the new listing, Delete is disabled even in file mode.
        QVERIFY(!window.command(DeleteFromList)->isEnabled());
        window.listView()->setFocus();
        window.listView()->selectRow(1);
        QVERIFY(window.command(DeleteFromList)->isEnabled());
        QTest::keyClick(window.listView(), Qt::Key_Delete);
        // The removal may land after the key event, hence QTRY_COMPARE; one of the two rows
        // remains.
        QTRY_COMPARE(window.listModel()->rowCount(), 1);
    }

    void editNameOpensTheEditorOnTheNewName()
    {
        QTemporaryDir dir;
        touch(dir.filePath(QStringLiteral("a.txt")));
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.openFolder(dir.path());
        window.renamePage()->waitForIdle();
        QTRY_COMPARE(window.listModel()->rowCount(), 1);
        // Sets the current index on column 0. The check at the end shows the command moves it to
        // the new-name column before opening the editor.
        window.listView()->setCurrentIndex(window.listModel()->index(0, 0));
        window.command(FrameCommand::EditName)->trigger();
        // The item editor is a QLineEdit created under the view, so findChild on the view finds it
        // once editing starts.
        auto *editor = window.listView()->findChild<QLineEdit *>();
        QTRY_VERIFY(editor && editor->isVisible());
        QCOMPARE(window.listView()->currentIndex().column(), int(CRenameBase::ColumnNewName));
    }

    // Both the page's target mode and the list model's list follow the two commands. The "folders"
    // dock and the "folder" line are hidden in file mode and shown again in folder mode.
    void specifyFileSwitchesListFolderLineAndTree()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *folders = window.findChild<QDockWidget *>(QStringLiteral("folders"));
        auto *line = window.findChild<QLineEdit *>(QStringLiteral("folder"));
        QVERIFY(folders->isVisible());
        window.command(FrameCommand::SpecifyFile)->trigger();
        QCOMPARE(window.renamePage()->targetMode(), CRenameBase::TargetMode::File);
        QCOMPARE(window.listModel()->list(), CRenameBase::TargetMode::File);
        QVERIFY(!folders->isVisible());
        QVERIFY(!line->isVisible());
        window.command(FrameCommand::SpecifyFolder)->trigger();
        QCOMPARE(window.renamePage()->targetMode(), CRenameBase::TargetMode::Folder);
        QCOMPARE(window.listModel()->list(), CRenameBase::TargetMode::Folder);
        QVERIFY(folders->isVisible());
        QVERIFY(line->isVisible());
    }

    // Pressed again in folder mode it shows or hides the tree, and nothing else.
    void specifyFolderAgainTogglesTheTree()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *folders = window.findChild<QDockWidget *>(QStringLiteral("folders"));
        // The window starts in folder mode with the tree shown. Triggering SpecifyFolder here
        // hides the tree while the mode and the checked state stay as they were.
        window.command(FrameCommand::SpecifyFolder)->trigger();
        QVERIFY(!folders->isVisible());
        QCOMPARE(window.renamePage()->targetMode(), CRenameBase::TargetMode::Folder);
        QVERIFY(window.command(FrameCommand::SpecifyFolder)->isChecked());
        // File mode and back keeps it hidden, as the user left it.
        window.command(FrameCommand::SpecifyFile)->trigger();
        window.command(FrameCommand::SpecifyFolder)->trigger();
        QVERIFY(!folders->isVisible());
        // A further trigger while already in folder mode shows the tree again.
        window.command(FrameCommand::SpecifyFolder)->trigger();
        QVERIFY(folders->isVisible());
    }

    // A folder given on the command line asks for folder mode: the tree stays.
    void settingTheModeInForceKeepsTheTree()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *folders = window.findChild<QDockWidget *>(QStringLiteral("folders"));
        // Unlike triggering SpecifyFolder, setTargetMode does not toggle the tree when the mode is
        // already Folder.
        window.setTargetMode(CRenameBase::TargetMode::Folder);
        QVERIFY(folders->isVisible());
        // specify switches modes like the actions do. Going to file mode and back leaves the tree
        // visible here.
        window.specify(CRenameBase::TargetMode::File);
        window.specify(CRenameBase::TargetMode::Folder);
        QVERIFY(folders->isVisible());
    }

    void targetModeComesBack()
    {
        {
            MainWindow window;
            // The inner scope destroys this window. By the time it is gone, the file-mode choice
            // must be stored.
            window.command(FrameCommand::SpecifyFile)->trigger();
        }
        // File mode is stored as 0 under "Specify". The default of -1 makes the comparison fail if
        // the key was never written.
        QCOMPARE(mainSettings().GetInt(programSection(), QStringLiteral("Specify"), -1), 0);
        MainWindow window;
        // A new window must start in file mode from the stored value, with the model and the
        // checked action in step.
        QCOMPARE(window.renamePage()->targetMode(), CRenameBase::TargetMode::File);
        QCOMPARE(window.listModel()->list(), CRenameBase::TargetMode::File);
        QVERIFY(window.command(FrameCommand::SpecifyFile)->isChecked());
    }

    // Qt's own state leaves the status bar out; the bar state keeps it.
    void barStateRoundTrip_data()
    {
        QTest::addColumn<bool>("toolBars");
        QTest::addColumn<bool>("statusBar");
        QTest::newRow("both hidden") << false << false;
        QTest::newRow("status bar hidden") << true << false;
        QTest::newRow("tool bars hidden") << false << true;
        QTest::newRow("both shown") << true << true;
    }

    // Both bars start shown, so one trigger hides a bar. The first window hides the bars the row
    // asks to hide, and a second window must come back the same way.
    void barStateRoundTrip()
    {
        QFETCH(bool, toolBars);
        QFETCH(bool, statusBar);
        {
            MainWindow window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            if (!toolBars)
                window.command(FrameCommand::ToolBar)->trigger();
            if (!statusBar)
                window.command(FrameCommand::StatusBar)->trigger();
            QCOMPARE(window.command(FrameCommand::ToolBar)->isChecked(), toolBars);
            QCOMPARE(window.command(FrameCommand::StatusBar)->isChecked(), statusBar);
        }
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The single ToolBar command governs every tool bar, so each one must match the expected
        // state.
        for (QToolBar *bar : window.findChildren<QToolBar *>())
            QCOMPARE(bar->isVisible(), toolBars);
        QCOMPARE(window.statusBar()->isVisible(), statusBar);
        QCOMPARE(window.command(FrameCommand::ToolBar)->isChecked(), toolBars);
        QCOMPARE(window.command(FrameCommand::StatusBar)->isChecked(), statusBar);
    }

    void resetWindowLayoutPutsTheBarsBack()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The "panel" dock starts in the left area. The test moves it right, hides both bars and
        // hides the tree, then expects ResetLayout to undo all four.
        auto *panel = window.findChild<QDockWidget *>(QStringLiteral("panel"));
        QCOMPARE(window.dockWidgetArea(panel), Qt::LeftDockWidgetArea);
        window.addDockWidget(Qt::RightDockWidgetArea, panel);
        window.command(FrameCommand::ToolBar)->trigger();
        window.command(FrameCommand::StatusBar)->trigger();
        window.command(FrameCommand::SpecifyFolder)->trigger(); // hides the tree
        window.command(FrameCommand::ResetLayout)->trigger();
        QCOMPARE(window.dockWidgetArea(panel), Qt::LeftDockWidgetArea);
        QVERIFY(window.statusBar()->isVisible());
        for (QToolBar *bar : window.findChildren<QToolBar *>())
            QVERIFY(bar->isVisible());
        QVERIFY(window.findChild<QDockWidget *>(QStringLiteral("folders"))->isVisible());
        // ResetLayout must also leave the ToolBar action checked, in step with the bars it showed
        // again.
        QVERIFY(window.command(FrameCommand::ToolBar)->isChecked());
    }

    // A hovered item's prompt shows in the status bar; the idle text comes back after it.
    void promptAndIdleText()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *idle = window.findChild<QLabel *>(QStringLiteral("idleText"));
        QVERIFY(idle);
        // The idle label starts with the kIdleText string and is shown while the status bar has no
        // message.
        QCOMPARE(idle->text(), StringTable::text(FrameCommand::kIdleText));
        QVERIFY(idle->isVisible());
        QAction *undo = window.command(FrameCommand::Undo);
        // A menu shows the prompt through the bar that opened it.
        undo->showStatusText(window.menuBar());
        QCOMPARE(window.statusBar()->currentMessage(),
                 QStringLiteral("Undo the last renaming operation"));
        // The idle label hides while a message is shown and shows again once the message is
        // cleared.
        QVERIFY(!idle->isVisible());
        window.statusBar()->clearMessage();
        QVERIFY(idle->isVisible());
    }

    // Paths given at start are listed before the window first shows: their message must not
    // be drawn over the idle text.
    void messageBeforeTheWindowShowsCoversTheIdleText()
    {
        MainWindow window;
        // The message is set before the first show. The idle label must still be hidden once the
        // window is exposed.
        window.statusBar()->showMessage(QStringLiteral("Search completed"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *idle = window.findChild<QLabel *>(QStringLiteral("idleText"));
        QVERIFY(idle);
        QVERIFY(!idle->isVisible());
        window.statusBar()->clearMessage();
        QVERIFY(idle->isVisible());
    }

    // No icon theme: every tool button still says what it does.
    void toolButtonsShowTheirText()
    {
        QIcon::setThemeName(QStringLiteral("no-such-theme"));
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The mode bar comes first and the page bar second, which sets the order of the expected
        // texts below.
        const QList<QToolButton *> buttons =
            window.findChild<QToolBar *>(QStringLiteral("modeBar"))->findChildren<QToolButton *>() +
            window.findChild<QToolBar *>(QStringLiteral("pageBar"))->findChildren<QToolButton *>();
        QStringList texts;
        for (QToolButton *button : buttons) {
            // Only buttons backed by an action count; other tool buttons inside a bar are skipped.
            if (button->defaultAction())
                texts.append(button->text());
        }
        QCOMPARE(texts,
                 QStringList({QStringLiteral("Specify File"), QStringLiteral("Specify Folder"),
                              QStringLiteral("Rename"), QStringLiteral("TagRename"),
                              QStringLiteral("Attribute"), QStringLiteral("NumberedObject")}));
        for (QToolButton *button : buttons) {
            // Any style other than icon-only keeps the text visible when the theme has no icons.
            if (button->defaultAction())
                QVERIFY(button->toolButtonStyle() != Qt::ToolButtonIconOnly);
        }
        // The page buttons' tips show the whole string.
        QCOMPARE(window.command(FrameCommand::PageTagRename)->toolTip(),
                 StringTable::text(FrameCommand::PageTagRename));
    }

    // These rows expect a size below the allowed range to come out as 7, one above it as 11, and 9
    // to stay 9.
    void panelFontStaysWithinItsSizes_data()
    {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("shown");
        QTest::newRow("too small") << 4 << 7;
        QTest::newRow("within") << 9 << 9;
        QTest::newRow("too large") << 30 << 11;
    }

    void panelFontStaysWithinItsSizes()
    {
        QFETCH(int, asked);
        QFETCH(int, shown);
        MainWindow window;
        QFont font = window.renamePageWidget()->font();
        font.setPointSize(asked);
        window.setPanelFont(font);
        QCOMPARE(window.renamePageWidget()->font().pointSize(), shown);
        // The "rename" child keeps its bold face but takes the same clamped size as the panel.
        auto *start = window.renamePageWidget()->findChild<QWidget *>(QStringLiteral("rename"));
        QVERIFY(start->font().bold());
        QCOMPARE(start->font().pointSize(), shown);
    }

    // Family, size 10 and italic set on the first window must all reappear on the next one.
    void panelFontComesBack()
    {
        QFont chosen;
        {
            MainWindow window;
            chosen = window.renamePageWidget()->font();
            chosen.setPointSize(10);
            chosen.setItalic(true);
            window.setPanelFont(chosen);
        }
        MainWindow window;
        const QFont shown = window.renamePageWidget()->font();
        QCOMPARE(shown.family(), chosen.family());
        QCOMPARE(shown.pointSize(), 10);
        QVERIFY(shown.italic());
    }

    void helpIsFoundForTheLanguageOrEnglish()
    {
        QTemporaryDir data;
        // The help layout is help/<language>/index.html under the data path. "fr" gets a folder
        // but no index.html.
        QVERIFY(QDir(data.path()).mkpath(QStringLiteral("help/en")));
        QVERIFY(QDir(data.path()).mkpath(QStringLiteral("help/de")));
        QVERIFY(QDir(data.path()).mkpath(QStringLiteral("help/fr")));
        touch(data.filePath(QStringLiteral("help/en/index.html")));
        touch(data.filePath(QStringLiteral("help/de/index.html")));
        QCOMPARE(HelpFiles::find(data.path(), QStringLiteral("de")),
                 data.filePath(QStringLiteral("help/de/index.html")));
        // A folder without its start page does not count.
        QCOMPARE(HelpFiles::find(data.path(), QStringLiteral("fr")),
                 data.filePath(QStringLiteral("help/en/index.html")));
        // A language string made of path parts finds no folder of its own and falls back to
        // English.
        QCOMPARE(HelpFiles::find(data.path(), QStringLiteral("../../etc")),
                 data.filePath(QStringLiteral("help/en/index.html")));
        QTemporaryDir empty;
        // With neither the language's file nor the English one, find returns an empty string.
        QVERIFY(HelpFiles::find(empty.path(), QStringLiteral("de")).isEmpty());
    }

    // Without help files the user is told where they were looked for, and nothing opens.
    void helpWithoutFilesSaysSo()
    {
        UrlCatcher catcher;
        // Routes every file URL opened through QDesktopServices to catcher.open, so no browser
        // starts.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        MainWindow window;
        QStringList messages;
        // inform collects messages into a list instead of showing a dialog.
        RenamePageWidget::Questions questions;
        questions.inform = [&messages](const QString &text) { messages.append(text); };
        window.renamePageWidget()->setQuestions(questions);
        QTemporaryDir empty;
        window.showHelpFrom(empty.path());
        // One message, naming the English start page it looked for, and no URL opened.
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().contains(empty.filePath(QStringLiteral("help/en/index.html"))),
                 qPrintable(messages.first()));
        QVERIFY(catcher.opened.isEmpty());

        QVERIFY(QDir(empty.path()).mkpath(QStringLiteral("help/en")));
        touch(empty.filePath(QStringLiteral("help/en/index.html")));
        window.showHelpFrom(empty.path());
        QCOMPARE(catcher.opened, QList<QUrl>({QUrl::fromLocalFile(
                                     empty.filePath(QStringLiteral("help/en/index.html")))}));
        // Once the file exists, help opens it as a file URL and adds no further message.
        QCOMPARE(messages.size(), 1);
        // Removes the handler so it does not outlive the catcher.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }

    void aboutBoxHidesItemsWithoutAnAddress_data()
    {
        QTest::addColumn<QString>("mail");
        QTest::addColumn<QString>("web");
        QTest::newRow("no addresses") << QString() << QString();
        QTest::newRow("mail only") << QStringLiteral("maker@example.org") << QString();
        QTest::newRow("both") << QStringLiteral("maker@example.org")
                              << QStringLiteral("https://example.org/vexmoor");
    }

    void aboutBoxHidesItemsWithoutAnAddress()
    {
        QFETCH(QString, mail);
        QFETCH(QString, web);
        // Starts from the current texts and overrides only mail and web with the row's values.
        AboutTexts texts = AboutTexts::current();
        texts.mail = mail;
        texts.web = web;
        AboutDialog about(texts);
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QCOMPARE(about.findChild<QLabel *>(QStringLiteral("aboutVersion"))->text(),
                 QStringLiteral("Vexmoor Version ") + texts.version);
        auto *mailLink = about.findChild<QLabel *>(QStringLiteral("aboutMail"));
        auto *webLink = about.findChild<QLabel *>(QStringLiteral("aboutWeb"));
        // Each link label is shown only when its address is non-empty.
        QCOMPARE(mailLink->isVisible(), !mail.isEmpty());
        QCOMPARE(webLink->isVisible(), !web.isEmpty());
        // The mail link is a mailto URL for the given address with a subject query.
        if (!mail.isEmpty())
            QVERIFY(mailLink->text().contains(QStringLiteral("mailto:maker@example.org?subject=")));
    }

    // This build has no web or donation address: their items do not show.
    void onlineItemsHiddenWithoutAnAddress()
    {
        MainWindow window;
        QVERIFY(!window.command(FrameCommand::OnlinePage)->isVisible());
        QVERIFY(!window.command(FrameCommand::DonationPage)->isVisible());
        QVERIFY(window.command(FrameCommand::About)->isVisible());
    }

    void menuTextsAreTranslated()
    {
        // Writes a language file into the temporary home. Under [Resource], each key is the
        // English text and each value its translation. A literal \n in the file joins the prompt
        // and the command name in one string.
        const QString path = m_home->filePath(QStringLiteral("Vexmoor.de.Strings.ini"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[Language]\r\nShortName=de\r\nName=Deutsch\r\n[Resource]\r\n"
                                  "Select &All=&Alles auswaehlen\r\n"
                                  "Remove the selected items from the list\\nDelete from "
                                  "List=Die Auswahl aus der Liste nehmen\\nEntfernen\r\n"
                                  "Ready=Bereit\r\n")
                       .toUtf8());
        file.close();
        Language::current().setFile(path);
        MainWindow window;
        // The file is unset right after the window is built. The checks below pass only if the
        // window took its texts at construction.
        Language::current().setFile(QString());
        QCOMPARE(window.command(FrameCommand::SelectAll)->text(),
                 QStringLiteral("&Alles auswaehlen"));
        // The translated status tip is the first line of the translated string.
        QCOMPARE(window.command(FrameCommand::DeleteFromList)->statusTip(),
                 QStringLiteral("Die Auswahl aus der Liste nehmen"));
        // The idle label's text is translated through the same file.
        QCOMPARE(window.findChild<QLabel *>(QStringLiteral("idleText"))->text(),
                 QStringLiteral("Bereit"));
    }
};

QTEST_MAIN(tst_FrameCommands)
#include "tst_framecommands.moc"
