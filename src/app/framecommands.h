#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

/// The main frame's commands: their numbers (which are also the numbers of their prompts in
/// the string table), menu texts, keys and the rule that enables each.
namespace FrameCommand {

enum Id : int {
    PageRename = 65,
    PageTagRename = 66,
    PageAttribute = 67,
    PageNumberedObject = 68,
    EditName = 32545,
    Font = 32778,
    OnlinePage = 32914,
    SpecifyFolder = 32952,
    SpecifyFile = 32953,
    InvertSelection = 32954,
    ResetLayout = 32961,
    Options = 32984,
    RefreshTree = 32985,
    DonationPage = 32999,
    DeleteFromList = 57632,
    SelectAll = 57642,
    Undo = 57643,
    About = 57664,
    Exit = 57665,
    Help = 57670,
    ToolBar = 59392,
    StatusBar = 59393,
};

/// The status bar's text while no prompt shows.
constexpr int kIdleText = 57345;

struct Entry
{
    Id id;
    const char *objectName; ///< the QAction's object name
    const char *menuText;   ///< English, translated through section "Resource"
    QKeySequence key;       ///< empty: none
};

/// Every command of the frame, in menu order.
const QList<Entry> &table();
/// The entry of id (every Id has one).
const Entry &entry(Id id);

/// What the enable rules look at.
struct State
{
    int page = 0;           ///< 0 Rename, 1 TagRename, 2 Attribute, 3 NumberedObject
    bool folderMode = true; ///< false: the targets are dropped ("Specify File")
    bool hasSelection = false;
    bool hasCurrentItem = false; ///< an item of the current list has the focus
    bool undoEnabled = false;    ///< the current page's Undo button is enabled
    bool running = false;        ///< a run or an undo is going on
    int pagesShown = 1;          ///< pages 0..pagesShown-1 have a window
};

/// Whether command id may be chosen in state.
bool isEnabled(Id id, const State &state);

/// The status-bar prompt of a command: its translated string up to the first line break.
QString prompt(Id id);
/// The tool tip of a command's tool button: its whole translated string.
QString toolTip(Id id);

} // namespace FrameCommand
