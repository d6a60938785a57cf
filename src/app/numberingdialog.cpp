/*
 * Edits the numbering of a rename page: start, step and one of three types (decimal, hexadecimal,
 * alphabetical). edit fills the dialog from the page's settings, runs it modally and on OK passes
 * the values to apply. apply sets the page's numbering and writes three keys to the page's
 * settings section. setValues and values together carry a type outside 0..2 through the dialog
 * unchanged when no button is clicked.
 */
#include "numberingdialog.h"

#include "core/inifile.h"
#include "core/language.h"
#include "engine/renamebase.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Looks the text up in the "Resource" strings of the language in use, after reading it as UTF-8.
QString ui(const char *text)
{
    return GetMUIStr(QStringLiteral("Resource"), QString::fromUtf8(text));
}

} // namespace

NumberingDialog::NumberingDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("numberingDialog"));
    setWindowTitle(ui("Numbering"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_start = new QSpinBox(this);
    m_start->setObjectName(QStringLiteral("numberingStart"));
    m_step = new QSpinBox(this);
    m_step->setObjectName(QStringLiteral("numberingStep"));
    for (QSpinBox *box : {m_start, m_step}) {
        // Both boxes get the same range, symmetric around zero, so a negative start or step can be
        // entered; acceleration makes holding an arrow step faster.
        box->setRange(-kLimit, kLimit);
        box->setAccelerated(true);
    }
    form->addRow(ui("&Start from:"), m_start);
    form->addRow(ui("S&tep:"), m_step);
    layout->addLayout(form);

    auto *types = new QGroupBox(this);
    auto *typeLayout = new QVBoxLayout(types);
    // Each button's id in the group is its type number 0..2, in the same order as the texts and
    // object names.
    auto *group = m_typeGroup = new QButtonGroup(this);
    const char *const texts[] = {"&Decimal Number", "&Hexadecimal Number", "&Alphabetical Number"};
    const char *const names[] = {"decimal", "hexadecimal", "alphabetical"};
    for (int type = 0; type < 3; ++type) {
        m_types[type] = new QRadioButton(ui(texts[type]), types);
        m_types[type]->setObjectName(QString::fromLatin1(names[type]));
        group->addButton(m_types[type], type);
        typeLayout->addWidget(m_types[type]);
    }
    layout->addWidget(types);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The default Values fill the boxes, so the dialog holds defined values even if setValues is
    // never called.
    setValues(Values());
}

void NumberingDialog::setValues(const Values &values)
{
    m_start->setValue(values.start);
    m_step->setValue(values.step);
    // A type from an edited settings file checks nothing; OK then keeps it.
    m_typeGroup->setExclusive(false);
    for (int type = 0; type < 3; ++type)
        m_types[type]->setChecked(type == values.type);
    m_typeGroup->setExclusive(true);
    // The value given is kept here, and values() falls back to it when no button is checked.
    m_unknownType = values.type;
}

NumberingDialog::Values NumberingDialog::values() const
{
    // values starts from the kept type and takes any checked button instead: a type of 5 with
    // nothing checked gives 5, and after a click on Hexadecimal it gives 1.
    Values values{m_start->value(), m_step->value(), m_unknownType};
    for (int type = 0; type < 3; ++type) {
        if (m_types[type]->isChecked())
            values.type = type;
    }
    return values;
}

// The page is set first; the results of the three writes are ignored here.
void NumberingDialog::apply(CRenameBase &page, CIniFile &ini, const Values &values)
{
    page.setNumbering(values.start, values.step, values.type);
    const QString section = page.GetSection();
    // The page's settings are saved again when the window closes, which tells a failure.
    (void)ini.WriteInt(section, QStringLiteral("NumberingBase"), values.start);
    (void)ini.WriteInt(section, QStringLiteral("NumberingStep"), values.step);
    (void)ini.WriteInt(section, QStringLiteral("NumberType"), values.type);
}

// Returns true only on OK, after apply has run; Cancel leaves both the page and the settings as
// they were.
bool NumberingDialog::edit(QWidget *parent, CRenameBase &page, CIniFile &ini)
{
    NumberingDialog dialog(parent);
    const CRenameBase::Settings &settings = page.settings();
    dialog.setValues({settings.numberingBase, settings.numberingStep, settings.numberType});
    if (dialog.exec() != QDialog::Accepted)
        return false;
    apply(page, ini, dialog.values());
    return true;
}
