#include "scriptbudget.h"

#include "core/platform/posix.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

QString budgetEndText(BudgetEnd end, int timeLimitMs)
{
    switch (end) {
    case BudgetEnd::TimeLimit:
        return QStringLiteral("time limit of %1 ms").arg(timeLimitMs);
    case BudgetEnd::Stopped:
        return QStringLiteral("stopped");
    case BudgetEnd::Memory:
        return QStringLiteral("Out of memory");
    case BudgetEnd::None:
        break;
    }
    return {};
}

namespace {
using Clock = std::chrono::steady_clock;
// Stop flags and memory are polled; deadlines are met to within this too.
constexpr auto kTick = std::chrono::milliseconds(10);
// After this long without evaluations the thread sleeps until the next one; before, it keeps
// ticking, so that a pass arming once per row does not wake it (a context switch) every row.
constexpr auto kIdleBeforeSleep = std::chrono::seconds(1);
} // namespace

struct ScriptWatchdog::Private
{
    struct Entry
    {
        Clock::time_point deadline;
        const std::atomic<bool> *stop = nullptr;
        qint64 startBytes = 0;
        Interrupt interrupt;
        bool fired = false;
    };
    std::mutex mutex;
    std::condition_variable wake;
    std::map<quint64, Entry> entries; // guarded by mutex
    quint64 nextId = 1;               // guarded by mutex
    bool quit = false;                // guarded by mutex
    bool sleeping = false;            // guarded by mutex: waiting without a time-out
    Clock::time_point lastBusy;       // guarded by mutex
    std::thread thread;

    void run()
    {
        std::unique_lock lock(mutex);
        while (!quit) {
            if (entries.empty() && Clock::now() - lastBusy > kIdleBeforeSleep) {
                sleeping = true;
                wake.wait(lock);
                sleeping = false;
                continue;
            }
            wake.wait_for(lock, kTick);
            if (entries.empty())
                continue;
            lastBusy = Clock::now();
            const auto now = lastBusy;
            const qint64 bytes = Platform::Posix::residentBytes();
            for (auto &[id, e] : entries) {
                if (e.fired)
                    continue;
                // the size at the first look stands for the size at the start: reading it
                // on every evaluation would cost more than a short evaluation itself
                if (e.startBytes < 0)
                    e.startBytes = bytes;
                BudgetEnd end = BudgetEnd::None;
                if (e.stop && e.stop->load(std::memory_order_relaxed))
                    end = BudgetEnd::Stopped;
                else if (now >= e.deadline)
                    end = BudgetEnd::TimeLimit;
                else if (bytes > 0 && e.startBytes > 0 && bytes - e.startBytes > kMemoryGrowthLimit)
                    end = BudgetEnd::Memory;
                if (end != BudgetEnd::None) {
                    e.fired = true;
                    e.interrupt(end); // under the lock, so disarm waits for it
                }
            }
        }
    }
};

ScriptWatchdog::ScriptWatchdog()
    : d(new Private)
{
    d->thread = std::thread([this] { d->run(); });
}

ScriptWatchdog::~ScriptWatchdog()
{
    {
        std::lock_guard lock(d->mutex);
        d->quit = true;
    }
    d->wake.notify_all();
    d->thread.join();
    delete d;
}

ScriptWatchdog &ScriptWatchdog::instance()
{
    static ScriptWatchdog watchdog;
    return watchdog;
}

quint64 ScriptWatchdog::arm(const ScriptBudget &budget, Interrupt interrupt)
{
    Private::Entry e;
    e.deadline = Clock::now() + std::chrono::milliseconds(std::max(0, budget.timeLimitMs));
    e.stop = budget.stop;
    e.startBytes = -1; // taken at the watchdog's next look
    e.interrupt = std::move(interrupt);
    std::lock_guard lock(d->mutex);
    const quint64 id = d->nextId++;
    d->entries.emplace(id, std::move(e));
    d->lastBusy = Clock::now();
    if (d->sleeping)
        d->wake.notify_all();
    return id;
}

void ScriptWatchdog::disarm(quint64 id)
{
    std::lock_guard lock(d->mutex);
    d->entries.erase(id);
}
