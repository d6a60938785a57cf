/*
 * Adds or removes sections in a line-based registry text file, under an exclusive lock on a
 * sibling lock file. updateRegistry reads the file and keeps its encoding (UTF-8, UTF-8 with a
 * mark, or little-endian UTF-16 with a mark) and its line endings. It drops the lexal.wrapper and
 * lexal.wrapper.1 sections and appends new ones when adding. It then replaces the file through a
 * temporary file renamed over it. Errors are errno values, 0 on success.
 */
#include "lexal/lexalregistry.h"

#include "lexal/lexal.h"

#include <unicode/ustring.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Lexal {

namespace {

enum class Encoding { Utf8, Utf8Mark, Utf16Mark };

// Owns a descriptor and closes it on destruction; copying is deleted so none is closed twice, and
// a negative value owns nothing.
class Descriptor
{
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Appends the whole file, retrying interrupted reads; a missing file counts as empty and returns
// 0, other failures return errno.
int readAll(const std::string &path, std::string &bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? 0 : errno;
    const Descriptor d(fd);
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return 0;
        bytes.append(buffer, size_t(n));
    }
}

// Loops because write may take fewer bytes than asked.
int writeAll(int fd, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += size_t(n);
    }
    return 0;
}

bool utf16ToUtf8(const std::string &bytes, size_t from, std::string &out)
{
    std::u16string units;
    // Bytes pair low first from the offset; an odd last byte is dropped, and unpaired surrogates
    // become U+FFFD.
    for (size_t i = from; i + 1 < bytes.size(); i += 2)
        units += char16_t(uint8_t(bytes[i]) | (uint16_t(uint8_t(bytes[i + 1])) << 8));
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = 0;
    // This call only measures the UTF-8 length; status is reset because it reports an overflow.
    u_strToUTF8WithSub(nullptr, 0, &n, units.data(), int32_t(units.size()), 0xFFFD, nullptr,
                       &status);
    out.assign(size_t(n), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), n, &n, units.data(), int32_t(units.size()), 0xFFFD, nullptr,
                       &status);
    return U_SUCCESS(status);
}

bool utf8ToUtf16Bytes(const std::string &text, std::string &out)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = 0;
    u_strFromUTF8WithSub(nullptr, 0, &n, text.data(), int32_t(text.size()), 0xFFFD, nullptr,
                         &status);
    std::u16string units(size_t(n), u'\0');
    status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(units.data(), n, &n, text.data(), int32_t(text.size()), 0xFFFD, nullptr,
                         &status);
    if (U_FAILURE(status))
        return false;
    // The output begins with the little-endian mark and writes each unit low byte first.
    out = "\xFF\xFE";
    for (char16_t u : units) {
        out += char(u & 0xff);
        out += char(u >> 8);
    }
    return true;
}

std::string trimmed(const std::string &s)
{
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return {};
    const size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// Compares the trimmed, ASCII-lowercased name between the first '[' and first ']', so "[
// Lexal.Wrapper ]" matches.
bool isOurSection(const std::string &line)
{
    const std::string t = trimmed(line);
    if (t.size() < 2 || t.front() != '[')
        return false;
    const size_t close = t.find(']');
    if (close == std::string::npos)
        return false;
    std::string name = trimmed(t.substr(1, close - 1));
    for (char &c : name)
        c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return name == "lexal.wrapper" || name == "lexal.wrapper.1";
}

bool isSection(const std::string &line)
{
    const std::string t = trimmed(line);
    return t.size() >= 2 && t.front() == '[' && t.find(']') != std::string::npos;
}

} // namespace

int updateRegistry(const std::string &path, bool add, const std::string &libraryPath)
{
    // A line break would split the Library line into several lines.
    if (libraryPath.find_first_of("\r\n") != std::string::npos)
        return EINVAL;
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A separate lock file is needed because rename replaces the registry itself: "dir/reg.ini"
    // locks "dir/.reg.ini.lock". Closing the descriptor at return releases the lock.
    const int lockFd =
        ::open((folder + "/." + name + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lockFd < 0)
        return errno;
    const Descriptor lock(lockFd);
    while (::flock(lockFd, LOCK_EX) != 0) {
        if (errno != EINTR)
            return errno;
    }

    std::string bytes;
    if (const int e = readAll(path, bytes))
        return e;
    if (bytes.empty() && !add)
        return 0; // nothing registered, nothing to write
    Encoding encoding = Encoding::Utf8;
    std::string text;
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
        encoding = Encoding::Utf16Mark;
        if (!utf16ToUtf8(bytes, 2, text))
            return EILSEQ;
    } else if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) {
        encoding = Encoding::Utf8Mark;
        text = bytes.substr(3);
    } else {
        text = bytes;
    }

    // CRLF endings are kept if the text has any, and always used for UTF-16.
    const bool crlf = text.find("\r\n") != std::string::npos || encoding == Encoding::Utf16Mark;
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    std::vector<std::string> kept;
    bool skipping = false;
    for (const std::string &line : lines) {
        // A header starts or ends skipping, so our sections, headers included, are dropped up to
        // the next header.
        if (isSection(line))
            skipping = isOurSection(line);
        if (!skipping)
            kept.push_back(line);
    }
    // Trailing blanks go, so one blank line separates added sections and none pile up over
    // repeated updates.
    while (!kept.empty() && trimmed(kept.back()).empty())
        kept.pop_back();
    if (add) {
        if (!kept.empty())
            kept.emplace_back();
        kept.push_back("[" LEXAL_PROGID "]");
        kept.push_back("CLSID=" LEXAL_CLSID);
        kept.push_back("CurVer=" LEXAL_PROGID_VERSIONED);
        kept.emplace_back();
        kept.push_back("[" LEXAL_PROGID_VERSIONED "]");
        kept.push_back("CLSID=" LEXAL_CLSID);
        kept.push_back("Library=" + libraryPath);
    }
    std::string out;
    for (const std::string &line : kept)
        out += line + (crlf ? "\r\n" : "\n");
    if (encoding == Encoding::Utf16Mark) {
        std::string wide;
        if (!utf8ToUtf16Bytes(out, wide))
            return EILSEQ;
        out = wide;
    } else if (encoding == Encoding::Utf8Mark) {
        out = "\xEF\xBB\xBF" + out;
    }

    std::string temporary = folder + "/." + name + ".XXXXXX";
    // The temporary file shares the folder so rename replaces the registry in one step on one file
    // system.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = 0;
    {
        const Descriptor d(fd);
        struct stat st;
        ::fchmod(fd, ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
        error = writeAll(fd, out);
        if (!error && ::fsync(fd) != 0)
            error = errno;
    }
    // the registry is the program's own file: replacing it is the point of the update
    if (!error && ::rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    // On failure the temporary file is removed and the registry is left as it was.
    if (error) {
        ::unlink(temporary.c_str());
        return error;
    }
    // Syncing the folder makes the rename durable; failure here is ignored.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return 0;
}

} // namespace Lexal
