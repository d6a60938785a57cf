#pragma once

#include <QMenu>

#include <functional>

class CRenamePage;
class PresetDialog;

/// The popup menu of the Rename page's "Preset" button: the stored presets in menu order, then
/// "&Add Current Search/Replace Setting" and "&Order Preset". It is filled again each time it
/// opens, so it always shows the stored presets.
class PresetMenu : public QMenu
{
    Q_OBJECT

public:
    explicit PresetMenu(CRenamePage *page, QWidget *parent = nullptr);

    /// Fills the menu from the settings (what opening it does).
    void refill();
    QAction *addAction() const { return m_add; }
    QAction *orderAction() const { return m_order; }
    /// Lets tests answer the dialog the menu opens before it is shown.
    void setDialogHook(std::function<void(PresetDialog &)> hook) { m_hook = std::move(hook); }

private:
    void openDialog(bool adding);

    CRenamePage *m_page;
    QAction *m_add = nullptr;
    QAction *m_order = nullptr;
    std::function<void(PresetDialog &)> m_hook;
};
