/*
 * Lets the user set every row's new name as one line of text and takes the lines back into the
 * page. The constructor fills a plain-text editor from NameList::text, decoded by FileName::decode
 * and without its final line break. take adds that line break again, encodes the text and hands it
 * to NameList::apply. accept closes the dialog only when apply succeeds; otherwise it warns and
 * keeps the text as typed.
 */
#include "newnamesdialog.h"

#include "core/filename.h"
#include "engine/namelist.h"
#include "engine/renamebase.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

NewNamesDialog::NewNamesDialog(CRenameBase &page, QWidget *parent)
    : QDialog(parent)
    , m_page(page)
    , m_editor(new QPlainTextEdit(this))
{
    setWindowTitle(QStringLiteral("Edit New Names as Text"));
    setObjectName(QStringLiteral("newNamesDialog"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("One new name a line, in the order of the list (%1 rows):")
                       .arg(page.rowCount()),
                   this));
    m_editor->setObjectName(QStringLiteral("newNamesText"));
    // No wrapping keeps one name on each visible line, so a line's position in the editor is its
    // row in the list.
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Names that are not UTF-8 keep their bytes through the round trip.
    QString text = FileName::decode(NameList::text(page));
    // Dropping the last line break keeps the editor from showing an empty last line: "a\nb\n" is
    // shown as "a\nb".
    if (text.endsWith(u'\n'))
        text.chop(1);
    m_editor->setPlainText(text);
    layout->addWidget(m_editor);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Plain Return puts a line break into the editor, so OK gets Ctrl+Return instead.
    buttons->button(QDialogButtonBox::Ok)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    m_editor->setFocus();
    resize(520, 420);
}

// Gives the text back the shape NameList::text produced: "a\nb" goes back as "a\nb\n", and empty
// text stays empty. The text is then encoded with FileName::encode, the reverse of the decode in
// the constructor.
Result<void> NewNamesDialog::take()
{
    QString text = m_editor->toPlainText();
    if (!text.isEmpty() && !text.endsWith(u'\n'))
        text += u'\n';
    return NameList::apply(m_page, FileName::encode(text));
}

void NewNamesDialog::accept()
{
    const Result<void> taken = take();
    if (taken) {
        QDialog::accept();
        return;
    }
    // The dialog stays open after the warning, and the message carries the text of the error that
    // NameList::apply returned.
    QMessageBox::warning(this, windowTitle(),
                         QStringLiteral("The names were not taken; the list is unchanged.\n\n%1")
                             .arg(taken.error().message));
    m_editor->setFocus(); // back to the text, which is still as typed
}
