// The Rename page's Support and Option buttons.

#include "renamepagewidget.h"

#include "renamepagemenus.h"

#include "core/application.h"
#include "core/language.h"
#include "engine/pageexecution.h"
#include "search/renamepage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

namespace {

enum : int {
    TipSupportSearch = 172,
    TipSupportReplace = 173,
    TipOption = 174,
};

// The history entries the destination menu shows.
constexpr qsizetype kDestinationItems = 5;

} // namespace

// Puts a Support button beside each text combo, in grid column 2. Its menu is rebuilt each time it
// opens, so it lists the items of the method selected at that moment.
void RenamePageWidget::addSupportButtons(QGridLayout *layout)
{
    const auto add = [this, layout](QComboBox *combo, int row, const char *name, int tip,
                                    bool search) {
        // The keeper records the edit's selection before a click on the button clears it. The
        // actions read that selection back when inserting.
        auto *keeper = new RenamePageMenus::SelectionKeeper(combo->lineEdit());
        auto *button =
            new QPushButton(GetMUIStr(QStringLiteral("Resource"), QStringLiteral("Support")), this);
        button->setObjectName(QString::fromLatin1(name));
        button->setToolTip(LoadMUIStr(tip));
        auto *menu = new QMenu(button);
        menu->setObjectName(QString::fromLatin1(name) + QStringLiteral("Menu"));
        button->setMenu(menu);
        connect(menu, &QMenu::aboutToShow, this, [this, menu, combo, keeper, search] {
            // The radio buttons say the method, also before the page has taken a click.
            int method = m_page->method();
            // A checked radio button overrides the page's method. If none is checked, the page's
            // own method stays.
            for (int i = 0; i < m_methodButtons.size(); ++i) {
                if (m_methodButtons[i]->isChecked())
                    method = i;
            }
            menu->clear();
            const QList<RenamePageMenus::Item> items = search
                                                           ? RenamePageMenus::searchItems(method)
                                                           : RenamePageMenus::replaceItems(method);
            for (const RenamePageMenus::Item &item : items) {
                // Command 0 marks a separator.
                if (item.command == 0) {
                    menu->addSeparator();
                    continue;
                }
                QString label = GetMUIStr(QStringLiteral("Resource"), item.label);
                // Text after a tab appears in the menu's right-hand column, where Qt shows
                // shortcuts.
                if (!item.shown.isEmpty())
                    label += u'\t' + item.shown;
                QAction *action = menu->addAction(label);
                action->setData(item.command);
                connect(action, &QAction::triggered, this,
                        [combo, keeper, command = item.command, method] {
                            // Replaces the kept selection, or inserts at the kept caret when its
                            // length is 0, with the command's text.
                            RenamePageMenus::insert(combo->lineEdit(), keeper->start(),
                                                    keeper->length(),
                                                    RenamePageMenus::insertion(command, method));
                        });
            }
        });
        layout->addWidget(button, row, 2);
    };
    add(m_search, 0, "searchSupport", TipSupportSearch, true);
    add(m_replace, 1, "replaceSupport", TipSupportReplace, false);
}

QPushButton *RenamePageWidget::makeOptionButton()
{
    auto *button =
        new QPushButton(GetMUIStr(QStringLiteral("Resource"), QStringLiteral("&Option")), this);
    button->setObjectName(QStringLiteral("option"));
    button->setToolTip(LoadMUIStr(TipOption));
    QMenu *menu = RenamePageMenus::optionMenu(m_page, mainSettings(), this);
    button->setMenu(menu);
    // The page's own numbering controls follow what the dialog chose.
    if (auto *numbering = menu->findChild<QAction *>(QStringLiteral("numbering")))
        connect(numbering, &QAction::triggered, this, &RenamePageWidget::showTexts);
    return button;
}

QToolButton *RenamePageWidget::makeDestinationButton()
{
    auto *button = new QToolButton(this);
    button->setObjectName(QStringLiteral("destinations"));
    button->setArrowType(Qt::DownArrow);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolTip(
        GetMUIStr(QStringLiteral("Resource"), QStringLiteral("Recently Destination Folder")));
    auto *menu = new QMenu(button);
    menu->setObjectName(QStringLiteral("destinationMenu"));
    button->setMenu(menu);
    // Rebuilt on each opening, so it shows the section's current destination history.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        const QStringList history =
            PageExecution::loadDestinations(mainSettings(), m_page->GetSection());
        // Shows at most kDestinationItems entries, numbered &1 to &5 as mnemonics. Each entry
        // passes its folder to executeInto.
        for (qsizetype i = 0; i < history.size() && i < kDestinationItems; ++i) {
            const QString folder = history.at(i);
            QAction *action = menu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(folder));
            action->setData(folder);
            // Entries are disabled during a run, so no second run can start from this menu
            // meanwhile.
            action->setEnabled(!m_running);
            connect(action, &QAction::triggered, this, [this, folder] { executeInto(folder); });
        }
        // An empty history leaves one disabled placeholder, so something shows above the
        // separator.
        if (history.isEmpty()) {
            menu->addAction(GetMUIStr(QStringLiteral("Resource"),
                                      QStringLiteral("Recently Destination Folder")))
                ->setEnabled(false);
        }
        menu->addSeparator();
        QAction *structure = menu->addAction(
            GetMUIStr(QStringLiteral("Resource"), QStringLiteral("Copy &Folder Structure")));
        structure->setObjectName(QStringLiteral("copyFolderStructure"));
        structure->setCheckable(true);
        const CRenameBase::Settings &settings = m_page->settings();
        structure->setChecked(settings.copyFolderStructure);
        // The check always shows the stored setting. It can be changed only while subfolders are
        // on and folders are targets.
        structure->setEnabled(settings.enableSub && m_page->targetFolders());
        // A toggle stores the changed settings in the page and at once writes the switch to the
        // section's Destination group.
        connect(structure, &QAction::toggled, this, [this](bool on) {
            CRenameBase::Settings changed = m_page->settings();
            changed.copyFolderStructure = on;
            m_page->setSettings(changed);
            // Saved again with the page's settings when the window closes, which tells a failure.
            (void)mainSettings().WriteInt(m_page->GetSection() + QStringLiteral("Destination"),
                                          QStringLiteral("CopyFolderStructure"), on ? 1 : 0);
        });
    });
    return button;
}

void RenamePageWidget::executeInto(const QString &folder)
{
    // Nothing happens during a run or for an empty folder.
    if (m_running || folder.isEmpty())
        return;
    // m_destination makes execute skip the folder chooser. execute runs synchronously, so clearing
    // it afterwards limits the folder to this one run.
    m_destination = folder;
    execute();
    m_destination.clear();
}
