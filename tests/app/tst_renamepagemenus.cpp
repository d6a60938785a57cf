/*
 * Tests the rename page's numbering dialog, the insertion menus for its search and replace fields,
 * its destination history menu and its option menu, driving some through real widgets and others
 * through static helpers. Each test gets a fresh temporary home folder in init, so settings
 * written by one test are not seen by the next. Tests that need preview names build a CRenamePage
 * over a temporary folder, set it synchronous, reload and sort it, then read the rows straight
 * away. Modal dialogs are answered by zero-delay timers, which fire once the dialog's own event
 * loop is running.
 */
#include "app/numberingdialog.h"
#include "app/renamepagemenus.h"
#include "app/renamepagewidget.h"

#include "core/application.h"
#include "core/folders.h"
#include "core/inifile.h"
#include "engine/pageexecution.h"
#include "search/renamepage.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

// Creates an empty file; a failed open is recorded as a test failure, but QVERIFY returns only
// from this helper, not from the calling test.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// Collects the proposed new name of each row in row order, so a comparison depends on the sort
// applied before it.
QStringList newNames(CRenamePage &page)
{
    QStringList names;
    for (int row = 0; row < page.rowCount(); ++row)
        names.append(page.newName(row));
    return names;
}

// Confirmation that agrees to every execution, so a copy can run with no answer from a user.
class Yes : public ExecutionConfirmation
{
public:
    bool confirmExecution(bool, int) override { return true; }
};

} // namespace

class tst_RenamePageMenus : public QObject
{
    Q_OBJECT

private:
    // Replaced in init, which destroys the previous temporary folder and removes it from disk.
    std::unique_ptr<QTemporaryDir> m_home;

private Q_SLOTS:
    // Test mode makes QStandardPaths return test locations instead of the user's real ones.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        // Makes this test's temporary folder the program's home, so each test starts without
        // stored settings.
        Folders::setHome(m_home->path());
    }

    void numberingDialogNumbersTheRowsAndStoresAtOnce_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("decimal from 1") << 1 << 1 << 0 << QStringList{"IMG_001", "IMG_002"};
        QTest::newRow("hexadecimal from 9 passes 9")
            << 9 << 1 << 1 << QStringList{"IMG_009", "IMG_00a"};
        QTest::newRow("alphabetical step 26 widens")
            << 0 << 26 << 2 << QStringList{"IMG_aaa", "IMG_aba"};
        QTest::newRow("negative step counts down")
            << 0 << -5 << 0 << QStringList{"IMG_000", "IMG_-05"};
        QTest::newRow("largest start")
            << NumberingDialog::kLimit << 0 << 0 << QStringList{"IMG_1073741823", "IMG_1073741823"};
    }

    void numberingDialogNumbersTheRowsAndStoresAtOnce()
    {
        QFETCH(int, start);
        QFETCH(int, step);
        QFETCH(int, type);
        QFETCH(QStringList, expected);
        QTemporaryDir folder;
        touch(folder.filePath("a.txt"));
        touch(folder.filePath("b.txt"));
        CRenamePage page;
        // Rows are read straight after Reload below, so the test relies on synchronous mode to
        // have them filled.
        page.setSynchronous(true);
        page.setCurrentFolder(folder.path());
        page.setMethod(CRenamePage::WildCard);
        page.setSearchText("*.txt");
        page.setReplaceText("IMG_???");
        page.Reload(true);
        // Sorting by name puts a.txt first, so the first expected name belongs to it.
        page.sortItems(CRenameBase::ColumnName, true);
        QCOMPARE(page.rowCount(), 2);

        // The dialog starts from the page's values and gives back what the user set.
        NumberingDialog dialog;
        // Fields go in the order start, step, type, the same order values() hands back.
        dialog.setValues({page.settings().numberingBase, page.settings().numberingStep,
                          page.settings().numberType});
        dialog.findChild<QSpinBox *>("numberingStart")->setValue(start);
        dialog.findChild<QSpinBox *>("numberingStep")->setValue(step);
        // Indexed by the type column, so each row checks a different radio button.
        const char *const radios[] = {"decimal", "hexadecimal", "alphabetical"};
        dialog.findChild<QRadioButton *>(radios[type])->setChecked(true);
        const NumberingDialog::Values values = dialog.values();
        QCOMPARE(values.start, start);
        QCOMPARE(values.step, step);
        QCOMPARE(values.type, type);

        CIniFile ini(m_home->filePath("Vexmoor.ini"));
        // apply both renumbers the page's rows and writes the values into the given settings file.
        NumberingDialog::apply(page, ini, values);
        QCOMPARE(newNames(page), expected);
        // Stored at once, not only when the window closes.
        CIniFile reread(m_home->filePath("Vexmoor.ini"));
        // A second CIniFile over the same path proves the values reached the disk; the default -1
        // tells a missing key apart from a stored 0.
        QCOMPARE(reread.GetInt(page.GetSection(), "NumberingBase", -1), start);
        QCOMPARE(reread.GetInt(page.GetSection(), "NumberingStep", -1), step);
        QCOMPARE(reread.GetInt(page.GetSection(), "NumberType", -1), type);
    }

    // Type 7 has no radio button, yet values() still returns 7, so opening and accepting the
    // dialog does not reset a type it cannot show.
    void numberingDialogKeepsATypeItHasNoButtonFor()
    {
        NumberingDialog dialog;
        dialog.setValues({3, 2, 7});
        QCOMPARE(dialog.values().type, 7);
        QCOMPARE(dialog.values().start, 3);
        QCOMPARE(dialog.values().step, 2);
    }

    void cancelledNumberingDialogChangesNothing()
    {
        RenamePageWidget widget(new CRenamePage);
        // The page is deleted through this unique_ptr when the test ends.
        std::unique_ptr<CRenamePage> page(widget.page());
        QMenu *menu = widget.findChild<QPushButton *>("option")->menu();
        QAction *numbering = menu->findChild<QAction *>("numbering");
        QVERIFY(numbering);
        bool seen = false;
        // trigger opens the dialog modally, and this timer runs inside that modal loop, where
        // activeModalWidget is the dialog. If no dialog is found, seen stays false and the check
        // after trigger fails.
        QTimer::singleShot(0, [&seen] {
            auto *dialog = qobject_cast<NumberingDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            seen = true;
            dialog->findChild<QSpinBox *>("numberingStart")->setValue(40);
            dialog->reject();
        });
        numbering->trigger();
        QVERIFY(seen);
        // After reject, neither the page's settings nor the widget's own spin box changed,
        // although the dialog's start was set to 40.
        QCOMPARE(page->settings().numberingBase, 0);
        QCOMPARE(widget.findChild<QSpinBox *>("numberStart")->value(), 0);

        // A QVERIFY inside this lambda returns only from the lambda; a missing dialog still fails
        // the test.
        QTimer::singleShot(0, [] {
            auto *dialog = qobject_cast<NumberingDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->findChild<QSpinBox *>("numberingStart")->setValue(40);
            dialog->findChild<QRadioButton *>("hexadecimal")->setChecked(true);
            dialog->accept();
        });
        numbering->trigger();
        // After accept, the page takes start 40 and the hexadecimal type.
        QCOMPARE(page->settings().numberingBase, 40);
        QCOMPARE(page->settings().numberType, int(CRenameBase::NumberHexadecimal));
        // The page's own controls follow the dialog.
        QCOMPARE(widget.findChild<QSpinBox *>("numberStart")->value(), 40);
    }

    // Each row gives the method, a menu command id, the text before, the kept selection as start
    // and length, the text after, the text left selected and the caret; caret -1 means the
    // inserted part is left selected to be typed over, so the position is not checked. For example
    // "a(x)b" with start 2 and length 1 has "x" replaced by \d, with the caret at 2 + 2 = 4.
    // "Example" rows replace the whole text and put the caret at its end, 11 for "(.*)\.(...)".
    // Start 1 with length 9 on "ab" only replaces "b".
    void supportInsertsAtTheKeptSelection_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("selectionStart");
        QTest::addColumn<int>("selectionLength");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("selectedAfter");
        QTest::addColumn<int>("caret");
        const int wild = CRenamePage::WildCard;
        const int regExp = CRenamePage::RegExp;
        const int trans = CRenamePage::CharTrans;
        QTest::newRow("selection replaced, caret after")
            << regExp << 32805 << "a(x)b" << 2 << 1 << "a(\\d)b"
            << "" << 4;
        QTest::newRow("caret without selection") << wild << 32801 << "ab" << 1 << 0 << "a?b"
                                                 << "" << 2;
        QTest::newRow("any character is a dot in a pattern")
            << regExp << 32801 << "" << 0 << 0 << "."
            << "" << 1;
        QTest::newRow("example replaces all") << wild << 32800 << "abc" << 1 << 1 << "*.???"
                                              << "" << 5;
        QTest::newRow("regexp example") << regExp << 32800 << "x" << 0 << 0 << "(.*)\\.(...)"
                                        << "" << 11;
        QTest::newRow("range letters left selected")
            << regExp << 32803 << "ab" << 1 << 0 << "a[A-Z]b"
            << "A-Z" << -1;
        QTest::newRow("negated range letters selected")
            << regExp << 32804 << "" << 0 << 0 << "[^A-Z]"
            << "A-Z" << -1;
        QTest::newRow("m of a count selected") << regExp << 32818 << "a" << 1 << 0 << "a{m}"
                                               << "m" << -1;
        QTest::newRow("m,n selected") << regExp << 32820 << "" << 0 << 0 << "{m,n}"
                                      << "m,n" << -1;
        QTest::newRow("translation range") << trans << 32828 << "x" << 1 << 0 << "x0-9"
                                           << "" << 4;
        QTest::newRow("replace example for translation")
            << trans << 32840 << "zz" << 0 << 0 << "a-zA-Z"
            << "" << 6;
        QTest::newRow("replace example names the rename")
            << wild << 32840 << "zz" << 0 << 0 << "??_Rename\\2.\\1"
            << "" << 14;
        QTest::newRow("date meta") << wild << 32849 << "a_" << 2 << 0 << "a_\\Y\\m\\d"
                                   << "" << 8;
        QTest::newRow("upper-case rule keeps its case") << regExp << 32866 << "" << 0 << 0 << "\\U"
                                                        << "" << 2;
        QTest::newRow("current name") << regExp << 32853 << "" << 0 << 0 << "\\0"
                                      << "" << 2;
        QTest::newRow("selection past the end is clamped")
            << wild << 32845 << "ab" << 1 << 9 << "a?"
            << "" << 2;
    }

    void supportInsertsAtTheKeptSelection()
    {
        QFETCH(int, method);
        QFETCH(int, command);
        QFETCH(QString, before);
        QFETCH(int, selectionStart);
        QFETCH(int, selectionLength);
        QFETCH(QString, after);
        QFETCH(QString, selectedAfter);
        QFETCH(int, caret);
        QLineEdit edit(before);
        // The selection is passed in as numbers, so it is applied even when the edit itself no
        // longer holds it.
        RenamePageMenus::insert(&edit, selectionStart, selectionLength,
                                RenamePageMenus::insertion(command, method));
        QCOMPARE(edit.text(), after);
        QCOMPARE(edit.selectedText(), selectedAfter);
        if (caret >= 0)
            QCOMPARE(edit.cursorPosition(), caret);
    }

    // One search row and one replace row for each method from WildCard to CharTrans, stepping
    // through the integer values in between.
    void everyMenuItemInsertsItsShownText_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<bool>("search");
        for (int method = CRenamePage::WildCard; method <= CRenamePage::CharTrans; ++method) {
            const QByteArray name = CRenamePage::methodName(method).toLatin1();
            QTest::newRow(QByteArray(name + " search").constData()) << method << true;
            QTest::newRow(QByteArray(name + " replace").constData()) << method << false;
        }
    }

    void everyMenuItemInsertsItsShownText()
    {
        QFETCH(int, method);
        QFETCH(bool, search);
        const QList<RenamePageMenus::Item> items =
            search ? RenamePageMenus::searchItems(method) : RenamePageMenus::replaceItems(method);
        // Each method must offer at least one item in both menus.
        QVERIFY(!items.isEmpty());
        for (const RenamePageMenus::Item &item : items) {
            // Entries with command 0 or no shown text are skipped; every other one must insert
            // exactly the text the menu shows.
            if (item.command == 0 || item.shown.isEmpty())
                continue;
            QCOMPARE(RenamePageMenus::insertion(item.command, method).text, item.shown);
        }
    }

    void supportButtonReplacesTheSelectionLeftInTheCombo()
    {
        RenamePageWidget widget(new CRenamePage);
        std::unique_ptr<CRenamePage> page(widget.page());
        // The widget is shown and exposed so focus changes really happen.
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        auto *replace = widget.findChild<QComboBox *>("replace");
        replace->setEditText("old_\\t");
        replace->setFocus();
        QTRY_VERIFY(replace->lineEdit()->hasFocus());
        // Selects "old", the first three characters, which the menu item is to replace.
        replace->lineEdit()->setSelection(0, 3);
        // The click on the button takes the focus; the selection it had is kept.
        auto *button = widget.findChild<QPushButton *>("replaceSupport");
        button->setFocus();
        QTRY_VERIFY(button->hasFocus());
        QMenu *menu = button->menu();
        // Emitting aboutToShow lets the menu fill itself as it would when opened, without showing
        // a popup.
        Q_EMIT menu->aboutToShow();
        QAction *year = nullptr;
        // Menu actions carry their command id in data; the one matching the id sought is kept.
        for (QAction *action : menu->actions()) {
            if (action->data().toInt() == 32849)
                year = action;
        }
        QVERIFY(year);
        year->trigger();
        // "old" is replaced by \Y\m\d, six characters, leaving "_\t"; the caret lands right after
        // it at 6, and the page takes the same text.
        QCOMPARE(replace->currentText(), QStringLiteral("\\Y\\m\\d_\\t"));
        QCOMPARE(page->replaceText(), QStringLiteral("\\Y\\m\\d_\\t"));
        QTRY_VERIFY(replace->lineEdit()->hasFocus());
        QCOMPARE(replace->lineEdit()->cursorPosition(), 6);
    }

    void destinationMenuRunsIntoARecentFolderWithoutAsking()
    {
        QTemporaryDir work;
        const QString folder = work.filePath("listed");
        const QString recent = work.filePath("recent");
        const QString older = work.filePath("older");
        for (const QString &path : {folder, recent, older})
            QVERIFY(QDir().mkpath(path));
        touch(folder + "/a.txt");
        auto *page = new CRenamePage;
        RenamePageWidget widget(page);
        std::unique_ptr<CRenamePage> owner(page);
        Yes yes;
        // inform records any message; told staying empty below shows the run finished without one.
        RenamePageWidget::Questions questions;
        questions.confirmation = &yes;
        QString told;
        questions.inform = [&told](const QString &text) { told = text; };
        widget.setQuestions(questions);
        auto *menu = widget.findChild<QToolButton *>("destinations")->menu();

        // Nothing recent yet: the placeholder only.
        Q_EMIT menu->aboutToShow();
        // With no history, the first action is a disabled placeholder and copyFolderStructure is
        // disabled too.
        QCOMPARE(menu->actions().first()->isEnabled(), false);
        QVERIFY(!menu->findChild<QAction *>("copyFolderStructure")->isEnabled());

        page->setSynchronous(true);
        page->setCurrentFolder(folder);
        page->setMethod(CRenamePage::WildCard);
        page->setSearchText("*.txt");
        page->setReplaceText("copy_\\0");
        page->Reload(true);
        CRenameBase::Settings settings = page->settings();
        // Copy mode keeps the source file, which the last check on a.txt relies on.
        settings.modeExec = int(OperationMode::Copy);
        page->setSettings(settings);
        // Pushed oldest first, so recent ends up at the top of the history.
        QVERIFY(PageExecution::pushDestination(mainSettings(), page->GetSection(), older));
        QVERIFY(PageExecution::pushDestination(mainSettings(), page->GetSection(), recent));

        Q_EMIT menu->aboutToShow();
        QList<QAction *> entries;
        // Only history entries carry a folder path in data, so this skips the placeholder and
        // other actions.
        for (QAction *action : menu->actions()) {
            if (!action->data().toString().isEmpty())
                entries.append(action);
        }
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0)->text(), "&1 " + recent);
        QCOMPARE(entries.at(1)->text(), "&2 " + older);
        // Triggering the second entry copies into older straight away, with no folder prompt.
        entries.at(1)->trigger();
        QCOMPARE(told, QString());
        QVERIFY(QFile::exists(older + "/copy_a.txt"));
        QVERIFY(!QFile::exists(recent + "/copy_a.txt"));
        QVERIFY(QFile::exists(folder + "/a.txt"));
        // The folder used goes to the top of the history.
        QCOMPARE(PageExecution::loadDestinations(mainSettings(), page->GetSection()).first(),
                 older);
    }

    // Each switch is written to the main settings file as soon as it is triggered, not when the
    // window closes.
    void optionMenuStoresEachSwitchAtOnce()
    {
        RenamePageWidget widget(new CRenamePage);
        std::unique_ptr<CRenamePage> page(widget.page());
        QMenu *menu = widget.findChild<QPushButton *>("option")->menu();
        Q_EMIT menu->aboutToShow();
        auto *created = menu->findChild<QAction *>("creationTimestamp");
        auto *hide = menu->findChild<QAction *>("hideSystemFile");
        QVERIFY(created && hide);
        // A new page starts with hideSystemFile checked; triggering flips it off.
        QVERIFY(hide->isChecked());
        created->trigger();
        hide->trigger();
        QVERIFY(!page->settings().useUpdatedTime);
        QVERIFY(!page->settings().hideSystemFile);
        // A fresh CIniFile reads the file from disk; -1 is the answer for a missing key.
        CIniFile reread(Folders::mainSettingsPath());
        QCOMPARE(reread.GetInt(page->GetSection(), "UseUpdatedTime", -1), 0);
        QCOMPARE(reread.GetInt(page->GetSection(), "HideSystemFile", -1), 0);
    }
};

// QTEST_MAIN creates a QApplication, which these widget tests need.
QTEST_MAIN(tst_RenamePageMenus)
#include "tst_renamepagemenus.moc"
