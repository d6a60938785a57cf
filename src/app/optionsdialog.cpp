/*
 * Builds the options dialog as two pages chosen from a tree, fills its boxes from the live
 * file-manager entries, the library registration and the stored conflict-numbering settings, and
 * on OK applies only what differs. The tree and the stacked widget are filled in the same order,
 * so a tree item's top-level index is its stack index. showState reads every value into the boxes.
 * accept writes the settings first and then the shell and registry changes, and gathers one line
 * per failure. Any failure refreshes the boxes from the real state and reports the lines instead
 * of closing.
 */
#include "optionsdialog.h"

#include "executiondialogs.h"

#include "core/application.h"
#include "core/inifile.h"
#include "core/language.h"
#include "engine/pageexecution.h"
#include "script/classregistry.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cerrno>

namespace {

// Settings section that every conflict-numbering key below is written to.
const QString kSection = QStringLiteral("RenameOption");
// Bound of the range shared by both numbering spin boxes, used as plus and minus.
constexpr int kNumberLimit = 1073741823;

// Formats one problem line as "entry: message"; it reads error(), so callers pass only a result
// that holds an error.
QString failure(const QString &entry, const Result<void> &result)
{
    return QStringLiteral("%1: %2").arg(entry, result.error().message);
}

} // namespace

// Registered exactly when the class registry resolves "Lexal.Wrapper"; nothing is cached, so each
// call asks the registry again.
bool ClassRegistryLexal::registered() const
{
    return ClassRegistry::lookUp(QStringLiteral("Lexal.Wrapper")).has_value();
}

// Ignores the requested state and always returns an ENOENT error naming liblexal.so under the
// application's directory, so accept reports a problem whenever the box differs from registered().
Result<void> ClassRegistryLexal::setRegistered(bool)
{
    return Error{ENOENT, QStringLiteral("Lexal library not installed (%1/liblexal.so)")
                             .arg(QCoreApplication::applicationDirPath())};
}

// Null arguments fall back to defaults: a ShellIntegration for the process environment's scope and
// the class-registry view. m_inform starts as a message over this dialog until setInform replaces
// it.
OptionsDialog::OptionsDialog(std::unique_ptr<ShellIntegration> shell,
                             std::unique_ptr<LexalRegistration> lexal, QWidget *parent)
    : QDialog(parent)
    , m_shell(shell ? std::move(shell)
                    : std::make_unique<ShellIntegration>(
                          ShellIntegration::environment(ShellIntegration::processScope())))
    , m_lexal(lexal ? std::move(lexal) : std::make_unique<ClassRegistryLexal>())
    , m_inform([this](const QString &text) { ExecutionDialogs::inform(this, text); })
{
    setWindowTitle(QStringLiteral("Option"));
    auto *layout = new QVBoxLayout(this);
    auto *pages = new QHBoxLayout;
    m_pages = new QTreeWidget(this);
    m_pages->setObjectName(QStringLiteral("pages"));
    m_pages->setHeaderHidden(true);
    m_pages->setMaximumWidth(140);
    m_stack = new QStackedWidget(this);
    // Titles and pages are paired in one array so tree item k and stack page k stay aligned; the
    // two builders also create every member widget showState reads, so they run before it.
    const std::pair<QString, QWidget *> built[] = {{QStringLiteral("General"), buildGeneral()},
                                                   {QStringLiteral("Rename"), buildRename()}};
    for (const auto &[title, page] : built) {
        new QTreeWidgetItem(m_pages, {title});
        m_stack->addWidget(page);
    }
    // A null item arrives when the current item is cleared; the stack then stays on its page.
    connect(m_pages, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (item)
            m_stack->setCurrentIndex(m_pages->indexOfTopLevelItem(item));
    });
    // Selecting the first item runs the lambda above, so the General page shows first.
    m_pages->setCurrentItem(m_pages->topLevelItem(0));
    pages->addWidget(m_pages);
    pages->addWidget(m_stack, 1);
    layout->addLayout(pages, 1);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(box, &QDialogButtonBox::accepted, this, &OptionsDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
    // Called last, once every box on both pages exists.
    showState();
}

OptionsDialog::~OptionsDialog() = default;

QWidget *OptionsDialog::buildGeneral()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    m_folderMenu = new QCheckBox(QStringLiteral("Folder &Context Menu"), page);
    m_folderMenu->setObjectName(QStringLiteral("folderMenu"));
    // As root the entries are every user's; say so, and where they go.
    const QString place = m_shell->dataHome();
    // The label says all users exactly when the data home is the system one; either way it shows
    // the path, selectable for copying.
    auto *scope = new QLabel((place == ShellIntegration::systemDataHome()
                                  ? QStringLiteral("For all users, in %1")
                                  : QStringLiteral("For this user, in %1"))
                                 .arg(place),
                             page);
    scope->setObjectName(QStringLiteral("scope"));
    scope->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(scope);
    layout->addWidget(m_folderMenu);
    auto *label = new QLabel(QStringLiteral("&Send To:"), page);
    m_sendTo = new QListWidget(page);
    m_sendTo->setObjectName(QStringLiteral("sendTo"));
    label->setBuddy(m_sendTo);
    // One checkable row per page in kPages order; showState and applyIntegration rely on row k
    // standing for page k. The trailing space in the text is removed by trimmed() when the row is
    // named in a message.
    for (ShellIntegration::Page p : ShellIntegration::kPages) {
        auto *item = new QListWidgetItem(
            QStringLiteral("Vexmoor (%1) ").arg(ShellIntegration::pageName(p)), m_sendTo);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    }
    layout->addWidget(label);
    layout->addWidget(m_sendTo);
    layout->addStretch();
    return page;
}

QWidget *OptionsDialog::buildRename()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    m_lexalBox = new QCheckBox(QStringLiteral("&Regist Lexal library"), page);
    m_lexalBox->setObjectName(QStringLiteral("lexal"));
    layout->addWidget(m_lexalBox);
    auto *conflict = new QGroupBox(page);
    auto *conflictLayout = new QVBoxLayout(conflict);
    m_choose = new QRadioButton(
        QStringLiteral("&Choose treatment in confliction of file name every time"), conflict);
    m_choose->setObjectName(QStringLiteral("chooseEveryTime"));
    m_auto = new QRadioButton(QStringLiteral("Auto &numbering using below setting"), conflict);
    m_auto->setObjectName(QStringLiteral("autoNumbering"));
    conflictLayout->addWidget(m_choose);
    conflictLayout->addWidget(m_auto);
    auto *form = new QFormLayout;
    m_format = new QLineEdit(conflict);
    m_format->setObjectName(QStringLiteral("format"));
    auto *position = new QHBoxLayout;
    m_start = new QRadioButton(QStringLiteral("S&tart"), conflict);
    m_start->setObjectName(QStringLiteral("atStart"));
    m_end = new QRadioButton(QStringLiteral("&End"), conflict);
    m_end->setObjectName(QStringLiteral("atEnd"));
    // Grouping Start and End keeps them exclusive between themselves only; without the group all
    // four radio buttons under the group box would be one exclusive set, and choosing a position
    // would clear the treatment choice.
    auto *positionGroup = new QButtonGroup(conflict);
    positionGroup->addButton(m_start);
    positionGroup->addButton(m_end);
    position->addWidget(m_start);
    position->addWidget(m_end);
    position->addStretch();
    m_base = new QSpinBox(conflict);
    m_base->setObjectName(QStringLiteral("base"));
    m_step = new QSpinBox(conflict);
    m_step->setObjectName(QStringLiteral("step"));
    for (QSpinBox *spin : {m_base, m_step})
        spin->setRange(-kNumberLimit, kNumberLimit);
    form->addRow(QStringLiteral("Format:"), m_format);
    form->addRow(QStringLiteral("Position:"), position);
    form->addRow(QStringLiteral("Start:"), m_base);
    form->addRow(QStringLiteral("Step:"), m_step);
    conflictLayout->addLayout(form);
    layout->addWidget(conflict);
    layout->addStretch();
    // toggled fires on checking and on unchecking, and enableNumbering reads the current state, so
    // this one connection covers both treatment buttons.
    connect(m_auto, &QRadioButton::toggled, this, &OptionsDialog::enableNumbering);
    return page;
}

// The format, position and number fields are editable only while automatic numbering is chosen.
void OptionsDialog::enableNumbering()
{
    const bool on = m_auto->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{m_format, m_start, m_end, m_base, m_step})
        w->setEnabled(on);
}

// Every value comes from its source and never from the boxes' earlier state, so calling this after
// a partial failure shows what really holds.
void OptionsDialog::showState()
{
    m_folderMenu->setChecked(m_shell->folderMenuInstalled());
    int row = 0;
    for (ShellIntegration::Page p : ShellIntegration::kPages)
        m_sendTo->item(row++)->setCheckState(m_shell->sendToInstalled(p) ? Qt::Checked
                                                                         : Qt::Unchecked);
    m_lexalBox->setChecked(m_lexal->registered());
    bool autoNumbering = false;
    // Returns the numbering fields and reports the treatment through the pointer.
    const NumberingSettings numbering =
        PageExecution::loadProgramNumbering(mainSettings(), &autoNumbering);
    (autoNumbering ? m_auto : m_choose)->setChecked(true);
    m_format->setText(numbering.format);
    (numbering.atEnd ? m_end : m_start)->setChecked(true);
    m_base->setValue(numbering.start);
    m_step->setValue(numbering.step);
    // Called directly because setChecked emits no toggled when the state does not change: with the
    // choose button checked on the first fill, m_auto never toggles and the fields would stay
    // enabled.
    enableNumbering();
}

// Compares each box with the live state and changes only entries that differ, going on past
// failures; returns one line per failed change, or an empty string when none failed.
QString OptionsDialog::applyIntegration()
{
    QStringList problems;
    if (m_folderMenu->isChecked() != m_shell->folderMenuInstalled()) {
        const Result<void> done =
            m_folderMenu->isChecked() ? m_shell->installFolderMenu() : m_shell->removeFolderMenu();
        if (!done)
            problems.append(failure(m_folderMenu->text().remove(u'&'), done));
    }
    int row = 0;
    for (ShellIntegration::Page p : ShellIntegration::kPages) {
        // row is advanced only on the second item() call, so both reads use the same row.
        const bool wanted = m_sendTo->item(row)->checkState() == Qt::Checked;
        const QString entry = m_sendTo->item(row++)->text().trimmed();
        if (wanted == m_shell->sendToInstalled(p))
            continue;
        const Result<void> done = wanted ? m_shell->installSendTo(p) : m_shell->removeSendTo(p);
        if (!done)
            problems.append(failure(QStringLiteral("Send To ") + entry, done));
    }
    // The library box is compared with the registry as it answers now, not with the state shown.
    if (m_lexalBox->isChecked() != m_lexal->registered()) {
        const Result<void> done = m_lexal->setRegistered(m_lexalBox->isChecked());
        if (!done)
            problems.append(failure(QStringLiteral("Lexal"), done));
    }
    return problems.join(u'\n');
}

// Writes the format and then the four numbers into kSection; returns an empty string on success,
// otherwise one "Settings" line for the first write that failed.
QString OptionsDialog::saveRenameOptions()
{
    CIniFile &ini = mainSettings();
    // Radio choices are stored as 0 or 1: ConflictionMode is 1 for automatic numbering and
    // SuffixSeqNum is 1 for the end position.
    const std::pair<const char *, int> numbers[] = {
        {"ConflictionMode", m_auto->isChecked() ? 1 : 0},
        {"SuffixSeqNum", m_end->isChecked() ? 1 : 0},
        {"NumberingBase", m_base->value()},
        {"NumberingStep", m_step->value()},
    };
    Result<void> done = ini.WriteString(kSection, QStringLiteral("FormatSeqNum"), m_format->text());
    for (const auto &[key, value] : numbers) {
        // Once a write has failed the rest are skipped, so done keeps the first error and later
        // keys keep their old values.
        if (done)
            done = ini.WriteInt(kSection, QString::fromLatin1(key), value);
    }
    return done ? QString() : failure(QStringLiteral("Settings"), done);
}

void OptionsDialog::accept()
{
    // Each change is kept even when another one fails: the boxes then show what holds.
    QStringList problems;
    // Settings are written before the shell and registry changes, and both steps run whatever the
    // first returns.
    if (const QString p = saveRenameOptions(); !p.isEmpty())
        problems.append(p);
    if (const QString p = applyIntegration(); !p.isEmpty())
        problems.append(p);
    // Only a run with no problem line closes the dialog as accepted.
    if (problems.isEmpty()) {
        QDialog::accept();
        return;
    }
    // Failure path: the boxes are refilled from the real state and the dialog stays open to show
    // the message.
    showState();
    m_inform(problems.join(u'\n'));
}
