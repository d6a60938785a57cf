#pragma once

#include "core/result.h"

#include <QString>

#include <functional>
#include <memory>

/// Where an undo log's bytes go once the log is created: abstract so that a test can fail an
/// append, a truncation or a sync at a chosen call.
class UndoLogDevice
{
public:
    virtual ~UndoLogDevice() = default;
    /// Writes all of data at the end, in one write(2) unless the kernel takes part of it.
    [[nodiscard]] virtual Result<void> append(const char *data, qsizetype size) = 0;
    /// Cuts the file to size; the next append goes there.
    [[nodiscard]] virtual Result<void> truncate(qint64 size) = 0;
    /// Makes what was written durable. Called from the log's sync thread too.
    [[nodiscard]] virtual Result<void> sync() = 0;
    /// Closes the device; nothing is called after it.
    [[nodiscard]] virtual Result<void> close() = 0;
};

/// Wraps the device of a log as it is created (a test puts a faulty one around it).
using UndoLogDeviceFilter =
    std::function<std::unique_ptr<UndoLogDevice>(std::unique_ptr<UndoLogDevice>)>;
