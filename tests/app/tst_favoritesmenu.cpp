/*
 * Qt Test cases for the favorites menu in the main window's menu bar and the dialog that edits the
 * favorites list. Each test gives the application a fresh temporary home, stores a newest-first
 * list through Favorites and mainSettings(), builds a MainWindow or a FavoritesDialog, drives it,
 * and reads the saved list back. The menu is rebuilt with refill() before its entries are read.
 * Entries are found as the actions after the menu's first separator. Dialog tests reach the modal
 * dialog through the menu's dialog hook.
 */
#include "app/favoritesmenu.h"
#include "app/mainwindow.h"

#include "core/application.h"
#include "core/favorites.h"
#include "core/folders.h"
#include "core/inifile.h"
#include "search/renamepage.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Returns the text of every action after the first separator, so fixed items above it such as the
// add and organize actions are skipped; an empty menu gives an empty list.
QStringList favoriteTexts(const QMenu &menu)
{
    QStringList texts;
    // Becomes true at the first separator and stays true, so later separators are skipped and all
    // non-separator actions below them are collected.
    bool afterSeparator = false;
    for (const QAction *action : menu.actions()) {
        if (action->isSeparator())
            afterSeparator = true;
        else if (afterSeparator)
            texts.append(action->text());
    }
    return texts;
}

// Like favoriteTexts but returns the actions themselves, so tests can trigger them or check their
// icon and enabled state.
QList<QAction *> favoriteActions(const QMenu &menu)
{
    QList<QAction *> found;
    bool afterSeparator = false;
    for (QAction *action : menu.actions()) {
        if (action->isSeparator())
            afterSeparator = true;
        else if (afterSeparator)
            found.append(action);
    }
    return found;
}

// Writes the given list, newest first, into the main settings; it fails the test if the list is
// refused or the save fails.
void storeFavorites(const QStringList &newestFirst)
{
    Favorites favorites;
    QVERIFY(favorites.setFolders(newestFirst));
    QVERIFY(favorites.save(mainSettings()));
}

// Reads the saved list back through a new Favorites object, so the result reflects what was
// written to the settings and not any in-memory state of the window.
QStringList storedFavorites()
{
    Favorites favorites;
    favorites.load(mainSettings());
    return favorites.folders();
}

} // namespace

class tst_FavoritesMenu : public QObject
{
    Q_OBJECT

private:
    // Recreated in init() for each test, so every test starts with a home folder that holds no
    // favorites.
    std::unique_ptr<QTemporaryDir> m_home;

    // Finds the menu by its object name; returns null if the window has no child with that name.
    FavoritesMenu *menuOf(MainWindow &window)
    {
        return window.findChild<FavoritesMenu *>(QStringLiteral("favoritesMenu"));
    }

private Q_SLOTS:
    // Redirects QStandardPaths locations to test locations, keeping the user's real settings out
    // of reach for the whole run.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        // Points Folders at the new temporary home before any window or settings object is
        // created.
        Folders::setHome(m_home->path());
    }

    // Eleven folders check the numbering: the first nine get a mnemonic on their only digit, the
    // tenth gets it on its "0" ("1&0"), and the eleventh gets none.
    void menuNumbersItsFolders()
    {
        QStringList folders;
        for (int k = 1; k <= 11; ++k)
            folders.append(QStringLiteral("/f%1").arg(k));
        // An ampersand in a path must be doubled in the menu text, so "/home/me/R&D" is shown as
        // "/home/me/R&&D" and does not become a mnemonic.
        folders[1] = QStringLiteral("/home/me/R&D");
        storeFavorites(folders);
        MainWindow window;
        FavoritesMenu *menu = menuOf(window);
        QVERIFY(menu);
        // The menu must sit in the menu bar itself, not only exist as a child of the window.
        QVERIFY(window.menuBar()->actions().contains(menu->menuAction()));
        menu->refill();
        const QStringList texts = favoriteTexts(*menu);
        QCOMPARE(texts.size(), 11);
        QCOMPARE(texts[0], QStringLiteral("&1 /f1"));
        QCOMPARE(texts[1], QStringLiteral("&2 /home/me/R&&D"));
        QCOMPARE(texts[9], QStringLiteral("1&0 /f10"));
        QCOMPARE(texts[10], QStringLiteral("11 /f11"));
        // Favorite entries carry an icon.
        QVERIFY(!favoriteActions(*menu).first()->icon().isNull());
    }

    // With no favorites stored, a single disabled placeholder titled "Favorites" is the only entry
    // below the separator.
    void emptyMenuShowsAGrayedItem()
    {
        MainWindow window;
        FavoritesMenu *menu = menuOf(window);
        menu->refill();
        const QList<QAction *> items = favoriteActions(*menu);
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first()->text(), QStringLiteral("Favorites"));
        QVERIFY(!items.first()->isEnabled());
    }

    // Adding a, then b, then a again must leave a at the front once, newest first, with no
    // duplicate.
    void addingTheCurrentFolderPutsItFirstOnce()
    {
        QTemporaryDir a;
        QTemporaryDir b;
        MainWindow window;
        FavoritesMenu *menu = menuOf(window);
        // The menu is refilled after each folder change and before the add action is triggered,
        // the same order the test keeps for each add.
        window.openFolder(a.path());
        menu->addFavoriteAction()->trigger();
        window.openFolder(b.path());
        menu->refill();
        menu->addFavoriteAction()->trigger();
        window.openFolder(a.path());
        menu->refill();
        menu->addFavoriteAction()->trigger();
        QCOMPARE(storedFavorites(), (QStringList{a.path(), b.path()}));
        menu->refill();
        QCOMPARE(favoriteTexts(*menu).first(), QStringLiteral("&1 ") + a.path());
    }

    // Triggering an entry makes that folder the window's current folder.
    void choosingAFavoriteOpensIt()
    {
        QTemporaryDir a;
        storeFavorites({a.path()});
        MainWindow window;
        FavoritesMenu *menu = menuOf(window);
        menu->refill();
        favoriteActions(*menu).first()->trigger();
        QCOMPARE(window.currentFolder(), a.path());
    }

    // Rows 0 and 2 are selected for the move cases. Higher on {0,2} turns /a,/b,/c into /a,/c,/b:
    // row 0 cannot rise and stays, while row 2 passes /b. Lower turns it into /b,/a,/c: row 0
    // passes /b, and row 2 cannot fall further. Delete on row 1 removes only /b.
    void dialogReordersAndTheMenuFollows_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("Higher moving the top row away")
            << "Higher" << QList<int>{0, 2} << QStringList{"/a", "/c", "/b"};
        QTest::newRow("Lower moving the bottom row away")
            << "Lower" << QList<int>{0, 2} << QStringList{"/b", "/a", "/c"};
        QTest::newRow("Delete leaving a selected row")
            << "Delete" << QList<int>{1} << QStringList{"/a", "/c"};
    }

    // The hook runs with the dialog the organize action opens; the accept is queued, so the saved
    // list is whatever the dialog holds once its button was clicked.
    void dialogReordersAndTheMenuFollows()
    {
        QFETCH(QString, button);
        QFETCH(QList<int>, selected);
        QFETCH(QStringList, after);
        storeFavorites({"/a", "/b", "/c"});
        MainWindow window;
        FavoritesMenu *menu = menuOf(window);
        menu->setDialogHook([&](FavoritesDialog &dialog) {
            // Queued with zero delay, the accept fires only after the hook returns and events are
            // processed, so every step below runs on an open dialog.
            QTimer::singleShot(0, &dialog, &FavoritesDialog::accept);
            QCOMPARE(dialog.folders(), (QStringList{"/a", "/b", "/c"}));
            // The top entry comes selected; the rows of the case replace it.
            QVERIFY(dialog.list()->item(0)->isSelected());
            dialog.list()->clearSelection();
            for (int row : selected)
                dialog.list()->item(row)->setSelected(true);
            // The button is found by object name, which is the column value "Higher", "Lower" or
            // "Delete".
            dialog.findChild<QPushButton *>(button)->click();
            QCOMPARE(dialog.folders(), after);
        });
        menu->organizeAction()->trigger();
        // After acceptance the new order is stored, and the menu's first entry follows it.
        QCOMPARE(storedFavorites(), after);
        menu->refill();
        QCOMPARE(favoriteTexts(*menu).first(), QStringLiteral("&1 ") + after.first());
    }

    // Each row edits the entry at "start" in /a,/b,/c, types "typed", presses "key", and expects
    // the list "shown" and, unless "next" is -1, an open editor on row "next".
    void editorKeysMoveBetweenEntries_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("next"); // the entry edited next, -1 when the edit ended
        QTest::addColumn<QStringList>("shown");
        const QStringList edited{"/a", "/x", "/c"};
        QTest::newRow("Enter not moving to the next entry")
            << 1 << int(Qt::Key_Return) << "/x" << 2 << edited;
        QTest::newRow("Down not moving to the next entry")
            << 1 << int(Qt::Key_Down) << "/x" << 2 << edited;
        QTest::newRow("Up not moving to the previous entry")
            << 1 << int(Qt::Key_Up) << "/x" << 0 << edited;
        QTest::newRow("Tab not moving to the next entry")
            << 1 << int(Qt::Key_Tab) << "/x" << 2 << edited;
        QTest::newRow("Shift+Tab not moving to the previous entry")
            << 1 << int(Qt::Key_Backtab) << "/x" << 0 << edited;
        QTest::newRow("Enter on the last entry leaving the editor open")
            << 2 << int(Qt::Key_Return) << "/z" << -1 << QStringList{"/a", "/b", "/z"};
        QTest::newRow("an entry edited to nothing losing its folder")
            << 1 << int(Qt::Key_Return) << "" << 2 << QStringList{"/a", "/b", "/c"};
    }

    // Runs the editor scenario of one data row against a shown dialog, since key handling and
    // focus need an exposed window.
    void editorKeysMoveBetweenEntries()
    {
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(QString, typed);
        QFETCH(int, next);
        QFETCH(QStringList, shown);
        storeFavorites({"/a", "/b", "/c"});
        FavoritesDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QListWidget *list = dialog.list();
        list->setCurrentRow(start);
        // F2 opens the item's editor in the list's viewport.
        QTest::keyClick(&dialog, Qt::Key_F2);
        QLineEdit *editor = nullptr;
        // The editor appears asynchronously, so the lookup is retried until a QLineEdit child
        // exists.
        QTRY_VERIFY((editor = list->viewport()->findChild<QLineEdit *>()));
        QCOMPARE(editor->text(), QStringList({"/a", "/b", "/c"}).at(start));
        // Ctrl+A then Delete clears the field, so only the typed text remains.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClicks(editor, typed);
        QTest::keyClick(editor, Qt::Key(key));
        QTRY_COMPARE(dialog.folders(), shown);
        // When the edit ends, no editor widget may remain on the starting row.
        if (next < 0) {
            QTRY_VERIFY(!list->indexWidget(list->model()->index(start, 0)));
            return;
        }
        // The editor on the next row is expected as the index widget of that row.
        auto *moved = qobject_cast<QLineEdit *>(list->indexWidget(list->model()->index(next, 0)));
        QVERIFY2(moved, "the editor did not move to the entry");
        QCOMPARE(moved->text(), shown.at(next));
        // Keyboard focus must follow the editor, or the next keystrokes would go elsewhere.
        QCOMPARE(QApplication::focusWidget(), moved);
        dialog.accept();
        QCOMPARE(storedFavorites(), shown);
    }

    // A path containing a line break is refused on accept: one message goes through the inform
    // callback, the dialog stays open and the stored list is unchanged.
    void editedFolderWithALineBreakIsRefused()
    {
        storeFavorites({"/a"});
        FavoritesDialog dialog;
        QStringList messages;
        // Collects messages instead of showing them, so no message box blocks the test.
        dialog.setInform([&messages](const QString &text) { messages.append(text); });
        dialog.show();
        // Sets the item text directly, bypassing the editor, so the check runs at accept time.
        dialog.list()->item(0)->setText(QStringLiteral("/a\nb"));
        dialog.accept();
        QCOMPARE(messages.size(), 1);
        QVERIFY(dialog.isVisible());
        QCOMPARE(storedFavorites(), QStringList{"/a"});
    }
};

// Creates a QApplication, since the tests build widgets, and runs each private slot as a test.
QTEST_MAIN(tst_FavoritesMenu)
#include "tst_favoritesmenu.moc"
