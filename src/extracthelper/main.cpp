// Reads hex-encoded paths, one a line, from standard input; answers each with lines
// "type<TAB>hex of the UTF-8 value" and a line ".". Plugins that crashed or hung a host
// (rpm, pdf, gstreamer, thumbnailgtk) are not loaded.
#include <extractor.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Returns -1 for any character that is not a hex digit, which makes the caller reject the whole
// line.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Only text values are written. Trailing NUL bytes are stripped first because a C string's size
// may count its terminator. Returning 0 lets extraction go on.
int onValue(void *, const char *, enum EXTRACTOR_MetaType type, enum EXTRACTOR_MetaFormat format,
            const char *, const char *data, size_t size)
{
    if (format != EXTRACTOR_METAFORMAT_UTF8 && format != EXTRACTOR_METAFORMAT_C_STRING)
        return 0;
    while (size > 0 && data[size - 1] == '\0')
        --size;
    std::printf("%d\t", int(type));
    for (size_t i = 0; i < size; ++i)
        std::printf("%02x", unsigned(static_cast<unsigned char>(data[i])));
    std::putchar('\n');
    return 0;
}

} // namespace

int main()
{
    // A reader that closes the pipe then makes writes fail instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    EXTRACTOR_PluginList *plugins = EXTRACTOR_plugin_add_defaults(EXTRACTOR_OPTION_IN_PROCESS);
    for (const char *name : {"rpm", "pdf", "gstreamer", "thumbnailgtk"})
        plugins = EXTRACTOR_plugin_remove(plugins, name);
    std::string line;
    int c;
    while ((c = std::getchar()) != EOF) {
        if (c != '\n') {
            line += char(c);
            continue;
        }
        std::string path;
        // An odd length cannot be hex pairs; "2f746d70" decodes to "/tmp".
        bool ok = line.size() % 2 == 0;
        for (size_t i = 0; ok && i < line.size(); i += 2) {
            const int high = hexValue(line[i]), low = hexValue(line[i + 1]);
            ok = high >= 0 && low >= 0;
            path += char(high * 16 + low);
        }
        line.clear();
        // A path holding a NUL would be cut short by c_str, so it is not extracted.
        if (ok && path.find('\0') == std::string::npos)
            EXTRACTOR_extract(plugins, path.c_str(), nullptr, 0, &onValue, nullptr);
        // Every input line gets its "." even when rejected, so the reader stays in step. The flush
        // matters because a piped stdout is buffered.
        std::puts(".");
        std::fflush(stdout);
    }
    EXTRACTOR_plugin_remove_all(plugins);
    return 0;
}
