#pragma once

#include <QString>

/// The HTML help: one folder per language below the data folder, "help/<language>/", each
/// with its start page "index.html" (made from the guides when the program is built).
namespace HelpFiles {

/// Where the start page of a language lies (whether it is there or not).
QString startPage(const QString &dataFolder, const QString &language);
/// The start page to open: the language's, else the English one; empty when neither exists.
QString find(const QString &dataFolder, const QString &language);

} // namespace HelpFiles
