/*
 * Keeps the English interface texts in a compile-time array of number and text pairs and looks
 * them up by binary search. The array must stay sorted by number, which a static_assert checks at
 * build time. text and contains both rely on that order, and ids returns the numbers in it. Texts
 * are UTF-16 literals with static lifetime, so rows hold bare pointers and no text is copied until
 * text builds a QString.
 */
#include "stringtable.h"

#include <algorithm>
#include <iterator>

namespace StringTable {

namespace {

// One row of the table: a resource number and a null-terminated UTF-16 literal, which may span
// several lines joined by LF.
struct Entry
{
    // The lookup key; kTable orders its rows by it.
    int id;
    // Points into a string literal, so it lives for the whole program; contains builds a probe row
    // whose pointer here is null and never read.
    const char16_t *text;
};

// The English texts of the string resources, sorted by number. Rows may be added; a number
// keeps its text for ever, because language files and callers refer to it.
constexpr Entry kTable[] = {
    {64, u"Vexmoor\n\nVexmoor\n\n\nVexmoorEx.Document\nVexmoor Document"},
    {65, u"Rename files and folders by search and replace.\nRename"},
    {66, u"Rename file, using tag information.\nTagRename"},
    {67, u"Modify attributes and timestamps of files and folders.\nAttribute"},
    {68, u"Create numbered files and folders.\nNumberedObject"},
    {102, u"%m/%d/%Y %H:%M:%S"},
    {103, u"Rename Completed Successfully!"},
    {104, u"This file is used to UNDO, and Error recovery."},
    {106, u"Vexmoor"},
    {107, u"Destination Name is in Collision!\n  Folder: %s\n  SourceName:  %s\n  DestinationName: "
          u"%s\n\nSelect Disposal and Press Continue."},
    {108,
     u"Failured to Rename!\n  Folder: %s\n  SourceName: %s\n  DestinationName: %s\n\nContinue?"},
    {109, u"Undo this operation?\nDate: %s\nFolder: %s\nSearch for: %s\nReplace with: %s"},
    {110, u"%s\nIllegal Log\nLast operation was probably abnormal terminated."},
    {111, u"Undo Completed."},
    {112, u"Select Target Folder"},
    {117, u"Skip This File and Continue"},
    {118, u"Skip All Error File and Continue"},
    {120, u"Abort Operation with Current Condition"},
    {122, u"Selection of Source File"},
    {123, u"Wildcard(*, ?) is Available"},
    {124, u"Wildcard(*, ?)-Matched Substrings Equals to \\1-\\9"},
    {126, u"Rename the files in the preview list"},
    {127, u"Undo last renaming operation"},
    {129, u"Rename Selected Files Only If Any, All Files If No Selection."},
    {130, u"Recursive Under Subfolders"},
    {133, u"Failured to File Copy!\n%s"},
    {136, u"Renaming..."},
    {137, u"Modifing Attributes..."},
    {139, u"Undo Renaming..."},
    {140, u"Current Name"},
    {141, u"New Name"},
    {148, u"Creating Objects..."},
    {151, u"Search by Wildcard"},
    {152, u"Search by Regular-Expression"},
    {153, u"Regular-Expression is Available"},
    {154, u"Bracket-RegExp-Matched Substrings Equals to \\1-\\9"},
    {155, u"Name"},
    {156, u"Size"},
    {157, u"Search Method"},
    {158, u"Search"},
    {159, u"Replace"},
    {160, u"Preset Name"},
    {162, u"Replace All Chars in Search List\nwith Equivalent Char in Replace List"},
    {164, u"<Q>How to Search and Replace"},
    {165, u"Select Target Folder"},
    {166, u"No Target File"},
    {167, u"Changing the language is applied at the next starts."},
    {168, u"Input Name"},
    {169, u"Input Size"},
    {170, u"Input Amount"},
    {171, u"Recall Already Defined SearchFor/ReplaceWith"},
    {172, u"Support to Search"},
    {173, u"Support to Replace"},
    {174, u"Options Concerning Rename"},
    {176, u"Select Preset"},
    {179, u"Type"},
    {180, u"Date Updated"},
    {181, u"Date Created"},
    {182, u"Date Accessed"},
    {183, u"Attribute"},
    {184, u"Modify Selected File/Folder Only"},
    {185, u"Meta-expressions are intactly treated as syntax of script. To deal as a string, put in "
          u"double-quotations(Ex.\"\\0\")."},
    {186, u"Displayed: %5d Objects"},
    {187, u"Selected: %5d Objects"},
    {188, u"Options Concerning Regular-Expression"},
    {189, u"Search is complete. There are no results to display."},
    {190, u"Search is complete. There are no results to display."},
    {192, u"Select Rename Function"},
    {193, u"Input Search for"},
    {194, u"Input Replace with"},
    {203, u"Folder List"},
    {204, u"Folder"},
    {213, u"Depth of the Subfolder to Search"},
    {216, u"Can define plural filter(wildcard), Separating by semicolon(;)"},
    {219, u"Select Source File for Copy"},
    {220, u"Select Source Folder for Copy"},
    {221, u"The following character cannot be used for a file name:\n\\/:*?\\\"<>|"},
    {222, u"Retry Operation"},
    {223, u"&Modify"},
    {225, u"Order Favorites"},
    {226, u"Skip"},
    {227, u"Process Selected File/Folder Only"},
    {228, u"Process All File/Folder"},
    {229, u"Select Destination Folder"},
    {236, u"Script"},
    {240, u"Target"},
    {241, u"Filter"},
    {242, u"Format"},
    {243, u"Rename"},
    {244, u"TagRename"},
    {245, u"Attribute"},
    {246, u"NumberedObject"},
    {250, u"Drop Files or Folders Here from the File Manager"},
    {255, u"No modification of attributes and timestamp"},
    {256, u"Format of New Name"},
    {257, u"List of Supported Tag-Informatoin"},
    {261, u"Specify Folder"},
    {262, u"Specify File"},
    {263, u"In Folder"},
    {264, u"Searching..."},
    {266, u"Adding to List..."},
    {268, u"Although the objects were dropped, none were added to a list.\nCheck the \"Target\" "
          u"and retry dropping."},
    {273, u"Favorites"},
    {282, u"Rename"},
    {283, u"Move&Rename to Another Folder"},
    {284, u"Copy&Rename to Another Folder"},
    {285, u"Move to Recycle Bin"},
    {286, u"Create Shortcut&Rename to Another Folder"},
    {287, u"Create HardLink&Rename to Another Folder"},
    {295, u"Operation to Perform"},
    {297, u"Min:"},
    {298, u"Start:"},
    {299, u"Searching %s"},
    {300, u"Search completed"},
    {301, u"New Preset"},
    {302, u"List of Supported Function"},
    {303, u"Edit property definition"},
    {311, u"Insert Number or String"},
    {312, u"Remove Number or String"},
    {313, u"Translate Letters"},
    {314, u"Replace String"},
    {315, u"Organize Number Value"},
    {316, u"Modify Extension"},
    {501, u"Folder\\shell\\Vexmoor"},
    {900, u"Enter the file size correctly"},
    {901, u"Enter the file size as a positive number"},
    {902, u"The units available for the file size are (K/M/G)"},
    {903, u"A name cannot hold \"/\""},
    {904, u"The numbers of the objects must lie from -2147483648 to 2147483647"},
    {905, u"A folder cannot be copied into itself or into a folder inside it"},
    {906, u"The source does not exist or is not of the chosen kind"},
    {907, u"The amount must lie from 1 to 10000000"},
    {908, u"A name can hold at most 255 characters"},
    {960, u"Another Vexmoor is running this operation (%s).\nTry again when it has ended."},
    {961, u"Undo incomplete: %s of %s records not restored."},
    {962, u"The undo log keeps them; undo again once the cause is removed."},
    {963, u"%s restored, %s no longer there, %s not restored:"},
    {965, u"%s objects left out (point here for why)"},
    {970, u"No command line: new names typed in the list are not made by a rule."},
    {971, u"No command line: rows were deleted from the list."},
    {972, u"No command line: a shuffled order comes from random keys."},
    {973, u"No command line: a run takes only the selected rows."},
    {974, u"No command line: neither files nor folders are targets."},
    {975, u"No command line: the destination is chosen when the run starts."},
    {976, u"No command line: the rows are grouped by a kind the command line does not know."},
    {990, u"The help is not installed: %s is missing."},
    {991, u"No program was found to open %s."},
    {32545, u"Edit the new name of the focused file or folder\nEdit Name"},
    {32778, u"Change the font of the function panel\nFont"},
    {32914, u"Open the Vexmoor web page\nWeb Page"},
    {32952, u"Rename the files and folders in the folder chosen in the folder list\nSpecify "
            u"Folder"},
    {32953, u"Rename the files and folders dropped on the list\nSpecify File"},
    {32954, u"Reverse the selection of the list\nInvert Selection"},
    {32961, u"Put every bar back where it was when the window was created\nReset Window Layout"},
    {32984, u"Change the options of Vexmoor\nOptions"},
    {32985, u"Read the folder list again\nRefresh"},
    {32999, u"Open the donation web page\nDonation"},
    {57345, u"Ready"},
    {57632, u"Remove the selected items from the list\nDelete from List"},
    {57642, u"Select every item of the list\nSelect All"},
    {57643, u"Undo the last renaming operation\nUndo"},
    {57664, u"Display program information, version number and copyright\nAbout"},
    {57665, u"Quit the application\nExit"},
    {57670, u"Display the help\nHelp"},
    {59392, u"Show or hide the tool bars\nToggle Tool Bar"},
    {59393, u"Show or hide the status bar\nToggle Status Bar"},
};

// is_sorted with a strict < accepts rows with equal numbers next to each other, and text then
// returns the first of them. A row out of order stops the build instead of making lookups miss at
// run time.
static_assert(std::is_sorted(std::begin(kTable), std::end(kTable),
                             [](const Entry &a, const Entry &b) { return a.id < b.id; }),
              "the string table must stay sorted by number");

} // namespace

QString text(int id)
{
    // lower_bound gives the first row whose number is not less than id. Example: 105 lands on row
    // 106, the numbers differ and the result is empty; 106 lands on its own row.
    const auto it = std::lower_bound(std::begin(kTable), std::end(kTable), id,
                                     [](const Entry &e, int value) { return e.id < value; });
    // Past the end or a different number means no row, returned as an empty QString.
    if (it == std::end(kTable) || it->id != id)
        return {};
    // fromUtf16 reads up to the terminating null and copies the text into the new string.
    return QString::fromUtf16(it->text);
}

bool contains(int id)
{
    // Only the ids are compared, so the probe row's null text never matters.
    return std::binary_search(std::begin(kTable), std::end(kTable), Entry{id, nullptr},
                              [](const Entry &a, const Entry &b) { return a.id < b.id; });
}

QList<int> ids()
{
    // The table order carries over, so the list is ascending; equal numbers would appear once per
    // row.
    QList<int> all;
    for (const Entry &e : kTable)
        all.append(e.id);
    return all;
}

} // namespace StringTable
