#pragma once

#include "core/inifile.h"
#include "core/result.h"

#include <QString>

/// Keys of the program's own section of the main settings file.
namespace SettingsKey {
inline const QString kLogLevel = QStringLiteral("LogLevel");
inline const QString kLanguage = QStringLiteral("Language");
inline const QString kLegacyCodePage = QStringLiteral("LegacyCodePage");
inline const QString kOSVersion = QStringLiteral("OSVersion");
inline const QString kOSVersionPropertyTag = QStringLiteral("OSVersion_PropertyTag");
inline const QString kErrorAbort = QStringLiteral("ErrorAbort");
inline const QString kCurrentFolder = QStringLiteral("CurrentFolder");
} // namespace SettingsKey

/// The program's own section of the main settings file, named after the application.
QString programSection();

/// The main settings file "Vexmoor.ini" of the settings folder in force.
CIniFile &mainSettings();

/// Start-up shared by both programs, after the home folder is known: starts the trace log's
/// clock, creates the main settings file when missing (UTF-16LE with mark and CR LF), takes
/// the legacy code page, opens a new Trace.log when `LogLevel` is non-zero (level 0 leaves an
/// old log untouched) and chooses the language file. Every step runs; the first failure is
/// returned for the caller to report.
Result<void> initialiseApplication();
