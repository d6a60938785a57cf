// Line reading of text files on any bytes, in each of the encodings; the first byte picks the
// code page and the open mode.
#include "core/stdiofileex.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const int codePages[] = {-1, 65001, 1252, 932, 936, 949, 950, 1251, 437, 99999};
    const int codePage = codePages[data[0] % std::size(codePages)];
    const bool unicode = (data[0] & 0x80) != 0;
    static const QString path =
        QDir::tempPath() + QStringLiteral("/vexmoor-fuzz-text-%1.txt").arg(::getpid());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char *>(data + 1), qint64(size - 1));
    file.close();

    CStdioFileEx text;
    text.SetCodePage(codePage);
    if (!text.Open(path, CStdioFileEx::modeRead | (unicode ? CStdioFileEx::typeUnicode : 0u)))
        return 0;
    QString line;
    qint64 lines = 0;
    while (text.ReadString(line)) {
        if (line.contains(u'\n'))
            std::abort(); // a line never holds its line end
        if (++lines > qint64(size) + 1)
            std::abort(); // every line consumes at least one byte
    }
    if (!line.isEmpty())
        std::abort();
    text.Seek(0);
    text.ReadString(line);
    return 0;
}
