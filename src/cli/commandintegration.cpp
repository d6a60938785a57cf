/*
 * Implements the integration command, which reports, creates or removes Vexmoor's file-manager
 * entries and the Lexal registration. The action comes first; the apply callback collects the
 * items, scope and format while parseOptions walks the remaining arguments, and only then are they
 * checked against the action. A ShellIntegration built for the chosen scope does the file work,
 * and ClassRegistryLexal answers for Lexal. Install and remove stop at the first failure with exit
 * 1. A successful run ends by printing one status record of every item, so the output shows the
 * state after any change.
 */
#include "commands.h"
#include "optionsyntax.h"
#include "recordoutput.h"

#include "core/platform/shellintegration.h"
#include "script/classregistry.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdio>

namespace {

const char kIntegrationUsage[] =
    "Usage: vexmoor-cli [--home DIR] integration ACTION [ITEMS...] [--scope S] [--format K]\n"
    "\n"
    "Vexmoor's entries in file managers, as the Options dialog sets them.\n"
    "\n"
    "  integration status             which entries exist (all items)\n"
    "  integration install ITEMS      create the entries of the items\n"
    "  integration remove ITEMS       remove them (only files Vexmoor wrote)\n"
    "\n"
    "Items:\n"
    "  --folder-menu         the folder entry (applications/vexmoor-folder.desktop, a KDE\n"
    "                        service menu and a Nautilus script)\n"
    "  --send-to PAGE,...    Send To entries of Rename, TagRename and Attribute (Thunar's\n"
    "                        Send To folder, a KDE service menu and a Nautilus script each)\n"
    "  --lexal               the Lexal string-function library's registration\n"
    "  --scope S             user ($XDG_DATA_HOME, default) or system (/usr/local/share,\n"
    "                        root only)\n"
    "  --format K            table (default), tsv or json (folderMenu, sendTo.{Rename,\n"
    "                        TagRename, Attribute}, lexal)\n"
    "\n"
    "The entries start the program `vexmoor` found beside vexmoor-cli.\n"
    "Exit codes: 0 done; 1 an entry could not be written or removed (the reason names the\n"
    "path) or the Lexal library is not installed; 2 usage error, an unknown page, the\n"
    "system scope without root.\n";

// Prints the message and the usage to stderr and returns ExitUsage, so callers can return its
// result directly.
int usage(const QString &message)
{
    std::fprintf(stderr, "vexmoor-cli integration: %s\n%s", qPrintable(message), kIntegrationUsage);
    return ExitUsage;
}

// Reads the class registry; registering waits for the library to be built and installed.
class ClassRegistryLexal : public LexalRegistration
{
public:
    // Registered means the class registry can look up Lexal.Wrapper; nothing in this class writes
    // the registry.
    bool registered() const override
    {
        return ClassRegistry::lookUp(QStringLiteral("Lexal.Wrapper")).has_value();
    }
    // Every request to change the registration fails with ENOENT and names the library path beside
    // the running program.
    Result<void> setRegistered(bool) override
    {
        return Error{ENOENT, QStringLiteral("Lexal library not installed (%1/liblexal.so)")
                                 .arg(QCoreApplication::applicationDirPath())};
    }
};

// Builds the status record: folderMenu and lexal as booleans, and sendTo as a map from each page
// name in kPages to whether its entry is installed.
Record status(const ShellIntegration &shell, const LexalRegistration &lexal)
{
    QVariantMap sendTo;
    for (ShellIntegration::Page page : ShellIntegration::kPages)
        sendTo[ShellIntegration::pageName(page)] = shell.sendToInstalled(page);
    return {{QStringLiteral("folderMenu"), shell.folderMenuInstalled()},
            {QStringLiteral("sendTo"), sendTo},
            {QStringLiteral("lexal"), lexal.registered()}};
}

} // namespace

int runIntegration(const QStringList &args)
{
    if (args.isEmpty())
        return usage(QStringLiteral("an action is needed"));
    const QString action = args.first();
    if (action == u"--help" || action == u"-h" || action == u"help") {
        std::fputs(kIntegrationUsage, stdout);
        return ExitSuccess;
    }
    if (action != u"status" && action != u"install" && action != u"remove")
        return usage(QStringLiteral("unknown action '%1'").arg(action));
    bool folderMenu = false;
    bool lexal = false;
    QList<ShellIntegration::Page> pages;
    ShellIntegration::Scope scope = ShellIntegration::Scope::User;
    RecordFormat format = RecordFormat::Table;
    OptionSyntax syntax;
    syntax.words = OptionSyntax::Words::AnyDash;
    syntax.positionals = false;
    syntax.unknown = QStringLiteral("unknown argument '%1'");
    syntax.options = {{QStringLiteral("--folder-menu"), false},
                      {QStringLiteral("--lexal"), false},
                      {QStringLiteral("--send-to"), true},
                      {QStringLiteral("--scope"), true},
                      {QStringLiteral("--format"), true}};
    // Called by parseOptions for each option it meets; a returned Error ends parsing and becomes a
    // usage error through usage().
    const auto apply = [&](const QString &name, const QString &value) -> Result<bool> {
        if (name == u"--folder-menu") {
            folderMenu = true;
        } else if (name == u"--lexal") {
            lexal = true;
        } else if (name == u"--send-to") {
            // Repeated, the lists add up.
            for (const QString &pageName : value.split(u',')) {
                ShellIntegration::Page page;
                // One unknown name fails the whole option, even when earlier names in the same
                // list were accepted.
                if (!ShellIntegration::pageFromName(pageName, page))
                    return Error{0, QStringLiteral("--send-to takes Rename, TagRename or "
                                                   "Attribute, not '%1'")
                                        .arg(pageName)};
                // Duplicates are skipped, so --send-to Rename,Attribute --send-to Rename yields
                // two pages in that order.
                if (!pages.contains(page))
                    pages.append(page);
            }
        } else if (name == u"--scope") {
            if (value == u"user")
                scope = ShellIntegration::Scope::User;
            else if (value == u"system")
                scope = ShellIntegration::Scope::System;
            else
                return Error{0, QStringLiteral("--scope must be one of: user, system")};
        } else if (name == u"--format") {
            QString error;
            if (!parseRecordFormat(value, format, error))
                return Error{0, error};
        }
        return true;
    };
    if (const Result<ParsedOptions> parsed = parseOptions(args.mid(1), syntax, apply); !parsed)
        return usage(parsed.error().message);
    const bool anyItem = folderMenu || lexal || !pages.isEmpty();
    // Status takes no items and always reports all of them; install and remove need at least one.
    if (action == u"status" && anyItem)
        return usage(QStringLiteral("'status' shows every item"));
    if (action != u"status" && !anyItem)
        return usage(QStringLiteral("name the items: --folder-menu, --send-to, --lexal"));
    // The scope is only vetted for actions that change files, so status works with the system
    // scope without root.
    if (action != u"status") {
        if (const QString why = ShellIntegration::scopeProblem(scope); !why.isEmpty())
            return usage(why);
    }

    // startUp runs only after every argument check has passed.
    startUp();
    ShellIntegration shell(ShellIntegration::environment(scope));
    ClassRegistryLexal registration;
    if (action != u"status") {
        const bool install = action == u"install";
        // Checked before anything changes, so that a request is done whole or not at all.
        if (lexal && install != registration.registered()) {
            std::fprintf(stderr, "vexmoor-cli integration: %s\n",
                         qPrintable(registration.setRegistered(install).error().message));
            return ExitSomeFailed;
        }
        if (folderMenu) {
            // The folder menu is changed before the Send To pages, which follow in the order they
            // were named; a later failure returns with the earlier changes kept.
            const Result<void> ok = install ? shell.installFolderMenu() : shell.removeFolderMenu();
            if (!ok) {
                std::fprintf(stderr, "vexmoor-cli integration: folder menu: %s\n",
                             qPrintable(ok.error().message));
                return ExitSomeFailed;
            }
        }
        for (ShellIntegration::Page page : std::as_const(pages)) {
            const Result<void> ok = install ? shell.installSendTo(page) : shell.removeSendTo(page);
            if (!ok) {
                std::fprintf(stderr, "vexmoor-cli integration: Send To %s: %s\n",
                             qPrintable(ShellIntegration::pageName(page)),
                             qPrintable(ok.error().message));
                return ExitSomeFailed;
            }
        }
    }
    // The status is read after the changes, so it reflects what install or remove left behind.
    printRecords({status(shell, registration)}, format, true);
    return ExitSuccess;
}
