#pragma once

#include <QDialog>

class CIniFile;
class CRenameBase;
class QButtonGroup;
class QRadioButton;
class QSpinBox;

/// The "Numbering" dialog: start, step and type of the "?" runs of the page's new names.
class NumberingDialog : public QDialog
{
    Q_OBJECT

public:
    /// The values of "?" runs; the type is CRenameBase's NumberDecimal, NumberHexadecimal or
    /// NumberAlphabetical.
    struct Values
    {
        int start = 0;
        int step = 1;
        int type = 0;
    };

    /// The edits' range, as on the page.
    static constexpr int kLimit = 1073741823;

    explicit NumberingDialog(QWidget *parent = nullptr);

    void setValues(const Values &values);
    Values values() const;

    /// Gives values to the page (its preview follows when the expression holds "?") and
    /// stores them at once in the page's section, so a crash does not lose them.
    static void apply(CRenameBase &page, CIniFile &ini, const Values &values);
    /// Shows the dialog over parent with the page's values; OK applies them. Returns whether
    /// OK was chosen.
    static bool edit(QWidget *parent, CRenameBase &page, CIniFile &ini);

private:
    QSpinBox *m_start = nullptr;
    QSpinBox *m_step = nullptr;
    QRadioButton *m_types[3] = {};
    QButtonGroup *m_typeGroup = nullptr;
    int m_unknownType = 0; // the type given, kept when no radio button stands for it
};
