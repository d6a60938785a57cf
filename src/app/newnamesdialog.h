#pragma once

#include "core/result.h"

#include <QDialog>

class CRenameBase;
class QPlainTextEdit;

/// "Edit New Names as Text": the list's new names one a line in a plain text editor; taken
/// back as typed names when the count still matches the rows (nothing changes otherwise).
class NewNamesDialog : public QDialog
{
    Q_OBJECT

public:
    NewNamesDialog(CRenameBase &page, QWidget *parent = nullptr);

    /// The editor, for tests.
    QPlainTextEdit *editor() const { return m_editor; }

    /// Takes the text as the rows' typed names; a failure (a line count that differs from the
    /// rows) sets nothing.
    Result<void> take();

    /// Takes the text and closes, or says why not and stays open.
    void accept() override;

private:
    CRenameBase &m_page;
    QPlainTextEdit *m_editor;
};
