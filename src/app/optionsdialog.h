#pragma once

#include "core/platform/shellintegration.h"

#include <QDialog>

#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTreeWidget;

/// The per-user class registry's view of the Lexal library: registered when "Lexal.Wrapper"
/// is; registering waits for the library to be installed.
class ClassRegistryLexal : public LexalRegistration
{
public:
    bool registered() const override;
    Result<void> setRegistered(bool on) override;
};

/// "Option": a tree of pages. General holds the file-manager entries (the folder menu and the
/// Send To entries), Rename the Lexal registration and the conflict treatment. The boxes show
/// the entries as they are; OK changes only what differs, writes "RenameOption" and closes,
/// unless a change failed: then it names the entry, the path and the reason, shows the real
/// state again and stays open.
class OptionsDialog : public QDialog
{
    Q_OBJECT

public:
    /// Tests give their own entries' places and registry; by default the user's.
    OptionsDialog(std::unique_ptr<ShellIntegration> shell = {},
                  std::unique_ptr<LexalRegistration> lexal = {}, QWidget *parent = nullptr);
    ~OptionsDialog() override;

    /// Where the dialog's messages go (tests put their own here).
    void setInform(std::function<void(const QString &)> inform) { m_inform = std::move(inform); }
    /// Fills the boxes from the entries and the settings.
    void showState();
    void accept() override;

private:
    QWidget *buildGeneral();
    QWidget *buildRename();
    void enableNumbering();
    QString applyIntegration();
    QString saveRenameOptions();

    std::unique_ptr<ShellIntegration> m_shell;
    std::unique_ptr<LexalRegistration> m_lexal;
    std::function<void(const QString &)> m_inform;
    QTreeWidget *m_pages = nullptr;
    QStackedWidget *m_stack = nullptr;
    QCheckBox *m_folderMenu = nullptr;
    QListWidget *m_sendTo = nullptr;
    QCheckBox *m_lexalBox = nullptr;
    QRadioButton *m_choose = nullptr;
    QRadioButton *m_auto = nullptr;
    QLineEdit *m_format = nullptr;
    QRadioButton *m_start = nullptr;
    QRadioButton *m_end = nullptr;
    QSpinBox *m_base = nullptr;
    QSpinBox *m_step = nullptr;
};
