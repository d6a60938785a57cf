/*
 * Qt Test cases that drive a real MainWindow against a temporary home folder and a folder of two
 * empty files. They check the command-line dock, the Ctrl+Shift+C copy and the language menu. Each
 * window case builds its own window, opens the folder and waits until the list model holds both
 * rows. It then reads previewText and renameText from the CommandLineView as the page text, the
 * selection or the mode change. init runs before every case with fresh temporary folders and a
 * settings value written under Rename, so nothing carries over between cases. The language cases
 * only build the window and inspect its menus.
 */
#include "app/commandlineview.h"
#include "app/languagemenu.h"
#include "app/mainwindow.h"
#include "app/renamelistmodel.h"

#include "core/application.h"
#include "core/folders.h"
#include "core/language.h"
#include "core/stringtable.h"
#include "search/renamepage.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenuBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class tst_CommandLineView : public QObject
{
    Q_OBJECT

private:
    // Recreated by init for each case and passed to Folders::setHome. Its shell-quoted path is
    // what the commands must show after --home.
    std::unique_ptr<QTemporaryDir> m_home;
    // Holds one.txt and two.txt, the two rows every window case waits for after openFolder.
    std::unique_ptr<QTemporaryDir> m_folder;

    static QAction *action(QWidget &window, const char *name)
    {
        return window.findChild<QAction *>(QString::fromLatin1(name));
    }

private Q_SLOTS:
    // Test mode points QStandardPaths at test-specific locations, so settings written by the cases
    // stay out of the user's real ones.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        // Assigning a new unique_ptr deletes the previous case's QTemporaryDir, which removes that
        // folder before the new one is made.
        m_home = std::make_unique<QTemporaryDir>();
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid() && m_folder->isValid());
        Folders::setHome(m_home->path());
        // Written before any case builds its window, so every window in the cases starts with this
        // value already stored.
        QVERIFY(
            mainSettings().WriteInt(QStringLiteral("Rename"), QStringLiteral("AdvancedRename"), 1));
        // Opening WriteOnly creates each file empty. The QFile closes when it leaves scope at the
        // end of each iteration.
        for (const char *name : {"one.txt", "two.txt"}) {
            QFile file(m_folder->filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }

    // Ctrl+Shift+L shows the commands; they follow the page as it changes.
    void showsTheCommandsLive()
    {
        MainWindow window;
        window.show();
        window.activateWindow();
        // The window is made active, not just exposed, because keyClick below delivers the
        // shortcut to it.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.openFolder(m_folder->path());
        // openFolder may fill the list later, so QTRY_COMPARE processes events until both files
        // are listed or the timeout passes.
        QTRY_COMPARE(window.listModel()->rowCount(), 2);
        auto *dock = window.findChild<QDockWidget *>(QStringLiteral("commandLine"));
        // The dock starts hidden, so only the shortcut can be what shows it.
        QVERIFY(dock && !dock->isVisible());
        QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY(dock->isVisible());
        CommandLineView *view = window.commandLineView();
        // The expected path is quoted the same way, so the check holds even if the temporary path
        // contains characters that need quoting.
        const QString home = EquivalentCommand::shellQuote(m_home->path());
        QVERIFY2(view->previewText().startsWith(QStringLiteral("vexmoor-cli --home ") + home +
                                                QStringLiteral(" preview ")),
                 qPrintable(view->previewText()));
        QVERIFY(view->renameText().contains(QStringLiteral(" rename ")));

        // The C++ literal is x_ followed by backslash-zero. The dock must show it single-quoted
        // without any further user action, and QTRY waits because the update may come through the
        // event loop.
        window.renamePage()->OnReplaceChanged(QStringLiteral("x_\\0"));
        QTRY_VERIFY2(view->previewText().contains(QStringLiteral("--replace 'x_\\0'")),
                     qPrintable(view->previewText()));

        // A selection limits the run, not the preview.
        window.renamePage()->waitForIdle();
        // Through the selection model: the keys sent above leave modifiers that selectRow reads.
        window.listView()->selectionModel()->select(window.listModel()->index(0, 0),
                                                    QItemSelectionModel::ClearAndSelect |
                                                        QItemSelectionModel::Rows);
        // The selection set through the model is reported by row index, here only row 0.
        QCOMPARE(window.selectedRows(), QList<int>{0});
        // With rows selected, the rename command is replaced by the selected-rows reason text. The
        // preview still starts with the program name because it ignores the selection.
        QTRY_COMPARE(view->renameText(), StringTable::text(EquivalentCommand::ReasonSelectedRows));
        QVERIFY(view->previewText().startsWith(QStringLiteral("vexmoor-cli ")));
        window.listView()->clearSelection();
        // Clearing the selection brings the rename command back.
        QTRY_VERIFY(view->renameText().startsWith(QStringLiteral("vexmoor-cli ")));

        // The mode box changes the rename command at once.
        auto *mode = window.findChild<QComboBox *>(QStringLiteral("mode"));
        QVERIFY(mode);
        // findData(3) picks the entry whose item data is 3, which the check below expects to show
        // up as --mode trash.
        mode->setCurrentIndex(mode->findData(3)); // to the trash
        QTRY_VERIFY2(view->renameText().contains(QStringLiteral("--mode trash")),
                     qPrintable(view->renameText()));
    }

    // Settings that leave every new name as it is still change the command.
    void settingsWithoutNewNamesShowAtOnce_data()
    {
        // control is an object name, tried as a spin box, then a combo box, then an action.
        // argument is the text that must then appear in the preview.
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("argument");
        QTest::newRow("numbering start left the command as it was") << "numberStart"
                                                                    << "--start 5";
        QTest::newRow("numbering step left the command as it was") << "numberStep"
                                                                   << "--step 5";
        QTest::newRow("numbering type left the command as it was") << "numberType"
                                                                   << "--number-type hex";
        QTest::newRow("timestamp option left the command as it was") << "creationTimestamp"
                                                                     << "--timestamp created";
    }

    // The preview is first shown to lack the argument, so finding it afterwards proves the control
    // change put it there.
    void settingsWithoutNewNamesShowAtOnce()
    {
        QFETCH(QString, control);
        QFETCH(QString, argument);
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.openFolder(m_folder->path());
        QTRY_COMPARE(window.listModel()->rowCount(), 2);
        // Lets the page finish its work on the listing before the dock is shown and read.
        window.renamePage()->waitForIdle();
        window.findChild<QDockWidget *>(QStringLiteral("commandLine"))->show();
        CommandLineView *view = window.commandLineView();
        QTRY_VERIFY(view->previewText().startsWith(QStringLiteral("vexmoor-cli ")));
        QVERIFY(!view->previewText().contains(argument));
        // Each control type gets one fixed change: a spin box is set to 5 (matching "--start 5"
        // and "--step 5") and a combo box moves to index 1. An action is triggered. A name that
        // matches none of these fails the case.
        if (auto *spin = window.findChild<QSpinBox *>(control))
            spin->setValue(5);
        else if (auto *combo = window.findChild<QComboBox *>(control))
            combo->setCurrentIndex(1);
        else if (auto *option = window.findChild<QAction *>(control))
            option->trigger();
        else
            QFAIL("no such control");
        QTRY_VERIFY2(view->previewText().contains(argument), qPrintable(view->previewText()));
    }

    // A name typed by hand cannot be expressed as a command, so the preview is replaced by the
    // typed-names reason text.
    void typedNameShowsWhyThereIsNoCommand()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.openFolder(m_folder->path());
        QTRY_COMPARE(window.listModel()->rowCount(), 2);
        window.renamePage()->waitForIdle();
        window.findChild<QDockWidget *>(QStringLiteral("commandLine"))->show();
        // setData on the new-name column of row 0 acts as a typed name, and it must report success
        // for the case to continue.
        QVERIFY(window.listModel()->setData(
            window.listModel()->index(0, CRenameBase::ColumnNewName), QStringLiteral("t.txt")));
        QTRY_COMPARE(window.commandLineView()->previewText(),
                     StringTable::text(EquivalentCommand::ReasonTypedNames));

        // Nothing to copy then: the status bar says why.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        // With only a reason text to show there is nothing to copy, so the clipboard must still
        // hold "before" afterwards.
        window.copyCommandLine();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    }

    void ctrlShiftCCopiesThePreviewCommand()
    {
        MainWindow window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.openFolder(m_folder->path());
        QTRY_COMPARE(window.listModel()->rowCount(), 2);
        // Cleared first so any text read afterwards can only come from the shortcut.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        const QString copied = QGuiApplication::clipboard()->text();
        QVERIFY2(copied.startsWith(QStringLiteral("vexmoor-cli --home ")), qPrintable(copied));
        // The copied preview command ends with the shell-quoted listed folder.
        QVERIFY(copied.endsWith(EquivalentCommand::shellQuote(m_folder->path())));
    }

    // The menu has one action per available language, and the checked one matches the language in
    // use. Triggering another stores its data as the language setting and reports text 167 through
    // the inform callback, without moving the check.
    void languageMenuMarksTheLanguageInUseAndStoresTheChoice()
    {
        MainWindow window;
        auto *menu = window.findChild<LanguageMenu *>(QStringLiteral("languageMenu"));
        QVERIFY(menu);
        QString told;
        // The inform callback captures what the menu would tell the user, so the test can read it
        // directly.
        menu->setInform([&told](const QString &text) { told = text; });
        menu->rebuild();
        const QList<Language::Info> languages = Language::available();
        // At least two languages are needed so that an unchecked action exists to trigger.
        QVERIFY(languages.size() >= 2);
        QCOMPARE(menu->actions().size(), languages.size());
        QAction *checked = nullptr;
        for (QAction *a : menu->actions()) {
            if (a->isChecked())
                checked = a;
        }
        QVERIFY(checked);
        const QString inUse = checked->data().toString();
        // Compared in lower case, so the action data and the language's short name may differ in
        // letter case.
        QCOMPARE(checked->data().toString().toLower(), Language::current().shortName().toLower());
        // The text is the language name, a tab, then the short name; Qt shows the part after a tab
        // in the menu's shortcut column.
        QCOMPARE(menu->actions().first()->text(),
                 languages.first().name + u'\t' + languages.first().shortName);

        // The last unchecked action is taken; any unchecked one would serve.
        QAction *other = nullptr;
        for (QAction *a : menu->actions()) {
            if (!a->isChecked())
                other = a;
        }
        QVERIFY(other);
        const QString chosen = other->data().toString();
        other->trigger();
        // The stored value is exactly the triggered action's data, under the program section's
        // language key.
        QCOMPARE(mainSettings().GetString(programSection(), SettingsKey::kLanguage), chosen);
        QCOMPARE(told, StringTable::text(167));
        // The language in use stays marked until the next start.
        menu->rebuild();
        // Each action is checked exactly when its data equals inUse, so the stored choice does not
        // move the mark before a restart.
        for (QAction *a : menu->actions())
            QCOMPARE(a->isChecked(), a->data().toString() == inUse);
    }

    // The Help menu's actions include the language menu's own menu action, which makes it a
    // submenu there.
    void languageMenuSitsInHelp()
    {
        MainWindow window;
        auto *help = window.menuBar()->findChild<QMenu *>(QStringLiteral("helpMenu"));
        QVERIFY(help);
        auto *language = window.findChild<LanguageMenu *>(QStringLiteral("languageMenu"));
        QVERIFY(language);
        QVERIFY(help->actions().contains(language->menuAction()));
    }
};

// QTEST_MAIN creates the QApplication the widgets need and runs every private slot as a test. The
// moc include supplies the meta-object for a QObject class defined in a .cpp file.
QTEST_MAIN(tst_CommandLineView)
#include "tst_commandlineview.moc"
