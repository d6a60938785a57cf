/*
 * Shows the preview and rename commands for a rename page in two read-only boxes, built by
 * EquivalentCommand from the page and from the context the window supplies. Each change signal of
 * the page restarts a 100 ms single-shot timer, but only while the view is visible, so a burst of
 * changes leads to one refresh. Showing the view refreshes at once, which catches up on changes it
 * ignored while hidden. A line that carries a reason shows the reason's text in place of a
 * command.
 */
#include "commandlineview.h"

#include "core/language.h"
#include "search/renamepage.h"

#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>

namespace {

QPlainTextEdit *commandBox(const char *name, QWidget *parent)
{
    auto *box = new QPlainTextEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setReadOnly(true);
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Two lines show most commands; the box scrolls for longer ones.
    box->setFixedHeight(box->fontMetrics().lineSpacing() * 3 + 8);
    return box;
}

} // namespace

CommandLineView::CommandLineView(CRenamePage *page, ContextSource context, QWidget *parent)
    : QWidget(parent)
    , m_page(page)
    , m_context(std::move(context))
{
    auto *layout = new QFormLayout(this);
    m_preview = commandBox("previewCommand", this);
    m_rename = commandBox("renameCommand", this);
    layout->addRow(GetMUIStr(QStringLiteral("Resource"), QStringLiteral("Preview:")), m_preview);
    layout->addRow(GetMUIStr(QStringLiteral("Resource"), QStringLiteral("Rename:")), m_rename);

    m_timer.setSingleShot(true);
    // start() restarts the countdown, so signals arriving less than 100 ms apart keep pushing the
    // refresh back until they stop.
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &CommandLineView::refresh);
    const auto schedule = [this] { scheduleRefresh(); };
    connect(m_page, &CRenameBase::listChanged, this, schedule);
    connect(m_page, &CRenameBase::listReset, this, schedule);
    connect(m_page, &CRenameBase::layoutChanged, this, schedule);
    connect(m_page, &CRenameBase::newNamesChanged, this, schedule);
    connect(m_page, &CRenameBase::busyChanged, this, schedule);
    connect(m_page, &CRenamePage::textsChanged, this, schedule);
}

QString CommandLineView::textOf(const EquivalentCommand::Line &line)
{
    // A line with a reason id shows that localized reason; a line without one shows its command
    // text.
    return line.reason ? LoadMUIStr(line.reason) : line.text;
}

QString CommandLineView::previewLine() const
{
    // Takes the line's text directly rather than through textOf, so a reason never stands in for
    // the command here.
    return EquivalentCommand::preview(*m_page, m_context()).text;
}

QString CommandLineView::previewText() const
{
    return m_preview->toPlainText();
}

QString CommandLineView::renameText() const
{
    return m_rename->toPlainText();
}

void CommandLineView::refresh()
{
    // Stopping the timer keeps a direct call, such as the one from showEvent, from being followed
    // by a second timed refresh of the same state.
    m_timer.stop();
    // The context is fetched once so both commands are built from the same state.
    const EquivalentCommand::Context context = m_context();
    const QString preview = textOf(EquivalentCommand::preview(*m_page, context));
    const QString rename = textOf(EquivalentCommand::rename(*m_page, context));
    // Unchanged texts keep the reader's scroll position and selection.
    if (m_preview->toPlainText() != preview)
        m_preview->setPlainText(preview);
    if (m_rename->toPlainText() != rename)
        m_rename->setPlainText(rename);
}

void CommandLineView::scheduleRefresh()
{
    // A hidden view schedules nothing; showEvent refreshes it when it appears again.
    if (isVisible())
        m_timer.start();
}

void CommandLineView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}
