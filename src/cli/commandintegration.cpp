#include "commands.h"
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

int usage(const QString &message)
{
    std::fprintf(stderr, "vexmoor-cli integration: %s\n%s", qPrintable(message), kIntegrationUsage);
    return ExitUsage;
}

// Reads the class registry; registering waits for the library to be built and installed.
class ClassRegistryLexal : public LexalRegistration
{
public:
    bool registered() const override
    {
        return ClassRegistry::lookUp(QStringLiteral("Lexal.Wrapper")).has_value();
    }
    Result<void> setRegistered(bool) override
    {
        return Error{ENOENT, QStringLiteral("Lexal library not installed (%1/liblexal.so)")
                                 .arg(QCoreApplication::applicationDirPath())};
    }
};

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
    QString error;
    const QStringList rest = args.mid(1);
    for (qsizetype i = 0; i < rest.size(); ++i) {
        QString arg = rest[i];
        QString value;
        const qsizetype eq = arg.indexOf(u'=');
        const bool valued = arg.startsWith(u"--send-to") || arg.startsWith(u"--scope") ||
                            arg.startsWith(u"--format");
        if (eq > 0) {
            value = arg.mid(eq + 1);
            arg = arg.left(eq);
        } else if (valued) {
            if (i + 1 >= rest.size())
                return usage(QStringLiteral("%1 needs a value").arg(arg));
            value = rest[++i];
        }
        if (arg == u"--folder-menu" && eq < 0) {
            folderMenu = true;
        } else if (arg == u"--lexal" && eq < 0) {
            lexal = true;
        } else if (arg == u"--send-to") {
            for (const QString &name : value.split(u',')) {
                ShellIntegration::Page page;
                if (!ShellIntegration::pageFromName(name, page))
                    return usage(QStringLiteral("--send-to takes Rename, TagRename or Attribute, "
                                                "not '%1'")
                                     .arg(name));
                if (!pages.contains(page))
                    pages.append(page);
            }
        } else if (arg == u"--scope") {
            if (value == u"user")
                scope = ShellIntegration::Scope::User;
            else if (value == u"system")
                scope = ShellIntegration::Scope::System;
            else
                return usage(QStringLiteral("--scope must be one of: user, system"));
        } else if (arg == u"--format") {
            if (!parseRecordFormat(value, format, error))
                return usage(error);
        } else {
            return usage(QStringLiteral("unknown argument '%1'").arg(rest[i]));
        }
    }
    const bool anyItem = folderMenu || lexal || !pages.isEmpty();
    if (action == u"status" && anyItem)
        return usage(QStringLiteral("'status' shows every item"));
    if (action != u"status" && !anyItem)
        return usage(QStringLiteral("name the items: --folder-menu, --send-to, --lexal"));
    if (action != u"status") {
        if (const QString why = ShellIntegration::scopeProblem(scope); !why.isEmpty())
            return usage(why);
    }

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
    printRecords({status(shell, registration)}, format, true);
    return ExitSuccess;
}
