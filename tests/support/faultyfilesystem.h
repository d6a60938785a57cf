#pragma once

#include "core/platform/filesystem.h"

#include <QList>

#include <cerrno>
#include <functional>
#include <optional>

namespace Platform {

/// A FileSystem for tests: forwards every call to another one, numbers the calls that change
/// something (steps, from 1) and fails chosen calls with a chosen errno before they reach it.
class FaultyFileSystem : public FileSystem
{
public:
    enum class Call {
        Status,
        Move,
        MoveReplacing,
        RenameCaseOnly,
        Copy,
        CopyReplacing,
        HardLink,
        SymbolicLink,
        MoveToTrash,
        MakeFolder,
        MakeFolders,
        RemoveFile,
        RemoveFolder,
        SetTimes,
        SetBirthTime,
        SetMode,
        SetDosAttributes,
        SetHiddenNames,
        CreateFile,
        DosAttributes, // reads, failed like Status but not counted as steps
        HiddenNames,
    };

    /// Which calls fail: all conditions that are set must hold.
    struct Fault
    {
        int step = 0;             // only this step (1-based); 0: any call
        QString path;             // only calls whose source or target contains this text
        std::optional<Call> call; // only this kind of call
        int code = EIO;           // the errno to fail with
        int times = 1;            // how many matching calls fail; -1: all of them
    };

    /// Runs before each step with its number, kind and paths; a crash hook may end the
    /// process here, so that step k is never made.
    using StepHook =
        std::function<void(int step, Call call, const QString &source, const QString &target)>;

    explicit FaultyFileSystem(FileSystem &inner);

    /// Adds a rule; the first matching rule with calls left decides.
    void addFault(const Fault &fault);
    /// Fails step number step with errno code.
    void failStep(int step, int code = EIO);
    /// Fails every call on a path containing text with errno code.
    void failPath(const QString &text, int code = EIO);
    /// Removes every rule; the step count goes on.
    void clearFaults();
    /// Sets the hook run before every step (an empty function removes it).
    void setStepHook(StepHook hook);
    /// Sets the hook run when a step has returned, failed or not: a crash hook there ends the
    /// process after step k changed the disk and before its caller could note it.
    void setStepDoneHook(StepHook hook);

    /// The number of steps made so far (failed ones included).
    int steps() const;
    /// One line per step so far: "<call> <source>[ -> <target>]", with " FAILED" for failures.
    QStringList journal() const;
    /// The name of a call as the journal writes it ("move", "makeFolders"...).
    static QString callName(Call call);

    Result<FileStatus> status(const QString &path) override;
    bool exists(const QString &path) override;
    bool sameObject(const QString &first, const QString &second) override;

    Result<void> move(const QString &source, const QString &target) override;
    Result<void> moveReplacing(const QString &source, const QString &target) override;
    Result<void> renameCaseOnly(const QString &source, const QString &target) override;
    Result<void> copy(const QString &source, const QString &target) override;
    Result<void> copyReplacing(const QString &source, const QString &target) override;
    Result<void> hardLink(const QString &source, const QString &target) override;
    Result<void> symbolicLink(const QString &source, const QString &target) override;
    Result<void> moveToTrash(const QString &path) override;

    Result<void> makeFolder(const QString &path) override;
    Result<QStringList> makeFolders(const QString &path) override;
    Result<void> removeFile(const QString &path) override;
    Result<void> removeFolder(const QString &path) override;

    Result<void> setTimes(const QString &path, const std::optional<timespec> &modified,
                          const std::optional<timespec> &accessed) override;
    Result<void> setBirthTime(const QString &path, const timespec &birth) override;
    Result<void> setMode(const QString &path, std::uint32_t mode) override;
    Result<std::uint32_t> dosAttributes(const QString &path) override;
    Result<void> setDosAttributes(const QString &path, std::uint32_t bits) override;
    Result<QStringList> hiddenNames(const QString &folder) override;
    Result<void> setHiddenNames(const QString &folder, const QStringList &names) override;
    Result<void> createFile(const QString &path, std::uint64_t size) override;

private:
    std::optional<Error> injected(Call call, int step, const QString &source,
                                  const QString &target);
    std::optional<Error> beginStep(Call call, const QString &source, const QString &target = {});
    template<typename T>
    Result<T> finish(Result<T> result);

    FileSystem &m_inner;
    QList<Fault> m_faults;
    StepHook m_hook;
    StepHook m_doneHook;
    Call m_call = Call::Status; // the step under way, for m_doneHook
    QString m_source;
    QString m_target;
    int m_steps = 0;
    QStringList m_journal;
};

} // namespace Platform
