// Workloads for bench/core/run.sh; each mode does one job and exits, so hyperfine times the
// whole of it (start-up and first parse included).
//   bench-core make-ini PATH utf16|utf8   write a 1 MB settings file of 10,000 keys
//   bench-core ini PATH COUNT             read COUNT keys through CIniFile
//   bench-core qsettings PATH COUNT       the same keys through QSettings (reference, UTF-8)
//   bench-core trace LEVEL COUNT LOG      COUNT trace points at LEVEL into LOG
//   bench-core loop COUNT                 the bare loop, as the baseline of "trace"
#include "core/inifile.h"
#include "core/textcodec.h"
#include "core/tracelog.h"

#include <QFile>
#include <QSettings>

#include <chrono>

#include <cstdio>
#include <cstring>

namespace {

/// Prints the time of the work loop to stderr, so run.sh can report it without start-up.
class LoopTimer
{
public:
    explicit LoopTimer(long count)
        : m_count(count)
    {
    }
    ~LoopTimer()
    {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now() - m_start)
                            .count();
        std::fprintf(stderr, "loop %.3f ms, %.1f ns each\n", ns / 1e6,
                     m_count ? double(ns) / double(m_count) : 0.0);
    }

private:
    long m_count;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

constexpr int kSections = 100;
constexpr int kKeysPerSection = 100;

QString sectionName(int s)
{
    return QStringLiteral("Section%1").arg(s);
}
QString keyName(int k)
{
    return QStringLiteral("Key%1").arg(k);
}

int makeIni(const char *path, bool utf16)
{
    QString text;
    for (int s = 0; s < kSections; ++s) {
        text += u'[' + sectionName(s) + QStringLiteral("]\r\n");
        for (int k = 0; k < kKeysPerSection; ++k)
            text += keyName(k) + u'=' + QStringLiteral("value %1 %2 ").arg(s).arg(k) +
                    QString(utf16 ? 31 : 81, u'x') + QStringLiteral("\r\n");
        text += QStringLiteral("\r\n");
    }
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    f.write(utf16 ? QByteArray("\xFF\xFE", 2) + TextCodec::encodeUtf16Le(text) : text.toUtf8());
    return 0;
}

int readIni(const char *path, long count)
{
    const CIniFile ini(QString::fromLocal8Bit(path));
    qsizetype total = 0;
    const LoopTimer timer(count);
    for (long i = 0; i < count; ++i) {
        const int s = int(i % kSections);
        const int k = int((i / kSections) % kKeysPerSection);
        total += ini.GetString(sectionName(s), keyName(k)).size();
    }
    std::printf("%lld\n", static_cast<long long>(total));
    return total > 0 ? 0 : 1;
}

int readQSettings(const char *path, long count)
{
    QSettings settings(QString::fromLocal8Bit(path), QSettings::IniFormat);
    qsizetype total = 0;
    const LoopTimer timer(count);
    for (long i = 0; i < count; ++i) {
        const int s = int(i % kSections);
        const int k = int((i / kSections) % kKeysPerSection);
        total += settings.value(sectionName(s) + u'/' + keyName(k)).toString().size();
    }
    std::printf("%lld\n", static_cast<long long>(total));
    return total > 0 ? 0 : 1;
}

int trace(int level, long count, const char *log)
{
    CTraceLog &t = CTraceLog::instance();
    t.SetStartTick();
    if (level != 0)
        t.OpenPath(QString::fromLocal8Bit(log));
    t.SetLevel(level);
    const QString name = QStringLiteral("CRenameBase::Reload");
    const LoopTimer timer(count);
    for (long i = 0; i < count; ++i)
        TRACE_DEVINFO(u"i:\t%s : %d", name, int(i));
    return 0;
}

int loop(long count)
{
    volatile long sink = 0;
    const LoopTimer timer(count);
    for (long i = 0; i < count; ++i)
        sink = sink + i;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const auto is = [&](const char *mode) { return argc > 1 && std::strcmp(argv[1], mode) == 0; };
    if (is("make-ini") && argc == 4)
        return makeIni(argv[2], std::strcmp(argv[3], "utf16") == 0);
    if (is("ini") && argc == 4)
        return readIni(argv[2], std::atol(argv[3]));
    if (is("qsettings") && argc == 4)
        return readQSettings(argv[2], std::atol(argv[3]));
    if (is("trace") && argc == 5)
        return trace(std::atoi(argv[2]), std::atol(argv[3]), argv[4]);
    if (is("loop") && argc == 3)
        return loop(std::atol(argv[2]));
    std::fputs("usage: bench-core make-ini|ini|qsettings|trace|loop ...\n", stderr);
    return 2;
}
