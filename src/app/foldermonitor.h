#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

/// Watches the current folder on a thread of its own for subfolders that are created,
/// deleted or renamed by other programs (changes of files are not reported). A burst of such
/// changes, or a lost event queue, is reported once, when the folder has been quiet for a
/// moment. With subtree set, every folder below is watched too, new ones as they come, up to
/// a quarter of the user's inotify watches.
class FolderMonitor : public QObject
{
    Q_OBJECT

public:
    explicit FolderMonitor(QObject *parent = nullptr);
    ~FolderMonitor() override;

    /// Stops any earlier watch and watches folder; false (and no watch) when the folder
    /// cannot be watched.
    bool start(const QString &folder, bool subtree);
    void stop();
    bool isRunning() const;
    QString folder() const;
    bool subtree() const;

    /// While paused, changes are gathered but not reported; resuming reports them once.
    void setPaused(bool paused);
    bool isPaused() const;

    /// How many folders are watched (the folder itself included).
    int watchCount() const;
    /// A quarter of the user's inotify watches: the most one subtree may take.
    static int watchLimit();

    /// Blocks until the monitor has read every change made so far and reported what it will
    /// report, or is paused with nothing more to read; false after timeoutMs.
    bool waitUntilQuiet(int timeoutMs = 10000);

Q_SIGNALS:
    /// Subfolders changed (or changes were lost): the folder's list should be read again.
    /// Emitted on the monitor's thread.
    void folderChanged();
    /// The watched folder itself was deleted, moved away or unmounted; the watch has ended.
    void folderGone();

private:
    class Worker;
    std::unique_ptr<Worker> m_worker;
    bool m_paused = false;
};
