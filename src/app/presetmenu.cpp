/*
 * Fills the Rename page's preset menu from the stored presets each time it is about to show: one
 * action per preset that applies its method, script language, search and replace to the page, then
 * the add and order actions. The menu and the dialog each open their own PresetStore over the main
 * settings, so the menu reads whatever the dialog last saved.
 */
#include "presetmenu.h"

#include "presetdialog.h"

#include "core/application.h"
#include "core/language.h"
#include "search/presetstore.h"
#include "search/renamepage.h"

PresetMenu::PresetMenu(CRenamePage *page, QWidget *parent)
    : QMenu(parent)
    , m_page(page)
{
    setObjectName(QStringLiteral("presetMenu"));
    connect(this, &QMenu::aboutToShow, this, &PresetMenu::refill);
    // Filled once at construction too, so the actions exist before the first opening.
    refill();
}

void PresetMenu::refill()
{
    clear();
    PresetStore store(mainSettings(), PresetKey::kRenameSection);
    const QList<Preset> &presets = store.presets();
    for (qsizetype k = 0; k < presets.size(); ++k) {
        // The preset is copied into the lambda, so the action keeps its values however the store
        // is later changed.
        const Preset preset = presets[k];
        QAction *action = QMenu::addAction(presetMenuText(preset));
        connect(action, &QAction::triggered, m_page, [this, preset] {
            m_page->ApplyPreset(preset.method, preset.language, preset.search, preset.replace,
                                false);
        });
    }
    if (presets.isEmpty()) {
        QString none = LoadMUIStr(PresetTextEmptyMenu);
        // Falls back to "Preset" when the string table gives an empty text.
        if (none.isEmpty())
            none = QStringLiteral("Preset");
        QMenu::addAction(none)->setEnabled(false);
    }
    addSeparator();
    m_add = QMenu::addAction(QStringLiteral("&Add Current Search/Replace Setting"));
    // Adding is offered only while the page has search text.
    m_add->setEnabled(!m_page->searchText().isEmpty());
    connect(m_add, &QAction::triggered, this, [this] { openDialog(true); });
    m_order = QMenu::addAction(QStringLiteral("&Order Preset"));
    connect(m_order, &QAction::triggered, this, [this] { openDialog(false); });
}

void PresetMenu::openDialog(bool adding)
{
    PresetStore store(mainSettings(), PresetKey::kRenameSection);
    std::optional<Preset> current;
    if (adding) {
        Preset preset;
        preset.method = m_page->method();
        const CRenameBase::Settings &settings = m_page->settings();
        // The language is kept only when the page runs a script; otherwise it is left empty.
        preset.language = settings.useScript ? settings.scriptLanguage : QString();
        preset.search = m_page->searchText();
        preset.replace = m_page->replaceText();
        current = preset;
    }
    // Shown modally; the next opening's refill shows whatever it stored.
    PresetDialog dialog(store, current, parentWidget());
    if (m_hook)
        m_hook(dialog);
    dialog.exec();
}
