#pragma once

#include <QStringList>

/// Exit codes of vexmoor-cli.
enum ExitCode : int {
    ExitSuccess = 0,
    ExitSomeFailed = 1, // an item was skipped or failed
    ExitUsage = 2,      // bad command line
};

/// Runs the shared start-up (settings file created when missing, language, trace log). Each
/// command calls it once it knows it will do more than print its help, so that help leaves
/// no file behind.
void startUp();

/// Each command gets the arguments after its name and returns the exit code. Commands print
/// their results to stdout and their errors to stderr.
int runSettings(const QStringList &args);
int runPreview(const QStringList &args);
int runRename(const QStringList &args);
int runUndo(const QStringList &args);
int runCheckLog(const QStringList &args);
int runAttribute(const QStringList &args);
int runNumbered(const QStringList &args);
int runEval(const QStringList &args);
int runFunctions(const QStringList &args);
int runTags(const QStringList &args);
int runLexal(const QStringList &args);
int runPresets(const QStringList &args);
int runTypical(const QStringList &args);
int runFavorites(const QStringList &args);
int runIntegration(const QStringList &args);
