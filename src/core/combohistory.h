#pragma once

#include "core/inifile.h"

#include <QString>
#include <QStringList>

/// Drop-down histories: a whole section of "MRU=" lines, newest first.

/// The longest history any drop-down keeps.
inline constexpr int kComboHistoryMaximum = 10;

/// The entries of `section`: the text after the first "=" of each line (a line without one
/// whole), in file order.
QStringList LoadComboHistory(const CIniFile &ini, const QString &section);

/// Replaces `section` by one "MRU=" line per entry, in list order, at most `maximum` lines
/// (negative: all). Entries holding a line break cannot be stored and are left out.
Result<void> SaveComboHistory(CIniFile &ini, const QString &section, const QStringList &entries,
                              int maximum = kComboHistoryMaximum);
