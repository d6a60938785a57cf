#pragma once

#include <QString>
#include <QStringList>

/// Parses "--page SECTION" (or "--page=SECTION") and the switches in flags, as undo and
/// check-log take them; prints the problem and returns false on a usage error.
bool parsePageOptions(const QStringList &args, const QStringList &flags, QString &page,
                      QStringList &given, const char *command);
