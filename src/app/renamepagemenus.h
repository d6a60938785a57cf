#pragma once

#include <QList>
#include <QObject>
#include <QString>

class CIniFile;
class CRenamePage;
class QLineEdit;
class QMenu;
class QWidget;

/// The Rename page's drop-down menus: the Support menus that insert pattern pieces into the
/// Search and Replace texts, the regular-expression options and the page's Option menu.
namespace RenamePageMenus {

/// What a Support command puts into a text.
struct Insertion
{
    QString text;
    bool clearFirst = false; // the example replaces the whole text
    int selectFrom = -1;     // the part of text selected afterwards (-1: none, caret after it)
    int selectLength = 0;
};

/// One item of a Support menu: its command, label and the text shown at its right.
struct Item
{
    int command = 0; // 0: a separator
    QString label;
    QString shown;
};

/// The Search Support menu's items for a method (WildCard, RegExp, CharTrans).
QList<Item> searchItems(int method);
/// The Replace Support menu's items for a method.
QList<Item> replaceItems(int method);
/// What a command of a Support menu inserts under a method; an empty text and no clearing
/// for commands that insert nothing.
Insertion insertion(int command, int method);

/// Puts insertion into edit in place of the selection from start with length, gives the edit
/// the focus and leaves the caret after the text (or the part to fill in selected).
void insert(QLineEdit *edit, int start, int length, const Insertion &insertion);

/// Keeps the selection an edit had when it lost the focus (a click on a button clears it),
/// so that a Support command replaces what the user selected.
class SelectionKeeper : public QObject
{
public:
    explicit SelectionKeeper(QLineEdit *edit);
    /// The selection last seen in the edit: its start and length (0: the caret position).
    int start() const;
    int length() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool editHasFocus() const;

    QLineEdit *m_edit;
    int m_start = -1;
    int m_length = 0;
};

/// The page's Option menu: Numbering (the dialog), the timestamp choice and the switch that
/// hides protected system files; each stored at once.
QMenu *optionMenu(CRenamePage *page, CIniFile &ini, QWidget *parent);
/// The regular-expression options: complete matches only and case sensitivity.
QMenu *regExpOptionMenu(CRenamePage *page, QWidget *parent);

} // namespace RenamePageMenus
