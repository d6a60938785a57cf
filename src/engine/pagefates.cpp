/*
 * Keeps a FateTable of the page's rows in step with the page. A refresh is take, run and finish:
 * take compares the page's items with those of the last refresh, then either copies every row
 * (full) or only the new names, and moves the table into the Job; run touches only the job; finish
 * puts the table and items back and yields the changed rows. One stop flag is shared by the disk
 * and the table.
 */
#include "pagefates.h"

#include "renamebase.h"
#include "renameitem.h"

// m_disk is declared before m_table, so it is constructed before the table that uses it.
PageFates::PageFates(CRenameBase &page, Platform::FileSystem &fs)
    : m_page(page)
    , m_disk(fs)
    , m_table(std::make_unique<FateTable>(m_disk, OperationMode::Rename))
{
    // Both share m_stop, so stop() halts a running job whether it is reading the disk or checking
    // names.
    m_disk.setStopFlag(&m_stop);
    m_table->setStopFlag(&m_stop);
}

QList<int> PageFates::refresh()
{
    std::unique_ptr<Job> job = take();
    run(*job);
    return finish(std::move(job));
}

std::unique_ptr<PageFates::Job> PageFates::take()
{
    std::unique_ptr<Job> job = startTaking();
    (void)takeSome(*job, m_page.rowCount());
    launch(*job);
    return job;
}

std::unique_ptr<PageFates::Job> PageFates::startTaking()
{
    auto job = std::make_unique<Job>();
    const int count = m_page.rowCount();
    // Rows are the same only when every item pointer matches in order; forgetRows empties m_items
    // to force a full job.
    bool sameRows = int(m_items.size()) == count;
    for (int r = 0; sameRows && r < count; ++r)
        sameRows = m_items[size_t(r)] == m_page.item(r);
    job->full = !sameRows;
    // Numbers are assigned before any new name is read.
    m_page.assignNumbers();
    if (job->full) {
        job->rows.reserve(size_t(count));
        job->items.reserve(size_t(count));
    } else {
        job->names.reserve(count);
        // A names-only job keeps the previous items, since the rows themselves have not changed.
        job->items = m_items;
    }
    return job;
}

bool PageFates::takeSome(Job &job, int rows)
{
    const int count = m_page.rowCount();
    // The sum is taken in 64 bits so a large slice size cannot overflow; end is clamped to count.
    const int end = int(std::min<qint64>(count, qint64(job.next) + rows));
    for (int r = job.next; r < end; ++r) {
        if (job.full) {
            FateTable::Row row = fateRowOf(m_page, r, OperationMode::Rename, QString());
            // One copy of a folder's path for all its rows, not one per row.
            if (row.folder == job.lastFolder)
                row.folder = job.lastFolder;
            else
                job.lastFolder = row.folder;
            // Rename mode: each row's target is its own folder.
            row.targetBase = row.folder;
            job.rows.push_back(std::move(row));
            job.items.push_back(m_page.item(r));
        } else {
            job.names.append(m_page.newName(r));
        }
    }
    job.next = end;
    return end == count;
}

void PageFates::launch(Job &job)
{
    // The stale flag is cleared as the job takes it, so the disk is forgotten only once.
    job.forgetDisk = std::exchange(m_diskStale, false);
    job.table = std::move(m_table);
}

void PageFates::run(Job &job)
{
    if (job.forgetDisk)
        job.table->forgetDisk();
    if (!job.full) {
        job.changed = job.table->setAllNewNames(job.names);
        return;
    }
    const int count = int(job.rows.size());
    job.table->setRows(std::move(job.rows));
    // A full job reports every row as changed: 0 to count-1.
    job.changed.resize(count);
    for (int r = 0; r < count; ++r)
        job.changed[r] = r;
}

QList<int> PageFates::finish(std::unique_ptr<Job> job)
{
    m_table = std::move(job->table);
    m_items = std::move(job->items);
    return std::move(job->changed);
}

QString PageFates::explanation(int row) const
{
    // Out of range, including while a job holds the table (rowCount 0), gives empty text.
    if (row < 0 || row >= rowCount())
        return QString();
    QStringList others;
    for (const int other : m_table->conflictsWith(row))
        others.append(QStringLiteral("%1 (row %2)").arg(m_table->row(other).name).arg(other + 1));
    const QString list = others.join(QStringLiteral(", "));
    switch (m_table->fate(row)) {
    case RowFate::Unchanged:
        return QStringLiteral("The name stays as it is.");
    case RowFate::Ok:
        return QStringLiteral("The new name is free.");
    case RowFate::Existing:
        return list.isEmpty()
                   ? QStringLiteral("An object of the new name exists already.")
                   : QStringLiteral("The new name is the name of %1, which stays.").arg(list);
    case RowFate::Duplicate:
        return QStringLiteral("The same new name is wanted by %1.").arg(list);
    case RowFate::Chain:
        return QStringLiteral("The new name is taken by %1, which moves away first once the "
                              "rows are ordered.")
            .arg(list);
    case RowFate::Cycle:
        return QStringLiteral("The rows take each other's names in a ring (next: %1); ordered, "
                              "the ring runs through one temporary name.")
            .arg(list);
    case RowFate::Invalid:
        return QStringLiteral("The new name cannot be used: %1.").arg(m_table->invalidReason(row));
    case RowFate::Creates:
        return QStringLiteral("A missing folder on the way is created.");
    }
    // Reached only by a fate the switch does not list.
    return QString();
}
