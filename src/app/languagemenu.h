#pragma once

#include <QMenu>

#include <functional>

/// Help > Language: one radio item per language file ("Name<TAB>ShortName"), rebuilt each
/// time it opens; the language in use is marked (the first item when none matches). Choosing
/// one stores its short name as `Language` and tells that it applies at the next start.
class LanguageMenu : public QMenu
{
    Q_OBJECT

public:
    explicit LanguageMenu(QWidget *parent = nullptr);

    /// Fills the menu from the language files found now.
    void rebuild();
    /// Shows a message (string 167 after a choice); a message box unless replaced.
    void setInform(std::function<void(const QString &)> inform) { m_inform = std::move(inform); }

private:
    void choose(const QString &shortName);

    std::function<void(const QString &)> m_inform;
};
