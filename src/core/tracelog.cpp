/*
 * Writes diagnostic lines to one append-only file shared by the whole process. The single log is a
 * constant-initialised global that trace points reach through instance(). Opening remembers the
 * path in a fixed buffer and opens the file with O_APPEND. Each write builds one line in a stack
 * buffer and hands it to the file in a single write call. The line holds a prefix (local time,
 * milliseconds since the start tick, kind, and at level 3 the source position), then the message
 * as UTF-8, then CR LF. The caller holds m_mutex, and errno is kept across the call.
 */
#include "tracelog.h"

#include "filename.h"
#include "folders.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Built before any other global of the program and never moved (constant initialisation).
constinit CTraceLog g_traceLog;

// Milliseconds on CLOCK_MONOTONIC, which wall-clock changes do not move; tv_sec 5 with tv_nsec
// 250000000 gives 5250.
std::int64_t monotonicMilliseconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

/// UTF-16 to UTF-8 into a fixed buffer. Escaped name bytes (U+DC80..U+DCFF) turn back into
/// their byte, other lone surrogates into U+FFFD. Returns the bytes written.
std::size_t toUtf8(const char16_t *s, qsizetype n, char *out, std::size_t capacity)
{
    std::size_t o = 0;
    auto put = [&](unsigned char c) {
        // Bytes past capacity are dropped and not counted, so the result never exceeds capacity.
        if (o < capacity)
            out[o++] = char(c);
    };
    for (qsizetype i = 0; i < n; ++i) {
        char32_t cp = s[i];
        // A high surrogate followed by a low one is joined into one code point: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xDC80 && cp <= 0xDCFF) {
            put(static_cast<unsigned char>(cp - 0xDC00));
            continue;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        // Standard UTF-8 with 1 to 4 bytes; U+00E9 becomes C3 A9.
        if (cp < 0x80) {
            put(cp);
        } else if (cp < 0x800) {
            put(0xC0 | (cp >> 6));
            put(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            put(0xE0 | (cp >> 12));
            put(0x80 | ((cp >> 6) & 0x3F));
            put(0x80 | (cp & 0x3F));
        } else {
            put(0xF0 | (cp >> 18));
            put(0x80 | ((cp >> 12) & 0x3F));
            put(0x80 | ((cp >> 6) & 0x3F));
            put(0x80 | (cp & 0x3F));
        }
    }
    return o;
}

} // namespace

CTraceLog::~CTraceLog()
{
    // The level drops to 0 first, so trace points reached after destruction fail wants() and never
    // touch the closed descriptor.
    m_level.store(0, std::memory_order_relaxed);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

CTraceLog &CTraceLog::instance()
{
    return g_traceLog;
}

bool CTraceLog::Open(const QString &fileName)
{
    return OpenPath(Folders::stateFolder() + u'/' + fileName);
}

bool CTraceLog::OpenPath(const QString &path)
{
    std::lock_guard lock(m_mutex);
    return openLocked(path);
}

// The old descriptor is closed before the new open, so a failed open leaves the log closed. The
// path is kept, cut to 4095 units, for path().
bool CTraceLog::openLocked(const QString &path)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    const qsizetype n = std::min<qsizetype>(path.size(), std::size(m_path) - 1);
    std::memcpy(m_path, path.utf16(), n * sizeof(char16_t));
    m_path[n] = 0;
    const QByteArray bytes = FileName::encode(path);
    // O_CLOEXEC keeps the descriptor out of child processes; 0666 is reduced by the umask.
    m_fd = ::open(bytes.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    return m_fd >= 0;
}

void CTraceLog::Close()
{
    std::lock_guard lock(m_mutex);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

QString CTraceLog::path() const
{
    // When closed, this returns an empty string even though m_path still holds the last path.
    return m_fd >= 0 ? QString::fromUtf16(m_path) : QString();
}

void CTraceLog::SetStartTick()
{
    m_startTick = monotonicMilliseconds();
}

void CTraceLog::SetSource(const char *file, int line)
{
    m_sourceLine = line;
    const char *base = file ? file : "";
    // Keeps only the part after the last '/' or '\\': "src/core/x.cpp" becomes "x.cpp". A null
    // file gives an empty name. At most 259 bytes are kept.
    for (const char *p = base; *p; ++p) {
        if (*p == '/' || *p == '\\')
            base = p + 1;
    }
    std::size_t n = std::strlen(base);
    if (n >= sizeof m_sourceFile)
        n = sizeof m_sourceFile - 1;
    std::memcpy(m_sourceFile, base, n);
    m_sourceFile[n] = 0;
}

void CTraceLog::write(Kind kind, QStringView format, const TextFormat::Arg *args, qsizetype count)
{
    // The level is tested again here because it may have changed between the check in the macro
    // and taking the lock.
    if (!wants(kind))
        return;
    const int savedErrno = errno;
    // At most 1024 characters of message; the rest is cut.
    char16_t message[1025];
    // A capacity of 1025 allows 1024 units plus the NUL.
    const qsizetype length = TextFormat::formatInto(message, 1025, format, args, count);
    for (qsizetype i = 0; i < length; ++i) {
        // Line breaks become '|' so that each entry stays on one line.
        if (message[i] == u'\r' || message[i] == u'\n')
            message[i] = u'|';
    }
    if (m_fd >= 0) {
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        tm local;
        localtime_r(&now.tv_sec, &local);
        const std::int64_t elapsed = monotonicMilliseconds() - m_startTick;
        const char *kindText = kind == Kind::DevInfo ? "DevInfo" : "Error";
        char line[4096 + 640];
        // The elapsed value is padded to six digits, so 1234 is written as "001234".
        int n = std::snprintf(line, 640, "%04d/%02d/%02d %02d:%02d:%02d.%03d\t%06lld\t%s\t",
                              local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                              local.tm_min, local.tm_sec, int(now.tv_nsec / 1000000),
                              static_cast<long long>(elapsed), kindText);
        if (n < 0)
            n = 0;
        // Level 3 is the only level that writes DevInfo, and at that level Error lines get the
        // source position too.
        if (level() == 3) {
            const int m = std::snprintf(line + n, 640 - std::size_t(n), "%s(%d)\t", m_sourceFile,
                                        m_sourceLine);
            // snprintf returns the length it wanted to write; capping at 639 keeps size within the
            // bytes actually in the buffer.
            if (m > 0)
                n = std::min(n + m, 639);
        }
        std::size_t size = std::size_t(n);
        // Two bytes are held back for CR LF. 1024 units become at most 3072 UTF-8 bytes, which
        // fits in the 4096 bytes after the prefix.
        size += toUtf8(message, length, line + size, sizeof line - size - 2);
        line[size++] = '\r';
        line[size++] = '\n';
        // One write per line with O_APPEND: lines of several processes never interleave.
        [[maybe_unused]] const ssize_t ignored = ::write(m_fd, line, size);
    }
    errno = savedErrno;
}
