#pragma once

#include <QString>

class CIniFile;

/// One process's life in the settings and state folders: a marker `running/<pid>` locked while
/// the process lives, so that a start tells a crash from another window still open, and its own
/// scratch folder `Temp/<pid>`, which goes with it.
class Session
{
public:
    /// stateFolder holds `running/`; tempRoot is the shared "Temp" folder.
    Session(const QString &stateFolder, const QString &tempRoot);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    /// Takes this process's marker, removes what dead processes left (their markers and Temp
    /// folders) and writes `ErrorAbort` = 1. Returns whether a previous process ended without
    /// finishing: a marker found with its lock free.
    bool start(CIniFile &settings);
    /// Removes this process's Temp folder and marker; `ErrorAbort` = 0 once no other process
    /// runs. Safe to call twice.
    void finish(CIniFile &settings);

    /// This process's scratch folder, created on first use; empty when it cannot be.
    QString tempFolder();

    /// Removes path and everything below it without following any symbolic link: a link is
    /// removed itself, never what it points to.
    static bool removeTree(const QString &path);

private:
    bool othersRunning() const;

    QString m_running;
    QString m_tempRoot;
    QString m_marker;
    int m_markerFd = -1;
    bool m_madeTempRoot = false;
    bool m_started = false;
};
