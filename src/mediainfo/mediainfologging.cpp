/*
 * Defines the Qt logging category lcMediaInfo for the media-info code.
 */
#include "mediainfologging.h"

Q_LOGGING_CATEGORY(lcMediaInfo, "vexmoor.mediainfo")
