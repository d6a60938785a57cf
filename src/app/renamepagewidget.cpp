/*
 * Builds the Rename page's controls, keeps them in step with a CRenamePage, and runs or undoes the
 * page's operation from them. The show methods copy the page's state into the controls with
 * m_showing set, and every control handler checks that flag, so only the user's gestures reach the
 * page. The page's change signals call those show methods again. When the page has typical
 * operations, the method, text and hint controls move into one face that alternates with the
 * typical panel. A run gathers the destination, the selected rows and the dialogs into an
 * ExecutionRequest, and the widget is marked running around the synchronous PageExecution call.
 */
#include "renamepagewidget.h"

#include "executiondialogs.h"
#include "numberingdialog.h"
#include "presetmenu.h"
#include "renamepagemenus.h"
#include "typicalpanel.h"

#include "core/application.h"
#include "core/language.h"
#include "engine/pageexecution.h"
#include "search/renamepage.h"
#include "search/typicalrenamepage.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// String-table ids of the page's texts.
enum : int {
    TextNoTarget = 166,
    TextSelectDestination = 229,
    TipWildCard = 151,
    TipRegExp = 152,
    TipCharTrans = 162,
    TipRegExpOptions = 188,
    TipRename = 126,
    TipUndo = 127,
    TipRecursive = 130,
    TipDepth = 213,
    TipFilter = 216,
    TipMode = 295,
};

// One row of the mode table: the OperationMode stored as the combo's item data, the string-table
// id of the text the combo shows, and the start button's caption for that mode.
struct ModeEntry
{
    OperationMode mode;
    int text;            // string-table id of the combo text
    const char *caption; // the start button's caption
};

// In the order the combo lists them.
const ModeEntry kModes[] = {
    {OperationMode::Rename, 282, "&Rename"},     {OperationMode::Move, 283, "&Move"},
    {OperationMode::Copy, 284, "&Copy"},         {OperationMode::Shortcut, 286, "&Shortcut"},
    {OperationMode::HardLink, 287, "&HardLink"}, {OperationMode::Trash, 285, "&Recycle Bin"},
};

// Finds the row whose mode equals the stored int. An unknown value falls back to the first row, so
// the start button then reads "&Rename".
const ModeEntry &modeEntry(int mode)
{
    for (const ModeEntry &entry : kModes) {
        if (int(entry.mode) == mode)
            return entry;
    }
    return kModes[0];
}

// Refills a combo's list from a history and keeps the text in its edit, which clear() would empty.
// Callers set m_showing around this, so the edit-text signals it raises are not taken as typing.
void fillCombo(QComboBox *combo, const QStringList &items)
{
    const QString text = combo->currentText();
    combo->clear();
    combo->addItems(items);
    combo->setEditText(text);
}

} // namespace

/// The window's own dialogs, used where no test has put its answers.
struct RenamePageWidget::Dialogs
{
    // All three dialogs get the widget as parent. execute points a request at one of them only
    // where setQuestions left the matching member null.
    explicit Dialogs(QWidget *parent)
        : confirmation(parent)
        , conflict(parent)
        , error(parent)
    {
    }
    ExecutionDialogs::Confirmation confirmation;
    ExecutionDialogs::Conflict conflict;
    ExecutionDialogs::Error error;
};

RenamePageWidget::RenamePageWidget(CRenamePage *page, QWidget *parent)
    : QWidget(parent)
    , m_page(page)
    , m_dialogs(std::make_unique<Dialogs>(this))
{
    // The simple face's controls come first in the tab order, as they come first on screen.
    if (CTypicalRenamePage *typical = m_page->typical()) {
        m_advanced = new QCheckBox(QStringLiteral("&Advanced Rename"), this);
        m_advanced->setObjectName(QStringLiteral("advanced"));
        m_typicalPanel = new TypicalPanel(typical, this);
        m_typicalPanel->setObjectName(QStringLiteral("typicalPanel"));
    }
    // The order is required: buildControls makes the main column, buildFaces moves part of it into
    // the rule face, and buildPresetButton needs that face and the hint to place its button. The
    // show calls fill the controls before the page's signals are connected.
    buildControls();
    buildFaces();
    buildPresetButton();
    showTexts();
    showHistories();
    showButtons();

    connect(m_page, &CRenamePage::textsChanged, this, &RenamePageWidget::showTexts);
    connect(m_page, &CRenamePage::textsChanged, this, &RenamePageWidget::showFace);
    connect(m_page, &CRenamePage::historiesChanged, this, &RenamePageWidget::showHistories);
    connect(m_page, &CRenameBase::busyChanged, this, &RenamePageWidget::showButtons);
    connect(m_page, &CRenameBase::listChanged, this, &RenamePageWidget::showButtons);
}

RenamePageWidget::~RenamePageWidget() = default;

void RenamePageWidget::buildControls()
{
    auto *layout = new QVBoxLayout(this);

    // The method radio buttons share one QButtonGroup whose ids are the method numbers, so
    // idClicked hands the page the method directly.
    auto *methods = new QGroupBox(QStringLiteral("Rename Method:"), this);
    auto *methodLayout = new QHBoxLayout(methods);
    auto *methodGroup = new QButtonGroup(this);
    const QList<std::pair<QString, int>> methodTexts{
        {QStringLiteral("&Wild Card"), TipWildCard},
        {QStringLiteral("Reg E&xp"), TipRegExp},
        {QStringLiteral("&Translation"), TipCharTrans}};
    // The method number also indexes methodTexts, so its three entries follow the order WildCard,
    // RegExp, CharTrans.
    for (int method = CRenamePage::WildCard; method <= CRenamePage::CharTrans; ++method) {
        auto *button = new QRadioButton(methodTexts[method].first, methods);
        button->setObjectName(CRenamePage::methodName(method));
        if (methodTexts[method].second)
            button->setToolTip(LoadMUIStr(methodTexts[method].second));
        methodGroup->addButton(button, method);
        methodLayout->addWidget(button);
        m_methodButtons.append(button);
    }
    // The "..." button carries the regular-expression options menu. showTexts enables it only
    // while RegExp is the method.
    m_regExpOptions = new QPushButton(QStringLiteral("..."), methods);
    m_regExpOptions->setObjectName(QStringLiteral("regExpOptions"));
    m_regExpOptions->setToolTip(LoadMUIStr(TipRegExpOptions));
    m_regExpOptions->setMenu(RenamePageMenus::regExpOptionMenu(m_page, methods));
    methodLayout->addWidget(m_regExpOptions);
    layout->addWidget(methods);
    connect(methodGroup, &QButtonGroup::idClicked, this, [this](int method) {
        if (!m_showing)
            m_page->SwitchMethod(method, true);
    });

    auto *texts = new QGridLayout;
    m_search = new QComboBox(this);
    m_search->setObjectName(QStringLiteral("search"));
    m_replace = new QComboBox(this);
    m_replace->setObjectName(QStringLiteral("replace"));
    for (QComboBox *combo : {m_search, m_replace}) {
        combo->setEditable(true);
        // Letter case is meaning here ("\\u" and "\\U"): the completion of a typed text
        // from the history must not change its case.
        combo->completer()->setCaseSensitivity(Qt::CaseSensitive);
        // Enter keeps the text as it is; the histories grow only when a run starts.
        combo->setInsertPolicy(QComboBox::NoInsert);
        // The combo's width follows a minimum of 12 characters instead of its longest history
        // entry, so long histories don't widen the page.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(12);
    }
    auto *searchLabel = new QLabel(QStringLiteral("&Search:"), this);
    searchLabel->setBuddy(m_search);
    auto *replaceLabel = new QLabel(QStringLiteral("Re&place:"), this);
    replaceLabel->setBuddy(m_replace);
    texts->addWidget(searchLabel, 0, 0);
    texts->addWidget(m_search, 0, 1);
    texts->addWidget(replaceLabel, 1, 0);
    texts->addWidget(m_replace, 1, 1);
    addSupportButtons(texts);
    layout->addLayout(texts);
    // Each typed change goes to the page at once and the hint is refreshed, so a pattern error
    // shows while the user types.
    connect(m_search, &QComboBox::editTextChanged, this, [this](const QString &text) {
        if (m_showing)
            return;
        m_page->OnSearchChanged(text);
        showHint();
    });
    connect(m_replace, &QComboBox::editTextChanged, this, [this](const QString &text) {
        if (!m_showing)
            m_page->OnReplaceChanged(text);
    });

    // Holds either the page's hint line or the current pattern error, as hintText decides. Its
    // text can be selected with the mouse.
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("hint"));
    m_hint->setWordWrap(true);
    m_hint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_hint);

    auto *targets = new QHBoxLayout;
    m_files = new QCheckBox(QStringLiteral("&File"), this);
    m_files->setObjectName(QStringLiteral("files"));
    m_folders = new QCheckBox(QStringLiteral("Fol&der"), this);
    m_folders->setObjectName(QStringLiteral("folders"));
    targets->addWidget(m_files);
    targets->addWidget(m_folders);
    targets->addStretch();
    layout->addLayout(targets);
    connect(m_files, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_showing)
            m_page->SetTargetFiles(on);
    });
    connect(m_folders, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_showing)
            m_page->SetTargetFolders(on);
    });

    auto *gathering = new QGridLayout;
    m_recursive = new QCheckBox(QStringLiteral("Recursive Su&b Folders"), this);
    m_recursive->setObjectName(QStringLiteral("recursive"));
    m_recursive->setToolTip(LoadMUIStr(TipRecursive));
    m_depth = new QSpinBox(this);
    m_depth->setObjectName(QStringLiteral("depth"));
    // Depth 0 shows as "Unlimited" through the special value text. The range stops at 9999.
    m_depth->setRange(0, 9999);
    m_depth->setSpecialValueText(QStringLiteral("Unlimited"));
    m_depth->setToolTip(LoadMUIStr(TipDepth));
    // A search per keystroke would be wasted on "1" of "12".
    m_depth->setKeyboardTracking(false);
    gathering->addWidget(m_recursive, 0, 0);
    gathering->addWidget(m_depth, 0, 1);
    m_filter = new QComboBox(this);
    m_filter->setObjectName(QStringLiteral("filter"));
    m_filter->setEditable(true);
    m_filter->setInsertPolicy(QComboBox::NoInsert);
    m_filter->setToolTip(LoadMUIStr(TipFilter));
    m_filter->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_filter->setMinimumContentsLength(12);
    auto *filterLabel = new QLabel(QStringLiteral("F&ilter:"), this);
    filterLabel->setBuddy(m_filter);
    gathering->addWidget(filterLabel, 1, 0);
    gathering->addWidget(m_filter, 1, 1);
    layout->addLayout(gathering);
    // Both the switch and the depth go to applyRecursion, which works out which of the two
    // changed.
    connect(m_recursive, &QCheckBox::toggled, this, &RenamePageWidget::applyRecursion);
    connect(m_depth, &QSpinBox::valueChanged, this, &RenamePageWidget::applyRecursion);
    // The filter is applied only on Enter or when an entry is picked from the list, never on each
    // keystroke.
    connect(m_filter->lineEdit(), &QLineEdit::returnPressed, this, &RenamePageWidget::applyFilter);
    connect(m_filter, &QComboBox::activated, this, &RenamePageWidget::applyFilter);

    auto *numbering = new QHBoxLayout;
    m_numberStart = new QSpinBox(this);
    m_numberStart->setObjectName(QStringLiteral("numberStart"));
    // Start and step share the numbering dialog's limit, negative values included.
    m_numberStart->setRange(-NumberingDialog::kLimit, NumberingDialog::kLimit);
    m_numberStep = new QSpinBox(this);
    m_numberStep->setObjectName(QStringLiteral("numberStep"));
    m_numberStep->setRange(-NumberingDialog::kLimit, NumberingDialog::kLimit);
    m_numberType = new QComboBox(this);
    m_numberType->setObjectName(QStringLiteral("numberType"));
    // Each number type item carries its CRenameBase value as data, which showTexts looks up with
    // findData.
    m_numberType->addItem(QStringLiteral("Decimal"), int(CRenameBase::NumberDecimal));
    m_numberType->addItem(QStringLiteral("Hexadecimal"), int(CRenameBase::NumberHexadecimal));
    m_numberType->addItem(QStringLiteral("Alphabetical"), int(CRenameBase::NumberAlphabetical));
    auto *startLabel = new QLabel(QStringLiteral("Start:"), this);
    startLabel->setBuddy(m_numberStart);
    auto *stepLabel = new QLabel(QStringLiteral("Step:"), this);
    stepLabel->setBuddy(m_numberStep);
    numbering->addWidget(startLabel);
    numbering->addWidget(m_numberStart);
    numbering->addWidget(stepLabel);
    numbering->addWidget(m_numberStep);
    numbering->addWidget(m_numberType);
    numbering->addWidget(makeOptionButton());
    layout->addLayout(numbering);
    connect(m_numberStart, &QSpinBox::valueChanged, this, &RenamePageWidget::applyNumbering);
    connect(m_numberStep, &QSpinBox::valueChanged, this, &RenamePageWidget::applyNumbering);
    connect(m_numberType, &QComboBox::currentIndexChanged, this, &RenamePageWidget::applyNumbering);

    m_mode = new QComboBox(this);
    m_mode->setObjectName(QStringLiteral("mode"));
    m_mode->setToolTip(LoadMUIStr(TipMode));
    for (const ModeEntry &entry : kModes)
        m_mode->addItem(LoadMUIStr(entry.text), int(entry.mode));
    layout->addWidget(m_mode);
    // A mode change copies the page's settings, replaces modeExec, stores them back, and then
    // relabels the start button.
    connect(m_mode, &QComboBox::currentIndexChanged, this, [this] {
        if (m_showing)
            return;
        CRenameBase::Settings settings = m_page->settings();
        settings.modeExec = m_mode->currentData().toInt();
        m_page->setSettings(settings);
        showButtons();
    });

    auto *buttons = new QHBoxLayout;
    m_rename = new QPushButton(this);
    m_rename->setObjectName(QStringLiteral("rename"));
    m_rename->setToolTip(LoadMUIStr(TipRename));
    QFont bold = m_rename->font();
    bold.setBold(true);
    m_rename->setFont(bold);
    m_undo = new QPushButton(QStringLiteral("&Undo"), this);
    m_undo->setObjectName(QStringLiteral("undo"));
    m_undo->setToolTip(LoadMUIStr(TipUndo));
    // The start button takes the row's spare width (stretch 1). showButtons sets its caption from
    // the mode.
    buttons->addWidget(m_rename, 1);
    buttons->addWidget(makeDestinationButton());
    buttons->addWidget(m_undo);
    layout->addLayout(buttons);
    layout->addStretch();
    connect(m_rename, &QPushButton::clicked, this, &RenamePageWidget::execute);
    connect(m_undo, &QPushButton::clicked, this, &RenamePageWidget::undo);
}

// The search-and-replace controls become one face; the typical panel is the other, shown
// while "Advanced Rename" is clear.
void RenamePageWidget::buildFaces()
{
    auto *box = qobject_cast<QVBoxLayout *>(layout());
    CTypicalRenamePage *typical = m_page->typical();
    if (!m_typicalPanel) {
        // Nothing to choose from: the page keeps its rule controls.
        if (!m_page->advanced())
            m_page->SwitchAdvanced(true, true);
        return;
    }
    m_ruleFace = new QWidget(this);
    m_ruleFace->setObjectName(QStringLiteral("ruleFace"));
    auto *faceLayout = new QVBoxLayout(m_ruleFace);
    faceLayout->setContentsMargins(0, 0, 0, 0);
    // Right after buildControls, the column holds the method group at 0, the text grid at 1 and
    // the hint at 2. So first is 0, last is 2, and the loop moves three items.
    const int first = box->indexOf(m_methodButtons.first()->parentWidget());
    const int last = box->indexOf(m_hint);
    for (int i = first; i <= last; ++i) {
        // Always takes index first, because each removal shifts the next item down to that index.
        QLayoutItem *item = box->takeAt(first);
        // A widget's layout item is only a wrapper: the item is deleted and the widget itself
        // moves into the face.
        if (QWidget *widget = item->widget()) {
            delete item;
            faceLayout->addWidget(widget);
        } else if (QLayout *inner = item->layout()) {
            // A layout keeps one parent, so the inner grid is detached before the face's layout
            // adopts it.
            inner->setParent(nullptr);
            faceLayout->addLayout(inner);
        } else {
            delete item;
        }
    }
    // The check, the rule face and the typical panel take the moved items' place. The panel gets
    // stretch 1 so it fills the spare height when shown.
    box->insertWidget(first, m_advanced);
    box->insertWidget(first + 1, m_ruleFace);
    box->insertWidget(first + 2, m_typicalPanel, 1);
    connect(m_advanced, &QCheckBox::toggled, this, [this](bool on) {
        if (m_showing)
            return;
        m_page->SwitchAdvanced(on, true);
        showFace();
    });
    connect(m_typicalPanel, &TypicalPanel::advancedEntered, this, &RenamePageWidget::showFace);
    // The page's Start is the panel's StartNum and Value too: operations using it follow.
    connect(m_numberStart, &QSpinBox::valueChanged, this, [this, typical](int start) {
        // Comparing with the panel's own start stops the page and the panel from setting each
        // other in a loop.
        if (!m_showing && start != typical->parameters().start)
            typical->setStart(start);
    });
    // When the panel changes its parameters, the page's numbering base is shown in the start box
    // with m_showing set. Neither applyNumbering nor the handler above then writes it back.
    connect(typical, &CTypicalRenamePage::parametersChanged, this, [this] {
        m_showing = true;
        m_numberStart->setValue(m_page->settings().numberingBase);
        m_showing = false;
    });
    showFace();
}

void RenamePageWidget::buildPresetButton()
{
    m_preset = new QPushButton(QStringLiteral("Preset"), this);
    m_preset->setObjectName(QStringLiteral("preset"));
    m_preset->setMenu(new PresetMenu(m_page, m_preset));
    // Without faces the button goes into the widget's own column. Either way it sits just above
    // the hint.
    QWidget *column = m_ruleFace ? m_ruleFace : this;
    auto *box = qobject_cast<QVBoxLayout *>(column->layout());
    box->insertWidget(box->indexOf(m_hint), m_preset, 0, Qt::AlignLeft);
    // Puts Preset right after Replace in the tab order, although it is created after every other
    // control.
    setTabOrder(m_replace, m_preset);
}

// Shows the rule face while the page is advanced and the typical panel otherwise. m_showing keeps
// the check's toggled handler from switching the page back.
void RenamePageWidget::showFace()
{
    if (!m_typicalPanel)
        return;
    const bool advanced = m_page->advanced();
    m_showing = true;
    m_advanced->setChecked(advanced);
    m_showing = false;
    m_ruleFace->setVisible(advanced);
    m_typicalPanel->setVisible(!advanced);
}

void RenamePageWidget::setQuestions(const Questions &questions)
{
    m_questions = questions;
}

void RenamePageWidget::setSelectedRows(std::function<QList<int>()> selectedRows)
{
    m_selectedRows = std::move(selectedRows);
}

void RenamePageWidget::showTexts()
{
    m_showing = true;
    const int method = m_page->method();
    // The radio buttons were made in method order, so button i is checked exactly when i is the
    // page's method.
    for (int i = 0; i < m_methodButtons.size(); ++i)
        m_methodButtons[i]->setChecked(i == method);
    // Only a differing text is set, so an edit that already holds the page's text keeps its caret
    // and selection.
    if (m_search->currentText() != m_page->searchText())
        m_search->setEditText(m_page->searchText());
    if (m_replace->currentText() != m_page->replaceText())
        m_replace->setEditText(m_page->replaceText());
    m_search->setToolTip(LoadMUIStr(CRenamePage::searchTipId(method)));
    m_replace->setToolTip(LoadMUIStr(CRenamePage::replaceTipId(method)));
    m_regExpOptions->setEnabled(method == CRenamePage::RegExp);
    m_files->setChecked(m_page->targetFiles());
    m_folders->setChecked(m_page->targetFolders());
    const CRenameBase::Settings &settings = m_page->settings();
    m_recursive->setChecked(settings.enableSub);
    m_depth->setValue(settings.recursiveDepth);
    m_filter->setEditText(m_page->filterText());
    m_numberStart->setValue(settings.numberingBase);
    m_numberStep->setValue(settings.numberingStep);
    // findData maps the stored type and mode to their items. A value with no item gives -1, which
    // leaves the combo with no current item.
    m_numberType->setCurrentIndex(m_numberType->findData(settings.numberType));
    m_mode->setCurrentIndex(m_mode->findData(settings.modeExec));
    m_showing = false;
    showHint();
    showButtons();
}

void RenamePageWidget::showHistories()
{
    m_showing = true;
    fillCombo(m_search, m_page->searchHistory());
    fillCombo(m_replace, m_page->replaceHistory());
    fillCombo(m_filter, m_page->filterHistory());
    m_showing = false;
}

QString RenamePageWidget::hintText() const
{
    // Status 0 means the search pattern is valid, and the page's hint line is shown. Otherwise the
    // error text is shown, with its position made 1-based when known: an error at position 4 reads
    // "(at character 5)", and a negative position drops the suffix.
    if (m_page->searchStatus() == 0)
        return LoadMUIStr(m_page->hintLineId());
    const qsizetype position = m_page->searchErrorPosition();
    if (position < 0)
        return m_page->searchError();
    return QStringLiteral("%1 (at character %2)").arg(m_page->searchError()).arg(position + 1);
}

void RenamePageWidget::showHint()
{
    m_hint->setText(hintText());
}

void RenamePageWidget::showButtons()
{
    // Rename is enabled only while idle: no run or undo in this widget and no search or preview in
    // the page. Undo needs only that no run is going on and that the log file exists.
    const bool idle = !m_running && !m_page->isSearching() && !m_page->isPreviewing();
    m_rename->setText(QString::fromLatin1(modeEntry(m_page->settings().modeExec).caption));
    m_rename->setEnabled(idle);
    m_undo->setEnabled(!m_running && canUndo());
}

void RenamePageWidget::changeEvent(QEvent *event)
{
    // Another window or vexmoor-cli may have made or taken the log meanwhile.
    if (event->type() == QEvent::ActivationChange)
        showButtons();
    QWidget::changeEvent(event);
}

bool RenamePageWidget::canUndo() const
{
    // Undo is possible exactly when the page's undo log file exists on disk. Nothing is read from
    // the file here.
    return QFileInfo::exists(PageExecution::undoLogPath(*m_page));
}

// All three numbering controls call this, and each change stores start, step and type together.
void RenamePageWidget::applyNumbering()
{
    if (!m_showing)
        m_page->setNumbering(m_numberStart->value(), m_numberStep->value(),
                             m_numberType->currentData().toInt());
}

void RenamePageWidget::applyRecursion()
{
    if (m_showing)
        return;
    const CRenameBase::Settings &settings = m_page->settings();
    const bool on = m_recursive->isChecked();
    const int depth = m_depth->value();
    // An unchanged switch and depth return at once.
    if (on == settings.enableSub && depth == settings.recursiveDepth)
        return;
    // When the switch flips, the depth is first stored under the old switch value. SetRecursive
    // then stores the new switch and reloads, so one reload covers both changes, and
    // recursionChanged tells listeners about the switch.
    if (on != settings.enableSub) {
        m_page->setRecursion(settings.enableSub, depth);
        m_page->SetRecursive(on); // stores the switch and reloads
        Q_EMIT recursionChanged(on);
        return;
    }
    // Only the depth changed: it is stored, and the list is reloaded only while subfolders are on.
    m_page->setRecursion(on, depth);
    if (on)
        m_page->Reload(true);
}

void RenamePageWidget::applyFilter()
{
    if (m_showing)
        return;
    // The edit's current text becomes the page's filter before ApplyFilter runs with it.
    m_page->setFilterText(m_filter->currentText());
    m_page->ApplyFilter();
}

// The single place where the running flag changes: it refreshes the buttons and tells listeners
// through runningChanged.
void RenamePageWidget::setRunning(bool running)
{
    m_running = running;
    showButtons();
    Q_EMIT runningChanged(running);
}

void RenamePageWidget::inform(const QString &text)
{
    // A test's inform replaces the message box when it is set.
    if (m_questions.inform)
        m_questions.inform(text);
    else
        ExecutionDialogs::inform(this, text);
}

void RenamePageWidget::execute()
{
    if (m_running)
        return;
    // Waits until the page is idle, so the row count below is final.
    m_page->waitForIdle();
    // With no rows, the user is told and nothing runs.
    if (m_page->rowCount() == 0) {
        inform(LoadMUIStr(TextNoTarget));
        return;
    }
    const OperationMode mode = OperationMode(m_page->settings().modeExec);
    CIniFile &ini = mainSettings();
    ExecutionRequest request;
    // Modes with a destination need a folder. The chooser opens at the section's most recent
    // destination, or at the page's current folder when the history is empty.
    if (isDestinationMode(mode)) {
        const QString section = m_page->GetSection();
        const QStringList history = PageExecution::loadDestinations(ini, section);
        const QString start = history.isEmpty() ? m_page->currentFolder() : history.first();
        // A folder taken from the destination menu needs no chooser.
        const QString chosen =
            !m_destination.isEmpty()
                ? m_destination
                : QFileDialog::getExistingDirectory(this, LoadMUIStr(TextSelectDestination), start);
        // Cancelling the chooser gives an empty path and ends the run before anything is stored.
        if (chosen.isEmpty())
            return;
        // A failure to store the history is reported but does not stop the run.
        const Result<void> pushed = PageExecution::pushDestination(ini, section, chosen);
        if (!pushed)
            inform(pushed.error().message);
        request.destination = chosen;
    }
    // Without a selection source, the request's row list stays as constructed, which means all
    // rows.
    if (m_selectedRows)
        request.selectedRows = m_selectedRows();
    // Each question falls back on its own to the widget's dialog, so a test may replace some and
    // keep others.
    request.confirmation =
        m_questions.confirmation ? m_questions.confirmation : &m_dialogs->confirmation;
    request.conflictQuestion = m_questions.conflict ? m_questions.conflict : &m_dialogs->conflict;
    request.errorQuestion = m_questions.error ? m_questions.error : &m_dialogs->error;
    // The progress dialog lives on the stack for the whole synchronous Execute call. The request
    // only points to it.
    ExecutionDialogs::Progress progress(this);
    request.progress = &progress;
    PageExecution::applyNumbering(request, ini, m_page->GetSection());

    // The widget is marked running around Execute, so both buttons and the destination entries are
    // disabled, and runningChanged fires before and after.
    setRunning(true);
    const Result<ExecutionSummary> summary = PageExecution::Execute(*m_page, mode, request);
    setRunning(false);
    if (!summary) {
        inform(summary.error().message);
        return;
    }
    // Even a run that succeeded may report a problem with its log, which is shown the same way.
    if (!summary->logProblem.isEmpty())
        inform(summary->logProblem);
}

void RenamePageWidget::checkLogOnStart()
{
    // Nothing happens during a run, and an empty message needs nothing. Any other message is
    // shown, and then undo() offers the reversal, asking first.
    if (m_running)
        return;
    const QString message = PageExecution::CheckLogOnStart(*m_page);
    if (message.isEmpty())
        return;
    inform(message);
    undo();
}

void RenamePageWidget::undo()
{
    if (m_running)
        return;
    // As in execute, waits until the page is idle before undoing.
    m_page->waitForIdle();
    ExecutionDialogs::Progress progress(this);
    setRunning(true);
    const UndoRun::Report report =
        PageExecution::Undo(*m_page, nullptr, &progress, true, [this](const QString &question) {
            return m_questions.confirmUndo ? m_questions.confirmUndo(question)
                                           : ExecutionDialogs::confirmUndo(this, question);
        });
    setRunning(false);
    // A missing log or a declined question ends silently. Every other outcome's message is shown.
    if (!report.logFound || report.declined)
        return;
    inform(report.message());
}
