// The Rename page's Support and Option buttons.

#include "renamepagewidget.h"

#include "renamepagemenus.h"

#include "core/application.h"
#include "core/language.h"
#include "search/renamepage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

namespace {

enum : int {
    TipSupportSearch = 172,
    TipSupportReplace = 173,
    TipOption = 174,
};

} // namespace

void RenamePageWidget::addSupportButtons(QGridLayout *layout)
{
    const auto add = [this, layout](QComboBox *combo, int row, const char *name, int tip,
                                    bool search) {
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
            for (int i = 0; i < m_methodButtons.size(); ++i) {
                if (m_methodButtons[i]->isChecked())
                    method = i;
            }
            menu->clear();
            const QList<RenamePageMenus::Item> items = search
                                                           ? RenamePageMenus::searchItems(method)
                                                           : RenamePageMenus::replaceItems(method);
            for (const RenamePageMenus::Item &item : items) {
                if (item.command == 0) {
                    menu->addSeparator();
                    continue;
                }
                QString label = GetMUIStr(QStringLiteral("Resource"), item.label);
                if (!item.shown.isEmpty())
                    label += u'\t' + item.shown;
                QAction *action = menu->addAction(label);
                action->setData(item.command);
                connect(action, &QAction::triggered, this,
                        [combo, keeper, command = item.command, method] {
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
