#pragma once

#include <QWidget>

class CTypicalRenamePage;
class QComboBox;
class QFormLayout;
class QLabel;
class QSpinBox;
class QTreeWidget;

/// The Rename page's simple face: the tree of ready-made operations and the parameters the
/// chosen one needs. Every gesture goes to CTypicalRenamePage, which applies the operation to
/// the page; the panel only shows its state.
class TypicalPanel : public QWidget
{
    Q_OBJECT

public:
    explicit TypicalPanel(CTypicalRenamePage *typical, QWidget *parent = nullptr);

    CTypicalRenamePage *typical() const { return m_typical; }
    /// The "Sample:" line as shown.
    QString sampleText() const;

Q_SIGNALS:
    /// The link was followed: the page now shows its search-and-replace face.
    void advancedEntered();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildTree();
    void showRows(quint32 shown);
    int parametersHeight() const;
    void measureParameters();
    void showControls();
    void showParameters();
    void showHistories();
    void showSample();
    void onSelectionChanged();

    CTypicalRenamePage *m_typical;
    QTreeWidget *m_tree = nullptr;
    QFormLayout *m_form = nullptr;
    QComboBox *m_add = nullptr;
    QSpinBox *m_startNum = nullptr;
    QSpinBox *m_digits = nullptr;
    QComboBox *m_source = nullptr;
    QComboBox *m_destination = nullptr;
    QComboBox *m_timeFormat = nullptr;
    QLabel *m_sample = nullptr;
    QSpinBox *m_position = nullptr;
    QSpinBox *m_value = nullptr;
    QLabel *m_link = nullptr;
    int m_parametersRoom = 0; // the height of the most parameters an operation shows
    bool m_showing = false;   // the controls are being filled from the panel's state
};
