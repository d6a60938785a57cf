/*
 * Drives a whole MainWindow through QTest. It opens folders and dropped targets, types search and
 * replace texts, renames and undoes, sorts and deletes rows, follows folder changes, and restores
 * settings and layout in a later window. init points Folders at a fresh temporary home and writes
 * AdvancedRename, so the search and replace face shows. Page questions go through
 * RenamePageWidget::Questions, whose confirmation object and confirmUndo and inform callbacks
 * record what would be asked or told. Real message boxes are answered by timer callbacks that
 * press keys. Most tests call waitForIdle after changing the list, so they read the list only
 * after listing ends.
 */
#include "app/foldermonitor.h"
#include "app/mainwindow.h"
#include "app/renamelistmodel.h"
#include "app/renamepagewidget.h"
#include "app/typicalpanel.h"
#include "core/application.h"
#include "core/inifile.h"
#include "core/stringtable.h"

#include "core/folders.h"
#include "engine/pageexecution.h"
#include "search/renamepage.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWheelEvent>

#include <algorithm>
#include <functional>

#include <memory>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// File names only, sorted, read straight from disk, so checks see what a run did to the objects
// rather than what the list shows.
QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// The texts of one column across every row, sorted so row order never matters.
QStringList column(const QAbstractItemModel &model, int column)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts.append(model.index(row, column).data().toString());
    texts.sort();
    return texts;
}

/// Answers the next message box with its default button, as a user pressing Enter does.
void pressEnterOnNextMessageBox(QString *text)
{
    // Retries each event-loop turn until a modal QMessageBox is up, because the box opens inside
    // the call that follows this one. Return then takes its default button.
    QTimer::singleShot(0, [text] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return pressEnterOnNextMessageBox(text);
        if (text)
            *text = box->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
}

/// Confirms a run; records whether the window could be closed meanwhile.
class Confirm : public ExecutionConfirmation
{
public:
    explicit Confirm(QWidget *window)
        : m_window(window)
    {
    }
    // Records the run's arguments and tries to close the window in the middle of the run. closed
    // keeps close()'s answer, so true means the window let itself go while renaming. The run is
    // always approved.
    bool confirmExecution(bool selectedOnly, int count) override
    {
        asked = true;
        this->selectedOnly = selectedOnly;
        this->count = count;
        closed = m_window->close();
        return true;
    }
    bool asked = false;
    bool selectedOnly = false;
    int count = 0;
    // Starts true. A test checks asked first, then that close() returned false during the run.
    bool closed = true;

private:
    QWidget *m_window;
};

} // namespace

class tst_MainWindow : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_home;

    // Replaces the combo's text as a user would: select all, Delete, then each character as a key,
    // so completion and text-change handling see keystrokes.
    void typeInto(QComboBox *combo, const QString &text)
    {
        combo->lineEdit()->selectAll();
        QTest::keyClick(combo->lineEdit(), Qt::Key_Delete);
        QTest::keyClicks(combo->lineEdit(), text);
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Every test starts with fresh settings: texts and histories persist across windows.
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        Folders::setHome(m_home->path());
        // These tests type the search and replace texts: the page shows its advanced face.
        QVERIFY(
            mainSettings().WriteInt(QStringLiteral("Rename"), QStringLiteral("AdvancedRename"), 1));
    }

    void opensAndClosesCleanly()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The title is a fixed application name, with no folder in it yet.
        QCOMPARE(window.windowTitle(), QStringLiteral("Vexmoor"));
        QVERIFY(window.close());
        QVERIFY(!window.isVisible());
    }

    // The page's settings are written as the window goes: one that cannot be is told.
    void tellsPageSettingsThatCannotBeSaved()
    {
        QStringList messages;
        // Made before the window's scope ends but opened inside it, so the home only becomes a
        // file after the window is built.
        QFile blocker(m_home->filePath(QStringLiteral("blocker")));
        {
            MainWindow window;
            RenamePageWidget::Questions questions;
            questions.inform = [&messages](const QString &text) { messages.append(text); };
            window.renamePageWidget()->setQuestions(questions);
            // The settings folder is a file now: nothing can be written there.
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            // The home now lies beneath a file, so the save that runs when the window is destroyed
            // at the closing brace cannot write there.
            Folders::setHome(blocker.fileName());
        }
        // Exactly one message, and it names the unwritable path.
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().contains(blocker.fileName()), qPrintable(messages.first()));
    }

    // A close changes dozens of keys: the file is replaced once, with all of them in it.
    void closeReplacesTheSettingsOnce()
    {
        const QString folder = m_home->filePath(QStringLiteral("shown"));
        QVERIFY(QDir().mkpath(folder));
        // Nonblocking, so the read loop below ends when no events remain instead of waiting.
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        {
            MainWindow window;
            // Asks the window to store its current folder, so CurrentFolder is among the keys
            // checked afterwards.
            window.keepFolderForNextStart();
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.openFolder(folder);
            window.renamePage()->waitForIdle();
            // The watch starts only after the window is up and listed, so only files created while
            // it closes are counted.
            QVERIFY(::inotify_add_watch(watch, QFile::encodeName(m_home->path()).constData(),
                                        IN_CREATE) >= 0);
        }
        int replaced = 0;
        alignas(inotify_event) char buffer[4096];
        // Reads until read returns 0 or -1 (with IN_NONBLOCK and nothing left, -1). One buffer may
        // hold several events.
        for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
            for (char *at = buffer; at < buffer + n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(at);
                // Each replacement is written to a new file of its own name first.
                if (event->len && QByteArray(event->name).startsWith(".Vexmoor.ini.") &&
                    QByteArray(event->name).endsWith(".tmp"))
                    ++replaced;
                // Each event is its fixed header followed by len bytes of name, padding included.
                // For example, len 32 moves on by sizeof(inotify_event) plus 32.
                at += sizeof(inotify_event) + event->len;
            }
        }
        ::close(watch);
        QCOMPARE(replaced, 1);
        // Drops cached settings so the values checked come from the file the close wrote.
        CIniFile::clearCache();
        const CIniFile &ini = mainSettings();
        QCOMPARE(ini.GetString(QStringLiteral("Vexmoor"), QStringLiteral("CurrentFolder")), folder);
        // Keys from several sections, all non-empty, show that the single replacement held all of
        // them.
        for (const auto &[section, key] : {std::pair{"BarState", "State"},
                                           {"BarState", "StatusBar"},
                                           {"MainFrame", "WindowPos"},
                                           {"Rename", "AdvancedRename"}})
            QVERIFY2(
                !ini.GetString(QString::fromLatin1(section), QString::fromLatin1(key)).isEmpty(),
                key);
    }

    // While a list fills the count moves in steps of 20; the whole count shows at its end.
    void countsMoveInTwentiesWhileAListFills()
    {
        const QString folder = m_home->filePath(QStringLiteral("counted"));
        QVERIFY(QDir().mkpath(folder));
        // 57 is not a multiple of 20, so the final count differs from every step shown while
        // filling.
        for (int i = 0; i < 57; ++i) {
            QFile file(folder + QStringLiteral("/%1.txt").arg(i));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *displayed = window.findChild<QLabel *>(QStringLiteral("displayedCount"));
        QVERIFY(displayed);
        // Reads the last run of digits in the label. For a text ending in "40 objects" it skips
        // the trailing letters and returns 40.
        const auto count = [displayed] {
            const QString text = displayed->text();
            qsizetype end = text.size();
            while (end > 0 && !text.at(end - 1).isDigit())
                --end;
            qsizetype start = end;
            while (start > 0 && text.at(start - 1).isDigit())
                --start;
            return text.mid(start, end - start).toInt();
        };
        QList<int> whileFilling;
        // Sampled at each insertion while the page reports searching. Once listing ends, only the
        // final count is expected.
        connect(window.listModel(), &QAbstractItemModel::rowsInserted, this, [&] {
            if (window.renamePage()->isSearching())
                whileFilling.append(count());
        });
        window.openFolder(folder);
        window.renamePage()->waitForIdle();
        QVERIFY(!whileFilling.isEmpty());
        for (int shown : std::as_const(whileFilling))
            QVERIFY2(shown % 20 == 0, qPrintable(displayed->text()));
        // QTRY, because the label may take its final count after waitForIdle returns.
        QTRY_COMPARE(count(), 57);
    }

    // Letter case is meaning in these texts: a history entry that differs only in case must
    // not take the place of what is typed.
    void typedTextKeepsItsCaseBesideTheHistory_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("history");
        QTest::addColumn<QString>("typed");
        QTest::newRow("completion turned a typed lower-case rule into the upper-case one")
            << "replace"
            << "\\U\\1"
            << "\\u\\1";
        QTest::newRow("completion changed the case of a typed search") << "search"
                                                                       << "[A-Z]+"
                                                                       << "[a-z]+";
    }

    void typedTextKeepsItsCaseBesideTheHistory()
    {
        QFETCH(QString, box);
        QFETCH(QString, history);
        QFETCH(QString, typed);
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *combo = window.renamePageWidget()->findChild<QComboBox *>(box);
        QVERIFY(combo);
        // The history holds the other-case variant, so a completion that ignores case would offer
        // it while the user types.
        combo->addItem(history);
        combo->setFocus();
        QTRY_VERIFY(combo->hasFocus());
        typeInto(combo, typed);
        QCOMPARE(combo->currentText(), typed);
        // Return commits the text, which must still be exactly the typed one.
        QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
        QCOMPARE(combo->currentText(), typed);
    }

    // Scrolling the panel over the mode box must not switch the run to another mode.
    void wheelLeavesAnUnfocusedModeAlone()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *mode = window.renamePageWidget()->findChild<QComboBox *>(QStringLiteral("mode"));
        QVERIFY(mode);
        const int before = mode->currentIndex();
        const QPoint at = mode->rect().center();
        // An angle delta of -120 is one notch down.
        QWheelEvent down(at, mode->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        // The mode box starts unfocused; an unfocused box must leave the wheel event without
        // changing its index.
        QVERIFY(!mode->hasFocus());
        QApplication::sendEvent(mode, &down);
        QCOMPARE(mode->currentIndex(), before);

        // Once the user has clicked into it, the wheel works as on any combo box.
        mode->setFocus();
        QTRY_VERIFY(mode->hasFocus());
        QWheelEvent again(at, mode->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(mode, &again);
        // With focus, the same notch moves to another entry.
        QVERIFY(mode->currentIndex() != before);
    }

    void renamesAndUndoesThroughTheWindow()
    {
        QTemporaryDir dir;
        for (const char *name : {"a1.txt", "a2.txt", "keep.jpg"})
            touch(dir.filePath(QString::fromLatin1(name)));
        MainWindow window;
        // Checks the model's consistency on every change during the test, and fails the test on
        // any violation.
        QAbstractItemModelTester tester(window.listModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        RenamePageWidget *page = window.renamePageWidget();
        Confirm confirm(&window);
        QStringList messages;
        RenamePageWidget::Questions questions;
        questions.confirmation = &confirm;
        questions.inform = [&messages](const QString &text) { messages.append(text); };
        page->setQuestions(questions);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        window.openFolder(dir.path());
        window.renamePage()->waitForIdle();
        QCOMPARE(window.listModel()->rowCount(), 3);

        // Alt+S and Alt+P reach the two texts.
        QTest::keyClick(&window, Qt::Key_S, Qt::AltModifier);
        auto *search = page->findChild<QComboBox *>(QStringLiteral("search"));
        QTRY_VERIFY(search->lineEdit()->hasFocus());
        // With this wildcard, \1 takes the part that the * matched, so a1.txt becomes b1.txt.
        // keep.jpg does not match and gets no new name.
        typeInto(search, QStringLiteral("a*.txt"));
        QTest::keyClick(&window, Qt::Key_P, Qt::AltModifier);
        auto *replace = page->findChild<QComboBox *>(QStringLiteral("replace"));
        QTRY_VERIFY(replace->lineEdit()->hasFocus());
        typeInto(replace, QStringLiteral("b\\1.txt"));
        // New names appear only after the page recomputes for the changed texts.
        window.renamePage()->waitForIdle();
        QCOMPARE(column(*window.listModel(), CRenameBase::ColumnNewName),
                 (QStringList{"b1.txt", "b2.txt"}));

        QVERIFY(page->findChild<QPushButton *>(QStringLiteral("rename"))->isEnabled());
        QTest::keyClick(&window, Qt::Key_R, Qt::AltModifier);
        QTRY_VERIFY(confirm.asked); // a mnemonic clicks the button a moment later
        QVERIFY2(!confirm.closed, "the window closed while renaming");
        QVERIFY(!confirm.selectedOnly);
        // Two rows match and nothing is selected, so the run covers all matching rows.
        QCOMPARE(confirm.count, 2);
        QVERIFY(messages.isEmpty());
        QCOMPARE(namesIn(dir.path()), (QStringList{"b1.txt", "b2.txt", "keep.jpg"}));
        window.renamePage()->waitForIdle();
        // The reloaded list shows the objects as they are now.
        QCOMPARE(column(*window.listModel(), CRenameBase::ColumnName), QStringList{});
        QVERIFY(page->canUndo());

        auto *undo = page->findChild<QPushButton *>(QStringLiteral("undo"));
        QVERIFY(undo->isEnabled());
        QString question;
        // The undo question is a real message box. The helper answers it and keeps its text, which
        // must quote the search text.
        pressEnterOnNextMessageBox(&question);
        QTest::mouseClick(undo, Qt::LeftButton);
        QVERIFY2(question.contains(QStringLiteral("a*.txt")), qPrintable(question));
        QCOMPARE(namesIn(dir.path()), (QStringList{"a1.txt", "a2.txt", "keep.jpg"}));
        // Success is told through inform with this fixed text, and the undo log is then spent.
        QCOMPARE(messages, QStringList{"Undo Completed."});
        QVERIFY(!page->canUndo());
        // QTRY, because the button's state may follow a moment after the undo.
        QTRY_VERIFY(!undo->isEnabled());
        window.renamePage()->waitForIdle();
        QCOMPARE(column(*window.listModel(), CRenameBase::ColumnName),
                 (QStringList{"a1.txt", "a2.txt"}));
    }

    void confirmationRunsOnEnterAndRenamesOnlyTheSelection()
    {
        QTemporaryDir dir;
        for (const char *name : {"x1", "x2", "x3"})
            touch(dir.filePath(QString::fromLatin1(name)));
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.openFolder(dir.path());
        RenamePageWidget *page = window.renamePageWidget();
        typeInto(page->findChild<QComboBox *>(QStringLiteral("search")), QStringLiteral("x*"));
        typeInto(page->findChild<QComboBox *>(QStringLiteral("replace")), QStringLiteral("y\\1"));
        window.renamePage()->waitForIdle();
        // Sorting by name makes row 1 hold x2, so the selection is known.
        window.listView()->sortByColumn(0, Qt::AscendingOrder);
        window.listView()->selectRow(1);
        QCOMPARE(window.listModel()->index(1, 0).data().toString(), QString("x2"));
        QString question;
        // Enter takes the question's default. The run then covers only the selection, so only x2
        // becomes y2.
        pressEnterOnNextMessageBox(&question);
        QTest::mouseClick(page->findChild<QPushButton *>(QStringLiteral("rename")), Qt::LeftButton);
        QCOMPARE(question, QString("Process Selected File/Folder Only"));
        QCOMPARE(namesIn(dir.path()), (QStringList{"x1", "x3", "y2"}));
    }

    void hintLineShowsAnInvalidExpression_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("invalid");
        QTest::newRow("unclosed group") << QString("(a") << true;
        QTest::newRow("valid expression") << QString("(a)") << false;
    }

    void hintLineShowsAnInvalidExpression()
    {
        QFETCH(QString, search);
        QFETCH(bool, invalid);
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        RenamePageWidget *page = window.renamePageWidget();
        // Switches to regular expressions. The hint line then shows the page's error text for an
        // expression that does not compile, and a usage hint otherwise, without any dialog.
        QTest::mouseClick(page->findChild<QRadioButton *>(QStringLiteral("RegExp")),
                          Qt::LeftButton);
        QCOMPARE(window.renamePage()->method(), int(CRenamePage::RegExp));
        typeInto(page->findChild<QComboBox *>(QStringLiteral("search")), search);
        const QString hint = page->findChild<QLabel *>(QStringLiteral("hint"))->text();
        QVERIFY(QApplication::activeModalWidget() == nullptr); // no dialog
        if (invalid) {
            // The error must also be non-empty, otherwise startsWith would hold for any hint.
            QVERIFY2(hint.startsWith(window.renamePage()->searchError()), qPrintable(hint));
            QVERIFY2(!window.renamePage()->searchError().isEmpty(), qPrintable(hint));
        } else {
            QCOMPARE(hint, QString("Bracket-RegExp-Matched Substrings Equals to \\1-\\9"));
        }
    }

    void filterAppliesOnEnter()
    {
        QTemporaryDir dir;
        for (const char *name : {"a.jpg", "b.png", "c.txt"})
            touch(dir.filePath(QString::fromLatin1(name)));
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.openFolder(dir.path());
        window.renamePage()->waitForIdle();
        QCOMPARE(window.listModel()->rowCount(), 3);
        auto *filter = window.renamePageWidget()->findChild<QComboBox *>(QStringLiteral("filter"));
        // The filter box starts filled with the page's default filter list.
        QCOMPARE(filter->count(), CRenamePage::defaultFilterList().size());
        typeInto(filter, QStringLiteral("jpg;png"));
        window.renamePage()->waitForIdle();
        QCOMPARE(window.listModel()->rowCount(), 3); // typing alone does not search again
        QTest::keyClick(filter->lineEdit(), Qt::Key_Return);
        window.renamePage()->waitForIdle();
        // After Return only jpg and png remain, because c.txt is filtered out.
        QCOMPARE(column(*window.listModel(), CRenameBase::ColumnName),
                 (QStringList{"a.jpg", "b.png"}));
    }

    void methodAndTextsComeBackInTheNextWindow()
    {
        {
            MainWindow window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            RenamePageWidget *page = window.renamePageWidget();
            // This first window saves its method and texts when destroyed at the brace. The second
            // window reads them back, and its search tooltip follows the RegExp method.
            QTest::mouseClick(page->findChild<QRadioButton *>(QStringLiteral("RegExp")),
                              Qt::LeftButton);
            typeInto(page->findChild<QComboBox *>(QStringLiteral("search")),
                     QStringLiteral("(.*)\\.txt"));
            typeInto(page->findChild<QComboBox *>(QStringLiteral("replace")),
                     QStringLiteral("\\1.md"));
        }
        MainWindow window;
        RenamePageWidget *page = window.renamePageWidget();
        QVERIFY(page->findChild<QRadioButton *>(QStringLiteral("RegExp"))->isChecked());
        QCOMPARE(page->findChild<QComboBox *>(QStringLiteral("search"))->currentText(),
                 QString("(.*)\\.txt"));
        QCOMPARE(page->findChild<QComboBox *>(QStringLiteral("replace"))->currentText(),
                 QString("\\1.md"));
        QCOMPARE(page->findChild<QComboBox *>(QStringLiteral("search"))->toolTip(),
                 QString("Regular-Expression is Available"));
    }

    void conflictAsksAndEscapeCancels()
    {
        QTemporaryDir dir;
        for (const char *name : {"a.txt", "b.txt"})
            touch(dir.filePath(QString::fromLatin1(name)));
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.openFolder(dir.path());
        RenamePageWidget *page = window.renamePageWidget();
        typeInto(page->findChild<QComboBox *>(QStringLiteral("search")), QStringLiteral("a.txt"));
        typeInto(page->findChild<QComboBox *>(QStringLiteral("replace")), QStringLiteral("b.txt"));
        window.renamePage()->waitForIdle();
        QStringList boxes;
        // The confirmation takes Enter, the conflict question Escape.
        std::function<void()> answer = [&boxes, &answer] {
            // answer is captured by reference in itself, so each turn without a box can post it
            // again. After the first box it reposts once more to catch the conflict question.
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box) {
                QTimer::singleShot(0, answer);
                return;
            }
            boxes.append(box->text());
            QTest::keyClick(box, boxes.size() == 1 ? Qt::Key_Return : Qt::Key_Escape);
            if (boxes.size() == 1)
                QTimer::singleShot(0, answer);
        };
        QTimer::singleShot(0, answer);
        QTest::mouseClick(page->findChild<QPushButton *>(QStringLiteral("rename")), Qt::LeftButton);
        // a.txt would become b.txt, which exists. The run therefore stops at the collision
        // question, and Escape leaves both names as they were.
        QCOMPARE(boxes.size(), 2);
        QVERIFY2(boxes[1].startsWith(QStringLiteral("Destination Name is in Collision!")),
                 qPrintable(boxes[1]));
        QCOMPARE(namesIn(dir.path()), (QStringList{"a.txt", "b.txt"}));
    }

    void undoThatLeavesObjectsSaysSo()
    {
        QTemporaryDir dir;
        touch(dir.filePath(QStringLiteral("a.txt")));
        MainWindow window;
        RenamePageWidget *page = window.renamePageWidget();
        Confirm confirm(&window);
        QStringList messages;
        RenamePageWidget::Questions questions;
        questions.confirmation = &confirm;
        // Always agrees, so the undo runs without a message box.
        questions.confirmUndo = [](const QString &) { return true; };
        questions.inform = [&messages](const QString &text) { messages.append(text); };
        page->setQuestions(questions);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.openFolder(dir.path());
        typeInto(page->findChild<QComboBox *>(QStringLiteral("search")), QStringLiteral("a.txt"));
        typeInto(page->findChild<QComboBox *>(QStringLiteral("replace")), QStringLiteral("b.txt"));
        page->execute();
        QCOMPARE(namesIn(dir.path()), QStringList{"b.txt"});
        touch(dir.filePath(QStringLiteral("a.txt"))); // the former name is taken meanwhile
        page->undo();
        // The undo cannot put b.txt back over the new a.txt, so both stay. The one message names
        // b.txt instead of the success text.
        QCOMPARE(namesIn(dir.path()), (QStringList{"a.txt", "b.txt"}));
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first() != QStringLiteral("Undo Completed."), qPrintable(messages[0]));
        QVERIFY2(messages.first().contains(QStringLiteral("b.txt")), qPrintable(messages[0]));
    }

    void screenshotWaitsForTheCompleteList()
    {
        QTemporaryDir dir;
        for (int i = 0; i < 50; ++i)
            touch(dir.filePath(QStringLiteral("file%1").arg(i)));
        MainWindow window;
        // The signal carries whether the image was saved.
        QSignalSpy taken(&window, &MainWindow::screenshotTaken);
        const QString file = dir.filePath(QStringLiteral("shot.png"));
        window.openFolder(dir.path());
        // Requested right after the open and before show, so the shot must wait until all 50 rows
        // are listed.
        window.saveScreenshotWhenListed(file);
        window.show();
        QTRY_COMPARE(taken.size(), 1);
        QCOMPARE(taken.first().first().toBool(), true);
        QCOMPARE(window.listModel()->rowCount(), 50);
        const QImage image(file);
        // The saved image has the window's size.
        QCOMPARE(image.size(), window.size());
    }

    void headerClicksCycleTheSortArrow()
    {
        QTemporaryDir dir;
        // The expectations imply a case-insensitive, numeric ordering: ascending File2, file9,
        // file10, so descending starts with file10.
        for (const char *name : {"file10", "file9", "File2"})
            touch(dir.filePath(QString::fromLatin1(name)));
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.openFolder(dir.path());
        window.renamePage()->waitForIdle();
        QHeaderView *header = window.listView()->horizontalHeader();
        // Five pixels into the first section, at half the header's height.
        const QPoint nameHeader(header->sectionViewportPosition(0) + 5, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, nameHeader);
        QVERIFY(header->isSortIndicatorShown());
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        QCOMPARE(window.listModel()->index(0, 0).data().toString(), QString("File2"));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, nameHeader);
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(window.listModel()->index(0, 0).data().toString(), QString("file10"));
        // A third click clears sorting: the column becomes kUnsorted and the arrow goes, while
        // rows keep the last order.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, nameHeader);
        QVERIFY(!header->isSortIndicatorShown());
        QCOMPARE(window.listModel()->sortColumn(), int(CRenameBase::kUnsorted));
        QCOMPARE(window.listModel()->index(0, 0).data().toString(), QString("file10"));
    }

    void monitorFollowsTheFolderAndTheSubfolderSwitch()
    {
        QTemporaryDir dir;
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.openFolder(dir.path());
        window.renamePage()->waitForIdle();
        FolderMonitor *monitor = window.folderMonitor();
        QVERIFY(monitor->isRunning());
        QCOMPARE(monitor->folder(), dir.path());
        // The monitor watches the subtree exactly when subfolders are enabled. Toggling the
        // recursive box flips both, and the monitor keeps running.
        const bool recursive = window.renamePage()->settings().enableSub;
        QCOMPARE(monitor->subtree(), recursive);
        window.renamePageWidget()->findChild<QCheckBox *>(QStringLiteral("recursive"))->click();
        window.renamePage()->waitForIdle();
        QCOMPARE(monitor->subtree(), !recursive);
        QVERIFY(monitor->isRunning());
    }

    // A new subfolder from another program reads the whole list again, files included.
    void subfolderFromOutsideReloadsTheList()
    {
        QTemporaryDir dir;
        touch(dir.filePath("early.txt"));
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.openFolder(dir.path());
        window.renamePage()->waitForIdle();
        QVERIFY(column(*window.listModel(), 0).contains("early.txt"));
        // A new file alone does not reload. waitUntilQuiet and processEvents let the monitor
        // report it, yet late.txt is still absent.
        touch(dir.filePath("late.txt"));
        QVERIFY(window.folderMonitor()->waitUntilQuiet());
        QCoreApplication::processEvents();
        window.renamePage()->waitForIdle();
        QVERIFY(!column(*window.listModel(), 0).contains("late.txt"));
        // A new subfolder does cause a reload, and that reload lists late.txt too.
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        QTRY_VERIFY(column(*window.listModel(), 0).contains("late.txt"));
    }

    void deletedFolderGivesWayToItsParent()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("a/b"));
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.openFolder(dir.filePath("a/b"));
        window.renamePage()->waitForIdle();
        // Removing a also removes a/b. The window, the page and the monitor all move to the
        // nearest folder that still exists, the temporary one.
        QVERIFY(QDir(dir.filePath("a")).removeRecursively());
        QTRY_COMPARE(window.currentFolder(), dir.path());
        QTRY_COMPARE(window.renamePage()->currentFolder(), dir.path());
        QCOMPARE(window.folderMonitor()->folder(), dir.path());
    }

    void runPausesTheMonitor()
    {
        MainWindow window;
        QVERIFY(!window.folderMonitor()->isPaused());
        // Emitted directly, so only the window's link from run state to monitor pause is tested.
        Q_EMIT window.renamePageWidget()->runningChanged(true);
        QVERIFY(window.folderMonitor()->isPaused());
        Q_EMIT window.renamePageWidget()->runningChanged(false);
        QVERIFY(!window.folderMonitor()->isPaused());
    }

    // A page switch with paths (a Send To use) lists those objects, not what lies below.
    void targetsFromTheCommandLineAreListedAsThey()
    {
        QTemporaryDir dir;
        touch(dir.filePath("one.txt"));
        QVERIFY(QDir(dir.path()).mkpath("box"));
        touch(dir.filePath("box/inside.txt"));
        touch(dir.filePath("other.txt"));
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The targets themselves are listed: box is a row but its inside.txt is not, and neither
        // is other.txt.
        window.openTargets({dir.filePath("one.txt"), dir.filePath("box")});
        window.renamePage()->waitForIdle();
        QCOMPARE(window.listModel()->list(), CRenameBase::TargetMode::File);
        QCOMPARE(window.listView()->model(), window.listModel());
        QCOMPARE(column(*window.listModel(), 0), QStringList({"box", "one.txt"}));
        QCOMPARE(window.renamePage()->targetMode(), CRenameBase::TargetMode::File);
        window.listView()->selectAll();
        QCOMPARE(window.listView()->selectionModel()->selectedRows().size(), 2);
    }
    void dropThatAddsNothingSaysWhy_data()
    {
        // Each row gives the dropped names, the rows expected, whether inform says that none were
        // added, and the count reported as left out.
        QTest::addColumn<QStringList>("names"); // below the test folder
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("toldNoneAdded");
        QTest::addColumn<int>("leftOut");
        QTest::newRow("existing file is added") << QStringList{"one.txt"} << 1 << false << 0;
        QTest::newRow("missing file adds nothing and is named")
            << QStringList{"gone.txt"} << 0 << true << 1;
        QTest::newRow("missing beside an existing one is only counted")
            << QStringList{"gone.txt", "one.txt"} << 1 << false << 1;
    }

    void dropThatAddsNothingSaysWhy()
    {
        QFETCH(QStringList, names);
        QFETCH(int, rows);
        QFETCH(bool, toldNoneAdded);
        QFETCH(int, leftOut);
        QTemporaryDir dir;
        touch(dir.filePath("one.txt"));
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Starts an empty target list, so the drop adds paths as targets.
        window.openTargets({});
        QStringList messages;
        RenamePageWidget::Questions questions;
        questions.inform = [&messages](const QString &text) { messages.append(text); };
        window.renamePageWidget()->setQuestions(questions);
        QStringList paths;
        for (const QString &name : std::as_const(names))
            paths.append(dir.filePath(name));
        window.dropPaths(paths);
        window.renamePage()->waitForIdle();
        QCOMPARE(window.listModel()->rowCount(), rows);
        QCOMPARE(messages.size(), toldNoneAdded ? 1 : 0);
        if (toldNoneAdded) {
            // The message opens with string 268 of the table and names the missing path.
            QVERIFY(messages.first().startsWith(StringTable::text(268)));
            QVERIFY(messages.first().contains(dir.filePath("gone.txt")));
        }
        // problemsText stays empty unless something was left out, and then it starts with that
        // count. For example, gone.txt beside one.txt gives 1.
        QCOMPARE(window.problemsText().isEmpty(), leftOut == 0);
        if (leftOut)
            QVERIFY(window.problemsText().startsWith(QString::number(leftOut)));
    }

    void dropInFolderModeOpensTheFolderOfTheFirst()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("box"));
        touch(dir.filePath("box/inside.txt"));
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // In folder mode the window opens the folder holding the first dropped path, box, and
        // ignores the rest.
        window.dropPaths({dir.filePath("box/inside.txt"), dir.path()});
        QCOMPARE(window.currentFolder(), dir.filePath("box"));
    }

    void copyInvertAndDeleteWorkOnTheSelection()
    {
        QTemporaryDir dir;
        touch(dir.filePath("one.txt"));
        // A name containing a tab, to check escaping in the TSV text.
        touch(dir.filePath("tab\there.txt"));
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.openTargets({dir.filePath("one.txt"), dir.filePath("tab\there.txt")});
        window.renamePage()->waitForIdle();
        QCOMPARE(window.listModel()->rowCount(), 2);
        QTableView *view = window.listView();
        view->selectRow(1);
        QCOMPARE(window.selectedRows(), QList<int>{1});
        // The row as `preview --format tsv` writes it: a tab in a name is escaped.
        const int tabRow = window.renamePage()->item(1)->m_strName.startsWith(u't') ? 1 : 0;
        view->selectRow(tabRow);
        const QByteArray tsv = window.selectedRowsAsTsv();
        QVERIFY2(tsv.startsWith("tab\\there.txt\t"), tsv.constData());
        // The line ends with a tab, the folder path and a newline, with one line for one selected
        // row.
        QVERIFY(tsv.endsWith('\t' + QFile::encodeName(dir.path()) + '\n'));
        QCOMPARE(tsv.count('\n'), 1);
        view->setFocus();
        QTest::keyClick(view, Qt::Key_I, Qt::ControlModifier);
        QCOMPARE(window.selectedRows(), QList<int>{1 - tabRow});
        QTest::keyClick(view, Qt::Key_Delete);
        window.renamePage()->waitForIdle();
        QCOMPARE(window.listModel()->rowCount(), 1);
        QVERIFY(window.renamePage()->item(0)->m_strName.startsWith(u't'));
        QVERIFY(QFile::exists(dir.filePath("one.txt"))); // only the row goes, never the file
    }

    void checkLogOnStartOffersTheUndoOfACutRun_data()
    {
        QTest::addColumn<bool>("cut");
        QTest::addColumn<bool>("confirm");
        QTest::newRow("complete log: nothing said") << false << false;
        QTest::newRow("cut log: told, then undone") << true << true;
        QTest::newRow("cut log: told, undo declined") << true << false;
    }
    void checkLogOnStartOffersTheUndoOfACutRun()
    {
        QFETCH(bool, cut);
        QFETCH(bool, confirm);
        QTemporaryDir dir;
        touch(dir.filePath(QStringLiteral("one.txt")));
        MainWindow window;
        RenamePageWidget *page = window.renamePageWidget();
        Confirm yes(&window);
        QStringList messages;
        QStringList questionsAsked;
        RenamePageWidget::Questions questions;
        questions.confirmation = &yes;
        questions.inform = [&messages](const QString &text) { messages.append(text); };
        questions.confirmUndo = [&questionsAsked, confirm](const QString &text) {
            questionsAsked.append(text);
            return confirm;
        };
        page->setQuestions(questions);
        window.openFolder(dir.path());
        window.renamePage()->waitForIdle();
        typeInto(page->findChild<QComboBox *>(QStringLiteral("search")), QStringLiteral("one.txt"));
        typeInto(page->findChild<QComboBox *>(QStringLiteral("replace")),
                 QStringLiteral("uno.txt"));
        window.renamePage()->waitForIdle();
        page->execute();
        QCOMPARE(namesIn(dir.path()), QStringList{"uno.txt"});
        // The run's log lives in the settings home.
        const QString log = m_home->filePath(QStringLiteral("Rename.log"));
        if (cut) {
            QFile file(log);
            QVERIFY(file.open(QIODevice::ReadWrite));
            const QByteArray data = file.readAll();
            const QString last = QStringLiteral("Rename Completed Successfully!");
            // The log's last text is compared as raw UTF-16 code units, two bytes per character.
            // Cutting those bytes off leaves a log without its completion line.
            const QByteArray tail(reinterpret_cast<const char *>(last.utf16()), last.size() * 2);
            QVERIFY(data.endsWith(tail));
            QVERIFY(file.resize(data.size() - tail.size()));
        }

        // For a cut log the user is told once and then asked through confirmUndo. A confirmed undo
        // adds a second message and restores one.txt.
        page->checkLogOnStart();
        if (!cut) {
            QVERIFY(messages.isEmpty());
            QVERIFY(questionsAsked.isEmpty());
            return;
        }
        QCOMPARE(messages.size(), confirm ? 2 : 1);
        QVERIFY2(messages.first().contains(QStringLiteral("abnormal terminated")) &&
                     messages.first().contains(log),
                 qPrintable(messages.first()));
        QCOMPARE(questionsAsked.size(), 1);
        QVERIFY2(questionsAsked.first().startsWith(QStringLiteral("Undo this operation?")),
                 qPrintable(questionsAsked.first()));
        QCOMPARE(namesIn(dir.path()), confirm ? QStringList{"one.txt"} : QStringList{"uno.txt"});
    }

    // With its button disabled (nothing to undo, a reload going on) or no control at all, an
    // Alt+letter found no mnemonic: it must not become a letter of a text or a jump in a list.
    void strayMnemonicEditsNothing_data()
    {
        QTest::addColumn<QString>("focused");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("renameDisabled");
        QTest::newRow("Alt+U without an undo log typed into Replace")
            << QString("replace") << int(Qt::Key_U) << false;
        QTest::newRow("Alt+R while Rename is disabled typed into Search")
            << QString("search") << int(Qt::Key_R) << true;
        QTest::newRow("Alt+J of no control typed into Replace")
            << QString("replace") << int(Qt::Key_J) << false;
    }

    void strayMnemonicEditsNothing()
    {
        QFETCH(QString, focused);
        QFETCH(int, key);
        QFETCH(bool, renameDisabled);
        QTemporaryDir dir;
        touch(dir.filePath(QStringLiteral("a.txt")));
        MainWindow window;
        RenamePageWidget *page = window.renamePageWidget();
        Confirm confirm(&window);
        QStringList messages;
        RenamePageWidget::Questions questions;
        questions.confirmation = &confirm;
        questions.confirmUndo = [&messages](const QString &text) {
            messages.append(text);
            return false;
        };
        questions.inform = [&messages](const QString &text) { messages.append(text); };
        page->setQuestions(questions);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.openFolder(dir.path());
        typeInto(page->findChild<QComboBox *>(QStringLiteral("search")), QStringLiteral("a.txt"));
        typeInto(page->findChild<QComboBox *>(QStringLiteral("replace")), QStringLiteral("b.txt"));
        window.renamePage()->waitForIdle();
        // No undo log exists yet, so Undo is disabled and Alt+U finds no enabled control.
        QVERIFY(!page->findChild<QPushButton *>(QStringLiteral("undo"))->isEnabled());
        // As while the list is read again after a run.
        if (renameDisabled)
            page->findChild<QPushButton *>(QStringLiteral("rename"))->setEnabled(false);

        auto *combo = page->findChild<QComboBox *>(focused);
        QVERIFY(combo);
        combo->setFocus();
        QTRY_VERIFY(combo->hasFocus());
        const QString text = combo->currentText();
        // Sent to whichever widget holds focus, the combo's line edit, as a real keypress would
        // be.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::AltModifier);
        // Lets any delayed mnemonic click run before checking that nothing changed.
        QCoreApplication::processEvents();
        QCOMPARE(combo->currentText(), text);
        QCOMPARE(window.renamePage()->searchText(), QString("a.txt"));
        QCOMPARE(window.renamePage()->replaceText(), QString("b.txt"));
        QVERIFY(!confirm.asked);
        QVERIFY(messages.isEmpty());
        QCOMPARE(namesIn(dir.path()), QStringList{"a.txt"});

        // Plain letters still type, and a mnemonic with an enabled control still works.
        if (combo->isEditable()) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
            QCOMPARE(combo->currentText(), text + u'x');
        }
        // Alt+S, whose control is enabled, still moves focus to Search.
        QTest::keyClick(&window, Qt::Key_S, Qt::AltModifier);
        QTRY_VERIFY(page->findChild<QComboBox *>(QStringLiteral("search"))->hasFocus());
    }

    // A run of another window or of vexmoor-cli leaves the log: back in this window, Undo works.
    void undoFollowsALogMadeElsewhere()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        RenamePageWidget *page = window.renamePageWidget();
        auto *undo = page->findChild<QPushButton *>(QStringLiteral("undo"));
        QVERIFY(!undo->isEnabled());
        // A log made outside the page, followed by an activation change, enables Undo. Removing
        // the log and another activation disables it.
        QFile log(PageExecution::undoLogPath(*window.renamePage()));
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.close();
        QEvent activation(QEvent::ActivationChange);
        QApplication::sendEvent(page, &activation);
        QVERIFY(undo->isEnabled());
        QVERIFY(log.remove());
        QApplication::sendEvent(page, &activation);
        QVERIFY(!undo->isEnabled());
    }

    // At the first start every control of the panel shows without scrolling, in either face.
    void firstStartShowsThePanelWhole_data()
    {
        QTest::addColumn<bool>("advanced");
        QTest::newRow("typical face cut off at the default size") << false;
        QTest::newRow("search and replace face cut off at the default size") << true;
    }

    void firstStartShowsThePanelWhole()
    {
        QFETCH(bool, advanced);
        // Written before the window is made, so it opens in the chosen face.
        QVERIFY(mainSettings().WriteInt(QStringLiteral("Rename"), QStringLiteral("AdvancedRename"),
                                        advanced ? 1 : 0));
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The window fits the screen's available area.
        QVERIFY(window.size().width() <= window.screen()->availableGeometry().width());
        QVERIFY(window.size().height() <= window.screen()->availableGeometry().height());
        auto *scroll = qobject_cast<QScrollArea *>(
            window.findChild<QDockWidget *>(QStringLiteral("panel"))->widget());
        QVERIFY(scroll);
        // QTRY, because the layout may settle after the window is exposed.
        QTRY_VERIFY(!scroll->horizontalScrollBar()->isVisible());
        QVERIFY(!scroll->verticalScrollBar()->isVisible());
        RenamePageWidget *page = window.renamePageWidget();
        for (const char *name : {"rename", "undo"}) {
            auto *button = page->findChild<QPushButton *>(QString::fromLatin1(name));
            // Each button's rectangle, mapped into the viewport, must lie wholly inside it.
            const QRect shown(button->mapTo(scroll->viewport(), QPoint()), button->size());
            QVERIFY2(scroll->viewport()->rect().contains(shown), name);
        }
    }

    // A layout the user made wins over the default one.
    void savedPanelWidthComesBack()
    {
        int saved = 0;
        {
            MainWindow window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            auto *panel = window.findChild<QDockWidget *>(QStringLiteral("panel"));
            // 40 pixels wider than the default, so a window that falls back to the default width
            // fails the comparison.
            saved = panel->width() + 40;
            window.resizeDocks({panel}, {saved}, Qt::Horizontal);
            QTRY_COMPARE(panel->width(), saved);
        }
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(window.findChild<QDockWidget *>(QStringLiteral("panel"))->width(), saved);
    }

    // Two controls shown together with one Alt+letter: Qt then triggers neither.
    void mnemonicsDoNotClash_data()
    {
        QTest::addColumn<bool>("advanced");
        QTest::addColumn<bool>("everyOperation");
        QTest::addColumn<bool>("listMenu");
        QTest::newRow("typical face and menus") << false << false << false;
        QTest::newRow("search and replace face and menus") << true << false << false;
        QTest::newRow("typical operation's Position shared Alt+O with Option")
            << false << true << false;
        QTest::newRow("list menu's letters clashed") << true << false << true;
    }

    void mnemonicsDoNotClash()
    {
        QFETCH(bool, advanced);
        QFETCH(bool, everyOperation);
        QFETCH(bool, listMenu);
        QVERIFY(mainSettings().WriteInt(QStringLiteral("Rename"), QStringLiteral("AdvancedRename"),
                                        advanced ? 1 : 0));
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStringList clashes;
        // For one face, collects the mnemonic letter of every menu title, visible button and label
        // with a buddy. A second owner of a letter is recorded with the face's prefix.
        const auto check = [&](const QString &face) {
            QHash<QChar, QString> owners;
            const auto note = [&](const QString &text) {
                const QKeySequence key = QKeySequence::mnemonic(text);
                if (key.isEmpty())
                    return;
                // mnemonic yields Alt plus the letter. The last character, lowercased, is the
                // letter, so Alt+A and Alt+a count as one.
                const QChar letter = key.toString().back().toLower();
                if (owners.contains(letter))
                    clashes.append(face + owners.value(letter) + QStringLiteral(" / ") + text);
                else
                    owners.insert(letter, text);
            };
            for (QAction *menu : window.menuBar()->actions())
                note(menu->text());
            for (QWidget *widget : window.findChildren<QWidget *>()) {
                // isVisibleTo counts widgets that show along with the window and skips those
                // hidden inside it.
                if (!widget->isVisibleTo(&window))
                    continue;
                if (auto *button = qobject_cast<QAbstractButton *>(widget))
                    note(button->text());
                else if (auto *label = qobject_cast<QLabel *>(widget); label && label->buddy())
                    note(label->text());
            }
        };
        check(QString());
        if (everyOperation) {
            // Each operation shows its own fields.
            auto *panel = window.renamePageWidget()->typicalPanel();
            QVERIFY(panel);
            auto *tree = panel->findChild<QTreeWidget *>();
            QVERIFY(tree);
            int operations = 0;
            // Selecting each tree item shows that operation's own fields, and check runs again for
            // each.
            for (QTreeWidgetItemIterator it(tree); *it; ++it) {
                tree->setCurrentItem(*it);
                check((*it)->text(0) + QStringLiteral(": "));
                ++operations;
            }
            QVERIFY(operations > 1);
        }
        if (listMenu) {
            // The open menu takes the letters alone: its items only against each other.
            const QString folder = m_home->filePath(QStringLiteral("listed"));
            QVERIFY(QDir().mkpath(folder));
            QFile file(folder + QStringLiteral("/a.txt"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            window.openFolder(folder);
            window.renamePage()->waitForIdle();
            QTRY_COMPARE(window.listModel()->rowCount(), 1);
            QStringList items;
            // The context menu runs its own loop inside the emit, so this timer reads its visible
            // items and closes it so the emit returns.
            QTimer::singleShot(0, this, [&items] {
                auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                if (!menu)
                    return;
                for (QAction *action : menu->actions()) {
                    if (!action->isSeparator() && action->isVisible())
                        items.append(action->text());
                }
                menu->close();
            });
            QTableView *view = window.listView();
            Q_EMIT view->customContextMenuRequested(
                view->visualRect(window.listModel()->index(0, 0)).center());
            QVERIFY(items.size() > 4);
            QHash<QChar, QString> owners;
            for (const QString &text : std::as_const(items)) {
                const QKeySequence key = QKeySequence::mnemonic(text);
                // Every item in the list menu must have a letter, and items are compared only with
                // each other.
                QVERIFY2(!key.isEmpty(), qPrintable(text + QStringLiteral(" has no letter")));
                const QChar letter = key.toString().back().toLower();
                if (owners.contains(letter))
                    clashes.append(QStringLiteral("list menu: ") + owners.value(letter) +
                                   QStringLiteral(" / ") + text);
                else
                    owners.insert(letter, text);
            }
        }
        // The same clash can be found in several faces.
        clashes.removeDuplicates();
        QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join(u'\n')));
    }

    void ctrlLTakesTheFolderLine()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.openFolder(QDir::tempPath());
        window.listView()->setFocus();
        QTest::keyClick(window.listView(), Qt::Key_L, Qt::ControlModifier);
        auto *folder = window.findChild<QLineEdit *>(QStringLiteral("folder"));
        QTRY_VERIFY(folder->hasFocus());
        // Ctrl+L focuses the folder line with its whole text selected.
        QCOMPARE(folder->selectedText(), folder->text());
    }

    // An empty list says why: nothing found in the folder, or where objects are dropped.
    void emptyListSaysWhy_data()
    {
        QTest::addColumn<bool>("fileMode");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty folder showed a blank list")
            << false << QString("Search is complete. There are no results to display.");
        QTest::newRow("empty dropped-files list showed a blank list")
            << true << StringTable::text(250);
    }

    void emptyListSaysWhy()
    {
        QFETCH(bool, fileMode);
        QFETCH(QString, text);
        QTemporaryDir dir;
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (fileMode)
            window.openTargets({});
        else
            window.openFolder(dir.path());
        window.renamePage()->waitForIdle();
        QCoreApplication::processEvents();
        QCOMPARE(window.listModel()->rowCount(), 0);
        QCOMPARE(window.emptyListText(), text);
        // The text is drawn: the empty viewport is no longer one plain colour.
        const QImage shown = window.listView()->viewport()->grab().toImage();
        // The bottom-right pixel is taken as the background. Any other colour in the top 60 rows
        // shows that text was drawn.
        const QRgb base = shown.pixel(shown.width() - 1, shown.height() - 1);
        bool drawn = false;
        for (int y = 0; y < std::min(60, shown.height()) && !drawn; ++y) {
            for (int x = 0; x < shown.width() && !drawn; ++x)
                drawn = shown.pixel(x, y) != base;
        }
        QVERIFY(drawn);
    }

    void frameStateComesBack()
    {
        {
            MainWindow window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.findChild<QDockWidget *>(QStringLiteral("folders"))->hide();
            // Hidden dock and new size are saved when the window is destroyed and restored by the
            // next window.
            window.resize(777, 555);
        }
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!window.findChild<QDockWidget *>(QStringLiteral("folders"))->isVisible());
        QCOMPARE(window.size(), QSize(777, 555));
    }

    void ctrlZIsTheFramesUndo()
    {
        MainWindow window;
        const QList<QAction *> actions = window.actions();
        // Some action of the window itself carries Ctrl+Z.
        const bool found = std::any_of(actions.begin(), actions.end(), [](QAction *action) {
            return action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_Z);
        });
        QVERIFY(found);
    }
};

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
