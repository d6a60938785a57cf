#pragma once

/// Whether this process is executing or undoing a run. Watchers of the folders wait for the
/// end before they read a folder again, so that a run's own moves are not taken for outside
/// changes half-way. Any thread.
class OperationIdle
{
public:
    /// Held for the whole of a run or an undo; guards may nest and overlap.
    class Guard
    {
    public:
        Guard();
        ~Guard();
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;
    };

    /// Whether no guard is held.
    static bool isIdle();
    /// Blocks until no guard is held; false after timeoutMs.
    static bool waitForIdle(int timeoutMs);
};
