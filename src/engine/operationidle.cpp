/*
 * Counts live Guard objects in one process-wide gate, so another thread can ask whether none is
 * held or wait until none is.
 */
#include "operationidle.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

struct Gate
{
    std::mutex mutex;
    std::condition_variable idle;
    int holders = 0; // guarded by mutex
};

Gate &gate()
{
    // A function-local static is built once, on first use, with thread-safe initialization.
    static Gate g;
    return g;
}

} // namespace

OperationIdle::Guard::Guard()
{
    std::lock_guard lock(gate().mutex);
    ++gate().holders;
}

OperationIdle::Guard::~Guard()
{
    std::lock_guard lock(gate().mutex);
    // Only the release of the last guard wakes the waiters, and it wakes all of them.
    if (--gate().holders == 0)
        gate().idle.notify_all();
}

bool OperationIdle::isIdle()
{
    std::lock_guard lock(gate().mutex);
    return gate().holders == 0;
}

bool OperationIdle::waitForIdle(int timeoutMs)
{
    std::unique_lock lock(gate().mutex);
    // The predicate rechecks the count under the mutex, so a spurious wakeup never ends the wait
    // early. The result is false when the timeout passes with guards still held.
    return gate().idle.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [] { return gate().holders == 0; });
}
