#pragma once

#include "engine/executionfeedback.h"
#include "engine/undorun.h"

#include <QPointer>
#include <QString>

class QMessageBox;
class QProgressDialog;
class QWidget;

/// The window's answers to the execution's questions: message boxes and dialogs owned by
/// parent. Each is a thin adapter; what the answers mean is the engine's business.
namespace ExecutionDialogs {

/// Ctrl+C in the box copies its text, as the desktop's own message boxes allow: an error's
/// reason can go into a report.
void allowCopy(QMessageBox &box);
/// A message of the page with OK.
void inform(QWidget *parent, const QString &text);

/// "Process Selected File/Folder Only" or "Process All File/Folder" with OK (the default)
/// and Cancel.
class Confirmation : public ExecutionConfirmation
{
public:
    explicit Confirmation(QWidget *parent)
        : m_parent(parent)
    {
    }
    bool confirmExecution(bool selectedOnly, int count) override;

private:
    QWidget *m_parent;
};

/// The name-conflict question: Retry, Skip, Skip All, Overwrite, Overwrite All, Auto
/// Numbering and Cancel, the remembered treatment preselected.
class Conflict : public ConflictQuestion
{
public:
    explicit Conflict(QWidget *parent)
        : m_parent(parent)
    {
    }
    Answer askConflict(const ItemQuestion &question, std::optional<ConflictChoice> preselected,
                       const NumberingSettings &numbering) override;
    void saveNumbering(const NumberingSettings &numbering) override;

private:
    QWidget *m_parent;
};

/// The error question with the system's reason: Retry, Skip, Skip All and Cancel.
class Error : public ErrorQuestion
{
public:
    explicit Error(QWidget *parent)
        : m_parent(parent)
    {
    }
    ErrorChoice askError(const ItemQuestion &question) override;

private:
    QWidget *m_parent;
};

/// The progress window of a run (with Cancel) or of an undo (without): shown only above
/// ExecutionProgress::kProgressWindowThreshold items. Without it the window still repaints
/// between items, but takes no input.
class Progress
    : public ExecutionProgress
    , public UndoProgress
{
public:
    explicit Progress(QWidget *parent)
        : m_parent(parent)
    {
    }
    ~Progress() override;

    void begin(int total) override;
    void step(const QString &sourcePath, int percent) override;
    bool cancelRequested() override;
    void end() override;
    void undoStep(const QString &name, int done, int total) override;

private:
    void open(const QString &title, bool cancellable);

    QWidget *m_parent;
    QPointer<QProgressDialog> m_dialog;
    bool m_undoStarted = false;
};

/// The undo confirmation (text of the engine, OK and Cancel); true on OK.
bool confirmUndo(QWidget *parent, const QString &text);

} // namespace ExecutionDialogs
