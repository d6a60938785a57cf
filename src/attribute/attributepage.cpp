/*
 * Lists files and folders with their times, size, mode and read-only, hidden, system and archive
 * bits, then writes new stamps and bits to the chosen rows and, when recursive, to everything
 * under their folders, keeping one AttributeOutcome per object reached. StartModify walks the
 * rows; ModifyObject stats each object, planObject works out its new values and writeObject writes
 * them in a fixed order, undoing earlier steps through putBack when a later one fails. Hidden-bit
 * changes are collected per folder in m_hiddenEdits and written once by finishHidden, which then
 * settles every outcome waiting on that folder by its index in m_outcomes. The hidden-list and
 * DOS-store caches are dropped at each load and each run.
 */
#include "attributepage.h"

#include "core/filename.h"
#include "core/path.h"
#include "core/platform/memory.h"
#include "core/stringtable.h"
#include "engine/folderscan.h"

#include <QDateTime>
#include <QLocale>

#include <sys/stat.h>

#include <ctime>

namespace {

constexpr qint64 kNsPerSec = 1000000000;
// Beyond this a time does not fit in 64-bit nanoseconds (about 1678-2262).
constexpr qint64 kLimitSeconds = std::numeric_limits<qint64>::max() / kNsPerSec - 1;
// The two bits kept outside the mode; read-only comes from the write bits and hidden from the name
// or the folder's list.
constexpr std::uint32_t kDosBits = AttributeSystem | AttributeArchive;

// Splits the count by flooring, so that the nanosecond part is never negative: -1 ns gives -1 s
// and 999999999 ns. A result beyond kLimitSeconds comes back as an empty FileTime, which callers
// test with isValid().
FileTime fromNanoseconds(WideNanoseconds ns)
{
    WideNanoseconds seconds = ns / kNsPerSec;
    WideNanoseconds rest = ns % kNsPerSec;
    if (rest < 0) {
        rest += kNsPerSec;
        --seconds;
    }
    if (seconds > kLimitSeconds || seconds < -kLimitSeconds)
        return {};
    timespec ts{};
    ts.tv_sec = time_t(seconds);
    ts.tv_nsec = long(rest);
    return FileTime::fromTimespec(ts);
}

// Times a file system may well not hold (before 1980 or after 2037) are read back.
bool unusual(const std::optional<FileTime> &t)
{
    // Only such times are read back after writing, at the cost of one extra stat per object.
    return t && (t->nsecsSinceEpoch() < 315532800LL * kNsPerSec ||
                 t->nsecsSinceEpoch() >= 2145916800LL * kNsPerSec);
}

// Coarser stamps (two seconds on vfat, a day for its access time) are rounding, not clamping.
bool clamped(const FileTime &wanted, const timespec &stored)
{
    // Stored and wanted may differ by up to two days before it counts as clamping; a time that
    // reads back as invalid always counts.
    const FileTime got = FileTime::fromTimespec(stored);
    const qint64 tolerance = 2 * 86400 * kNsPerSec;
    return !got.isValid() ||
           qAbs(WideNanoseconds(got.nsecsSinceEpoch()) - wanted.nsecsSinceEpoch()) > tolerance;
}

// A trailing slash on folder is not doubled: "/a/" and "/a" with "b" both give "/a/b". An empty
// folder gives "/b".
QString childPath(const QString &folder, const QString &name)
{
    // One allocation: this runs once per object.
    const qsizetype slash = folder.endsWith(QLatin1Char('/')) ? 0 : 1;
    QString path(folder.size() + slash + name.size(), Qt::Uninitialized);
    QChar *out = path.data();
    std::copy(folder.cbegin(), folder.cend(), out);
    if (slash)
        out[folder.size()] = QLatin1Char('/');
    std::copy(name.cbegin(), name.cend(), out + folder.size() + slash);
    return path;
}

// The stored bytes of an entry's name: an ASCII name (the common case) is copied into
// buffer, without an allocation per object; others are encoded as FileName does.
QByteArray entryBytes(QStringView name, char (&buffer)[256])
{
    // Names of 256 characters or more go straight to FileName::encode, since the buffer needs room
    // for the terminating zero.
    if (name.size() < qsizetype(sizeof buffer)) {
        char16_t all = 0;
        for (qsizetype i = 0; i < name.size(); ++i) {
            buffer[i] = char(name[i].unicode());
            all |= name[i].unicode();
        }
        // The OR of all code units stays below 0x80 only when every character is ASCII, and only
        // then is one byte per character the stored name.
        if (all < 0x80) {
            buffer[name.size()] = '\0';
            // No copy is made: the result points into buffer and is valid only while the caller's
            // buffer lives.
            return QByteArray::fromRawData(buffer, name.size());
        }
    }
    return FileName::encode(name.toString());
}

// An invalid time shows as empty; a failed conversion to local time shows a fixed text, and a
// result longer than the buffer leaves strftime returning 0, which shows as empty.
QString localeDateTime(const FileTime &t, const char *format)
{
    if (!t.isValid())
        return {};
    const timespec ts = t.toTimespec();
    std::tm tm{};
    if (!::localtime_r(&ts.tv_sec, &tm))
        return QStringLiteral("Invalid DateTime");
    char buffer[128];
    const size_t n = std::strftime(buffer, sizeof buffer, format, &tm);
    return QString::fromLocal8Bit(buffer, qsizetype(n));
}

// PartlyDone reports as Done; an object never reached stays Pending.
ItemStatus itemStatus(AttributeStatus status)
{
    switch (status) {
    case AttributeStatus::Done:
    case AttributeStatus::PartlyDone:
        return ItemStatus::Done;
    case AttributeStatus::Skipped:
        return ItemStatus::Skipped;
    case AttributeStatus::Failed:
        return ItemStatus::Failed;
    case AttributeStatus::NotReached:
        break;
    }
    return ItemStatus::Pending;
}

} // namespace

// Letters come in the order R, H, S, A, one per set bit; no bits give an empty text.
QString AttributeOutcome::letters(std::uint32_t bits)
{
    QString text;
    if (bits & AttributeReadOnly)
        text += QLatin1Char('R');
    if (bits & AttributeHidden)
        text += QLatin1Char('H');
    if (bits & AttributeSystem)
        text += QLatin1Char('S');
    if (bits & AttributeArchive)
        text += QLatin1Char('A');
    return text;
}

// The random generator is seeded from the current second, so runs differ unless setSeed() is
// called; the default range for generated times is the last 24 hours.
CAttributePage::CAttributePage(Platform::FileSystem &fileSystem)
    : m_fs(fileSystem)
    , m_random(std::uint32_t(QDateTime::currentSecsSinceEpoch()))
{
    const FileTime now = FileTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch());
    m_settings.maximum = now;
    // nsecsSinceEpoch / 1000000 turns the time into milliseconds, minus one day of milliseconds.
    m_settings.minimum = FileTime::fromMSecsSinceEpoch(now.nsecsSinceEpoch() / 1000000 - 86400000);
}

// Tells the view which controls each timestamp mode uses; in MakeTheSame the stamp chosen as the
// base cannot also be a target, so its apply box is disabled.
ModeControls CAttributePage::SetMode(TimestampMode mode) const
{
    ModeControls c;
    switch (mode) {
    case TimestampMode::SpecifyDateTime:
        c.pickers = true;
        break;
    case TimestampMode::Shift:
        c.direction = c.span = c.apply = true;
        break;
    case TimestampMode::RandomGenerate:
        c.minimum = c.maximum = c.apply = true;
        c.minimumLabel = 297;
        break;
    case TimestampMode::SequentialGenerate:
        c.minimum = c.direction = c.span = c.apply = true;
        c.minimumLabel = 298;
        break;
    case TimestampMode::MakeTheSame:
        c.base = c.apply = true;
        c.applyEnabled.created = m_settings.base != BaseDate::Created;
        c.applyEnabled.updated = m_settings.base != BaseDate::Updated;
        c.applyEnabled.accessed = m_settings.base != BaseDate::Accessed;
        break;
    }
    return c;
}

void CAttributePage::setSeed(std::uint32_t seed)
{
    m_random.seed(seed);
}

void CAttributePage::setPhotoTakenSource(PhotoTakenSource *source)
{
    m_photoTaken = source;
}

void CAttributePage::setOperationIdleHook(std::function<void(bool)> hook)
{
    m_idleHook = std::move(hook);
}

// A folder is kept when recursion is on even if folders are not targets, since its contents are
// reached through it; such rows are marked ghosted.
bool CAttributePage::passesTargets(bool isFolder) const
{
    return isFolder ? m_settings.targetFolders || m_settings.recursive : m_settings.targetFiles;
}

// Only the last folder's set is compared by value; the map keeps every folder read so far. A
// folder whose list cannot be read caches an empty set, so no object in it counts as listed, and
// it is not read again until the caches are cleared.
bool CAttributePage::isListedHidden(QStringView folder, QStringView name)
{
    // Objects come folder by folder: the last folder's list is kept at hand.
    if (m_hiddenFolder.isNull() || m_hiddenFolder != folder) {
        m_hiddenFolder = folder.toString();
        auto it = m_hiddenLists.find(m_hiddenFolder);
        if (it == m_hiddenLists.end()) {
            const Result<QStringList> names = m_fs.hiddenNames(m_hiddenFolder);
            QSet<QString> set;
            if (names)
                set = QSet<QString>(names->cbegin(), names->cend());
            it = m_hiddenLists.insert(m_hiddenFolder, set);
        }
        m_hiddenNames = *it;
    }
    return !m_hiddenNames.isEmpty() && m_hiddenNames.contains(name.toString());
}

// A single path read on its own: DOS bits are always read, and no listed row is reused.
std::optional<AttributeRow> CAttributePage::readRow(const QString &path)
{
    const Result<Platform::FileStatus> status = m_fs.status(path);
    if (!status)
        return std::nullopt;
    return rowOf(*status, path, Path::nameOf(path), nullptr, true);
}

// listed, when given, is an earlier row of the same object; its DOS bits are reused while its
// change time, device and inode still match, saving a read of the DOS store.
AttributeRow CAttributePage::rowOf(const Platform::FileStatus &status, const QString &path,
                                   QStringView name, const AttributeRow *listed, bool withDos)
{
    AttributeRow row;
    row.path = path;
    row.isFolder = status.isFolder;
    row.isSymLink = status.isSymLink;
    row.size = status.size;
    row.mode = status.mode;
    row.updated = FileTime::fromTimespec(status.modified);
    row.accessed = FileTime::fromTimespec(status.accessed);
    if (status.hasBirth)
        row.created = FileTime::fromTimespec(status.birth);
    row.changed = FileTime::fromTimespec(status.changed);
    row.device = status.device;
    row.inode = status.inode;
    // Read-only means no write bit for owner, group or others; a link is never read-only.
    if (!row.isSymLink && (row.mode & 0222) == 0)
        row.attributes |= AttributeReadOnly;
    if (name.startsWith(QLatin1Char('.')) || isListedHidden(Path::folderView(path), name))
        row.attributes |= AttributeHidden;
    if (row.isSymLink || !withDos)
        return row; // a link holds no DOS bits of its own
    if (listed && listed->changed.isValid() && listed->changed == row.changed &&
        listed->device == row.device && listed->inode == row.inode) {
        row.attributes |= listed->attributes & kDosBits;
        return row;
    }
    // One DOS store per device, created on first use and reused for every object on that device.
    Platform::DosStore &store = m_dosStores[row.device];
    if (const Result<std::uint32_t> dos = m_fs.dosAttributesOnStore(path, store))
        row.attributes |= *dos & kDosBits;
    return row;
}

// Replaces the rows with the folder's entries. Without withValues an entry is stat'ed only when
// the scan could not tell its kind, so the rows carry just their path and kind. A stop keeps the
// rows read so far and still returns success; an entry that cannot be stat'ed is left out.
Result<void> CAttributePage::loadFolder(const QString &folder, const std::atomic<bool> *stop,
                                        bool withValues)
{
    m_rows.clear();
    m_hiddenLists.clear();
    m_hiddenFolder.clear();
    m_dosStores.clear();
    FolderScan scan;
    if (Result<void> opened = scan.open(FileName::encode(folder), false); !opened)
        return opened;
    if (Result<void> read = scan.readEntries(); !read)
        return read;
    const Platform::OpenFolder open = m_fs.openFolder(folder, false);
    m_rows.reserve(qsizetype(scan.entries().size()));
    Platform::preferLargePages(m_rows.constData(),
                               size_t(m_rows.capacity()) * sizeof(AttributeRow));
    for (const FolderScan::Entry &entry : scan.entries()) {
        if (stop && stop->load())
            break;
        const QString path = childPath(folder, entry.name);
        AttributeRow row;
        if (withValues || entry.kind == FolderScan::Kind::Unknown) {
            const Result<Platform::FileStatus> status = m_fs.statusAt(open, entry.bytes());
            if (!status)
                continue;
            if (withValues) {
                row = rowOf(*status, path, entry.name, nullptr, true);
            } else {
                row.isFolder = status->isFolder;
                row.isSymLink = status->isSymLink;
            }
        } else {
            row.isFolder = entry.kind == FolderScan::Kind::Folder;
            row.isSymLink = entry.kind == FolderScan::Kind::SymLink;
        }
        if (!passesTargets(row.isFolder))
            continue;
        row.path = path;
        row.ghosted = row.isFolder && !m_settings.targetFolders;
        m_rows.append(std::move(row));
    }
    return {};
}

// Appends to the rows already listed, keeping them. Progress shows only above the threshold,
// stepping at i * 100 / count: item 50 of 200 shows 25. Paths that cannot be read or do not pass
// the targets are dropped, and the return value counts only those added.
int CAttributePage::addDropped(const QStringList &paths, ExecutionProgress *progress)
{
    const bool show = progress && paths.size() > ExecutionProgress::kProgressWindowThreshold;
    m_dosStores.clear();
    if (show)
        progress->begin(int(paths.size()));
    int added = 0;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (show) {
            if (progress->cancelRequested())
                break;
            progress->step(paths.at(i), int(i * 100 / paths.size()));
        }
        std::optional<AttributeRow> row = readRow(paths.at(i));
        if (!row || !passesTargets(row->isFolder))
            continue;
        row->ghosted = row->isFolder && !m_settings.targetFolders;
        m_rows.append(*row);
        ++added;
    }
    if (show)
        progress->end();
    return added;
}

// Column 3 is always empty here; column 6 shows the access time as a date only, and column 2 the
// size with the system locale's grouping.
QString CAttributePage::rowText(const AttributeRow &row, int column)
{
    switch (column) {
    case 0:
        return Path::nameOf(row.path);
    case 1:
        return Path::folderOf(row.path);
    case 2:
        return QStringLiteral("%1 B").arg(QLocale::system().toString(qulonglong(row.size)));
    case 3:
        return {};
    case 4:
        return localeDateTime(row.updated, "%c");
    case 5:
        return localeDateTime(row.created, "%c");
    case 6:
        return localeDateTime(row.accessed, "%x");
    case 7:
        return AttributeOutcome::letters(row.attributes);
    }
    return {};
}

bool CAttributePage::hasWork() const
{
    return m_settings.stampsToWrite().any() || m_settings.changesAttributes();
}

// An empty selection means every row in list order. The returned list has an outcome for each
// object reached, recursive contents included, followed by one for each selected row never
// reached.
QList<AttributeOutcome> CAttributePage::StartModify(const QList<int> &selection,
                                                    ExecutionProgress *progress,
                                                    ErrorQuestion *question, bool dryRun)
{
    m_outcomes.clear();
    m_hiddenEdits.clear();
    m_hiddenLists.clear();
    m_hiddenFolder.clear();
    m_dosStores.clear();
    m_summary = {};
    m_progress = progress;
    m_question = question;
    m_dryRun = dryRun;
    // DOS bits are read only when system or archive may change or the kept ones must be reported;
    // otherwise rowOf skips the DOS store altogether.
    m_readsDos = m_reportsKeptDosBits || m_settings.system != AttributeChoice::Keep ||
                 m_settings.archive != AttributeChoice::Keep;
    m_skipAll = false;
    m_cancelled = false;
    m_birthUnsupported = false;
    m_counter = 0;
    if (m_idleHook)
        m_idleHook(true);

    QList<int> order = selection;
    if (order.isEmpty()) {
        for (int i = 0; i < m_rows.size(); ++i)
            order.append(i);
    }
    const int total = int(order.size());
    if (m_progress)
        m_progress->begin(total);
    m_outcomes.reserve(total);
    Platform::preferLargePages(m_outcomes.constData(),
                               size_t(m_outcomes.capacity()) * sizeof(AttributeOutcome));
    Platform::OpenFolder open; // the folder of the rows at hand
    // The folder is reopened only when a row lies in another folder than the one before, so rows
    // from one folder share one open handle.
    const auto modifyRow = [&](const AttributeRow &row) {
        const QStringView folder = Path::folderView(row.path);
        if (open.path().isNull() || open.path() != folder)
            open = m_fs.openFolder(folder.toString(), false);
        const QStringView name = Path::nameView(row.path);
        // Lives for the whole ModifyObject call, which the bytes from entryBytes point into.
        char buffer[256];
        ModifyObject(open, name, entryBytes(name, buffer), row.path, &row);
    };
    int k = 0;
    for (; k < total; ++k) {
        if (stopping())
            break;
        const AttributeRow &row = m_rows.at(order.at(k));
        // Widened before multiplying, so that a large index times 100 cannot overflow int; row 3
        // of 8 shows 37.
        m_percent = int(qint64(k) * 100 / total);
        if (m_progress)
            m_progress->step(row.path, m_percent);
        if (row.isFolder) {
            // Listed before its own times are written: reading a folder sets its access time.
            FolderScan contents;
            const Result<void> listed =
                m_settings.recursive ? readContents(row.path, contents) : Result<void>();
            if (m_settings.targetFolders)
                modifyRow(row);
            if (m_settings.recursive && !stopping())
                ModifyFolderContents(row.path, contents, listed);
        } else if (m_settings.targetFiles) {
            modifyRow(row);
        }
    }
    // The listed rows' own folders get their hidden lists last, once each.
    const QStringList folders = m_hiddenEdits.keys();
    for (const QString &folder : folders)
        finishHidden(folder);
    // Rows left after a stop get a default outcome each, carrying just their path and kind, so
    // that every selected row has one.
    for (; k < total; ++k) {
        AttributeOutcome missed;
        missed.path = m_rows.at(order.at(k)).path;
        missed.isFolder = m_rows.at(order.at(k)).isFolder;
        m_outcomes.append(missed);
    }

    for (const AttributeOutcome &o : std::as_const(m_outcomes)) {
        switch (o.status) {
        case AttributeStatus::Done:
            ++m_summary.done;
            break;
        case AttributeStatus::PartlyDone:
            ++m_summary.partlyDone;
            break;
        case AttributeStatus::Skipped:
            ++m_summary.skipped;
            break;
        case AttributeStatus::Failed:
            ++m_summary.failed;
            break;
        // In a dry run, objects that could not be read are marked NotReached instead of Failed,
        // and these are not counted as missed.
        case AttributeStatus::NotReached:
            if (!m_dryRun)
                ++m_summary.notReached;
            break;
        }
    }
    m_summary.cancelled = m_cancelled;
    if (m_birthUnsupported) {
        m_summary.birthTimeNote = QStringLiteral(
            "Creation times cannot be written on this file system; the other stamps were.");
    }
    if (m_progress)
        m_progress->end();
    // The hook is called with true at the start and false here, in pairs; every path through the
    // run passes here.
    if (m_idleHook)
        m_idleHook(false);
    m_progress = nullptr;
    m_question = nullptr;
    return m_outcomes;
}

// A cancel request, once seen, stays set for the rest of the run even if the progress stops
// reporting it.
bool CAttributePage::stopping()
{
    if (!m_cancelled && m_progress && m_progress->cancelRequested())
        m_cancelled = true;
    return m_cancelled;
}

// Without a question object, and after SkipAll, every error is skipped without asking. The
// destination name equals the source, since nothing is renamed.
ErrorChoice CAttributePage::ask(const QString &path, const Error &error)
{
    if (m_skipAll || !m_question)
        return ErrorChoice::Skip;
    ItemQuestion q;
    q.folder = Path::folderOf(path);
    q.sourceName = Path::nameOf(path);
    q.destinationName = q.sourceName;
    q.reason = error.message;
    const ErrorChoice choice = m_question->askError(q);
    if (choice == ErrorChoice::SkipAll)
        m_skipAll = true;
    return choice;
}

Result<void> CAttributePage::readContents(const QString &folder, FolderScan &scan)
{
    Result<void> listed = scan.open(FileName::encode(folder), true);
    if (listed)
        listed = scan.readEntries();
    return listed;
}

// listed is the result of reading this folder's contents earlier; on failure the folder gets one
// outcome of its own and none of its contents are visited.
void CAttributePage::ModifyFolderContents(const QString &folder, const FolderScan &scan,
                                          const Result<void> &listed)
{
    if (!listed) {
        AttributeOutcome o;
        o.path = folder;
        o.isFolder = true;
        o.status = m_dryRun ? AttributeStatus::NotReached : AttributeStatus::Failed;
        o.problems << listed.error().message;
        o.reason = listed.error().message;
        m_outcomes.append(o);
        finish(m_outcomes.size() - 1);
        return;
    }
    const Platform::OpenFolder open = m_fs.openFolder(folder, true);
    for (const FolderScan::Entry &entry : scan.entries()) {
        if (stopping())
            break;
        const QString path = childPath(folder, entry.name);
        // An entry whose kind is unknown and whose stat fails is handled as a file.
        bool isFolder = entry.kind == FolderScan::Kind::Folder;
        if (entry.kind == FolderScan::Kind::Unknown) {
            const Result<Platform::FileStatus> status = m_fs.statusAt(open, entry.bytes());
            isFolder = status && status->isFolder;
        }
        // Contents keep the percent of the selected row they lie under; only the path shown moves.
        if (m_progress)
            m_progress->step(path, m_percent);
        // Contents follow the same order as selected rows: a folder is listed before its own times
        // are written, then walked depth first.
        if (isFolder) {
            FolderScan contents;
            const Result<void> read =
                m_settings.recursive ? readContents(path, contents) : Result<void>();
            if (m_settings.targetFolders)
                ModifyObject(open, entry.name, entry.bytes(), path);
            if (m_settings.recursive && !stopping())
                ModifyFolderContents(path, contents, read);
        } else if (m_settings.targetFiles) {
            ModifyObject(open, entry.name, entry.bytes(), path);
        }
    }
    // A folder's hidden list is written once, after all its entries, so that every edit in it
    // lands in one write.
    if (m_hiddenEdits.contains(folder))
        finishHidden(folder);
}

// Fills the outcome's old values from row and its planned ones from the settings; a setting that
// cannot apply is recorded in problems, and one that cannot be computed also sets planFails.
void CAttributePage::planObject(AttributeOutcome &o, const AttributeRow &row, QStringView name)
{
    o.isFolder = row.isFolder;
    o.attributes = row.attributes;
    o.mode = row.mode;
    o.created = row.created;
    o.updated = row.updated;
    o.accessed = row.accessed;

    std::uint32_t wanted = m_settings.newAttributes(row.attributes);
    const std::uint32_t linkBits = AttributeReadOnly | kDosBits;
    // A link keeps its read-only, system and archive bits as they are, whatever the settings ask.
    if (row.isSymLink && (wanted & linkBits) != (row.attributes & linkBits)) {
        wanted = (wanted & ~linkBits) | (row.attributes & linkBits);
        o.problems << QStringLiteral(
            "a symbolic link has no read-only, system or archive state of its own; left alone");
    }
    if (name.startsWith(QLatin1Char('.')) && !(wanted & AttributeHidden)) {
        wanted |= AttributeHidden;
        o.problems << QStringLiteral("its name starts with a dot, so it stays hidden");
    }
    o.newAttributes = wanted;

    const Stamps stamps = m_settings.stampsToWrite();
    const TimestampMode mode = m_settings.mode;
    // One draw per object, written or not, so that a dry run with a seed equals the run.
    const std::uint32_t draw = mode == TimestampMode::RandomGenerate ? m_random() >> 17 : 0;
    // The counter is read before ModifyObject advances it: with a step of 60 s the first object
    // gets minimum, the third minimum + 120 s.
    const qint64 counter = m_counter;
    // Returning here after the draw keeps the random sequence in step for objects that receive no
    // times.
    if (!stamps.any() || (row.isFolder && !m_settings.folderTimes))
        return;

    std::optional<FileTime> value; // the one value of the generating modes
    switch (mode) {
    case TimestampMode::SpecifyDateTime:
        if (stamps.created)
            o.newCreated = *m_settings.created;
        if (stamps.updated)
            o.newUpdated = *m_settings.updated;
        if (stamps.accessed)
            o.newAccessed = *m_settings.accessed;
        break;
    case TimestampMode::Shift: {
        const WideNanoseconds span = m_settings.stepNanoseconds();
        const auto shifted = [&](const FileTime &old, std::optional<FileTime> &target,
                                 const QString &what) {
            // A missing old stamp is only a problem; a shift beyond the representable range makes
            // the whole object fail.
            if (!old.isValid()) {
                o.problems << QStringLiteral("it has no %1 to shift").arg(what);
                return;
            }
            const FileTime t = fromNanoseconds(WideNanoseconds(old.nsecsSinceEpoch()) + span);
            if (!t.isValid()) {
                o.planFails = true;
                o.problems << QStringLiteral("the shifted %1 lies outside 1678-2262").arg(what);
                return;
            }
            target = t;
        };
        if (stamps.created)
            shifted(row.created, o.newCreated, QStringLiteral("creation time"));
        if (stamps.updated)
            shifted(row.updated, o.newUpdated, QStringLiteral("update time"));
        if (stamps.accessed)
            shifted(row.accessed, o.newAccessed, QStringLiteral("access time"));
        break;
    }
    case TimestampMode::RandomGenerate: {
        const WideNanoseconds low = m_settings.minimum.nsecsSinceEpoch();
        const WideNanoseconds high = m_settings.maximum.nsecsSinceEpoch();
        // Multiplies before dividing, so draw 0 gives low and draw 32767 gives high exactly; with
        // low 0 and high 32767 s, draw 100 gives 100 s.
        value = fromNanoseconds(low + (high - low) * draw / 32767);
        break;
    }
    case TimestampMode::SequentialGenerate:
        value = fromNanoseconds(WideNanoseconds(m_settings.minimum.nsecsSinceEpoch()) +
                                m_settings.stepNanoseconds() * counter);
        break;
    case TimestampMode::MakeTheSame:
        switch (m_settings.base) {
        case BaseDate::Created:
            value = row.created;
            if (!row.created.isValid())
                o.problems << QStringLiteral("it has no creation time to copy");
            break;
        case BaseDate::Updated:
            value = row.updated;
            break;
        case BaseDate::Accessed:
            value = row.accessed;
            break;
        case BaseDate::PhotoTaken: {
            const std::optional<LocalTime::DateTime> taken =
                m_photoTaken ? m_photoTaken->dateTaken(row.path) : std::nullopt;
            if (taken)
                value = LocalTime::toInstant(*taken);
            // An object without a date taken keeps all its stamps; the problem makes it Skipped or
            // PartlyDone by what else changes.
            if (!value || !value->isValid()) {
                o.problems << QStringLiteral("it holds no date taken");
                return;
            }
            break;
        }
        }
        // A base stamp the object lacks leaves its times alone; only a missing creation time is
        // reported.
        if (!value->isValid())
            return;
        break;
    }
    if (mode == TimestampMode::RandomGenerate || mode == TimestampMode::SequentialGenerate) {
        if (!value->isValid()) {
            o.planFails = true;
            o.problems << QStringLiteral("the new time lies outside 1678-2262");
            return;
        }
    }
    // The one value goes to every chosen stamp alike, so that in MakeTheSame all targets equal the
    // base.
    if (value) {
        if (stamps.created)
            o.newCreated = *value;
        if (stamps.updated)
            o.newUpdated = *value;
        if (stamps.accessed)
            o.newAccessed = *value;
    }
}

void CAttributePage::ModifyObject(const Platform::OpenFolder &folder, QStringView name,
                                  const QByteArray &bytes, const QString &path,
                                  const AttributeRow *listed)
{
    // The outcome is referred to by index, not by reference, since pending hidden edits keep that
    // index past later appends.
    const qsizetype index = m_outcomes.size();
    m_outcomes.emplace_back();
    AttributeOutcome &o = m_outcomes.last();
    o.path = path;
    const Result<Platform::FileStatus> status = m_fs.statusAt(folder, bytes);
    if (!status) {
        // Counted even when the object cannot be read, so that sequential times keep the same
        // numbering in a dry run and a real run.
        ++m_counter;
        o.status = m_dryRun ? AttributeStatus::NotReached : AttributeStatus::Failed;
        o.reason = status.error().message;
        o.problems << o.reason;
        finish(index);
        return;
    }
    planObject(o, rowOf(*status, path, name, listed, m_readsDos), name);
    ++m_counter;
    // A dry run stops at the plan: no status is set here and nothing is reported to the progress.
    if (m_dryRun)
        return;
    if (o.planFails) {
        o.status = AttributeStatus::Failed;
        o.reason = o.problems.join(QStringLiteral("; "));
        finish(index);
        return;
    }
    // Each retry repeats writeObject from its first step; a failing write has already put back
    // what it wrote.
    for (;;) {
        const Result<void> written = writeObject(index, folder, bytes);
        if (written)
            break;
        const ErrorChoice choice = ask(path, written.error());
        if (choice == ErrorChoice::Retry)
            continue;
        AttributeOutcome &failed = m_outcomes[index];
        failed.status = AttributeStatus::Failed;
        failed.reason = written.error().message;
        if (choice == ErrorChoice::Cancel)
            m_cancelled = true;
        finish(index);
        return;
    }
    // An object waiting for its folder's hidden list is settled with that list.
    if (m_outcomes.at(index).waitsForHidden)
        return;
    settle(m_outcomes[index]);
    finish(index);
}

Result<void> CAttributePage::writeObject(qsizetype index, const Platform::OpenFolder &folder,
                                         const QByteArray &name)
{
    AttributeOutcome &o = m_outcomes[index];
    const QString &path = o.path;
    // Update and access times are written in one call; the creation time goes separately below.
    const bool times = o.newUpdated || o.newAccessed;
    if (times) {
        const auto spec = [](const std::optional<FileTime> &t) {
            return t ? std::optional<timespec>(t->toTimespec()) : std::nullopt;
        };
        if (Result<void> set =
                m_fs.setTimesAt(folder, name, spec(o.newUpdated), spec(o.newAccessed));
            !set)
            return set;
        if (unusual(o.newUpdated) || unusual(o.newAccessed)) {
            const Result<Platform::FileStatus> back = m_fs.statusAt(folder, name);
            QString stored;
            if (back && o.newUpdated && clamped(*o.newUpdated, back->modified))
                stored = LocalTime::isoText(FileTime::fromTimespec(back->modified));
            else if (back && o.newAccessed && clamped(*o.newAccessed, back->accessed))
                stored = LocalTime::isoText(FileTime::fromTimespec(back->accessed));
            if (!back || !stored.isEmpty()) {
                // Only the times go back: with newAttributes equal to the old bits, putBack
                // restores no mode and no DOS bits.
                AttributeOutcome timesOnly = o;
                timesOnly.newAttributes = o.attributes;
                putBack(timesOnly);
                const FileTime wanted = o.newUpdated ? *o.newUpdated : *o.newAccessed;
                return Error{ERANGE,
                             QStringLiteral("the file system cannot store %1 (it stored %2)")
                                 .arg(LocalTime::isoText(wanted), stored)};
            }
        }
    }
    if (o.newCreated) {
        const Result<void> set = m_fs.setBirthTime(path, o.newCreated->toTimespec());
        // A file system without creation times is noted once for the summary and the object goes
        // on with its other changes.
        if (!set && set.error().code == EOPNOTSUPP) {
            m_birthUnsupported = true;
            o.newCreated.reset();
            o.problems << QStringLiteral("its creation time cannot be written on this file system");
        } else if (!set) {
            AttributeOutcome timesOnly = o;
            timesOnly.newAttributes = o.attributes;
            putBack(timesOnly);
            return set;
        }
    }
    const std::uint32_t changed = o.attributes ^ o.newAttributes;
    if (changed & AttributeReadOnly) {
        // Setting read-only clears every write bit, 0644 becoming 0444; clearing it adds only the
        // owner's, 0444 becoming 0644.
        const std::uint32_t mode = (o.newAttributes & AttributeReadOnly)
                                       ? o.mode & ~std::uint32_t(0222)
                                       : o.mode | S_IWUSR;
        if (Result<void> set = m_fs.setModeAt(folder, name, mode); !set) {
            AttributeOutcome timesOnly = o;
            timesOnly.newAttributes = o.attributes;
            putBack(timesOnly);
            return set;
        }
    }
    if (changed & kDosBits) {
        if (Result<void> set = m_fs.setDosAttributes(path, o.newAttributes & kDosBits); !set) {
            // The DOS write failed, so undo keeps the old DOS bits and only the read-only change
            // is reversed, together with the times.
            AttributeOutcome undo = o;
            undo.newAttributes = (o.attributes & ~std::uint32_t(AttributeReadOnly)) |
                                 (o.newAttributes & AttributeReadOnly);
            putBack(undo);
            return set;
        }
    }
    // The hidden bit is only queued here; the object waits for finishHidden, which writes the
    // folder's list and then settles or undoes it.
    if (changed & AttributeHidden) {
        HiddenEdit &edit = m_hiddenEdits[Path::folderOf(path)];
        if (o.newAttributes & AttributeHidden)
            edit.add.insert(Path::nameOf(path));
        else
            edit.remove.insert(Path::nameOf(path));
        // Reached once per object: a failing write returns before this, a retry starts over.
        edit.pending.append(index);
        o.waitsForHidden = true;
    }
    return {};
}

// Restores only stamps that were written and had a valid old value; read-only is restored by
// writing back the old mode whole.
void CAttributePage::putBack(const AttributeOutcome &o)
{
    // Best effort: the object already failed; what cannot be put back is in its reason.
    if (o.newUpdated || o.newAccessed) {
        const auto old = [](const std::optional<FileTime> &written, const FileTime &was) {
            return written && was.isValid() ? std::optional<timespec>(was.toTimespec())
                                            : std::nullopt;
        };
        (void)m_fs.setTimes(o.path, old(o.newUpdated, o.updated), old(o.newAccessed, o.accessed));
    }
    const std::uint32_t changed = o.attributes ^ o.newAttributes;
    if (changed & AttributeReadOnly)
        (void)m_fs.setMode(o.path, o.mode);
    if (changed & kDosBits)
        (void)m_fs.setDosAttributes(o.path, o.attributes & kDosBits);
}

void CAttributePage::finishHidden(const QString &folder)
{
    // Taken out of the map first, so that a later call for the same folder finds no edit and
    // ModifyFolderContents does not write it twice.
    const HiddenEdit edit = m_hiddenEdits.take(folder);
    Result<void> written;
    for (;;) {
        const Result<QStringList> names = m_fs.hiddenNames(folder);
        if (!names) {
            written = names.error();
        } else {
            QStringList next;
            QSet<QString> listed; // a set: a folder of 100,000 names must not cost n^2
            // Keeps the current order, drops removed names and repeats, then appends the added
            // names sorted: [a, b, a] with b removed and c added becomes [a, c].
            for (const QString &name : *names) {
                if (!edit.remove.contains(name) && !listed.contains(name)) {
                    next.append(name);
                    listed.insert(name);
                }
            }
            QStringList added(edit.add.cbegin(), edit.add.cend());
            added.sort();
            for (const QString &name : std::as_const(added)) {
                if (!listed.contains(name))
                    next.append(name);
            }
            // An unchanged list is not written, which also counts as success.
            written = next == *names ? Result<void>() : m_fs.setHiddenNames(folder, next);
        }
        if (written)
            break;
        const ErrorChoice choice =
            ask(childPath(folder, QStringLiteral(".hidden")), written.error());
        if (choice == ErrorChoice::Retry)
            continue;
        if (choice == ErrorChoice::Cancel)
            m_cancelled = true;
        break;
    }
    // The cached list is dropped, so that later reads see the list as written.
    m_hiddenLists.remove(folder);
    m_hiddenFolder.clear();
    // Every object that waited on this list is settled if the write succeeded; otherwise its
    // times, mode and DOS bits go back and it fails.
    for (const qsizetype index : edit.pending) {
        AttributeOutcome &o = m_outcomes[index];
        if (written) {
            settle(o);
        } else {
            // Its other changes go back, so that it keeps the attributes it had.
            putBack(o);
            o.status = AttributeStatus::Failed;
            o.reason = written.error().message;
        }
        finish(index);
    }
}

// Problems with a planned change give PartlyDone, problems with none give Skipped; wrote reflects
// what was planned and written, not a fresh read.
void CAttributePage::settle(AttributeOutcome &o)
{
    const bool wrote =
        o.newCreated || o.newUpdated || o.newAccessed || o.newAttributes != o.attributes;
    if (o.problems.isEmpty()) {
        o.status = AttributeStatus::Done;
    } else if (wrote) {
        o.status = AttributeStatus::PartlyDone;
        o.reason = o.problems.join(QStringLiteral("; "));
    } else {
        o.status = AttributeStatus::Skipped;
        o.reason = o.problems.join(QStringLiteral("; "));
    }
}

// Reports to the progress only in a real run.
void CAttributePage::finish(qsizetype index)
{
    if (!m_progress || m_dryRun)
        return;
    const AttributeOutcome &o = m_outcomes.at(index);
    ItemOutcome item;
    item.source = o.path;
    item.target = o.path;
    item.status = itemStatus(o.status);
    item.reason = o.reason;
    m_progress->itemFinished(item);
}
