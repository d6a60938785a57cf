#pragma once

#include "core/result.h"

#include <QString>
#include <QStringList>

class CIniFile;

/// The favorite folders: at most 20, newest first, kept in section "Favorites" of the main
/// settings file from the oldest (first line) to the newest (last line).
class Favorites
{
public:
    static constexpr int kMaximum = 20;
    /// String-table id of the disabled menu item shown when there are none.
    static constexpr int kEmptyMenuText = 273;

    /// The folder a favorite stands for, as the folder drop-down takes it: no trailing "/"
    /// (the root stays "/"), and an existing file gives its folder.
    static QString normalise(const QString &path);
    /// Why text cannot be a favorite (empty, a line break or NUL), or empty when it can.
    static QString problem(const QString &folder);

    /// Reads the section; the 20 newest lines at most.
    void load(const CIniFile &ini);
    /// Writes the section as a whole, oldest first.
    Result<void> save(CIniFile &ini) const;

    /// Newest first.
    const QStringList &folders() const { return m_folders; }
    /// Puts the normalised folder at the head: an equal one moves up, the 21st drops the oldest.
    /// Fails, changing nothing, when it cannot be stored.
    Result<void> add(const QString &path);
    /// Removes the normalised folder; whether it was there.
    bool remove(const QString &path);
    /// Replaces the list (the dialog's OK), newest first; the first 20 are kept.
    Result<void> setFolders(const QStringList &folders);

    /// The menu text of item k (from 0): "&1".."&9", "1&0", then plain numbers, a space and the
    /// folder with "&" doubled.
    static QString menuText(int k, const QString &folder);
    /// The menu texts in list order.
    QStringList menuTexts() const;

private:
    QStringList m_folders;
};
