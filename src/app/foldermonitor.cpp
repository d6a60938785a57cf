/*
 * FolderMonitor keeps at most one Worker, which owns an inotify descriptor, an eventfd used only
 * to wake it, and a thread that polls both. start() cleans the path and opens the worker, whose
 * open() adds the root watch and launches run(). With subtree set, run() first walks the tree and
 * adds one watch per subfolder. Folder events mark a change as pending, and folderChanged is
 * emitted once no new event has come for kQuiet, unless the monitor is paused or
 * OperationIdle::isIdle() is false. Stop, pause and running flags, the watch count and the sync
 * tickets are shared under m_mutex, and waitUntilQuiet waits on m_changed for the thread to catch
 * up.
 */
#include "foldermonitor.h"

#include "core/filename.h"
#include "engine/folderscan.h"
#include "engine/operationidle.h"

#include <QDir>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Enough for a burst of mkdir or mv to end before the list is read again.
constexpr auto kQuiet = std::chrono::milliseconds(100);
// Used only while changes wait behind the operation gate: nothing wakes poll when the gate opens,
// so the loop looks again this often.
constexpr auto kGatePoll = std::chrono::milliseconds(50);

// Asked for on every watch: the four events that change a folder's entries, plus the watched
// folder's own deletion or move; inotify sends IN_UNMOUNT, IN_IGNORED and IN_Q_OVERFLOW without
// being asked.
constexpr uint32_t kMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
// The events that change a folder's list; the self events are left out so a subfolder's own end,
// already seen as its parent's IN_DELETE or IN_MOVED_FROM, does not count twice.
constexpr uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

// Joins with exactly one slash: "/" and "etc" give "/etc", "/home" and "me" give "/home/me".
QByteArray childPath(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

} // namespace

class FolderMonitor::Worker
{
public:
    Worker(FolderMonitor *owner, const QString &folder, bool subtree)
        : m_owner(owner)
        , m_folder(folder)
        , m_path(FileName::encode(folder))
        , m_subtree(subtree)
    {
    }

    // The stop flag is set under the lock and the eventfd poked so a sleeping poll returns; the
    // thread is joined before the descriptors close, since it polls and reads them. A worker whose
    // open() failed has no thread and only closes what it got.
    ~Worker()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        wake();
        if (m_thread.joinable())
            m_thread.join();
        if (m_inotify >= 0)
            ::close(m_inotify);
        if (m_wake >= 0)
            ::close(m_wake);
    }

    // Runs before the thread exists, so m_paused needs no lock here. On failure no thread starts,
    // and the descriptors opened so far are left for the destructor to close.
    bool open(bool paused)
    {
        m_paused = paused;
        m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (m_inotify < 0 || m_wake < 0)
            return false;
        // The folder itself may be reached through a link; what lies below never is.
        m_root = ::inotify_add_watch(m_inotify, m_path.constData(), kMask | IN_ONLYDIR);
        if (m_root < 0)
            return false;
        m_watches.emplace(m_root, m_path);
        // The root counts as the first watch; m_running is set before the thread starts so
        // isRunning() is true as soon as open() returns true.
        m_count = 1;
        m_running = true;
        m_thread = std::thread([this] { run(); });
        return true;
    }

    void wake()
    {
        // Each write adds one to the eventfd counter, and run() reads it back to zero once per
        // wake-up, so many writes make a single wake; a failed write is ignored, since a counter
        // that is not zero already wakes poll.
        if (m_wake >= 0) {
            const uint64_t one = 1;
            (void)!::write(m_wake, &one, sizeof one);
        }
    }

    void setPaused(bool paused)
    {
        {
            std::lock_guard lock(m_mutex);
            m_paused = paused;
        }
        wake();
    }

    bool waitUntilQuiet(int timeoutMs)
    {
        std::unique_lock lock(m_mutex);
        // Each caller takes a new ticket; run() copies the latest ticket at the top of an
        // iteration and records it done at the end, so waiters holding tickets 3 and 4 are both
        // released by one iteration that copied 4. The wake is written with the lock released so
        // the thread can take it.
        const quint64 wanted = ++m_syncRequested;
        lock.unlock();
        wake();
        lock.lock();
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return m_syncDone >= wanted || !m_running; });
    }

    // A long walk of a big tree must not hold up a restart.
    bool stopRequested() const
    {
        std::lock_guard lock(m_mutex);
        return m_stop;
    }

    bool isRunning() const
    {
        std::lock_guard lock(m_mutex);
        return m_running;
    }

    int watchCount() const
    {
        std::lock_guard lock(m_mutex);
        return m_count;
    }

    const QString &folder() const { return m_folder; }
    bool subtree() const { return m_subtree; }

private:
    void run()
    {
        // The first walk runs on the worker thread, so start() does not wait for a big tree to be
        // watched.
        if (m_subtree)
            watchBelow(m_path);
        bool pending = false;
        bool wasPaused = true;
        Clock::time_point deadline;
        for (;;) {
            bool paused;
            bool gated; // this process runs or undoes: its own moves are no outside change
            quint64 sync;
            bool syncWaiting;
            {
                std::lock_guard lock(m_mutex);
                if (m_stop)
                    break;
                paused = m_paused;
                sync = m_syncRequested;
                gated = !OperationIdle::isIdle();
                paused = paused || gated;
                syncWaiting = m_syncDone < sync;
            }
            // Changes gathered while paused wait for a quiet moment like any other.
            if (wasPaused && !paused && pending)
                deadline = Clock::now() + kQuiet;
            wasPaused = paused;

            // -1 makes poll sleep until an event or a wake. With a deadline 40 ms away the timeout
            // is 41 ms; the extra millisecond keeps a rounded-down wait from waking just before
            // the deadline and polling again at once.
            int timeout = -1;
            // Changes held back by setPaused alone need no timeout, since setPaused wakes the
            // thread itself; only the operation gate needs polling.
            if (pending && !paused) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                timeout = int(std::max<long long>(0, left.count() + 1));
            } else if (pending && gated) {
                timeout = int(kGatePoll.count()); // the gate has no wake-up of its own
            }
            // Someone waits for the queue to be read: read it without sleeping first.
            if (syncWaiting && timeout < 0)
                timeout = 0;
            pollfd fds[2] = {{m_inotify, POLLIN, 0}, {m_wake, POLLIN, 0}};
            if (::poll(fds, 2, timeout) < 0 && errno != EINTR)
                break;
            if (fds[1].revents & POLLIN) {
                uint64_t count;
                (void)!::read(m_wake, &count, sizeof count);
            }
            bool gone = false;
            // Every reportable event moves the deadline to kQuiet from now, so a burst is reported
            // once, kQuiet after its last event.
            if (readEvents(pending, gone)) {
                deadline = Clock::now() + kQuiet;
            }
            // The watch has ended: changes still pending are not reported, and the loop ends as it
            // does after stop.
            if (gone) {
                Q_EMIT m_owner->folderGone();
                break;
            }
            if (pending && !paused && Clock::now() >= deadline) {
                pending = false;
                Q_EMIT m_owner->folderChanged();
            }
            // The copied ticket is recorded done only once nothing is pending or the loop is
            // paused, so a waiter returns after folderChanged; a ticket taken after the copy waits
            // for the next iteration. std::max keeps m_syncDone from going back.
            if (!pending || paused) {
                std::lock_guard lock(m_mutex);
                m_syncDone = std::max(m_syncDone, sync);
                m_changed.notify_all();
            }
        }
        std::lock_guard lock(m_mutex);
        m_running = false;
        m_changed.notify_all();
    }

    /// Reads every queued event; true when one of them is worth reporting.
    bool readEvents(bool &pending, bool &gone)
    {
        bool report = false;
        // Aligned for inotify_event so each record can be read in place; the descriptor is
        // non-blocking, so this loop ends when the queue is empty.
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t got = ::read(m_inotify, buffer, sizeof buffer);
            if (got <= 0)
                break;
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                if (event->mask & IN_Q_OVERFLOW) {
                    // Changes were lost: read the list again, and watch what may have come.
                    report = true;
                    // Walking again adds watches for folders that came while events were lost;
                    // folders already watched keep their descriptor, because inotify hands back
                    // the existing one.
                    if (m_subtree)
                        watchBelow(m_path);
                    continue;
                }
                // The root's own end, including the IN_IGNORED that follows when inotify drops the
                // root watch, ends the whole monitor.
                if (event->wd == m_root &&
                    (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED))) {
                    gone = true;
                    continue;
                }
                // inotify dropped this subfolder's watch, after the folder was deleted or after
                // inotify_rm_watch, so it leaves the map and the count.
                if (event->mask & IN_IGNORED) {
                    forget(event->wd);
                    continue;
                }
                if (!(event->mask & IN_ISDIR) || !(event->mask & kFolderEvents))
                    continue; // files and the subfolders' own ends come as their parents' events
                report = true;
                if (!m_subtree || event->len == 0)
                    continue;
                const auto folder = m_watches.find(event->wd);
                if (folder == m_watches.end())
                    continue;
                const QByteArray path = childPath(folder->second, QByteArray(event->name));
                // A folder created or moved in is watched together with everything below it, since
                // a folder moved in may already hold subfolders.
                if (event->mask & (IN_CREATE | IN_MOVED_TO))
                    watchBelow(path, true);
                else if (event->mask & IN_MOVED_FROM)
                    unwatchBelow(path);
            }
        }
        if (report)
            pending = true;
        return report;
    }

    /// Watches path's subfolders (and path itself with self), never through a link, as long as
    /// the limit allows.
    void watchBelow(const QByteArray &path, bool self = false)
    {
        // Depth-first with an explicit stack; the limit and the stop flag are checked before every
        // add, so a big walk ends early on a restart or at the limit.
        const int limit = FolderMonitor::watchLimit();
        std::vector<QByteArray> todo;
        if (self)
            todo.push_back(path);
        else
            pushSubfolders(path, todo);
        while (!todo.empty()) {
            const QByteArray folder = std::move(todo.back());
            todo.pop_back();
            if (watchCount() >= limit || stopRequested())
                return;
            // IN_DONT_FOLLOW keeps links from being watched and IN_ONLYDIR makes a non-folder
            // fail; a folder that cannot be watched is skipped along with everything below it.
            const int wd = ::inotify_add_watch(m_inotify, folder.constData(),
                                               kMask | IN_ONLYDIR | IN_DONT_FOLLOW);
            if (wd < 0)
                continue;
            // inotify_add_watch returns the existing descriptor for a folder already watched, so
            // the path is updated and the count rises only for a new watch.
            if (m_watches.insert_or_assign(wd, folder).second) {
                std::lock_guard lock(m_mutex);
                ++m_count;
            }
            pushSubfolders(folder, todo);
        }
    }

    static void pushSubfolders(const QByteArray &folder, std::vector<QByteArray> &todo)
    {
        FolderScan scan;
        if (!scan.open(folder, true) || !scan.readEntries())
            return;
        for (const FolderScan::Entry &entry : scan.entries()) {
            // Entries of unknown kind are checked with status(); a folder that cannot be opened or
            // read adds nothing.
            const bool isFolder =
                entry.kind == FolderScan::Kind::Folder ||
                (entry.kind == FolderScan::Kind::Unknown && scan.status(entry).isFolder);
            if (isFolder)
                todo.push_back(childPath(folder, QByteArray(entry.data, qsizetype(entry.size))));
        }
    }

    /// A folder moved out of the tree must not report from its new place.
    void unwatchBelow(const QByteArray &path)
    {
        // Matches the path itself and anything below it by prefix with a slash, so "/a/b" does not
        // catch "/a/bc"; the root is never removed.
        for (auto it = m_watches.begin(); it != m_watches.end();) {
            if (it->first != m_root && (it->second == path || it->second.startsWith(path + '/'))) {
                ::inotify_rm_watch(m_inotify, it->first);
                it = m_watches.erase(it);
                std::lock_guard lock(m_mutex);
                --m_count;
            } else {
                ++it;
            }
        }
    }

    void forget(int wd)
    {
        if (m_watches.erase(wd)) {
            std::lock_guard lock(m_mutex);
            --m_count;
        }
    }

    FolderMonitor *m_owner;
    const QString m_folder;
    const QByteArray m_path;
    const bool m_subtree;
    int m_inotify = -1;
    int m_wake = -1;
    int m_root = -1;
    std::unordered_map<int, QByteArray> m_watches; // the thread's own once it runs
    std::thread m_thread;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stop = false;
    bool m_paused = false;
    bool m_running = false;
    // Mirrors m_watches.size() under the lock, because other threads read the count while the map
    // belongs to the worker thread.
    int m_count = 0;
    quint64 m_syncRequested = 0;
    quint64 m_syncDone = 0;
};

FolderMonitor::FolderMonitor(QObject *parent)
    : QObject(parent)
{
}

FolderMonitor::~FolderMonitor()
{
    stop();
}

bool FolderMonitor::start(const QString &folder, bool subtree)
{
    // The earlier worker is destroyed, and its thread joined, before a new one starts; on failure
    // m_worker stays empty from this stop.
    stop();
    auto worker = std::make_unique<Worker>(this, QDir::cleanPath(folder), subtree);
    if (!worker->open(m_paused))
        return false;
    m_worker = std::move(worker);
    return true;
}

void FolderMonitor::stop()
{
    m_worker.reset();
}

bool FolderMonitor::isRunning() const
{
    return m_worker && m_worker->isRunning();
}

QString FolderMonitor::folder() const
{
    return m_worker ? m_worker->folder() : QString();
}

bool FolderMonitor::subtree() const
{
    return m_worker && m_worker->subtree();
}

void FolderMonitor::setPaused(bool paused)
{
    m_paused = paused;
    if (m_worker)
        m_worker->setPaused(paused);
}

bool FolderMonitor::isPaused() const
{
    return m_paused;
}

int FolderMonitor::watchCount() const
{
    return m_worker ? m_worker->watchCount() : 0;
}

int FolderMonitor::watchLimit()
{
    // Read once per process. Without the file the default of 8192 gives 2048, and 65536 gives
    // 16384; text that atoi cannot read gives 0, which is raised to 4 and so gives a limit of 1.
    static const int limit = [] {
        int watches = 8192;
        const int fd = ::open("/proc/sys/fs/inotify/max_user_watches", O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            char text[32] = {};
            if (::read(fd, text, sizeof text - 1) > 0)
                watches = std::max(4, std::atoi(text));
            ::close(fd);
        }
        return watches / 4;
    }();
    return limit;
}

bool FolderMonitor::waitUntilQuiet(int timeoutMs)
{
    return !m_worker || m_worker->waitUntilQuiet(timeoutMs);
}
