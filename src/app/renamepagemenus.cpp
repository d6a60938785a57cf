/*
 * Builds the helper menus of a rename page's search and replace boxes and the page's option menus,
 * and writes a chosen menu command into a line edit. searchItems and replaceItems list a method's
 * commands as Items (command id, label, text shown beside it). insertion maps a command id back to
 * the text to insert, whether the box is cleared first and which part is selected afterwards, and
 * insert applies that to a QLineEdit. SelectionKeeper records the edit's selection when it loses
 * focus, so the selection can still be read after a menu has taken the focus. optionMenu and
 * regExpOptionMenu refresh their check marks from the page each time they open.
 */
#include "renamepagemenus.h"

#include "numberingdialog.h"

#include "core/inifile.h"
#include "core/language.h"
#include "search/renamepage.h"

#include <QActionGroup>
#include <QEvent>
#include <QLineEdit>
#include <QMenu>

namespace RenamePageMenus {

namespace {

// Menu labels are looked up through GetMUIStr in its "Resource" section, with the English text as
// the key.
QString tr(const QString &text)
{
    return GetMUIStr(QStringLiteral("Resource"), text);
}

// Command ids that also index the tables: FirstRange to LastRange covers the 12 entries of
// kRanges, FirstMeta to LastMeta the 27 entries of kMetas, and the 13 regular-expression pieces
// take 32805 to 32817, between Without and Exactly. TextRename is an id passed to LoadMUIStr.
enum : int {
    Example = 32800,
    AnyCharacter = 32801,
    AnyString = 32802,
    Within = 32803,
    Without = 32804,
    Exactly = 32818,
    AtLeast = 32819,
    Between = 32820,
    Grouping = 32821,
    FirstRange = 32822,
    LastRange = 32833,
    ReplaceExample = 32840,
    FirstMeta = 32841,
    LastMeta = 32867,
    TextRename = 243,
};

// One character range: label is the menu text, text is what is shown and inserted.
struct Range
{
    const char16_t *label;
    const char16_t *text;
};

// The character ranges of the translation method, commands 32822 on.
const Range kRanges[] = {
    {u"Lowercase", u"a-z"},
    {u"Uppercase", u"A-Z"},
    {u"Fullwidth Lowercase", u"ａ-ｚ"},
    {u"Fullwidth Uppercase", u"Ａ-Ｚ"},
    {u"Hiragana", u"ぁ-ん"},
    {u"Katakana", u"ァ-ン"},
    {u"Number", u"0-9"},
    {u"Fullwidth Number", u"０-９"},
    {u"Number Kanji", u"〇一二三四五六七八九十"},
    {u"Number Old-Kanji", u"〇壱弐参四五六七八九拾"},
    {u"Number Romen Lowercase", u"０ⅰ-ⅹ"},
    {u"Number Romen Uppercase", u"０Ⅰ-Ⅹ"},
};

// Commands 32805 to 32817 of the regular-expression menu.
const std::pair<const char16_t *, const char16_t *> kRegExpPieces[] = {
    {u"a Numeric Character[0-9]", u"\\d"},
    {u"a Non-Numeric[^0-9]", u"\\D"},
    {u"an Alphanumeric Character[0-9a-zA-Z_]", u"\\w"},
    {u"a Non-Alphanumeric[^0-9a-zA-Z_]", u"\\W"},
    {u"a Space", u"\\s"},
    {u"a Non-Space", u"\\S"},
    {u"a Period", u"\\."},
    {u"Start of Line", u"^"},
    {u"End of Line", u"$"},
    {u"Alternative", u"|"},
    {u"Zero or One", u"?"},
    {u"Zero or More", u"*"},
    {u"One or More", u"+"},
};

// Commands 32841 to 32867 of the Replace menu, in command order.
const std::pair<const char16_t *, const char16_t *> kMetas[] = {
    {u"Current FileTitle", u"\\t"},
    {u"Current Extension", u"\\e"},
    {u"Folder Name", u"\\f"},
    {u"Parent Folder Name", u"\\F"},
    {u"1-Digit Number", u"?"},
    {u"2-Digit Number", u"??"},
    {u"3-Digit Number", u"???"},
    {u"4-Digit Number", u"????"},
    {u"FileDate(4-Digit Year+Month+Day)", u"\\Y\\m\\d"},
    {u"FileDate(2-Digit Year+Month+Day)", u"\\y\\m\\d"},
    {u"FileTime(24Hour+Min.+Sec.)", u"\\H\\M\\S"},
    {u"FileTime(AM/PM+Hour+Min.+Sec.)", u"\\p\\I\\M\\S"},
    {u"Current Name", u"\\0"},
    {u"Match with Group 1", u"\\1"},
    {u"Match with Group 2", u"\\2"},
    {u"Match with Group 3", u"\\3"},
    {u"Match with Group 4", u"\\4"},
    {u"Match with Group 5", u"\\5"},
    {u"Match with Group 6", u"\\6"},
    {u"Match with Group 7", u"\\7"},
    {u"Match with Group 8", u"\\8"},
    {u"Match with Group 9", u"\\9"},
    {u"Lower-Case Next One", u"\\l"},
    {u"Lower-Case Next Until \\E", u"\\L"},
    {u"Upper-Case Next One", u"\\u"},
    {u"Upper-Case Next Until \\E", u"\\U"},
    {u"Lapse Effect Of \\U, \\L, \\Q", u"\\E"},
};

// An Item of a command; shown is the text displayed beside the label and stays empty for the
// example entries.
Item item(int command, const char16_t *label, const QString &shown = QString())
{
    return {command, QString::fromUtf16(label), shown};
}

// A default-built Item, appended between groups of entries.
const Item kSeparator{};

// Appends all 12 ranges in command order: i runs from 0 to 32833 - 32822 = 11, so kRanges and the
// id span must stay the same length.
void appendRanges(QList<Item> &items)
{
    for (int i = 0; i <= LastRange - FirstRange; ++i) {
        items.append(item(FirstRange + i, kRanges[i].label, QString::fromUtf16(kRanges[i].text)));
        // After 32825 (Fullwidth Uppercase) and 32827 (Katakana), which splits the entries into
        // Latin letters, kana and numbers.
        if (FirstRange + i == 32825 || FirstRange + i == 32827)
            items.append(kSeparator);
    }
}

// The command must lie in FirstMeta to LastMeta; e.g. 32853 gives index 12, "\0".
QString metaText(int command)
{
    return QString::fromUtf16(kMetas[command - FirstMeta].second);
}

} // namespace

// The RegExp method gets the full pattern menu, CharTrans gets the character ranges, and every
// other method falls to the wildcard menu with only "?" and "*".
QList<Item> searchItems(int method)
{
    QList<Item> items;
    switch (method) {
    case CRenamePage::RegExp:
        items = {item(Example, u"Ex.: (.*)\\.(...)"),
                 kSeparator,
                 item(AnyCharacter, u"an Any Character", QStringLiteral(".")),
                 item(AnyString, u"Any String", QStringLiteral(".*")),
                 item(Within, u"Within A to Z", QStringLiteral("[A-Z]")),
                 item(Without, u"Without A to Z", QStringLiteral("[^A-Z]"))};
        // Ids run from 32805 to 32805 + 12 = 32817, the last id before Exactly.
        for (int i = 0; i < int(std::size(kRegExpPieces)); ++i)
            items.append(item(32805 + i, kRegExpPieces[i].first,
                              QString::fromUtf16(kRegExpPieces[i].second)));
        items.append(item(Exactly, u"Exactly m Times", QStringLiteral("{m}")));
        items.append(item(AtLeast, u"at Least m Times", QStringLiteral("{m,}")));
        items.append(
            item(Between, u"at Least m But Not More Than n Times", QStringLiteral("{m,n}")));
        items.append(item(Grouping, u"Grouping/Tag", QStringLiteral("()")));
        break;
    case CRenamePage::CharTrans:
        items = {item(Example, u"Ex.: a-zA-Z"), kSeparator};
        appendRanges(items);
        break;
    default:
        items = {item(Example, u"Ex.: *.???"), kSeparator,
                 item(AnyCharacter, u"Any Character", QStringLiteral("?")),
                 item(AnyString, u"Any String", QStringLiteral("*"))};
        break;
    }
    return items;
}

// CharTrans shares the range entries with the search menu; every other method gets the replacement
// metas.
QList<Item> replaceItems(int method)
{
    QList<Item> items;
    if (method == CRenamePage::CharTrans) {
        items = {item(ReplaceExample, u"Ex.: a-zA-Z"), kSeparator};
        appendRanges(items);
        return items;
    }
    items = {item(ReplaceExample, u"Ex.: ??_Rename\\2.\\1"), kSeparator};
    // Menu order: the current name first, then the other metas, the groups, the case rules.
    const int order[] = {32853, 32841, 32842, 32843, 32844, 32845, 32846, 32847, 32848,
                         32849, 32850, 32851, 32852, 32854, 32855, 32856, 32857, 32858,
                         32859, 32860, 32861, 32862, 32865, 32866, 32863, 32864, 32867};
    // The order lists each of the 27 meta ids once: 32853 (current name), 32841 to 32852, the
    // groups 32854 to 32862, then upper-case 32865 and 32866 before lower-case 32863 and 32864,
    // and 32867 last.
    for (const int command : order)
        items.append(item(command, kMetas[command - FirstMeta].first, metaText(command)));
    return items;
}

// Returns the text, the clear-first flag and the part to select after inserting; the wildcard
// method gets "?" and "*", all others the regular-expression forms.
Insertion insertion(int command, int method)
{
    const bool wildCard = method == CRenamePage::WildCard;
    switch (command) {
    // An example replaces the whole box (clearFirst), not just the selection.
    case Example:
        if (method == CRenamePage::RegExp)
            return {QStringLiteral("(.*)\\.(...)"), true};
        return {method == CRenamePage::CharTrans ? QStringLiteral("A-Za-z")
                                                 : QStringLiteral("*.???"),
                true};
    case AnyCharacter:
        return {wildCard ? QStringLiteral("?") : QStringLiteral(".")};
    case AnyString:
        return {wildCard ? QStringLiteral("*") : QStringLiteral(".*")};
    case Within:
        // Selects 3 characters from offset 1, the "A-Z" inside "[A-Z]", so typing replaces the
        // placeholder; Without starts at 2 to skip "[^".
        return {QStringLiteral("[A-Z]"), false, 1, 3};
    case Without:
        return {QStringLiteral("[^A-Z]"), false, 2, 3};
    case Exactly:
        // Offset 1 length 1 selects "m"; Between selects "m,n" with length 3.
        return {QStringLiteral("{m}"), false, 1, 1};
    case AtLeast:
        return {QStringLiteral("{m,}"), false, 1, 1};
    case Between:
        return {QStringLiteral("{m,n}"), false, 1, 3};
    case Grouping:
        return {QStringLiteral("()")};
    case ReplaceExample:
        if (method == CRenamePage::CharTrans)
            return {QStringLiteral("a-zA-Z"), true};
        return {QStringLiteral("??_") + LoadMUIStr(TextRename) + QStringLiteral("\\2.\\1"), true};
    default:
        break;
    }
    // Commands without a case of their own are found by id range in the three tables; any other id
    // gives a default Insertion.
    if (command >= 32805 && command < 32805 + int(std::size(kRegExpPieces)))
        return {QString::fromUtf16(kRegExpPieces[command - 32805].second)};
    if (command >= FirstRange && command <= LastRange)
        return {QString::fromUtf16(kRanges[command - FirstRange].text)};
    if (command >= FirstMeta && command <= LastMeta && command != 32840)
        return {metaText(command)};
    return {};
}

// Writes an insertion over the given span of the edit as one undo step, then selects its
// placeholder or puts the cursor after it.
void insert(QLineEdit *edit, int start, int length, const Insertion &insertion)
{
    // With nothing to write and no clearing, the edit keeps its text and focus.
    if (insertion.text.isEmpty() && !insertion.clearFirst)
        return;
    // The focus returns to the edit so typing goes on there once the menu has closed.
    edit->setFocus(Qt::OtherFocusReason);
    if (insertion.clearFirst) {
        edit->clear();
        start = 0;
        length = 0;
    }
    const int size = int(edit->text().size());
    // A start outside the text, e.g. -1, falls back to the current cursor with nothing selected.
    if (start < 0 || start > size) {
        start = edit->cursorPosition();
        length = 0;
    }
    // Keeps the span inside the text: with "abc", start 1 and length 5 become length 2.
    length = std::clamp(length, 0, size - start);
    edit->setSelection(start, length);
    // insert() replaces the selection and is one step of the edit's own undo.
    edit->insert(insertion.text);
    // E.g. "[A-Z]" inserted at 4 with selectFrom 1 and length 3 selects positions 5 to 7.
    if (insertion.selectFrom >= 0)
        edit->setSelection(start + insertion.selectFrom, insertion.selectLength);
    else
        edit->setCursorPosition(start + int(insertion.text.size()));
}

// Parented to the edit, so it is deleted with it.
SelectionKeeper::SelectionKeeper(QLineEdit *edit)
    : QObject(edit)
    , m_edit(edit)
{
    // An editable combo box takes the focus events and hands them to its edit directly.
    edit->installEventFilter(this);
    // The parent widget is watched too, since a combo box holding the edit may take the focus
    // events itself.
    if (QWidget *holder = edit->parentWidget())
        holder->installEventFilter(this);
}

// True when the edit or its parent widget has the focus.
bool SelectionKeeper::editHasFocus() const
{
    const QWidget *holder = m_edit->parentWidget();
    return m_edit->hasFocus() || (holder && holder->hasFocus());
}

// While the edit has the focus, or before any focus loss was recorded, the live selection start or
// cursor is read; otherwise the value saved at the last focus loss.
int SelectionKeeper::start() const
{
    if (editHasFocus() || m_start < 0)
        return m_edit->hasSelectedText() ? m_edit->selectionStart() : m_edit->cursorPosition();
    return m_start;
}

// Same choice as start(): live selection length while focused, else the saved one; 0 when nothing
// was selected.
int SelectionKeeper::length() const
{
    if (editHasFocus() || m_start < 0)
        return m_edit->hasSelectedText() ? int(m_edit->selectedText().size()) : 0;
    return m_length;
}

bool SelectionKeeper::eventFilter(QObject *watched, QEvent *event)
{
    // Seen before the edit's own handler clears the selection.
    if ((watched == m_edit || watched == m_edit->parentWidget()) &&
        event->type() == QEvent::FocusOut) {
        // No selection is saved as the cursor position with length 0.
        m_start = m_edit->hasSelectedText() ? m_edit->selectionStart() : m_edit->cursorPosition();
        m_length = m_edit->hasSelectedText() ? int(m_edit->selectedText().size()) : 0;
    }
    // The event is never swallowed; the edit still handles it.
    return QObject::eventFilter(watched, event);
}

// ini is captured by reference in the actions' handlers, so it must outlive parent, which is the
// connections' context.
QMenu *optionMenu(CRenamePage *page, CIniFile &ini, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("optionMenu"));
    QAction *numbering = menu->addAction(tr(QStringLiteral("&Numbering...")));
    numbering->setObjectName(QStringLiteral("numbering"));
    QObject::connect(numbering, &QAction::triggered, parent,
                     [page, &ini, parent] { NumberingDialog::edit(parent, *page, ini); });

    QMenu *timestamp = menu->addMenu(tr(QStringLiteral("&Timestamp")));
    // A QActionGroup is exclusive by default, so the two timestamp choices stay mutually
    // exclusive.
    auto *group = new QActionGroup(timestamp);
    QAction *updated = timestamp->addAction(tr(QStringLiteral("&Updated Date as Timestamp")));
    updated->setObjectName(QStringLiteral("updatedTimestamp"));
    QAction *created = timestamp->addAction(tr(QStringLiteral("&Creation Date as Timestamp")));
    created->setObjectName(QStringLiteral("creationTimestamp"));
    for (QAction *action : {updated, created}) {
        action->setCheckable(true);
        group->addAction(action);
        QObject::connect(action, &QAction::triggered, parent, [page, &ini, action, updated] {
            // Only the updated-date action picks updated time; the creation action picks creation
            // time.
            const bool useUpdated = action == updated;
            page->setUseUpdatedTime(useUpdated);
            // Saved again with the page's settings when the window closes, which tells a failure.
            (void)ini.WriteInt(page->GetSection(), QStringLiteral("UseUpdatedTime"),
                               useUpdated ? 1 : 0);
        });
    }

    QAction *hide =
        menu->addAction(tr(QStringLiteral("&Hide Protected Operating System File (Recommended)")));
    hide->setObjectName(QStringLiteral("hideSystemFile"));
    hide->setCheckable(true);
    QObject::connect(hide, &QAction::triggered, parent, [page, &ini](bool on) {
        page->setHideSystemFile(on);
        // Saved again with the page's settings when the window closes, which tells a failure.
        (void)ini.WriteInt(page->GetSection(), QStringLiteral("HideSystemFile"), on ? 1 : 0);
        // The list is reloaded so the changed visibility of system files shows at once.
        page->Reload(true);
    });
    // Check marks are set from the page's settings each time the menu opens, so changes made
    // elsewhere show too.
    QObject::connect(menu, &QMenu::aboutToShow, parent, [page, updated, created, hide] {
        const CRenameBase::Settings &settings = page->settings();
        updated->setChecked(settings.useUpdatedTime);
        created->setChecked(!settings.useUpdatedTime);
        hide->setChecked(settings.hideSystemFile);
    });
    return menu;
}

QMenu *regExpOptionMenu(CRenamePage *page, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("regExpOptionMenu"));
    QAction *complete = menu->addAction(tr(QStringLiteral("Only Completely &Matched")));
    complete->setObjectName(QStringLiteral("onlyCompleteMatch"));
    QAction *caseSensitive = menu->addAction(tr(QStringLiteral("&Case Sensitive")));
    caseSensitive->setObjectName(QStringLiteral("caseSensitive"));
    for (QAction *action : {complete, caseSensitive})
        action->setCheckable(true);
    // Checks are read from the page on every opening; the actions only toggle the page, which
    // keeps the state.
    QObject::connect(menu, &QMenu::aboutToShow, parent, [page, complete, caseSensitive] {
        complete->setChecked(page->viewOnlyCompleteMatch());
        caseSensitive->setChecked(page->caseSensitive());
    });
    QObject::connect(complete, &QAction::triggered, page,
                     &CRenamePage::ToggleViewOnlyCompleteMatch);
    QObject::connect(caseSensitive, &QAction::triggered, page, &CRenamePage::ToggleCaseSensitive);
    return menu;
}

} // namespace RenamePageMenus
