/*
 * Builds shell command lines for the CLI that reproduce what the Rename page shows. ruleArguments
 * turns the page's rule, numbering, grouping, sort and script settings into options, or returns a
 * Reason id when the page's state has no CLI form. targetArguments then appends the dropped paths
 * or the current folder, so targets always come last. join adds the program name, an optional
 * --home and the subcommand, and quotes every argument with shellQuote. rename refuses a row
 * selection first and adds the mode and destination options between the rule options and the
 * targets.
 */
#include "equivalentcommand.h"

#include "renamepage.h"

#include "engine/execution.h"
#include "engine/typednewname.h"

#include <QStringList>

#include <algorithm>
#include <iterator>

namespace EquivalentCommand {

namespace {

// ASCII letters, digits and the listed punctuation are the characters an argument may consist of
// to be written without any quotes.
bool isBare(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
           QStringView(u"_@%+=:,./-").contains(c);
}

bool isEscapedByte(QChar c)
{
    // Code points in this range are written by shellQuote as the byte their value minus 0xdc00
    // gives, so 0xdce9 becomes \xe9.
    return c.unicode() >= 0xdc80 && c.unicode() <= 0xdcff;
}

bool isControl(QChar c)
{
    // C0 control characters and DEL force the $'...' form, where each is written as a \xNN escape.
    return c.unicode() < 0x20 || c.unicode() == 0x7f;
}

QString hexByte(uint byte)
{
    // Always two lowercase hex digits, zero-padded: byte 10 gives \x0a.
    return QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
}

// Names written for numeric settings: the setting's value is the index into its table, and each
// reader range-checks the value before indexing.
const char *kMethods[] = {"wildcard", "regexp", "translate"};
const char *kNumberTypes[] = {"decimal", "hex", "alpha"};
const char *kGroups[] = {"none", "folder", "date", "type", "extension"};
const char *kSortKeys[] = {"name", "new", "folder", "size", "type", "updated", "created"};
const char *kModes[] = {"rename", "move", "copy", "trash", "shortcut", "hardlink"};

/// The arguments both commands share, up to the targets; a reason when there are none.
int ruleArguments(const CRenamePage &page, const Context &context, QStringList &args)
{
    const bool fileMode = page.targetMode() == CRenameBase::TargetMode::File;
    // The checks run before anything is appended, so a refusal leaves args untouched; their order
    // decides which reason is reported when several apply, e.g. typed names win over a shuffle
    // sort.
    if (hasTypedNewNames(page))
        return ReasonTypedNames;
    if (fileMode && context.droppedRowsDeleted)
        return ReasonDeletedRows;
    if (page.sortColumn() == CRenameBase::kShuffleColumn)
        return ReasonShuffle;
    if (!page.targetFiles() && !page.targetFolders())
        return ReasonNoTargetKind;
    const CRenameBase::Settings &s = page.settings();
    const int group = s.showInGroup;
    // A group outside kGroups cannot be named, so the whole line is refused rather than the option
    // dropped.
    if (group < 0 || group >= int(std::size(kGroups)))
        return ReasonGroupKind;

    const int method = page.method();
    // Wildcard writes no option; methods above it up to CharTrans write their table name.
    if (method > CRenamePage::WildCard && method <= CRenamePage::CharTrans)
        args << QStringLiteral("--method") << QString::fromLatin1(kMethods[method]);
    // Only a search of exactly "*" is omitted; any other text, empty included, is passed.
    if (page.searchText() != u"*")
        args << QStringLiteral("--search") << page.searchText();
    if (!page.replaceText().isEmpty())
        args << QStringLiteral("--replace") << page.replaceText();
    if (method == CRenamePage::RegExp && page.caseSensitive())
        args << QStringLiteral("--case-sensitive");
    if (method == CRenamePage::RegExp && page.viewOnlyCompleteMatch())
        args << QStringLiteral("--complete-match");
    const QString filter = page.filterText().trimmed();
    // The filter counts only outside file mode; a blank or "*" filter after trimming is dropped,
    // but a kept filter is passed untrimmed.
    if (!fileMode && !filter.isEmpty() && filter != u"*")
        args << QStringLiteral("--filter") << page.filterText();
    if (s.enableSub) {
        args << QStringLiteral("--recursive");
        // A depth of 0 or less writes --recursive alone.
        if (s.recursiveDepth > 0)
            args << QStringLiteral("--depth") << QString::number(s.recursiveDepth);
    }
    // Folders alone give "folders", folders and files give "both"; files alone write nothing.
    if (page.targetFolders())
        args << QStringLiteral("--targets")
             << (page.targetFiles() ? QStringLiteral("both") : QStringLiteral("folders"));
    if (!s.hideSystemFile)
        args << QStringLiteral("--show-system");
    if (s.numberingBase != 0)
        args << QStringLiteral("--start") << QString::number(s.numberingBase);
    if (s.numberingStep != 1)
        args << QStringLiteral("--step") << QString::number(s.numberingStep);
    if (s.numberType > CRenameBase::NumberDecimal && s.numberType < int(std::size(kNumberTypes)))
        args << QStringLiteral("--number-type") << QString::fromLatin1(kNumberTypes[s.numberType]);
    if (!s.useUpdatedTime)
        args << QStringLiteral("--timestamp") << QStringLiteral("created");
    if (group > 0)
        args << QStringLiteral("--group") << QString::fromLatin1(kGroups[group]);
    const int sort = page.sortColumn();
    // A sort column outside the table writes neither --sort nor --descending.
    if (sort >= 0 && sort < int(std::size(kSortKeys))) {
        args << QStringLiteral("--sort") << QString::fromLatin1(kSortKeys[sort]);
        if (!page.sortAscending())
            args << QStringLiteral("--descending");
    }
    if (s.useScript) {
        // Only "JScript" in any case maps to jscript; every other language, empty included,
        // becomes vbscript.
        const bool javaScript = s.scriptLanguage.compare(u"JScript", Qt::CaseInsensitive) == 0;
        args << QStringLiteral("--script-language")
             << (javaScript ? QStringLiteral("jscript") : QStringLiteral("vbscript"));
        if (!page.scriptFile().isEmpty())
            args << QStringLiteral("--script") << page.scriptFile();
        // The CLI's evaluations have the shipped time unless told otherwise.
        if (s.scriptTimeLimit != CRenameBase::Settings().scriptTimeLimit && s.scriptTimeLimit > 0)
            args << QStringLiteral("--script-time-limit") << QString::number(s.scriptTimeLimit);
    }
    // 0 means no reason; the Reason ids are nonzero, so callers test the result as a bool.
    return 0;
}

void targetArguments(const CRenamePage &page, const Context &context, QStringList &args)
{
    if (page.targetMode() == CRenameBase::TargetMode::File)
        args << QStringLiteral("--files") << context.droppedPaths;
    else
        args << page.currentFolder();
}

Line join(const Context &context, const QString &command, const QStringList &args)
{
    // The program name and subcommand are literals and go unquoted; every other word passes
    // through shellQuote.
    QStringList words{QStringLiteral("vexmoor-cli")};
    if (!context.home.isEmpty())
        words << QStringLiteral("--home") << shellQuote(context.home);
    words << command;
    for (const QString &arg : args)
        words << shellQuote(arg);
    return Line{words.join(u' '), 0};
}

} // namespace

QString shellQuote(const QString &argument)
{
    // An empty argument is never bare; it falls through to the single-quote form and becomes ''.
    if (!argument.isEmpty() && std::all_of(argument.begin(), argument.end(), isBare))
        return argument;
    const bool plain = std::none_of(argument.begin(), argument.end(),
                                    [](QChar c) { return isEscapedByte(c) || isControl(c); });
    if (plain) {
        QString quoted = QStringLiteral("'");
        for (const QChar c : argument)
            quoted += c == u'\'' ? QStringLiteral("'\\''") : QString(c);
        return quoted + u'\'';
    }
    // Backslash and single quote are backslash-escaped here, while every other printable character
    // is copied unchanged.
    QString quoted = QStringLiteral("$'");
    for (const QChar c : argument) {
        if (isEscapedByte(c))
            quoted += hexByte(c.unicode() - 0xdc00);
        else if (isControl(c))
            quoted += hexByte(c.unicode());
        else if (c == u'\\' || c == u'\'')
            quoted += QStringLiteral("\\") + c;
        else
            quoted += c;
    }
    return quoted + u'\'';
}

Line preview(const CRenamePage &page, const Context &context)
{
    QStringList args;
    // A nonzero reason discards the partial args and returns an empty text.
    if (const int reason = ruleArguments(page, context, args))
        return Line{QString(), reason};
    targetArguments(page, context, args);
    return join(context, QStringLiteral("preview"), args);
}

Line rename(const CRenamePage &page, const Context &context)
{
    // A run limited to selected rows has no CLI form; this is checked before the shared rule
    // checks.
    if (context.selectedRows > 0)
        return Line{QString(), ReasonSelectedRows};
    QStringList args;
    if (const int reason = ruleArguments(page, context, args))
        return Line{QString(), reason};
    const CRenameBase::Settings &s = page.settings();
    const auto mode = OperationMode(s.modeExec);
    // Mode 0 writes no option; the raw value still reaches isDestinationMode below.
    if (s.modeExec > 0 && s.modeExec < int(std::size(kModes)))
        args << QStringLiteral("--mode") << QString::fromLatin1(kModes[s.modeExec]);
    if (isDestinationMode(mode)) {
        // A mode that needs a destination is refused without one rather than written without
        // --dest.
        if (context.destination.isEmpty())
            return Line{QString(), ReasonNoDestination};
        args << QStringLiteral("--dest") << context.destination;
        // The CLI recreates the folders only where both kinds are listed.
        if (s.enableSub && s.copyFolderStructure && page.targetFiles() && page.targetFolders())
            args << QStringLiteral("--subfolders");
    }
    targetArguments(page, context, args);
    return join(context, QStringLiteral("rename"), args);
}

} // namespace EquivalentCommand
