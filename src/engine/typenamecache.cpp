/*
 * Maps a lower-cased extension to its MIME type comment through one process-wide hash guarded by a
 * mutex, filling the hash on the first lookup of each extension. The folder name is computed once,
 * on first call, as a function-local static.
 */
#include "typenamecache.h"

#include <QHash>
#include <QMimeDatabase>

#include <mutex>

namespace TypeNameCache {

namespace {
std::mutex g_mutex;
QHash<QString, QString> g_byExtension; // guarded by g_mutex
} // namespace

QString forExtension(const QString &extensionLower)
{
    {
        std::lock_guard lock(g_mutex);
        const auto it = g_byExtension.constFind(extensionLower);
        if (it != g_byExtension.cend())
            return *it;
    }
    // Looked up outside the lock; a race only repeats the same lookup.
    const QMimeDatabase db;
    QString name;
    if (!extensionLower.isEmpty()) {
        // The "x" prefix turns the extension, dot included, into a file name that the database's
        // glob patterns can match. No match, or an empty extension, falls back to the generic
        // binary type's comment.
        const QList<QMimeType> types =
            db.mimeTypesForFileName(QStringLiteral("x") + extensionLower);
        if (!types.isEmpty())
            name = types.first().comment();
    }
    if (name.isEmpty())
        name = db.mimeTypeForName(QStringLiteral("application/octet-stream")).comment();
    std::lock_guard lock(g_mutex);
    // insert returns the stored value, so a thread that lost a race simply overwrites the entry
    // with an equal name.
    return *g_byExtension.insert(extensionLower, name);
}

QString forFolder()
{
    static const QString name =
        QMimeDatabase().mimeTypeForName(QStringLiteral("inode/directory")).comment();
    return name;
}

} // namespace TypeNameCache
