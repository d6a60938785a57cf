#pragma once

#include "search/equivalentcommand.h"

#include <QTimer>
#include <QWidget>

#include <functional>

class CRenamePage;
class QPlainTextEdit;

/// View > Command Line: the `vexmoor-cli preview` and `rename` commands that do what the page
/// shows, kept current while the page changes; where the command line cannot say it, why.
class CommandLineView : public QWidget
{
    Q_OBJECT

public:
    /// What the window adds to the page's state (home, selection, destination).
    using ContextSource = std::function<EquivalentCommand::Context()>;

    CommandLineView(CRenamePage *page, ContextSource context, QWidget *parent = nullptr);

    /// The preview command, or empty when there is none (previewText says why).
    QString previewLine() const;
    /// What the two boxes show: the command, or the reason there is none.
    QString previewText() const;
    QString renameText() const;

    /// Shows the commands of the state as it is now.
    void refresh();
    /// Refreshes once a burst of changes is over, while the view is shown.
    void scheduleRefresh();

protected:
    void showEvent(QShowEvent *event) override;

private:
    static QString textOf(const EquivalentCommand::Line &line);

    CRenamePage *m_page;
    ContextSource m_context;
    QPlainTextEdit *m_preview = nullptr;
    QPlainTextEdit *m_rename = nullptr;
    QTimer m_timer;
};
