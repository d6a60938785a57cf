/*
 * Shows the catalogue's operations as a tree of groups and their operations, plus a form of
 * parameter rows, and mirrors a CTypicalRenamePage both ways. A gesture on a control is passed to
 * the page unless m_showing is set; the page's controlsChanged, parametersChanged and
 * historiesChanged signals refill the controls while m_showing is set, so that refills never echo
 * back. measureParameters() finds the tallest form any operation can show, and showControls()
 * gives the tree the height the current form leaves free, so that the panel's total height stays
 * fixed. Every text that depends on the parameters ends in showSample().
 */
#include "typicalpanel.h"

#include "core/language.h"
#include "search/typicalrenamepage.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {

// The tree's height while the operation with the most parameters is shown.
constexpr int kTreeHeight = 160;

// A hyperlink that takes the keyboard focus with its link highlighted, so that one Tab
// reaches it and Enter follows it.
class LinkLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    // Entered by Tab, the label moves its own focus onto its first link; entered by Backtab, onto
    // its last.
    void focusInEvent(QFocusEvent *event) override
    {
        QLabel::focusInEvent(event);
        if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
            focusNextPrevChild(event->reason() == Qt::TabFocusReason);
    }
};

// String-table ids of the panel's texts.
enum : int {
    // The first of the group headings; the heading of group g is looked up at TextFirstGroup + g -
    // 1.
    TextFirstGroup = 311,
    TipTree = 192,
};

// Indexed by group - 1, since the groups are numbered from 1.
const QStyle::StandardPixmap kGroupIcons[TypicalCatalogue::kGroups] = {
    QStyle::SP_FileDialogNewFolder,    QStyle::SP_TrashIcon,
    QStyle::SP_FileDialogDetailedView, QStyle::SP_BrowserReload,
    QStyle::SP_FileDialogListView,     QStyle::SP_FileIcon,
};

// An editable combo whose typed text is read through currentTextChanged; items come only from the
// histories.
QComboBox *textCombo(const QString &name, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setEditable(true);
    // The histories grow only when a run starts.
    combo->setInsertPolicy(QComboBox::NoInsert);
    // Keeps a long history entry from widening the form: the width follows 12 characters, not the
    // longest item.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(12);
    return combo;
}

QSpinBox *numberBox(const QString &name, int minimum, int maximum, QWidget *parent)
{
    auto *spin = new QSpinBox(parent);
    spin->setObjectName(name);
    spin->setRange(minimum, maximum);
    return spin;
}

// Leaves the line alone when it already holds the text, as when the change came from typing in
// this combo.
void setComboText(QComboBox *combo, const QString &text)
{
    if (combo->currentText() != text)
        combo->setEditText(text);
}

// Replaces the history items but keeps what the line shows; the caller sets m_showing, so the text
// changes this makes are not sent to the page.
void fillHistory(QComboBox *combo, const QStringList &items)
{
    const QString text = combo->currentText();
    // Clearing an editable combo also empties its line, so the text saved above is written back
    // afterwards.
    combo->clear();
    combo->addItems(items);
    combo->setEditText(text);
}

} // namespace

// The panel holds m_typical without owning it; the page must outlive the panel, since every
// control and signal below calls it.
TypicalPanel::TypicalPanel(CTypicalRenamePage *typical, QWidget *parent)
    : QWidget(parent)
    , m_typical(typical)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("typicalTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setToolTip(LoadMUIStr(TipTree));
    // The starting height; showControls() later raises it by whatever room the current operation's
    // rows leave unused.
    m_tree->setMinimumHeight(kTreeHeight);
    layout->addWidget(m_tree, 1);

    m_form = new QFormLayout;
    m_add = textCombo(QStringLiteral("typicalAdd"), this);
    m_add->setToolTip(QStringLiteral("The text to insert"));
    m_startNum = numberBox(QStringLiteral("typicalStartNum"), TypicalParameters::kMinimumStart,
                           TypicalParameters::kMaximumStart, this);
    m_digits = numberBox(QStringLiteral("typicalDigits"), TypicalParameters::kMinimumDigits,
                         TypicalParameters::kMaximumDigits, this);
    m_source = textCombo(QStringLiteral("typicalSource"), this);
    m_destination = textCombo(QStringLiteral("typicalDestination"), this);
    m_timeFormat = textCombo(QStringLiteral("typicalTimeFormat"), this);
    m_timeFormat->setToolTip(QStringLiteral("The date and time meta-expressions of the name"));
    m_sample = new QLabel(this);
    m_sample->setObjectName(QStringLiteral("typicalSample"));
    m_sample->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_position = numberBox(QStringLiteral("typicalPosition"), 0, INT_MAX, this);
    m_value = numberBox(QStringLiteral("typicalValue"), TypicalParameters::kMinimumStart,
                        TypicalParameters::kMaximumStart, this);
    m_form->addRow(QStringLiteral("Add&String:"), m_add);
    m_form->addRow(QStringLiteral("Start&Num:"), m_startNum);
    m_form->addRow(QStringLiteral("Di&git:"), m_digits);
    m_form->addRow(QStringLiteral("Sr&cString:"), m_source);
    m_form->addRow(QStringLiteral("Des&tString:"), m_destination);
    m_form->addRow(QStringLiteral("Ti&meFormat:"), m_timeFormat);
    m_form->addRow(QStringLiteral("Sample:"), m_sample);
    m_form->addRow(QStringLiteral("&Position:"), m_position);
    m_form->addRow(QStringLiteral("&Value:"), m_value);
    layout->addLayout(m_form);

    // A LinkLabel, so that keyboard focus lands on the link itself and Enter follows it.
    m_link = new LinkLabel(this);
    m_link->setObjectName(QStringLiteral("typicalLink"));
    m_link->setText(QStringLiteral("<a href=\"advanced\">Advanced Rename (selected item)</a>"));
    m_link->setToolTip(QStringLiteral("Enter Advanced Rename mode with the selected menu item"));
    m_link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    layout->addWidget(m_link);
    // The page switches mode first, then listeners of advancedEntered see it already in its
    // advanced face.
    connect(m_link, &QLabel::linkActivated, this, [this] {
        m_typical->enterAdvanced();
        Q_EMIT advancedEntered();
    });

    // The tree and the time-format items come before measureParameters(), which walks the
    // catalogue and toggles row visibility; the signals are connected only after that, so that
    // none of this setup reaches the page.
    buildTree();
    m_timeFormat->addItems(m_typical->catalogue().timeFormats());
    measureParameters();

    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &TypicalPanel::onSelectionChanged);
    // Every control follows one pattern: a change reaches the page only when it comes from the
    // user, not from a refill while m_showing is set.
    connect(m_digits, &QSpinBox::valueChanged, this, [this](int value) {
        if (!m_showing)
            m_typical->setDigits(value);
    });
    // Both spin boxes edit the same start value of the page; showParameters() writes that one
    // value back into both.
    for (QSpinBox *start : {m_startNum, m_value}) {
        connect(start, &QSpinBox::valueChanged, this, [this](int value) {
            if (!m_showing)
                m_typical->setStart(value);
        });
    }
    connect(m_position, &QSpinBox::valueChanged, this, [this](int value) {
        if (!m_showing)
            m_typical->setPosition(value);
    });
    connect(m_add, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        if (!m_showing)
            m_typical->setAddString(text);
    });
    connect(m_source, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        if (!m_showing)
            m_typical->setSrcString(text);
    });
    connect(m_destination, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        if (!m_showing)
            m_typical->setDestString(text);
    });
    connect(m_timeFormat, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        if (!m_showing)
            m_typical->setTimeFormat(text);
        // The sample is refreshed whether or not the change came from a refill.
        showSample();
    });
    // The page's signals drive all display; the panel keeps no parameters of its own.
    connect(m_typical, &CTypicalRenamePage::controlsChanged, this, &TypicalPanel::showControls);
    connect(m_typical, &CTypicalRenamePage::parametersChanged, this, &TypicalPanel::showParameters);
    connect(m_typical, &CTypicalRenamePage::historiesChanged, this, &TypicalPanel::showHistories);

    // Histories come before parameters, so that the parameter texts are set after the combos'
    // items and not wiped by fillHistory.
    showHistories();
    showParameters();
    showControls();
}

// Item data encodes the position: a heading holds group * 100 and its k-th operation group * 100 +
// k, counted from 1; operation 3 of group 2 holds 203. onSelectionChanged sends this number to the
// page.
void TypicalPanel::buildTree()
{
    const TypicalCatalogue &catalogue = m_typical->catalogue();
    QTreeWidgetItem *selected = nullptr;
    for (int group = 1; group <= TypicalCatalogue::kGroups; ++group) {
        auto *heading = new QTreeWidgetItem(m_tree);
        // A missing string-table text falls back to the catalogue's own group name.
        QString title = LoadMUIStr(TextFirstGroup + group - 1);
        if (title.isEmpty())
            title = TypicalCatalogue::groupName(group);
        heading->setText(0, title);
        heading->setIcon(0, style()->standardIcon(kGroupIcons[group - 1]));
        // A heading is selectable too and is sent to the page like an operation, as a multiple of
        // 100.
        heading->setData(0, Qt::UserRole, group * 100);
        if (m_typical->selectedItem() == group * 100)
            selected = heading;
        const QList<TypicalOperation> &operations = catalogue.operations(group);
        for (int k = 1; k <= operations.size(); ++k) {
            auto *item = new QTreeWidgetItem(heading);
            item->setText(0, operations[k - 1].name);
            item->setData(0, Qt::UserRole, group * 100 + k);
            if (m_typical->selectedItem() == group * 100 + k)
                selected = item;
        }
    }
    m_tree->expandAll();
    if (selected) {
        m_showing = true; // the page applied it while loading
        m_tree->setCurrentItem(selected);
        m_tree->scrollToItem(selected);
        m_showing = false;
    }
}

// Ignores changes made while the panel itself sets the current item, and a cleared selection,
// which sends nothing.
void TypicalPanel::onSelectionChanged()
{
    if (m_showing)
        return;
    const QList<QTreeWidgetItem *> items = m_tree->selectedItems();
    if (items.isEmpty())
        return;
    // The first selected item stands for the whole selection; the tree is only ever given one
    // current item.
    m_typical->select(items.first()->data(0, Qt::UserRole).toInt());
}

// shown is a set of Control bits; a row is visible exactly when its bit is set.
void TypicalPanel::showRows(quint32 shown)
{
    // The sample line belongs to the time format: it appears and hides with ControlTimeFormat.
    const std::pair<QWidget *, quint32> rows[] = {
        {m_add, ControlAddString},
        {m_startNum, ControlStartNum},
        {m_digits, ControlDigit},
        {m_source, ControlSrcString},
        {m_destination, ControlDestString},
        {m_timeFormat, ControlTimeFormat},
        {m_sample, ControlTimeFormat},
        {m_position, ControlPosition},
        {m_value, ControlValue},
    };
    for (const auto &[widget, control] : rows)
        m_form->setRowVisible(widget, (shown & control) != 0);
}

// Measures the form as its rows are shown now, plus the layout spacing between the tree and the
// form.
int TypicalPanel::parametersHeight() const
{
    // An empty form takes no room, nor the spacing above it.
    if (m_form->isEmpty())
        return 0;
    return m_form->sizeHint().height() + layout()->spacing();
}

// The parameters take the room at the foot of a panel of fixed height and the tree the rest,
// so that choosing an operation moves none of the page's controls below.
void TypicalPanel::measureParameters()
{
    // The set 0 stands for an operation that shows no rows; it is measured too, so that the room
    // is never less than an empty form needs.
    QList<quint32> sets{0};
    const TypicalCatalogue &catalogue = m_typical->catalogue();
    for (int group = 1; group <= TypicalCatalogue::kGroups; ++group) {
        for (const TypicalOperation &operation : catalogue.operations(group)) {
            const quint32 controls = typicalControls(operation.flags);
            if (!sets.contains(controls))
                sets.append(controls);
        }
    }
    // Each distinct set of rows is shown and measured once; after the loop the rows stay as the
    // last set left them, and showControls() sets them right.
    m_parametersRoom = 0;
    for (quint32 controls : std::as_const(sets)) {
        showRows(controls);
        m_parametersRoom = std::max(m_parametersRoom, parametersHeight());
    }
}

void TypicalPanel::showControls()
{
    showRows(m_typical->visibleControls());
    // Room minus the current form height goes to the tree: with 120 of room and a 40-high form the
    // tree gets at least 160 + 80 = 240, while the tallest form leaves it at 160.
    m_tree->setMinimumHeight(kTreeHeight + m_parametersRoom - parametersHeight());
    m_link->setEnabled(m_typical->linkEnabled());
    showSample();
}

// All controls are filled under m_showing, so their change signals reach no page setter; the
// sample is refreshed once afterwards.
void TypicalPanel::showParameters()
{
    m_showing = true;
    const TypicalParameters &values = m_typical->parameters();
    m_digits->setValue(values.digits);
    m_startNum->setValue(values.start);
    m_value->setValue(values.start);
    m_position->setValue(values.position);
    setComboText(m_add, values.add);
    setComboText(m_source, values.source);
    setComboText(m_destination, values.destination);
    setComboText(m_timeFormat, values.timeFormat);
    m_showing = false;
    showSample();
}

// Refills the history lists of the three text combos only; the time-format items are the
// catalogue's fixed list.
void TypicalPanel::showHistories()
{
    m_showing = true;
    fillHistory(m_add, m_typical->addHistory());
    fillHistory(m_source, m_typical->srcHistory());
    fillHistory(m_destination, m_typical->dstHistory());
    m_showing = false;
}

QString TypicalPanel::sampleText() const
{
    return m_sample->text();
}

void TypicalPanel::showSample()
{
    m_sample->setText(m_typical->sample(QDateTime::currentDateTime()));
}

// Only the three keys are swallowed; every other key takes QWidget's usual path.
void TypicalPanel::keyPressEvent(QKeyEvent *event)
{
    // The panel is part of the page: Enter and Escape must not reach a dialog around it.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}
