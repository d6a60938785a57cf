/*
 * Holds the frame's command table, finds an entry by id with a linear scan and decides each
 * command's enabled state from a State snapshot. The table is a function-local static list built
 * on the first call, and entry() returns references into it. prompt and toolTip both load the
 * string whose number is the command's id; the prompt keeps only its first line.
 */
#include "framecommands.h"

#include "core/language.h"

namespace FrameCommand {

const QList<Entry> &table()
{
    // Built once on first use. It has one entry for each of the 22 Ids, in menu order.
    static const QList<Entry> entries = {
        {Exit, "exitAction", "E&xit", QKeySequence(Qt::ALT | Qt::Key_F4)},
        {Undo, "undoAction", "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z)},
        {DeleteFromList, "deleteFromList", "&Delete from List", QKeySequence(Qt::Key_Delete)},
        {SelectAll, "selectAll", "Select &All", QKeySequence(Qt::CTRL | Qt::Key_A)},
        {InvertSelection, "invertSelection", "&Invert Selection",
         QKeySequence(Qt::CTRL | Qt::Key_I)},
        {EditName, "editName", "Edit File/Folder &Name", QKeySequence(Qt::Key_F2)},
        {ToolBar, "toolBarAction", "&Tool Bar", {}},
        {StatusBar, "statusBarAction", "&Status Bar", {}},
        {SpecifyFile, "specifyFile", "Specify F&ile", {}},
        {SpecifyFolder, "specifyFolder", "Specify Fol&der", {}},
        {PageRename, "pageRename", "&Rename", {}},
        {PageTagRename, "pageTagRename", "Ta&gRename", {}},
        {PageAttribute, "pageAttribute", "&Attribute", {}},
        {PageNumberedObject, "pageNumberedObject", "&NumberedObject", {}},
        {Font, "fontAction", "F&ont...", {}},
        {RefreshTree, "refreshTree", "Re&fresh", QKeySequence(Qt::Key_F5)},
        {ResetLayout, "resetLayout", "Reset Window &Layout", {}},
        {Options, "optionsAction", "&Options...", {}},
        {Help, "helpAction", "&Help", {}},
        {OnlinePage, "onlinePage", "Vexmoor on the &Web", {}},
        {DonationPage, "donationPage", "&Donate", {}},
        {About, "aboutAction", "&About Vexmoor...", {}},
    };
    return entries;
}

const Entry &entry(Id id)
{
    for (const Entry &e : table()) {
        if (e.id == id)
            return e;
    }
    // Every enum value has an entry in the table, so the loop always returns before this line.
    Q_UNREACHABLE();
}

bool isEnabled(Id id, const State &state)
{
    // Undo and EditName apply only on pages 0 and 1 (Rename and TagRename).
    const bool renamePage = state.page == 0 || state.page == 1;
    switch (id) {
    case Undo:
        return renamePage && state.undoEnabled;
    case DeleteFromList:
        return !state.folderMode && state.hasSelection && !state.running;
    case EditName:
        return renamePage && state.hasCurrentItem && !state.running;
    case SpecifyFile:
        // Page 3 is NumberedObject, which takes no file.
        return state.page != 3 && !state.running;
    case SpecifyFolder:
        return !state.running;
    case PageRename:
    case PageTagRename:
    case PageAttribute:
    case PageNumberedObject:
        // The page ids are consecutive from 65, so id - PageRename is the page number. For
        // example, with pagesShown 2, PageRename (0) and PageTagRename (1) are enabled and
        // PageAttribute (2) is not.
        return id - PageRename < state.pagesShown && !state.running;
    default:
        return true;
    }
}

QString prompt(Id id)
{
    // section(u'\n', 0, 0) keeps the text before the first line break; a string with no break
    // comes back whole.
    return LoadMUIStr(id).section(u'\n', 0, 0);
}

QString toolTip(Id id)
{
    return LoadMUIStr(id);
}

} // namespace FrameCommand
