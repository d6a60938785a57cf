/*
 * Installs and removes desktop-shell entries that start the program: a context entry for folders
 * and one send-to entry per page. Each entry is made of three files, an application .desktop
 * entry, a service-menu file and a script, under a data home chosen by scope. Every written file
 * carries a marker line. checkOwn looks at all files of an item before writeOwn or removeOwn
 * touches any, and those two refuse files without the marker. The Environment holds the paths, the
 * program and a runTool callback that runs update-desktop-database and xdg-mime, and installing
 * the folder menu first pins the current folder opener in mimeapps.list.
 */
#include "core/platform/shellintegration.h"

#include "core/filename.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <tuple>

#include <unistd.h>

namespace {

// Marks the files this program wrote, so that no other file is replaced or removed.
const QByteArray kMarker = "X-Vexmoor-Generated=true";
// Written as a shell comment so the scripts stay runnable; it still contains kMarker, which is
// what checkOwn and removeOwn search for.
const QByteArray kScriptMarker = "# X-Vexmoor-Generated=true";
const QString kFolderEntry = QStringLiteral("vexmoor-folder.desktop");
const QString kApplicationName = QStringLiteral("Vexmoor");

// Arguments starting with % are field codes left bare for the launcher to expand, and the rest are
// quoted. For program /opt/my app/vexmoor and argument %f the result is "/opt/my app/vexmoor" %f,
// which then passes through escapeValue.
QString exec(const QString &program, const QStringList &arguments)
{
    QStringList parts{ShellIntegration::quoteExecArgument(program)};
    for (const QString &a : arguments)
        parts.append(a.startsWith(u'%') ? a : ShellIntegration::quoteExecArgument(a));
    return ShellIntegration::escapeValue(parts.join(u' '));
}

// A POSIX shell word in single quotes.
QString shellWord(const QString &text)
{
    // Each single quote ends the quoting, adds an escaped quote and resumes, so it's becomes
    // 'it'\''s'.
    QString out = text;
    return u'\'' + out.replace(u'\'', QStringLiteral("'\\''")) + u'\'';
}

QByteArray bytes(const QString &text)
{
    return FileName::encode(text);
}

} // namespace

ShellIntegration::ShellIntegration(Environment environment)
    : m_env(std::move(environment))
{
}

// System scope puts everything under systemDataHome. User scope follows XDG_DATA_HOME and
// XDG_CONFIG_HOME only when they are absolute, else it uses ~/.local/share and ~/.config. The
// program is taken as vexmoor beside the running executable.
ShellIntegration::Environment ShellIntegration::environment(Scope scope)
{
    Environment env;
    const QString home = QDir::homePath();
    if (scope == Scope::System) {
        env.dataHome = systemDataHome();
        env.mimeAppsList = env.dataHome + QStringLiteral("/applications/mimeapps.list");
    } else {
        const QByteArray data = qgetenv("XDG_DATA_HOME");
        env.dataHome =
            data.startsWith('/') ? FileName::decode(data) : home + QStringLiteral("/.local/share");
        const QByteArray config = qgetenv("XDG_CONFIG_HOME");
        env.mimeAppsList = (config.startsWith('/') ? FileName::decode(config)
                                                   : home + QStringLiteral("/.config")) +
                           QStringLiteral("/mimeapps.list");
    }
    env.program = QCoreApplication::applicationDirPath() + QStringLiteral("/vexmoor");
    // Returns an empty string when the tool is not on PATH, does not finish within 10 seconds or
    // exits non-zero, so callers treat empty as no answer.
    env.runTool = [](const QStringList &argv) -> QString {
        if (argv.isEmpty() || QStandardPaths::findExecutable(argv.first()).isEmpty())
            return {};
        QProcess process;
        process.start(argv.first(), argv.mid(1));
        if (!process.waitForFinished(10000) || process.exitCode() != 0)
            return {};
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    };
    return env;
}

ShellIntegration::Scope ShellIntegration::processScope()
{
    // A process with effective user id 0 writes system-wide; any other writes per user.
    return ::geteuid() == 0 ? Scope::System : Scope::User;
}

QString ShellIntegration::systemDataHome()
{
    // An absolute VEXMOOR_SYSTEM_DATA_HOME replaces the default location; a relative or empty
    // value is ignored.
    const QByteArray staged = qgetenv("VEXMOOR_SYSTEM_DATA_HOME");
    return staged.startsWith('/') ? FileName::decode(staged) : QStringLiteral("/usr/local/share");
}

QString ShellIntegration::scopeProblem(Scope scope)
{
    // An empty string means the scope can be used.
    if (scope == Scope::System && ::geteuid() != 0)
        return QStringLiteral("the system scope (/usr/local/share) needs root");
    return {};
}

QString ShellIntegration::pageName(Page page)
{
    switch (page) {
    case Page::TagRename:
        return QStringLiteral("TagRename");
    case Page::Attribute:
        return QStringLiteral("Attribute");
    // Rename and any value not listed map to Rename.
    default:
        return QStringLiteral("Rename");
    }
}

// Compares the name against each page's name without regard to case; page is written only when
// true is returned.
bool ShellIntegration::pageFromName(const QString &name, Page &page)
{
    for (Page p : kPages) {
        if (pageName(p).compare(name, Qt::CaseInsensitive) == 0) {
            page = p;
            return true;
        }
    }
    return false;
}

QString ShellIntegration::quoteExecArgument(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool quote = argument.isEmpty();
    for (const QChar c : argument)
        quote = quote || reserved.contains(c);
    QString out;
    for (const QChar c : argument) {
        if (quote && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
            out += u'\\';
        out += c;
        if (c == u'%')
            out += u'%'; // a literal percent sign is doubled
    }
    return quote ? u'"' + out + u'"' : out;
}

// Turns backslash, newline, tab and CR into two-character escapes for a desktop-file value, so
// each backslash is doubled.
QString ShellIntegration::escapeValue(const QString &value)
{
    QString out;
    for (const QChar c : value) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

// Order matters: the installed check looks at the first file, and install writes the entry,
// service and script in this same order.
QStringList ShellIntegration::folderMenuFiles() const
{
    return {m_env.dataHome + QStringLiteral("/applications/") + kFolderEntry,
            m_env.dataHome + QStringLiteral("/kio/servicemenus/") + kFolderEntry,
            m_env.dataHome + QStringLiteral("/nautilus/scripts/") + kApplicationName};
}

QStringList ShellIntegration::sendToFiles(Page page) const
{
    // For TagRename the files are vexmoor-tagrename.desktop in the sendto and servicemenus
    // folders, and a script named Vexmoor (TagRename).
    const QString name = QStringLiteral("vexmoor-%1.desktop").arg(pageName(page).toLower());
    return {m_env.dataHome + QStringLiteral("/Thunar/sendto/") + name,
            m_env.dataHome + QStringLiteral("/kio/servicemenus/") + name,
            m_env.dataHome + QStringLiteral("/nautilus/scripts/") +
                QStringLiteral("%1 (%2)").arg(kApplicationName, pageName(page))};
}

bool ShellIntegration::folderMenuInstalled() const
{
    // Only the .desktop entry is checked; the other two files are not looked at.
    return QFileInfo::exists(folderMenuFiles().first());
}

bool ShellIntegration::sendToInstalled(Page page) const
{
    return QFileInfo::exists(sendToFiles(page).first());
}

Result<void> ShellIntegration::checkProgram() const
{
    const QFileInfo info(m_env.program);
    // QFileInfo follows links here, so a link to an executable file passes.
    if (!info.isAbsolute() || !info.isFile() || !info.isExecutable())
        return Error{
            ENOENT,
            QStringLiteral("%1: no such program, so no entry can start it").arg(m_env.program)};
    return {};
}

// Every file of an item is checked before the first is written or removed, so that a foreign
// file leaves the item as it was.
static Result<void> checkOwn(const QStringList &paths)
{
    // A missing path passes; an existing one that cannot be read or lacks the marker stops the
    // whole check with EEXIST.
    for (const QString &path : paths) {
        QFile existing(path);
        if (existing.exists() &&
            (!existing.open(QIODevice::ReadOnly) || !existing.readAll().contains(kMarker)))
            return Error{
                EEXIST, QStringLiteral("%1: exists and is not Vexmoor's; left as it is").arg(path)};
    }
    return {};
}

Result<void> ShellIntegration::writeOwn(const QString &path, const QByteArray &content,
                                        bool executable)
{
    // Ownership is checked again for this one path right before it is written.
    if (Result<void> ok = checkOwn({path}); !ok)
        return ok;
    if (!QDir().mkpath(QFileInfo(path).path()))
        return Error{EACCES,
                     QStringLiteral("%1: cannot create the folder").arg(QFileInfo(path).path())};
    // QSaveFile writes aside and replaces the target only on commit, so a failed write leaves the
    // old file in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Error{EACCES, QStringLiteral("%1: %2").arg(path, file.errorString())};
    file.write(content);
    // The file gets 0644, or 0755 when executable is set.
    QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (executable)
        mode |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    file.setPermissions(mode);
    if (!file.commit())
        return Error{EIO, QStringLiteral("%1: %2").arg(path, file.errorString())};
    return {};
}

Result<void> ShellIntegration::removeOwn(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    // Unreadable or unmarked files are kept and reported with EEXIST.
    if (!file.open(QIODevice::ReadOnly) || !file.readAll().contains(kMarker))
        return Error{EEXIST, QStringLiteral("%1: is not Vexmoor's; left as it is").arg(path)};
    file.close();
    if (::unlink(bytes(path).constData()) != 0) {
        // errno is captured before strerror or the message building can change it.
        const int error = errno;
        return Error{error, QStringLiteral("%1: %2").arg(
                                path, QString::fromLocal8Bit(std::strerror(error)))};
    }
    return {};
}

void ShellIntegration::updateDatabase()
{
    // Runs only when runTool is set; the tool's output and failure are ignored.
    if (m_env.runTool)
        (void)m_env.runTool({QStringLiteral("update-desktop-database"),
                             m_env.dataHome + QStringLiteral("/applications")});
}

// GLib makes a user-level inode/directory entry the default once the cache lists it; pinning
// the current default first keeps the user's folder opener.
Result<void> ShellIntegration::pinFolderOpener()
{
    const QString mime = QStringLiteral("inode/directory");
    QStringList lines;
    QFile list(m_env.mimeAppsList);
    if (list.exists()) {
        if (!list.open(QIODevice::ReadOnly))
            return Error{EACCES, QStringLiteral("%1: %2").arg(list.fileName(), list.errorString())};
        lines = QString::fromUtf8(list.readAll()).split(u'\n');
        list.close();
    }
    bool inDefaults = false;
    qsizetype defaultsEnd = -1;
    // Scans the first [Default Applications] section, leaving defaultsEnd just past its last
    // non-empty line, and stops at the next section. For a header, text/plain=a.desktop, a blank
    // line and [Added Associations], defaultsEnd is 2, so the new line goes right after
    // text/plain.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.startsWith(u'[')) {
            if (inDefaults)
                break;
            inDefaults = line == u"[Default Applications]";
            if (inDefaults)
                defaultsEnd = i + 1;
            continue;
        }
        if (inDefaults) {
            if (!line.isEmpty())
                defaultsEnd = i + 1;
            if (line.startsWith(mime + u'='))
                return {}; // the user chose already
        }
    }
    // Empty when runTool is not set or the query gives no answer.
    const QString current =
        m_env.runTool ? m_env.runTool({QStringLiteral("xdg-mime"), QStringLiteral("query"),
                                       QStringLiteral("default"), mime})
                      : QString();
    // No answer, this program's own entry or a multi-line answer leaves the list untouched.
    if (current.isEmpty() || current == kFolderEntry || current.contains(u'\n'))
        return {}; // nothing to keep
    const QString entry = mime + u'=' + current + u';';
    // Without such a section a new one is appended, after a blank line if the file does not
    // already end in one. From a missing file the result is the header, the entry and a final
    // newline.
    if (defaultsEnd < 0) {
        if (!lines.isEmpty() && !lines.last().isEmpty())
            lines.append(QString());
        lines.append(QStringLiteral("[Default Applications]"));
        lines.append(entry);
        lines.append(QString());
    } else {
        lines.insert(defaultsEnd, entry);
    }
    if (!QDir().mkpath(QFileInfo(m_env.mimeAppsList).path()))
        return Error{EACCES, QStringLiteral("%1: cannot create the folder")
                                 .arg(QFileInfo(m_env.mimeAppsList).path())};
    QSaveFile file(m_env.mimeAppsList);
    if (!file.open(QIODevice::WriteOnly))
        return Error{EACCES, QStringLiteral("%1: %2").arg(file.fileName(), file.errorString())};
    file.write(lines.join(u'\n').toUtf8());
    if (!file.commit())
        return Error{EIO, QStringLiteral("%1: %2").arg(file.fileName(), file.errorString())};
    return {};
}

Result<void> ShellIntegration::installFolderMenu()
{
    // The program check, the ownership check of all three files and the opener pin all come before
    // any file is written, so a refusal at any of them changes nothing.
    if (Result<void> ok = checkProgram(); !ok)
        return ok;
    if (Result<void> ok = checkOwn(folderMenuFiles()); !ok)
        return ok;
    if (Result<void> ok = pinFolderOpener(); !ok)
        return ok;
    // %f hands the program a single folder.
    const QString run = exec(m_env.program, {QStringLiteral("%f")});
    const QStringList files = folderMenuFiles();
    // NoDisplay keeps the entry out of menus while it still registers as a handler for
    // inode/directory.
    const QByteArray entry = "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=" +
                             kApplicationName.toUtf8() +
                             "\n"
                             "Comment=Rename the objects of this folder\n"
                             "Exec=" +
                             bytes(run) +
                             "\n"
                             "Icon=vexmoor\n"
                             "Terminal=false\n"
                             "MimeType=inode/directory;\n"
                             "NoDisplay=true\n" +
                             kMarker + "\n";
    const QByteArray service = "[Desktop Entry]\n"
                               "Type=Service\n"
                               "MimeType=inode/directory;\n"
                               "Actions=vexmoor;\n"
                               "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n" +
                               kMarker +
                               "\n\n"
                               "[Desktop Action vexmoor]\n"
                               "Name=" +
                               kApplicationName.toUtf8() +
                               "\n"
                               "Icon=vexmoor\n"
                               "Exec=" +
                               bytes(run) + "\n";
    // The script opens its first argument, or the current folder when none is given.
    const QByteArray script = "#!/bin/sh\n" + kScriptMarker +
                              "\n# Opens the selected folder (or this one) in Vexmoor.\n"
                              "exec " +
                              bytes(shellWord(m_env.program)) + " \"${1:-$PWD}\"\n";
    // Writing stops at the first failure, and files written before it stay.
    for (const auto &[path, content, executable] :
         {std::tuple{files[0], entry, false}, std::tuple{files[1], service, true},
          std::tuple{files[2], script, true}}) {
        if (Result<void> ok = writeOwn(path, content, executable); !ok)
            return ok;
    }
    // Refreshes the desktop database so that the new inode/directory entry is listed.
    updateDatabase();
    return {};
}

Result<void> ShellIntegration::removeFolderMenu()
{
    // All three files are checked before any is removed, so a foreign file keeps the item whole.
    if (Result<void> ok = checkOwn(folderMenuFiles()); !ok)
        return ok;
    for (const QString &path : folderMenuFiles()) {
        if (Result<void> ok = removeOwn(path); !ok)
            return ok;
    }
    updateDatabase();
    return {};
}

Result<void> ShellIntegration::installSendTo(Page page)
{
    if (Result<void> ok = checkProgram(); !ok)
        return ok;
    if (Result<void> ok = checkOwn(sendToFiles(page)); !ok)
        return ok;
    const QString name = QStringLiteral("%1 (%2)").arg(kApplicationName, pageName(page));
    // The page is passed as /PageName, and %F hands over all selected files.
    const QString run = exec(m_env.program, {u'/' + pageName(page), QStringLiteral("%F")});
    const QStringList files = sendToFiles(page);
    const QByteArray entry = "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=" +
                             bytes(escapeValue(name)) +
                             "\n"
                             "Exec=" +
                             bytes(run) +
                             "\n"
                             "Icon=vexmoor\n"
                             "Terminal=false\n" +
                             kMarker + "\n";
    const QByteArray service = "[Desktop Entry]\n"
                               "Type=Service\n"
                               "MimeType=all/all;\n"
                               "Actions=vexmoor;\n"
                               "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
                               "X-KDE-Submenu=Send To\n" +
                               kMarker +
                               "\n\n"
                               "[Desktop Action vexmoor]\n"
                               "Name=" +
                               bytes(escapeValue(name)) +
                               "\n"
                               "Icon=vexmoor\n"
                               "Exec=" +
                               bytes(run) + "\n";
    // The script passes every argument on after the page option.
    const QByteArray script = "#!/bin/sh\n" + kScriptMarker + "\n# Sends the selection to " +
                              bytes(name) + ".\nexec " + bytes(shellWord(m_env.program)) + " " +
                              bytes(shellWord(u'/' + pageName(page))) + " \"$@\"\n";
    for (const auto &[path, content, executable] :
         {std::tuple{files[0], entry, false}, std::tuple{files[1], service, true},
          std::tuple{files[2], script, true}}) {
        if (Result<void> ok = writeOwn(path, content, executable); !ok)
            return ok;
    }
    return {};
}

Result<void> ShellIntegration::removeSendTo(Page page)
{
    if (Result<void> ok = checkOwn(sendToFiles(page)); !ok)
        return ok;
    for (const QString &path : sendToFiles(page)) {
        if (Result<void> ok = removeOwn(path); !ok)
            return ok;
    }
    return {};
}

Result<void> applySettingMode(bool folderMenu, bool lexal, LexalRegistration &registration)
{
    // Uses the scope of the running process.
    ShellIntegration shell(ShellIntegration::environment(ShellIntegration::processScope()));
    return applySettingMode(folderMenu, lexal, registration, shell);
}

Result<void> applySettingMode(bool folderMenu, bool lexal, LexalRegistration &registration,
                              ShellIntegration &shell)
{
    // The folder menu goes first, and its failure returns before the registration is touched.
    const Result<void> menu = folderMenu ? shell.installFolderMenu() : shell.removeFolderMenu();
    if (!menu)
        return menu;
    // The registration is changed only when it differs from the wanted state.
    if (lexal != registration.registered())
        return registration.setRegistered(lexal);
    return {};
}
