/*
 * Answers the engine's confirmation, conflict, error and progress interfaces with Qt message boxes
 * and a progress dialog parented to the given window. Questions asked during a run go through
 * execAsking, which marks the taskbar entry urgent while the box waits. Progress opens its dialog
 * only above kProgressWindowThreshold items but reports to the taskbar either way. Between steps,
 * repaint processes events other than user input, so the window redraws but takes no clicks. Every
 * box gets a Ctrl+C action that copies its text.
 */
#include "executiondialogs.h"

#include "taskbarprogress.h"

#include "core/application.h"
#include "core/language.h"
#include "core/textformat.h"
#include "engine/pageexecution.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

namespace ExecutionDialogs {

namespace {

// A question of the run: the taskbar entry asks for attention while it waits.
int execAsking(QMessageBox &box)
{
    TaskbarProgress::instance().setUrgent(true);
    const int result = box.exec();
    // Urgency is cleared once exec returns, whatever the answer.
    TaskbarProgress::instance().setUrgent(false);
    return result;
}

} // namespace

namespace {

// String-table ids of the execution's texts.
enum : int {
    TextConflict = 107,
    TextError = 108,
    TextRenaming = 136,
    TextUndoing = 139,
    TextSelectedOnly = 227,
    TextAll = 228,
    TipRetry = 222,
    TipSkip = 117,
    TipSkipAll = 118,
    TipCancel = 120,
};

void repaint()
{
    // The user's input waits: the run owns the window until it ends.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QAbstractButton *addButton(QMessageBox &box, const QString &text, QMessageBox::ButtonRole role,
                           int tip = 0)
{
    QPushButton *button = box.addButton(text, role);
    // A tip of 0 leaves the button without a tooltip.
    if (tip)
        button->setToolTip(LoadMUIStr(tip));
    return button;
}

} // namespace

void allowCopy(QMessageBox &box)
{
    // The action is parented to the box, so it goes when the box does; the window context lets
    // Ctrl+C work wherever the focus is inside the box.
    auto *copy = new QAction(&box);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(copy, &QAction::triggered, &box, [&box] {
        // The copied text is the main text, then the informative text on its own line when there
        // is one.
        QString text = box.text();
        if (!box.informativeText().isEmpty())
            text += u'\n' + box.informativeText();
        QGuiApplication::clipboard()->setText(text);
    });
    box.addAction(copy);
}

void inform(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Information, QApplication::applicationName(), text,
                    QMessageBox::Ok, parent);
    allowCopy(box);
    box.exec();
}

bool Confirmation::confirmExecution(bool selectedOnly, int count)
{
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(),
                    LoadMUIStr(selectedOnly ? TextSelectedOnly : TextAll),
                    QMessageBox::Ok | QMessageBox::Cancel, m_parent);
    box.setDefaultButton(QMessageBox::Ok);
    // The count is passed as %n, so the translation can choose the plural form.
    box.setInformativeText(QCoreApplication::translate("Execution", "%n object(s)", "", count));
    allowCopy(box);
    return box.exec() == QMessageBox::Ok;
}

ConflictQuestion::Answer Conflict::askConflict(const ItemQuestion &question,
                                               std::optional<ConflictChoice> preselected,
                                               const NumberingSettings &numbering)
{
    QMessageBox box(
        QMessageBox::Warning, QApplication::applicationName(),
        TextFormat::format(LoadMUIStr(TextConflict),
                           {question.folder, question.sourceName, question.destinationName}),
        QMessageBox::NoButton, m_parent);
    // The default without a preselection is looked up as buttons.at(int(ConflictChoice::Skip)), so
    // the order of this list is read as the enum's order.
    const QList<std::pair<ConflictChoice, QString>> choices{
        {ConflictChoice::Retry, QStringLiteral("&Retry")},
        {ConflictChoice::Skip, QStringLiteral("&Skip")},
        {ConflictChoice::SkipAll, QStringLiteral("Skip &All")},
        {ConflictChoice::Overwrite, QStringLiteral("&Overwrite")},
        {ConflictChoice::OverwriteAll, QStringLiteral("Overwrite A&ll")},
        {ConflictChoice::AutoNumbering, QStringLiteral("Auto &Numbering")},
    };
    QList<QAbstractButton *> buttons;
    for (const auto &[choice, text] : choices) {
        QAbstractButton *button = addButton(box, text, QMessageBox::AcceptRole);
        buttons.append(button);
        // An empty preselected never equals a choice, so no button becomes the default here.
        if (preselected == choice)
            box.setDefaultButton(qobject_cast<QPushButton *>(button));
    }
    QAbstractButton *cancel = addButton(box, QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setEscapeButton(cancel);
    if (!preselected)
        box.setDefaultButton(qobject_cast<QPushButton *>(buttons.at(int(ConflictChoice::Skip))));
    allowCopy(box);
    execAsking(box);
    // Cancel, Escape or closing the box leaves no button from the list clicked, giving index -1
    // and an answer with no choice; the numbering passes through unchanged in every case.
    const qsizetype chosen = buttons.indexOf(box.clickedButton());
    if (chosen < 0)
        return Answer{std::nullopt, numbering};
    return Answer{choices.at(chosen).first, numbering};
}

void Conflict::saveNumbering(const NumberingSettings &numbering)
{
    // The numbering is saved under the "Rename" page; a failure only shows a warning, and the run
    // is not told.
    const Result<void> saved =
        PageExecution::savePageNumbering(mainSettings(), QStringLiteral("Rename"), numbering);
    if (!saved)
        QMessageBox::warning(m_parent, QApplication::applicationName(), saved.error().message);
}

ErrorChoice Error::askError(const ItemQuestion &question)
{
    QApplication::beep();
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(),
                    TextFormat::format(LoadMUIStr(TextError), {question.folder, question.sourceName,
                                                               question.destinationName}),
                    QMessageBox::NoButton, m_parent);
    box.setInformativeText(question.reason);
    QAbstractButton *retry =
        addButton(box, QStringLiteral("&Retry"), QMessageBox::AcceptRole, TipRetry);
    QAbstractButton *skip =
        addButton(box, QStringLiteral("&Skip"), QMessageBox::AcceptRole, TipSkip);
    QAbstractButton *skipAll =
        addButton(box, QStringLiteral("Skip &All"), QMessageBox::AcceptRole, TipSkipAll);
    QAbstractButton *cancel =
        addButton(box, QStringLiteral("Cancel"), QMessageBox::RejectRole, TipCancel);
    box.setDefaultButton(qobject_cast<QPushButton *>(retry));
    box.setEscapeButton(cancel);
    allowCopy(box);
    execAsking(box);
    // Anything but the three listed buttons, including Escape or closing the box, counts as
    // Cancel.
    if (box.clickedButton() == retry)
        return ErrorChoice::Retry;
    if (box.clickedButton() == skip)
        return ErrorChoice::Skip;
    if (box.clickedButton() == skipAll)
        return ErrorChoice::SkipAll;
    return ErrorChoice::Cancel;
}

Progress::~Progress()
{
    // m_dialog is a QPointer, so it is null when the dialog is already gone or was never opened,
    // and the delete then does nothing.
    delete m_dialog;
    TaskbarProgress::instance().clear();
}

void Progress::open(const QString &title, bool cancellable)
{
    // Window-modal, shown at once with no delay; autoClose and autoReset are off, so reaching 100
    // neither hides nor resets the dialog before end().
    m_dialog = new QProgressDialog(m_parent);
    m_dialog->setWindowTitle(title);
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setRange(0, 100);
    m_dialog->setMinimumDuration(0);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    // The undo dialog has no Cancel button, so it cannot be cancelled.
    if (!cancellable)
        m_dialog->setCancelButton(nullptr);
    m_dialog->show();
}

void Progress::begin(int total)
{
    // At or below the threshold m_dialog stays null, so step changes only the taskbar, and
    // cancelRequested stays false.
    if (total > kProgressWindowThreshold)
        open(LoadMUIStr(TextRenaming), true);
    TaskbarProgress::instance().setProgress(0);
    repaint();
}

void Progress::step(const QString &sourcePath, int percent)
{
    if (m_dialog) {
        m_dialog->setLabelText(sourcePath);
        m_dialog->setValue(percent);
    }
    TaskbarProgress::instance().setProgress(percent / 100.0);
    repaint();
}

bool Progress::cancelRequested()
{
    return m_dialog && m_dialog->wasCanceled();
}

void Progress::end()
{
    // Deleting through the QPointer nulls it, so later steps touch only the taskbar.
    delete m_dialog;
    TaskbarProgress::instance().clear();
}

void Progress::undoStep(const QString &name, int done, int total)
{
    // Only the first undo step decides whether the dialog opens, using the total it is given then.
    if (!m_undoStarted) {
        m_undoStarted = true;
        if (total > kProgressWindowThreshold)
            open(LoadMUIStr(TextUndoing), false);
    }
    if (m_dialog) {
        m_dialog->setLabelText(name);
        // qint64 keeps done × 100 from overflowing an int. Example: done 3 of 8 gives 300 / 8 =
        // 37; a total of 0 shows 100.
        m_dialog->setValue(total > 0 ? int(qint64(done) * 100 / total) : 100);
    }
    TaskbarProgress::instance().setProgress(total > 0 ? double(done) / total : 1.0);
    repaint();
}

bool confirmUndo(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(), text,
                    QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Ok);
    allowCopy(box);
    return box.exec() == QMessageBox::Ok;
}

} // namespace ExecutionDialogs
