#pragma once

#include "engine/renamebase.h"
#include "search/typicaloperation.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

/// The target and rule options shared by `preview` and `rename`: what to list (a folder, or
/// paths as if dropped) and how new names are made.
struct TargetOptions
{
    enum class Targets { Files, Folders, Both };

    bool help = false;     ///< --help or -h where an option is expected: nothing else is parsed
    bool fileMode = false; ///< --files: paths as if dropped
    QString folder;        ///< folder mode: the folder (absolute, no trailing "/")
    QStringList paths;     ///< file mode: absolute paths

    int method = 0; ///< 0 wildcard, 1 regexp, 2 translate
    QString search = QStringLiteral("*");
    QString replace;
    bool caseSensitive = false;
    bool completeMatch = false;
    QString filter = QStringLiteral("*");
    bool recursive = false;
    int depth = 0;
    Targets targets = Targets::Files;
    bool showSystem = false;
    int start = 0;
    int step = 1;
    int numberType = CRenameBase::NumberDecimal;
    bool useUpdatedTime = true;
    int groupCommand = CRenameBase::GroupNone;
    int sortColumn = CRenameBase::kUnsorted; ///< a column, kShuffleColumn, or kUnsorted
    bool descending = false;
    std::optional<quint32> seed; ///< seeds shuffle keys and "*" digits
    QString scriptLanguage;      ///< "VBScript" or "JScript": the script step is on
    QString scriptFile;          ///< absolute; instead of "Script.<ext>"
    int scriptTimeLimit = 0;     ///< ms; 0: the setting's
    bool filterGiven = false;

    // Instead of --method/--search/--replace: a stored preset or a typical operation.
    QString preset;                  ///< --preset NAME (the first of that name in menu order)
    QString typical;                 ///< --typical G.K or an operation's exact name
    TypicalParameters typicalValues; ///< --digits ... --time-format, and --start

    // --page TagRename
    bool tagPage = false;
    QString tagFormat;                    ///< --tag-format
    int category = -1;                    ///< --category, else the format's first tag group
    std::optional<QString> definition;    ///< --definition: property mode
    std::optional<QString> tagDateFormat; ///< --tag-date-format
    std::optional<QString> conversion;    ///< --conversion, the stored form ("$/%/;/...")
    QString groupTag;                     ///< --group with a tag name
};

/// An option a command takes besides the target options.
struct CommandOption
{
    QString name;    ///< with the dashes, e.g. "--format"
    bool takesValue; ///< "--name VALUE" or "--name=VALUE"
};

/// Parses args into options. Options of the command itself (own) go to ownValues (value, or
/// "" for a switch). Returns false with a message in error on a usage error. A help switch
/// where an option is expected sets options.help and ends the parsing successfully.
bool parseTargetOptions(const QStringList &args, const QList<CommandOption> &own,
                        TargetOptions &options, QMap<QString, QString> &ownValues, QString &error);

/// The help text of the target options (for a command's --help).
QString targetOptionsHelp();

/// The help text of the replace language and the filter (for a command's --help).
QString renameLanguageHelp();

/// Creates the rule page for the options (synchronous, settings applied, rule set). Returns
/// nullptr with a message in error when the rule is invalid (a bad regular expression).
std::unique_ptr<CRenameBase> createRulePage(const TargetOptions &options, QString &error);

/// Prints the script load errors of page as "vexmoor-cli COMMAND: FILE:LINE:COLUMN: message";
/// returns whether there were any (the command then changes nothing and exits 1).
bool reportScriptLoadErrors(CRenameBase &page, const char *command);
/// The rule page of a command that takes only the script options (eval, functions): VBScript
/// unless a language or file is given. Null after printing why, with exitCode set.
std::unique_ptr<CRenameBase> createScriptPage(QStringList optionArgs, const char *command,
                                              const char *usage, int &exitCode);

/// Lists the targets on page (folder search or dropped paths) and computes every new name in
/// display order. Returns how many given paths (file mode) were not listed for a reason the
/// page names in problems() (a path that does not exist, or cannot be read).
int gatherTargets(CRenameBase &page, const TargetOptions &options, const char *command);

/// Reads the new names of --from-list FILE and sets them on page's rows as typed. False after
/// naming the problem ("vexmoor-cli COMMAND: ..."); nothing is set then.
bool applyNameListFile(CRenameBase &page, const QString &file, const char *command);
