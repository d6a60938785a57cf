#pragma once

#include "rowfate.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

class CRenameBase;
class CRenameItem;

/// The fates of a page's current list as the window shows them: kept current as the list and
/// its new names change (a change of names re-checks only the rows whose targets moved).
class PageFates
{
public:
    PageFates(CRenameBase &page, Platform::FileSystem &fs);

    /// Follows the page after a change: the rows whose fate or conflicts changed (every row
    /// when the list itself changed). Call while no preview pass runs.
    QList<int> refresh();
    /// Reads the folders again on the next refresh (after the disk changed).
    void forgetDisk() { m_diskStale = true; }
    /// Takes every row as new on the next refresh: the list was replaced, and new items may
    /// sit where freed ones were.
    void forgetRows() { m_items.clear(); }

    /// A refresh in three steps, so that a long list is checked on a thread of its own: take
    /// (owner thread) what refresh would compute, run it (any thread), finish (owner thread)
    /// to show its fates. Between take and finish the table is out: no row has a fate.
    struct Job
    {
        int next = 0; // the first row not taken yet
        std::unique_ptr<FateTable> table;
        std::vector<const CRenameItem *> items; // the rows as taken
        bool full = false;                      // every row is new
        std::vector<FateTable::Row> rows;       // full: the rows
        QStringList names;                      // else: the new names
        bool forgetDisk = false;
        QString lastFolder; // shared by the rows of one folder, which come together
        QList<int> changed; // run's outcome
    };
    std::unique_ptr<Job> take();
    /// take in slices, for a list so long that taking it holds up the window too: start,
    /// takeSome until it says all rows are in, launch. The list must not change meanwhile.
    std::unique_ptr<Job> startTaking();
    bool takeSome(Job &job, int rows);
    void launch(Job &job);
    static void run(Job &job);
    /// Ends a running job early, for good: its fates are incomplete, to be thrown away with
    /// this object (a window closing during a long check).
    void stop() { m_stop = true; }
    /// Puts the job's table back; the rows whose fate or conflicts changed.
    QList<int> finish(std::unique_ptr<Job> job);

    int rowCount() const { return m_table ? m_table->rowCount() : 0; }
    /// Whether the table's row is this item (the list may have changed since the refresh).
    bool holds(int row, const CRenameItem *item) const
    {
        return row >= 0 && size_t(row) < m_items.size() && m_items[size_t(row)] == item;
    }
    RowFate fate(int row) const { return m_table->fate(row); }
    /// What the fate means for this row, naming the rows it meets by name (for a tooltip).
    QString explanation(int row) const;

private:
    CRenameBase &m_page;
    RealFateDisk m_disk;
    std::unique_ptr<FateTable> m_table;       // null while a job has it
    std::vector<const CRenameItem *> m_items; // the rows the table holds
    bool m_diskStale = false;
    std::atomic<bool> m_stop{false};
};
