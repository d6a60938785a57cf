#pragma once

#include <QString>

/// Where Vexmoor keeps its files. With a home folder (--home DIR or $VEXMOOR_HOME) every
/// writable file lives in that one folder; otherwise the XDG folders are used.
namespace Folders {

/// The application name: names the main settings file and the program's own section.
inline constexpr char16_t kApplicationName[] = u"Vexmoor";

/// Sets the home folder for this process (the --home option); it wins over $VEXMOOR_HOME.
void setHome(const QString &dir);
/// The home folder in force, or empty when the XDG folders are used.
QString home();

/// Folder of ini files and user scripts; created on first use.
QString configFolder();
/// Folder of undo logs and Trace.log; created on first use.
QString stateFolder();
/// The "Temp" folder for copies of dragged rows (not created here).
QString tempFolder();
/// Folder of the shipped read-only files: ../share/vexmoor beside the executable.
QString dataFolder();

/// Full path of the main settings file "Vexmoor.ini".
QString mainSettingsPath();
/// Full path of a shipped file: the same-named file in the config folder takes precedence.
QString dataFile(const QString &name);

} // namespace Folders
