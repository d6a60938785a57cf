/*
 * Tests PresetMenu and PresetDialog over presets kept by PresetStore in the rename section of
 * mainSettings. Each test writes its presets with store, builds the menu or dialog, drives it
 * through object names or key presses, and reads the result back with stored. The menu lists
 * presets in stored order. The dialog shows them reversed and saves them back in stored order,
 * keeps its column widths under "PresetDlg", and edits names in a QLineEdit found as a child of
 * the table's viewport.
 */
#include "app/presetdialog.h"
#include "app/presetmenu.h"

#include "core/application.h"
#include "core/folders.h"
#include "core/inifile.h"
#include "core/listcolumnlayout.h"
#include "search/presetstore.h"
#include "search/renamepage.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Builds a Preset from its fields, with language empty unless given.
Preset preset(int method, const QString &search, const QString &replace, const QString &name,
              const QString &language = {})
{
    Preset p;
    p.method = method;
    p.search = search;
    p.replace = replace;
    p.name = name;
    p.language = language;
    return p;
}

QStringList names(const QList<Preset> &presets)
{
    QStringList list;
    for (const Preset &p : presets)
        list.append(p.name);
    return list;
}

// Reads the column-0 text of each row top to bottom, so it expects every row to have an item
// there.
QStringList rowNames(const QTableWidget *table)
{
    QStringList list;
    for (int r = 0; r < table->rowCount(); ++r)
        list.append(table->item(r, 0)->text());
    return list;
}

// Skips separators, so the expected lists hold only the action texts.
QStringList menuTexts(const QMenu &menu)
{
    QStringList list;
    for (const QAction *action : menu.actions()) {
        if (!action->isSeparator())
            list.append(action->text());
    }
    return list;
}

} // namespace

class tst_PresetDialog : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_home;

    // Writes through a fresh PresetStore, so the dialog or menu built afterwards reads these
    // presets from settings.
    void store(const QList<Preset> &presets)
    {
        PresetStore s(mainSettings(), PresetKey::kRenameSection);
        QVERIFY(s.setPresets(presets));
    }

    // Uses a new PresetStore on each call, so it returns what settings hold at that moment.
    QList<Preset> stored()
    {
        PresetStore s(mainSettings(), PresetKey::kRenameSection);
        return s.presets();
    }

    // Clears the selection first, then selects each given row whole. The current index is left
    // alone; tests that need it set it separately.
    void selectRows(QTableWidget *table, const QList<int> &rows)
    {
        table->clearSelection();
        for (int r : rows)
            table->selectionModel()->select(table->model()->index(r, 0),
                                            QItemSelectionModel::Select |
                                                QItemSelectionModel::Rows);
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        Folders::setHome(m_home->path());
    }

    // Each item reads name, tab, search=>replace, with the language in parentheses when one is
    // set. An '&' in a name is doubled, so "R&D" shows a literal ampersand instead of a mnemonic.
    // The add and order items follow the presets, and add is enabled because the search text is
    // not empty.
    void menuListsPresetsInStoredOrder()
    {
        store({preset(0, "*.jpeg", "\\1.jpg", "To JPG"), preset(1, "a", "b", "R&D", "VBScript")});
        CRenamePage page;
        page.setSearchText(QStringLiteral("x"));
        PresetMenu menu(&page);
        QCOMPARE(menuTexts(menu),
                 (QStringList{"To JPG\t*.jpeg=>\\1.jpg", "R&&D\ta=>b(VBScript)",
                              "&Add Current Search/Replace Setting", "&Order Preset"}));
        QVERIFY(menu.addAction()->isEnabled());
    }

    // With no presets, the first action is a disabled "Preset" item. An empty search text disables
    // add.
    void emptyMenuShowsGrayedPresetAndNoAddWithoutSearch()
    {
        store({});
        CRenamePage page;
        page.setSearchText(QString());
        PresetMenu menu(&page);
        const QList<QAction *> actions = menu.actions();
        QCOMPARE(actions.first()->text(), QStringLiteral("Preset"));
        QVERIFY(!actions.first()->isEnabled());
        QVERIFY(!menu.addAction()->isEnabled());
    }

    // Triggering the first action copies the preset onto the page: method 1 becomes RegExp, and
    // the search and replace texts are taken as stored.
    void choosingAPresetAppliesIt()
    {
        store({preset(1, "^(\\d+)", "n\\1", "Numbers")});
        CRenamePage page;
        PresetMenu menu(&page);
        menu.actions().first()->trigger();
        QCOMPARE(page.method(), int(CRenamePage::RegExp));
        QCOMPARE(page.searchText(), QStringLiteral("^(\\d+)"));
        QCOMPARE(page.replaceText(), QStringLiteral("n\\1"));
    }

    // Selected rows count in displayed order, where stored A, B, C show as C, B, A. Example:
    // Higher on row 2 (A) shows C, A, B, which saves reversed as B, A, C. Lower on rows 0 and 1 (C
    // and B) shows A, C, B and saves B, C, A. Delete on rows 0 and 2 leaves only B.
    void dialogShowsReverseAndSavesBack_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("storedNames");
        // Stored A, B, C show as C, B, A.
        QTest::newRow("saved without a change reversing the order")
            << "" << QList<int>{} << QStringList{"C", "B", "A"} << QStringList{"A", "B", "C"};
        QTest::newRow("Higher not moving the bottom row up")
            << "Higher" << QList<int>{2} << QStringList{"C", "A", "B"}
            << QStringList{"B", "A", "C"};
        QTest::newRow("Lower moving two rows apart")
            << "Lower" << QList<int>{0, 1} << QStringList{"A", "C", "B"}
            << QStringList{"B", "C", "A"};
        QTest::newRow("Delete leaving a selected row")
            << "Delete" << QList<int>{0, 2} << QStringList{"B"} << QStringList{"B"};
    }

    void dialogShowsReverseAndSavesBack()
    {
        QFETCH(QString, button);
        QFETCH(QList<int>, selected);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, storedNames);
        store({preset(0, "a", "1", "A"), preset(0, "b", "2", "B"), preset(0, "c", "3", "C")});
        PresetStore s(mainSettings(), PresetKey::kRenameSection);
        PresetDialog dialog(s);
        // An empty button name means the dialog is saved untouched.
        if (!button.isEmpty()) {
            selectRows(dialog.table(), selected);
            dialog.findChild<QPushButton *>(button)->click();
        }
        QCOMPARE(rowNames(dialog.table()), shown);
        dialog.findChild<QPushButton *>(QStringLiteral("save"))->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(names(stored()), storedNames);
    }

    // With nothing selected, each of the four buttons must inform "Select Preset" once, giving
    // four messages, and leave the table as it was.
    void buttonWithoutSelectionAsksForOne()
    {
        store({preset(0, "a", "1", "A")});
        PresetStore s(mainSettings(), PresetKey::kRenameSection);
        PresetDialog dialog(s);
        QStringList messages;
        dialog.setInform([&messages](const QString &text) { messages.append(text); });
        dialog.table()->clearSelection();
        for (const char *button : {"Higher", "Lower", "Modify Name", "Delete"})
            dialog.findChild<QPushButton *>(QString::fromLatin1(button))->click();
        QCOMPARE(messages, QStringList(4, QStringLiteral("Select Preset")));
        QCOMPARE(rowNames(dialog.table()), QStringList{"A"});
    }

    // Row 1 shows A, because the display is reversed. F2 opens its editor, Ctrl+A selects the old
    // text so typing replaces it, and Return commits. The display becomes B, First and is stored
    // reversed as First, B.
    void renamedRowIsStored()
    {
        store({preset(0, "a", "1", "A"), preset(0, "b", "2", "B")});
        PresetStore s(mainSettings(), PresetKey::kRenameSection);
        PresetDialog dialog(s);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        selectRows(dialog.table(), {1});
        QTest::keyClick(&dialog, Qt::Key_F2);
        QLineEdit *editor = nullptr;
        QTRY_VERIFY((editor = dialog.table()->viewport()->findChild<QLineEdit *>()));
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral("First"));
        QTest::keyClick(editor, Qt::Key_Return);
        // The editor hands its text over a moment later.
        QTRY_COMPARE(rowNames(dialog.table()), (QStringList{"B", "First"}));
        dialog.findChild<QPushButton *>(QStringLiteral("save"))->click();
        QCOMPARE(names(stored()), (QStringList{"First", "B"}));
    }

    // Given a preset, the dialog opens in add mode with that preset on the top row and its name
    // editor already open, which is why no F2 is pressed. After saving, the new preset comes last
    // in stored order and keeps its search text and method.
    void addModePutsTheCurrentSettingOnTop()
    {
        store({preset(0, "a", "1", "A")});
        PresetStore s(mainSettings(), PresetKey::kRenameSection);
        PresetDialog dialog(s, preset(1, "x(.)", "y\\1", QString()));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QLineEdit *editor = nullptr;
        QTRY_VERIFY((editor = dialog.table()->viewport()->findChild<QLineEdit *>()));
        QTest::keyClicks(editor, QStringLiteral("New"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(rowNames(dialog.table()), (QStringList{"New", "A"}));
        dialog.findChild<QPushButton *>(QStringLiteral("save"))->click();
        const QList<Preset> after = stored();
        QCOMPARE(names(after), (QStringList{"A", "New"}));
        QCOMPARE(after.last().search, QStringLiteral("x(.)"));
        QCOMPARE(after.last().method, 1);
    }

    void columnWidthsAreKeptUnderPresetDlg_data()
    {
        QTest::addColumn<bool>("saving");
        QTest::newRow("widths lost when the dialog is cancelled") << false;
        QTest::newRow("widths lost when the dialog saves") << true;
    }

    // The dialog lives in its own block, so its destructor runs before the layout is read back.
    // Widths must be stored whether the dialog saved or was rejected, and a dialog opened
    // afterwards must apply the first four.
    void columnWidthsAreKeptUnderPresetDlg()
    {
        QFETCH(bool, saving);
        store({preset(0, "a", "1", "A")});
        PresetStore s(mainSettings(), PresetKey::kRenameSection);
        // Five widths, one per column of the table.
        const QList<int> chosen{150, 61, 42, 97, 55};
        {
            PresetDialog dialog(s);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            for (int c = 0; c < chosen.size(); ++c)
                dialog.table()->setColumnWidth(c, chosen[c]);
            if (saving)
                dialog.save();
            else
                dialog.reject();
        }
        const std::optional<ListColumnLayout> stored =
            LoadListColumns(mainSettings(), QStringLiteral("PresetDlg"), 1088, int(chosen.size()));
        QVERIFY(stored);
        // The last column stretches over what is left, so only the others are exact.
        QCOMPARE(stored->widths.mid(0, 4), chosen.mid(0, 4));
        PresetDialog again(s);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        for (int c = 0; c < 4; ++c)
            QCOMPARE(again.table()->columnWidth(c), chosen[c]);
    }

    // With no stored layout, the widths are whole multiples of column 1's width: columns 0 and 3
    // are three times it and column 2 equals it.
    void firstOpeningSharesTheWidthOutInNinths()
    {
        store({preset(0, "a", "1", "A")});
        PresetStore s(mainSettings(), PresetKey::kRenameSection);
        PresetDialog dialog(s);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QTableWidget *table = dialog.table();
        const int unit = table->columnWidth(1);
        QCOMPARE(table->columnWidth(0), 3 * unit);
        QCOMPARE(table->columnWidth(2), unit);
        QCOMPARE(table->columnWidth(3), 3 * unit);
    }

    // The four presets show as D, C, B, A. A next equal to start means the key has nowhere to go,
    // for example Up on row 0. A next of -1 means the edit ends and no editor is left open.
    void nameEditorMovesBetweenRows_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("next"); // the row edited next, -1 when the edit ended
        const int none = Qt::NoModifier;
        QTest::newRow("Enter not moving on") << 1 << int(Qt::Key_Return) << none << 2;
        QTest::newRow("Down not moving on") << 1 << int(Qt::Key_Down) << none << 2;
        QTest::newRow("Up not moving back") << 1 << int(Qt::Key_Up) << none << 0;
        QTest::newRow("Tab not moving on") << 1 << int(Qt::Key_Tab) << none << 2;
        QTest::newRow("Shift+Tab not moving back") << 1 << int(Qt::Key_Backtab) << none << 0;
        QTest::newRow("Ctrl+Home not going to the first row")
            << 2 << int(Qt::Key_Home) << int(Qt::ControlModifier) << 0;
        QTest::newRow("Ctrl+End not going to the last row")
            << 0 << int(Qt::Key_End) << int(Qt::ControlModifier) << 3;
        QTest::newRow("Page Down passing the last row") << 1 << int(Qt::Key_PageDown) << none << 3;
        QTest::newRow("Page Up passing the first row") << 2 << int(Qt::Key_PageUp) << none << 0;
        QTest::newRow("Enter on the last row leaving the editor open")
            << 3 << int(Qt::Key_Return) << none << -1;
        QTest::newRow("Up on the first row ending the edit") << 0 << int(Qt::Key_Up) << none << 0;
    }

    // setCurrentCell with NoUpdate makes the start row current without changing the selection, so
    // F2 edits that row. Typing "x" over the selected text gives the text that the move must
    // commit. Example: start 1 and Down commit "x" to row 1, then open the editor on row 2 showing
    // its old name "B", with focus, and row 2 becomes current.
    void nameEditorMovesBetweenRows()
    {
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, next);
        store({preset(0, "a", "1", "A"), preset(0, "b", "2", "B"), preset(0, "c", "3", "C"),
               preset(0, "d", "4", "D")});
        PresetStore s(mainSettings(), PresetKey::kRenameSection);
        PresetDialog dialog(s);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTableWidget *table = dialog.table();
        selectRows(table, {start});
        table->setCurrentCell(start, 0, QItemSelectionModel::NoUpdate);
        QTest::keyClick(&dialog, Qt::Key_F2);
        QLineEdit *editor = nullptr;
        QTRY_VERIFY((editor = table->viewport()->findChild<QLineEdit *>()));
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral("x"));
        QTest::keyClick(editor, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        const QStringList before{"D", "C", "B", "A"};
        // The editor is still the index widget of its own row, and nothing was committed.
        if (next == start) {
            // Nowhere to go: the editor stays on its row, the key keeps its editing meaning.
            QCOMPARE(table->indexWidget(table->model()->index(start, 0)), editor);
            QCOMPARE(rowNames(table), before);
            return;
        }
        // The edited row took its text before the editor moved on.
        QTRY_COMPARE(rowNames(table).at(start), QStringLiteral("x"));
        if (next < 0) {
            QTRY_VERIFY(!table->indexWidget(table->model()->index(start, 0)));
            return;
        }
        // The editor is looked up as the index widget of the expected row, and it must show that
        // row's name from before the edit.
        QWidget *moved = table->indexWidget(table->model()->index(next, 0));
        QVERIFY2(moved, "the editor did not move to the row");
        QVERIFY(moved->hasFocus() || QApplication::focusWidget() == moved);
        QCOMPARE(qobject_cast<QLineEdit *>(moved)->text(), before.at(next));
        QCOMPARE(table->currentRow(), next);
    }

    // Escape discards the typed "zz", closes the editor, leaves both names as they were and gives
    // focus back to the table.
    void escapeLeavesTheNameAndMovesNowhere()
    {
        store({preset(0, "a", "1", "A"), preset(0, "b", "2", "B")});
        PresetStore s(mainSettings(), PresetKey::kRenameSection);
        PresetDialog dialog(s);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        selectRows(dialog.table(), {0});
        QTest::keyClick(&dialog, Qt::Key_F2);
        QLineEdit *editor = nullptr;
        QTRY_VERIFY((editor = dialog.table()->viewport()->findChild<QLineEdit *>()));
        QTest::keyClicks(editor, QStringLiteral("zz"));
        QTest::keyClick(editor, Qt::Key_Escape);
        QTRY_VERIFY(!dialog.table()->indexWidget(dialog.table()->model()->index(0, 0)));
        QCOMPARE(rowNames(dialog.table()), (QStringList{"B", "A"}));
        QVERIFY(dialog.table()->hasFocus());
    }

    // Column 0 is made narrow, so the typed name soon outgrows the cell and the editor must widen.
    // After 200 more characters its right edge must stop exactly at the viewport's right edge.
    void nameEditorWidensWithItsTextUpToTheListsEdge()
    {
        store({preset(0, "a", "1", "A")});
        PresetStore s(mainSettings(), PresetKey::kRenameSection);
        PresetDialog dialog(s);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTableWidget *table = dialog.table();
        table->setColumnWidth(0, 60);
        selectRows(table, {0});
        QTest::keyClick(&dialog, Qt::Key_F2);
        QLineEdit *editor = nullptr;
        QTRY_VERIFY((editor = table->viewport()->findChild<QLineEdit *>()));
        const int cell = editor->width();
        QTest::keyClicks(editor, QStringLiteral("a rather long preset name"));
        QVERIFY2(editor->width() > cell, "the editor hides the text it was given");
        QTest::keyClicks(editor, QString(200, u'x'));
        QCOMPARE(editor->x() + editor->width(), table->viewport()->width());
    }

    // At 4 pixels the name cell is too narrow to edit, so F2 must open no editor.
    void narrowNameCellIsNotEdited()
    {
        store({preset(0, "a", "1", "A")});
        PresetStore s(mainSettings(), PresetKey::kRenameSection);
        PresetDialog dialog(s);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The header's own minimum would keep the cell wider than a user can drag it here.
        dialog.table()->horizontalHeader()->setMinimumSectionSize(0);
        dialog.table()->setColumnWidth(0, 4);
        selectRows(dialog.table(), {0});
        QTest::keyClick(&dialog, Qt::Key_F2);
        QVERIFY(!dialog.table()->viewport()->findChild<QLineEdit *>());
    }

    // A tab in a name is refused on save: exactly one message, the dialog stays open, and settings
    // still hold only A.
    void nameWithATabIsRefusedAndTheDialogStays()
    {
        store({preset(0, "a", "1", "A")});
        PresetStore s(mainSettings(), PresetKey::kRenameSection);
        PresetDialog dialog(s);
        QStringList messages;
        dialog.setInform([&messages](const QString &text) { messages.append(text); });
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.table()->item(0, 0)->setText(QStringLiteral("a\tb"));
        dialog.findChild<QPushButton *>(QStringLiteral("save"))->click();
        QCOMPARE(messages.size(), 1);
        QVERIFY(dialog.isVisible());
        QCOMPARE(names(stored()), QStringList{"A"});
    }
};

QTEST_MAIN(tst_PresetDialog)
#include "tst_presetdialog.moc"
