#pragma once

#include "core/result.h"

#include <QString>
#include <QStringList>

#include <functional>

/// The program's entries in file managers: the folder menu (a desktop entry for folders, a KDE
/// service menu and a Nautilus script) and the Send To entries of three pages (Thunar's Send To
/// folder, a KDE service menu and a Nautilus script each). Only files this class wrote (marked
/// as Vexmoor's) are ever replaced or removed; every file is written whole or not at all.
class ShellIntegration
{
public:
    enum class Scope { User, System };
    enum class Page { Rename, TagRename, Attribute };
    static constexpr Page kPages[] = {Page::Rename, Page::TagRename, Page::Attribute};

    /// Where the entries go and what they run: tests give their own folders and tools.
    struct Environment
    {
        QString dataHome;     ///< user: $XDG_DATA_HOME; system: /usr/local/share
        QString mimeAppsList; ///< the mimeapps.list that pins the folder opener
        QString program;      ///< absolute path of `vexmoor`
        /// Runs a tool (argv) if it is installed; returns its standard output, or an empty
        /// optional-like empty string when it is not installed or fails.
        std::function<QString(const QStringList &)> runTool;
    };

    /// The environment of the running program for a scope; program is `vexmoor` beside it.
    static Environment environment(Scope scope);
    /// The scope this process changes by default: system-wide as root, else the user's.
    static Scope processScope();
    /// The system scope's data folder: /usr/local/share, or $VEXMOOR_SYSTEM_DATA_HOME when
    /// that is an absolute path (staged installs and tests run as root).
    static QString systemDataHome();
    /// Why a scope cannot be used by this process (system scope without root), or empty.
    static QString scopeProblem(Scope scope);

    explicit ShellIntegration(Environment environment);

    static QString pageName(Page page);
    /// The page of a name ("Rename", "TagRename", "Attribute", letter case ignored); false
    /// when there is none.
    static bool pageFromName(const QString &name, Page &page);

    /// The data folder the entries go below.
    QString dataHome() const { return m_env.dataHome; }
    /// Whether the folder menu's desktop entry exists.
    bool folderMenuInstalled() const;
    /// Whether the page's Send To entry exists.
    bool sendToInstalled(Page page) const;
    Result<void> installFolderMenu();
    Result<void> removeFolderMenu();
    Result<void> installSendTo(Page page);
    Result<void> removeSendTo(Page page);

    /// The files of an item, for messages and tests.
    QStringList folderMenuFiles() const;
    QStringList sendToFiles(Page page) const;

    /// One Exec argument quoted as desktop entries require (before the value is
    /// escaped as a string).
    static QString quoteExecArgument(const QString &argument);
    /// A desktop entry string value: backslash, tab and line breaks escaped.
    static QString escapeValue(const QString &value);

private:
    Result<void> checkProgram() const;
    Result<void> pinFolderOpener();
    Result<void> writeOwn(const QString &path, const QByteArray &content, bool executable);
    Result<void> removeOwn(const QString &path);
    void updateDatabase();

    Environment m_env;
};

/// The seam to the per-user class registry of the scripting library: whether "Lexal.Wrapper"
/// is registered, and its registration.
class LexalRegistration
{
public:
    virtual ~LexalRegistration() = default;
    virtual bool registered() const = 0;
    virtual Result<void> setRegistered(bool on) = 0;
};

/// What the "/setting a b" start performs, in this process and without a window: the folder
/// menu (a: 1 install, 0 remove), then the Lexal registration (b); system-wide when run as
/// root, else per user. Nothing else is written. Returns the first failure.
Result<void> applySettingMode(bool folderMenu, bool lexal, LexalRegistration &registration);
/// The same with the entries of shell.
Result<void> applySettingMode(bool folderMenu, bool lexal, LexalRegistration &registration,
                              ShellIntegration &shell);
