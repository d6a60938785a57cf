#pragma once

#include "engine/undologdevice.h"

#include <QList>

#include <atomic>

/// An undo-log device for tests: forwards to the log's own device and fails chosen calls with
/// a chosen errno before they reach it (the file then stays as it was).
class FaultyLogDevice final : public UndoLogDevice
{
public:
    enum class Call { Append, Truncate, Sync, Close };
    struct Fault
    {
        Call call;
        int nth = 0; // the nth call of that kind, from 1; 0: every call
        int code = EIO;
    };

    FaultyLogDevice(std::unique_ptr<UndoLogDevice> inner, QList<Fault> faults);

    /// A filter for UndoLog::setDeviceFilter (and ExecutionOptions::logDevice).
    static UndoLogDeviceFilter filter(QList<Fault> faults);

    Result<void> append(const char *data, qsizetype size) override;
    Result<void> truncate(qint64 size) override;
    Result<void> sync() override;
    Result<void> close() override;

private:
    bool fails(Call call, int *code);

    std::unique_ptr<UndoLogDevice> m_inner;
    QList<Fault> m_faults;
    std::atomic<int> m_counts[4] = {}; // per Call; sync also runs on the log's sync thread
};
