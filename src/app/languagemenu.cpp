#include "languagemenu.h"

#include "core/application.h"
#include "core/language.h"

#include <QActionGroup>
#include <QMessageBox>

namespace {

constexpr int kTextApplyAtNextStart = 167;

} // namespace

LanguageMenu::LanguageMenu(QWidget *parent)
    : QMenu(GetMUIStr(QStringLiteral("Resource"), QStringLiteral("&Language")), parent)
{
    setObjectName(QStringLiteral("languageMenu"));
    connect(this, &QMenu::aboutToShow, this, &LanguageMenu::rebuild);
    rebuild(); // so that the menu has items to open at all
}

void LanguageMenu::rebuild()
{
    clear();
    auto *exclusive = new QActionGroup(this);
    // The language in use, not the one chosen for the next start.
    const QString current = Language::current().shortName();
    QAction *marked = nullptr;
    for (const Language::Info &info : Language::available()) {
        QAction *action = addAction(info.name + u'\t' + info.shortName);
        action->setObjectName(QStringLiteral("language_") + info.shortName);
        action->setCheckable(true);
        action->setData(info.shortName);
        exclusive->addAction(action);
        if (!marked && info.shortName.compare(current, Qt::CaseInsensitive) == 0)
            marked = action;
        const QString shortName = info.shortName;
        connect(action, &QAction::triggered, this, [this, shortName] { choose(shortName); });
    }
    if (!marked && !actions().isEmpty())
        marked = actions().first();
    if (marked)
        marked->setChecked(true);
}

void LanguageMenu::choose(const QString &shortName)
{
    // A settings file that cannot be written keeps the old language: nothing else is lost.
    (void)mainSettings().WriteString(programSection(), SettingsKey::kLanguage, shortName);
    const QString text = LoadMUIStr(kTextApplyAtNextStart);
    if (m_inform)
        m_inform(text);
    else
        QMessageBox::information(parentWidget(), QStringLiteral("Vexmoor"), text);
}
