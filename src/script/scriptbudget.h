#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

/// What one load or evaluation may spend: a time limit and the stop flag of the pass it runs
/// for (nullptr: none).
struct ScriptBudget
{
    int timeLimitMs = 1000;
    const std::atomic<bool> *stop = nullptr;
};

/// Why a budget ran out.
enum class BudgetEnd { None, TimeLimit, Stopped, Memory };

/// The text of a budget's end as the user reads it ("time limit of 1000 ms").
QString budgetEndText(BudgetEnd end, int timeLimitMs);

/// Interrupts script engines that cannot count their own steps: one thread that watches the
/// deadlines, stop flags and the growth of the process of the evaluations armed with it and
/// calls their interrupt function once. Thread-safe.
class ScriptWatchdog
{
public:
    using Interrupt = std::function<void(BudgetEnd)>;

    /// The process-wide watchdog (its thread starts on first use).
    static ScriptWatchdog &instance();

    /// Watches budget until disarm(id); interrupt runs on the watchdog's thread, at most once.
    quint64 arm(const ScriptBudget &budget, Interrupt interrupt);
    /// Stops watching; after it returns the interrupt of id no longer runs.
    void disarm(quint64 id);

    /// How much the process may grow during one evaluation before it is interrupted.
    static constexpr qint64 kMemoryGrowthLimit = qint64(1) << 30;

private:
    ScriptWatchdog();
    ~ScriptWatchdog();
    struct Private;
    Private *d;
};
