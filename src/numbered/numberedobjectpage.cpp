/*
 * Holds the settings of a page that creates a numbered series of empty or copied files or folders,
 * filled through the set...Text setters, which parse box text and keep a validity flag beside each
 * value. objectName turns an index into a name, and previewRow and showsProgress read that state
 * for the list and the progress choice. validate checks the state in a fixed order and returns the
 * first refusal; Create does not check again, so it is meant to run only after validate returns
 * none. Create makes each object through createOne, turns an existing name into a skip, and sends
 * other failures through the ErrorQuestion and progress callbacks.
 */
#include "numberedobjectpage.h"

#include "core/filename.h"
#include "core/platform/memory.h"
#include "core/stringtable.h"
#include "engine/conflicttreatment.h"

#include <QLocale>
#include <QRegularExpression>

#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// Upper bound for the amount, enforced in validate, which also keeps int(m_amount) in Create
// within int.
constexpr qint64 kMaxAmount = 10000000;

// Pairs the message id with its string-table text.
CNumberedObjectPage::Refusal refusal(int message)
{
    return {message, StringTable::text(message)};
}

// The path with every link resolved, so that a source reached through a link is still seen
// to hold the target; the path itself when it cannot be resolved.
QString canonical(const QString &path)
{
    // realpath with a null buffer allocates the result, which is why it is released with std::free
    // below.
    char *resolved = ::realpath(FileName::encode(path).constData(), nullptr);
    if (!resolved)
        return path;
    const QString result = FileName::decode(QByteArray(resolved));
    std::free(resolved);
    return result;
}

bool within(const QString &path, const QString &folder)
{
    // The separator in the prefix test keeps "/a/bc" from counting as within "/a/b"; the root
    // folder holds every path.
    return path == folder || folder == u"/" || path.startsWith(folder + u'/');
}

} // namespace

CNumberedObjectPage::CNumberedObjectPage(Platform::FileSystem &fileSystem)
    : m_fs(fileSystem)
{
}

// Commas are stripped first, so "2,048" reads 2048; "1.5K" splits into 1.5 and the unit K, giving
// 1536. Units are exact and case-sensitive, so "k" or "KB" is refused with SizeUnit, and empty
// text fails the pattern.
std::optional<std::uint64_t> CNumberedObjectPage::parseSize(const QString &text, int *message)
{
    const auto refuse = [message](int id) {
        if (message)
            *message = id;
        return std::nullopt;
    };
    QString t = text;
    t.remove(u',');
    t = t.trimmed();
    static const QRegularExpression pattern(
        QStringLiteral("^([+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)\\s*(.*)$"));
    const QRegularExpressionMatch m = pattern.match(t);
    if (!m.hasMatch())
        return refuse(SizeNotANumber);
    bool ok = false;
    // The C locale fixes "." as the decimal point whatever the user's locale is.
    const double value = QLocale::c().toDouble(m.captured(1), &ok);
    if (!ok || !std::isfinite(value))
        return refuse(SizeNotANumber);
    if (value < 0)
        return refuse(SizeNegative);
    const QString unit = m.captured(2);
    double factor = 1;
    if (!unit.isEmpty()) {
        if (unit == u"K")
            factor = 1024.0;
        else if (unit == u"M")
            factor = 1024.0 * 1024;
        else if (unit == u"G")
            factor = 1024.0 * 1024 * 1024;
        else
            return refuse(SizeUnit);
    }
    const double bytes = value * factor;
    // 2^64 and beyond do not fit; converting them would be undefined.
    if (!(bytes < 18446744073709551616.0))
        return refuse(SizeNotANumber);
    // The conversion truncates toward zero, so "0.5" gives 0 and "1.5" gives 1.
    return std::uint64_t(bytes);
}

void CNumberedObjectPage::setSizeText(const QString &text)
{
    m_sizeText = text;
    const std::optional<std::uint64_t> size = parseSize(text);
    m_sizeValid = size.has_value();
    // On a failed parse m_size keeps its previous value; only the flag marks it unusable.
    if (size)
        m_size = *size;
}

void CNumberedObjectPage::setAmountText(const QString &text)
{
    bool ok = false;
    // Empty or non-integer text such as "1e3" fails toLongLong and marks the amount invalid.
    const qint64 amount = text.trimmed().toLongLong(&ok);
    m_amountValid = ok;
    m_amount = ok ? amount : 0;
}

void CNumberedObjectPage::setStartText(const QString &text)
{
    bool ok = false;
    const qint64 start = text.trimmed().toLongLong(&ok);
    m_startValid = ok;
    m_start = ok ? start : 0;
}

void CNumberedObjectPage::setStepText(const QString &text)
{
    bool ok = false;
    const qint64 step = text.trimmed().toLongLong(&ok);
    m_stepValid = ok;
    m_step = ok ? step : 1;
}

QString CNumberedObjectPage::objectName(qint64 i) const
{
    // A single object ignores start and step and simply loses every "?".
    if (m_amount == 1) {
        QString single = m_name;
        single.remove(u'?');
        return single;
    }
    // Numbers beyond 32 bits are refused before a run; the preview shows them clamped.
    const qint64 number = qBound(qint64(INT_MIN), m_step * i + m_start, qint64(INT_MAX));
    return ConflictTreatment::numberText(m_name, int(number));
}

CNumberedObjectPage::PreviewRow CNumberedObjectPage::previewRow(qint64 i)
{
    PreviewRow row;
    row.name = objectName(i);
    const QString path = m_folder.isEmpty() ? QString() : m_folder + u'/' + row.name;
    const Result<Platform::FileStatus> status =
        path.isEmpty() ? Result<Platform::FileStatus>(Error{ENOENT, {}}) : m_fs.status(path);
    row.exists = status.has_value() || (!path.isEmpty() && m_fs.exists(path));
    // Files show the existing object's own size, else the size to be created if it parsed; folder
    // kinds leave size empty.
    if (!isFolderKind()) {
        if (status)
            row.size = status->size;
        else if (m_sizeValid)
            row.size = m_size;
    }
    return row;
}

bool CNumberedObjectPage::showsProgress() const
{
    // Computed in double so amount times size cannot overflow an integer.
    const double total = double(m_amount) * double(m_size);
    return m_amount > ExecutionProgress::kProgressWindowThreshold ||
           (m_kind == NumberedKind::EmptyFile && total > 10485760.0);
}

std::optional<CNumberedObjectPage::Refusal> CNumberedObjectPage::validate()
{
    if (m_folder.isEmpty())
        return refusal(SelectTargetFolder);
    if (m_kind == NumberedKind::CopiedFile && m_sourceFile.isEmpty())
        return refusal(SelectSourceFile);
    if (m_kind == NumberedKind::CopiedFolder && m_sourceFolder.isEmpty())
        return refusal(SelectSourceFolder);
    if (m_kind == NumberedKind::EmptyFile && !m_sizeValid) {
        int message = SizeNotANumber;
        // Re-parses the stored text to get the specific reason; a text that does parse yields
        // InputSize.
        if (parseSize(m_sizeText, &message))
            message = InputSize;
        return refusal(message);
    }
    if (m_name.isEmpty())
        return refusal(InputName);
    if (!m_amountValid)
        return refusal(InputAmount);
    if (m_amount < 1 || m_amount > kMaxAmount)
        return refusal(AmountOutOfRange);
    if (m_name.size() > 255)
        return refusal(NameTooLong);
    if (m_name.contains(u'/') || m_name.contains(QChar(0)))
        return refusal(NameHoldsSlash);
    const qint64 last = m_start + m_step * (m_amount - 1);
    // The numbers change monotonically with i, so checking the first and last covers the run;
    // start 0, step 1000, amount 3000000 gives a last of 2999999000, above INT_MAX, and is
    // refused. With one object the numbers are unused and are not checked.
    if (m_amount > 1 && (m_start < INT_MIN || m_start > INT_MAX || last < INT_MIN ||
                         last > INT_MAX || !m_startValid || !m_stepValid))
        return refusal(NumbersOutOfRange);
    // Only the first and last names are checked for being empty, "." or "..".
    for (const qint64 i : {qint64(0), m_amount - 1}) {
        const QString name = objectName(i);
        if (name.isEmpty() || name == u"." || name == u"..")
            return refusal(InputName);
    }
    if (m_kind == NumberedKind::CopiedFile || m_kind == NumberedKind::CopiedFolder) {
        const bool folder = m_kind == NumberedKind::CopiedFolder;
        const QString source = folder ? m_sourceFolder : m_sourceFile;
        const Result<Platform::FileStatus> status = m_fs.status(source);
        // The source must exist, must not be a symbolic link and must match the kind; a file
        // source must also be a regular file.
        if (!status || status->isSymLink || status->isFolder != folder ||
            (!folder && (status->mode & S_IFMT) != S_IFREG))
            return refusal(SourceMissing);
        // Both paths are resolved first, so a target reached through a link inside the source
        // folder is still refused.
        if (folder && within(canonical(m_folder), canonical(source)))
            return refusal(SourceHoldsTarget);
    }
    return std::nullopt;
}

Result<void> CNumberedObjectPage::createOne(const Platform::OpenFolder &folder, const QString &name,
                                            const QString &path)
{
    const Error taken{EEXIST, QStringLiteral("it already exists")};
    Result<void> made;
    switch (m_kind) {
    case NumberedKind::EmptyFile:
        // Exclusive creation tells a taken name itself; no look beforehand.
        made = m_fs.createFileAt(folder, FileName::encode(name), m_size);
        break;
    case NumberedKind::EmptyFolder:
        made = m_fs.makeFolder(path);
        break;
    case NumberedKind::CopiedFile:
    case NumberedKind::CopiedFolder:
        // A copy would be made in full before its name turned out taken.
        if (m_fs.exists(path))
            return taken;
        return m_fs.copy(m_kind == NumberedKind::CopiedFile ? m_sourceFile : m_sourceFolder, path);
    default:
        return Error{EINVAL, QStringLiteral("unknown kind")};
    }
    // Every EEXIST, whatever its text, becomes the same taken error, which Create turns into a
    // skip.
    if (!made && made.error().code == EEXIST)
        return taken;
    return made;
}

QList<NumberedOutcome> CNumberedObjectPage::Create(ExecutionProgress *progress,
                                                   ErrorQuestion *question)
{
    QList<NumberedOutcome> outcomes;
    outcomes.reserve(m_amount);
    // A hint for the outcomes buffer, which can hold up to kMaxAmount entries.
    Platform::preferLargePages(outcomes.constData(),
                               size_t(outcomes.capacity()) * sizeof(NumberedOutcome));
    const bool showing = progress && showsProgress();
    if (progress)
        progress->begin(int(m_amount));
    // With no question object every non-EEXIST failure is marked Failed without asking.
    bool skipAll = question == nullptr;
    bool cancelled = false;
    // Opened once and used by createOne for the exclusive file creations.
    const Platform::OpenFolder folder = m_fs.openFolder(m_folder, false);
    // Avoids a double slash when the target is the root folder.
    const QString prefix = m_folder.endsWith(u'/') ? m_folder : m_folder + u'/';
    for (qint64 i = 0; i < m_amount; ++i) {
        NumberedOutcome o;
        const QString name = objectName(i);
        o.path = prefix + name;
        // After a cancel, each remaining object is still appended as NotReached, so the list
        // always has one outcome per object.
        if (cancelled || (progress && progress->cancelRequested())) {
            cancelled = true;
            outcomes.append(o);
            continue;
        }
        if (showing)
            progress->step(o.path, int(i * 100 / m_amount));
        for (;;) {
            const Result<void> made = createOne(folder, name, o.path);
            if (made) {
                o.status = NumberedStatus::Created;
                break;
            }
            o.reason = made.error().message;
            if (made.error().code == EEXIST) {
                // Never replaced, never merged into: the name is taken, so this one is skipped.
                o.status = NumberedStatus::Skipped;
                break;
            }
            ErrorChoice choice = ErrorChoice::Skip;
            if (!skipAll) {
                ItemQuestion q;
                q.folder = m_folder;
                q.sourceName = name;
                q.destinationName = q.sourceName;
                q.reason = o.reason;
                choice = question->askError(q);
            }
            // Retry runs createOne again for the same name; every other choice marks this object
            // Failed, and Cancel also stops the objects after it.
            if (choice == ErrorChoice::Retry)
                continue;
            if (choice == ErrorChoice::SkipAll)
                skipAll = true;
            if (choice == ErrorChoice::Cancel)
                cancelled = true;
            o.status = NumberedStatus::Failed;
            break;
        }
        if (progress) {
            ItemOutcome item;
            item.target = o.path;
            item.status = o.status == NumberedStatus::Created   ? ItemStatus::Done
                          : o.status == NumberedStatus::Skipped ? ItemStatus::Skipped
                                                                : ItemStatus::Failed;
            item.reason = o.reason;
            progress->itemFinished(item);
        }
        outcomes.append(o);
    }
    if (progress)
        progress->end();
    return outcomes;
}
