/*
 * Loads the shared library registered for a class, at most once per path, and asks its
 * DllGetClassObject entry for a dispatch table. create joins the registry lookup to this load and
 * reports each failure as error 429 with the loader's reason.
 */
#include "scriptclass.h"

#include "core/folders.h"
#include "script/classregistry.h"

#include <QDir>
#include <QHash>
#include <QLibrary>

#include <memory>
#include <mutex>

namespace ScriptClass {

namespace {

using GetClassObject = int32_t (*)(const char *, const LexalDispatch **);

// The mutex serialises reads and inserts of the library table below; both function-local statics
// are built once, on first use.
std::mutex &libraryMutex()
{
    static std::mutex m;
    return m;
}

/// Loaded libraries by path; never unloaded, as objects of them may live in any engine.
QHash<QString, QLibrary *> &loaded()
{
    static QHash<QString, QLibrary *> libraries;
    return libraries;
}

} // namespace

Result<const LexalDispatch *> load(const QString &library, const QString &classId)
{
    QLibrary *lib = nullptr;
    {
        const std::lock_guard lock(libraryMutex());
        lib = loaded().value(library);
        if (!lib) {
            auto fresh = std::make_unique<QLibrary>(library);
            // A failed load is not remembered, so the next call tries the path again; the
            // unique_ptr deletes the QLibrary on that failure.
            if (!fresh->load())
                return Error{429, fresh->errorString()};
            lib = fresh.release();
            loaded().insert(library, lib);
        }
    }
    // Resolving happens outside the lock, because a library in the table is never removed or
    // deleted.
    const auto get = reinterpret_cast<GetClassObject>(lib->resolve("DllGetClassObject"));
    if (!get)
        return Error{429, QStringLiteral("%1 does not make script objects").arg(library)};
    const LexalDispatch *dispatch = nullptr;
    // The class id is passed as a Latin-1 C string. A non-zero return, a null table or a version
    // below 1 all count as the library not making the class.
    if (get(classId.toLatin1().constData(), &dispatch) != 0 || !dispatch || dispatch->version < 1)
        return Error{429, QStringLiteral("%1 does not make the class %2").arg(library, classId)};
    return dispatch;
}

Result<const LexalDispatch *> create(const QString &progId)
{
    const Result<ClassRegistry::Class> found = ClassRegistry::find(progId);
    if (!found)
        return found.error();
    const Result<const LexalDispatch *> made = load(found->library, found->classId);
    // The registry's "cannot be loaded" text comes first and the loader's reason follows in
    // parentheses.
    if (!made)
        return Error{429, ClassRegistry::notLoadedText(progId) + QStringLiteral(" (") +
                              made.error().message + u')'};
    return made;
}

// The path goes two levels up from the data folder: with data in /opt/x/share/vexmoor it is
// /opt/x/lib/liblexal.so.
QString bundledLexal()
{
    // the data folder is ../share/vexmoor beside the executable
    return QDir::cleanPath(Folders::dataFolder() + QStringLiteral("/../../lib/liblexal.so"));
}

} // namespace ScriptClass
