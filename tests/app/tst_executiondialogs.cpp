/*
 * Tests the ExecutionDialogs message boxes and progress window by answering them from the event
 * loop. onNextMessageBox queues a callback that waits for the modal box, reads its text and
 * presses a key or clicks a button, and then the blocking call under test returns the answer.
 * Confirmation gives whether to run. Conflict gives an optional choice and hands back the
 * numbering settings. Error gives an ErrorChoice. Progress shows a QProgressDialog only for more
 * than a hundred items, with Cancel only for runs.
 */
#include "app/executiondialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace {

/// Runs answer on the next modal message box once it is up.
void onNextMessageBox(std::function<void(QMessageBox *)> answer)
{
    // Queued with a zero timer so it runs inside the modal loop of the blocking call. If no
    // message box is active yet, it queues itself again on the next pass.
    QTimer::singleShot(0, [answer] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return onNextMessageBox(answer);
        answer(box);
    });
}

void pressKey(QMessageBox *box, Qt::Key key)
{
    QTest::keyClick(box, key);
}

// Matches the full button text, including the & mnemonic marker, e.g. "Skip &All"; returns null
// when none matches.
QAbstractButton *buttonNamed(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// A fixed question whose folder, names and reason the cases look for in the box texts.
ItemQuestion question()
{
    ItemQuestion q;
    q.folder = QStringLiteral("/home/u/photos");
    q.sourceName = QStringLiteral("a.jpg");
    q.destinationName = QStringLiteral("b.jpg");
    q.reason = QStringLiteral("Permission denied");
    return q;
}

} // namespace

class tst_ExecutionDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void confirmationAnswers_data()
    {
        QTest::addColumn<bool>("selectedOnly");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<QString>("text");
        // Enter accepts because OK is the default; with selectedOnly false the box speaks of all
        // items.
        QTest::newRow("Enter runs: OK is the default")
            << false << int(Qt::Key_Return) << true << QString("Process All File/Folder");
        QTest::newRow("Escape cancels")
            << true << int(Qt::Key_Escape) << false << QString("Process Selected File/Folder Only");
    }

    void confirmationAnswers()
    {
        QFETCH(bool, selectedOnly);
        QFETCH(int, key);
        QFETCH(bool, confirmed);
        QFETCH(QString, text);
        QWidget parent;
        // The dialogs get a parent widget that lives on the stack for this case.
        ExecutionDialogs::Confirmation confirmation(&parent);
        QString shown;
        onNextMessageBox([&](QMessageBox *box) {
            shown = box->text();
            pressKey(box, Qt::Key(key));
        });
        // confirmExecution blocks until the queued answer presses its key. 3 is the item count
        // passed in.
        QCOMPARE(confirmation.confirmExecution(selectedOnly, 3), confirmed);
        QCOMPARE(shown, text);
    }

    void conflictAnswers_data()
    {
        QTest::addColumn<int>("preselected"); // -1: none remembered
        QTest::addColumn<QString>("button");  // empty: press Enter; "Esc": press Escape
        QTest::addColumn<int>("choice");      // -1: Cancel
        // A remembered choice is what Enter takes. With none remembered Enter gives Skip, and
        // Escape gives no choice at all.
        QTest::newRow("Enter takes the remembered treatment")
            << int(ConflictChoice::OverwriteAll) << QString() << int(ConflictChoice::OverwriteAll);
        QTest::newRow("Enter skips when nothing is remembered")
            << -1 << QString() << int(ConflictChoice::Skip);
        QTest::newRow("Escape cancels the run") << -1 << QString("Esc") << -1;
        QTest::newRow("numbering chosen")
            << -1 << QString("Auto &Numbering") << int(ConflictChoice::AutoNumbering);
    }

    void conflictAnswers()
    {
        QFETCH(int, preselected);
        QFETCH(QString, button);
        QFETCH(int, choice);
        QWidget parent;
        ExecutionDialogs::Conflict conflict(&parent);
        QString shown;
        onNextMessageBox([&](QMessageBox *box) {
            shown = box->text();
            if (button.isEmpty())
                pressKey(box, Qt::Key_Return);
            else if (button == u"Esc")
                pressKey(box, Qt::Key_Escape);
            else
                buttonNamed(box, button)->click();
        });
        NumberingSettings numbering;
        // The numbering format is passed in and must come back unchanged in the answer.
        numbering.format = QStringLiteral("_?");
        // -1 in the data maps to nullopt; other values are cast to ConflictChoice.
        const std::optional<ConflictChoice> remembered =
            preselected < 0 ? std::nullopt : std::optional(ConflictChoice(preselected));
        const ConflictQuestion::Answer answer =
            conflict.askConflict(question(), remembered, numbering);
        // A choice is present exactly when the row expects one; a cancel leaves it empty.
        QCOMPARE(answer.choice.has_value(), choice >= 0);
        if (choice >= 0)
            QCOMPARE(int(*answer.choice), choice);
        QCOMPARE(answer.numbering.format, QString("_?"));
        QVERIFY2(shown.contains(QStringLiteral("/home/u/photos")), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("b.jpg")), qPrintable(shown));
    }

    void errorAnswersAndShowsTheReason_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("choice");
        // Enter gives Retry and Escape gives Cancel. The other rows click buttons found by their
        // texts.
        QTest::newRow("Enter retries") << QString() << int(ErrorChoice::Retry);
        QTest::newRow("skip") << QString("&Skip") << int(ErrorChoice::Skip);
        QTest::newRow("skip all") << QString("Skip &All") << int(ErrorChoice::SkipAll);
        QTest::newRow("Escape cancels") << QString("Esc") << int(ErrorChoice::Cancel);
    }

    void errorAnswersAndShowsTheReason()
    {
        QFETCH(QString, button);
        QFETCH(int, choice);
        QWidget parent;
        ExecutionDialogs::Error error(&parent);
        QString reason;
        QString shown;
        onNextMessageBox([&](QMessageBox *box) {
            shown = box->text();
            reason = box->informativeText();
            if (button.isEmpty())
                pressKey(box, Qt::Key_Return);
            else if (button == u"Esc")
                pressKey(box, Qt::Key_Escape);
            else
                buttonNamed(box, button)->click();
        });
        // The reason goes to the informative text, while the main text starts with the
        // rename-failure heading and names the source file.
        QCOMPARE(int(error.askError(question())), choice);
        QCOMPARE(reason, QString("Permission denied"));
        QVERIFY2(shown.startsWith(QStringLiteral("Failured to Rename!")), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("a.jpg")), qPrintable(shown));
    }

    void progressWindowOnlyAboveAHundredItems_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<bool>("undo");
        QTest::addColumn<bool>("window");
        // 100 is the largest total without a window and 101 the smallest with one, for both runs
        // and undos.
        QTest::newRow("run of 100: no window") << 100 << false << false;
        QTest::newRow("run of 101: window") << 101 << false << true;
        QTest::newRow("undo of 100: no window") << 100 << true << false;
        QTest::newRow("undo of 101: window") << 101 << true << true;
    }

    void progressWindowOnlyAboveAHundredItems()
    {
        QFETCH(int, total);
        QFETCH(bool, undo);
        QFETCH(bool, window);
        QWidget parent;
        // The parent is shown so the progress dialog can become visible.
        parent.show();
        ExecutionDialogs::Progress progress(&parent);
        // An undo reports through undoStep with the total; a run calls begin with the total and
        // then one step.
        if (undo) {
            progress.undoStep(QStringLiteral("a"), 0, total);
        } else {
            progress.begin(total);
            progress.step(QStringLiteral("/x/a"), 0);
        }
        auto *dialog = parent.findChild<QProgressDialog *>();
        QCOMPARE(dialog != nullptr, window);
        if (dialog) {
            QVERIFY(dialog->isVisible());
            // An undo cannot be cancelled: its window has no Cancel button.
            QCOMPARE(dialog->findChild<QPushButton *>() != nullptr, !undo);
            if (!undo) {
                QVERIFY(!progress.cancelRequested());
                // After the dialog is cancelled, cancelRequested reports true.
                dialog->cancel();
                QVERIFY(progress.cancelRequested());
            }
        }
        if (!undo)
            progress.end();
        // After end, a run's dialog is no longer a child of the parent. An undo's dialog is not
        // checked here.
        QVERIFY(undo || !parent.findChild<QProgressDialog *>());
    }
};

QTEST_MAIN(tst_ExecutionDialogs)
#include "tst_executiondialogs.moc"
