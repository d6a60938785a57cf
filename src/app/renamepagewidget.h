#pragma once

#include "engine/executionfeedback.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class CRenamePage;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TypicalPanel;
class QToolButton;

/// The Rename page's controls: they forward the user's gestures to CRenamePage and show its
/// state. Pressing Rename runs the page's execution with the window's dialogs; Undo reverses
/// the page's last run.
class RenamePageWidget : public QWidget
{
    Q_OBJECT

public:
    /// The questions of a run; tests put their own answers here.
    struct Questions
    {
        ExecutionConfirmation *confirmation = nullptr;
        ConflictQuestion *conflict = nullptr;
        ErrorQuestion *error = nullptr;
        std::function<bool(const QString &)> confirmUndo;
        /// Shows a message of the page (a failed run, the undo's outcome).
        std::function<void(const QString &)> inform;
    };

    RenamePageWidget(CRenamePage *page, QWidget *parent = nullptr);
    ~RenamePageWidget() override;

    CRenamePage *page() const { return m_page; }

    /// Replaces the dialogs of a run; unset members keep the window's own dialogs.
    void setQuestions(const Questions &questions);
    /// Where the rows chosen by the user come from (none: all rows).
    void setSelectedRows(std::function<QList<int>()> selectedRows);

    /// Whether a run or an undo is going on (the window must not close meanwhile).
    bool isRunning() const { return m_running; }
    /// Whether the page's undo log exists, so that Undo has something to do.
    bool canUndo() const;

    /// The simple face (null when the page has no typical operations loaded).
    TypicalPanel *typicalPanel() const { return m_typicalPanel; }

    /// The hint line's current text.
    QString hintText() const;
    /// Shows a message of the page (the questions' inform, else a message box).
    void inform(const QString &text);

public Q_SLOTS:
    /// The Rename button: executes the page in its mode.
    void execute();
    /// An entry of the destination menu: executes into folder without asking for one; the
    /// folder goes to the top of the history.
    void executeInto(const QString &folder);
    /// The Undo button: asks, then reverses the page's last run.
    void undo();
    /// Once the page shows: a log left without its completion line means the last run was
    /// cut short; says so and offers to undo it.
    void checkLogOnStart();

Q_SIGNALS:
    void runningChanged(bool running);
    /// The user switched subfolders on or off.
    void recursionChanged(bool on);

protected:
    void changeEvent(QEvent *event) override;

private:
    void buildControls();
    void addSupportButtons(QGridLayout *layout);
    QPushButton *makeOptionButton();
    QToolButton *makeDestinationButton();
    void showTexts();
    void showHistories();
    void showHint();
    void showButtons();
    void applyNumbering();
    void applyRecursion();
    void applyFilter();
    void setRunning(bool running);
    void buildFaces();
    void buildPresetButton();
    void showFace();

    CRenamePage *m_page;
    QList<QRadioButton *> m_methodButtons;
    QComboBox *m_search = nullptr;
    QComboBox *m_replace = nullptr;
    QPushButton *m_regExpOptions = nullptr;
    QCheckBox *m_files = nullptr;
    QCheckBox *m_folders = nullptr;
    QCheckBox *m_recursive = nullptr;
    QSpinBox *m_depth = nullptr;
    QComboBox *m_filter = nullptr;
    QSpinBox *m_numberStart = nullptr;
    QSpinBox *m_numberStep = nullptr;
    QComboBox *m_numberType = nullptr;
    QComboBox *m_mode = nullptr;
    QPushButton *m_rename = nullptr;
    QPushButton *m_undo = nullptr;
    QLabel *m_hint = nullptr;
    QCheckBox *m_advanced = nullptr;
    QWidget *m_ruleFace = nullptr;
    TypicalPanel *m_typicalPanel = nullptr;
    QPushButton *m_preset = nullptr;

    struct Dialogs;
    std::unique_ptr<Dialogs> m_dialogs;
    Questions m_questions;
    std::function<QList<int>()> m_selectedRows;
    bool m_running = false;
    QString m_destination;  // chosen from the destination menu for the run being started
    bool m_showing = false; // the controls are being filled from the page, not by the user
};
