/*
 * Wraps the undo log's own device and fails chosen append, truncate, sync or close calls with a
 * chosen errno, matching each by kind and call count.
 */
#include "faultylogdevice.h"

#include <cerrno>

FaultyLogDevice::FaultyLogDevice(std::unique_ptr<UndoLogDevice> inner, QList<Fault> faults)
    : m_inner(std::move(inner))
    , m_faults(std::move(faults))
{
}

UndoLogDeviceFilter FaultyLogDevice::filter(QList<Fault> faults)
{
    // Captures the list by value, so each device the filter makes gets its own copy and zeroed
    // counts.
    return [faults](std::unique_ptr<UndoLogDevice> inner) -> std::unique_ptr<UndoLogDevice> {
        return std::make_unique<FaultyLogDevice>(std::move(inner), faults);
    };
}

bool FaultyLogDevice::fails(Call call, int *code)
{
    // Every call of a kind is counted, failing or not: with Fault{Sync, 2} the first sync goes
    // through and the second fails. The first matching rule gives the code.
    const int nth = ++m_counts[int(call)];
    for (const Fault &f : std::as_const(m_faults)) {
        if (f.call == call && (f.nth == 0 || f.nth == nth)) {
            *code = f.code;
            return true;
        }
    }
    return false;
}

Result<void> FaultyLogDevice::append(const char *data, qsizetype size)
{
    // Returns before m_inner sees the data, so the log stays as it was.
    if (int code = 0; fails(Call::Append, &code))
        return Error{code, QStringLiteral("Cannot write the undo log (injected)")};
    return m_inner->append(data, size);
}

Result<void> FaultyLogDevice::truncate(qint64 size)
{
    if (int code = 0; fails(Call::Truncate, &code))
        return Error{code, QStringLiteral("Cannot cut the undo log (injected)")};
    return m_inner->truncate(size);
}

Result<void> FaultyLogDevice::sync()
{
    if (int code = 0; fails(Call::Sync, &code))
        return Error{code, QStringLiteral("Cannot sync the undo log (injected)")};
    return m_inner->sync();
}

Result<void> FaultyLogDevice::close()
{
    // The file is closed either way, as close(2) does.
    const Result<void> closed = m_inner->close();
    if (int code = 0; fails(Call::Close, &code))
        return Error{code, QStringLiteral("Cannot close the undo log (injected)")};
    return closed;
}
