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
    std::thread thread;

    void run()
    {
        std::unique_lock lock(mutex);
        while (!quit) {
            if (entries.empty()) {
                wake.wait(lock);
                continue;
            }
            wake.wait_for(lock, kTick);
            const auto now = Clock::now();
            const qint64 bytes = Platform::Posix::residentBytes();
            for (auto &[id, e] : entries) {
                if (e.fired)
                    continue;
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
    e.startBytes = Platform::Posix::residentBytes();
    e.interrupt = std::move(interrupt);
    std::lock_guard lock(d->mutex);
    const quint64 id = d->nextId++;
    const bool wasEmpty = d->entries.empty();
    d->entries.emplace(id, std::move(e));
    if (wasEmpty)
        d->wake.notify_all();
    return id;
}

void ScriptWatchdog::disarm(quint64 id)
{
    std::lock_guard lock(d->mutex);
    d->entries.erase(id);
}
