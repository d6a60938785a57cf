#pragma once

#include <QString>

/// The program version, "major.minor.patch".
QString vexmoorVersion();
