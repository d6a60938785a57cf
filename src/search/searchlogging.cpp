/*
 * Defines the logging category that the search library's warnings go to.
 */
#include "search/searchlogging.h"

Q_LOGGING_CATEGORY(lcSearch, "vexmoor.search")
