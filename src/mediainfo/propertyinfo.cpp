/*
 * Gives one file's property columns as tag values. File-system columns come from lstat and
 * QFileInfo; metadata columns come from the program's own music, EXIF, HTML and document readers,
 * or else from a long-lived libextractor helper process. The helper speaks a line protocol over
 * pipes: a hex-encoded path goes in, hex-encoded "type<TAB>value" lines come back, and a line
 * holding only "." ends the answer. The column selection and the tag and extension lists are
 * process-wide statics shared by all instances. A recursive mutex guards them and the helper, so
 * SelectColumns must run before Read for the columns to apply.
 */
#include "propertyinfo.h"

#include "core/platform/readonlyfile.h"
#include "mediainfo/docinfo.h"
#include "mediainfo/exifinfo.h"
#include "mediainfo/htmlinfo.h"
#include "mediainfo/musicinfo.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMimeDatabase>

#include <extractor.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace MediaInfo {

namespace {

/// Serialises reads, column switches and the helper process.
std::recursive_mutex &propertyLock()
{
    // The lock is recursive because Read holds it while extractorValues takes it again.
    static std::recursive_mutex lock;
    return lock;
}

QList<int> &selected()
{
    // This holds the selected column numbers, shared by every CPropertyInfo; only SelectColumns
    // replaces it.
    static QList<int> list;
    return list;
}

/// How long one file may keep the helper busy.
constexpr int kHelperTimeoutMs = 2000;

/// The libextractor helper, started on first use and kept for the next files; a helper that
/// fails or hangs is ended and started afresh for the next file.
class ExtractorHelper
{
public:
    ~ExtractorHelper() { stop(); }

    std::optional<QHash<int, QString>> extract(const QString &path)
    {
        if (m_pid <= 0 && !start())
            return std::nullopt;
        // Hex encoding keeps newlines and tabs in the path from breaking the line protocol.
        const QByteArray request = QFile::encodeName(path).toHex() + '\n';
        if (!writeAll(request)) {
            // Stopping resets m_pid to -1, so the next call starts a fresh helper.
            stop();
            return std::nullopt;
        }
        QHash<int, QString> values;
        for (;;) {
            const auto line = readLine();
            if (!line) {
                stop();
                return std::nullopt;
            }
            if (*line == ".")
                return values;
            const qsizetype tab = line->indexOf('\t');
            bool ok = false;
            const int type = line->left(tab).toInt(&ok);
            // Lines without a tab or a numeric type are skipped, and reading continues up to ".".
            if (tab < 0 || !ok)
                continue;
            // The first value of a type counts, as the shell gives one text per column.
            if (!values.contains(type))
                values.insert(type, QString::fromUtf8(QByteArray::fromHex(line->mid(tab + 1))));
        }
    }

private:
    static QString helperPath()
    {
        const QByteArray overridden = qgetenv("VEXMOOR_EXTRACT_HELPER");
        if (!overridden.isEmpty())
            return QFile::decodeName(overridden);
        return QCoreApplication::applicationDirPath() + QStringLiteral("/vexmoor-extract");
    }

    bool start()
    {
        int toChild[2], fromChild[2];
        // The pipes are close-on-exec so the helper inherits no extra ends. dup2 gives fds 0 and 1
        // without the flag, so those two survive the exec.
        if (::pipe2(toChild, O_CLOEXEC) != 0)
            return false;
        if (::pipe2(fromChild, O_CLOEXEC) != 0) {
            ::close(toChild[0]);
            ::close(toChild[1]);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        const QByteArray program = QFile::encodeName(helperPath());
        char *argv[] = {const_cast<char *>(program.constData()), nullptr};
        pid_t pid = -1;
        const int error =
            ::posix_spawn(&pid, program.constData(), &actions, nullptr, argv, environ);
        // The parent closes the child's ends; otherwise the read end would never see end-of-file
        // after the helper exits.
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        if (error != 0) {
            ::close(toChild[1]);
            ::close(fromChild[0]);
            return false;
        }
        m_pid = pid;
        m_in = toChild[1];
        m_out = fromChild[0];
        m_buffer.clear();
        return true;
    }

    void stop()
    {
        if (m_in >= 0)
            ::close(m_in);
        if (m_out >= 0)
            ::close(m_out);
        m_in = m_out = -1;
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            // Killing and then reaping prevents a zombie; waitpid is retried only while
            // interrupted by a signal.
            while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        m_pid = -1;
        m_buffer.clear();
    }

    bool writeAll(const QByteArray &bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            // MSG_NOSIGNAL does not apply to pipes: a helper gone away must not end us.
            sigset_t pipeSignal, old;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            // SIGPIPE is blocked only in this thread and only around the write, so a broken pipe
            // shows up as EPIPE.
            pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
            const ssize_t n = ::write(m_in, bytes.constData() + done, size_t(bytes.size() - done));
            const int error = errno;
            if (n < 0 && error == EPIPE) {
                const timespec zero{0, 0};
                // A zero timeout takes the pending SIGPIPE, if any, without waiting, so restoring
                // the mask does not deliver it.
                sigtimedwait(&pipeSignal, nullptr, &zero);
            }
            pthread_sigmask(SIG_SETMASK, &old, nullptr);
            if (n < 0) {
                if (error == EINTR)
                    continue;
                return false;
            }
            // Short writes are continued from where they stopped until every byte is out.
            done += n;
        }
        return true;
    }

    std::optional<QByteArray> readLine()
    {
        for (;;) {
            const qsizetype newline = m_buffer.indexOf('\n');
            if (newline >= 0) {
                const QByteArray line = m_buffer.left(newline);
                m_buffer.remove(0, newline + 1);
                return line;
            }
            pollfd fd{m_out, POLLIN, 0};
            // Each wait for more output is bounded by kHelperTimeoutMs. A helper that keeps
            // sending slowly is not cut off by this check.
            const int ready = ::poll(&fd, 1, kHelperTimeoutMs);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return std::nullopt; // hung: the caller ends it
            char chunk[65536];
            const ssize_t n = ::read(m_out, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            // A result of 0 means the helper closed its output, so the answer is incomplete.
            if (n <= 0)
                return std::nullopt;
            m_buffer.append(chunk, n);
            // Growth without a newline is capped at 64 MiB, and the caller then stops the helper.
            if (m_buffer.size() > 64 * 1024 * 1024)
                return std::nullopt;
        }
    }

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    QByteArray m_buffer;
};

ExtractorHelper &helper()
{
    // As a function-local static, it is destroyed at exit, and its destructor kills any running
    // helper.
    static ExtractorHelper instance;
    return instance;
}

QString dateText(const QDateTime &time)
{
    TagDate date;
    // An invalid time is passed on as a Null date rather than formatted as a value.
    date.state = time.isValid() ? TagDate::State::Valid : TagDate::State::Null;
    date.value = time.toLocalTime();
    return FormatTagDate(date);
}

} // namespace

const QList<PropertyColumn> &propertyColumns()
{
    // The list is built once on first call. The returned references and propertyColumn's pointers
    // stay valid for the whole run.
    static const QList<PropertyColumn> columns = [] {
        QList<PropertyColumn> list;
        QHash<QString, int> seen;
        const int max = int(EXTRACTOR_metatype_get_max());
        // Type 0 is skipped, and types with no title are left out, so column numbers can have
        // gaps.
        for (int type = 1; type < max; ++type) {
            const char *title = EXTRACTOR_metatype_to_string(EXTRACTOR_MetaType(type));
            if (!title || !*title)
                continue;
            QString text = QString::fromUtf8(title);
            // Two types share "creator" and two "source": the later one gets its number.
            if (seen.contains(text))
                text += u' ' + QString::number(type);
            seen.insert(text, type);
            list.append({type, text});
        }
        const char *fileTitles[] = {"Name",         "Size",          "Type",       "Date modified",
                                    "Date created", "Date accessed", "Attributes", "Owner",
                                    "Group",        "Permissions",   "Link target"};
        // File columns take the numbers from FileName on, after all metadata types; Read relies on
        // every number below FileName being a metadata type.
        for (int i = 0; i < FileColumnEnd - FileName; ++i)
            list.append({FileName + i, QString::fromLatin1(fileTitles[i])});
        return list;
    }();
    return columns;
}

const PropertyColumn *propertyColumn(int number)
{
    for (const PropertyColumn &column : propertyColumns()) {
        if (column.number == number)
            return &column;
    }
    return nullptr;
}

int propertyCatalogueVersion()
{
    const unsigned version = EXTRACTOR_VERSION;
    // The packed bytes are read as major, minor and patch. For example, 0x01020300 gives 1*1000 +
    // 2*10 + 3 = 1023.
    return int((version >> 24) * 1000 + ((version >> 16) & 0xFF) * 10 + ((version >> 8) & 0xFF));
}

ClassList &CPropertyInfo::GetExtensions() const
{
    // One static list serves every instance, so setting it through a temporary affects them all.
    static ClassList list;
    return list;
}

ClassList &CPropertyInfo::GetTagList() const
{
    static ClassList list;
    return list;
}

void CPropertyInfo::SelectColumns(const QList<int> &numbers)
{
    std::lock_guard lock(propertyLock());
    QList<int> kept;
    QStringList tags;
    for (const int number : numbers) {
        // Unknown numbers are dropped, so the tag list and the selection stay the same length and
        // in the same order.
        if (const PropertyColumn *column = propertyColumn(number)) {
            kept.append(number);
            tags.append(column->tagName());
        }
    }
    selected() = kept;
    // A temporary instance is enough because GetTagList returns the shared static.
    CPropertyInfo().GetTagList().set(tags);
}

QList<int> CPropertyInfo::selectedColumns()
{
    std::lock_guard lock(propertyLock());
    return selected();
}

void CPropertyInfo::Clear()
{
    CMediaInfo::Clear();
    m_values.clear();
}

int CPropertyInfo::Read(const QString &path)
{
    std::lock_guard lock(propertyLock());
    Clear();
    const QString fileName = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
    const QStringList extensions = GetExtensions().get();
    // Exact entries only; "*" (what a new definition starts with) takes every file.
    if (!extensions.contains(QStringLiteral("*")) && (dot < 0 || !extensions.contains(extension)))
        return 0;
    // lstat does not follow links, so a broken symbolic link still gets its file columns.
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    bool needsMeta = false;
    for (const int number : std::as_const(selected()))
        needsMeta = needsMeta || number < FileName;
    std::optional<QHash<int, QString>> meta;
    bool metaFailed = false;
    // Only regular files are given to the readers; directories and links keep their metadata
    // columns unset.
    if (needsMeta && S_ISREG(status.st_mode)) {
        meta = ownReaderValues(path);
        // nullopt from the own readers means "not handled here", while an empty map means handled
        // with nothing found and suppresses the helper.
        if (!meta) {
            meta = extractorValues(path);
            metaFailed = !meta;
        }
    }
    for (const int number : std::as_const(selected())) {
        const PropertyColumn *column = propertyColumn(number);
        if (!column)
            continue;
        if (number >= FileName) {
            const QString value = fileColumnValue(path, number);
            if (!value.isNull())
                m_values.insert(column->tagName(), value);
        } else if (metaFailed) {
            // A helper failure shows as "UnknownTag", unlike an unset value, which GetTagValue
            // reports as "<UnknownTag>".
            m_values.insert(column->tagName(), QStringLiteral("UnknownTag"));
        } else if (meta && meta->contains(number)) {
            m_values.insert(column->tagName(), meta->value(number));
        }
    }
    return 1;
}

std::optional<QHash<int, QString>> CPropertyInfo::ownReaderValues(const QString &path)
{
    const QString lower = path.toLower();
    const auto open = [&]() -> std::unique_ptr<FileSource> {
        auto file = Platform::ReadOnlyFile::open(path);
        if (!file)
            return nullptr;
        return std::make_unique<FileSource>(std::move(*file));
    };
    QHash<int, QString> values;
    const auto put = [&](int type, const QString &value) {
        if (!value.isEmpty())
            values.insert(type, value);
    };
    CMusicInfo music;
    const bool musicFormat =
        CMediaInfo::extensionMatches(path, CMusicInfo::mp3Extensions().get()) ||
        CMediaInfo::extensionMatches(path, CMusicInfo::wmaExtensions().get()) ||
        CMediaInfo::extensionMatches(path, CMusicInfo::apeExtensions().get()) ||
        CMediaInfo::extensionMatches(path, CMusicInfo::oggExtensions().get());
    if (musicFormat) {
        auto source = open();
        // A music file the reader cannot read returns an empty map, so libextractor is not asked.
        if (!source || !music.ReadFrom(path, *source))
            return values; // our format without tags: libextractor knows no more
        const auto tag = [&](const char *name) { return music.GetTagValue(QLatin1String(name)); };
        put(EXTRACTOR_METATYPE_TITLE, tag("<ID3.Track>"));
        put(EXTRACTOR_METATYPE_ARTIST, tag("<ID3.Artist>"));
        put(EXTRACTOR_METATYPE_ALBUM, tag("<ID3.Album>"));
        put(EXTRACTOR_METATYPE_PUBLICATION_YEAR, tag("<ID3.Year>"));
        put(EXTRACTOR_METATYPE_COMMENT, tag("<ID3.Comment>"));
        put(EXTRACTOR_METATYPE_GENRE, tag("<ID3.Genre>"));
        if (music.m_nTrack > 0)
            put(EXTRACTOR_METATYPE_TRACK_NUMBER, QString::number(music.m_nTrack));
        put(EXTRACTOR_METATYPE_COMPOSER, tag("<ID3v2.TCOM>"));
        put(EXTRACTOR_METATYPE_COPYRIGHT, tag("<ID3v2.TCOP>"));
        put(EXTRACTOR_METATYPE_DURATION, tag("<ID3v2.TLEN>"));
        return values;
    }
    if (lower.endsWith(u".jpg") || lower.endsWith(u".jpeg") || lower.endsWith(u".jpe") ||
        lower.endsWith(u".tif") || lower.endsWith(u".tiff")) {
        auto source = open();
        CExifInfo exif;
        if (!source || !exif.ReadFrom(*source))
            return std::nullopt; // a picture without EXIF: libextractor may know its size
        const auto tag = [&](const char *name) { return exif.GetTagValue(QLatin1String(name)); };
        put(EXTRACTOR_METATYPE_DESCRIPTION, tag("<EXIF.ImageDescription>"));
        put(EXTRACTOR_METATYPE_CAMERA_MAKE, tag("<EXIF.Maker>"));
        put(EXTRACTOR_METATYPE_CAMERA_MODEL, tag("<EXIF.Model>"));
        put(EXTRACTOR_METATYPE_COPYRIGHT, tag("<EXIF.Copyright>"));
        put(EXTRACTOR_METATYPE_COMMENT, tag("<EXIF.UserComment>"));
        put(EXTRACTOR_METATYPE_ARTIST, tag("<EXIF.Artist>"));
        put(EXTRACTOR_METATYPE_CREATED_BY_SOFTWARE, tag("<EXIF.Software>"));
        // The reader's invalid-date text is kept out of the creation date.
        if (exif.GetTagValue(QStringLiteral("<EXIF.OriginalTime>")) != u"Invalid DateTime")
            put(EXTRACTOR_METATYPE_CREATION_DATE, tag("<EXIF.OriginalTime>"));
        put(EXTRACTOR_METATYPE_FLASH, tag("<EXIF.Flash>"));
        put(EXTRACTOR_METATYPE_FOCAL_LENGTH, tag("<EXIF.FocalLength>"));
        put(EXTRACTOR_METATYPE_APERTURE, tag("<EXIF.F-Number>"));
        put(EXTRACTOR_METATYPE_EXPOSURE, tag("<EXIF.ExposureTime>"));
        put(EXTRACTOR_METATYPE_ISO_SPEED, tag("<EXIF.ISOSpeed>"));
        put(EXTRACTOR_METATYPE_METERING_MODE, tag("<EXIF.MeteringMode>"));
        return values;
    }
    if (lower.endsWith(u".htm") || lower.endsWith(u".html")) {
        auto source = open();
        CHtmlInfo html;
        // HTML always returns a map, empty when the title could not be read.
        if (source && html.ReadHtml(*source))
            put(EXTRACTOR_METATYPE_TITLE, html.GetTagValue(QStringLiteral("<HTML.Title>")));
        return values;
    }
    CDocInfo doc;
    bool docFormat = false;
    for (const CDocInfo::Format &format : CDocInfo::formats())
        docFormat = docFormat || CMediaInfo::extensionMatches(path, format.extensions().get());
    if (docFormat) {
        auto source = open();
        // Here nullopt lets Read fall back to libextractor.
        if (!source || !doc.ReadFrom(path, *source))
            return std::nullopt; // not ours after all (or damaged): libextractor may know more
        const auto date = [](const TagDate &d) {
            return d.state == TagDate::State::Valid ? FormatTagDate(d) : QString();
        };
        put(EXTRACTOR_METATYPE_TITLE, doc.m_strTitle);
        put(EXTRACTOR_METATYPE_SUBJECT, doc.m_strSubject);
        put(EXTRACTOR_METATYPE_AUTHOR_NAME, doc.m_strAuthor);
        put(EXTRACTOR_METATYPE_KEYWORDS, doc.m_strKeywords);
        put(EXTRACTOR_METATYPE_COMMENT, doc.m_strComments);
        put(EXTRACTOR_METATYPE_CREATION_DATE, date(doc.m_dtCreated));
        put(EXTRACTOR_METATYPE_MODIFICATION_DATE, date(doc.m_dtLastSaved));
        put(EXTRACTOR_METATYPE_CREATED_BY_SOFTWARE, doc.m_strAppName);
        put(EXTRACTOR_METATYPE_COMPANY, doc.m_strCompany);
        put(EXTRACTOR_METATYPE_LAST_SAVED_BY, doc.m_strLastAuthor);
        return values;
    }
    // Other extensions go to libextractor.
    return std::nullopt;
}

std::optional<QHash<int, QString>> CPropertyInfo::extractorValues(const QString &path)
{
    // The lock is taken here too, so direct callers are serialised on the single helper.
    std::lock_guard lock(propertyLock());
    return helper().extract(path);
}

QString CPropertyInfo::fileColumnValue(const QString &path, int column)
{
    const QFileInfo info(path);
    struct stat status;
    // A file that vanished since Read's lstat gives a null value, which Read leaves unset.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return QString();
    switch (column) {
    case FileName:
        return info.fileName();
    case FileSize:
        // For a symbolic link, this is the link's own size, since lstat was used.
        return QString::number(qint64(status.st_size));
    case FileType:
        if (S_ISDIR(status.st_mode))
            return QStringLiteral("Folder");
        // Only the extension is matched, so the file's contents are not read.
        return QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension).comment();
    case FileModified:
        return dateText(info.lastModified());
    case FileCreated:
        return dateText(info.birthTime());
    case FileAccessed:
        return dateText(info.lastRead());
    case FileAttributes: {
        QString text;
        // Example: a hidden directory that is not writable gives "RHD".
        if (::access(QFile::encodeName(path).constData(), W_OK) != 0)
            text += u'R';
        if (info.fileName().startsWith(u'.'))
            text += u'H';
        if (S_ISDIR(status.st_mode))
            text += u'D';
        if (S_ISLNK(status.st_mode))
            text += u'L';
        return text;
    }
    case FileOwner:
        // The numeric uid is used when QFileInfo cannot resolve a name.
        return info.owner().isEmpty() ? QString::number(status.st_uid) : info.owner();
    case FileGroup:
        return info.group().isEmpty() ? QString::number(status.st_gid) : info.group();
    case FilePermissions: {
        const char *letters = "rwxrwxrwx";
        QString text;
        // Bits 0400 down to 0001 map onto "rwxrwxrwx". Example: mode 0754 gives "rwxr-xr--".
        for (int i = 0; i < 9; ++i)
            text += (status.st_mode & (0400 >> i)) ? QChar::fromLatin1(letters[i]) : u'-';
        return text;
    }
    case FileLinkTarget:
        return S_ISLNK(status.st_mode) ? info.symLinkTarget() : QString();
    }
    return QString();
}

QString CPropertyInfo::GetTagValue(const QString &name) const
{
    // Names never set, including file columns that came back null, read as "<UnknownTag>".
    return m_values.value(name, QStringLiteral("<UnknownTag>"));
}

QString CPropertyInfo::GetSummary() const
{
    QStringList lines;
    for (const QString &name : GetTagList().get())
        lines += name + QStringLiteral(": ") + GetTagValue(name);
    // Lines follow the shared tag list's order and are joined with CRLF.
    return lines.join(QStringLiteral("\r\n"));
}

std::unique_ptr<CMediaInfo> CPropertyInfo::Clone() const
{
    auto clone = std::make_unique<CPropertyInfo>();
    // Only values for tags currently selected are copied; others held by this instance are not.
    for (const QString &name : GetTagList().get()) {
        if (m_values.contains(name))
            clone->m_values.insert(name, m_values.value(name));
    }
    return clone;
}

} // namespace MediaInfo
