#pragma once

#include "search/presetstore.h"

#include <QDialog>

#include <functional>
#include <optional>

class QTableWidget;

/// "Order Preset": the presets of a store newest-stored first, with Higher, Lower, Modify Name
/// and Delete over the selected rows. Save && Close writes them back through the store; what
/// the buttons do to the rows is PresetDialogRows'.
class PresetDialog : public QDialog
{
    Q_OBJECT

public:
    /// With adding, a row of that setting with an empty name is put at the top for naming.
    PresetDialog(PresetStore &store, std::optional<Preset> adding = {}, QWidget *parent = nullptr);
    ~PresetDialog() override;

    QTableWidget *table() const { return m_table; }
    /// Where the dialog's messages go (tests put their own here).
    void setInform(std::function<void(const QString &)> inform) { m_inform = std::move(inform); }

    void higher();
    void lower();
    void modifyName();
    void removeRows();
    /// Save && Close: closes only once the rows are stored.
    void save();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    /// The column widths are kept however the dialog closes.
    void done(int result) override;

private:
    QString layoutSection() const;
    void restoreColumns();
    void saveColumns();
    QList<int> selectedRows() const;
    void selectRows(const QList<int> &rows);
    void showRows();
    void takeName(int row, int column);
    bool checkSelection(const QList<int> &rows);

    PresetStore &m_store;
    PresetDialogRows m_rows;
    std::optional<Preset> m_adding;
    QTableWidget *m_table = nullptr;
    std::function<void(const QString &)> m_inform;
    bool m_showing = false;
    bool m_columnsShown = false; // the widths were restored on the first showing
};
