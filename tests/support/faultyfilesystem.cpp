/*
 * Wraps another FileSystem so tests can fail chosen calls with a chosen errno and record the order
 * of changes. Each changing call goes through beginStep, which numbers it, writes a journal line,
 * stores its kind and paths, runs the before-hook and asks injected whether a rule fails it. The
 * wrapper then either returns that error or forwards the call to m_inner, and passes either result
 * through finish, which marks failures in the journal and runs the done-hook. Reads such as status
 * only ask injected, with step 0, so they are neither counted nor journaled and run no hooks.
 * Rules, step count and journal persist across calls.
 */
#include "faultyfilesystem.h"

#include "core/platform/posix.h"

namespace Platform {

FaultyFileSystem::FaultyFileSystem(FileSystem &inner)
    : m_inner(inner)
{
}

void FaultyFileSystem::addFault(const Fault &fault)
{
    // Rules keep their insertion order and injected scans them from the front, so an earlier rule
    // with failures left wins over a later one for the same call.
    m_faults.append(fault);
}

void FaultyFileSystem::failStep(int step, int code)
{
    // With path and call unset and times left at 1, this fails just the single step numbered step,
    // of any kind; e.g. failStep(3, ENOSPC) fails the third changing call once.
    Fault fault;
    fault.step = step;
    fault.code = code;
    addFault(fault);
}

void FaultyFileSystem::failPath(const QString &text, int code)
{
    Fault fault;
    fault.path = text;
    fault.code = code;
    // times -1 never reaches 0 because injected only decrements positive counts, so the rule fails
    // every matching call, reads included.
    fault.times = -1;
    addFault(fault);
}

void FaultyFileSystem::clearFaults()
{
    // Only the rules go; m_steps and m_journal keep counting, so step numbers in later rules must
    // allow for the steps already made.
    m_faults.clear();
}

void FaultyFileSystem::setStepHook(StepHook hook)
{
    m_hook = std::move(hook);
}

void FaultyFileSystem::setStepDoneHook(StepHook hook)
{
    m_doneHook = std::move(hook);
}

int FaultyFileSystem::steps() const
{
    return m_steps;
}

QStringList FaultyFileSystem::journal() const
{
    return m_journal;
}

QString FaultyFileSystem::callName(Call call)
{
    switch (call) {
    case Call::Status:
        return QStringLiteral("status");
    case Call::Move:
        return QStringLiteral("move");
    case Call::MoveReplacing:
        return QStringLiteral("moveReplacing");
    case Call::RenameCaseOnly:
        return QStringLiteral("renameCaseOnly");
    case Call::Copy:
        return QStringLiteral("copy");
    case Call::CopyReplacing:
        return QStringLiteral("copyReplacing");
    case Call::HardLink:
        return QStringLiteral("hardLink");
    case Call::SymbolicLink:
        return QStringLiteral("symbolicLink");
    case Call::MoveToTrash:
        return QStringLiteral("moveToTrash");
    case Call::MakeFolder:
        return QStringLiteral("makeFolder");
    case Call::MakeFolders:
        return QStringLiteral("makeFolders");
    case Call::RemoveFile:
        return QStringLiteral("removeFile");
    case Call::RemoveFolder:
        return QStringLiteral("removeFolder");
    case Call::SetTimes:
        return QStringLiteral("setTimes");
    case Call::SetBirthTime:
        return QStringLiteral("setBirthTime");
    case Call::SetMode:
        return QStringLiteral("setMode");
    case Call::SetDosAttributes:
        return QStringLiteral("setDosAttributes");
    case Call::SetHiddenNames:
        return QStringLiteral("setHiddenNames");
    case Call::CreateFile:
        return QStringLiteral("createFile");
    case Call::DosAttributes:
        return QStringLiteral("dosAttributes");
    case Call::HiddenNames:
        return QStringLiteral("hiddenNames");
    }
    // Reached only for a value outside the enumerators, which then gets an empty name.
    return {};
}

// Returns the error of the first rule that matches this call and still has failures left, using up
// one of them, or nothing when none matches. Reads pass step 0, so a rule tied to a step number
// never matches them.
std::optional<Error> FaultyFileSystem::injected(Call call, int step, const QString &source,
                                                const QString &target)
{
    for (Fault &fault : m_faults) {
        // A used-up rule is skipped, and a step-bound rule matches only its own step.
        if (fault.times == 0 || (fault.step != 0 && fault.step != step))
            continue;
        if (fault.call && *fault.call != call)
            continue;
        // The path is a substring test on source, or on target when one is given; e.g. rule path
        // "b" matches a move of "/a" to "/b".
        if (!fault.path.isEmpty() && !source.contains(fault.path) &&
            !(target.size() && target.contains(fault.path)))
            continue;
        if (fault.times > 0)
            --fault.times;
        // The message reads e.g. Cannot move "/a" to "/b", and the errno comes from the rule's
        // code.
        QString what = callName(call) + QStringLiteral(" \"") + source + QLatin1Char('"');
        if (!target.isEmpty())
            what += QStringLiteral(" to \"") + target + QLatin1Char('"');
        return Posix::error(fault.code, QStringLiteral("Cannot ") + what);
    }
    return std::nullopt;
}

std::optional<Error> FaultyFileSystem::beginStep(Call call, const QString &source,
                                                 const QString &target)
{
    // Pre-increment makes the first step 1, and a step that then fails, injected or not, keeps its
    // number.
    const int step = ++m_steps;
    // e.g. "move /a -> /b"; finish may append " FAILED" to this same line.
    QString line = callName(call) + QLatin1Char(' ') + source;
    if (!target.isEmpty())
        line += QStringLiteral(" -> ") + target;
    m_journal.append(line);
    // Stored so that finish can hand the done-hook this step's kind and paths after the call has
    // returned.
    m_call = call;
    m_source = source;
    m_target = target;
    // The hook runs before the rule check, so a hook that ends the process at step k does so even
    // when step k was set to fail.
    if (m_hook)
        m_hook(step, call, source, target);
    // Here the real step number is passed, so failStep rules can match, unlike on reads.
    return injected(call, step, source, target);
}

template<typename T>
Result<T> FaultyFileSystem::finish(Result<T> result)
{
    // beginStep always runs before finish, so the journal has a line for this step; the check only
    // guards last().
    if (!result && !m_journal.isEmpty())
        m_journal.last() += QStringLiteral(" FAILED");
    if (m_doneHook)
        m_doneHook(m_steps, m_call, m_source, m_target);
    return result;
}

Result<FileStatus> FaultyFileSystem::status(const QString &path)
{
    // Step 0: only rules without a step number can fail a read, and it adds no journal line and
    // runs no hook.
    if (auto error = injected(Call::Status, 0, path, {}))
        return *error;
    return m_inner.status(path);
}

bool FaultyFileSystem::exists(const QString &path)
{
    // Never failed, counted or journaled; goes straight to the inner file system.
    return m_inner.exists(path);
}

bool FaultyFileSystem::sameObject(const QString &first, const QString &second)
{
    return m_inner.sameObject(first, second);
}

Result<void> FaultyFileSystem::move(const QString &source, const QString &target)
{
    // An injected error still goes through finish, so the journal marks it FAILED and the
    // done-hook sees the step, while m_inner is never called.
    if (auto error = beginStep(Call::Move, source, target))
        return finish<void>(*error);
    // A real failure from m_inner is journaled and reported to the done-hook the same way.
    return finish(m_inner.move(source, target));
}

Result<void> FaultyFileSystem::moveReplacing(const QString &source, const QString &target)
{
    if (auto error = beginStep(Call::MoveReplacing, source, target))
        return finish<void>(*error);
    return finish(m_inner.moveReplacing(source, target));
}

Result<void> FaultyFileSystem::renameCaseOnly(const QString &source, const QString &target)
{
    if (auto error = beginStep(Call::RenameCaseOnly, source, target))
        return finish<void>(*error);
    return finish(m_inner.renameCaseOnly(source, target));
}

Result<void> FaultyFileSystem::copy(const QString &source, const QString &target)
{
    if (auto error = beginStep(Call::Copy, source, target))
        return finish<void>(*error);
    return finish(m_inner.copy(source, target));
}

Result<void> FaultyFileSystem::copyReplacing(const QString &source, const QString &target)
{
    if (auto error = beginStep(Call::CopyReplacing, source, target))
        return finish<void>(*error);
    return finish(m_inner.copyReplacing(source, target));
}

Result<void> FaultyFileSystem::hardLink(const QString &source, const QString &target)
{
    if (auto error = beginStep(Call::HardLink, source, target))
        return finish<void>(*error);
    return finish(m_inner.hardLink(source, target));
}

Result<void> FaultyFileSystem::symbolicLink(const QString &source, const QString &target)
{
    if (auto error = beginStep(Call::SymbolicLink, source, target))
        return finish<void>(*error);
    return finish(m_inner.symbolicLink(source, target));
}

Result<void> FaultyFileSystem::moveToTrash(const QString &path)
{
    // One-path steps leave target empty, so the journal line has no arrow and path rules test only
    // the source.
    if (auto error = beginStep(Call::MoveToTrash, path))
        return finish<void>(*error);
    return finish(m_inner.moveToTrash(path));
}

Result<void> FaultyFileSystem::makeFolder(const QString &path)
{
    if (auto error = beginStep(Call::MakeFolder, path))
        return finish<void>(*error);
    return finish(m_inner.makeFolder(path));
}

Result<QStringList> FaultyFileSystem::makeFolders(const QString &path)
{
    // The explicit type turns the error into a Result<QStringList>.
    if (auto error = beginStep(Call::MakeFolders, path))
        return finish<QStringList>(*error);
    return finish(m_inner.makeFolders(path));
}

Result<void> FaultyFileSystem::removeFile(const QString &path)
{
    if (auto error = beginStep(Call::RemoveFile, path))
        return finish<void>(*error);
    return finish(m_inner.removeFile(path));
}

Result<void> FaultyFileSystem::removeFolder(const QString &path)
{
    if (auto error = beginStep(Call::RemoveFolder, path))
        return finish<void>(*error);
    return finish(m_inner.removeFolder(path));
}

Result<void> FaultyFileSystem::setTimes(const QString &path,
                                        const std::optional<timespec> &modified,
                                        const std::optional<timespec> &accessed)
{
    if (auto error = beginStep(Call::SetTimes, path))
        return finish<void>(*error);
    return finish(m_inner.setTimes(path, modified, accessed));
}

Result<void> FaultyFileSystem::setBirthTime(const QString &path, const timespec &birth)
{
    if (auto error = beginStep(Call::SetBirthTime, path))
        return finish<void>(*error);
    return finish(m_inner.setBirthTime(path, birth));
}

Result<void> FaultyFileSystem::setMode(const QString &path, std::uint32_t mode)
{
    if (auto error = beginStep(Call::SetMode, path))
        return finish<void>(*error);
    return finish(m_inner.setMode(path, mode));
}

Result<std::uint32_t> FaultyFileSystem::dosAttributes(const QString &path)
{
    // Like status: not a step, so only step-free rules apply.
    if (auto error = injected(Call::DosAttributes, 0, path, {}))
        return *error;
    return m_inner.dosAttributes(path);
}

Result<void> FaultyFileSystem::setDosAttributes(const QString &path, std::uint32_t bits)
{
    if (auto error = beginStep(Call::SetDosAttributes, path))
        return finish<void>(*error);
    return finish(m_inner.setDosAttributes(path, bits));
}

Result<QStringList> FaultyFileSystem::hiddenNames(const QString &folder)
{
    // Likewise for reading the folder; the setter below is a counted step.
    if (auto error = injected(Call::HiddenNames, 0, folder, {}))
        return *error;
    return m_inner.hiddenNames(folder);
}

Result<void> FaultyFileSystem::setHiddenNames(const QString &folder, const QStringList &names)
{
    if (auto error = beginStep(Call::SetHiddenNames, folder))
        return finish<void>(*error);
    return finish(m_inner.setHiddenNames(folder, names));
}

Result<void> FaultyFileSystem::createFile(const QString &path, std::uint64_t size)
{
    if (auto error = beginStep(Call::CreateFile, path))
        return finish<void>(*error);
    return finish(m_inner.createFile(path, size));
}

} // namespace Platform
