#pragma once

#include <QString>

/// The columns text takes on a terminal: two for wide and full-width characters (CJK, most
/// emoji), none for combining marks and other zero-width characters, one for everything else
/// (also for each escaped byte of a name that is not UTF-8, shown as one replacement sign).
int displayWidth(const QString &text);
