#pragma once

#include <QLoggingCategory>

/// The logging category of the search library ("vexmoor.search").
Q_DECLARE_LOGGING_CATEGORY(lcSearch)
