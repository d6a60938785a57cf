#pragma once

#include <QLoggingCategory>

/// The logging category of the core library ("vexmoor.core").
Q_DECLARE_LOGGING_CATEGORY(lcCore)

/// Routes messages of the "vexmoor.*" categories (one per library) into the trace log as well:
/// debug and info as "DevInfo" lines, warnings and worse as "Error" lines, with the category
/// before the message. Every message still reaches the handler installed before. Call once,
/// at start-up.
void installTraceMessageHandler();
