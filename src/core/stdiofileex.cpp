/*
 * Wraps a POSIX descriptor in a stdio stream and moves text through it line by line. Open opens
 * the path with open() and then fdopen(), and an open that may read existing bytes sniffs them for
 * the UTF-16LE mark. ReadString gathers bytes up to an LF, skips a byte-order mark at offset 0 and
 * decodes the bytes with decodeLine. WriteString encodes with encodeText and puts a mark first at
 * offset 0. m_bAtStart, set by Open and Seek, ties the mark check to the next read.
 */
#include "stdiofileex.h"

#include "filename.h"
#include "platform/posix.h"
#include "textcodec.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CStdioFileEx::~CStdioFileEx()
{
    Close();
}

Result<void> CStdioFileEx::Open(const QString &path, unsigned flags)
{
    // A live stream is closed first, so reopening never leaks one.
    Close();
    m_bUnicode = (flags & typeUnicode) != 0;
    int oflags = O_CLOEXEC;
    const char *mode = "rb";
    // modeReadWrite wins over modeWrite; the fdopen mode string must match the descriptor's
    // access.
    if (flags & modeReadWrite) {
        oflags |= O_RDWR;
        mode = "r+b";
    } else if (flags & modeWrite) {
        oflags |= O_WRONLY;
        mode = "wb";
    } else {
        oflags |= O_RDONLY;
    }
    // Emptying comes only from O_TRUNC, since fdopen with "wb" does not truncate; modeNoTruncate
    // keeps the old bytes.
    if (flags & modeCreate)
        oflags |= O_CREAT | ((flags & modeNoTruncate) ? 0 : O_TRUNC);
    const QByteArray bytes = FileName::encode(path);
    // 0666 is reduced by the process umask for a new file; O_CLOEXEC keeps the descriptor out of
    // child processes.
    const int fd = ::open(bytes.constData(), oflags, 0666);
    if (fd < 0) {
        const int code = errno;
        return Platform::Posix::error(code, QStringLiteral("Cannot open ") + path);
    }
    m_file = ::fdopen(fd, mode);
    if (!m_file) {
        // No stream took the descriptor, so it is closed by hand.
        const int code = errno;
        ::close(fd);
        return Error{code, QStringLiteral("Cannot open %1").arg(path)};
    }
    m_bAtStart = true;
    // Without modeCreate or modeWrite, the two bytes FF FE make the file UTF-16LE and anything
    // else makes it 8-bit, overriding typeUnicode. The stream goes back to 0 so that ReadString
    // skips the mark itself.
    if (!(flags & (modeCreate | modeWrite))) {
        unsigned char mark[2] = {0, 0};
        const std::size_t n = std::fread(mark, 1, 2, m_file);
        m_bUnicode = n == 2 && mark[0] == 0xFF && mark[1] == 0xFE;
        std::fseek(m_file, 0, SEEK_SET);
    }
    return {};
}

void CStdioFileEx::Close()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
}

Result<void> CStdioFileEx::WriteString(const QString &text)
{
    if (!m_file)
        return Error{EBADF, QStringLiteral("No file is open")};
    QByteArray out;
    // ftell == 0 limits the mark to the first bytes; 8-bit code pages other than 65001 get none.
    if (m_bWriteBOM && std::ftell(m_file) == 0) {
        if (m_bUnicode)
            out = QByteArray("\xFF\xFE", 2);
        else if (m_nCodePage == kUtf8CodePage)
            out = QByteArray("\xEF\xBB\xBF", 3);
    }
    out += encodeText(text);
    if (std::fwrite(out.constData(), 1, std::size_t(out.size()), m_file) !=
        std::size_t(out.size())) {
        const int code = errno;
        return Platform::Posix::error(code, QStringLiteral("Cannot write"));
    }
    return {};
}

bool CStdioFileEx::ReadString(QString &line)
{
    line.clear();
    if (!m_file)
        return false;
    if (m_bAtStart) {
        m_bAtStart = false;
        if (std::ftell(m_file) == 0) {
            // Skip the mark only when it is there: a file without one loses no text.
            unsigned char mark[3] = {0, 0, 0};
            // 8-bit files count EF BB BF as a mark only for UTF-8 or the system encoding. Example:
            // a file holding "ab\n" reads 61 62 0A, finds no mark and seeks back, so the line
            // keeps its first bytes.
            const std::size_t want = m_bUnicode ? 2 : 3;
            const std::size_t n = std::fread(mark, 1, want, m_file);
            const bool hasMark =
                m_bUnicode ? (n == 2 && mark[0] == 0xFF && mark[1] == 0xFE)
                           : (n == 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF &&
                              (m_nCodePage == kUtf8CodePage || m_nCodePage == kAnsiCodePage));
            if (!hasMark)
                std::fseek(m_file, 0, SEEK_SET);
        }
    }
    QByteArray bytes;
    bool any = false;
    // UTF-16LE lines end at the byte pair 0A 00; a 0A that is the high byte of another unit does
    // not end one.
    if (m_bUnicode) {
        while (true) {
            const int lo = getc_unlocked(m_file);
            if (lo == EOF)
                break;
            const int hi = getc_unlocked(m_file);
            any = true;
            if (hi == EOF)
                break; // an odd last byte is dropped
            bytes.append(char(lo));
            bytes.append(char(hi));
            if (lo == 0x0A && hi == 0)
                break;
        }
    } else {
        while (true) {
            const int c = getc_unlocked(m_file);
            if (c == EOF)
                break;
            any = true;
            bytes.append(char(c));
            if (c == '\n')
                break;
        }
    }
    // A bare LF still sets any and returns true with an empty line.
    if (!any)
        return false;
    line = decodeLine(bytes);
    // LF goes first, then at most one CR: "a\r\n" gives "a", and "a\r\r\n" gives "a\r".
    if (line.endsWith(u'\n'))
        line.chop(1);
    if (line.endsWith(u'\r'))
        line.chop(1);
    return true;
}

bool CStdioFileEx::Seek(qint64 offset, int origin)
{
    // A seek back to 0 thus lets the next read skip the mark again.
    m_bAtStart = true;
    return m_file && ::fseeko(m_file, off_t(offset), origin) == 0;
}

qint64 CStdioFileEx::GetPosition() const
{
    return m_file ? qint64(::ftello(m_file)) : -1;
}

qint64 CStdioFileEx::GetLength() const
{
    if (!m_file)
        return -1;
    // Flushing first lets fstat count bytes still held in the stream buffer.
    std::fflush(m_file);
    struct stat st;
    return ::fstat(fileno(m_file), &st) == 0 ? qint64(st.st_size) : -1;
}

QString CStdioFileEx::decodeLine(const QByteArray &bytes) const
{
    if (m_bUnicode)
        return TextCodec::decodeUtf16Le(bytes.constData(), bytes.size());
    if (m_nCodePage == kUtf8CodePage)
        return FileName::decode(bytes); // invalid bytes survive as escapes
    if (m_nCodePage == kAnsiCodePage)
        return TextCodec::decode8Bit(bytes);
    // Other numbers go through their ICU converter, falling back to decode8Bit when it cannot be
    // opened or fails.
    bool ok = false;
    const QByteArray converter = TextCodec::converterForCodePage(m_nCodePage);
    const QString text =
        TextCodec::decodeWith(converter.constData(), bytes.constData(), bytes.size(), &ok);
    return ok ? text : TextCodec::decode8Bit(bytes);
}

QByteArray CStdioFileEx::encodeText(const QString &text) const
{
    if (m_bUnicode)
        return TextCodec::encodeUtf16Le(text);
    if (m_nCodePage == kUtf8CodePage || m_nCodePage == kAnsiCodePage)
        return FileName::encode(text); // escaped name bytes go back as they were
    const QByteArray converter = TextCodec::converterForCodePage(m_nCodePage);
    return TextCodec::encodeWith(converter.constData(), text, m_chSubstitute);
}
